#include "platform/key_decoder.h"

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/raw_keys.h"

namespace quarnel {

namespace {

using std::chrono::milliseconds;

// Keys that come with modifiers, and their scan codes plain, with Shift, Ctrl and Alt.
// Shift does not change the cursor and editing keys on the PC.
enum class Key { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };

struct Scans {
  int plain, shift, ctrl, alt;
};

Scans scans(Key key, int f) {
  switch (key) {
    case Key::Up: return {0x48, 0x48, 0x8D, 0x98};
    case Key::Down: return {0x50, 0x50, 0x91, 0xA0};
    case Key::Left: return {0x4B, 0x4B, 0x73, 0x9B};
    case Key::Right: return {0x4D, 0x4D, 0x74, 0x9D};
    case Key::Home: return {0x47, 0x47, 0x77, 0x97};
    case Key::End: return {0x4F, 0x4F, 0x75, 0x9F};
    case Key::PgUp: return {0x49, 0x49, 0x84, 0x99};
    case Key::PgDn: return {0x51, 0x51, 0x76, 0xA1};
    case Key::Ins: return {0x52, 0x52, 0x92, 0xA2};
    case Key::Del: return {0x53, 0x53, 0x93, 0xA3};
    case Key::F1:
      if (f == 11) return {0x85, 0x87, 0x89, 0x8B};
      if (f == 12) return {0x86, 0x88, 0x8A, 0x8C};
      return {0x3B + f - 1, 0x54 + f - 1, 0x5E + f - 1, 0x68 + f - 1};
  }
  return {0, 0, 0, 0};
}

// `modifier` as xterm sends it: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). Alt wins over Ctrl
// and Ctrl over Shift, as the PC keyboard gives one code per key.
int with_modifier(Key key, int modifier, int f = 0) {
  Scans s = scans(key, f);
  int bits = modifier > 1 ? modifier - 1 : 0;
  int scan = (bits & (2 | 8)) ? s.alt : (bits & 4) ? s.ctrl : (bits & 1) ? s.shift : s.plain;
  return kExtended + scan;
}

int parameter(const std::string& digits) {
  if (digits.empty()) return 1;
  long n = std::strtol(digits.c_str(), nullptr, 10);
  return n > 9999 ? 9999 : static_cast<int>(n);
}

// The numbers of a parameter string "1;5": at most two, 1 where one is left out.
void parameters(const std::string& p, int& first, int& second) {
  std::size_t semi = p.find(';');
  first = parameter(p.substr(0, semi));
  second = semi == std::string::npos ? 1 : parameter(p.substr(semi + 1));
}

// The keys that both ESC [ and ESC O sequences end with a letter; 0 for other letters.
int letter_key(char final_byte, int modifier) {
  switch (final_byte) {
    case 'A': return with_modifier(Key::Up, modifier);
    case 'B': return with_modifier(Key::Down, modifier);
    case 'C': return with_modifier(Key::Right, modifier);
    case 'D': return with_modifier(Key::Left, modifier);
    case 'H': return with_modifier(Key::Home, modifier);
    case 'F': return with_modifier(Key::End, modifier);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return with_modifier(Key::F1, modifier, final_byte - 'P' + 1);
    default: return 0;
  }
}

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

milliseconds escape_delay_from_environment() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == 0) return kDefaultEscapeDelay;
  char* end = nullptr;
  long ms = std::strtol(text, &end, 10);
  if (*end != 0 || ms < 0 || ms > 10000) return kDefaultEscapeDelay;
  return milliseconds(ms);
}

void KeyDecoder::feed(std::uint8_t byte, std::vector<int>& out) {
  waited_ = milliseconds(0);
  switch (state_) {
    case State::Ground: ground(byte, out); return;
    case State::Escape: escape(byte, out); return;
    case State::LinuxFunction:  // ESC [ [ A .. E: F1 to F5 of the Linux console
      state_ = State::Ground;
      if (byte >= 'A' && byte <= 'E') out.push_back(raw::f(byte - 'A' + 1));
      return;
    case State::Csi:
      if (byte == '[' && params_.empty()) {
        state_ = State::LinuxFunction;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() < 32) params_ += static_cast<char>(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::Ground;
        finish_csi(static_cast<char>(byte), out);
      } else {
        state_ = State::Ground;  // a broken sequence is dropped
        if (byte < 0x20) ground(byte, out);
      }
      return;
    case State::Ss3:
      if (is_digit(byte) || byte == ';') {
        if (params_.size() < 32) params_ += static_cast<char>(byte);
        return;
      }
      state_ = State::Ground;
      if (byte >= 0x40 && byte <= 0x7E) finish_ss3(static_cast<char>(byte), out);
      else if (byte < 0x20) ground(byte, out);
      return;
    case State::Utf8:
      if ((byte & 0xC0) != 0x80) {  // not a continuation: drop what was read
        state_ = State::Ground;
        ground(byte, out);
        return;
      }
      code_point_ = (code_point_ << 6) | (byte & 0x3F);
      if (--continuation_left_ == 0) {
        state_ = State::Ground;
        if (int b = cp437_byte(code_point_)) out.push_back(b);
      }
      return;
  }
}

