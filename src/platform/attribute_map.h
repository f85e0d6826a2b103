// PC attribute bytes as terminal styles, for terminals of 16, 8 or no colours.
#pragma once

#include <cstdint>

namespace quarnel {

enum class ColourDepth { Sixteen, Eight, Mono };

// Colours are the terminal's numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white; 8-15 their bright forms); -1 means the terminal's default.
struct TerminalStyle {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool hidden = false;  // shown as blanks
  friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};

// A PC colour number (0-7: black, blue, green, cyan, red, magenta, brown, white) as the
// terminal's: red and blue trade places, so brown lands on dark yellow.
constexpr int terminal_colour(int pc) { return (pc & ~5) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

TerminalStyle map_attribute(std::uint8_t attribute, ColourDepth depth);

// How many terminal colours give which depth (no colours: monochrome).
constexpr ColourDepth depth_for_colours(int colours) {
  return colours >= 16 ? ColourDepth::Sixteen : colours >= 8 ? ColourDepth::Eight : ColourDepth::Mono;
}

}  // namespace quarnel
