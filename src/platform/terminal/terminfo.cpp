// The only file that includes the curses headers: their macros stay here.
#include "platform/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>

#include "runtime/quoted_name.h"

namespace quarnel {
namespace {

// A string capability without its padding ("$<50>"): the bytes are written straight to
// the terminal, not through tputs, and no terminal of today needs the delay.
std::string capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<char*>(-1)) return {};
  std::string bytes(s);
  for (std::size_t at = bytes.find("$<"); at != std::string::npos; at = bytes.find("$<", at)) {
    const std::size_t end = bytes.find('>', at);
    if (end == std::string::npos) break;
    bytes.erase(at, end - at + 1);
  }
  return bytes;
}

}  // namespace

bool read_terminal_caps(const std::string& type, int fd, TerminalCaps& caps, std::string& error) {
  int status = 0;
  if (setupterm(type.empty() ? nullptr : type.c_str(), fd, &status) != OK) {
    // setupterm reads TERM when no type is given.
    const char* from_environment = std::getenv("TERM");
    const std::string name = !type.empty() ? type : from_environment ? from_environment : "";
    if (name.empty()) error = "TERM names no terminal type";
    else if (status != 0) error = "no terminal description found for " + quoted_name(name);
    else error = "the terminal type " + quoted_name(name) + " is not known here";
    return false;
  }
  caps.enter_alternate = capability("smcup");
  caps.leave_alternate = capability("rmcup");
  caps.cursor_on = capability("cnorm");
  caps.cursor_off = capability("civis");
  caps.bell_code = capability("bel");
  caps.clear_code = capability("clear");
  caps.wrap_off = capability("rmam");
  caps.wrap_on = capability("smam");
  const int colours = tigetnum(const_cast<char*>("colors"));
  caps.colours = colours > 0 ? colours : 0;
  caps.can_position = !capability("cup").empty();
  del_curterm(cur_term);
  return true;
}

}  // namespace quarnel