void KeyDecoder::ground(std::uint8_t byte, std::vector<int>& out) {
  if (byte == 0x1B) {
    state_ = State::Escape;
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(raw::kBackspace);
  } else if (byte == '\r' || byte == '\n') {
    out.push_back(raw::kEnter);
  } else if (byte == 0) {
    out.push_back(kExtended + 0x03);  // Ctrl-@
  } else if (byte < 0x80) {
    out.push_back(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::Utf8;
    continuation_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    code_point_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
  }
  // other bytes above 7Fh cannot start a character: dropped
}

// Pre: ESC has been read, and then this byte within the delay.
void KeyDecoder::escape(std::uint8_t byte, std::vector<int>& out) {
  state_ = State::Ground;
  params_.clear();
  if (byte == '[') {
    state_ = State::Csi;
  } else if (byte == 'O') {
    state_ = State::Ss3;
  } else if (byte == 0x1B) {
    out.push_back(raw::kEscape);
    state_ = State::Escape;  // the second one may start a sequence
  } else if (int alt = raw::alt(static_cast<char>(byte))) {
    out.push_back(alt);
  } else if (byte == '-') {
    out.push_back(kExtended + 0x82);
  } else if (byte == '=') {
    out.push_back(kExtended + 0x83);
  } else if (byte == 0x7F || byte == 0x08) {
    out.push_back(kExtended + 0x0E);  // Alt-Backspace
  } else if (byte == '\r') {
    out.push_back(kExtended + 0x1C);  // Alt-Enter
  } else {
    out.push_back(raw::kEscape);
    ground(byte, out);
  }
}

void KeyDecoder::finish_csi(char final_byte, std::vector<int>& out) {
  if (!params_.empty() && (params_[0] < '0' || params_[0] > ';')) return;  // private: not a key
  int first, modifier;
  parameters(params_, first, modifier);
  params_.clear();
  if (int key = letter_key(final_byte, modifier)) {
    out.push_back(key);
    return;
  }
  if (final_byte == 'Z') out.push_back(raw::kShiftTab);
  if (final_byte != '~') return;  // not a key this system knows
  switch (first) {
    case 1:
    case 7: out.push_back(with_modifier(Key::Home, modifier)); return;
    case 2: out.push_back(with_modifier(Key::Ins, modifier)); return;
    case 3: out.push_back(with_modifier(Key::Del, modifier)); return;
    case 4:
    case 8: out.push_back(with_modifier(Key::End, modifier)); return;
    case 5: out.push_back(with_modifier(Key::PgUp, modifier)); return;
    case 6: out.push_back(with_modifier(Key::PgDn, modifier)); return;
    default: break;
  }
  // F1..F12 as 11..15, 17..21, 23, 24 (the numbers skip 16 and 22).
  static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int f = 1; f <= 12; ++f)
    if (kFunctionNumbers[f - 1] == first) out.push_back(with_modifier(Key::F1, modifier, f));
}

void KeyDecoder::finish_ss3(char final_byte, std::vector<int>& out) {
  int first, modifier;
  parameters(params_, first, modifier);
  if (params_.find(';') == std::string::npos && !params_.empty()) modifier = first;  // ESC O 5 P
  params_.clear();
  if (int key = letter_key(final_byte, modifier)) {
    out.push_back(key);
    return;
  }
  if (final_byte == 'M') out.push_back(raw::kEnter);  // keypad Enter
  // The keypad in application mode: ESC O j .. y for * + , - . / and 0 to 9, X for =.
  static constexpr char kKeypad[] = "*+,-./0123456789";
  if (final_byte >= 'j' && final_byte <= 'y') out.push_back(kKeypad[final_byte - 'j']);
  if (final_byte == 'X') out.push_back('=');
}

void KeyDecoder::flush(std::vector<int>& out) {
  State was = state_;
  state_ = State::Ground;
  switch (was) {
    case State::Escape: out.push_back(raw::kEscape); break;
    case State::Csi:
      if (params_.empty()) out.push_back(raw::kEscape), out.push_back('[');
      break;
    case State::Ss3:
      if (params_.empty()) out.push_back(raw::alt('O'));
      break;
    default: break;  // a half sequence or character is dropped
  }
  params_.clear();
}

void KeyDecoder::elapse(milliseconds d, std::vector<int>& out) {
  if (state_ == State::Ground) return;
  waited_ += d;
  if (waited_ >= delay_) flush(out);
}

std::optional<milliseconds> KeyDecoder::time_left() const {
  if (state_ == State::Ground) return std::nullopt;
  return waited_ >= delay_ ? milliseconds(0) : delay_ - waited_;
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  params_.clear();
  code_point_ = 0;
  continuation_left_ = 0;
  waited_ = milliseconds(0);
}

std::vector<int> decode_keys(const std::string& bytes, milliseconds escape_delay) {
  KeyDecoder decoder(escape_delay);
  std::vector<int> out;
  for (unsigned char b : bytes) decoder.feed(b, out);
  decoder.elapse(escape_delay, out);
  return out;
}

}  // namespace quarnel
