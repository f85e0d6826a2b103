/*
 * Decodes UTF-8 one character at a time and checks each sequence in full before giving it out.
 * decode_utf8() rejects the whole text at the first bad byte, while a caller of utf8_char_at() may
 * step over it.
 */
#include "runtime/utf8.h"

namespace quarnel {

// `at` must be below the size of the text, as the lead byte is read unchecked.
std::optional<Utf8Char> utf8_char_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t more;
  char32_t cp, least;
  if (lead < 0x80) return Utf8Char{lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at <= more) return std::nullopt;
  for (std::size_t k = 1; k <= more; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each further byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Utf8Char{cp, more + 1};
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::optional<Utf8Char> c = utf8_char_at(text, i);
    if (!c) return std::nullopt;
    out += c->code_point;
    i += c->size;
  }
  return out;
}

}  // namespace quarnel
