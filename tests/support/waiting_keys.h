// A key source that hands out its keys only when the program blocks for one, and keeps
// the screen as it stood at each such wait: tests look at a dialog while it waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/screen_recorder.h"

namespace quarnel::testing {

class WaitingKeys : public KeySource {
 public:
  // Takes over from the current key source; `back` is put back when this one goes.
  explicit WaitingKeys(KeySource& back) : back_(back) { set_key_source(this); }
  ~WaitingKeys() override { set_key_source(&back_); }

  WaitingKeys& key(int raw) {
    keys_.push_back(raw);
    return *this;
  }
  WaitingKeys& text(const std::string& s) {
    for (unsigned char c : s) keys_.push_back(c);
    return *this;
  }

  std::optional<int> next_key(std::optional<std::chrono::milliseconds> timeout) override {
    if (timeout && timeout->count() <= 0) return std::nullopt;  // a look, not a wait
    seen.push_back(ScreenShot::now());
    if (keys_.empty()) {
      if (!timeout) throw ScriptExhausted();
      now_ += timeout->count();
      return std::nullopt;
    }
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool key_waiting() override { return false; }
  std::int64_t now_ms() override { return now_; }

  std::vector<ScreenShot> seen;

 private:
  KeySource& back_;
  std::deque<int> keys_;
  std::int64_t now_ = 0;
};

}  // namespace quarnel::testing
