#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/dos_file.h"
#include "runtime/runtime.h"

namespace quarnel::terminal_signals {
namespace {

constexpr int kTermination[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCrash[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};

volatile std::sig_atomic_t g_resized = 0;
int g_wake[2] = {-1, -1};

// The crash restore, prepared in advance so the handler needs no allocation.
volatile std::sig_atomic_t g_armed = 0;
int g_crash_fd = -1;
termios g_crash_modes{};
char g_crash_bytes[512];
std::size_t g_crash_len = 0;

struct sigaction g_old_termination[3], g_old_crash[8], g_old_winch;
bool g_installed = false;

// The alternate stack lets a crash from a stack overflow still restore the terminal.
alignas(16) char g_alt_stack[64 * 1024];

void wake() noexcept {
  if (g_wake[1] >= 0) {
    [[maybe_unused]] ssize_t n = ::write(g_wake[1], "!", 1);
  }
}

void on_termination(int sig) {
  const int saved = errno;
  Runtime::request_termination(sig);
  wake();
  errno = saved;
}

void on_resize(int) {
  const int saved = errno;
  g_resized = 1;
  wake();
  errno = saved;
}

void on_crash(int sig) {
  if (g_armed) {
    g_armed = 0;
    std::size_t done = 0;
    while (done < g_crash_len) {
      ssize_t n = ::write(g_crash_fd, g_crash_bytes + done, g_crash_len - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::tcsetattr(g_crash_fd, TCSANOW, &g_crash_modes);
  }
  // An unfinished output must not be left behind as a hidden file.
  remove_unfinished_replacement();
  // The handler was reset on entry: the signal now does what it does by default.
  ::raise(sig);
}

void set(int sig, void (*fn)(int), int flags, struct sigaction* old) {
  struct sigaction sa{};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, old);
}

}  // namespace

void install() {
  if (g_installed) return;
  g_installed = true;
  if (::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  stack_t ss{};
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&ss, nullptr);
  // No SA_RESTART: a blocked poll or read returns, and the wait looks at what came.
  for (std::size_t i = 0; i < 3; ++i) set(kTermination[i], on_termination, 0, &g_old_termination[i]);
  set(SIGWINCH, on_resize, 0, &g_old_winch);
  for (std::size_t i = 0; i < 8; ++i)
    set(kCrash[i], on_crash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK, &g_old_crash[i]);
}

void uninstall() {
  if (!g_installed) return;
  g_installed = false;
  for (std::size_t i = 0; i < 3; ++i) ::sigaction(kTermination[i], &g_old_termination[i], nullptr);
  ::sigaction(SIGWINCH, &g_old_winch, nullptr);
  for (std::size_t i = 0; i < 8; ++i) ::sigaction(kCrash[i], &g_old_crash[i], nullptr);
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void arm_crash_restore(int fd, const termios& modes, const std::string& bytes) {
  g_armed = 0;
  g_crash_fd = fd;
  g_crash_modes = modes;
  g_crash_len = std::min(bytes.size(), sizeof g_crash_bytes);
  std::memcpy(g_crash_bytes, bytes.data(), g_crash_len);
  g_armed = 1;
}

void disarm_crash_restore() { g_armed = 0; }

bool take_resize() noexcept {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool resize_pending() noexcept { return g_resized != 0; }

int wake_fd() noexcept { return g_wake[0]; }

void drain_wake() noexcept {
  char buf[64];
  if (g_wake[0] >= 0)
    while (::read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace quarnel::terminal_signals
