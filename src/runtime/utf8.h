// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

// One character of a UTF-8 text: its code point and how many bytes it takes.
struct Utf8Char {
  char32_t code_point = 0;
  std::size_t size = 0;
};

// The character that starts at byte `at` of `text`; nothing when the bytes there are not
// one in strict UTF-8.
std::optional<Utf8Char> utf8_char_at(std::string_view text, std::size_t at);

// The characters of a text in strict UTF-8; nothing when it is not.
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace quarnel
