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

const std::string kFrame = kSingleFrame + " ";  // the single-line frame, blank fill
const std::string kPressKey = "< press a key >";
const std::string kChoices[2] = {" Yes ", " No  "};

int at(double position) { return static_cast<int>(std::trunc(position)); }

// The light-bar choice between the two texts at (row, col) and (row + 1, col), starting
// on the first: true when the first (Yes) is taken, false for the second or Escape. Hot
// keys run while it waits.
bool light_bar(int row, int col) {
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
  constexpr int kWaiting = -1, kEscape = 0;  // else the number of the choice taken, from 1
  int current = 0, result = kWaiting;
  while (result == kWaiting) {
    show(current, true);
    block_until_key();
    if (wait_state_read(kModeMenu, true) == 0) continue;
    int key = LASTKEY();
    int next = current;
    switch (key) {
      case K_UP:
      case K_LEFT:
      case K_HOME: next = 0; break;
      case K_DOWN:
      case K_RIGHT:
      case K_END:
      case 10: next = 1; break;
      case K_ENTER:
      case K_PGUP:
      case K_PGDN:
      case K_CTRL_END: result = current + 1; break;
      case K_ESC: result = kEscape; break;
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
  return result == 1;
}

// The frame of a box for text lines `width` wide and `height` rows high, frame
// included, in real numbers: truncated wherever it becomes a position.
struct Frame {
  double top, left, bottom, right;
};

Frame frame_for(double width, double height) {
  const double top = (24 - height) / 2;
  const double left = (80 - (width + 4)) / 2 - 1;
  return {top, left, top + height - 1, left + width + 4 + 1};
}

// The box's mode, chosen by a keyword among the arguments.
enum class BoxMode { PressAKey, Ask, Message };

// The steps of PATBOX, by the line their failures and the pause prompt show.
enum class PatboxStep {
  CountArguments = 22,
  BoxColour = 27,
  MeasureArgument = 32,  // once for each argument up to the keyword
  Rows = 45,
  Geometry = 55,
  SaveUnder = 61,
  DrawFrame = 62,
  Shadow = 63,
  WriteRow = 67,  // once for each row written
  AskYesNo = 72,
  WaitForKey = 80,
  Restore = 88,
};

}  // namespace

bool PATBOX(const std::vector<std::string>& args) {
  Routine r("PATBOX");
  r.line(PatboxStep::CountArguments);
  BoxMode mode = BoxMode::PressAKey;
  std::size_t text_lines = args.size();

  r.line(PatboxStep::BoxColour);
  const std::string colour_before = SETCOLOR();
  SET_COLOR(ISCOLOR() ? "+w/r,n/w" : "n/w,w/n");
  std::size_t text_width = kPressKey.size();
  for (const std::string& arg : args) {
    r.line(PatboxStep::MeasureArgument);
    text_width = std::max(text_width, arg.size());
    if (arg == "ASK" || arg == "MSG") {
      text_lines = args.size() - 1;
      mode = arg == "ASK" ? BoxMode::Ask : BoxMode::Message;
      break;
    }
    runtime().loop_edge();
  }
  const bool press_a_key = mode == BoxMode::PressAKey;

  // The text lines, a blank row and a blank row or "< press a key >".
  r.line(PatboxStep::Rows);
  std::vector<std::string> rows(args.begin(), args.begin() + static_cast<long>(text_lines));
  rows.push_back(" ");
  rows.push_back(press_a_key ? kPressKey : " ");
  const double box_height = static_cast<double>(text_lines) + (press_a_key ? 3 : mode == BoxMode::Message ? 2 : 4);

  r.line(PatboxStep::Geometry);
  const double width = static_cast<double>(text_width);
  const auto [top, left, bottom, right] = frame_for(width, box_height);

  r.line(PatboxStep::SaveUnder);
  const std::string screen_under = SAVESCREEN(at(top), at(left), at(bottom + 1), at(right + 2));
  r.line(PatboxStep::DrawFrame);
  DRAW_BOX(at(top), at(left), at(bottom), at(right), kFrame);
  r.line(PatboxStep::Shadow);
  CHGATTR({at(top + 1), at(right + 1), at(bottom), at(right + 2), 6, 0});
  CHGATTR({at(bottom + 1), at(left + 2), at(bottom + 1), at(right + 2), 6, 0});

  const int written = static_cast<int>(press_a_key ? box_height - 1 : box_height - 2);
  for (int x = 1; x <= written; ++x) {
    r.line(PatboxStep::WriteRow);
    const std::string& row = rows[static_cast<std::size_t>(x - 1)];
    // A text wider than the screen starts at column 0 and is cut at column 79, so that
    // nothing lands outside the saved region (a long file name makes such a question).
    const int column = std::max(at(left + 2 + (width - static_cast<double>(row.size()) + 1) / 2), 0);
    SET_POS(at(top + x), column);
    SAY(row.substr(0, static_cast<std::size_t>(kMaxCol + 1 - column)));
    runtime().loop_edge();
  }

  bool yes = false;
  if (mode == BoxMode::Ask) {
    r.line(PatboxStep::AskYesNo);
    yes = light_bar(at(top + written - 1), at(left + (right - left - 5) / 2));
  } else if (press_a_key) {
    r.line(PatboxStep::WaitForKey);
    SET_CONSOLE(false);
    CONSOLE_NEWLINE();
    CONSOLE_OUT("Press any key to continue...");
    WAIT_KEY();
    SET_CONSOLE(true);
  }
  if (mode != BoxMode::Message) {
    r.line(PatboxStep::Restore);
    SET_COLOR(colour_before);
    RESTSCREEN(at(top), at(left), at(bottom + 1), at(right + 2), screen_under);
  }
  return yes;
}

std::size_t patbox_widest_line() {
  std::size_t width = kMaxCol + 1;
  for (; width > kPressKey.size(); --width) {
    const Frame f = frame_for(static_cast<double>(width), 3);
    if (at(f.left) >= 0 && at(f.right + 2) <= kMaxCol) break;  // the right shadow included
  }
  return width;
}

}  // namespace quarnel
