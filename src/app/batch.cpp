#include "app/batch.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/export_job.h"
#include "data/delimited.h"
#include "data/table.h"
#include "runtime/runtime.h"

namespace quarnel {

namespace {

const char* const kUsage =
    "Usage: quarnel1 [TABLE...]\n"
    "Copies each dBASE table (.DBF) into an ASCII delimited text file beside it:\n"
    "SALES.DBF gives SALES.ASC, one line per record, fields separated by commas and\n"
    "character fields in double quotes. The tables themselves are only read.\n"
    "Without a TABLE the program runs full-screen in the current directory.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The keys, the screens, COLORS.MEM and the exit statuses: man quarnel1\n";

// A table's output: the ASCNAME of its file name, in the table's own directory.
std::string output_name(const std::string& table) {
  auto slash = table.find_last_of('/');
  std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return table.substr(0, start) + ASCNAME(table.substr(start));
}

// The steps and source lines of the export job. False when the file holds no table this
// reader can use: the reason has gone to standard error.
bool export_table(const std::string& table) {
  Routine r("QUARNEL1");
  std::string tochange = output_name(table);
  r.line(45);
  SELECT(Value("A"));
  r.line(46);
  USE(Value(table));
  if (const auto& refusal = work_areas().last_refusal(); refusal && !work_areas().current_table()) {
    std::fprintf(stderr, "%s: %s\n", refusal->path.c_str(), refusal->reason.c_str());
    return false;
  }
  r.line(47);
  LASTREC();
  r.line(51);
  std::uint64_t written = copy_delimited_counted(Value(tochange), Value("\""));
  r.line(53);
  CLOSE_TABLES();
  std::printf("%s: %llu records\n", tochange.c_str(), static_cast<unsigned long long>(written));
  std::fflush(stdout);
  return true;
}

extern "C" void on_signal(int sig) { Runtime::request_termination(sig); }

}  // namespace

int batch_main(int argc, char** argv) {
  std::vector<std::string> tables;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (options && arg == "--version") {
      std::puts("Quarnel 1.0");
      return kExitOk;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "quarnel1: unknown option %s\n%s", arg.c_str(), kUsage);
      return kExitUsage;
    } else {
      tables.push_back(arg);
    }
  }
  if (tables.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  // An interrupted export still ends its file properly: the signal is acted on between
  // records, through the quit operation.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, on_signal);
  bool failed = false;
  for (const auto& table : tables) {
    try {
      failed = !export_table(table) || failed;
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
