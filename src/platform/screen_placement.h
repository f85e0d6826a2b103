// Where the 80 x 25 screen stands in a terminal of any size, and the notice shown in
// place of it in a terminal too small for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace quarnel {

// Row 24 is only ever the shaded background, so 24 rows are enough to use the program.
inline constexpr int kMinTerminalRows = kScreenRows - 1;
inline constexpr int kMinTerminalCols = kScreenCols;

// The terminal rows and columns the screen's first row and column go to, and how many of
// its rows are shown.
struct ScreenPlacement {
  int top = 0;
  int left = 0;
  int rows = kScreenRows;
  bool operator==(const ScreenPlacement&) const = default;
};

// The screen centred in a terminal of that size; none when the terminal is too small.
std::optional<ScreenPlacement> place_screen(int terminal_rows, int terminal_cols);

// The too-small notice, broken between words into lines of at most `cols` characters and
// at most `rows` lines (a word longer than a line is split).
std::vector<std::string> too_small_notice(int terminal_rows, int terminal_cols);

}  // namespace quarnel
