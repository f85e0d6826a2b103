/*
 * Turns signals into flags and pipe wake-ups that ordinary threads act on later. A resize sets a
 * flag and wakes the main wait; the job-control signals leave a stop or a continue in atomics and
 * wake the job thread through a separate pipe. Between install() and uninstall() a crash step is
 * also registered, which writes to the terminal only while arm_crash_restore() has it armed.
 */
#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <memory>

#include "platform/signals.h"

namespace quarnel::terminal_signals {
namespace {

volatile std::sig_atomic_t g_resized = 0;

// The crash restore, prepared in advance so the handler needs no allocation.
volatile std::sig_atomic_t g_armed = 0;
int g_crash_fd = -1;
termios g_crash_modes{};
std::unique_ptr<char[]> g_crash_bytes;
std::size_t g_crash_len = 0;

struct sigaction g_old_winch;
bool g_installed = false;

constexpr int kJobSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
struct sigaction g_old_job[std::size(kJobSignals)];
int g_job_pipe[2] = {-1, -1};
std::atomic<int> g_stop{0};
std::atomic<bool> g_continued{false};
// Never reset, unlike g_continued, which the job thread clears: a key reader compares it with the
// count it last saw.
std::atomic<std::uint64_t> g_continues{0};

void on_resize(int) {
  const int saved = errno;
  g_resized = 1;
  signals::wake();
  errno = saved;
}

// The flag is stored before the wake, so the woken thread finds it. Two stops before a take_stop()
// leave just the later one. errno is kept because the interrupted code may be about to read it, as
// the terminal's write loop does.
void on_job_signal(int sig) {
  const int saved = errno;
  if (sig == SIGCONT) {
    g_continues.fetch_add(1);
    g_continued.store(true);
  } else {
    g_stop.store(sig);
  }
  job_wake();
  errno = saved;
}

void set_job_handler(int sig, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = on_job_signal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a write to the terminal that SIGTTOU interrupts must come back to see it.
  ::sigaction(sig, &sa, old);
}

void restore_on_crash() noexcept {
  if (!g_armed) return;
  // Disarmed first, so that a second crash signal in here does not start the restore again.
  g_armed = 0;
  std::size_t done = 0;
  while (done < g_crash_len) {
    ssize_t n = ::write(g_crash_fd, g_crash_bytes.get() + done, g_crash_len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::tcsetattr(g_crash_fd, TCSANOW, &g_crash_modes);
}

}  // namespace

void install() {
  if (g_installed) return;
  g_installed = true;
  signals::install(signals::Mode::FullScreen);
  signals::set_crash_step(restore_on_crash);
  struct sigaction sa {};
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGWINCH, &sa, &g_old_winch);
  // Non-blocking, so a handler never hangs on a full pipe. On failure job_fd() is -1 and the
  // terminal starts no job thread.
  if (::pipe2(g_job_pipe, O_NONBLOCK | O_CLOEXEC) != 0) g_job_pipe[0] = g_job_pipe[1] = -1;
  g_stop.store(0);
  g_continued.store(false);
  for (std::size_t i = 0; i < std::size(kJobSignals); ++i) set_job_handler(kJobSignals[i], &g_old_job[i]);
}

void uninstall() {
  if (!g_installed) return;
  g_installed = false;
  // The handlers go before the pipe is closed, or a late signal could poke a descriptor number
  // already reused.
  for (std::size_t i = 0; i < std::size(kJobSignals); ++i) ::sigaction(kJobSignals[i], &g_old_job[i], nullptr);
  for (int& fd : g_job_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ::sigaction(SIGWINCH, &g_old_winch, nullptr);
  signals::set_crash_step(nullptr);
  signals::uninstall();
}

void arm_crash_restore(int fd, const termios& modes, const std::string& bytes) {
  // A crash while the fields change finds the restore disarmed and skips it, rather than using a
  // freed buffer or a wrong length.
  g_armed = 0;
  g_crash_fd = fd;
  g_crash_modes = modes;
  auto copy = std::make_unique<char[]>(bytes.size());
  bytes.copy(copy.get(), bytes.size());
  g_crash_bytes = std::move(copy);
  g_crash_len = bytes.size();
  g_armed = 1;
}

void disarm_crash_restore() { g_armed = 0; }

bool take_resize() noexcept {
  if (!g_resized) return false;
  // Cleared before the caller reads the size, so a resize during that read is noted anew.
  g_resized = 0;
  return true;
}

bool resize_pending() noexcept { return g_resized != 0; }

int wake_fd() noexcept { return signals::wake_fd(); }

void drain_wake() noexcept { signals::drain_wake(); }

int job_fd() noexcept { return g_job_pipe[0]; }

void drain_job() noexcept { signals::drain_pipe(g_job_pipe[0]); }

void job_wake() noexcept { signals::poke_pipe(g_job_pipe[1]); }

int take_stop() noexcept { return g_stop.exchange(0); }

bool stop_pending() noexcept { return g_stop.load() != 0; }

bool take_continue() noexcept { return g_continued.exchange(false); }

std::uint64_t continues() noexcept { return g_continues.load(); }

void stop_as(int sig) {
  // The default action, taken by this thread itself: raise() returns only once the
  // process runs again, and the system discards the stop of an orphaned process group.
  struct sigaction dfl {
  }, old{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, &old);
  // The job thread runs with these signals blocked, so without the unblocking the raised signal
  // would stay pending and nothing would stop.
  sigset_t only, previous;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, &previous);
  ::raise(sig);
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(sig, &old, nullptr);
}

}  // namespace quarnel::terminal_signals
