/*
 * Builds files of saved variables byte by byte, loads them with RESTORE and checks the variables
 * then found in the runtime. The runtime is shared state: variables declared before the call are
 * overwritten in place, and new ones belong to the Routine that is active during the call. Errors
 * are collected by the fixture, so a test can compare the list after the call.
 */
#include "data/memvar_file.h"

#include "support/data_fixture.h"

namespace quarnel::testing {
namespace {

using RestoreTest = DataTest;

// Gives null when no variable of that name is visible. Each check looks the name up again, so no
// pointer is kept across a RESTORE or the end of a Routine.
Value* var(const char* name) { return runtime().find_variable(name); }

TEST_F(RestoreTest, EntriesOfEveryType) {
  MemBuilder m;
  m.text("c_popcol", "W+/B,N/W").text("PLAIN", "abc", true);
  m.number("WIDTH", 12.5, 8, 2).date("DAY", 2451545).date("NODAY", 1e100);
  m.logical("ON", 0x54).logical("OFF", 0);
  // The entry after this one is found only if the reader takes no value bytes for the unknown
  // type.
  m.entry("ODD", 0xD8, 5, 0, "");  // unknown type: no value bytes
  m.text("A_VERY_LONG_NAME", "cut");
  m.end_marker().write("COLORS.MEM");

  Routine r("INITSUP");
  RESTORE(Value("COLORS"));
  ASSERT_NE(var("C_POPCOL"), nullptr);
  EXPECT_EQ(var("C_POPCOL")->text(), "W+/B,N/W");
  EXPECT_EQ(var("PLAIN")->text(), "abc");
  ASSERT_TRUE(var("WIDTH")->is_number());
  EXPECT_EQ(var("WIDTH")->num().value, 12.5);
  EXPECT_EQ(var("WIDTH")->num().width, 8);
  EXPECT_EQ(var("WIDTH")->num().decimals, 2);
  EXPECT_EQ(var("DAY")->date().day, 2451545);
  // The stored 1e100 is no possible day, so the variable is still a date, but an empty one.
  EXPECT_TRUE(var("NODAY")->date().empty());
  EXPECT_TRUE(var("ON")->logical());
  EXPECT_FALSE(var("OFF")->logical());
  EXPECT_TRUE(var("ODD")->undefined());
  // The 16-character name comes back under its first ten characters.
  EXPECT_EQ(var("A_VERY_LON")->text(), "cut");
}

TEST_F(RestoreTest, VisibleVariablesKeepTheirScopeNewOnesArePrivateToTheCaller) {
  runtime().declare_public("C_FRAME", Value(1));
  runtime().declare_public("UNNAMED", Value("kept"));
  // C_FRAME occurs twice, and the later entry wins. There is no end marker here, so the entries
  // simply run to the end of the file.
  MemBuilder().text("C_FRAME", "new").text("C_OTHER", "x").text("C_FRAME", "later").write("S.MEM");
  {
    Routine r("INITSUP");
    RESTORE(Value("S.MEM"));
    EXPECT_NE(var("C_OTHER"), nullptr);
  }
  EXPECT_EQ(var("C_OTHER"), nullptr);  // released with the caller
  EXPECT_EQ(var("C_FRAME")->text(), "later");
  EXPECT_EQ(var("UNNAMED")->text(), "kept");
}

TEST_F(RestoreTest, DamagedAndEmptyFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> set;  // the variables that get a value
  } cases[] = {
      {"empty file", "", {}},
      {"only the end byte", "\x1A", {}},
      {"value length 0 gives the empty text",
       MemBuilder().entry("E", 0xC3, 0, 0, "").text("F", "f").bytes(),
       {"E", "F"}},
      {"text cut short", MemBuilder().text("A", "a").entry("B", 0xC3, 9, 0, "abc").bytes(), {"A"}},
      {"number cut short", MemBuilder().text("A", "a").entry("B", 0xCE, 8, 0, "1234").bytes(), {"A"}},
      {"logical without its byte", MemBuilder().text("A", "a").entry("B", 0xCC, 1, 0, "").bytes(), {"A"}},
      {"header cut short", MemBuilder().text("A", "a").raw(std::string(20, 'B')).bytes(), {"A"}},
      {"longest text", MemBuilder().entry("L", 0xC3, 0xFF, 0xFF, std::string(65535, 'x')).bytes(), {"L"}},
  };
  for (const auto& c : cases) {
    runtime().reset();
    write_file("D.MEM", c.bytes);
    // Each name starts as a logical, and no entry expected to load is one, so a changed type shows
    // that RESTORE set it. Names left out of the set must keep their logical.
    for (const char* v : {"A", "B", "E", "F", "L"}) runtime().declare_public(v, Value(false));
    RESTORE(Value("D"));
    for (const char* v : {"A", "B", "E", "F", "L"}) {
      bool set = std::find(c.set.begin(), c.set.end(), v) != c.set.end();
      EXPECT_EQ(!var(v)->is_logical(), set) << c.what << ": " << v;
    }
  }
  // After the reset nothing is declared, so E is created by RESTORE itself, and a name that the
  // file lacks stays unknown.
  runtime().reset();
  write_file("D.MEM", MemBuilder().entry("E", 0xC3, 0, 0, "").bytes());
  RESTORE(Value("D"));
  EXPECT_EQ(var("E")->text(), "");
  EXPECT_EQ(runtime().find_variable("L"), nullptr);
}

TEST_F(RestoreTest, Failures) {
  // An argument of the wrong type ends the program. A missing file, below, is only reported: the
  // call returns, with the completed file name and the DOS error left to be read.
  EXPECT_EQ(ends_with([] { RESTORE(Value(3)); }), kExitError);
  EXPECT_EQ(reported, std::vector<std::string>{"MISC_ERROR: type mismatch"});

  reported.clear();
  RESTORE(Value("MISSING"));
  EXPECT_EQ(reported, std::vector<std::string>{"OPEN_ERROR: open error"});
  EXPECT_EQ(handler_models.back(), "RESTORE");
  EXPECT_EQ(runtime().last_file_name, "MISSING.MEM");
  EXPECT_EQ(DOSERROR(), kDosNotFound);
}

}  // namespace
}  // namespace quarnel::testing
