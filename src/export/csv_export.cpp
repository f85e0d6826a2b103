#include "export/csv_export.h"

#include <cerrno>
#include <new>

#include "data/code_page.h"
#include "data/memo_file.h"
#include "export/csv_writer.h"
#include "export/pipeline.h"
#include "platform/file_path.h"
#include "platform/output_destination.h"
#include "runtime/quoted_name.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

const char* source_text(CodePageChoice::Source source) {
  switch (source) {
    case CodePageChoice::Source::Given: return "given";
    case CodePageChoice::Source::CpgFile: return "from the .cpg file";
    case CodePageChoice::Source::LanguageDriver: return "from the language driver byte";
    case CodePageChoice::Source::Default: return "the default";
  }
  return "";
}

}  // namespace

CsvCopy copy_csv(Table& table, const std::string& table_path, const std::string& output, const CsvOptions& options) {
  CsvCopy result;
  const unsigned char language_driver = table.header_image()[29];
  const CodePageChoice choice = choose_code_page(options.encoding, table_path, language_driver);
  result.code_page = choice.name;
  // A signal that came while the .cpg file was read ends the run here.
  if (Runtime::termination_requested()) runtime().check_termination();
  CodePage::Refusal why{};
  int page_error = 0;
  std::unique_ptr<CodePage> page = CodePage::open(choice.name, &why, &page_error);
  if (!page) {
    // A name of other bytes is not shown: they may be anything.
    if (why == CodePage::Refusal::OutOfMemory || why == CodePage::Refusal::NoDescriptors)
      result.failure = "export failed: " +
                       (why == CodePage::Refusal::OutOfMemory ? std::string("out of memory") : system_error_words(page_error)) +
                       (output == kStandardOutput ? "" : ", " + earlier_output_fate(output, something_at(output)));
    else if (code_page_name(choice.name))
      result.failure = "unknown code page " + choice.name + " (" + source_text(choice.source) + ")";
    else if (choice.source == CodePageChoice::Source::CpgFile)
      result.failure = "the .cpg file names no known code page";
    else
      result.failure = std::string("no code page name given");
    return result;
  }

  std::optional<MemoFile> memo;
  if (table.has_memo()) {
    // A second handle of its own, since the table holds its memo file locked.
    int code = 0, system_error = 0;
    DosFile file = DosFile::open(table.memo_path(), Access::Read, Sharing::DenyNone, code, &system_error);
    if (!file.is_open()) {
      result.failure =
          "memo file " + quoted_name(split_path(table.memo_path()).name) + " cannot be opened: " + system_error_words(system_error, code);
      return result;
    }
    memo.emplace(std::move(file), table.memo_layout());
  }

  using Destination = OutputDestination::Kind;
  const Destination destination = output == kStandardOutput ? Destination::StandardOutput : output_destination(output).kind;
  const bool to_standard_output = destination == Destination::StandardOutput;
  int code = 0, system_error = 0;
  OutputSink sink = to_standard_output              ? OutputSink::standard_output()
                    : destination == Destination::Discard ? OutputSink::discard()
                                                          : OutputSink::file(output, code, &system_error);
  if (!sink.is_open()) {
    result.failure = to_standard_output ? "cannot write to standard output: " + system_error_words(EBADF)
                                        : "cannot create " + quoted_name(output) + ": " + system_error_words(system_error, code) +
                                              (something_at(output) ? ", " + earlier_output_fate(output, true) : "");
    return result;
  }
  ExportResult exported;
  std::unique_ptr<CsvWriter> writer;
  try {
    CsvLayout layout = csv_layout(table.fields(), options.keep_deleted);
    if (table.memo_missing()) {
      result.missing_memo = split_path(table.memo_path()).name;
      for (CsvColumn& c : layout.columns)
        if (c.value == CsvValue::Memo) c.value = CsvValue::Empty;
    }
    writer = std::make_unique<CsvWriter>(std::move(layout), *page, memo ? &*memo : nullptr, options.keep_deleted,
                                         options.bom);
  } catch (const std::bad_alloc&) {
    exported.failure = ExportFailure{ExportFailure::Kind::OutOfMemory};
    sink.abandon();
  }
  // The quit operation that a termination request leads to closes the table.
  if (writer) exported = run_export(table, *writer, sink);
  table.go_to(table.records_held() + 1);
  result.records = exported.lines;
  if (writer) {
    result.damaged_memos = writer->damaged_memos();
    result.cut_memos = writer->cut_memos();
    result.foreign_values = writer->foreign_values();
    if (result.foreign_values > 0) {
      result.first_foreign_record = writer->first_foreign_record();
      result.first_foreign_field = writer->column_name(writer->first_foreign_column());
    }
    if (const PlacedCount& nul = writer->nul_bytes(); nul.count > 0) {
      result.nul_bytes = nul.count;
      result.first_nul_record = nul.first_record;
      result.first_nul_field = writer->column_name(nul.first_column);
    }
    if (writer->high_text())
      result.code_page_note = unrecorded_code_page_note(choice, language_driver).value_or("");
  }
  result.invalid_bytes = page->invalid_count();
  if (exported.failure) {
    if (to_standard_output && exported.failure->kind == ExportFailure::Kind::Write)
      result.failure = "export failed writing to standard output: " + failure_reason(*exported.failure);
    else
      result.failure = "export failed: " + failure_reason(*exported.failure) + ", " + sink.earlier_output_fate();
  }
  return result;
}

}  // namespace quarnel
