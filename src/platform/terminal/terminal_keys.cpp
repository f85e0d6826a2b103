#include "platform/terminal/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/raw_keys.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_signals.h"
#include "runtime/runtime.h"

namespace quarnel {

TerminalKeys::TerminalKeys(int fd, std::chrono::milliseconds escape_delay)
    : fd_(fd), decoder_(escape_delay), decoder_clock_ms_(now_ms()), continues_seen_(terminal_signals::continues()) {}

void TerminalKeys::settle() {
  // The clock first: a stop that comes after it is seen in the count of continues below,
  // so the time the program stood still never turns a half-read sequence into Escape.
  std::int64_t now = now_ms();
  if (const std::uint64_t continues = terminal_signals::continues(); continues != continues_seen_) {
    continues_seen_ = continues;
    decoder_.reset();
    decoder_clock_ms_ = now;
    return;
  }
  std::vector<int> out;
  decoder_.elapse(std::chrono::milliseconds(now - decoder_clock_ms_), out);
  decoder_clock_ms_ = now;
  take(out);
}

void TerminalKeys::take(const std::vector<int>& keys) {
  if (hidden_ && hidden_()) {
    if (on_hidden_escape_ && std::find(keys.begin(), keys.end(), raw::kEscape) != keys.end()) {
      on_hidden_escape_();
      woken_ = true;
    }
    return;
  }
  keys_.insert(keys_.end(), keys.begin(), keys.end());
}

TerminalKeys::Wait TerminalKeys::hang_up() {
  // Nobody can type any more: the system ends as on a hang-up, at the caller's next check.
  closed_ = true;
  Runtime::request_termination(SIGHUP);
  return Wait::Woken;
}

TerminalKeys::Wait TerminalKeys::read_input(int timeout_ms) {
  if (closed_) return hang_up();
  pollfd fds[2] = {{fd_, POLLIN, 0}, {Terminal::wake_fd(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  int n = ::poll(fds, count, timeout_ms);
  if (n < 0 && errno == EINTR) return Wait::Woken;
  if (n < 0) return hang_up();
  if (n == 0) return Wait::Timeout;
  if (count == 2 && (fds[1].revents & POLLIN)) Terminal::drain_wake();
  if (fds[0].revents & POLLNVAL) return hang_up();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    unsigned char buf[4096];
    ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Wait::Woken;
    if (got <= 0) return hang_up();
    settle();
    std::vector<int> out;
    for (ssize_t i = 0; i < got; ++i) decoder_.feed(buf[i], out);
    decoder_clock_ms_ = now_ms();
    take(out);
    return Wait::Key;
  }
  return Wait::Woken;
}

std::optional<int> TerminalKeys::next_key(std::optional<std::chrono::milliseconds> timeout) {
  const std::int64_t start = now_ms();
  while (true) {
    settle();
    if (!keys_.empty()) {
      int k = keys_.front();
      keys_.pop_front();
      return k;
    }
    if (woken_) {
      woken_ = false;
      return std::nullopt;
    }
    // How long poll() may block: the time left of the wait, and no longer than the
    // decoder may wait before a lone Escape becomes a key.
    std::int64_t block = -1;
    if (timeout) block = std::max<std::int64_t>(0, timeout->count() - (now_ms() - start));
    if (auto left = decoder_.time_left()) block = block < 0 ? left->count() : std::min(block, left->count());
    Wait w = read_input(static_cast<int>(std::min<std::int64_t>(block, 1 << 30)));
    if (w == Wait::Woken) {
      settle();
      if (!keys_.empty()) continue;
      woken_ = false;
      return std::nullopt;  // the caller acts on the signal and may wait again
    }
    if (w == Wait::Timeout && timeout && now_ms() - start >= timeout->count()) {
      settle();
      if (keys_.empty()) return std::nullopt;
    }
  }
}

bool TerminalKeys::key_waiting() {
  if (!keys_.empty()) return true;
  std::int64_t now = now_ms();
  if (now - last_check_ms_ < 1) return false;
  last_check_ms_ = now;
  read_input(0);
  settle();
  return !keys_.empty();
}

}  // namespace quarnel
