/*
 * Keeps the text screen as character and attribute byte pairs in memory, which can be changed
 * without any output. refresh hands the display that memory with the cursor and colour state, so
 * changes stay unseen until it runs. Callers share the one instance screen() returns, and start
 * resets its contents but leaves the attached display in place.
 */
#include "screen/screen.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace quarnel {
namespace {

constexpr std::int64_t kRefreshIntervalMs = 20;

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Display& null_display() {
  static Display none;
  return none;
}

}  // namespace

Screen::Screen() { start(true); }

void Screen::put(int row, int col, std::uint8_t ch, std::uint8_t attribute) {
  std::uint8_t* cell = &video_[cell_offset(row, col)];
  cell[0] = ch;
  cell[1] = attribute;
}

void Screen::set_display(Display* d) { display_ = d; }

Display& Screen::display() { return display_ ? *display_ : null_display(); }

void Screen::refresh() {
  ScreenImage image;
  image.cells = video_.data();
  image.cursor_row = row_;
  image.cursor_col = col_;
  image.cursor_visible = cursor_visible_;
  image.colour = is_colour_;
  display().update(image);
  // Stamped after the update, so the time the display takes does not count towards the interval.
  last_refresh_ms_ = steady_ms();
}

void Screen::refresh_if_due() {
  if (steady_ms() - last_refresh_ms_ >= kRefreshIntervalMs) refresh();
}

void Screen::start(bool colour) {
  // A fresh terminal shows blanks in white on black, which is what video memory holds.
  for (int i = 0; i < kVideoBytes; i += 2) {
    video_[i] = ' ';
    video_[i + 1] = 0x07;
  }
  row_ = col_ = 0;
  cursor_visible_ = true;
  console_on_ = true;
  is_colour_ = colour;
  colours_ = initial_colours();
  last_refresh_ms_ = 0;
  // Built from the slots assigned above, so it has to come after them.
  attribute_ = pair_attribute(colours_.standard_fg, colours_.standard_bg, colour);
}

bool Screen::detect_colour(const Display& d) {
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour && *no_colour) return false;
  return d.has_colours();
}

std::string Screen::text_at(int row, int col, int len) const {
  std::string out;
  // Stops at the right edge: column 78 with length 5 gives two bytes. The row is not checked.
  for (int c = col; c < col + len && c <= kMaxCol; ++c) out += static_cast<char>(chr(row, c));
  return out;
}

std::string Screen::row_text(int row) const { return text_at(row, 0, kScreenCols); }

std::string Screen::dump() const {
  std::string out;
  for (int r = 0; r <= kMaxRow; ++r) {
    out += row_text(r);
    out += '\n';
  }
  return out;
}

void Screen::fill(int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attribute) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) put(r, c, ch, attribute);
}

void Screen::scroll_one(int top, int left, int bottom, int right, bool up) {
  const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * 2;
  if (up) {
    // Top to bottom, so each row is read before it is overwritten; the other order would repeat
    // the bottom row throughout. A one-row region is only blanked.
    for (int r = top; r < bottom; ++r)
      std::memmove(&video_[cell_offset(r, left)], &video_[cell_offset(r + 1, left)], bytes);
    fill(bottom, left, bottom, right, ' ', attribute_);
  } else {
    // Bottom to top for the same reason, as rows now move down.
    for (int r = bottom; r > top; --r)
      std::memmove(&video_[cell_offset(r, left)], &video_[cell_offset(r - 1, left)], bytes);
    fill(top, left, top, right, ' ', attribute_);
  }
}

Screen& screen() {
  static Screen the_screen;
  return the_screen;
}

}  // namespace quarnel
