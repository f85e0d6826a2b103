#include "app/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/export_job.h"
#include "app/run_files.h"
#include "data/code_page.h"
#include "data/file_name.h"
#include "data/table.h"
#include "export/output_sink.h"
#include "export/table_export.h"
#include "platform/dos_file.h"
#include "platform/file_path.h"
#include "platform/output_destination.h"
#include "platform/replacement_file.h"
#include "platform/signals.h"
#include "runtime/quoted_name.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

const char* const kUsage =
    "Usage: quarnel1 [--ignore-missing-memo] [-o FILE] [TABLE...]\n"
    "       quarnel1 --csv [--encoding NAME] [--keep-deleted] [--bom] [-o FILE]\n"
    "                [--ignore-missing-memo] TABLE...\n"
    "       quarnel1 --sql [--encoding NAME] [--keep-deleted] [-o FILE]\n"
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
    "                   counted on standard error, and so are NUL bytes left out\n"
    "                   of text\n"
    "  --sql            write a script for psql: SALES.DBF gives SALES.sql, which\n"
    "                   creates the table \"sales\" in PostgreSQL and loads the\n"
    "                   CSV's values into it (psql -f SALES.sql); cells without\n"
    "                   a value are NULL\n"
    "  --encoding NAME  the tables' code page, any name iconv knows of a page\n"
    "                   that keeps ASCII as it is (CP850 ...), or MAZOVIA;\n"
    "                   else a .cpg file beside the table, else the table's\n"
    "                   language driver byte, else CP437 (said on standard\n"
    "                   error when the text holds letters beyond ASCII)\n"
    "  --keep-deleted   keep the deleted records too, and a first column _deleted\n"
    "                   that says true or false (_deleted_2 ... when a field has\n"
    "                   that name)\n"
    "  --bom            begin the CSV with a UTF-8 byte-order mark\n"
    "  --ignore-missing-memo\n"
    "                   export a table whose memo file is missing, its memo\n"
    "                   values empty in the CSV\n"
    "  -o FILE          with one TABLE, delimited or CSV: write to FILE; - (or\n"
    "                   /dev/stdout) is standard output, /dev/null reads and\n"
    "                   checks every record and keeps nothing; with --sql, one\n"
    "                   script of every TABLE\n"
    "  -h, --help       show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Each failure is one line on standard error, such as\n"
    "  SALES.DBF: export failed: No space left on device, SALES.ASC left as it was\n"
    "The keys, the screens, COLORS.MEM and the exit statuses: man quarnel1\n";

// A table's output: the ASCNAME of its file name, in the table's own directory.
std::string output_name(const std::string& table) {
  PathParts parts = split_path(table);
  return parts.directory + ASCNAME(parts.name);
}

