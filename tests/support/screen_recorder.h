// The screen as tests look at it afterwards: a shot of video memory, the cursor and the
// colours at one moment, and a display that keeps a shot at every update (the program
// brings the display up to date whenever it waits).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "screen/screen.h"

namespace quarnel::testing {

struct ScreenShot {
  std::array<std::uint8_t, kVideoBytes> video{};
  int cursor_row = 0, cursor_col = 0;
  bool cursor_visible = true;
  std::string colours;  // the colour string in force

  static ScreenShot now() {
    const Screen& s = screen();
    return {s.video(), s.row(), s.col(), s.cursor_visible(), SETCOLOR()};
  }
  static ScreenShot of(const ScreenImage& image) {
    ScreenShot shot;
    std::copy(image.cells, image.cells + kVideoBytes, shot.video.begin());
    shot.cursor_row = image.cursor_row, shot.cursor_col = image.cursor_col;
    shot.cursor_visible = image.cursor_visible;
    shot.colours = SETCOLOR();
    return shot;
  }

  std::uint8_t chr(int row, int col) const { return video[cell_offset(row, col)]; }
  std::uint8_t attr(int row, int col) const { return video[cell_offset(row, col) + 1]; }
  std::string text(int row, int col, int length) const {
    std::string s;
    for (int k = 0; k < length; ++k) s += static_cast<char>(chr(row, col + k));
    return s;
  }
  // The 25 rows, each ended by a line feed.
  std::string rows() const {
    std::string s;
    for (int r = 0; r < kScreenRows; ++r) s += text(r, 0, kScreenCols) + '\n';
    return s;
  }
};

// A dialog that closed left the screen as `before` showed it: the same cells and colours,
// and the cursor shown again when it was shown then.
inline void expect_restored(const ScreenShot& before) {
  const ScreenShot now = ScreenShot::now();
  EXPECT_EQ(now.rows(), before.rows());
  EXPECT_EQ(now.video, before.video);
  EXPECT_EQ(now.colours, before.colours);
  if (before.cursor_visible) {
    EXPECT_TRUE(now.cursor_visible);
  }
}

// Takes the screen's display over for its lifetime and puts the one before it back.
class ScreenRecorder : public Display {
 public:
  ScreenRecorder() : previous_(&screen().display()) { screen().set_display(this); }
  ~ScreenRecorder() override { screen().set_display(previous_); }
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  void update(const ScreenImage& image) override { shots.push_back(ScreenShot::of(image)); }

  // Whether some shot had `text` at (row, col).
  bool seen(int row, int col, const std::string& text) const {
    for (const ScreenShot& s : shots)
      if (s.text(row, col, static_cast<int>(text.size())) == text) return true;
    return false;
  }

  std::vector<ScreenShot> shots;

 private:
  Display* previous_;
};

}  // namespace quarnel::testing
