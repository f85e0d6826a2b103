// A display that keeps the screen text of every update: the program brings the display up
// to date whenever it waits, so a test can look at what the user saw at each wait.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"
#include "screen/screen.h"

namespace quarnel::testing {

class ScreensAtWaits : public Display {
 public:
  ScreensAtWaits() : previous_(&screen().display()) { screen().set_display(this); }
  ~ScreensAtWaits() override { screen().set_display(previous_); }

  void update(const ScreenImage& image) override {
    std::string rows;
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenCols; ++c) rows += static_cast<char>(image.cells[(r * kScreenCols + c) * 2]);
      rows += '\n';
    }
    if (screens.empty() || screens.back() != rows) screens.push_back(std::move(rows));
  }

  // Whether some screen had `text` at the start of row `row` + column `col`.
  bool seen(int row, int col, const std::string& text) const {
    for (const std::string& s : screens)
      if (s.compare(row * (kScreenCols + 1) + col, text.size(), text) == 0) return true;
    return false;
  }

  std::vector<std::string> screens;

 private:
  Display* previous_;
};

}  // namespace quarnel::testing
