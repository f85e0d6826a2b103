#include "kit/file_picker.h"

#include <algorithm>

#include "kit/box.h"
#include "kit/colour_scheme.h"
#include "kit/dir_listing.h"
#include "kit/pick_list.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/screen.h"
#include "screen/shown_name.h"

namespace quarnel {

namespace {

// The box rows for a number of matching files: 11 to 14 for one, 2 to 22 from 19 on.
struct PopexRows {
  int top, bottom;
};

PopexRows popex_rows(int matches) {
  int half = (matches + 1) / 2;
  return {std::max(2, 12 - half), std::min(22, 12 + half + 1)};
}

constexpr std::size_t kListWidth = 19;  // columns 31 to 49

}  // namespace

std::string POPEX(const Value& skeleton, const Value& title) {
  SET_CURSOR(false);
  std::string heading = title.is_text() ? title.text() : "Select: ";
  std::string chosen;
  bool blank = !skeleton.is_text() || is_blank(skeleton.text());
  int count = blank ? 0 : ADIR({skeleton});
  if (count > 0) {
    // Read three times: count, fill, count again; the box follows the last count and
    // the list shows what the fill found.
    Value names = Value::array(static_cast<std::size_t>(count));
    ADIR({skeleton, names});
    PopexRows rows = popex_rows(ADIR({skeleton}));
    std::string box = MAKEBOX(rows.top, 30, rows.bottom, 50, scheme_value("C_POPCOL"));
    SET_POS(rows.top, 31);
    SAY("[" + heading.substr(0, 16) + "]");
    // The list shows each name in its own letters, shortened to the list's width.
    Value shown = Value::array(names.items().size());
    for (std::size_t i = 0; i < names.items().size(); ++i)
      if (names.items()[i].is_text()) shown.items()[i] = Value(shown_name(names.items()[i].text(), kListWidth));
    int selection = ACHOICE(rows.top + 1, 31, rows.bottom - 1, 30 + static_cast<int>(kListWidth), shown);
    if (selection > 0) chosen = names.items()[static_cast<std::size_t>(selection - 1)].text();
    UNBOX(box);
  }
  SET_CURSOR(true);
  return chosen;
}

}  // namespace quarnel
