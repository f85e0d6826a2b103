/*
 * Drives runtime errors through the screen handlers, the fatal report and the continue prompt, and
 * checks the text of row 0, the exit status and what reaches standard error. The fixture scripts
 * the keyboard, so a test queues its answers first and then raises an error. Whenever the program
 * blocks for a key, the key source copies row 0, which lets a test read a question that is cleared
 * again before control returns. An ending system shows up as a SystemExit exception. The
 * LineHandlers tests run without the fixture and its screen handlers, where reports go to standard
 * error.
 */
#include "errors/errors.h"

#include <gtest/gtest.h>

#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"

namespace quarnel {
namespace {

using std::chrono::milliseconds;

// Compares just text.size() characters from col on, so whatever else stands in the row goes
// unchecked. A col beyond the end of the row makes substr throw.
void expect_at(const std::string& row, std::size_t col, const std::string& text) {
  EXPECT_EQ(row.substr(col, text.size()), text) << "in row: " << row;
}

// Keys from a script that also notes row 0 each time the program blocks for a key.
struct WatchedKeys : ScriptedKeys {
  // Grows for the life of the fixture: fresh() does not empty it, so a test that loops over cases
  // must look at the last entry.
  std::vector<std::string> row0_at_waits;
  std::optional<int> next_key(std::optional<milliseconds> timeout) override {
    // No timeout means waiting without limit, so it counts as blocking; a timeout of 0 is a mere
    // poll and is not noted. The row is copied before the key is handed over, while the question
    // is still showing.
    if (!timeout || timeout->count() > 0) row0_at_waits.push_back(screen().row_text(0));
    return ScriptedKeys::next_key(timeout);
  }
};

class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_key_source(&keys);
    install_screen_handlers();
  }
  // The source is a pointer to a member of the fixture, so it has to be withdrawn before the
  // fixture is destroyed.
  void TearDown() override { set_key_source(nullptr); }

  // Keys the user types once the program waits (keys already typed are thrown away).
  void later(const std::string& text) { keys.pause(milliseconds(1)).text(text); }

  // A fresh system with the screen handlers, for each case of a table.
  void fresh() {
    // The reset brings back the handlers that write to standard error, so the screen handlers must
    // be installed after it. The key script and the noted rows are left alone.
    runtime().reset();
    screen().start(true);
    reset_keyboard();
    install_screen_handlers();
  }

  std::string row0() const { return screen().row_text(0); }
  // Needs s to be at most 80 characters: the subtraction is unsigned, and a longer text would wrap
  // to a huge count.
  static std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

  // Raises the error and returns the exit status, or -1 when the system goes on.
  static int status_of(RuntimeError e, bool* result = nullptr) {
    try {
      // When raise throws, *result keeps its old value, so callers should read it only after a
      // status of -1.
      bool r = runtime().raise(std::move(e));
      if (result) *result = r;
      return -1;
    } catch (const SystemExit& x) {
      return x.status;
    }
  }

  testing::HeadlessSystem sys;
  WatchedKeys keys;
};

TEST_F(ErrorsTest, HandlersThatEndTheSystemWriteTheCommonLine) {
  struct Case {
    RuntimeError error;
    std::string line;
  } cases[] = {
      {{kTypeMismatch, "_1 + _2", {Value(1), Value("a")}, true}, "Proc COPY line 12, type mismatch"},
      {{kZeroDivide, "_1 / _2", {}, true}, "Proc COPY line 12, zero divide"},
      {{kTypeMismatch, "", {}, false}, "Proc COPY line 12, type mismatch"},  // MISC_ERROR
      {{kRunError, "", {}, false}, "Proc COPY line 12, RUN error"},
      {{kDatabaseRequired, "", {}, false}, "Proc COPY line 12, database required"},
      {{kFieldNumericOverflow, "", {}, false}, "Proc COPY line 12, field numeric overflow"},
      {{kReadError, "", {}, false}, "Proc COPY line 12, read error"},  // a table read that failed
      {{kUndefinedIdentifier, "_1", {Value("M->NAME")}, false}, "Proc COPY line 12, undefined identifier M->NAME"},
  };
  for (const Case& c : cases) {
    fresh();
    // A leftover in the last column: the comparison with the padded line fails unless the handler
    // clears the row to its very end.
    screen().put(0, 79, 'X', 7);
    // Given in lower case, while the expected lines say COPY: reports show the routine name in
    // capitals.
    Routine r("copy");
    r.line(12);
    EXPECT_EQ(status_of(c.error), kExitError) << c.line;
    EXPECT_EQ(row0(), padded(c.line));
  }
}

