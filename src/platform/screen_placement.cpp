/*
 * Fits the fixed-size screen into a terminal and, where it does not fit, builds the text shown
 * instead. Both functions work from the given rows and columns alone and keep no state, so they
 * can be called again after each resize. An empty placement is the caller's cue to ask for the
 * notice.
 */
#include "platform/screen_placement.h"

#include <algorithm>
#include <sstream>

namespace quarnel {

std::optional<ScreenPlacement> place_screen(int terminal_rows, int terminal_cols) {
  if (terminal_rows < kMinTerminalRows || terminal_cols < kMinTerminalCols) return std::nullopt;
  ScreenPlacement p;
  // At 30 x 100 this gives 25 rows, top 2 and left 10; at 24 rows the last screen row is dropped
  // and top is 0.
  p.rows = std::min(terminal_rows, kScreenRows);
  p.top = (terminal_rows - p.rows) / 2;
  p.left = (terminal_cols - kScreenCols) / 2;
  return p;
}

std::vector<std::string> too_small_notice(int terminal_rows, int terminal_cols) {
  const std::string text = "The terminal is " + std::to_string(terminal_cols) + "x" + std::to_string(terminal_rows) +
                           "; Quarnel needs at least " + std::to_string(kMinTerminalCols) + "x" +
                           std::to_string(kMinTerminalRows) + ". Escape ends the program.";
  std::vector<std::string> lines;
  if (terminal_cols < 1 || terminal_rows < 1) return lines;
  const auto width = static_cast<std::size_t>(terminal_cols);
  std::istringstream words(text);
  std::string word, line;
  while (words >> word) {
    while (word.size() > width) {  // a word no line can hold goes over several
      // A moved-from string has no certain content, so it is cleared before the test for an empty
      // line below.
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
    } else {
      lines.push_back(std::move(line));
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  // Lines that do not fit are cut from the end, so the Escape hint goes first.
  if (lines.size() > static_cast<std::size_t>(terminal_rows)) lines.resize(static_cast<std::size_t>(terminal_rows));
  return lines;
}

}  // namespace quarnel
