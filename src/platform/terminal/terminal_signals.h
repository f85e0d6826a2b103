// Signal handling of the terminal backend. The handlers only note what came (and wake a
// waiting poll); the program acts at its next safe point. A crash signal puts the
// terminal back with write() and tcsetattr() only, then lets the signal end the process.
#pragma once

#include <string>
#include <termios.h>

namespace quarnel::terminal_signals {

// Installs the handlers of SIGTERM, SIGHUP, SIGINT, SIGWINCH and the crash signals, and
// the wake pipe; uninstall() brings back the previous handlers.
void install();
void uninstall();

// What a crash writes to `fd` and the modes it sets there. disarm() before the
// terminal is put back the ordinary way.
void arm_crash_restore(int fd, const termios& modes, const std::string& bytes);
void disarm_crash_restore();

bool take_resize() noexcept;    // true once per SIGWINCH burst
bool resize_pending() noexcept;
int wake_fd() noexcept;
void drain_wake() noexcept;

}  // namespace quarnel::terminal_signals
