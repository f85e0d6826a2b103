#include "app/batch.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/export_job.h"
#include "data/code_page.h"
#include "export/csv_export.h"
#include "export/output_sink.h"
#include "data/file_name.h"
#include "data/table.h"
#include "platform/dos_file.h"
#include "platform/file_path.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

const char* const kUsage =
    "Usage: quarnel1 [--ignore-missing-memo] [TABLE...]\n"
    "       quarnel1 --csv [--encoding NAME] [--keep-deleted] [-o FILE]\n"
    "                [--ignore-missing-memo] TABLE...\n"
    "Copies each dBASE table (.DBF) into an ASCII delimited text file beside it:\n"
    "SALES.DBF gives SALES.ASC, one line per record, fields separated by commas and\n"
    "character fields in double quotes. The tables themselves are only read.\n"
    "Without a TABLE the program runs full-screen in the current directory.\n"
    "\n"
    "  --csv            write CSV: SALES.DBF gives SALES.csv, the field names as\n"
    "                   stored and then one line per record, quoted where a value\n"
    "                   needs it, text and memo texts in UTF-8, deleted records\n"
    "                   left out; a cell holds a value of its column's type or is\n"
    "                   empty: numbers without blanks and NUL bytes (68,500 in a\n"
    "                   field of 3 decimals is 68.500), dates YYYY-MM-DD, logicals\n"
    "                   true and false, NaN and infinities nan, inf and -inf; other\n"
    "                   text in a number, date or logical field is left empty and\n"
    "                   counted on standard error\n"
    "  --encoding NAME  the tables' code page, any name iconv knows of a page\n"
    "                   that keeps ASCII as it is (CP850 ...);\n"
    "                   else a .cpg file beside the table, else the table's\n"
    "                   language driver byte, else CP437\n"
    "  --keep-deleted   keep the deleted records too, and a first column _deleted\n"
    "                   that says true or false (_deleted_2 ... when a field has\n"
    "                   that name)\n"
    "  --ignore-missing-memo\n"
    "                   export a table whose memo file is missing, its memo\n"
    "                   values empty in the CSV\n"
    "  -o FILE          with one TABLE: write to FILE; - is standard output\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "The keys, the screens, COLORS.MEM and the exit statuses: man quarnel1\n";

// A table's output: the ASCNAME of its file name, in the table's own directory.
std::string output_name(const std::string& table) {
  PathParts parts = split_path(table);
  return parts.directory + ASCNAME(parts.name);
}

// The shell hands over a name exactly as the user wrote it, so a name with an extension
// that is an existing file opens that file, leading blanks and all. Other names go through
// the name rule (blanks skipped, the default extension).
NameSource name_source_of(const std::string& table) {
  const bool has_extension = split_path(table).name.find('.') != std::string::npos;
  return has_extension && file_exists(table) ? NameSource::Listed : NameSource::Typed;
}

// Where an output lands: its directory resolved, and its name as found there, so that two
// spellings of one file give the same place.
std::string output_place(const std::string& output) {
  const PathParts parts = split_path(resolve_existing(output));
  std::error_code error;
  const std::filesystem::path directory =
      std::filesystem::weakly_canonical(parts.directory.empty() ? "." : parts.directory, error);
  return (directory / parts.name).string();
}

