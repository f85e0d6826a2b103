#include "app/main_loop.h"

#include <algorithm>
#include <string>

#include "app/export_job.h"
#include "app/help_screen.h"
#include "data/table.h"
#include "kit/box.h"
#include "kit/colour_scheme.h"
#include "kit/dir_listing.h"
#include "kit/file_picker.h"
#include "kit/message_box.h"
#include "kit/pick_list.h"
#include "kit/text_viewer.h"
#include "runtime/runtime.h"
#include "screen/centred_text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/shown_name.h"
#include "screen/yes_no_box.h"

namespace quarnel {

namespace {

const std::string kWorkColour = "+w/b";
const std::string kTitle = " Make an ASCII delimited file from a .DBF ";
const std::string kLegend = " u/d HiLite   <>/> Selects   ESC/< Quits ";
const std::string kMask = "*.DBF";
const std::string kPickTitle = " Pick a File ";
const std::string kNoTables = "This directory holds no .DBF tables.";

// The legend text and its four arrows, one source line each from `legend_step` on.
void paint_legend(Routine& r, Quarnel1Step legend_step) {
  r.line(legend_step);
  CENTERIT(22, kLegend, 0);
  struct Arrow {
    int col;
    char glyph;
  };
  constexpr Arrow arrows[] = {{20, '\x18'}, {22, '\x19'}, {36, '\x1A'}, {52, '\x1B'}};
  int arrow_line = step_line(legend_step) + 1;
  for (const Arrow& a : arrows) {
    r.line(arrow_line++);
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

// "Make SALES.ASC from SALES.DBF?", the names in their own letters; where that would not
// fit its box, both names are shortened in the middle to the same number of cells.
std::string question(const std::string& output_name, const std::string& table_name) {
  const std::string make = "Make ", from = " from ", end = "?";
  const std::string output = name_on_screen(output_name), table = name_on_screen(table_name);
  const std::size_t room = patbox_widest_line() - make.size() - from.size() - end.size();
  std::size_t cells = std::max(output.size(), table.size());
  while (cells > 0 && std::min(output.size(), cells) + std::min(table.size(), cells) > room) --cells;
  return make + shorten_in_middle(output, cells) + from + shorten_in_middle(table, cells) + end;
}

}  // namespace

void QUARNEL1() {
  Routine r("QUARNEL1");
  define_helper();

  r.line(Quarnel1Step::ClearScreen);
  CLEAR_SCREEN();
  r.line(Quarnel1Step::ReadStartColour);
  const std::string start_colour = SETCOLOR();
  r.line(Quarnel1Step::CloseAllTables);
  CLOSE_TABLES();
  r.line(Quarnel1Step::SetUpScheme);
  INITSUP();
  r.line(Quarnel1Step::WorkColour);
  SET_COLOR(kWorkColour);
  r.line(Quarnel1Step::BindHelp);
  SET_KEY(K_F1, "HELPER");
  r.line(Quarnel1Step::FillScreen);
  CLS(11, std::string(1, '\xB0'));
  r.line(Quarnel1Step::Title);
  CENTERIT(3, kTitle, 0);
  paint_legend(r, Quarnel1Step::Legend);

  for (bool first_cycle = true;; first_cycle = false) {
    r.line(first_cycle ? Quarnel1Step::MainCycle : Quarnel1Step::MainCycleEnd);
    runtime().loop_edge();

    std::string table_name;
    for (bool first_pick = true;; first_pick = false) {
      r.line(first_pick ? Quarnel1Step::PickerLoop : Quarnel1Step::PickerLoopEnd);
      runtime().loop_edge();
      r.line(Quarnel1Step::Picker);
      table_name = POPEX(kMask, kPickTitle);
      r.line(Quarnel1Step::PickerKeys);
      if (table_name.empty() && no_tables_here()) break;
      const int key = LASTKEY();
      if (key == K_ESC || key == K_LEFT || key == K_ENTER) break;
      if (key == K_RIGHT) {
        r.line(Quarnel1Step::StuffEnter);
        KEYBOARD(std::string(1, '\r'));
        continue;
      }
    }

    r.line(Quarnel1Step::EmptyName);
    if (table_name.empty()) {
      r.line(Quarnel1Step::RestoreColour);
      SET_COLOR(start_colour);
      r.line(Quarnel1Step::FinalClear);
      CLEAR_SCREEN();
      r.line(Quarnel1Step::EndProgram);
      runtime().quit(kExitOk);
    }

    r.line(Quarnel1Step::FirstOpen);
    USE(table_name, NameSource::Listed);
    r.line(Quarnel1Step::OutputName);
    const std::string output_name = ASCNAME(table_name);

    r.line(Quarnel1Step::UnbindHelp);
    SET_KEY(K_F1);
    r.line(Quarnel1Step::Question);
    const bool yes = PATBOX({" ", question(output_name, table_name), "ASK"});
    if (yes) {
      MAKEASC(table_name, output_name);
      r.line(Quarnel1Step::Viewer);
      FILEREAD({Value(3), Value(2), Value(22), Value(77), Value(output_name)});
    }
    r.line(Quarnel1Step::RebindHelp);
    SET_KEY(K_F1, "HELPER");
    if (yes) paint_legend(r, Quarnel1Step::RepaintLegend);
  }
}

}  // namespace quarnel
