// Raw keys from the terminal: bytes read from standard input with poll(), decoded by the
// key decoder. A wait blocks in poll() for the time that remains; a signal (resize or
// termination) ends the wait early without a key so that the caller can act on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/key_source.h"

namespace quarnel {

class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(int fd = 0, std::chrono::milliseconds escape_delay = escape_delay_from_environment());

  std::optional<int> next_key(std::optional<std::chrono::milliseconds> timeout) override;
  // At most one poll() every millisecond; loop edges call this for every step.
  bool key_waiting() override;

  // Keys that come while `hidden` says the user cannot see the screen are dropped: they
  // would act on what nobody sees (a terminal too small for the screen, say). An Escape
  // among them calls `on_escape` and ends the wait without a key, so that the caller can
  // act on what it asked for.
  void drop_keys_while(std::function<bool()> hidden, std::function<void()> on_escape = {}) {
    hidden_ = std::move(hidden);
    on_hidden_escape_ = std::move(on_escape);
  }

 private:
  enum class Wait { Key, Woken, Timeout };
  // Reads what has come within `timeout_ms` (-1: no limit, 0: only what is there).
  Wait read_input(int timeout_ms);
  Wait hang_up();
  // Tells the decoder how much time has passed since it last heard.
  void settle();
  void take(const std::vector<int>& keys);

  int fd_;
  KeyDecoder decoder_;
  std::deque<int> keys_;
  std::int64_t decoder_clock_ms_ = 0;
  std::uint64_t continues_seen_ = 0;  // the program's continues when the decoder last heard
  std::int64_t last_check_ms_ = -1000;
  bool closed_ = false;
  std::function<bool()> hidden_;
  std::function<void()> on_hidden_escape_;
  bool woken_ = false;  // a hidden Escape came: the wait ends without a key
};

}  // namespace quarnel
