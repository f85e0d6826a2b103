// What the screen layer needs from a display: show the 25 x 80 cells and the cursor,
// beep, and pause for the box effects. The defaults do nothing, so the core runs with
// no terminal attached.
#pragma once

#include <chrono>
#include <cstdint>

namespace quarnel {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
inline constexpr int kVideoBytes = kScreenRows * kScreenCols * 2;

// Video memory holds two bytes a cell, character then attribute, row after row.
inline constexpr int kRowBytes = kScreenCols * 2;
constexpr int cell_offset(int row, int col) { return row * kRowBytes + col * 2; }

// A view of video memory and the cursor at the moment of an update.
struct ScreenImage {
  const std::uint8_t* cells = nullptr;  // kVideoBytes: character, attribute, row by row
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = true;
  bool colour = true;  // colour adapter (else monochrome rendering)
};

class Display {
 public:
  virtual ~Display() = default;
  // Bring the terminal up to date with the image (only changed cells need to go out).
  virtual void update(const ScreenImage&) {}
  virtual void beep() {}
  // A visible pause of the box effects, after an update.
  virtual void pause(std::chrono::milliseconds) {}
  // Whether the terminal shows colours (adapter detection).
  virtual bool has_colours() const { return true; }
};

}  // namespace quarnel
