#include "app/copy_delimited.h"

#include "data/table.h"
#include "export/table_export.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

// An export that failed, as the copy's runtime error or report; each ends the system. The
// system's own error stays for a report in its words.
void report(const ExportFailure& failure, Table& source) {
  using Kind = ExportFailure::Kind;
  Runtime& rt = runtime();
  rt.system_error = failure.system_error;
  switch (failure.kind) {
    case Kind::Create:
      // The first append finds no target; an empty table is refused as well, since an
      // output that cannot be created fails the export, with records or without.
      rt.dos_error = failure.dos_code;
      source.go_top();
      rt.raise(RuntimeError{kDatabaseRequired, "", {}, false});
      return;
    case Kind::TypeMismatch: rt.raise(RuntimeError{kTypeMismatch, "", {}, false}); return;
    case Kind::NumericOverflow: rt.raise(RuntimeError{kFieldNumericOverflow, "", {}, false}); return;
    case Kind::OutOfMemory: rt.raise(RuntimeError{kOutOfMemory, "", {}, false}); return;
    case Kind::Read: raise_read_error(failure.system_error);
    case Kind::Commit: rt.fatal(failure.dos_code == kDosDiskFull ? "disk full" : failure_words(failure));
    case Kind::Write:
    case Kind::CodePage:
    case Kind::MemoFile:
    case Kind::Other: rt.fatal(failure_words(failure));
  }
}

}  // namespace

std::uint64_t COPY_DELIMITED(const Value& file, const Value& delimiter, NameSource names) {
  const char delim = delimiter.is_text() && !delimiter.text().empty() ? delimiter.text()[0] : 0;
  WorkAreas& areas = work_areas();
  const int source_area = areas.current();
  Table* source = areas.current_table();
  if (!source) runtime().fatal(internal_error_text(16));
  if (!file.is_text()) {
    runtime().raise(RuntimeError{kTypeMismatch, "", {}, false});
    return 0;
  }
  const std::string path = resolve_file_name(file.text(), ".TXT", names);
  const ExportPrompts prompts{[](int system_error) {
    runtime().system_error = system_error;
    runtime().continue_prompt("disk full");
    return !runtime().ending();
  }};
  const ExportOutcome outcome = export_records(*source, path, DelimitedFormat{delim},
                                               OutputDestination{OutputDestination::Kind::File, path, {}}, prompts);
  if (!outcome.failure || outcome.failure->kind != ExportFailure::Kind::Create) {
    runtime().dos_error = kDosOk;  // of the create, which went well
    runtime().system_error = 0;
  }
  if (outcome.failure) report(*outcome.failure, *source);
  areas.select(source_area);
  return outcome.lines;
}

}  // namespace quarnel
