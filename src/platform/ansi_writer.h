// Turns screen images into the bytes that bring an ECMA-48 terminal up to date: only
// the cells that changed since the last frame, a cursor move only where the cursor is
// not already, a colour code only when the style changes, glyphs as UTF-8.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/attribute_map.h"
#include "platform/display.h"
#include "platform/screen_placement.h"

namespace quarnel {

class AnsiWriter {
 public:
  struct Codes {
    std::string cursor_on = "\x1b[?25h";
    std::string cursor_off = "\x1b[?25l";
  };
  AnsiWriter() = default;
  explicit AnsiWriter(Codes codes) : codes_(std::move(codes)) {}

  // The bytes for `image`. After invalidate() (start, resize, anything else drawn on
  // the terminal) the screen is cleared and every cell is sent.
  std::string frame(const ScreenImage& image, ColourDepth depth);
  void invalidate() {
    valid_ = false;
    cursor_shown_ = -1;
  }
  // Where the screen goes in the terminal; a new place sends everything again. The rows
  // past the shown ones are not sent, and a cursor there is hidden.
  void place(const ScreenPlacement& placement) {
    if (placement == placement_) return;
    placement_ = placement;
    invalidate();
  }

  // The SGR sequence from `from` (unknown: nothing assumed) to `to`; empty when equal.
  static std::string style_change(const std::optional<TerminalStyle>& from, const TerminalStyle& to);

 private:
  void move_to(std::string& out, int row, int col) const;

  Codes codes_;
  ScreenPlacement placement_;
  std::array<std::uint8_t, kVideoBytes> sent_{};
  bool valid_ = false;
  ColourDepth sent_depth_ = ColourDepth::Mono;
  std::optional<TerminalStyle> pen_;
  int cursor_row_ = -1, cursor_col_ = -1;  // where the terminal's cursor is; -1: unknown
  int cursor_shown_ = -1;                  // -1: unknown
};

}  // namespace quarnel
