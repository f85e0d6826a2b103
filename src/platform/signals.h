// The program's signals, one set of handlers for the batch run and the full screen. A
// handler only notes what came; the program acts at its next safe point.
//
// - Every catchable signal whose default ends the program (SIGTERM, SIGHUP, SIGINT,
//   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGSTKFLT, SIGXCPU and the
//   real-time signals) is a termination request: the system ends through the quit
//   operation, which removes the unfinished output and keeps the earlier one, with the
//   status 128 + N.
// - SIGQUIT is a termination request in the batch run; in the full screen it ends the
//   program at once, as the crash signals do.
// - The crash signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) run the
//   crash step (the terminal's restore), remove the unfinished output and then do what
//   they do by default, on a stack of their own so that a stack overflow gets there too.
// - SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe, or beyond the file size
//   limit, is a failed write.
#pragma once

namespace quarnel::signals {

enum class Mode { Batch, FullScreen };

// Installs the handlers, keeping the ones they replace for uninstall(). A second install
// before uninstall() changes nothing.
void install(Mode mode);
void uninstall();

// Whether `sig` is a termination request.
bool requests_termination(int sig);

// What a crash does first; only async-signal-safe calls. Null: nothing.
void set_crash_step(void (*step)() noexcept);

// Becomes readable when a termination request (or wake()) comes, so that a wait can poll
// it beside what it waits for; drain_wake() empties it. -1 while not installed.
int wake_fd() noexcept;
void drain_wake() noexcept;
void wake() noexcept;  // async-signal-safe

// The two ends of such a self-pipe: empty it (its read end), or make it readable (its
// write end; async-signal-safe). A descriptor below 0 is left alone.
void drain_pipe(int read_fd) noexcept;
void poke_pipe(int write_fd) noexcept;

}  // namespace quarnel::signals