TEST_F(ErrorsTest, OpenErrorShowsThePathAndCodeAndRetriesOnYes) {
  Routine r("QUARNEL1");
  r.line(44);
  runtime().last_file_name = "NOWHERE/Kundenübersicht.DBF";  // shown in its letters, one cell each
  runtime().dos_error = 3;
  // x, Q, F1 and Y all come after a single pause, so the prompt is expected to block once although
  // it goes through four keys.
  later("xQ");
  keys.key(raw::f(1)).text("Y");
  bool retry = false;
  EXPECT_EQ(status_of({kOpenError, "USE", {}, false}, &retry), -1);
  EXPECT_TRUE(retry);
  ASSERT_EQ(keys.row0_at_waits.size(), 1u);
  const std::string shown = keys.row0_at_waits[0];
  // The literal is split after \x81 because the b that follows is a hex digit and would be read as
  // part of the escape. The text takes up 65 cells, columns 0 to 64, so the question at column 65
  // follows it directly.
  expect_at(shown, 0,
            "Proc QUARNEL1 line 44, open error NOWHERE/Kunden\x81"
            "bersicht.DBF (3)");
  expect_at(shown, 65, "Retry? (Y/N)");
  EXPECT_EQ(row0(), std::string(80, ' '));  // cleared for the retry
  EXPECT_EQ(keys.remaining_keys(), 0u);     // the other keys were ignored

  // One script for two errors: a is ignored, y answers the first question and n is left for the
  // second.
  later("ayn");
  EXPECT_EQ(status_of({kOpenError, "RESTORE", {}, false}, &retry), -1);  // y counts as yes
  EXPECT_EQ(status_of({kOpenError, "RESTORE", {}, false}), kExitError);  // n ends
  expect_at(row0(), 65, "Retry? (Y/N)");
}

// A name that would drive the terminal: row 0 shows it as the screen shows names, and the
// report written on standard error at the end holds it quoted, the line still one line.
TEST_F(ErrorsTest, ReportsOnStandardErrorQuoteTheNamesInThem) {
  const std::string name = "P\033]0;PWNED\a\033[2J.DBF";
  struct Case {
    RuntimeError error;
    // Empty keys mark an error that ends the system without a question; its line is then read from
    // the final screen, not from a noted wait.
    std::string keys, shown, logged;
  } cases[] = {
      {{kOpenError, "USE", {}, false},
       "n",
       "Proc QUARNEL1 line 35, open error P\x1b]0;PWNED\x07\x1b[2J.DBF (32)",
       "Proc QUARNEL1 line 35, open error $'P\\033]0;PWNED\\a\\033[2J.DBF' (32)\n"},
      {{kUndefinedIdentifier, "_1", {Value("M->C_\nX")}, false},
       "",
       "Proc QUARNEL1 line 35, undefined identifier M->C_\nX",
       "Proc QUARNEL1 line 35, undefined identifier $'M->C_\\nX'\n"},
  };
  for (const Case& c : cases) {
    fresh();
    Routine r("QUARNEL1");
    r.line(35);
    runtime().last_file_name = name;
    runtime().dos_error = 32;
    later(c.keys);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(status_of(c.error), kExitError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.logged);
    // The screen gets the raw bytes of the name, one cell each, while standard error gets the
    // $'...' form. back() picks this case's wait from those collected so far.
    expect_at(c.keys.empty() ? row0() : keys.row0_at_waits.back(), 0, c.shown);
  }
}

TEST_F(ErrorsTest, OpenErrorGivesUpQuietlyOnANetworkErrorOfUse) {
  runtime().net_error = true;
  // Starts as true so that the false below can only come from raise.
  bool retry = true;
  EXPECT_EQ(status_of({kOpenError, "USE", {}, false}, &retry), -1);
  EXPECT_FALSE(retry);
  EXPECT_EQ(row0(), std::string(80, ' '));

  // net_error has not been cleared here, so it is the operation, RESTORE instead of USE, that
  // brings the question back.
  later("N");  // any other step still asks
  EXPECT_EQ(status_of({kOpenError, "RESTORE", {}, false}), kExitError);
}

