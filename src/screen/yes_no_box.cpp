#include "screen/yes_no_box.h"

#include <algorithm>
#include <cmath>

#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/centred_text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

const std::string kFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";
const std::string kPressKey = "< press a key >";
const std::string kChoices[2] = {" Yes ", " No  "};

int at(double position) { return static_cast<int>(std::trunc(position)); }


// The light-bar choice between the two texts at (row, col) and (row + 1, col), starting
// on the first: 1 or 2 for the one taken, 0 for Escape. Hot keys run while it waits.
int light_bar(int row, int col) {
  auto show = [&](int choice, bool current) {
    if (current) use_enhanced_colour();
    SET_POS(row + choice, col);
    SAY(kChoices[choice]);
    if (current) use_standard_colour();
  };
  show(0, false);
  show(1, false);
  const bool cursor = cursor_shown();
  if (cursor) SET_CURSOR(false);
  int current = 0, result = -1;
  while (result < 0) {
    show(current, true);
    block_until_key();
    if (wait_state_read(kModeMenu, true) == 0) continue;
    int key = LASTKEY();
    int next = current;
    switch (key) {
      case K_UP: case K_LEFT: case K_HOME: next = 0; break;
      case K_DOWN: case K_RIGHT: case K_END: case 10: next = 1; break;
      case K_ENTER: case K_PGUP: case K_PGDN: case K_CTRL_END: result = current + 1; break;
      case K_ESC: result = 0; break;
      default:
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        if (key >= 'A' && key <= 'Z')
          for (int i = 0; i < 2; ++i) {
            auto first = kChoices[i].find_first_not_of(' ');
            if (first != std::string::npos && ascii_upper(kChoices[i][first]) == key) {
              next = i;
              result = i + 1;
              break;
            }
          }
        break;
    }
    if (next != current) {
      show(current, false);
      current = next;
    }
  }
  show(current, true);
  if (cursor) SET_CURSOR(true);
  return result;
}

}  // namespace

bool PATBOX(const std::vector<std::string>& args) {
  Routine r("PATBOX");
  r.line(22);
  bool waitit = false, askit = false;
  std::size_t p_sub1 = args.size();

  r.line(27);
  const std::string patboxcolor = SETCOLOR();
  SET_COLOR(ISCOLOR() ? "+w/r,n/w" : "n/w,w/n");
  std::size_t ll13 = 15;
  for (const std::string& arg : args) {
    r.line(32);
    ll13 = std::max(ll13, arg.size());
    if (arg == "ASK" || arg == "MSG") {
      p_sub1 = args.size() - 1;
      (arg == "ASK" ? askit : waitit) = true;
      break;
    }
    runtime().loop_edge();
  }
  const bool plain = !askit && !waitit;

  // The text lines, a blank row and a blank row or "< press a key >".
  r.line(45);
  std::vector<std::string> rows(args.begin(), args.begin() + static_cast<long>(p_sub1));
  rows.push_back(" ");
  rows.push_back(plain ? kPressKey : " ");
  double h_box = static_cast<double>(p_sub1) + (plain ? 3 : waitit ? 2 : 4);

  // Geometry in real numbers, truncated wherever it becomes a position.
  r.line(55);
  const double width = static_cast<double>(ll13);
  const double cord_1 = (24 - h_box) / 2;
  const double cord_2 = (80 - (width + 4)) / 2 - 1;
  const double cord_3 = cord_1 + h_box - 1;
  const double cord_4 = cord_2 + width + 4 + 1;

  r.line(61);
  const std::string patboxbuf = SAVESCREEN(at(cord_1), at(cord_2), at(cord_3 + 1), at(cord_4 + 2));
  r.line(62);
  DRAW_BOX(at(cord_1), at(cord_2), at(cord_3), at(cord_4), kFrame);
  r.line(63);
  CHGATTR({at(cord_1 + 1), at(cord_4 + 1), at(cord_3), at(cord_4 + 2), 6, 0});
  CHGATTR({at(cord_3 + 1), at(cord_2 + 2), at(cord_3 + 1), at(cord_4 + 2), 6, 0});

  const int written = static_cast<int>(plain ? h_box - 1 : h_box - 2);
  for (int x = 1; x <= written; ++x) {
    r.line(67);
    const std::string& row = rows[static_cast<std::size_t>(x - 1)];
    // A text wider than the screen starts at column 0 and is cut at column 79, so that
    // nothing lands outside the saved region (a long file name makes such a question).
    const int column = std::max(at(cord_2 + 2 + (width - static_cast<double>(row.size()) + 1) / 2), 0);
    SET_POS(at(cord_1 + x), column);
    SAY(row.substr(0, static_cast<std::size_t>(kMaxCol + 1 - column)));
    runtime().loop_edge();
  }

  if (askit) {
    r.line(72);
    int choice = light_bar(at(cord_1 + written - 1), at(cord_2 + (cord_4 - cord_2 - 5) / 2));
    askit = choice != 0 && choice != 2;
  } else {
    if (plain) {
      r.line(80);
      SET_CONSOLE(false);
      CONSOLE_NEWLINE();
      CONSOLE_OUT("Press any key to continue...");
      WAIT_KEY();
      SET_CONSOLE(true);
    }
    askit = false;
  }
  if (!waitit) {
    r.line(88);
    SET_COLOR(patboxcolor);
    RESTSCREEN(at(cord_1), at(cord_2), at(cord_3 + 1), at(cord_4 + 2), patboxbuf);
  }
  return askit;
}

}  // namespace quarnel
