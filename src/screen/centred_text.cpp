/*
 * Puts text in the middle of an 80-column row through SET_POS and SAY, and recolours rectangles by
 * writing attribute bytes straight into the screen's video memory. Recolouring has two stages:
 * chgattr_work turns the arguments into offsets and an attribute without touching the screen, then
 * CHGATTR walks the bytes with them.
 */
#include "screen/centred_text.h"

#include "runtime/runtime.h"
#include "screen/screen.h"

namespace quarnel {

void CENTERIT(const Value& line, const Value& text, const Value& adjust) {
  if (!text.is_text()) {
    runtime().raise(RuntimeError{kTypeMismatch, "LEN(_1)", {text}, true});
    return;
  }
  if (!adjust.is_number()) {
    runtime().raise(RuntimeError{kTypeMismatch, "_1 + _2", {Value(0), adjust}, true});
    return;
  }
  // Ten characters with adjust 0 give (80 - 10) / 2 = 35; eleven give 34.5, handed to SET_POS as a
  // fraction.
  const double column = (80.0 - static_cast<double>(text.text().size())) / 2 + adjust.number_value();
  SET_POS(line, Value(column));
  SAY(text);
}

std::optional<ChgattrWork> chgattr_work(const std::vector<Value>& args, int video_mode, int page) {
  if (args.size() != 6) return std::nullopt;
  static constexpr unsigned kLimit[6] = {kMaxRow, kMaxCol, kMaxRow, kMaxCol, 15, 7};
  std::uint8_t v[6];
  for (int i = 0; i < 6; ++i) {
    // Masking comes before the limit check, so 256 counts as 0 and is accepted.
    v[i] = static_cast<std::uint8_t>(args[i].as_int() & 0xFF);
    if (v[i] > kLimit[i]) return std::nullopt;
  }
  ChgattrWork w;
  w.segment = video_mode == 7 ? 0xB000 : 0xB800;
  w.page = static_cast<std::uint8_t>(page);
  w.top = v[0], w.left = v[1], w.bottom = v[2], w.right = v[3];
  w.foreground = v[4], w.background = v[5];
  w.attribute = static_cast<std::uint8_t>(w.background * 16 + w.foreground);
  w.width = static_cast<std::uint8_t>(w.right - w.left + 1);
  // Leads from just past a row's last recoloured cell to the left column of the next row: with
  // 160-byte rows, width 10 leaves 140.
  w.row_skip = static_cast<std::uint16_t>(kRowBytes - 2 * w.width);
  w.start = static_cast<std::uint32_t>(w.page) * 4096 + cell_offset(w.top, w.left) + 1;
  return w;
}

void CHGATTR(const std::vector<Value>& args) {
  Screen& s = screen();
  // The terminal has one page, page 0; its memory stands for both adapters' segments.
  const auto w = chgattr_work(args, s.is_colour() ? 3 : 7, 0);
  // An inverted rectangle is never passed by the callers; it changes nothing.
  if (!w || w->bottom < w->top || w->right < w->left) return;
  auto& video = s.video();
  std::uint32_t at = w->start;
  for (int r = w->top; r <= w->bottom; ++r) {
    for (int c = 0; c < w->width; ++c, at += 2)
      if (at < video.size()) video[at] = w->attribute;
    at += w->row_skip;
  }
}

}  // namespace quarnel
