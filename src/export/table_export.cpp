#include "export/table_export.h"

#include <cerrno>
#include <memory>
#include <new>
#include <type_traits>

#include "data/code_page.h"
#include "data/memo_file.h"
#include "export/csv_writer.h"
#include "export/delimited.h"
#include "export/output_sink.h"
#include "export/pipeline.h"
#include "platform/file_path.h"
#include "runtime/quoted_name.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

// A format made ready for one table: its encoder, with what the encoder reads through.
struct Prepared {
  std::unique_ptr<CodePage> page;
  std::optional<MemoFile> memo;
  std::unique_ptr<RecordEncoder> encoder;
  const CsvWriter* csv = nullptr;        // the encoder, when it writes CSV or SQL
  const SqlWriter* sql = nullptr;        // the encoder, when it writes SQL
  std::optional<CodePageChoice> choice;  // the CSV's code page, and why
  unsigned char language_driver = 0;
};

using Kind = ExportFailure::Kind;

const char* source_text(CodePageChoice::Source source) {
  switch (source) {
    case CodePageChoice::Source::Given: return "given";
    case CodePageChoice::Source::CpgFile: return "from the .cpg file";
    case CodePageChoice::Source::LanguageDriver: return "from the language driver byte";
    case CodePageChoice::Source::Default: return "the default";
  }
  return "";
}

std::optional<ExportFailure> prepare(const DelimitedFormat& format, const Table& table, const std::string&, Prepared& p,
                                     ExportCounts&) {
  p.encoder = delimited_encoder(table.fields(), format.delimiter);
  return std::nullopt;
}

// What the CSV and the SQL read alike: the code page, the memo file, and the columns.
std::optional<ExportFailure> prepare_cells(const CsvOptions& options, const Table& table, const std::string& table_path,
                                           Prepared& p, ExportCounts& counts, CsvLayout& layout) {
  p.language_driver = table.header_image()[29];
  const CodePageChoice& choice = p.choice.emplace(choose_code_page(options.encoding, table_path, p.language_driver));
  counts.code_page = choice.name;
  // A signal that came while the .cpg file was read ends the run here.
  if (Runtime::termination_requested()) runtime().check_termination();
  CodePage::Refusal why{};
  int page_error = 0;
  p.page = CodePage::open(choice.name, &why, &page_error);
  if (!p.page) {
    if (why == CodePage::Refusal::OutOfMemory) return ExportFailure{Kind::OutOfMemory};
    if (why == CodePage::Refusal::NoDescriptors) return ExportFailure{Kind::CodePage, 0, page_error};
    ExportFailure failure{Kind::CodePage};
    // A name of other bytes is not shown: they may be anything.
    if (code_page_name(choice.name))
      failure.words = "unknown code page " + choice.name + " (" + source_text(choice.source) + ")";
    else if (choice.source == CodePageChoice::Source::CpgFile) failure.words = "the .cpg file names no known code page";
    else failure.words = "no code page name given";
    return failure;
  }
  if (table.has_memo()) {
    // A second handle of its own, since the table holds its memo file locked.
    int code = 0, system_error = 0;
    DosFile file = DosFile::open(table.memo_path(), Access::Read, Sharing::DenyNone, code, &system_error);
    if (!file.is_open())
      return ExportFailure{Kind::MemoFile, code, system_error, true,
                           "memo file " + quoted_name(split_path(table.memo_path()).name) +
                               " cannot be opened: " + system_error_words(system_error, code)};
    p.memo.emplace(std::move(file), table.memo_layout());
  }
  layout = csv_layout(table.fields(), options.keep_deleted);
  if (table.memo_missing())
    for (CsvColumn& c : layout.columns)
      if (c.value == CsvValue::Memo || c.value == CsvValue::BinaryMemo) c.value = CsvValue::Empty;
  return std::nullopt;
}

template <typename Writer>
void take_writer(std::unique_ptr<Writer> writer, Prepared& p) {
  p.csv = writer.get();
  if constexpr (std::is_same_v<Writer, SqlWriter>) p.sql = writer.get();
  p.encoder = std::move(writer);
}

std::optional<ExportFailure> prepare(const CsvOptions& options, const Table& table, const std::string& table_path,
                                     Prepared& p, ExportCounts& counts) {
  CsvLayout layout;
  if (auto failure = prepare_cells(options, table, table_path, p, counts, layout)) return failure;
  take_writer(std::make_unique<CsvWriter>(std::move(layout), *p.page, p.memo ? &*p.memo : nullptr, options.keep_deleted,
                                          options.bom),
              p);
  return std::nullopt;
}

std::optional<ExportFailure> prepare(const SqlFormat& format, const Table& table, const std::string& table_path,
                                     Prepared& p, ExportCounts& counts) {
  CsvLayout layout;
  if (auto failure = prepare_cells(format.cells, table, table_path, p, counts, layout)) return failure;
  const std::string name = sql_table_name(table_path);
  SqlScript* script = format.script;
  // The script's own first lines come before its first table's.
  take_writer(
      std::make_unique<SqlWriter>(std::move(layout), *p.page, p.memo ? &*p.memo : nullptr, format.cells.keep_deleted,
                                  script ? script->take_table_name(name) : name, !script || !script->begun()),
      p);
  return std::nullopt;
}