// "1 record", "2 records": a count and its noun, which agree.
std::string counted(std::uint64_t n, const char* one, const char* more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

// A name read from a table, as a line may show it: control characters, which would reach
// the terminal as its commands, shown as "?".
std::string shown_name(std::string name) {
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return name;
}

// The line for an export that ended the system before it completed: interrupted by a
// signal or failed, and what became of its output.
void report_unfinished(const std::string& table, const std::string& fate) {
  std::fprintf(stderr, "%s: export %s, %s\n", table.c_str(),
               Runtime::termination_requested() ? "interrupted" : "failed", fate.c_str());
}

// The line for a table the reader refused: the file and the reason.
void report_refusal(const std::string& table) {
  if (const auto& refusal = work_areas().last_refusal())
    std::fprintf(stderr, "%s: %s%s\n", refusal->path.c_str(), refusal->reason.c_str(),
                 refusal->memo_not_found ? " (--ignore-missing-memo exports the table without it)" : "");
  else
    std::fprintf(stderr, "%s: the table cannot be opened\n", table.c_str());
}

// One table's export, in the steps of the export job. False when the file holds no table
// this reader can use: the reason has gone to standard error. An export that fails or is
// interrupted says so, and that the earlier output is kept, before the run goes on.
bool export_one(const std::string& table, const std::string& output, bool missing_memo_allowed) {
  Routine r("QUARNEL1");
  const bool output_existed = something_at(output);
  // An existing file whose name differs only in case is the one replaced, and named.
  const std::string shown = resolve_existing(output);
  try {
    std::optional<DelimitedCopy> written =
        export_table(table, output, ExportOptions{false, name_source_of(table), true, missing_memo_allowed});
    if (!written) {
      report_refusal(table);
      return false;
    }
    if (!written->missing_memo.empty())
      std::fprintf(stderr, "%s: memo file %s not found, the table copied without it\n", table.c_str(),
                   written->missing_memo.c_str());
    std::printf("%s: %s\n", shown.c_str(), counted(written->records, "record", "records").c_str());
    std::fflush(stdout);
    return true;
  } catch (const SystemExit&) {
    report_unfinished(table, earlier_output_fate(shown, output_existed));
    throw;
  }
}

// One table's CSV export. A table that cannot be exported is named with the reason on
// standard error. While standard output takes the CSV, the progress lines go to standard
// error as well.
bool export_csv_one(const std::string& table, const std::string& output, const CsvOptions& options) {
  Routine r("QUARNEL1");
  const bool to_standard_output = output == kStandardOutput;
  std::FILE* progress = to_standard_output ? stderr : stdout;
  const bool output_existed = !to_standard_output && something_at(output);
  const std::string shown = to_standard_output ? "standard output" : resolve_existing(output);
  try {
    std::optional<CsvCopy> copy = export_csv(table, output, options, name_source_of(table));
    if (!copy) {
      report_refusal(table);
      return false;
    }
    if (!copy->missing_memo.empty())
      std::fprintf(stderr, "%s: memo file %s not found, memo values left empty\n", table.c_str(),
                   copy->missing_memo.c_str());
    if (copy->foreign_values > 0)
      std::fprintf(stderr, "%s: %s left empty, the first in record %llu, field %s\n", table.c_str(),
                   counted(copy->foreign_values, "value that is no number, date or logical",
                           "values that are no number, date or logical").c_str(),
                   static_cast<unsigned long long>(copy->first_foreign_record), shown_name(copy->first_foreign_field).c_str());
    if (copy->damaged_memos > 0)
      std::fprintf(stderr, "%s: %s\n", table.c_str(),
                   counted(copy->damaged_memos, "memo value left empty, its block missing or damaged",
                           "memo values left empty, their blocks missing or damaged").c_str());
    if (copy->cut_memos > 0)
      std::fprintf(stderr, "%s: %s\n", table.c_str(),
                   counted(copy->cut_memos, "memo value cut short, its blocks damaged",
                           "memo values cut short, their blocks damaged").c_str());
    if (copy->invalid_bytes > 0)
      std::fprintf(stderr, "%s: %s not valid in %s, written as U+FFFD\n", table.c_str(),
                   counted(copy->invalid_bytes, "byte", "bytes").c_str(), copy->code_page.c_str());
    if (copy->failure) {
      std::fprintf(stderr, "%s: %s\n", table.c_str(), copy->failure->c_str());
      return false;
    }
    std::fprintf(progress, "%s: %s\n", shown.c_str(), counted(copy->records, "record", "records").c_str());
    std::fflush(progress);
    return true;
  } catch (const SystemExit&) {
    report_unfinished(table, to_standard_output ? "standard output cut short" : earlier_output_fate(shown, output_existed));
    throw;
  }
}

extern "C" void on_signal(int sig) { Runtime::request_termination(sig); }

// A signal that ends the program at once still takes the unfinished output with it; the
// handler was reset on entry, so the signal then does what it does by default.
extern "C" void on_crash(int sig) {
  remove_unfinished_replacement();
  ::raise(sig);
}

// Without SA_RESTART, so that a signal also ends a call that waits.
void install_signal_handlers() {
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_crash;
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(sig, &sa, nullptr);
  // A reader that goes away (a pipe into head) makes a failed write, reported as such.
  sa.sa_handler = SIG_IGN;
  sa.sa_flags = 0;
  ::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace

int batch_main(int argc, char** argv) {
  std::vector<std::string> tables;
  bool options = true;
  bool csv = false;
  CsvOptions csv_options;
  std::optional<std::string> output;
  auto usage_error = [](const std::string& why) {
    std::fprintf(stderr, "quarnel1: %s\nTry 'quarnel1 --help'.\n", why.c_str());
    return kExitUsage;
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An option's argument follows it, or "=" and the argument.
    auto argument = [&](const std::string& option) -> std::optional<std::string> {
      if (arg.size() > option.size() && arg.compare(0, option.size() + 1, option + "=") == 0)
        return arg.substr(option.size() + 1);
      if (i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    auto is = [&](const std::string& option) { return arg == option || arg.rfind(option + "=", 0) == 0; };
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (options && arg == "--version") {
      std::puts("Quarnel 1.0");
      return kExitOk;
    } else if (options && arg == "--csv") {
      csv = true;
    } else if (options && arg == "--keep-deleted") {
      csv_options.keep_deleted = true;
    } else if (options && arg == "--ignore-missing-memo") {
      csv_options.missing_memo_allowed = true;
    } else if (options && is("--encoding")) {
      csv_options.encoding = argument("--encoding");
      if (!csv_options.encoding) return usage_error("--encoding needs a code page name");
    } else if (options && arg == "-o") {
      output = argument("-o");
      if (!output || output->empty()) return usage_error("-o needs a file name");
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else {
      tables.push_back(arg);
    }
  }
  if (tables.empty()) return usage_error("no TABLE given");
  if (!csv && (csv_options.encoding || csv_options.keep_deleted || output))
    return usage_error("--encoding, --keep-deleted and -o go with --csv");
  if (output && tables.size() > 1) return usage_error("-o takes one table only");
  if (csv_options.encoding) {
    const std::string& name = *csv_options.encoding;
    CodePage::Refusal why{};
    if (!CodePage::open(name, &why)) switch (why) {
        case CodePage::Refusal::NoName:
          return usage_error("--encoding needs a code page name (ASCII letters, digits and -_.:())");
        case CodePage::Refusal::Unknown: return usage_error("unknown encoding " + name);
        case CodePage::Refusal::ChangesAscii:
          return usage_error("the encoding " + name + " does not keep ASCII as it is, as a table's code page does");
      }
  }
  // A signal is acted on between records, through the quit operation, which removes the
  // unfinished output.
  install_signal_handlers();
  bool failed = false;
  // The place of each output written in this run, and the table it came from: a later
  // table whose output lands there would replace it.
  std::map<std::string, std::string> written;
  for (const auto& table : tables) {
    const std::string table_output = csv ? output.value_or(with_extension(table, ".csv")) : output_name(table);
    const bool to_file = table_output != kStandardOutput || !csv;
    const std::string place = to_file ? output_place(table_output) : "";
    if (auto earlier = written.find(place); to_file && earlier != written.end()) {
      std::fprintf(stderr, "%s: %s was already written by %s in this run\n", table.c_str(),
                   resolve_existing(table_output).c_str(), earlier->second.c_str());
      failed = true;
      continue;
    }
    try {
      const bool exported = csv ? export_csv_one(table, table_output, csv_options)
                                : export_one(table, table_output, csv_options.missing_memo_allowed);
      if (exported && to_file) written.emplace(place, table);
      failed = !exported || failed;
    } catch (const SystemExit& e) {
      if (e.status != kExitError) return e.status;  // a signal ends the whole run
      // The failure is reported and its files are closed; the next table starts afresh.
      failed = true;
      runtime().reset();
    }
  }
  try {
    runtime().quit(failed ? kExitError : kExitOk);
  } catch (const SystemExit& e) {
    return e.status;
  }
}

}  // namespace quarnel
