#include "kit/box.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "kit/colour_scheme.h"
#include "runtime/number_text.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

// The steps of CLS, MAKEBOX and UNBOX, by the line their failures and the pause prompt show.
enum class ClsStep { Clear = 9, Paint = 11 };
enum class MakeboxStep {
  SetUp = 14,
  SavedRegion = 16,
  SaveUnder = 35,
  BoxColour = 37,
  Attribute = 39,
  Explode = 41,
  Draw = 43,
};
enum class UnboxStep { SetUp = 12, PlainImage = 18, Implode = 24, RestoreColour = 26 };

// Whole-number arguments, held to 16 bits as on the PC; with every cell write clipped to
// the screen this keeps each loop short whatever the caller passes.
int whole(const Value& v) { return static_cast<int>(std::clamp(v.as_int(0), -32768LL, 32767LL)); }

bool on_screen(int row, int col) { return row >= 0 && row <= kMaxRow && col >= 0 && col <= kMaxCol; }

std::uint8_t* cell(int row, int col) { return &screen().video()[cell_offset(row, col)]; }

// The attribute of every on-screen cell of the rectangle, characters kept.
void set_attributes(int top, int left, int bottom, int right, std::uint8_t attribute) {
  for (int r = std::max(top, 0); r <= std::min(bottom, kMaxRow); ++r)
    for (int c = std::max(left, 0); c <= std::min(right, kMaxCol); ++c) cell(r, c)[1] = attribute;
}

// The nine frame characters; a short frame repeats its last character, and a missing or
// NUL ninth character means "no fill": those cells keep their characters.
struct Frame {
  std::uint8_t ch[9];
  bool has_fill;
};

Frame frame_of(const Value& v) {
  std::string f = v.is_text() ? v.text() : std::string();
  if (f.empty()) f = kKitFrame;
  Frame out{};
  for (std::size_t i = 0; i < 9; ++i) out.ch[i] = static_cast<std::uint8_t>(i < f.size() ? f[i] : f.back());
  out.has_fill = f.size() >= 9 && f[8] != '\0';
  return out;
}

int shadow_attribute(const Value& v) {
  int s = whole(v);
  return s < 0 ? 7 : s;
}

// The L-shaped shadow beside the box, towards the corner the position names.
void paint_shadow(int top, int left, int bottom, int right, int position, std::uint8_t s) {
  switch (position) {
    case 1:
      set_attributes(top + 1, left - 1, bottom + 1, left - 1, s);
      set_attributes(bottom + 1, left, bottom + 1, right - 1, s);
      break;
    case 3:
      set_attributes(top + 1, right + 1, bottom + 1, right + 1, s);
      set_attributes(bottom + 1, left + 1, bottom + 1, right + 1, s);
      break;
    case 7:
      set_attributes(top - 1, left - 1, top - 1, right - 1, s);
      set_attributes(top, left - 1, bottom - 1, left - 1, s);
      break;
    case 9:
      set_attributes(top - 1, left + 1, top - 1, right + 1, s);
      set_attributes(top, right + 1, bottom - 1, right + 1, s);
      break;
    default: break;
  }
}

// Brings the terminal up to date and pauses, keeping to a schedule: each pause ends when
// the pauses so far are due, so the time the updates take is not added on top, and
// pauses shorter than a millisecond add up to whole ones.
class Pacer {
 public:
  void pause(double microseconds) {
    due_ += microseconds;
    screen().refresh();
    double spent = std::chrono::duration<double, std::micro>(Clock::now() - start_).count();
    auto ms = static_cast<long long>(std::max(due_ - spent, 0.0) / 1000);
    screen().display().pause(std::chrono::milliseconds(ms));
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
  double due_ = 0;
};

// One ring of the explode takes 0.3 ms per unit of delay: 15 ms for MAKEBOX's 50, so
// the largest box opens in under 200 ms.
constexpr double kRingMicrosPerDelay = 300;
// The implode closes one pair of rows in `delay` milliseconds (20 for UNBOX), at most
// this long for the whole screen.
constexpr double kImplodeMaxMicros = 300000;

// The box plus the cells its shadow covers, held to the screen as SAVESCREEN holds it.
Region saved_region(int top, int left, int bottom, int right, int position) {
  Region g{top, left, bottom, right};
  if (position == 1 || position == 3) g.bottom = std::min(kMaxRow, bottom + 1);
  if (position == 7 || position == 9) g.top = std::max(0, top - 1);
  if (position == 1 || position == 7) g.left = std::max(0, left - 1);
  if (position == 3 || position == 9) g.right = std::min(kMaxCol, right + 1);
  g.top = std::clamp(g.top, 0, kMaxRow);
  g.bottom = std::clamp(g.bottom, g.top, kMaxRow);
  g.left = std::clamp(g.left, 0, kMaxCol);
  g.right = std::clamp(g.right, g.left, kMaxCol);
  return g;
}

int field_number(const std::string& s) {
  int n = 0;
  bool negative = false;
  for (char c : s) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  }
  return negative ? -n : n;
}

