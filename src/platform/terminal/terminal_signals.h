// The terminal's part in the program's signals (platform/signals.h): it installs them for
// the full screen, notes SIGWINCH, and puts the terminal back when a crash signal comes,
// with write() and tcsetattr() only, before the signal ends the process.
#pragma once

#include <string>
#include <termios.h>

namespace quarnel::terminal_signals {

// Installs the program's handlers for the full screen and that of SIGWINCH; uninstall()
// brings back the previous ones.
void install();
void uninstall();

// What a crash writes to `fd` and the modes it sets there, kept whole however long.
// disarm() before the terminal is put back the ordinary way.
void arm_crash_restore(int fd, const termios& modes, const std::string& bytes);
void disarm_crash_restore();

bool take_resize() noexcept;    // true once per SIGWINCH burst
bool resize_pending() noexcept;
int wake_fd() noexcept;
void drain_wake() noexcept;

}  // namespace quarnel::terminal_signals
