/*
 * Reads coordinates from values, reports arguments of the wrong kind through the runtime's error
 * dispatch, and formats values as screen text.
 */
#include "screen/arguments.h"

#include <cstdio>

#include "runtime/number_text.h"
#include "runtime/runtime.h"

namespace quarnel {

std::optional<unsigned> coordinate(const Value& v) {
  if (!v.is_number()) return std::nullopt;
  // Keeps the low 16 bits: -1 becomes 65535, and 70000 becomes 4464.
  return static_cast<std::uint16_t>(v.as_int());
}

void raise_wrong_kind(const std::string& step, std::initializer_list<Value> args) {
  // The final false marks a step that yields no value, which sends this error to MISC_ERROR.
  runtime().raise(RuntimeError{kTypeMismatch, step, std::vector<Value>(args), false});
}

std::string screen_text_of(const Value& v, bool logical_dots) {
  switch (v.kind()) {
    case Kind::Text: return v.text();
    case Kind::Number: return number_text(v.num());
    case Kind::Logical:
      if (logical_dots) return v.logical() ? ".T." : ".F.";
      return v.logical() ? "T" : "F";
    case Kind::Date: {
      if (v.date().empty()) return "  /  /  ";
      int y = 0, m = 0, d = 0;
      civil_from_julian(v.date().day, y, m, d);
      char buf[16];
      // The remainders keep each part to two digits; adding 100 keeps a negative year's part from
      // going below zero. Day 2451545 gives "01/01/00".
      std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", m % 100, d % 100, ((y % 100) + 100) % 100);
      return buf;
    }
    default: return {};
  }
}

}  // namespace quarnel
