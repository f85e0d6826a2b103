/*
 * Drives the POPEX file picker with queued keys and checks the file name it returns, the last key
 * and what it drew. The box is gone by the time POPEX returns, so its contents are checked in
 * seen_, a copy taken by the LOOK routine during the wait. Keys must be queued before the call,
 * because POPEX reads them while it runs.
 */
#include "kit/file_picker.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "kit/colour_scheme.h"
#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"
#include "support/screen_recorder.h"
#include "support/table_builder.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessSystem;

// Each test runs in a fresh current directory with the colour scheme set up. F10 keeps
// a copy of the screen while the list waits.
class PopexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITSUP();
    runtime().define_routine("LOOK", [this](const std::vector<Value>&) {
      seen_ = testing::ScreenShot::now();
      return Value();
    });
    SET_KEY(K_F10, Value("LOOK"));
  }
  void tables(int n) {
    // Two-digit numbers make name order equal number order, so T02 comes before T10.
    for (int i = 1; i <= n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "T%02d.DBF", i);
      // The braces matter: with parentheses this would declare a new variable called name instead
      // of creating a file.
      std::ofstream{name};
    }
  }
  // F10 goes ahead of the closing key, so the copy is taken while the box is still up.
  void look_then(int key) { sys_.keys.key(raw::f(10)).pause(std::chrono::milliseconds(5)).key(key); }
  std::uint8_t chr(int r, int c) const { return seen_.chr(r, c); }
  std::string text(int r, int c, int n) const { return seen_.text(r, c, n); }

  HeadlessSystem sys_;
  testing::TempDir dir_;
  testing::InDirectory in_dir_{dir_.path()};
  testing::ScreenShot seen_;
};

TEST_F(PopexTest, BoxGeometryFollowsTheMatchCount) {
  // The inner height is the match count rounded up to an even number, with a limit of 19 rows.
  // Three files give rows 10 to 15 with four rows inside, while 19 and 25 files both give rows 2
  // to 22.
  struct Case {
    int tables, top, bottom;
  } cases[] = {{1, 11, 14}, {2, 11, 14}, {3, 10, 15}, {19, 2, 22}, {25, 2, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tables);
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    tables(c.tables);
    std::string before = screen().dump();
    look_then(raw::kEscape);
    EXPECT_EQ(POPEX(Value("*.DBF"), Value(" Pick a File ")), "");
    EXPECT_EQ(chr(c.top, 30), 0xDA);
    EXPECT_EQ(chr(c.top, 50), 0xBF);
    EXPECT_EQ(chr(c.bottom, 30), 0xC0);
    EXPECT_EQ(chr(c.bottom, 50), 0xD9);
    EXPECT_EQ(text(c.top, 31, 15), "[ Pick a File ]");
    EXPECT_EQ(text(c.top + 1, 31, 19), "T01.DBF            ");
    int shown = std::min(c.tables, 19);
    // With 25 files the last visible name is T19.DBF on row 21; the rest lie below the window.
    EXPECT_EQ(text(c.top + shown, 31, 7),
              shown < 10 ? "T0" + std::to_string(shown) + ".DBF" : "T" + std::to_string(shown) + ".DBF");
    if (c.tables % 2 == 1 && c.tables < 19) {
      EXPECT_EQ(text(c.bottom - 1, 31, 19), std::string(19, ' '));
    }
    EXPECT_EQ(screen().dump(), before);  // the box is gone
    EXPECT_TRUE(cursor_shown());
  }
}

TEST_F(PopexTest, ResultAndLastKey) {
  tables(3);
  // Left and Right give up with an empty result just like Escape, so only LASTKEY tells the three
  // apart.
  struct Case {
    std::vector<int> keys;
    const char* result;
    int last_key;
  } cases[] = {
      {{raw::kEscape}, "", 27},
      {{raw::kLeft}, "", 19},
      {{raw::kRight}, "", 4},
      {{raw::kEnter}, "T01.DBF", 13},
      {{raw::kDown, raw::kDown, raw::kEnter}, "T03.DBF", 13},
  };
  for (const auto& c : cases) {
    for (int k : c.keys) sys_.keys.key(k);
    EXPECT_EQ(POPEX(Value("*.dbf")), c.result);
    EXPECT_EQ(LASTKEY(), c.last_key);
  }
}

TEST_F(PopexTest, Titles) {
  tables(1);
  look_then(raw::kEscape);
  POPEX(Value("*.DBF"));
  EXPECT_EQ(text(11, 30, 12), "\xDA[Select: ]\xC4");
  look_then(raw::kEscape);
  POPEX(Value("*.DBF"), Value("A title longer than sixteen"));
  // The title is cut to 16 characters, and the brackets make it 18.
  EXPECT_EQ(text(11, 31, 18), "[A title longer t]");
  look_then(raw::kEscape);
  POPEX(Value("*.DBF"), Value(12));  // not a text
  EXPECT_EQ(text(11, 31, 10), "[Select: ]");
}

TEST_F(PopexTest, NoMatchDrawsNothingAndKeepsTheLastKey) {
  tables(2);
  sys_.keys.text("q");
  // Reading q here gives LASTKEY a known value that the calls below must leave alone.
  EXPECT_EQ(INKEY(), 'q');
  std::string before = screen().dump();
  for (const Value& skeleton : {Value("*.TXT"), Value("   "), Value(""), Value()}) {
    EXPECT_EQ(POPEX(skeleton), "");
    EXPECT_EQ(screen().dump(), before);
    EXPECT_EQ(LASTKEY(), 'q');
    EXPECT_TRUE(cursor_shown());
  }
  // A box drawn and removed again would also leave equal dumps; the update count rules that out.
  EXPECT_EQ(sys_.display.updates, 0);
}

// The list shows names in their own letters, long ones shortened in the middle so that
// names with a long common start stay apart; a letter key finds the first letter shown,
// and the name comes back as it is on disk.
TEST_F(PopexTest, NamesAreShownInTheirLettersAndReturnedWhole) {
  for (const char* name : {"quarterly-sales-north.dbf", "quarterly-sales-south.dbf", "Übersicht.dbf", "客户.dbf"})
    std::ofstream{name};
  // The copy is taken before 0x9A moves the highlight to the third name.
  sys_.keys.key(raw::f(10)).pause(std::chrono::milliseconds(5)).key(0x9A).key(raw::kEnter);  // Ü
  EXPECT_EQ(POPEX(Value("*.DBF")), "Übersicht.dbf");
  // Nineteen columns hold nine characters from the start, the mark 0xAF and nine from the end;
  // column 50 is the frame.
  EXPECT_EQ(text(11, 31, 20), "quarterly\xAFnorth.dbf\xB3");
  EXPECT_EQ(text(12, 31, 20), "quarterly\xAFsouth.dbf\xB3");
  // The literal is split after 0x9A because the following b and e are hex digits and would be read
  // as part of the escape.
  EXPECT_EQ(text(13, 31, 20),
            "\x9A"
            "bersicht.dbf" +
                std::string(6, ' ') + "\xB3");
  // Each character without a screen equivalent becomes one 0xFE, however many bytes it has on
  // disk.
  EXPECT_EQ(text(14, 31, 20), "\xFE\xFE.dbf" + std::string(13, ' ') + "\xB3");
}

}  // namespace
}  // namespace quarnel
