// The terminal's part in the program's signals (platform/signals.h): it installs them for
// the full screen, notes SIGWINCH and the job-control signals, and puts the terminal back
// when a crash signal comes, with write() and tcsetattr() only, before the signal ends the
// process.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

namespace quarnel::terminal_signals {

// Installs the program's handlers for the full screen and that of SIGWINCH; uninstall()
// brings back the previous ones.
void install();
void uninstall();

// What a crash writes to `fd` and the modes it sets there, kept whole however long.
// disarm() before the terminal is put back the ordinary way.
void arm_crash_restore(int fd, const termios& modes, const std::string& bytes);
void disarm_crash_restore();

bool take_resize() noexcept;  // true once per SIGWINCH burst
bool resize_pending() noexcept;
int wake_fd() noexcept;
void drain_wake() noexcept;

// Job control. SIGTSTP, SIGTTIN and SIGTTOU are noted as a stop to make, SIGCONT as a
// continue; job_fd() becomes readable when either comes (or job_wake()), for the thread
// that acts on them.
int job_fd() noexcept;
void drain_job() noexcept;
void job_wake() noexcept;
int take_stop() noexcept;  // the stop signal that came, 0 when none
bool stop_pending() noexcept;
bool take_continue() noexcept;
// How many times the program was continued: a key reader that sees it change forgets
// what it had half read.
std::uint64_t continues() noexcept;
// Stops the process as `sig` does by default, from the calling thread, and returns when
// it is continued, or at once where the system discards the stop (an orphaned process
// group). The handler is put back after.
void stop_as(int sig);

}  // namespace quarnel::terminal_signals
