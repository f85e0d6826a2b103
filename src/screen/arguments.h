// How the screen operations read their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/value.h"

namespace quarnel {

// A screen coordinate: a number used as an unsigned 16-bit whole number, so a negative
// one counts as very large. Not a number: nothing.
std::optional<unsigned> coordinate(const Value& v);

// Raises the wrong-kind runtime error of the named step with its arguments as operands.
void raise_wrong_kind(const std::string& step, std::initializer_list<Value> args);

// The text forms of values written to the screen: `logical_dots` gives ".T." / ".F."
// (line output), otherwise "T" / "F".
std::string screen_text_of(const Value& v, bool logical_dots);

}  // namespace quarnel
