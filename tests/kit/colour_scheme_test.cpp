#include "kit/colour_scheme.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/system_calls.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"
#include "support/table_builder.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Runs a test in a fresh, empty current directory.
class InDirectory {
 public:
  InDirectory() : old_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~InDirectory() { fs::current_path(old_); }

 private:
  testing::TempDir dir_;
  fs::path old_;
};

void write_mem(const std::string& path, const std::vector<std::pair<std::string, std::string>>& texts) {
  testing::MemBuilder mem;
  for (const auto& [name, value] : texts) mem.text(name, value);
  mem.end_marker().write(path);
}

const Value& var(const char* name) {
  static const Value none;
  const Value* v = runtime().find_variable(name);
  return v != nullptr ? *v : none;
}

// Keys that fit into the typeahead: type more than it holds, then read them all.
int typeahead_room(testing::HeadlessSystem& sys) {
  sys.keys.text(std::string(150, 'a'));
  int n = 0;
  while (INKEY() != 0) ++n;
  return n;
}

TEST(Initsup, ColourDefaultsWithoutAFileAndATypeaheadOf100) {
  InDirectory dir;
  testing::HeadlessSystem sys;
  std::string colours = SETCOLOR();
  EXPECT_TRUE(INITSUP());
  EXPECT_EQ(var("C_NORMCOL"), Value("W/B,GR+/R,,,W/N"));
  EXPECT_EQ(var("C_NORMMENU"), Value("W/B,N/R,,,W/N"));
  EXPECT_EQ(var("C_POPCOL"), Value("N/BG,N/W,,,BG+/N"));
  EXPECT_EQ(var("C_POPMENU"), Value("N/BG,W+/N,,,BG+/N"));
  EXPECT_EQ(var("C_FRAME"), Value("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 "));
  EXPECT_EQ(var("C_SHADATT").as_int(-1), 7);
  EXPECT_EQ(var("C_SHADPOS").as_int(-1), 1);
  EXPECT_EQ(var("C_XPLODE"), Value(true));
  EXPECT_EQ(SETCOLOR(), colours);  // the scheme does not change the colours in force
  EXPECT_EQ(typeahead_room(sys), 100);
}

TEST(Initsup, StartupTypeaheadIsSixteenUntilTheSchemeIsSetUp) {
  testing::HeadlessSystem sys;
  EXPECT_EQ(typeahead_room(sys), 16);
}

TEST(Initsup, SecondCallChangesNothing) {
  InDirectory dir;
  testing::HeadlessSystem sys;
  INITSUP();
  runtime().assign_variable("C_POPCOL", Value("W/R"));
  runtime().assign_variable("C_SHADPOS", Value(3));
  sys.keys.text("abc");
  EXPECT_EQ(INKEY(), 'a');  // the rest waits in the typeahead
  EXPECT_TRUE(INITSUP());
  EXPECT_EQ(var("C_POPCOL"), Value("W/R"));
  EXPECT_EQ(var("C_SHADPOS").as_int(), 3);
  EXPECT_EQ(INKEY(), 'b');  // the typeahead was not set up again
}

TEST(Initsup, ColorsMemWithOnlyThePopColourDefaultsThreeAndLeavesTheRestFalse) {
  InDirectory dir;
  write_mem("COLORS.MEM", {{"C_POPCOL", "W+/B,GR+/R"}, {"OTHER", "x"}});
  testing::HeadlessSystem sys;
  EXPECT_TRUE(INITSUP());
  EXPECT_EQ(var("C_POPCOL"), Value("W+/B,GR+/R"));
  EXPECT_EQ(var("C_FRAME"), Value("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 "));
  EXPECT_EQ(var("C_SHADATT").as_int(-1), 7);
  EXPECT_EQ(var("C_SHADPOS").as_int(-1), 1);
  for (const char* name : {"C_NORMCOL", "C_NORMMENU", "C_POPMENU", "C_XPLODE"})
    EXPECT_EQ(var(name), Value(false)) << name;
  // Variables of the file that are not the scheme's were private to the set-up.
  EXPECT_EQ(runtime().find_variable("OTHER"), nullptr);
}

