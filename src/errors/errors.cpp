#include "errors/errors.h"

#include "platform/cp437.h"
#include "runtime/quoted_name.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

// A handler's line as row 0 shows it, a name in it in its own letters, and as standard
// error gets it once the screen is gone, the name quoted for the shell there.
struct ReportLine {
  std::string shown, logged;
  ReportLine(const std::string& text) : shown(text), logged(text) {}
  ReportLine(const std::string& before, const std::string& name, const std::string& after)
      : shown(before + name + after), logged(before + quoted_name(name) + after) {}
};

// Row 0 cleared from column 0 and the text written there, a file name in it in its own
// letters.
void write_row0(const std::string& text) {
  SET_POS(Value(0), Value(0));
  CLEAR_EOL();
  SAY(Value(name_on_screen(text)));
}

void clear_row0() {
  SET_POS(Value(0), Value(0));
  CLEAR_EOL();
}

std::string common_line(const HandlerCall& c) {
  return "Proc " + c.name + " line " + std::to_string(c.line) + ", " + c.info;
}

std::string first_operand(const HandlerCall& c) { return c.operands.empty() ? std::string() : c.operands[0].text_or(); }

// The line stays on row 0 and is also what the user reads once the terminal is restored.
// Nothing is shown for a failure while the system is already ending.
void report(const ReportLine& line) {
  if (runtime().ending()) return;
  write_row0(line.shown);
  runtime().set_farewell(line.logged);
}

[[noreturn]] void report_and_end(const ReportLine& line) {
  report(line);
  runtime().quit(kExitError);
}

// "Retry? (Y/N)" and its answer: only Y, y, N and n count; no ends the system.
bool ask_retry(const ReportLine& line) {
  if (runtime().ending()) return false;  // nobody is asked while ending: the step is skipped
  write_row0(line.shown);
  SET_POS(Value(0), Value(65));
  SAY(Value("Retry? (Y/N)"));
  int key;
  do key = INKEY(Value(0));
  while (key != 'Y' && key != 'y' && key != 'N' && key != 'n');
  if (key != 'Y' && key != 'y') {
    runtime().set_farewell(line.logged);
    runtime().quit(kExitError);
  }
  clear_row0();
  return true;
}

}  // namespace

void ERRORSYS() {}

bool EXPR_ERROR(const HandlerCall& call) { report_and_end(common_line(call)); }

bool UNDEF_ERROR(const HandlerCall& call) { report_and_end({common_line(call) + " ", first_operand(call), ""}); }

bool MISC_ERROR(const HandlerCall& call) {
  report(common_line(call));
  return false;
}

bool DB_ERROR(const HandlerCall& call) {
  report(common_line(call));
  return false;
}

bool OPEN_ERROR(const HandlerCall& call) {
  if (runtime().net_error && call.model == "USE") return false;  // the open is given up quietly
  return ask_retry({common_line(call) + " ", first_operand(call), " (" + std::to_string(runtime().dos_error) + ")"});
}

bool PRINT_ERROR(const HandlerCall& call) {
  return ask_retry("Proc " + call.name + " line " + std::to_string(call.line) + ", printer not ready");
}

bool ask_continue(const std::string& report_line) {
  Screen& s = screen();
  const int row = s.row(), col = s.col();
  write_row0(report_line);
  SET_POS(Value(0), Value(61));
  SAY(Value("  Continue? (Y/N)"));
  Keyboard& kb = keyboard();
  kb.take_in();
  kb.discard();
  int key = read_key_in_mode(kModePause);
  clear_row0();
  s.move_cursor(row, col);
  return key == 'Y' || key == 'y' || key == 'T' || key == 't';
}

void show_fatal_report(const std::string& report_line) {
  runtime().set_farewell(report_line);
  ask_continue(report_line);
}

void install_screen_handlers() {
  Runtime& rt = runtime();
  rt.set_handler("EXPR_ERROR", EXPR_ERROR);
  rt.set_handler("UNDEF_ERROR", UNDEF_ERROR);
  rt.set_handler("MISC_ERROR", MISC_ERROR);
  rt.set_handler("OPEN_ERROR", OPEN_ERROR);
  rt.set_handler("DB_ERROR", DB_ERROR);
  rt.set_handler("PRINT_ERROR", PRINT_ERROR);
  rt.set_reports({show_fatal_report, ask_continue});
}

}  // namespace quarnel
