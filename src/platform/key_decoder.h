// Terminal input bytes to raw keys: ordinary characters (UTF-8 mapped back to CP437),
// control keys, and the escape sequences of xterm-compatible terminals and multiplexers
// for the function, cursor and editing keys with their Shift, Ctrl and Alt forms.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

inline constexpr std::chrono::milliseconds kDefaultEscapeDelay{25};

// The Escape delay: ESCDELAY from the environment (milliseconds) when it is a sensible
// number, else the default.
std::chrono::milliseconds escape_delay_from_environment();

// A pure state machine: bytes go in one at a time, the time that passes without a byte is
// passed in, raw keys come out. No clock and no terminal.
class KeyDecoder {
 public:
  explicit KeyDecoder(std::chrono::milliseconds escape_delay = kDefaultEscapeDelay) : delay_(escape_delay) {}

  // One byte from the terminal; the keys it completes are appended to `out`.
  void feed(std::uint8_t byte, std::vector<int>& out);
  // `d` passed since the last byte. An Escape still waiting for the rest of a sequence
  // becomes a key of its own once the delay is over.
  void elapse(std::chrono::milliseconds d, std::vector<int>& out);
  // How long the decoder may wait for the next byte before it must be told (elapse);
  // empty when nothing is pending.
  std::optional<std::chrono::milliseconds> time_left() const;
  // Forgets a sequence or character half read, giving no key: the program was stopped
  // meanwhile, and the time it stood still says nothing about a lone Escape.
  void reset();

 private:
  enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, Utf8 };
  void ground(std::uint8_t byte, std::vector<int>& out);
  void escape(std::uint8_t byte, std::vector<int>& out);
  void flush(std::vector<int>& out);
  void finish_csi(char final_byte, std::vector<int>& out);
  void finish_ss3(char final_byte, std::vector<int>& out);

  std::chrono::milliseconds delay_;
  std::chrono::milliseconds waited_{0};
  State state_ = State::Ground;
  std::string params_;       // parameter bytes of the sequence being read
  char32_t code_point_ = 0;  // UTF-8 being read
  int continuation_left_ = 0;
};

// All the keys of a byte string when no more bytes follow (tests, pasted text).
std::vector<int> decode_keys(const std::string& bytes, std::chrono::milliseconds escape_delay = kDefaultEscapeDelay);

}  // namespace quarnel
