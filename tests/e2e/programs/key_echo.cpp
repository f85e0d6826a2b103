// Shows the raw keys that arrive from the terminal, one per line, and appends them to a
// log file: "raw N". "u" also logs the CPU time used so far ("cpu_us N"), "q" ends.
// Ctrl-C is an ordinary key; a termination signal ends it through the quit operation.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

using namespace quarnel;

namespace {

long long cpu_microseconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

int run(const char* log_path) {
  std::ofstream log(log_path, std::ios::app);
  Terminal terminal;
  TerminalKeys keys;
  screen().set_display(&terminal);
  screen().start(terminal.has_colours());
  reset_keyboard();
  set_key_source(&keys);
  SET_POS(0, 0);
  SAY("key_echo READY");
  log << "pid " << ::getpid() << std::endl;
  int row = 2;
  while (true) {
    block_until_key();
    std::optional<int> raw = keyboard().take();
    if (!raw) continue;
    log << "raw " << *raw << std::endl;
    if (row > kMaxRow) {
      SCROLL(2, 0, kMaxRow, kMaxCol, 1);
      row = kMaxRow;
    }
    SET_POS(row++, 0);
    SAY("raw " + std::to_string(*raw));
    if (*raw == 'u') log << "cpu_us " << cpu_microseconds() << std::endl;
    if (*raw == 'q') runtime().quit(kExitOk);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: key_echo LOG_FILE\n", stderr);
    return kExitUsage;
  }
  if (!Terminal::available()) {
    std::fputs("key_echo: standard input and output must be a terminal\n", stderr);
    return kExitUsage;
  }
  try {
    return run(argv[1]);
  } catch (const SystemExit& e) {
    set_key_source(nullptr);
    screen().set_display(nullptr);
    return e.status;
  } catch (const TerminalError& e) {
    std::fprintf(stderr, "key_echo: %s\n", e.what());
    return kExitUsage;
  }
}
