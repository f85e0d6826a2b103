// What the full screen does with the terminal around a stop and a continue, as plain
// decisions on termios values and process groups, so that they can be checked without a
// terminal. The terminal backend acts on them.
#pragma once

#include <sys/types.h>
#include <termios.h>

namespace quarnel::job_control {

// The raw modes the full screen sets, made from the modes it found: no echo, no line
// editing, no signals from keys (Ctrl-C, Ctrl-Z, Ctrl-\ are keys), no flow control
// (Ctrl-S, Ctrl-Q are keys), no input translation.
termios raw_modes(const termios& found);

// Whether `now` are still the raw modes the program set from `found`: a stop the program
// never saw (SIGSTOP) leaves them so, a shell that took the terminal meanwhile does not.
bool still_raw(const termios& now, const termios& raw);

struct Resume {
  bool take_back = false;   // the terminal is the program's again: raw modes, its screen
  bool save_modes = false;  // the modes found now are the ones to put back at the end
};

// After a continue: the terminal is taken back only while the program's process group is
// the terminal's foreground group (`foreground` as tcgetpgrp gives it, -1 when it could
// not say); the modes are saved afresh unless they are still the program's own.
Resume on_continue(pid_t foreground, pid_t own_group, const termios& now, const termios& raw);

// Whether a stop signal taken now stops the program. SIGTSTP always does. SIGTTIN and
// SIGTTOU say that the program touched the terminal from the background: a read from the
// background sends them again and again until the stop, so some arrive only after it,
// and once the program is in the foreground again they are stale and stop nothing.
bool stops(int sig, pid_t foreground, pid_t own_group);

}  // namespace quarnel::job_control
