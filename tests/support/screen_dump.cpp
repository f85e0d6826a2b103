/*
 * Renders the current screen as labelled text, one line per row, so a failed test can print it.
 */
#include <cstdio>

#include "platform/cp437.h"
#include "screen/screen.h"
#include "support/headless_system.h"

namespace quarnel::testing {

std::string screen_text() {
  std::string out;
  for (int r = 0; r <= kMaxRow; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label + cp437_to_utf8(screen().row_text(r)) + "|\n";
  }
  return out;
}

std::string screen_attributes() {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int r = 0; r <= kMaxRow; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label;
    for (int c = 0; c <= kMaxCol; ++c) {
      const std::uint8_t a = screen().attr(r, c);
      // The high four bits come first, so 0x1F prints as 1F; column c starts at character 3 + 2 *
      // c of its line.
      out += kHex[a >> 4];
      out += kHex[a & 15];
    }
    out += "|\n";
  }
  return out;
}

}  // namespace quarnel::testing
