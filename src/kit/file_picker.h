// POPEX: the file picker. Lists the directory entries that match a skeleton in a framed
// box with the pick list and returns the chosen name, or "" (no match, or the user left;
// LASTKEY tells Escape 27, Left 19 and Right 4 from a choice with Enter 13).
#pragma once

#include <string>

#include "runtime/value.h"

namespace quarnel {

std::string POPEX(const Value& skeleton, const Value& title = Value());

}  // namespace quarnel