TEST_F(ErrorsTest, PrintErrorAsksTheSameWay) {
  // Calls the handler directly, so routine and line come from this call and not from a Routine
  // object. The message fields are empty: the handler supplies "printer not ready" itself.
  HandlerCall call{"REPORT", 7, "", "", {}};
  later("y");
  EXPECT_TRUE(PRINT_ERROR(call));
  expect_at(keys.row0_at_waits.at(0), 0, "Proc REPORT line 7, printer not ready");
  expect_at(keys.row0_at_waits.at(0), 65, "Retry? (Y/N)");
}

// Unlike the fatal report, the handlers' line keeps " line 0" outside any routine step.
TEST_F(ErrorsTest, PrintErrorEndsOnNoAndHandlersShowLineZero) {
  later("xN");
  try {
    PRINT_ERROR(HandlerCall{"REPORT", 0, "", "", {}});
    FAIL() << "No ends the system";
  } catch (const SystemExit& e) {
    EXPECT_EQ(e.status, kExitError);
  }
  ASSERT_EQ(keys.row0_at_waits.size(), 1u);
  expect_at(keys.row0_at_waits[0], 0, "Proc REPORT line 0, printer not ready");

  // No Routine is alive after this, hence the name <startup>. A zero divide asks nothing, so no
  // further keys are queued.
  fresh();
  EXPECT_EQ(status_of({kZeroDivide, "_1 / _2", {}, true}), kExitError);
  EXPECT_EQ(row0(), padded("Proc <startup> line 0, zero divide"));
}

TEST_F(ErrorsTest, ContinuePromptDiscardsTypedKeysAndPutsTheCursorBack) {
  Routine r("COPY_DELIMITED");
  r.line(210);
  SET_POS(Value(22), Value(10));
  // The three n are typed before the prompt appears; if they were not discarded, the first would
  // end the system. T arrives after the pause and is the real answer.
  keys.text("nnn").pause(milliseconds(5)).text("T");
  runtime().continue_prompt("disk full");  // T is yes: it returns
  ASSERT_EQ(keys.row0_at_waits.size(), 1u);
  expect_at(keys.row0_at_waits[0], 0, "proc COPY_DELIMITED line 210, disk full ");
  // Column 61 to the end is 19 cells, exactly the length of this text, so the two blanks at the
  // end are checked as well.
  EXPECT_EQ(keys.row0_at_waits[0].substr(61), "  Continue? (Y/N)  ");
  EXPECT_EQ(row0(), std::string(80, ' '));
  EXPECT_EQ(screen().row(), 22);
  EXPECT_EQ(screen().col(), 10);

  for (const char* answer : {"Y", "y", "t"}) {
    later(answer);
    runtime().continue_prompt("disk full");
  }
  // Any other key ends the system, and the report stays on standard error after the screen.
  later("\x1b");
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(runtime().continue_prompt("disk full"), SystemExit);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "proc COPY_DELIMITED line 210, disk full\n");
}

TEST_F(ErrorsTest, FatalReportLeavesOutLineZeroAndEnds) {
  // Even a yes does not save the system here: the fatal report asks, and raise still ends with the
  // error status.
  later("y");
  EXPECT_EQ(status_of({kOutOfMemory, "", {}, false}), kExitError);
  expect_at(keys.row0_at_waits.at(0), 0, "proc <startup>, out of memory ");
  expect_at(keys.row0_at_waits.at(0), 61, "  Continue? (Y/N)");
}

TEST_F(ErrorsTest, AnErrorInsideAHandlerIsMultipleErrors) {
  // Replaces the handler that kDatabaseRequired is sent to. The inner raise does not return, so
  // the return below it is not reached, and the report names neither of the two errors.
  runtime().set_handler("DB_ERROR", [](const HandlerCall&) {
    runtime().raise({kTypeMismatch, "", {}, true});
    return false;
  });
  Routine r("COPY");
  r.line(3);
  later("y");
  EXPECT_EQ(status_of({kDatabaseRequired, "", {}, false}), kExitError);
  expect_at(keys.row0_at_waits.at(0), 0, "proc COPY line 3, multiple errors ");
}

