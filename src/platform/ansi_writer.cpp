/*
 * Turns an image of character and attribute bytes into escape sequences, sending only the cells
 * that differ from the last frame. frame() maps each changed cell's attribute to a style and calls
 * move_to() and style_change() for what the cursor and pen still lack. The remembered cells, pen
 * and cursor stand for the terminal's real state, so each returned string must be written out
 * whole and in order.
 */
#include "platform/ansi_writer.h"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"

namespace quarnel {
namespace {

void add_code(std::string& codes, int n) {
  if (!codes.empty()) codes += ';';
  codes += std::to_string(n);
}

}  // namespace

void AnsiWriter::move_to(std::string& out, int row, int col) const {
  char seq[32];
  std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", placement_.top + row + 1, placement_.left + col + 1);
  out += seq;
}

std::string AnsiWriter::style_change(const std::optional<TerminalStyle>& from, const TerminalStyle& to) {
  TerminalStyle want = to;
  want.hidden = false;  // hidden cells are drawn as blanks, not with a code
  if (from && *from == want) return {};
  // Attributes can only be switched off all together, by a reset.
  const bool reset = !from || (from->bold && !want.bold) || (from->underline && !want.underline) ||
                     (from->blink && !want.blink) || (from->reverse && !want.reverse) ||
                     (from->fg >= 0 && want.fg < 0) || (from->bg >= 0 && want.bg < 0);
  // After a reset everything still wanted must be sent again: bold underlined to underlined,
  // without colours, gives "0;4".
  const TerminalStyle base = reset ? TerminalStyle{} : *from;
  std::string codes;
  if (reset) add_code(codes, 0);
  if (want.bold && !base.bold) add_code(codes, 1);
  if (want.underline && !base.underline) add_code(codes, 4);
  if (want.blink && !base.blink) add_code(codes, 5);
  if (want.reverse && !base.reverse) add_code(codes, 7);
  // Colours 0 to 7 start at 30 and the bright ones at 90, so 3 gives 33 and 9 gives 91.
  if (want.fg >= 0 && want.fg != base.fg) add_code(codes, want.fg < 8 ? 30 + want.fg : 90 + want.fg - 8);
  if (want.bg >= 0 && want.bg != base.bg) add_code(codes, want.bg < 8 ? 40 + want.bg : 100 + want.bg - 8);
  return "\x1b[" + codes + "m";
}

std::string AnsiWriter::frame(const ScreenImage& image, ColourDepth depth) {
  std::string out;
  // The cell comparison sees only bytes, so it would miss an attribute that maps to another style
  // at the new depth.
  if (depth != sent_depth_) invalidate();
  if (!valid_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    pen_ = TerminalStyle{};
    // Home is the terminal's top-left, which is the screen's only when it is not centred.
    cursor_row_ = -placement_.top;
    cursor_col_ = -placement_.left;
  }
  const std::uint8_t* cells = image.cells;
  const int shown_rows = std::min(placement_.rows, kScreenRows);
  for (int r = 0; r < shown_rows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      const int at = cell_offset(r, c);
      if (valid_ && sent_[at] == cells[at] && sent_[at + 1] == cells[at + 1]) continue;
      const TerminalStyle style = map_attribute(cells[at + 1], depth);
      if (cursor_row_ != r || cursor_col_ != c) move_to(out, r, c);
      out += style_change(pen_, style);
      pen_ = style;
      // Matches the cleared flag in style_change(); a difference in hidden alone would yield an
      // empty code list, which terminals take as a reset.
      pen_->hidden = false;
      out += style.hidden ? std::string(" ") : cp437_utf8(cells[at]);
      // After the last column the terminal may hold the cursor there or wrap: unknown.
      cursor_row_ = c + 1 < kScreenCols ? r : -1;
      cursor_col_ = c + 1 < kScreenCols ? c + 1 : -1;
    }
  }
  std::copy(cells, cells + kVideoBytes, sent_.begin());
  valid_ = true;
  sent_depth_ = depth;

  // A cursor on a row that is not shown is switched off.
  if (image.cursor_visible && image.cursor_row < shown_rows) {
    if (cursor_row_ != image.cursor_row || cursor_col_ != image.cursor_col) {
      move_to(out, image.cursor_row, image.cursor_col);
      cursor_row_ = image.cursor_row;
      cursor_col_ = image.cursor_col;
    }
    if (cursor_shown_ != 1) out += codes_.cursor_on;
    cursor_shown_ = 1;
  } else {
    if (cursor_shown_ != 0) out += codes_.cursor_off;
    cursor_shown_ = 0;
  }
  return out;
}

}  // namespace quarnel
