// Where raw keys come from: the character code (CP437) for ordinary keys, 256 + the PC
// scan code for extended keys. The terminal backend and the test script implement it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quarnel {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next raw key. `timeout` empty: block until a key comes; zero: only what is
  // already there. Nothing within the time gives no value. Callers bring the display up
  // to date before they block.
  virtual std::optional<int> next_key(std::optional<std::chrono::milliseconds> timeout) = 0;
  // Whether a key is waiting, without taking it (the cheap check of the loop-edge poll).
  virtual bool key_waiting() = 0;
  // The clock that timed waits measure against, in milliseconds.
  virtual std::int64_t now_ms();
};

}  // namespace quarnel
