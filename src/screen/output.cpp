// Cursor and output: positioned text, line output with control bytes, the switches.
#include <algorithm>

#include "screen/arguments.h"
#include "screen/screen.h"

namespace quarnel {

void SET_POS(const Value& row, const Value& col) {
  auto r = coordinate(row), c = coordinate(col);
  // A position off the screen is ignored, not clamped; the cursor stays where it was.
  if (!r || !c || *r > kMaxRow || *c > kMaxCol) return;
  screen().move_cursor(static_cast<int>(*r), static_cast<int>(*c));
}

void SAY(const Value& v) {
  Screen& s = screen();
  const std::string text = screen_text_of(v, false);
  if (text.empty()) return;
  int row = s.row(), col = s.col();
  std::size_t i = 0;
  while (true) {
    // Takes what fits on the row: on 80 columns, ten characters from column 75 split into five and
    // five.
    const std::size_t n = std::min<std::size_t>(text.size() - i, kScreenCols - col);
    for (std::size_t k = 0; k < n; ++k) s.put(row, col++, static_cast<std::uint8_t>(text[i++]), s.attribute());
    if (i == text.size()) break;
    row = row == kMaxRow ? 0 : row + 1;  // the screen never scrolls
    col = 0;
  }
  // Text that ends exactly at the right edge leaves col one past the last cell, which is no valid
  // cursor position.
  if (col == kScreenCols) {
    if (row == kMaxRow) col = kMaxCol;  // stays on the last cell
    else ++row, col = 0;
  }
  s.move_cursor(row, col);
}

void CLEAR_EOL() {
  Screen& s = screen();
  s.fill(s.row(), s.col(), s.row(), kMaxCol, ' ', s.attribute());
}

namespace {

// At the bottom the whole screen moves and row stays, so the caller goes on writing on the last
// row.
void line_feed(Screen& s, int& row) {
  if (row < kMaxRow) ++row;
  else s.scroll_one(0, 0, kMaxRow, kMaxCol, true);
}

void console_bytes(const std::string& text) {
  Screen& s = screen();
  if (!s.console_on()) return;
  int row = s.row(), col = s.col();
  for (unsigned char b : text) {
    switch (b) {
      case 8:
        // Backspace erases as it moves, and from column 0 it goes back to the end of the row
        // above; at the top-left corner it does nothing.
        if (row == 0 && col == 0) break;
        if (col == 0) --row, col = kMaxCol;
        else --col;
        s.put(row, col, ' ', s.attribute());
        break;
      case 13: col = 0; break;
      case 10: line_feed(s, row); break;
      case 7: s.display().beep(); break;
      default:
        s.put(row, col, b, s.attribute());
        // The wrap is immediate, so a full row followed by carriage return and line feed leaves an
        // empty row.
        if (++col == kScreenCols) {
          col = 0;
          line_feed(s, row);
        }
    }
  }
  s.move_cursor(row, col);
}

}  // namespace

void CONSOLE_OUT(const Value& v) { console_bytes(screen_text_of(v, true)); }

// Both bytes are needed, as 13 resets only the column and 10 moves only the row. With the console
// off nothing happens.
void CONSOLE_NEWLINE() { console_bytes("\r\n"); }

void SET_CONSOLE(bool on) { screen().set_console(on); }

void SET_CURSOR(bool on) { screen().show_cursor(on); }

bool cursor_shown() { return screen().cursor_visible(); }

int ROW() { return screen().row(); }

int COL() { return screen().col(); }

}  // namespace quarnel
