#include "app/main_loop.h"

#include <string>

#include "app/export_job.h"
#include "app/help_screen.h"
#include "data/table.h"
#include "kit/pick_list.h"
#include "kit/dir_listing.h"
#include "kit/box.h"
#include "kit/colour_scheme.h"
#include "kit/text_viewer.h"
#include "kit/message_box.h"
#include "kit/file_picker.h"
#include "runtime/runtime.h"
#include "screen/centred_text.h"
#include "screen/keyboard.h"
#include "screen/yes_no_box.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

const std::string kWorkColour = "+w/b";
const std::string kTitle = " Make an ASCII delimited file from a .DBF ";
const std::string kLegend = " u/d HiLite   <>/> Selects   ESC/< Quits ";
const std::string kMask = "*.DBF";
const std::string kPickTitle = " Pick a File ";
const std::string kNoTables = "This directory holds no .DBF tables.";

// The legend text and its four arrows, one source line each from `first_line` on.
void paint_legend(Routine& r, int first_line) {
  r.line(first_line);
  CENTERIT(22, kLegend, 0);
  struct Arrow {
    int col;
    char glyph;
  };
  constexpr Arrow arrows[] = {{20, '\x18'}, {22, '\x19'}, {36, '\x1A'}, {52, '\x1B'}};
  int line = first_line + 1;
  for (const Arrow& a : arrows) {
    r.line(line++);
    SET_POS(22, a.col);
    SAY(std::string(1, a.glyph));
  }
}

// The picker gives an empty name without reading a key when nothing matches, so the last
// key is a stale one and the key tests would show the picker again at once, for ever.
// Say so, wait for a key, and let the way out for an empty name end the program.
bool no_tables_here() {
  if (ADIR({Value(kMask)}) != 0) return false;
  MSG({Value(kNoTables)});
  return true;
}

}  // namespace

void QUARNEL1() {
  Routine r("QUARNEL1");
  define_helper();

  r.line(1);
  CLEAR_SCREEN();
  r.line(3);
  const std::string origcolor = SETCOLOR();
  r.line(4);
  CLOSE_TABLES();
  r.line(5);
  INITSUP();
  r.line(6);
  SET_COLOR(kWorkColour);
  r.line(7);
  SET_KEY(K_F1, "HELPER");
  r.line(9);
  CLS(11, std::string(1, '\xB0'));
  r.line(10);
  CENTERIT(3, kTitle, 0);
  paint_legend(r, 11);

  for (bool first_cycle = true;; first_cycle = false) {
    r.line(first_cycle ? 16 : 63);
    runtime().loop_edge();

    std::string itchange;
    for (bool first_pick = true;; first_pick = false) {
      r.line(first_pick ? 17 : 29);
      runtime().loop_edge();
      r.line(18);
      itchange = POPEX(kMask, kPickTitle);
      r.line(19);
      if (itchange.empty() && no_tables_here()) break;
      const int key = LASTKEY();
      if (key == K_ESC || key == K_LEFT || key == K_ENTER) break;
      if (key == K_RIGHT) {
        r.line(25);
        KEYBOARD(std::string(1, '\r'));
        continue;
      }
    }

    r.line(30);
    if (itchange.empty()) {
      r.line(31);
      SET_COLOR(origcolor);
      r.line(32);
      CLEAR_SCREEN();
      r.line(33);
      runtime().quit(kExitOk);
    }

    r.line(35);
    USE(itchange);
    r.line(37);
    const std::string tochange = ASCNAME(itchange);

    r.line(43);
    SET_KEY(K_F1);
    r.line(44);
    const bool yes = PATBOX({" ", "Make " + tochange + " from " + itchange + "?", "ASK"});
    if (yes) {
      MAKEASC(itchange, tochange);
      r.line(54);
      FILEREAD({Value(3), Value(2), Value(22), Value(77), Value(tochange)});
    }
    r.line(55);
    SET_KEY(K_F1, "HELPER");
    if (yes) paint_legend(r, 57);
  }
}

}  // namespace quarnel
