#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/batch.h"
#include "app/main_loop.h"
#include "app/run_files.h"
#include "errors/errors.h"
#include "platform/dos_file.h"
#include "platform/output_destination.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace {

using namespace quarnel;

// The full-screen program, in the start-up order: the screen (adapter, cursor, colours),
// the keyboard (typeahead of 16; Ctrl-C and Ctrl-Break are keys in raw mode), the error
// handlers, then the main routine, which ends the system through the quit operation.
int interactive() {
  Terminal terminal;
  TerminalKeys keys;
  // Behind the too-small notice only Escape counts: it ends the program as the list's
  // Escape does, through the quit operation.
  keys.drop_keys_while([&terminal] { return terminal.shows_notice(); }, [] { Runtime::request_end(kExitOk); });
  screen().set_display(&terminal);
  screen().start(Screen::detect_colour(terminal));
  reset_keyboard();
  set_key_source(&keys);
  install_screen_handlers();
  int status = kExitOk;
  try {
    ERRORSYS();
    QUARNEL1();
  } catch (const SystemExit& e) {
    status = e.status;
  }
  set_key_source(nullptr);
  screen().set_display(nullptr);
  return status;
}

// Standard error that is a table, a memo file or COLORS.MEM of the directory: the full
// screen's reports (the closing one too) go to /dev/null rather than into that file. False
// when it could not be put on /dev/null: nothing may then be written to it at all.
bool standard_error_writable() {
  if (!standard_error_is_read_here()) return true;
  const int away = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (away >= 0 && ::dup2(away, STDERR_FILENO) == STDERR_FILENO) {
    ::close(away);
    return true;
  }
  if (away >= 0) ::close(away);
  std::cerr.setstate(std::ios::badbit);  // the runtime's reports write nothing
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  quarnel::hold_closed_standard_streams();
  // A file size limit makes a write fail like a full disk, instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc > 1) return batch_main(argc, argv);
  const bool reports = standard_error_writable();
  if (!Terminal::available()) {
    if (reports)
      std::fputs(
          "quarnel1: standard input and output must be a terminal for the full-screen program;\n"
          "give table names (quarnel1 TABLE...) to export them without it\n",
          stderr);
    return kExitUsage;
  }
  try {
    return interactive();
  } catch (const TerminalError& e) {
    if (reports) std::fprintf(stderr, "quarnel1: %s\n", e.what());
    return kExitUsage;
  }
}
