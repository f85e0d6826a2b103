/*
 * Turns colour strings into words of letter bits, keeps those words on the screen object, and
 * reduces a foreground and background pair to the attribute byte used for drawing. A new string is
 * parsed, merged over the words already held, and then the standard pair is made current. The use_
 * functions recompute the attribute from the stored words, so switching between standard, enhanced
 * and unselected needs no parsing. A zero word means that a part was not given, and merging relies
 * on this.
 */
#include "screen/colour.h"

#include "runtime/text.h"
#include "screen/screen.h"

namespace quarnel {
namespace {

std::uint16_t letter_bit(char c) {
  switch (c) {
    case 'B': return kColourB;
    case 'G': return kColourG;
    case 'R': return kColourR;
    case '+': return kColourBright;
    case '*': return kColourBlink;
    case 'U': return kColourU;
    case 'N': return kColourN;
    case 'W': return kColourW;
    case 'I': return kColourI;
    case 'X': return kColourX;
    // An unknown character still makes the word nonzero, so "Q" counts as a given slot in
    // merge_colours and does not restore the initial colours.
    default: return kColourOther;
  }
}

// One component from `pos` up to the next "," or "/" or the end; `pos` is left there.
std::uint16_t parse_component(const std::string& s, std::size_t& pos) {
  auto at_end = [&] { return pos >= s.size() || s[pos] == ',' || s[pos] == '/'; };
  while (!at_end() && s[pos] == ' ') ++pos;
  std::uint16_t word = 0;
  if (!at_end() && s[pos] >= '0' && s[pos] <= '9') {
    std::uint16_t n = 0;
    while (!at_end() && s[pos] >= '0' && s[pos] <= '9') n = static_cast<std::uint16_t>(n * 10 + (s[pos++] - '0'));
    // The marker keeps an explicit "0" (0x8000) apart from a component that was not given (0).
    word = n | kColourNumeric;
  }
  for (; !at_end(); ++pos) {
    char c = s[pos];
    if (c == ' ') continue;
    // Bits are combined, so order, case and repeats do not matter: "gb", "BG" and "BGB" all give
    // 3.
    word |= letter_bit(ascii_upper(c));
  }
  return word;
}

// "+" and "*" given on a letter background belong to the foreground.
void normalise(std::uint16_t& fg, std::uint16_t& bg) {
  // In a numeric background the same two bits are part of the number and must stay there.
  if (bg & kColourNumeric) return;
  // "W/B+" parses as W over B with bright, and leaves here as W with bright over plain B.
  const std::uint16_t moved = bg & (kColourBright | kColourBlink);
  fg |= moved;
  bg &= static_cast<std::uint16_t>(~moved);
}

void parse_pair(const std::string& s, std::size_t& pos, std::uint16_t& fg, std::uint16_t& bg) {
  fg = parse_component(s, pos);
  if (pos < s.size() && s[pos] == '/') {
    ++pos;
    bg = parse_component(s, pos);
  }
  normalise(fg, bg);
}

void append_letters(std::string& out, std::uint16_t w) {
  static constexpr struct {
    std::uint16_t bit;
    char letter;
  } kOrder[] = {{kColourW, 'W'}, {kColourB, 'B'}, {kColourG, 'G'}, {kColourR, 'R'},     {kColourI, 'I'},
                {kColourU, 'U'}, {kColourN, 'N'}, {kColourX, 'X'}, {kColourBlink, '*'}, {kColourBright, '+'}};
  // Letters follow the table, not the order they were typed in: "RGB" reads back as "BGR". A
  // numeric word shows the letters of its low bits, so 7 also gives "BGR".
  for (const auto& o : kOrder)
    if (w & o.bit) out += o.letter;
}

void append_pair(std::string& out, std::uint16_t fg, std::uint16_t bg) {
  append_letters(out, fg);
  if (bg != 0) {
    out += '/';
    append_letters(out, bg);
  }
}

}  // namespace

ColourWords initial_colours() {
  return {kColourW, kColourN, kColourI, kColourN, kColourN, kColourN, kColourI, kColourN};
}

ColourWords parse_colour_string(const std::string& s) {
  ColourWords w;
  std::size_t pos = 0;
  if (!s.empty()) {
    parse_pair(s, pos, w.standard_fg, w.standard_bg);
    // Steps over the separator. If the string ended here, pos is now past its end and the
    // remaining slots are skipped.
    ++pos;
  }
  if (pos < s.size()) {
    parse_pair(s, pos, w.enhanced_fg, w.enhanced_bg);
    ++pos;
  }
  if (pos < s.size()) {
    w.border = parse_component(s, pos);
    ++pos;
  }
  if (pos < s.size()) {
    w.background = parse_component(s, pos);
    ++pos;
  }
  // Copied before the fifth slot is read, so a string that changes only the enhanced pair changes
  // the unselected pair too.
  w.unselected_fg = w.enhanced_fg;
  w.unselected_bg = w.enhanced_bg;
  if (pos < s.size()) {
    // Without a "/" only the foreground is replaced: ",B/W,,,R" gives an unselected pair of R over
    // the enhanced background W.
    w.unselected_fg = parse_component(s, pos);
    if (pos < s.size() && s[pos] == '/') {
      ++pos;
      w.unselected_bg = parse_component(s, pos);
    }
    normalise(w.unselected_fg, w.unselected_bg);
  }
  return w;
}

ColourWords merge_colours(const ColourWords& old, const ColourWords& parsed) {
  // An empty string and one of bare commas both parse to all zeros and end up here.
  if (parsed == ColourWords{}) return initial_colours();
  ColourWords w = old;
  auto pair = [](std::uint16_t& fg, std::uint16_t& bg, std::uint16_t nfg, std::uint16_t nbg) {
    // A pair is replaced as a whole: "W" set over "G/B" leaves the background word 0, not B.
    if (nfg != 0 || nbg != 0) {
      fg = nfg;
      bg = nbg;
    }
  };
  pair(w.standard_fg, w.standard_bg, parsed.standard_fg, parsed.standard_bg);
  pair(w.enhanced_fg, w.enhanced_bg, parsed.enhanced_fg, parsed.enhanced_bg);
  pair(w.unselected_fg, w.unselected_bg, parsed.unselected_fg, parsed.unselected_bg);
  if (parsed.border != 0) w.border = parsed.border;
  if (parsed.background != 0) w.background = parsed.background;
  return w;
}

std::uint8_t pair_attribute(std::uint16_t fg, std::uint16_t bg, bool colour_adapter) {
  unsigned a = 0;
  const unsigned both = fg | bg;
  // A number in either word switches off the letter rules for both; their low bits then go
  // straight into the attribute.
  if (!(both & kColourNumeric)) {
    if (both & kColourBlink) a |= 0x80;
    if (both & kColourBright) a |= 0x08;
    // On a monochrome adapter foreground 1 is underline; on a colour adapter it would be blue, so
    // U is ignored there.
    if (!colour_adapter && (both & kColourU)) a |= 0x01;
    if (fg & kColourW) fg |= 7;
    if (bg & kColourW) bg |= 7;
    // Inverse applies only when the background has no colour of its own: "I/N" becomes 0 on 7,
    // attribute 0x70.
    if ((both & kColourI) && (bg & 7) == 0) bg = 7;
    // X comes last because it must override everything set above, blink and bright included.
    if (both & kColourX) fg = bg = 0, a = 0;
  }
  // Masking drops the letter flags above the colour bits. "W+/B" has foreground 0x8F and
  // background 1, which gives 0x10 | 0x0F = 0x1F.
  a |= (((bg & 0xFFu) << 4) & 0xFFu) | (fg & 0x0Fu);
  return static_cast<std::uint8_t>(a);
}

std::string colour_string(const ColourWords& w) {
  std::string out;
  append_pair(out, w.standard_fg, w.standard_bg);
  out += ',';
  append_pair(out, w.enhanced_fg, w.enhanced_bg);
  out += ',';
  append_letters(out, w.border);
  out += ',';
  append_letters(out, w.background);
  out += ',';
  append_pair(out, w.unselected_fg, w.unselected_bg);
  return out;
}

// --- The colour operations on the one screen.

std::string SETCOLOR(const Value& colour) {
  // Read before the change, since SET_COLOR overwrites the stored words. A value that is not text
  // only queries.
  std::string before = colour_string(screen().colours());
  if (colour.is_text()) SET_COLOR(colour.text());
  return before;
}

void SET_COLOR(const std::string& colour) {
  Screen& s = screen();
  s.colours() = merge_colours(s.colours(), parse_colour_string(colour));
  // Drawing uses the screen's current attribute, not the words, so without this call the new
  // colours would not show yet.
  use_standard_colour();
}

bool ISCOLOR() { return screen().is_colour(); }

void use_standard_colour() {
  Screen& s = screen();
  s.set_attribute(pair_attribute(s.colours().standard_fg, s.colours().standard_bg, s.is_colour()));
}

void use_enhanced_colour() {
  Screen& s = screen();
  s.set_attribute(pair_attribute(s.colours().enhanced_fg, s.colours().enhanced_bg, s.is_colour()));
}

void use_unselected_colour() {
  Screen& s = screen();
  s.set_attribute(pair_attribute(s.colours().unselected_fg, s.colours().unselected_bg, s.is_colour()));
}

}  // namespace quarnel