// The order in which IMBOX restores cells: the next top row, the next bottom row, then
// the next left and right columns over the region's full height, until no row is left.
// `visit(row, col, is_row_cell)` sees on-screen cells of the region only.
template <class Visit>
void implode_order(int top, int left, int bottom, int right, Visit visit) {
  if (bottom < top || right < left) return;
  long rows_left = static_cast<long>(bottom) - top + 1;
  int next_top = top, next_bottom = bottom, next_left = left, next_right = right;
  auto row = [&](int r) {
    if (r < 0 || r > kMaxRow) return;
    for (int c = std::max(left, 0); c <= std::min(right, kMaxCol); ++c) visit(r, c, true);
  };
  auto column = [&](int c) {
    if (c < std::max(left, 0) || c > std::min(right, kMaxCol)) return;
    for (int r = std::max(top, 0); r <= std::min(bottom, kMaxRow); ++r) visit(r, c, false);
  };
  for (;;) {
    row(next_top++);
    if (--rows_left == 0) return;
    row(next_bottom--);
    --rows_left;
    column(next_left++);
    column(next_right--);
    if (rows_left == 0) return;
  }
}

}  // namespace

std::string ADDSPACE(const std::string& text, int length) {
  if (length <= 0) return {};
  std::string out = text;
  out.resize(static_cast<std::size_t>(length), ' ');
  return out;
}

void ATT(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& attribute,
         const Value& ch) {
  int t = whole(top), l = whole(left), b = whole(bottom), r = whole(right);
  auto a = static_cast<std::uint8_t>(whole(attribute) & 0xFF);
  set_attributes(t, l, b, r, a);
  if (ch.is_text() && !ch.text().empty()) {
    auto c0 = static_cast<std::uint8_t>(ch.text()[0]);
    for (int row = std::max(t, 0); row <= std::min(b, kMaxRow); ++row)
      for (int col = std::max(l, 0); col <= std::min(r, kMaxCol); ++col) cell(row, col)[0] = c0;
  }
}

std::string CLS(const Value& attribute, const Value& ch) {
  Routine r("CLS");
  r.line(ClsStep::Clear);
  CLEAR_REGION(0, 0, kMaxRow, kMaxCol);
  r.line(ClsStep::Paint);
  if (!ch.undefined()) ATT(0, 0, kMaxRow, kMaxCol, attribute, ch);
  else if (!attribute.undefined()) ATT(0, 0, kMaxRow, kMaxCol, attribute);
  return {};
}

void BXX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& attribute,
         const Value& position, const Value& shadow, const Value& frame) {
  int t = whole(top), l = whole(left), b = whole(bottom), r = whole(right);
  auto a = static_cast<std::uint8_t>(whole(attribute) & 0xFF);
  Frame f = frame_of(frame);
  auto put = [a](int row, int col, std::uint8_t ch) {
    if (on_screen(row, col)) {
      cell(row, col)[0] = ch;
      cell(row, col)[1] = a;
    }
  };
  auto edge_row = [&](int row, std::uint8_t first, std::uint8_t last) {
    put(row, l, first);
    if (row >= 0 && row <= kMaxRow)
      for (int c = std::max(l + 1, 0); c <= std::min(r - 1, kMaxCol); ++c) put(row, c, f.ch[5]);
    put(row, r, last);
  };
  // Both horizontal edges take the bottom character and both sides the right one.
  edge_row(t, f.ch[0], f.ch[2]);
  edge_row(b, f.ch[6], f.ch[4]);
  for (int row = std::max(t + 1, 0); row <= std::min(b - 1, kMaxRow); ++row) {
    put(row, l, f.ch[3]);
    for (int c = std::max(l + 1, 0); c <= std::min(r - 1, kMaxCol); ++c) {
      if (f.has_fill) put(row, c, f.ch[8]);
      else cell(row, c)[1] = a;
    }
    put(row, r, f.ch[3]);
  }
  paint_shadow(t, l, b, r, whole(position), static_cast<std::uint8_t>(shadow_attribute(shadow) & 0xFF));
}

