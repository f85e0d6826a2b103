// Clearing, framed boxes and scrolling.
#include <algorithm>

#include "runtime/runtime.h"
#include "screen/arguments.h"
#include "screen/screen.h"

namespace quarnel {
namespace {

// Four coordinates, or nothing (after raising the wrong-kind error) when one is not a number.
std::optional<Region> box_region(const std::string& step, const Value& top, const Value& left, const Value& bottom,
                                 const Value& right, const Value* frame) {
  auto t = coordinate(top), l = coordinate(left), b = coordinate(bottom), r = coordinate(right);
  // A null frame means the operation takes no frame argument, so only the coordinates are checked
  // and reported.
  if (!t || !l || !b || !r || (frame && !frame->is_text())) {
    if (frame) raise_wrong_kind(step, {top, left, bottom, right, *frame});
    else raise_wrong_kind(step, {top, left, bottom, right});
    return std::nullopt;
  }
  // The two corners treat excess differently: with 24 as the last row, top 30 becomes 0 while
  // bottom 30 becomes 24.
  return Region{static_cast<int>(*t > kMaxRow ? 0 : *t), static_cast<int>(*l > kMaxCol ? 0 : *l),
                static_cast<int>(std::min<unsigned>(*b, kMaxRow)), static_cast<int>(std::min<unsigned>(*r, kMaxCol))};
}

// The frame string runs clockwise from the top-left corner: even positions 0 to 6 are corners, odd
// ones 1 to 7 are edges, and position 8 is the fill. An inverted region draws nothing and leaves
// the cursor alone.
void draw_box(const Region& g, const std::string& frame) {
  Screen& s = screen();
  if (g.bottom < g.top || g.right < g.left) return;
  // Past its end a frame repeats its last character and has no fill; empty is all blanks.
  std::uint8_t f[9];
  for (std::size_t i = 0; i < 9; ++i)
    f[i] = frame.empty() ? ' ' : static_cast<std::uint8_t>(frame[std::min(i, frame.size() - 1)]);
  // Without this flag, the repeated character in f[8] would overwrite the inside of a box whose
  // frame has only eight characters.
  const bool has_fill = frame.empty() || frame.size() >= 9;
  const std::uint8_t a = s.attribute();

  // A single row has no room for separate corners, so the top edge character covers it all. A
  // single cell also takes this branch.
  if (g.top == g.bottom) {
    s.fill(g.top, g.left, g.top, g.right, f[1], a);
  } else if (g.left == g.right) {
    // A single column is drawn with the right edge character, f[3], not the left one.
    s.fill(g.top, g.left, g.bottom, g.left, f[3], a);
  } else {
    s.put(g.top, g.left, f[0], a);
    // The edges stop short of the corners. In a box two columns wide, such as 5 to 6, this passes
    // the empty span 6 to 5.
    s.fill(g.top, g.left + 1, g.top, g.right - 1, f[1], a);
    s.put(g.top, g.right, f[2], a);
    s.fill(g.top + 1, g.right, g.bottom - 1, g.right, f[3], a);
    s.put(g.bottom, g.right, f[4], a);
    s.fill(g.bottom, g.left + 1, g.bottom, g.right - 1, f[5], a);
    s.put(g.bottom, g.left, f[6], a);
    s.fill(g.top + 1, g.left, g.bottom - 1, g.left, f[7], a);
    if (has_fill) s.fill(g.top + 1, g.left + 1, g.bottom - 1, g.right - 1, f[8], a);
  }
  // Leaves the cursor on the first inside cell, ready for output there; a box starting on the last
  // row or column does not move it.
  if (g.top + 1 <= kMaxRow && g.left + 1 <= kMaxCol) s.move_cursor(g.top + 1, g.left + 1);
}

}  // namespace

void CLEAR_SCREEN() {
  runtime().loop_edge();
  Screen& s = screen();
  s.fill(0, 0, kMaxRow, kMaxCol, ' ', s.attribute());
  s.move_cursor(0, 0);
}

void CLEAR_REGION(const Value& top, const Value& left, const Value& bottom, const Value& right) {
  // Nine blanks supply border and fill alike, so the whole region is cleared and the cursor moves
  // as it does for a box.
  if (auto g = box_region("CLEAR_REGION", top, left, bottom, right, nullptr)) draw_box(*g, std::string(9, ' '));
}

void DRAW_BOX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& frame) {
  if (auto g = box_region("DRAW_BOX", top, left, bottom, right, &frame)) draw_box(*g, frame.text());
}

void DRAW_FRAME(const Value& top, const Value& left, const Value& bottom, const Value& right) {
  if (auto g = box_region("DRAW_FRAME", top, left, bottom, right, nullptr)) draw_box(*g, kSingleFrame);
}

void DRAW_FRAME_DOUBLE(const Value& top, const Value& left, const Value& bottom, const Value& right) {
  if (auto g = box_region("DRAW_FRAME_DOUBLE", top, left, bottom, right, nullptr)) draw_box(*g, kDoubleFrame);
}

void SCROLL(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& lines) {
  auto t = coordinate(top), l = coordinate(left), b = coordinate(bottom), r = coordinate(right);
  // Unlike the box operations, a wrong kind of argument raises no error here.
  if (!t || !l || !b || !r || !lines.is_number()) return;
  // Nothing is clamped either: a region reaching past the screen is left untouched.
  if (*b < *t || *r < *l || *b > kMaxRow || *r > kMaxCol) return;
  Screen& s = screen();
  const int height = static_cast<int>(*b - *t + 1);
  const long long n = lines.as_int();
  // Zero lines means blank the whole region, not leave it as it is.
  if (n == 0) {
    s.fill(*t, *l, *b, *r, ' ', s.attribute());
    return;
  }
  // Steps beyond the height only blank an already blank region.
  const long long steps = std::min<long long>(n < 0 ? -n : n, height);
  // Positive counts move the same way as a line feed at the bottom of the screen. With five rows,
  // -20 becomes five steps the other way.
  for (long long i = 0; i < steps; ++i) s.scroll_one(*t, *l, *b, *r, n > 0);
}

}  // namespace quarnel