// The shell hands over a name exactly as the user wrote it, so a name that is a regular
// file opens that file, leading blanks, no extension and all (as does a name with an
// extension that an existing file has in another letter case). Other names go through the
// name rule (blanks skipped, the default extension).
NameSource name_source_of(const std::string& table) {
  struct stat named;
  if (::stat(table.c_str(), &named) == 0 && S_ISREG(named.st_mode)) return NameSource::Listed;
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

// The line for a table that did not open: the file and why it holds no usable table, or
// why it could not be opened, in the system's words.
void report_unopened(const std::string& table, const TableOpen& open) {
  if (open.refusal)
    std::fprintf(stderr, "%s: %s%s\n", quoted_name(open.path).c_str(), open.refusal->reason.c_str(),
                 open.refusal->memo_not_found ? " (--ignore-missing-memo exports the table without it)" : "");
  else if (open.out_of_memory) std::fprintf(stderr, "%s: out of memory\n", quoted_name(table).c_str());
  else
    std::fprintf(stderr, "%s: %s\n", quoted_name(open.path).c_str(),
                 system_error_words(open.system_error, open.dos_error).c_str());
}

// The lines of what the format counted, on standard error.
void report_counts(const std::string& table, const ExportCounts& counts) {
  if (!counts.code_page_note.empty())
    std::fprintf(stderr, "%s: %s\n", quoted_name(table).c_str(), counts.code_page_note.c_str());
  if (counts.foreign_values > 0)
    std::fprintf(stderr, "%s: %s left empty, the first in record %llu, field %s\n", quoted_name(table).c_str(),
                 counted(counts.foreign_values, "value that is no number, date or logical",
                         "values that are no number, date or logical")
                     .c_str(),
                 static_cast<unsigned long long>(counts.first_foreign_record),
                 quoted_name(counts.first_foreign_field).c_str());
  if (counts.nul_bytes > 0)
    std::fprintf(stderr, "%s: %s left out of text, the first in record %llu, field %s\n", quoted_name(table).c_str(),
                 counted(counts.nul_bytes, "NUL byte", "NUL bytes").c_str(),
                 static_cast<unsigned long long>(counts.first_nul_record), quoted_name(counts.first_nul_field).c_str());
  if (counts.damaged_memos > 0)
    std::fprintf(stderr, "%s: %s\n", quoted_name(table).c_str(),
                 counted(counts.damaged_memos, "memo value left empty, its block missing or damaged",
                         "memo values left empty, their blocks missing or damaged")
                     .c_str());
  if (counts.cut_memos > 0)
    std::fprintf(stderr, "%s: %s\n", quoted_name(table).c_str(),
                 counted(counts.cut_memos, "memo value cut short, its blocks damaged",
                         "memo values cut short, their blocks damaged")
                     .c_str());
  if (counts.invalid_bytes > 0)
    std::fprintf(stderr, "%s: %s not valid in %s, written as U+FFFD\n", quoted_name(table).c_str(),
                 counted(counts.invalid_bytes, "byte", "bytes").c_str(), counts.code_page.c_str());
}

// One table's export. A table that cannot be exported is named with the reason on
// standard error, and an export that fails or is interrupted says so, and what became of
// the earlier output, before the run goes on. While standard output takes the text, the
// progress lines go to standard error as well; /dev/null takes nothing, and its line
// "/dev/null: 5 records" goes to standard output as a file's does.
bool export_one(const std::string& table, const OutputDestination& destination, const ExportFormat& format,
                bool missing_memo_allowed) {
  using Kind = OutputDestination::Kind;
  const bool to_stream = destination.kind == Kind::StandardOutput;
  std::FILE* progress = to_stream ? stderr : stdout;
  const bool output_existed = destination.kind == Kind::File && something_at(destination.path);
  // An existing file whose name differs only in case is the one replaced, and named.
  const std::string shown = to_stream                           ? "standard output"
                            : destination.kind == Kind::Discard ? destination.path
                                                                : resolve_existing(destination.path);
  const bool cells = !std::holds_alternative<DelimitedFormat>(format);
  try {
    const TableExport done =
        export_file(table, name_source_of(table), TableOpening{missing_memo_allowed}, format, destination);
    if (!done.outcome) {
      report_unopened(table, done.open);
      return false;
    }
    const ExportOutcome& outcome = *done.outcome;
    if (!outcome.counts.missing_memo.empty())
      std::fprintf(stderr, "%s: memo file %s not found, %s\n", quoted_name(table).c_str(),
                   quoted_name(outcome.counts.missing_memo).c_str(),
                   cells ? "memo values left empty" : "the table copied without it");
    // The counts say what the output holds: nothing, for a file whose export failed.
    if (!outcome.failure || to_stream) report_counts(table, outcome.counts);
    if (outcome.failure) {
      std::fprintf(stderr, "%s: %s\n", quoted_name(table).c_str(), outcome.failure->words.c_str());
      return false;
    }
    std::fprintf(progress, "%s: %s\n", quoted_name(shown).c_str(), counted(outcome.lines, "record", "records").c_str());
    std::fflush(progress);
    return true;
  } catch (const SystemExit&) {
    // A termination request, which ends the run; or a report of the runtime's own. The quit
    // operation has removed the new file, or names it when it could not.
    std::string fate = to_stream                           ? "standard output cut short"
                       : destination.kind == Kind::Discard ? "nothing written"
                                                           : earlier_output_fate(shown, output_existed);
    if (const std::string left = take_left_behind(); !left.empty()) fate += ", " + left;
    std::fprintf(stderr, "%s: export %s, %s\n", quoted_name(table).c_str(),
                 Runtime::termination_requested() ? "interrupted" : "failed", fate.c_str());
    throw;
  }
}

// The path each table is opened by, as its export opens it.
std::vector<std::string> table_paths(const std::vector<std::string>& tables) {
  std::vector<std::string> paths;
  paths.reserve(tables.size());
  for (const std::string& table : tables)
    paths.push_back(resolve_existing(resolve_file_name(table, ".DBF", name_source_of(table))));
  return paths;
}

// Why an output that is a file is refused before its export: a name too long for the
// system (found out now, not by the rename that would end the export), or a file that this
// run reads.
std::optional<std::string> refusal_of_file(const std::string& output, const RunFiles& run_files) {
  struct stat here;
  if (::lstat(output.c_str(), &here) != 0 && errno == ENAMETOOLONG) return system_error_words(ENAMETOOLONG);
  return run_files.refusal(output);
}

}  // namespace

