// The stand-ins that tests use: keys from a script with a clock of its own, and a
// display that records what it is asked to do.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/key_source.h"

namespace quarnel {

// Thrown when a test's script has no more keys and the program waits without a limit.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the key script ran out while the program waits for a key") {}
};

// Raw keys given by a test, with pauses that let timed waits expire. Time is virtual:
// it moves only through pauses and through timed waits that find no key.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys& key(int raw);                    // one raw key
  ScriptedKeys& text(const std::string& chars);  // ordinary keys, one per byte
  ScriptedKeys& pause(std::chrono::milliseconds ms);
  bool empty() const { return script_.empty(); }
  std::size_t remaining_keys() const;

  std::optional<int> next_key(std::optional<std::chrono::milliseconds> timeout) override;
  bool key_waiting() override;
  std::int64_t now_ms() override { return now_; }

 private:
  struct Step {
    int key;             // -1 for a pause
    std::int64_t pause;  // milliseconds left of a pause
  };
  std::deque<Step> script_;
  std::int64_t now_ = 0;
};

// Counts updates and records pauses; `on_pause` lets a test look at the screen then.
class HeadlessDisplay : public Display {
 public:
  void update(const ScreenImage&) override { ++updates; }
  void beep() override { ++beeps; }
  void pause(std::chrono::milliseconds ms) override {
    pauses.push_back(ms);
    if (on_pause) on_pause();
  }
  bool has_colours() const override { return colours; }

  int updates = 0;
  int beeps = 0;
  bool colours = true;
  std::vector<std::chrono::milliseconds> pauses;
  std::function<void()> on_pause;
};

}  // namespace quarnel
