/*
 * Turns signals into either a recorded request to end or an immediate crash exit. A termination
 * signal is noted in Runtime and a byte is put into a self-pipe, so a wait polling wake_fd()
 * returns; a crash signal runs the crash step, removes the unfinished output and raises itself
 * again. install() saves each earlier action and uninstall() puts it back, with g_installed
 * keeping the two paired.
 */
#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/replacement_file.h"
#include "runtime/runtime.h"

namespace quarnel::signals {
namespace {

constexpr int kEnding[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGUSR1,   SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGPOLL, SIGSTKFLT, SIGXCPU};
constexpr int kCrash[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

bool g_installed = false;
struct sigaction g_old[NSIG];
// Marks the signals whose earlier action in g_old is valid, the ones uninstall() restores.
bool g_saved[NSIG];
int g_wake[2] = {-1, -1};
std::atomic<void (*)() noexcept> g_crash_step{nullptr};

// The stack a crash handler runs on, so that a stack overflow still reaches it.
alignas(16) char g_alt_stack[64 * 1024];

// SIGRTMIN and SIGRTMAX are run-time values in glibc, so these signals are tested as a range and
// not listed in kEnding.
bool real_time(int sig) { return sig >= SIGRTMIN && sig <= SIGRTMAX; }

void on_termination(int sig) {
  // The interrupted code may be about to read errno, which the pipe write can change.
  const int saved = errno;
  Runtime::request_termination(sig);
  wake();
  errno = saved;
}

void on_crash(int sig) {
  if (auto step = g_crash_step.load()) step();
  remove_unfinished_replacement();
  // The handler was reset on entry: the signal now does what it does by default.
  ::raise(sig);
}

void set(int sig, void (*fn)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  g_saved[sig] = ::sigaction(sig, &sa, &g_old[sig]) == 0;
}

}  // namespace

bool requests_termination(int sig) {
  for (int s : kEnding)
    if (s == sig) return true;
  return real_time(sig);
}

void install(Mode mode) {
  if (g_installed) return;
  g_installed = true;
  // Made before the handlers are set, so the first signal finds it. Non-blocking, so a full pipe
  // cannot stall a handler and draining ends once the pipe is empty; without a pipe, requests are
  // still recorded but wake no poll.
  if (::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  stack_t ss{};
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&ss, nullptr);
  // No SA_RESTART: a wait that a signal interrupts returns, and looks at what came.
  for (int sig : kEnding) set(sig, on_termination, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) set(sig, on_termination, 0);
  const int crash_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (int sig : kCrash) set(sig, on_crash, crash_flags);
  if (mode == Mode::Batch) set(SIGQUIT, on_termination, 0);
  else set(SIGQUIT, on_crash, crash_flags);
  for (int sig : kIgnored) set(sig, SIG_IGN, 0);
}

void uninstall() {
  if (!g_installed) return;
  g_installed = false;
  // The old actions return before the pipe is closed, so later signals do not write to a
  // descriptor number that may be reused.
  for (int sig = 1; sig < NSIG; ++sig)
    if (g_saved[sig]) {
      ::sigaction(sig, &g_old[sig], nullptr);
      g_saved[sig] = false;
    }
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void set_crash_step(void (*step)() noexcept) { g_crash_step.store(step); }

int wake_fd() noexcept { return g_wake[0]; }

// The read end must be non-blocking, or the loop would wait for more once the pipe is empty.
// Several pokes are taken together as one wake-up.
void drain_pipe(int read_fd) noexcept {
  char buf[64];
  if (read_fd >= 0)
    while (::read(read_fd, buf, sizeof buf) > 0) {}
}

void poke_pipe(int write_fd) noexcept {
  if (write_fd >= 0) {
    // A failed write is ignored: when the pipe is full it is readable already.
    [[maybe_unused]] ssize_t n = ::write(write_fd, "!", 1);
  }
}

void drain_wake() noexcept { drain_pipe(g_wake[0]); }

void wake() noexcept { poke_pipe(g_wake[1]); }

}  // namespace quarnel::signals