void XBXX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& attribute,
          const Value& position, const Value& shadow, const Value& frame, const Value& delay) {
  int t0 = whole(top), l0 = whole(left), b0 = whole(bottom), r0 = whole(right);
  if (t0 > kMaxRow) t0 = 0;
  if (l0 > kMaxCol) l0 = 0;
  if (b0 > kMaxRow || b0 < t0) b0 = kMaxRow;
  if (r0 > kMaxCol || r0 < l0) r0 = kMaxCol;
  auto a = static_cast<std::uint8_t>(whole(attribute) & 0xFF);
  Frame f = frame_of(frame);
  int wait = std::max(whole(delay), 0);

  bool changed = false;  // whether the current ring reached the screen
  auto paint = [&](int row, int col) {
    if (!on_screen(row, col)) return;
    if (f.has_fill) cell(row, col)[0] = f.ch[8];
    cell(row, col)[1] = a;
    changed = true;
  };
  auto paint_row = [&](int row, int from, int to) {
    if (row < 0 || row > kMaxRow) return;
    for (int c = std::max(from, 0); c <= std::min(to, kMaxCol); ++c) paint(row, c);
  };
  auto paint_column = [&](int col, int from, int to) {
    if (col < 0 || col > kMaxCol) return;
    for (int r = std::max(from, 0); r <= std::min(to, kMaxRow); ++r) paint(r, col);
  };
  auto paint_edges = [&](int t, int l, int b, int r) {
    paint_row(t, l, r);
    paint_column(l, t, b);
    paint_row(b, l, r);
    paint_column(r, t, b);
  };

  // Grow from the centre along the longer side, without pauses, until the rectangle is
  // as far from the box's sides as from its top (or the other way round); then one ring
  // per pause.
  int centre_row = t0 + (b0 - t0) / 2, centre_col = l0 + (r0 - l0) / 2;
  int t = centre_row, b = std::min(centre_row, kMaxRow), l = centre_col, r = std::min(centre_col, kMaxCol);
  if (centre_row - t0 < centre_col - l0) {
    while (l - l0 != centre_row - t0) {
      l = std::max(l0, l - 1);
      r = std::min(r0, r + 1);
      paint_column(l, t, b);
      paint_column(r, t, b);
    }
  } else {
    while (t - t0 != centre_col - l0) {
      t = std::max(t0, t - 1);
      b = std::min(b0, b + 1);
      paint_row(t, l, r);
      paint_row(b, l, r);
    }
  }
  Pacer pacer;
  int steps = (wait + 4) / 5;  // the pause counts from 0 in steps of 5 below the delay
  while (t != t0 || l != l0 || b != b0 || r != r0) {
    changed = false;
    paint_edges(t, l, b, r);
    t = std::max(t0, t - 1);
    l = std::max(l0, l - 1);
    b = std::min(b0, b + 1);
    r = std::min(r0, r + 1);
    if (steps > 0 && changed) pacer.pause(steps * 5 * kRingMicrosPerDelay);
  }
  paint_edges(t0, l0, b0, r0);

  // The frame over the edges, each character its own; attributes stay.
  auto frame_char = [](int row, int col, std::uint8_t ch) {
    if (on_screen(row, col)) cell(row, col)[0] = ch;
  };
  frame_char(t0, l0, f.ch[0]);
  for (int c = std::max(l0 + 1, 0); c <= std::min(r0 - 1, kMaxCol); ++c) frame_char(t0, c, f.ch[1]);
  frame_char(t0, r0, f.ch[2]);
  for (int row = std::max(t0 + 1, 0); row <= std::min(b0 - 1, kMaxRow); ++row) frame_char(row, r0, f.ch[3]);
  frame_char(b0, r0, f.ch[4]);
  for (int c = std::max(l0 + 1, 0); c <= std::min(r0 - 1, kMaxCol); ++c) frame_char(b0, c, f.ch[5]);
  frame_char(b0, l0, f.ch[6]);
  for (int row = std::max(t0 + 1, 0); row <= std::min(b0 - 1, kMaxRow); ++row) frame_char(row, l0, f.ch[7]);

  paint_shadow(t0, l0, b0, r0, whole(position), static_cast<std::uint8_t>(shadow_attribute(shadow) & 0xFF));
}