TEST_F(ErrorsTest, AMissingHandlerShowsTheMessageInTheFatalReport) {
  runtime().remove_handler("DB_ERROR");
  later("y");
  EXPECT_EQ(status_of({kExclusiveRequired, "", {}, false}), kExitError);
  expect_at(keys.row0_at_waits.at(0), 0, "proc <startup>, exclusive required");
}

TEST_F(ErrorsTest, NoReportWhileEnding) {
  int reached = 0;
  runtime().on_quit("errors-test", [&] {
    // Counts 1 on entry and 2 once both OPEN_ERROR and continue_prompt have returned, so the final
    // 2 shows that neither ended the callback early.
    ++reached;
    EXPECT_FALSE(OPEN_ERROR({"CLOSE", 1, "open error", "", {}}));  // no question asked
    runtime().continue_prompt("disk full");
    ++reached;
    EXPECT_THROW(runtime().raise({kDatabaseRequired, "", {}, false}), SystemExit);
  });
  EXPECT_THROW(runtime().quit(kExitOk), SystemExit);
  // The callback holds a reference to the local counter, so it must be removed before this
  // function returns.
  runtime().on_quit("errors-test", nullptr);
  EXPECT_EQ(reached, 2);
  EXPECT_TRUE(keys.row0_at_waits.empty());
  EXPECT_EQ(row0(), std::string(80, ' '));
}

TEST(LineHandlers, NoReportWhileEndingEither) {
  runtime().reset();  // the standard-error forms of the batch export
  // Here the SystemExit leaves the callback itself, and quit must still end with SystemExit and
  // write nothing.
  runtime().on_quit("errors-test", [] { runtime().raise({kDatabaseRequired, "", {}, false}); });
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(runtime().quit(kExitOk), SystemExit);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  runtime().on_quit("errors-test", nullptr);
  runtime().reset();
}

// Before the screen is up, the lines go to standard error with their names quoted.
TEST(LineHandlers, QuoteTheNamesInTheirLines) {
  runtime().reset();
  Routine r("QUARNEL1");
  r.line(35);
  runtime().last_file_name = "NL\nfake.DBF";
  runtime().dos_error = 2;
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(runtime().raise({kOpenError, "USE", {}, false}), SystemExit);
  runtime().reset();
  EXPECT_THROW(runtime().raise({kUndefinedIdentifier, "_1", {Value("M->\x1b[2J")}, false}), SystemExit);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Proc QUARNEL1 line 35, open error $'NL\\nfake.DBF' (2)\n"
            "Proc <startup> line 0, undefined identifier $'M->\\033[2J'\n");
  runtime().reset();
}

TEST_F(ErrorsTest, PauseReportOfAltC) {
  Routine r("FILEREAD");
  r.line(88);
  SET_POS(Value(5), Value(6));
  // Alt-C pauses the program and y resumes it. INKEY then returns 0 because a and b are gone, and
  // c, which follows the answer, is kept for the next call.
  keys.text("ab").key(raw::kAltC).pause(milliseconds(1)).text("y").text("c");
  EXPECT_EQ(INKEY(), 0);
  ASSERT_EQ(keys.row0_at_waits.size(), 1u);
  expect_at(keys.row0_at_waits[0], 0, "proc FILEREAD line 88, paused... ");
  expect_at(keys.row0_at_waits[0], 61, "  Continue? (Y/N)");
  EXPECT_EQ(row0(), std::string(80, ' '));
  EXPECT_EQ(screen().row(), 5);
  EXPECT_EQ(screen().col(), 6);
  EXPECT_EQ(runtime().line(), 88);
  EXPECT_EQ(INKEY(), 'c');  // a and b went when Alt-C was taken in

  // Alt-C is noticed at a loop edge too, without any call that reads a key.
  keys.key(raw::kAltC).pause(milliseconds(1)).text("n");
  try {
    runtime().loop_edge();
    FAIL() << "n ends the system";
  } catch (const SystemExit& e) {
    EXPECT_EQ(e.status, kExitError);
  }
}

TEST_F(ErrorsTest, ErrorsysDoesNothing) {
  // Compares the whole screen, not just row 0.
  std::string before = screen().dump();
  ERRORSYS();
  EXPECT_EQ(screen().dump(), before);
}

}  // namespace
}  // namespace quarnel
