#include "app/batch.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/export_job.h"
#include "data/table.h"
#include "platform/file_path.h"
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
  PathParts parts = split_path(table);
  return parts.directory + ASCNAME(parts.name);
}

// One table's export, in the steps of the export job. False when the file holds no table
// this reader can use: the reason has gone to standard error. An export that fails or is
// interrupted says so, and that the earlier output is kept, before the run goes on.
bool export_one(const std::string& table) {
  Routine r("QUARNEL1");
  const std::string output = output_name(table);
  try {
    std::optional<std::uint64_t> written =
        export_table(table, output, ExportOptions{false, NameSource::Typed, true});
    if (!written) {
      const auto& refusal = work_areas().last_refusal();
      std::fprintf(stderr, "%s: %s\n", refusal->path.c_str(), refusal->reason.c_str());
      return false;
    }
    std::printf("%s: %llu records\n", output.c_str(), static_cast<unsigned long long>(*written));
    std::fflush(stdout);
    return true;
  } catch (const SystemExit&) {
    std::fprintf(stderr, "%s: export %s, %s left as it was\n", table.c_str(),
                 Runtime::termination_requested() ? "interrupted" : "failed", output.c_str());
    throw;
  }
}

extern "C" void on_signal(int sig) { Runtime::request_termination(sig); }

// Without SA_RESTART, so that a signal also ends a call that waits.
void install_signal_handlers() {
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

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
  // A signal is acted on between records, through the quit operation, which removes the
  // unfinished output.
  install_signal_handlers();
  bool failed = false;
  for (const auto& table : tables) {
    try {
      failed = !export_one(table) || failed;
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