void IMBOX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& image,
           const Value& delay) {
  int t = whole(top), l = whole(left), b = whole(bottom), r = whole(right);
  const std::string empty;
  const std::string& img = image.is_text() ? image.text() : empty;
  int row_counts = whole(delay), column_counts = row_counts / 2;
  long long width = static_cast<long long>(r) - l + 1;
  auto offset = [&](int row, int col) { return ((static_cast<long long>(row) - t) * width + (col - l)) * 2; };
  auto present = [&](int row, int col) { return offset(row, col) + 1 < static_cast<long long>(img.size()); };

  // First pass: the total of the pause counts, which sets the pace.
  double total = 0;
  implode_order(t, l, b, r, [&](int row, int col, bool is_row) {
    if (present(row, col)) total += std::max(is_row ? row_counts : column_counts, 0);
  });
  double rows = (static_cast<double>(b) - t + 2) / 2;
  double budget = std::min(rows * std::max(row_counts, 0) * 1000, kImplodeMaxMicros);
  double per_count = total > 0 ? budget / total : 0;

  Pacer pacer;
  implode_order(t, l, b, r, [&](int row, int col, bool is_row) {
    if (!present(row, col)) return;
    auto at = static_cast<std::size_t>(offset(row, col));
    cell(row, col)[0] = static_cast<std::uint8_t>(img[at]);
    cell(row, col)[1] = static_cast<std::uint8_t>(img[at + 1]);
    int counts = is_row ? row_counts : column_counts;
    if (counts >= 1) pacer.pause(counts * per_count);
  });
}

std::string MAKEBOX(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& colour,
                    const Value& position) {
  Routine r("MAKEBOX");
  r.line(MakeboxStep::SetUp);
  INITSUP();
  int t = whole(top), l = whole(left), b = whole(bottom), rt = whole(right);
  r.line(MakeboxStep::SavedRegion);
  int pos = whole(position.is_number() ? position : scheme_value("C_SHADPOS"));
  Region g = saved_region(t, l, b, rt, pos);
  std::string field =
      number_text(g.top, 2) + number_text(g.left, 2) + number_text(g.bottom, 2) + number_text(g.right, 2);
  r.line(MakeboxStep::SaveUnder);
  std::string image = SAVESCREEN(g.top, g.left, g.bottom, g.right);
  r.line(MakeboxStep::BoxColour);
  std::string colours = colour.is_text() ? colour.text() : SETCOLOR();
  std::string head = ADDSPACE(SETCOLOR(colours), static_cast<int>(kHandleHead));
  r.line(MakeboxStep::Attribute);
  int attribute = STANDARD();
  Value xplode = scheme_value("C_XPLODE");
  if (xplode.is_logical() && xplode.logical()) {
    r.line(MakeboxStep::Explode);
    XBXX(t, l, b, rt, attribute, pos, scheme_value("C_SHADATT"), scheme_value("C_FRAME"), 50);
  } else {
    r.line(MakeboxStep::Draw);
    BXX(t, l, b, rt, attribute, pos, scheme_value("C_SHADATT"), scheme_value("C_FRAME"));
  }
  return head + field + image;
}

std::string UNBOX(const Value& a, const Value& b, const Value& c, const Value& d, const Value& e) {
  Routine r("UNBOX");
  r.line(UnboxStep::SetUp);
  INITSUP();
  if (!b.undefined()) {
    // A plain image: of the region given, or of the whole screen.
    r.line(UnboxStep::PlainImage);
    if (!e.undefined()) IMBOX(b, c, d, e, a, 20);
    else IMBOX(0, 0, kMaxRow, kMaxCol, a, 20);
    return {};
  }
  // Anything shorter than a handle's head and region is not a handle: leave all as is.
  const std::string handle = a.text_or();
  if (handle.size() < kHandleImage) return {};
  r.line(UnboxStep::Implode);
  IMBOX(field_number(handle.substr(30, 2)), field_number(handle.substr(32, 2)), field_number(handle.substr(34, 2)),
        field_number(handle.substr(36, 2)), handle.substr(kHandleImage), 20);
  r.line(UnboxStep::RestoreColour);
  SETCOLOR(trim_right(handle.substr(0, kHandleHead)));
  return {};
}

}  // namespace quarnel
