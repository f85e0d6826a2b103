#include "platform/terminal/terminal_signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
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

void on_resize(int) {
  const int saved = errno;
  g_resized = 1;
  signals::wake();
  errno = saved;
}

void restore_on_crash() noexcept {
  if (!g_armed) return;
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
  struct sigaction sa{};
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGWINCH, &sa, &g_old_winch);
}

void uninstall() {
  if (!g_installed) return;
  g_installed = false;
  ::sigaction(SIGWINCH, &g_old_winch, nullptr);
  signals::set_crash_step(nullptr);
  signals::uninstall();
}

void arm_crash_restore(int fd, const termios& modes, const std::string& bytes) {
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
  g_resized = 0;
  return true;
}

bool resize_pending() noexcept { return g_resized != 0; }

int wake_fd() noexcept { return signals::wake_fd(); }

void drain_wake() noexcept { signals::drain_wake(); }

}  // namespace quarnel::terminal_signals
