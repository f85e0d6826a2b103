#include "kit/message_box.h"

#include <algorithm>
#include <cmath>

#include "kit/box.h"
#include "kit/colour_scheme.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

int BIGELEM(const Value& list) {
  Routine r("BIGELEM");
  r.line(6);
  if (!list.is_array()) return 0;
  std::size_t longest = 0;
  for (const Value& item : list.items()) {
    r.line(9);
    if (item.is_text()) longest = std::max(longest, item.text().size());
    runtime().loop_edge();
  }
  return static_cast<int>(std::min<std::size_t>(longest, 1000000));
}

std::string MSG(const std::vector<Value>& args) {
  Routine r("MSG");
  r.line(17);
  INITSUP();
  SET_CURSOR(false);

  r.line(20);
  double wait = 0;
  std::size_t first = 0, most = 9;
  if (!args.empty() && args[0].is_number()) {
    wait = args[0].number_value();
    first = 1;
    most = 8;
  }
  Array lines;
  for (std::size_t i = first; i < args.size() && lines.size() < most; ++i) lines.push_back(args[i]);
  const int count = static_cast<int>(lines.size());
  const bool for_key = wait == 0;

  r.line(31);
  const int top = 8;
  const int width = std::max(BIGELEM(Value::array(lines)) + 1, 16);
  const int left = static_cast<int>(std::trunc((79.0 - width) / 2 - 1));
  const int right = left + width + 2;
  const int bottom = top + count + (for_key ? 3 : 1);

  r.line(37);
  std::string box = MAKEBOX(top, left, bottom, right, scheme_colour("C_POPCOL"));
  // A line wider than the screen is cut at its right edge: written on, it would wrap
  // onto rows the box did not save.
  const int column = std::max(left + 2, 0);
  for (int n = 1; n <= count; ++n) {
    r.line(39);
    SET_POS(top + n, column);
    const Value& line = lines[n - 1];
    if (line.is_text())
      SAY(line.text().substr(0, static_cast<std::size_t>(kMaxCol + 1 - column)));
    else if (!line.undefined())
      SAY(line);
    runtime().loop_edge();
  }
  if (for_key) {
    r.line(43);
    SET_POS(bottom - 1, left + 2);
    SAY("Press a key...");
    INKEY(0);
  } else {
    r.line(47);
    INKEY(wait);
  }
  r.line(50);
  UNBOX(box);
  SET_CURSOR(true);
  return {};
}

}  // namespace quarnel
