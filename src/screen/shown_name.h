// Names on the screen: a file name in its own letters, one cell per character, and a text
// too long for its place shortened in the middle, so that both its start and its end
// (where names that share a long start differ, and the extension is) stay in view.
#pragma once

#include <cstddef>
#include <string>

#include "platform/cp437.h"

namespace quarnel {

// The mark that stands for what a shortened text leaves out (a double arrow, »).
inline constexpr char kLeftOut = '\xAF';

// `shown` (one cell per byte) in at most `cells` cells: unchanged when it fits, else its
// start, kLeftOut and its end, the start one cell the longer when the two differ.
std::string shorten_in_middle(const std::string& shown, std::size_t cells);

// A name as the screen shows it (name_on_screen), in at most `cells` cells.
std::string shown_name(const std::string& name, std::size_t cells = std::string::npos);

}  // namespace quarnel
