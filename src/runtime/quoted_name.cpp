#include "runtime/quoted_name.h"

#include <optional>

#include "runtime/utf8.h"

namespace quarnel {

namespace {

bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// The escape of a control byte inside $'...': its C letter, else three octal digits
// (always three, so that a digit after it stays a digit).
void append_escape(std::string& out, unsigned char byte) {
  out += '\\';
  switch (byte) {
    case '\a': out += 'a'; return;
    case '\b': out += 'b'; return;
    case '\t': out += 't'; return;
    case '\n': out += 'n'; return;
    case '\v': out += 'v'; return;
    case '\f': out += 'f'; return;
    case '\r': out += 'r'; return;
    default:
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace

std::string quoted_name(std::string_view name) {
  std::string quoted = "$'";
  bool needed = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::optional<Utf8Char> c = utf8_char_at(name, i);
    const std::size_t size = c ? c->size : 1;
    if (!c || is_control(c->code_point)) {
      needed = true;
      for (std::size_t k = 0; k < size; ++k) append_escape(quoted, static_cast<unsigned char>(name[i + k]));
    } else {
      if (name[i] == '\\' || name[i] == '\'') quoted += '\\';
      quoted.append(name.substr(i, size));
    }
    i += size;
  }
  return needed ? quoted + "'" : std::string(name);
}

}  // namespace quarnel
