// The only file that includes the curses headers: their macros stay here.
#include "platform/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace quarnel {
namespace {

std::string capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  return (s && s != reinterpret_cast<char*>(-1)) ? std::string(s) : std::string();
}

}  // namespace

bool read_terminal_caps(const std::string& type, int fd, TerminalCaps& caps, std::string& error) {
  int status = 0;
  if (setupterm(type.empty() ? nullptr : type.c_str(), fd, &status) != OK) {
    error = status == 0 ? "the terminal type is not known here" : "no terminal description found";
    return false;
  }
  caps.enter_alternate = capability("smcup");
  caps.leave_alternate = capability("rmcup");
  caps.cursor_on = capability("cnorm");
  caps.cursor_off = capability("civis");
  caps.bell_code = capability("bel");
  caps.wrap_off = capability("rmam");
  caps.wrap_on = capability("smam");
  const int colours = tigetnum(const_cast<char*>("colors"));
  caps.colours = colours > 0 ? colours : 0;
  caps.can_position = !capability("cup").empty();
  del_curterm(cur_term);
  return true;
}

}  // namespace quarnel