int batch_main(int argc, char** argv) {
  // A signal is acted on between tables and records, through the quit operation, which
  // removes the unfinished output.
  signals::install(signals::Mode::Batch);
  std::vector<std::string> tables;
  bool options = true;
  bool csv = false;
  bool sql = false;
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
    } else if (options && arg == "--sql") {
      sql = true;
    } else if (options && arg == "--keep-deleted") {
      csv_options.keep_deleted = true;
    } else if (options && arg == "--bom") {
      csv_options.bom = true;
    } else if (options && arg == "--ignore-missing-memo") {
      csv_options.missing_memo_allowed = true;
    } else if (options && is("--encoding")) {
      csv_options.encoding = argument("--encoding");
      if (!csv_options.encoding) return usage_error("--encoding needs a code page name");
    } else if (options && arg == "-o") {
      if (output) return usage_error("-o names one output only");
      output = argument("-o");
      if (!output || output->empty()) return usage_error("-o needs a file name");
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + quoted_name(arg));
    } else {
      tables.push_back(arg);
    }
  }
  if (tables.empty()) return usage_error("no TABLE given");
  if (csv && sql) return usage_error("--csv and --sql do not go together");
  if (!csv && !sql && (csv_options.encoding || csv_options.keep_deleted))
    return usage_error("--encoding and --keep-deleted go with --csv or --sql");
  if (!csv && csv_options.bom) return usage_error("--bom goes with --csv");
  if (output && tables.size() > 1 && !sql) return usage_error("-o takes one table only");
  // The C library reads its list of converters once only, with the first one opened: that
  // is done now, while descriptors are free, so that a table meeting a lack of them later
  // does not leave the tables after it without a code page.
  if ((csv || sql) && !csv_options.encoding) CodePage::open("CP437");
  if (csv_options.encoding) {
    const std::string& name = *csv_options.encoding;
    CodePage::Refusal why{};
    int page_error = 0;
    if (!CodePage::open(name, &why, &page_error)) switch (why) {
        case CodePage::Refusal::NoName:
          return usage_error("--encoding needs a code page name (ASCII letters, digits and -_.:())");
        case CodePage::Refusal::Unknown: return usage_error("unknown encoding " + name);
        case CodePage::Refusal::ChangesAscii:
          return usage_error("the encoding " + name + " does not keep ASCII as it is, as a table's code page does");
        case CodePage::Refusal::OutOfMemory: std::fputs("quarnel1: out of memory\n", stderr); return kExitError;
        case CodePage::Refusal::NoDescriptors:
          std::fprintf(stderr, "quarnel1: %s\n", system_error_words(page_error).c_str());
          return kExitError;
      }
  }
  // Each directory of the run is read once, when a name in it is first looked for.
  const DirectoryReadings readings;
  // Every table of the run and its memo file, known before anything is written.
  const RunFiles run_files(table_paths(tables));
  // Said where it cannot go into a table: on standard error unless that is one.
  const std::optional<std::string> on_output = run_files.on_descriptor(STDOUT_FILENO);
  const std::optional<std::string> on_error = run_files.on_descriptor(STDERR_FILENO);
  if (on_output || on_error) {
    if (!on_error)
      std::fprintf(stderr, "quarnel1: standard output is %s; nothing is written into a table\n",
                   quoted_name(*on_output).c_str());
    else if (!on_output)
      std::printf("quarnel1: standard error is %s; nothing is written into a table\n", quoted_name(*on_error).c_str());
    return kExitError;
  }
  bool failed = false;
  // The place of each output written in this run, and the table it came from: a later
  // table whose output lands there would replace it.
  std::map<std::string, std::string> written;
  // With -o, the SQL of every table goes into one script, put in place after the last.
  SqlScript shared_script;
  const bool shared = sql && output;
  std::string last_in_script;
  const ExportFormat format = csv   ? ExportFormat(csv_options)
                              : sql ? ExportFormat(SqlFormat{csv_options, shared ? &shared_script : nullptr})
                                    : ExportFormat(DelimitedFormat{'"'});
  for (const auto& table : tables) {
    try {
      // A termination request that came during the table before, or between two, ends
      // the run here.
      runtime().check_termination();
      take_left_behind();  // a table before this one's, said in its own line
      const std::string table_output = output.value_or(csv   ? with_extension(table, ".csv")
                                                       : sql ? with_extension(table, ".sql")
                                                             : output_name(table));
      // The delimited export's own output is a file: standard output's own file and
      // /dev/null there are refused as anything else that is not a regular file is. -o
      // may name them, as for the CSV.
      OutputDestination destination = output_destination(table_output);
      const bool delimited = !csv && !sql;
      if (delimited && !output && destination.kind == OutputDestination::Kind::StandardOutput)
        destination = OutputDestination{OutputDestination::Kind::Refused, destination.path, "it is standard output"};
      if (delimited && !output && destination.kind == OutputDestination::Kind::Discard)
        destination = OutputDestination{OutputDestination::Kind::Refused, table_output,
                                        "a link to something that is not a regular file"};
      const bool to_file = destination.kind == OutputDestination::Kind::File;
      if (const auto why = to_file ? refusal_of_file(destination.path, run_files) : std::nullopt)
        destination = OutputDestination{OutputDestination::Kind::Refused, destination.path, *why};
      if (destination.kind == OutputDestination::Kind::Refused) {
        std::fprintf(stderr, "%s: %s is refused as an output: %s\n", quoted_name(table).c_str(),
                     quoted_name(destination.path).c_str(), destination.reason.c_str());
        failed = true;
        continue;
      }
      const std::string place = to_file ? output_place(destination.path) : "";
      if (auto earlier = written.find(place); to_file && earlier != written.end() && !shared) {
        std::fprintf(stderr, "%s: %s was already written by %s in this run\n", quoted_name(table).c_str(),
                     quoted_name(resolve_existing(destination.path)).c_str(), quoted_name(earlier->second).c_str());
        failed = true;
        continue;
      }
      const bool exported = export_one(table, destination, format, csv_options.missing_memo_allowed);
      if (exported && shared) last_in_script = table;
      if (exported && to_file) written.emplace(place, table);
      failed = !exported || failed;
    } catch (const SystemExit& e) {
      if (e.status != kExitError) return e.status;  // a signal ends the whole run
      // The failure is reported and its files are closed; the next table starts afresh.
      failed = true;
      runtime().start_afresh();
    }
  }
  if (const std::optional<ExportFailure> unfinished = shared_script.finish()) {
    std::fprintf(stderr, "%s: %s\n", quoted_name(last_in_script).c_str(), unfinished->words.c_str());
    failed = true;
  }
  // Progress lines that could not be written are a failure too (standard output full),
  // unless standard output was closed, which asks for none: it is then held read-only.
  const bool output_closed = (::fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_RDONLY;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && !output_closed) {
    std::fputs("quarnel1: the progress lines could not all be written to standard output\n", stderr);
    failed = true;
  }
  try {
    runtime().check_termination();
    runtime().quit(failed ? kExitError : kExitOk);
  } catch (const SystemExit& e) {
    return e.status;
  }
}

}  // namespace quarnel
