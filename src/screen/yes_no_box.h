// The pattern box: a few lines centred on the screen in a framed, shadowed box, in one of
// three modes chosen by a keyword as the last argument:
//   "ASK"  a " Yes " / " No  " choice; true only for Yes;
//   "MSG"  the box is drawn and left on the screen, the call returns at once;
//   none   "< press a key >" on the bottom border, one keystroke ends the wait.
// In the ASK and plain modes the colours and the screen under the box come back.
#pragma once

#include <string>
#include <vector>

namespace quarnel {

bool PATBOX(const std::vector<std::string>& lines);

// The longest text line whose box, frame and shadow, stays on the screen.
std::size_t patbox_widest_line();

}  // namespace quarnel