void take_counts(const Prepared& p, ExportCounts& counts) {
  if (!p.csv) return;
  const CsvWriter& writer = *p.csv;
  counts.damaged_memos = writer.damaged_memos();
  counts.cut_memos = writer.cut_memos();
  counts.foreign_values = writer.foreign_values();
  if (counts.foreign_values > 0) {
    counts.first_foreign_record = writer.first_foreign_record();
    counts.first_foreign_field = writer.column_name(writer.first_foreign_column());
  }
  if (const PlacedCount& nul = writer.nul_bytes(); nul.count > 0) {
    counts.nul_bytes = nul.count;
    counts.first_nul_record = nul.first_record;
    counts.first_nul_field = writer.column_name(nul.first_column);
  }
  if (writer.high_text()) counts.code_page_note = unrecorded_code_page_note(*p.choice, p.language_driver).value_or("");
  counts.invalid_bytes = p.page->invalid_count();
}

using Destination = OutputDestination::Kind;

// The sink of a destination; closed, with the failure, when it cannot be had.
OutputSink open_sink(const OutputDestination& destination, std::optional<ExportFailure>& failure) {
  switch (destination.kind) {
    case Destination::Discard: return OutputSink::discard();
    case Destination::Refused:
      failure = ExportFailure{Kind::Create, kDosAccessDenied, 0, false,
                              "cannot create " + quoted_name(destination.path) + ": " + destination.reason};
      return OutputSink::discard();
    case Destination::StandardOutput: {
      OutputSink sink = OutputSink::standard_output();
      if (!sink.is_open())
        failure = ExportFailure{Kind::Create, kDosInvalidHandle, EBADF, false,
                                "cannot write to standard output: " + system_error_words(EBADF)};
      return sink;
    }
    case Destination::File: break;
  }
  int code = 0, system_error = 0;
  OutputSink sink = OutputSink::file(destination.path, code, &system_error);
  if (!sink.is_open())
    failure =
        ExportFailure{Kind::Create, code, system_error, false,
                      "cannot create " + quoted_name(destination.path) + ": " + system_error_words(system_error, code) +
                          (something_at(destination.path) ? ", " + earlier_output_fate(destination.path, true) : "")};
  return sink;
}

// The words of a failure of the export itself, after the output was had: what failed and
// what became of the output.
std::string export_words(const ExportFailure& failure, const OutputDestination& destination, const std::string& fate) {
  if (destination.kind == Destination::StandardOutput && failure.kind == Kind::Write)
    return "export failed writing to standard output: " + failure_reason(failure);
  return "export failed: " + failure_reason(failure) + (fate.empty() ? "" : ", " + fate);
}

}  // namespace

ExportOutcome export_records(Table& table, const std::string& table_path, const ExportFormat& format,
                             const OutputDestination& destination, const ExportPrompts& prompts) {
  ExportOutcome outcome;
  if (table.memo_missing()) outcome.counts.missing_memo = split_path(table.memo_path()).name;
  const SqlFormat* sql = std::get_if<SqlFormat>(&format);
  SqlScript* script = sql ? sql->script : nullptr;
  if (script && script->given_up_) {
    outcome.failure =
        ExportFailure{ExportFailure::Kind::Other, 0, 0, false, "left out, the script failed at an earlier table"};
    return outcome;
  }
  // What becomes of the earlier output when the export fails before it writes.
  const std::string fate = destination.kind == Destination::File
                               ? earlier_output_fate(destination.path, something_at(destination.path))
                           : destination.kind == Destination::Discard ? "nothing written"
                                                                      : "";
  Prepared prepared;
  try {
    outcome.failure =
        std::visit([&](const auto& f) { return prepare(f, table, table_path, prepared, outcome.counts); }, format);
  } catch (const std::bad_alloc&) {
    outcome.failure = ExportFailure{ExportFailure::Kind::OutOfMemory};
  }
  if (outcome.failure) {
    if (outcome.failure->words.empty()) outcome.failure->words = export_words(*outcome.failure, destination, fate);
    return outcome;
  }
  // A script of several tables keeps the output its first table had.
  std::optional<OutputSink> own;
  std::optional<OutputSink>& held = script ? script->sink_ : own;
  if (!held) {
    held = open_sink(destination, outcome.failure);
    if (outcome.failure) {
      held.reset();
      return outcome;
    }
    if (script) script->destination_ = destination.kind;
  }
  OutputSink& sink = *held;
  if (prompts.disk_full) sink.on_disk_full([&sink, &prompts] { return prompts.disk_full(sink.system_error()); });
  const std::uint64_t before = sink.written();
  // The quit operation that a termination request leads to closes the table.
  const ExportResult result = run_export(table, *prepared.encoder, sink, !script);
  // The prompts are this export's: a later one brings its own.
  if (script) sink.on_disk_full({});
  table.go_to(table.records_held() + 1);
  outcome.lines = result.lines;
  take_counts(prepared, outcome.counts);
  if (result.failure) {
    outcome.failure = result.failure;
    outcome.failure->words = export_words(*result.failure, destination, sink.earlier_output_fate());
    if (script) {
      script->given_up_ = true;
      // What went out may end inside the table's data, which psql would take as complete.
      if (destination.kind == Destination::StandardOutput && sink.written() != before && !sink.failed())
        sink.write(prepared.sql->breaking_lines());
    }
  }
  return outcome;
}

std::optional<ExportFailure> SqlScript::finish() {
  if (!sink_ || given_up_) return std::nullopt;
  std::optional<ExportFailure> failure;
  if (!sink_->commit()) {
    failure = ExportFailure{ExportFailure::Kind::Commit, sink_->error(), sink_->system_error()};
    failure->words = export_words(*failure, OutputDestination{destination_, "", ""}, sink_->earlier_output_fate());
  }
  return failure;
}

}  // namespace quarnel
