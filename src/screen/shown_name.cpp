/*
 * Fits text into a cell limit by replacing its middle with a mark.
 */
#include "screen/shown_name.h"

namespace quarnel {

std::string shorten_in_middle(const std::string& shown, std::size_t cells) {
  if (shown.size() <= cells) return shown;
  if (cells == 0) return {};
  // The mark takes one cell: 8 cells keep 4 + 3 bytes.
  const std::size_t kept = cells - 1;
  const std::size_t end = kept / 2;
  return shown.substr(0, kept - end) + kLeftOut + shown.substr(shown.size() - end);
}

std::string shown_name(const std::string& name, std::size_t cells) {
  return shorten_in_middle(name_on_screen(name), cells);
}

}  // namespace quarnel
