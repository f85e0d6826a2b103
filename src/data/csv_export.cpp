#include "data/csv_export.h"

#include <unistd.h>

#include <cerrno>

#include "data/code_page.h"
#include "data/csv_writer.h"
#include "data/memo_file.h"
#include "platform/file_path.h"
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

// Standard output may be a pipe whose reader is slow or never reads: a termination
// request that comes meanwhile ends the export rather than the wait going on.
bool write_standard_output(const char* p, std::size_t n) {
  int error = 0;
  const std::string_view piece(p, n);
  if (write_descriptor(STDOUT_FILENO, std::span(&piece, 1), error) == static_cast<long long>(n)) return true;
  if (Runtime::termination_requested()) runtime().check_termination();
  return false;
}

}  // namespace

CsvCopy copy_csv(Table& table, const std::string& table_path, const std::string& output, const CsvOptions& options) {
  CsvCopy result;
  const CodePageChoice choice = choose_code_page(options.encoding, table_path, table.header_image()[29]);
  result.code_page = choice.name;
  // A signal that came while the .cpg file was read ends the run here.
  if (Runtime::termination_requested()) runtime().check_termination();
  std::unique_ptr<CodePage> page = CodePage::open(choice.name);
  if (!page) {
    // A name of other bytes is not shown: they may be anything.
    if (code_page_name(choice.name))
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
    int code = 0;
    DosFile file = DosFile::open(table.memo_path(), Access::Read, Sharing::DenyNone, code);
    if (!file.is_open()) {
      result.failure = "memo file " + split_path(table.memo_path()).name + " cannot be opened: " + dos_error_words(code);
      return result;
    }
    memo.emplace(std::move(file), table.memo_layout());
  }

  const bool to_standard_output = output == kStandardOutput;
  const bool output_existed = !to_standard_output && something_at(output);
  ReplacementFile file;
  int write_error = 0;
  if (!to_standard_output) {
    int code = 0;
    file = ReplacementFile::create(output, code);
    if (!file.is_open()) {
      result.failure = output + " cannot be created: " + dos_error_words(code);
      return result;
    }
  }
  CsvWriter::Sink sink;
  if (to_standard_output) {
    sink = write_standard_output;
  } else {
    sink = [&file, &write_error](const char* p, std::size_t n) {
      long long written = file.write(p, n);
      if (written == static_cast<long long>(n)) return true;
      write_error = written < 0 ? dos_code_from_errno(errno) : static_cast<int>(kDosDiskFull);
      return false;
    };
  }

  CsvWriter writer(csv_layout(table.fields()), *page, memo ? &*memo : nullptr, std::move(sink));
  writer.put_header();
  // The quit operation that a termination request leads to closes the table.
  for_each_record(table, [&] {
    if (writer.failed()) return false;
    if (options.keep_deleted || table.record()[0] != '*') {
      writer.put_record(table.record());
      ++result.records;
    }
    return true;
  });
  result.damaged_memos = writer.damaged_memos();
  result.cut_memos = writer.cut_memos();
  result.invalid_bytes = page->invalid_count();

  const std::string fate = to_standard_output ? "" : ", " + earlier_output_fate(output, output_existed);
  if (!writer.finish()) {
    result.failure = to_standard_output ? "export failed writing to standard output"
                                        : "export failed: " + dos_error_words(write_error) + fate;
    return result;
  }
  if (!to_standard_output) {
    if (int code = file.commit(); code != kDosOk) {
      result.failure = "export failed: " + dos_error_words(code) + fate;
      return result;
    }
  }
  return result;
}

}  // namespace quarnel
