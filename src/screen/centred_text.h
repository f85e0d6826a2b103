// The application's own screen helpers: centred text and in-place recolouring.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/value.h"

namespace quarnel {

// Writes `text` centred on row `line`, moved by `adjust` columns, in the standard colour.
void CENTERIT(const Value& line, const Value& text, const Value& adjust);

// Recolours the rectangle top, left, bottom, right with foreground and background
// (six numbers); any other call, or a value out of range, changes nothing.
void CHGATTR(const std::vector<Value>& args);

// What CHGATTR works out before it writes: where video memory is and which bytes change.
struct ChgattrWork {
  std::uint16_t segment = 0;  // 0xB000 in video mode 7 (monochrome), else 0xB800
  std::uint8_t page = 0;
  std::uint8_t top = 0, left = 0, bottom = 0, right = 0, foreground = 0, background = 0;
  std::uint8_t attribute = 0;
  std::uint8_t width = 0;
  std::uint16_t row_skip = 0;
  std::uint32_t start = 0;  // offset of the top-left cell's attribute byte
};
// Nothing when the call is to change nothing.
std::optional<ChgattrWork> chgattr_work(const std::vector<Value>& args, int video_mode, int page);

}  // namespace quarnel
