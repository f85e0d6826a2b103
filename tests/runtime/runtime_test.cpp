/*
 * Exercises the one shared runtime: the routine context, variables, error handlers, reports and
 * quitting. An error goes from raise() to the handler of its name, or to a report line when there
 * is none, and ending the system shows up as a SystemExit that the tests catch. Since this state
 * is global, the fixture resets it before and after each test.
 */
#include "runtime/runtime.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { runtime().reset(); }
  void TearDown() override { runtime().reset(); }
};

TEST_F(RuntimeTest, ContextOutsideAndInsideRoutines) {
  EXPECT_EQ(runtime().routine_name(), "<startup>");
  EXPECT_EQ(runtime().line(), 0);
  {
    Routine r("quarnel1");
    r.line(35);
    EXPECT_EQ(runtime().routine_name(), "QUARNEL1");
    EXPECT_EQ(runtime().line(), 35);
  }
  EXPECT_EQ(runtime().routine_name(), "<startup>");
}

TEST_F(RuntimeTest, PrivatesVanishWithTheirRoutineAndPublicsStay) {
  runtime().declare_public("C_POPCOL", Value(false));
  {
    // The inner block matters: leaving it ends the routine, and that is what drops its privates.
    // The same assignment call makes a private or replaces a public, depending on whether the name
    // is already visible.
    Routine r("INITSUP");
    runtime().assign_variable("C_POPCOL", Value("W/B"));  // visible public: replaced
    runtime().assign_variable("c_other", Value(1));       // none visible: a new private
    EXPECT_NE(runtime().find_variable("C_OTHER"), nullptr);
  }
  EXPECT_EQ(runtime().find_variable("C_OTHER"), nullptr);
  ASSERT_NE(runtime().find_variable("C_POPCOL"), nullptr);
  EXPECT_EQ(runtime().find_variable("C_POPCOL")->text(), "W/B");
}

TEST_F(RuntimeTest, ErrorsReachTheirHandlerWithTheContext) {
  HandlerCall seen;
  runtime().set_handler("DB_ERROR", [&](const HandlerCall& c) {
    seen = c;
    // For this error a handler that returns false does not let raise() return; the system ends
    // with kExitError.
    return false;
  });
  Routine r("QUARNEL1");
  r.line(51);
  try {
    runtime().raise(RuntimeError{kDatabaseRequired, "", {}, false});
    FAIL() << "DB_ERROR ends the system";
  } catch (const SystemExit& e) {
    EXPECT_EQ(e.status, kExitError);
  }
  EXPECT_EQ(seen.name, "QUARNEL1");
  EXPECT_EQ(seen.line, 51);
  EXPECT_EQ(seen.info, "database required");
}

TEST_F(RuntimeTest, OpenErrorMayAskForARetry) {
  int calls = 0;
  runtime().last_file_name = "NOWHERE/SALES.DBF";
  runtime().set_handler("OPEN_ERROR", [&](const HandlerCall& c) {
    EXPECT_EQ(c.operands.at(0).text(), "NOWHERE/SALES.DBF");
    // True on the first call and false on the second. raise() passes the answer back to its
    // caller, so a false from OPEN_ERROR does not end the system as it does for DB_ERROR.
    return ++calls == 1;
  });
  EXPECT_TRUE(runtime().raise(RuntimeError{kOpenError, "USE", {}, false}));
  EXPECT_FALSE(runtime().raise(RuntimeError{kOpenError, "USE", {}, false}));
}

TEST_F(RuntimeTest, ASecondErrorInsideAHandlerIsMultipleErrors) {
  std::string report;
  runtime().set_reports({[&](const std::string& line) { report = line; }, nullptr});
  runtime().set_handler("MISC_ERROR", [&](const HandlerCall&) {
    // This raise happens while the first error is still being handled, so the report tells of
    // multiple errors instead of the type mismatch.
    runtime().raise(RuntimeError{kTypeMismatch, "", {}, false});
    return false;
  });
  EXPECT_THROW(runtime().raise(RuntimeError{kRunError, "", {}, false}), SystemExit);
  EXPECT_EQ(report, "proc <startup>, multiple errors");
}

TEST_F(RuntimeTest, ReportsWithoutHandlerAndUnknownCodes) {
  std::string report;
  runtime().set_reports({[&](const std::string& line) { report = line; }, nullptr});
  runtime().remove_handler("DB_ERROR");
  Routine r("X");
  r.line(3);
  EXPECT_THROW(runtime().raise(RuntimeError{kDatabaseRequired, "", {}, false}), SystemExit);
  EXPECT_EQ(report, "proc X line 3, database required");
  runtime().reset();
  runtime().set_reports({[&](const std::string& line) { report = line; }, nullptr});
  EXPECT_THROW(runtime().raise(RuntimeError{99, "", {}, false}), SystemExit);
  EXPECT_EQ(report, "proc <startup>, internal error  0");
}

TEST_F(RuntimeTest, QuitRunsHooksOnceAndSkipsLaterReports) {
  int closed = 0;
  bool prompted = false;
  // The assignment both records that the prompt was shown and answers it with true.
  runtime().set_reports({nullptr, [&](const std::string&) { return prompted = true; }});
  runtime().on_quit("test", [&] {
    ++closed;
    runtime().continue_prompt("disk full");  // while ending: no prompt
  });
  EXPECT_THROW(runtime().quit(kExitError), SystemExit);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(prompted);
  // The hook refers to locals of this test, so it is replaced with an empty one before they go out
  // of scope; TearDown would run too late for that.
  runtime().on_quit("test", nullptr);
}

}  // namespace
}  // namespace quarnel
