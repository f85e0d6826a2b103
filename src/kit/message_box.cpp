#include "kit/message_box.h"

#include <algorithm>
#include <cmath>

#include "kit/box.h"
#include "kit/colour_scheme.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

// The steps of BIGELEM and MSG, by the line their failures and the pause prompt show.
enum class BigelemStep { CheckList = 6, MeasureItem = 9 };
enum class MsgStep {
  SetUp = 17,
  ReadArguments = 20,
  Geometry = 31,
  OpenBox = 37,
  WriteLine = 39,  // once for each line
  WaitForKey = 43,
  WaitForTime = 47,
  CloseBox = 50,
};

// The left and right columns of the box for lines up to `longest` long.
struct MsgColumns {
  int left, right;
};

MsgColumns msg_columns(int longest) {
  const int width = std::max(longest + 1, 16);
  const int left = static_cast<int>(std::trunc((79.0 - width) / 2 - 1));
  return {left, left + width + 2};
}

}  // namespace

std::size_t msg_widest_line() {
  int longest = kMaxCol + 1;
  // The shadow takes one column on either side.
  while (longest > 0 && (msg_columns(longest).left < 1 || msg_columns(longest).right > kMaxCol - 1)) --longest;
  return static_cast<std::size_t>(longest);
}

int BIGELEM(const Value& list) {
  Routine r("BIGELEM");
  r.line(BigelemStep::CheckList);
  if (!list.is_array()) return 0;
  std::size_t longest = 0;
  for (const Value& item : list.items()) {
    r.line(BigelemStep::MeasureItem);
    if (item.is_text()) longest = std::max(longest, item.text().size());
    runtime().loop_edge();
  }
  return static_cast<int>(std::min<std::size_t>(longest, 1000000));
}

std::string MSG(const std::vector<Value>& args) {
  Routine r("MSG");
  r.line(MsgStep::SetUp);
  INITSUP();
  SET_CURSOR(false);

  r.line(MsgStep::ReadArguments);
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

  r.line(MsgStep::Geometry);
  const int top = 8;
  const auto [left, right] = msg_columns(BIGELEM(Value::array(lines)));
  const int bottom = top + count + (for_key ? 3 : 1);

  r.line(MsgStep::OpenBox);
  std::string box = MAKEBOX(top, left, bottom, right, scheme_value("C_POPCOL"));
  // A line wider than the screen is cut at its right edge: written on, it would wrap
  // onto rows the box did not save.
  const int column = std::max(left + 2, 0);
  for (int n = 1; n <= count; ++n) {
    r.line(MsgStep::WriteLine);
    SET_POS(top + n, column);
    const Value& line = lines[n - 1];
    if (line.is_text()) SAY(line.text().substr(0, static_cast<std::size_t>(kMaxCol + 1 - column)));
    else if (!line.undefined()) SAY(line);
    runtime().loop_edge();
  }
  if (for_key) {
    r.line(MsgStep::WaitForKey);
    SET_POS(bottom - 1, left + 2);
    SAY("Press a key...");
    INKEY(0);
  } else {
    r.line(MsgStep::WaitForTime);
    INKEY(wait);
  }
  r.line(MsgStep::CloseBox);
  UNBOX(box);
  SET_CURSOR(true);
  return {};
}

}  // namespace quarnel
