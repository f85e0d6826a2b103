// What the terminal description says about the terminal the program runs on.
#pragma once

#include <string>

namespace quarnel {

struct TerminalCaps {
  std::string enter_alternate, leave_alternate;  // empty when it has no alternate screen
  std::string cursor_on, cursor_off;
  std::string wrap_off, wrap_on;  // automatic margins: off, the last cell never scrolls
  std::string bell_code;
  std::string clear_code;  // clears and puts the cursor top-left
  int colours = 0;
  bool can_position = false;
};

// Reads the description of `type` ($TERM when empty) for the terminal on `fd`; false
// with `error` set when there is none.
bool read_terminal_caps(const std::string& type, int fd, TerminalCaps& caps, std::string& error);

}  // namespace quarnel
