// The one rule by which a number becomes text.
#pragma once

#include <string>

#include "runtime/value.h"

namespace quarnel {

// Right-aligned in `width` with `decimals` decimals: rounded half up on the first dropped
// digit of the number as written, "-" right before the first digit unless the result is
// zero, at least one digit before the point, blanks on the left. A number that does not
// fit fills the whole width with "*".
std::string number_text(double value, int width = 10, int decimals = 0);

// A number value in its own width and decimals.
std::string number_text(const Number& n);

}  // namespace quarnel
