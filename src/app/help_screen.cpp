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

}  // namespace

void HELPER() {
  Routine r("HELPER");
  // F1 on the help page must not open a second one.
  r.line(1);
  SET_KEY(K_F1);
  r.line(2);
  const std::string prevcolor = SETCOLOR();
  r.line(3);
  SET_COLOR("+W/B");
  r.line(4);
  const std::string helpsave = SAVESCREEN(0, 0, kMaxRow, kMaxCol);
  r.line(5);
  DRAW_BOX(3, 1, 19, 78, kSingleFrame + " ");
  int line = 6;
  for (const HelpText& t : kHelpPage) {
    r.line(line++);
    SET_POS(t.row, t.col);
    SAY(t.text);
  }
  r.line(15);
  CENTERIT(22, "              <press a key>              ", 0);
  // The wait statement with line output off: neither its prompt nor the key shows.
  r.line(16);
  SET_CONSOLE(false);
  CONSOLE_NEWLINE();
  CONSOLE_OUT("Press any key to continue...");
  WAIT_KEY();
  SET_CONSOLE(true);
  r.line(17);
  RESTSCREEN(0, 0, kMaxRow, kMaxCol, helpsave);
  r.line(18);
  SET_COLOR(prevcolor);
  r.line(19);
  SET_KEY(K_F1, "HELPER");
}

void define_helper() {
  runtime().define_routine("HELPER", [](const std::vector<Value>&) {
    HELPER();
    return Value();
  });
}

}  // namespace quarnel
