#include "app/help_screen.h"

#include "runtime/runtime.h"
#include "screen/centred_text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

struct HelpText {
  int row;
  int col;
  const char* text;
};

constexpr HelpText kHelpPage[] = {
    {5, 31, "Quarnel 1.0"},
    {7, 4, "Copies a dBASE compatible .DBF file to an ASCII delimited file by the"},
    {8, 4, "same name with an .ASC extension.  Does not harm the .DBF file, only"},
    {9, 4, "creates an additional .ASC file."},
    {11, 4, "Put QUARNEL1.EXE in your path and fire it up.  A list of .DBF files"},
    {12, 4, "in the current directory will appear.  Press escape to quit or hilite a"},
    {13, 4, "a .DBF and press enter.  Answer Yes or No to make the .ASC file.  After"},
    {14, 4, "an .ASC file is made, the contents of it will appear for your review."},
    {15, 4, "Press the escape key to return to the file select list."},
};

// The steps of HELPER, by the line their failures and the pause prompt show.
enum class HelperStep {
  UnbindHelp = 1,
  ReadColour = 2,
  HelpColour = 3,
  SaveScreen = 4,
  Frame = 5,
  FirstText = 6,  // the nine texts on lines 6 to 14
  PressAKey = 15,
  WaitForKey = 16,
  RestoreScreen = 17,
  RestoreColour = 18,
  RebindHelp = 19,
};

}  // namespace

void HELPER() {
  Routine r("HELPER");
  // F1 on the help page must not open a second one.
  r.line(HelperStep::UnbindHelp);
  SET_KEY(K_F1);
  r.line(HelperStep::ReadColour);
  const std::string colour_before = SETCOLOR();
  r.line(HelperStep::HelpColour);
  SET_COLOR("+W/B");
  r.line(HelperStep::SaveScreen);
  const std::string screen_before = SAVESCREEN(0, 0, kMaxRow, kMaxCol);
  r.line(HelperStep::Frame);
  DRAW_BOX(3, 1, 19, 78, kSingleFrame + " ");
  int text_line = step_line(HelperStep::FirstText);
  for (const HelpText& t : kHelpPage) {
    r.line(text_line++);
    SET_POS(t.row, t.col);
    SAY(t.text);
  }
  r.line(HelperStep::PressAKey);
  CENTERIT(22, "              <press a key>              ", 0);
  // The wait statement with line output off: neither its prompt nor the key shows.
  r.line(HelperStep::WaitForKey);
  SET_CONSOLE(false);
  CONSOLE_NEWLINE();
  CONSOLE_OUT("Press any key to continue...");
  WAIT_KEY();
  SET_CONSOLE(true);
  r.line(HelperStep::RestoreScreen);
  RESTSCREEN(0, 0, kMaxRow, kMaxCol, screen_before);
  r.line(HelperStep::RestoreColour);
  SET_COLOR(colour_before);
  r.line(HelperStep::RebindHelp);
  SET_KEY(K_F1, "HELPER");
}

void define_helper() {
  runtime().define_routine("HELPER", [](const std::vector<Value>&) {
    HELPER();
    return Value();
  });
}

}  // namespace quarnel