TEST(Initsup, LowerCaseFileNameIsFound) {
  InDirectory dir;
  write_mem("colors.mem", {{"C_POPCOL", "W/R"}});
  testing::HeadlessSystem sys;
  INITSUP();
  EXPECT_EQ(var("C_POPCOL"), Value("W/R"));
}

TEST(Initsup, MonochromeIgnoresColorsMem) {
  InDirectory dir;
  write_mem("COLORS.MEM", {{"C_POPCOL", "W/R"}});
  testing::HeadlessSystem sys(false);
  EXPECT_TRUE(INITSUP());
  EXPECT_EQ(var("C_NORMCOL"), Value("w/n,n/w,,,+w/n"));
  EXPECT_EQ(var("C_NORMMENU"), Value("w/n,n/w,,,n/w"));
  EXPECT_EQ(var("C_POPCOL"), Value("n/w,+w/n,,,w/n"));
  EXPECT_EQ(var("C_POPMENU"), Value("n/w,w/n"));
  EXPECT_EQ(var("C_FRAME"), Value("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 "));
  EXPECT_EQ(var("C_SHADATT").as_int(-1), 0);
  EXPECT_EQ(var("C_SHADPOS").as_int(-1), 1);
  EXPECT_EQ(var("C_XPLODE"), Value(true));
}

TEST(Initsup, ColorsMemThatCannotBeOpenedIsAnOpenErrorOfItsRestoreStep) {
  InDirectory dir;
  write_mem("COLORS.MEM", {{"C_POPCOL", "W/R"}});
  testing::HeadlessSystem sys;
  HandlerCall seen;
  int calls = 0;
  runtime().set_handler("OPEN_ERROR", [&](const HandlerCall& c) {
    seen = c;
    ++calls;
    return false;  // give up: the set-up goes on without the file
  });
  // No descriptor left: the file is there but cannot be opened. Said by the open itself,
  // not by a descriptor limit, which the sanitizers' own checks would run out of too.
  struct NoDescriptorLeft : SystemCalls {
    int open(const char*, int, mode_t) override {
      errno = EMFILE;
      return -1;
    }
  } no_descriptor;
  set_system_calls(&no_descriptor);
  INITSUP();
  set_system_calls(nullptr);

  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen.name, "INITSUP");
  EXPECT_EQ(seen.line, 31);  // "Proc INITSUP line 31, ..."
  EXPECT_EQ(var("C_POPCOL"), Value(false));
  EXPECT_EQ(var("C_SHADATT").as_int(-1), 7);
}

TEST(Standard, AttributeOfTheStandardPart) {
  testing::HeadlessSystem sys;
  const std::pair<const char*, int> cases[] = {
      {"N/BG,N/W,,,BG+/N", 0x30},
      {"n/w,+w/n,,,w/n", 0x70},
      {"W/B", 0x17},
      {"W+/N", 0x0F},
      {"GR+/R", 0x4E},
      {"BR/G", 0x25},
  };
  for (const auto& [colour, attribute] : cases) {
    SETCOLOR(colour);
    EXPECT_EQ(STANDARD(), attribute) << colour;
  }
  // Names outside the table give the attribute the colours made current.
  SETCOLOR("15/1");
  EXPECT_EQ(STANDARD(), 0x1F);
}

TEST(Takeout, Fields) {
  const struct {
    const char* text;
    const char* delimiter;
    int n;
    const char* field;
  } cases[] = {
      {"W/B,GR+/R,N,N,W/N", ",", 1, "W/B"},
      {"W/B,GR+/R,N,N,W/N", ",", 5, "W/N"},
      {"W/B,GR+/R,N,N,W/N", ",", 6, ""},
      {"W/B", "/", 2, "B"},
      {"W/B", "/;", 1, "W"},
      {"abc", ",", 1, "abc"},
      {"a,,c", ",", 2, ""},
      {"", ",", 1, ""},
      {"a,b", ",", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TAKEOUT(c.text, c.delimiter, c.n), c.field) << c.text << " " << c.n;
}

}  // namespace
}  // namespace quarnel
