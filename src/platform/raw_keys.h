// Raw keys as a key source delivers them: the character code for ordinary keys and
// 256 + the PC scan code for extended keys.
#pragma once

namespace quarnel {

inline constexpr int kExtended = 256;

namespace raw {
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEscape = 27;
inline constexpr int kCtrlC = 3;
inline constexpr int kCtrlS = 19;

inline constexpr int kShiftTab = kExtended + 0x0F;
inline constexpr int kHome = kExtended + 0x47;
inline constexpr int kUp = kExtended + 0x48;
inline constexpr int kPgUp = kExtended + 0x49;
inline constexpr int kLeft = kExtended + 0x4B;
inline constexpr int kRight = kExtended + 0x4D;
inline constexpr int kEnd = kExtended + 0x4F;
inline constexpr int kDown = kExtended + 0x50;
inline constexpr int kPgDn = kExtended + 0x51;
inline constexpr int kIns = kExtended + 0x52;
inline constexpr int kDel = kExtended + 0x53;
inline constexpr int kCtrlLeft = kExtended + 0x73;
inline constexpr int kCtrlRight = kExtended + 0x74;
inline constexpr int kCtrlEnd = kExtended + 0x75;
inline constexpr int kCtrlPgDn = kExtended + 0x76;
inline constexpr int kCtrlHome = kExtended + 0x77;
inline constexpr int kCtrlPgUp = kExtended + 0x84;
inline constexpr int kAltC = kExtended + 0x2E;
inline constexpr int kAltD = kExtended + 0x20;

// Function keys F1 to F10 (n from 1 to 10), plain and with Shift, Ctrl or Alt.
constexpr int f(int n) { return kExtended + 0x3B + n - 1; }
constexpr int shift_f(int n) { return kExtended + 0x54 + n - 1; }
constexpr int ctrl_f(int n) { return kExtended + 0x5E + n - 1; }
constexpr int alt_f(int n) { return kExtended + 0x68 + n - 1; }

// The PC scan code of a letter or digit key (either case), 0 for other characters.
constexpr int scan_code(char c) {
  constexpr const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr int starts[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i] != 0; ++i)
      if (rows[r][i] == c) return starts[r] + i;
  return 0;
}

// Alt with a letter or a digit: 256 + the PC's code for that combination, 0 for others.
constexpr int alt(char c) {
  if (c >= '1' && c <= '9') return kExtended + 0x78 + (c - '1');
  if (c == '0') return kExtended + 0x81;
  int scan = scan_code(c);
  return scan == 0 ? 0 : kExtended + scan;
}

static_assert(alt('c') == kAltC && alt('D') == kAltD);
}  // namespace raw

}  // namespace quarnel
