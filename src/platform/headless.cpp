/*
 * Plays a queue of keys and pauses from the front, moving a virtual clock instead of sleeping.
 */
#include "platform/headless.h"

namespace quarnel {

ScriptedKeys& ScriptedKeys::key(int raw) {
  script_.push_back({raw, 0});
  return *this;
}

ScriptedKeys& ScriptedKeys::text(const std::string& chars) {
  // Unsigned, since a negative key would be taken for a pause.
  for (unsigned char c : chars) key(c);
  return *this;
}

ScriptedKeys& ScriptedKeys::pause(std::chrono::milliseconds ms) {
  script_.push_back({-1, ms.count()});
  return *this;
}

std::size_t ScriptedKeys::remaining_keys() const {
  std::size_t n = 0;
  for (const auto& s : script_)
    if (s.key >= 0) ++n;
  return n;
}

bool ScriptedKeys::key_waiting() { return !script_.empty() && script_.front().key >= 0; }

std::optional<int> ScriptedKeys::next_key(std::optional<std::chrono::milliseconds> timeout) {
  std::int64_t budget = timeout ? timeout->count() : -1;  // -1: no limit
  while (true) {
    if (script_.empty()) {
      if (budget < 0) throw ScriptExhausted();
      now_ += budget;
      return std::nullopt;
    }
    Step& s = script_.front();
    if (s.key >= 0) {
      int k = s.key;
      script_.pop_front();
      return k;
    }
    // A wait of 200 ms on a pause of 500 leaves 300 for the next call. A pause equal to the wait
    // is used up whole, and a key right behind it is still returned.
    if (budget >= 0 && s.pause > budget) {
      s.pause -= budget;
      now_ += budget;
      return std::nullopt;
    }
    now_ += s.pause;
    if (budget >= 0) budget -= s.pause;
    script_.pop_front();
  }
}

}  // namespace quarnel
