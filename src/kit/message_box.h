// The message box: up to nine lines in a pop-up centred across the screen, shown until a
// key is pressed ("Press a key...") or, when the first argument is a number of seconds,
// until that time has passed or a key ends the wait early.
#pragma once

#include <string>
#include <vector>

#include "runtime/value.h"

namespace quarnel {

// MSG(line 1 .. line 9) or MSG(seconds, line 1 .. line 8). Always the empty text.
std::string MSG(const std::vector<Value>& args);

// The length of the longest text element of the list (others skipped); 0 when there
// is none or the argument is not a list.
int BIGELEM(const Value& list);

// The longest line whose box, with its shadow on either side, stays on the screen.
std::size_t msg_widest_line();

}  // namespace quarnel
