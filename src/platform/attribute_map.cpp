#include "platform/attribute_map.h"

namespace quarnel {

TerminalStyle map_attribute(std::uint8_t a, ColourDepth depth) {
  TerminalStyle s;
  const int fg = a & 7, bg = (a >> 4) & 7;
  const bool bright = a & 0x08;
  s.blink = a & 0x80;
  switch (depth) {
    case ColourDepth::Sixteen:
      s.fg = terminal_colour(fg) + (bright ? 8 : 0);
      s.bg = terminal_colour(bg);
      break;
    case ColourDepth::Eight:
      s.fg = terminal_colour(fg);
      s.bg = terminal_colour(bg);
      s.bold = bright;
      break;
    case ColourDepth::Mono:
      // A monochrome adapter knows black on white (reverse), black on anything else
      // (nothing shown), blue as underline, and everything else as normal text.
      if (fg == 0 && bg == 7) {
        s.reverse = true;
      } else if (fg == 0) {
        s.hidden = true;
        s.blink = false;
        return s;
      } else if (fg == 1) {
        s.underline = true;
      }
      s.bold = bright;
      break;
  }
  return s;
}

}  // namespace quarnel
