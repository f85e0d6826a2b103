/*
 * Converts between code page 437 bytes and Unicode, with kCp437 as the one table that both
 * directions read. Bytes become UTF-8 through strings encoded in advance, code points become bytes
 * through a linear search. File names take the second way, decoded from UTF-8 and then mapped one
 * character to one byte.
 */
#include "platform/cp437.h"

#include <optional>

#include "runtime/utf8.h"

namespace quarnel {

std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+2588 gives E2 96 88.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

const std::string& cp437_utf8(std::uint8_t byte) {
  // Built on the first call and kept until the program ends, so the returned references stay
  // valid.
  static const auto table = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = utf8(kCp437[i]);
    return t;
  }();
  return table[byte];
}

std::string cp437_to_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) out += cp437_utf8(c);
  return out;
}

std::uint8_t cp437_byte(char32_t cp) {
  for (int b = 0x80; b < 256; ++b)
    if (kCp437[b] == cp) return static_cast<std::uint8_t>(b);
  // 0 can mean "no such glyph" because the search covers 0x80 to 0xFF only; name_cell relies on
  // that when it tests the result.
  return 0;
}

namespace {

// The byte drawn for a character of a name: ASCII as itself, else the byte whose glyph it
// is (the glyphs of the control bytes too), else the mark.
char name_cell(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (std::uint8_t b = cp437_byte(cp)) return static_cast<char>(b);
  for (int b = 1; b < 0x80; ++b)
    if (kCp437[b] == cp && (b < 0x20 || b == 0x7F)) return static_cast<char>(b);
  return kNoGlyph;
}

}  // namespace

std::string name_on_screen(const std::string& name) {
  const std::optional<std::u32string> characters = decode_utf8(name);
  if (!characters) return name;
  std::string shown;
  shown.reserve(characters->size());
  for (char32_t cp : *characters) shown += name_cell(cp);
  return shown;
}

}  // namespace quarnel
