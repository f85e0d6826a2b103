// The colour model: colour words (which letters a component gave), colour strings, and
// the attribute byte a pair of words makes.
#pragma once

#include <cstdint>
#include <string>

namespace quarnel {

// Bits of a colour word.
enum ColourBit : std::uint16_t {
  kColourB = 0x0001,
  kColourG = 0x0002,
  kColourR = 0x0004,
  kColourBright = 0x0008,  // +
  kColourBlink = 0x0010,   // *
  kColourU = 0x0020,
  kColourN = 0x0040,
  kColourW = 0x0080,
  kColourI = 0x0100,
  kColourX = 0x0200,
  kColourOther = 0x4000,    // a character the grammar does not know
  kColourNumeric = 0x8000,  // began with a decimal number, held in the low bits
};

// The eight words of the five slots, in slot order.
struct ColourWords {
  std::uint16_t standard_fg = 0, standard_bg = 0, enhanced_fg = 0, enhanced_bg = 0, border = 0, background = 0,
                unselected_fg = 0, unselected_bg = 0;
  friend bool operator==(const ColourWords&, const ColourWords&) = default;
};

// The slots at start-up: W/N, I/N, N, N, I/N.
ColourWords initial_colours();

// The eight words of a colour string; a part not given leaves its words at 0 (the
// unselected pair then holds a copy of the enhanced one).
ColourWords parse_colour_string(const std::string& s);

// The slots after setting `parsed` over `old`: all zero restores the initial colours;
// otherwise only the slots that were given change.
ColourWords merge_colours(const ColourWords& old, const ColourWords& parsed);

// The attribute byte of a foreground and background word.
std::uint8_t pair_attribute(std::uint16_t fg, std::uint16_t bg, bool colour_adapter);

// The colour string that reads the slots back, letters in their fixed order.
std::string colour_string(const ColourWords& w);

}  // namespace quarnel
