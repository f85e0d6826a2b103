/*
 * Drives FILEREAD on a headless system and judges it by the cells it leaves on the screen. Tests
 * write small files into a directory of their own, queue raw keys and call FILEREAD. When the
 * queue runs dry the next read throws ScriptExhausted, and the viewer's last picture stays up to
 * be examined. Tests that end the viewer normally look at the returned Value and the restored
 * screen instead. The last test leaves the viewer aside and writes cells with PRNT.
 */
#include "kit/text_viewer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/line_reader.h"
#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"
#include "support/screen_recorder.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Bytes 0x18 to 0x1B are control codes, but on this screen they are the four arrow glyphs, one
// cell each.
const std::string kLegend = "[\x18\x19\x1A\x1B PGUP PGDN HOME END] [ESC to quit]";

// "Line 01" CR LF ... up to n lines; the last without CR LF when asked.
std::string numbered(int n, bool last_line_end = true) {
  // Two digits keep the lines at 7 characters up to n = 99, short enough that Right does not
  // scroll them.
  std::string s;
  for (int i = 1; i <= n; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Line %02d", i);
    s += buf;
    if (i < n || last_line_end) s += "\r\n";
  }
  return s;
}

// Works inside a fresh directory, so files go by their bare names, which is also what the window's
// title shows. The system and its key queue are new for each test, but several views within one
// test share them and the screen.
class FileReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    // The process id and the test's name keep tests running side by side out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("fileread_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The directory has to be left before it is removed, and the next test must not start in one
    // that is gone.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  void file(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

  // Shows the file in the main loop's window and presses the keys; when they have run
  // out the screen is left as the viewer shows it.
  void view(const std::string& name, const std::vector<int>& keys) {
    // The keys are queued before the call because FILEREAD does not return until it is done with
    // them.
    for (int k : keys) sys.keys.key(k);
    EXPECT_THROW(FILEREAD({3, 2, 22, 77, Value(name)}), ScriptExhausted);
  }
  std::string view_dump(const std::string& name, const std::vector<int>& keys) {
    view(name, keys);
    return screen().dump();
  }

  // Text row k (from 1) of the main loop's window, trailing blanks removed.
  std::string row(int k) {
    // Window 3,2 to 22,77 has its frame on row 3 and column 2, so text row 1 is screen row 4 and
    // the 74 columns inside are 3 to 76. For a blank row find_last_not_of gives npos, and npos + 1
    // wraps to 0, which erases the whole string.
    std::string t = screen().text_at(3 + k, 3, 74);
    return t.erase(t.find_last_not_of(' ') + 1);
  }

  testing::HeadlessSystem sys;
  fs::path dir_, old_cwd_;
};

// Pins down the layout the other tests rely on: text on rows 4 to 19, which makes 16 lines, a
// dividing rule on row 20, the key legend on row 21 and the bottom border on row 22.
TEST_F(FileReadTest, WindowOfAShortFile) {
  file("sales.asc", "\"A\",1\r\n\"B\",2\r\n");
  view("sales.asc", {});

  EXPECT_EQ(screen().text_at(3, 2, 13), "\xDA\xC4[SALES.ASC]");
  EXPECT_EQ(screen().chr(22, 77), 0xD9);
  EXPECT_EQ(screen().text_at(20, 2, 76), "\xC3" + std::string(74, '\xC4') + "\xB4");
  EXPECT_EQ(screen().text_at(21, 4, kLegend.size()), kLegend);
  EXPECT_EQ(row(1), "\"A\",1");
  EXPECT_EQ(row(2), "\"B\",2");
  for (int k = 3; k <= 16; ++k) EXPECT_EQ(row(k), "") << k;
  for (int r = 4; r <= 19; ++r) EXPECT_EQ(screen().attr(r, 3), 0x30) << r;
  EXPECT_EQ(screen().attr(19, 76), 0x30);
  EXPECT_FALSE(screen().cursor_visible());
}

// The title shows the name in its own letters, ASCII ones in upper case, and a name too
// long for the frame shortened in the middle.
TEST_F(FileReadTest, TitleInTheNamesLetters) {
  file("kundenübersicht.asc", "x\r\n");
  view("kundenübersicht.asc", {});
  // The two UTF-8 bytes of the u with two dots become the single cell 0x81 and stay in lower case.
  // The literal is split after \x81 because the B that follows would be read as another hex digit.
  EXPECT_EQ(screen().text_at(3, 2, 24),
            "\xDA\xC4[KUNDEN\x81"
            "BERSICHT.ASC]\xC4");
  const std::string stem = "quarterly_sales_" + std::string(60, 'x') + "_2024";
  file(stem + ".asc", "x\r\n");
  view(stem + ".asc", {});
  // The name has 16 + 60 + 5 + 4 = 85 characters and 71 cells to fit in: the first 35 (16 + 19),
  // the mark 0xAF and the last 35 (26 + 9). With corners, brackets and one border cell that fills
  // all 76 columns.
  EXPECT_EQ(screen().text_at(3, 2, 76),
            "\xDA\xC4[QUARTERLY_SALES_" + std::string(19, 'X') + "\xAF" + std::string(26, 'X') + "_2024.ASC]\xBF");
}

TEST_F(FileReadTest, EmptyFileShowsAnEmptyTextArea) {
  file("empty.txt", "");
  view("empty.txt", {raw::kDown, raw::kEnd, raw::kPgDn});
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(row(k), "") << k;
}

// Compares whole screen dumps, so a change in the title, frame or legend would show up as well as
// one in the text.
TEST_F(FileReadTest, KeysThatLeaveTheFirstPageAsItIs) {
  file("short.txt", numbered(3));
  file("long.txt", numbered(40));
  // F1 is bound to a routine that fails the test when run; the case with raw::f(1) shows that the
  // viewer takes the key without running it.
  runtime().define_routine("HOT", [](const std::vector<Value>&) {
    ADD_FAILURE() << "the viewer ran a hot key";
    return Value();
  });
  SET_KEY(K_F1, Value("HOT"));
  struct Case {
    const char* file;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      {"short.txt", {raw::kDown}},
      {"short.txt", {raw::kPgDn}},
      {"short.txt", {raw::kEnd}},
      {"short.txt", {raw::kPgUp, raw::kDown}},
      {"short.txt", {raw::kPgUp, raw::kPgDn}},
      {"short.txt", {raw::kPgUp, raw::kEnd}},
      {"long.txt", {raw::kPgUp}},
      {"long.txt", {raw::kUp}},
      {"long.txt", {raw::kLeft}},
      {"long.txt", {raw::kRight}},
      {"long.txt", {raw::f(1)}},
      {"long.txt", {'x', raw::kTab, raw::kDel}},
      {"long.txt", {raw::kPgDn, raw::kPgUp}},
      {"long.txt", {raw::kDown, raw::kDown, raw::kHome}},
  };
  for (const Case& c : cases) {
    // The reference picture is taken anew for each case, from the same file with no keys pressed.
    std::string first = view_dump(c.file, {});
    EXPECT_EQ(view_dump(c.file, c.keys), first) << c.file << ", keys from " << c.keys[0];
  }
}

TEST_F(FileReadTest, BottomOfAFileEndingWithALineEnd) {
  file("crlf.txt", numbered(20));
  view("crlf.txt", {raw::kDown, raw::kDown, raw::kDown, raw::kDown});
  EXPECT_EQ(row(1), "Line 05");
  EXPECT_EQ(row(16), "Line 20");
  // once more: a blank row under the last line, and no further
  std::string once_more = view_dump("crlf.txt", {raw::kDown, raw::kDown, raw::kDown, raw::kDown, raw::kDown});
  EXPECT_EQ(row(1), "Line 06");
  EXPECT_EQ(row(15), "Line 20");
  EXPECT_EQ(row(16), "");
  EXPECT_EQ(view_dump("crlf.txt", {raw::kDown, raw::kDown, raw::kDown, raw::kDown, raw::kDown, raw::kDown}), once_more);
  // PgDn goes the same way down and stops at the same place
  EXPECT_EQ(view_dump("crlf.txt", {raw::kPgDn}), once_more);
  EXPECT_EQ(view_dump("crlf.txt", {raw::kPgDn, raw::kPgDn}), once_more);
}

TEST_F(FileReadTest, BottomOfAFileWithoutTheLastLineEnd) {
  file("open.txt", numbered(20, false));
  std::string bottom = view_dump("open.txt", {raw::kPgDn});
  EXPECT_EQ(row(1), "Line 05");
  EXPECT_EQ(row(16), "Line 20");
  EXPECT_EQ(view_dump("open.txt", {raw::kPgDn, raw::kDown}), bottom);
  EXPECT_EQ(view_dump("open.txt", {raw::kEnd}), bottom);
}

// This file ends with CR LF too, yet End puts the last line with text on the bottom row, and Down
// or PgDn after it brings up no blank row.
TEST_F(FileReadTest, EndShowsTheLastPageAndDownThenDoesNothing) {
  file("many.txt", numbered(40));
  std::string end = view_dump("many.txt", {raw::kEnd});
  EXPECT_EQ(row(1), "Line 25");
  EXPECT_EQ(row(16), "Line 40");
  EXPECT_EQ(view_dump("many.txt", {raw::kEnd, raw::kDown}), end);
  EXPECT_EQ(view_dump("many.txt", {raw::kEnd, raw::kPgDn}), end);

  view("many.txt", {raw::kEnd, raw::kPgUp});
  EXPECT_EQ(row(1), "Line 09");
  EXPECT_EQ(row(16), "Line 24");
  view("many.txt", {raw::kEnd, raw::kUp, raw::kUp});
  EXPECT_EQ(row(1), "Line 23");
  EXPECT_EQ(row(16), "Line 38");
  view("many.txt", {raw::kPgDn, raw::kPgDn, raw::kHome});
  EXPECT_EQ(row(1), "Line 01");
}

// Right moves the text by 5 columns, and whether it moves at all depends on the lines now in view:
// one of 64 characters does not let it, one of 65 does.
TEST_F(FileReadTest, HorizontalScrollingJudgedOnTheLinesInView) {
  std::string ruler;
  for (int i = 0; i < 90; ++i) ruler += static_cast<char>('0' + i % 10);
  file("at65.txt", "short\r\n" + ruler.substr(0, 65) + "\r\n");
  file("at64.txt", "short\r\n" + ruler.substr(0, 64) + "\r\n");
  file("below.txt", numbered(20) + ruler + "\r\n");

  view("at64.txt", {raw::kRight});
  EXPECT_EQ(row(2), ruler.substr(0, 64));

  view("at65.txt", {raw::kRight});
  EXPECT_EQ(row(1), "");  // "short" has moved out of view
  EXPECT_EQ(row(2), ruler.substr(5, 60));
  view("at65.txt", {raw::kRight, raw::kRight});  // 65 + 10 blanks reach no further
  EXPECT_EQ(row(2), ruler.substr(5, 60));
  view("at65.txt", {raw::kRight, raw::kLeft, raw::kLeft});
  EXPECT_EQ(row(1), "short");
  EXPECT_EQ(row(2), ruler.substr(0, 65));

  view("below.txt", {raw::kRight});  // the long line is not in view
  EXPECT_EQ(row(1), "Line 01");
  view("below.txt", {raw::kEnd, raw::kRight, raw::kRight});
  EXPECT_EQ(row(16), ruler.substr(10, 74));
  EXPECT_EQ(row(15), "");
}

TEST_F(FileReadTest, TheKeyThatEndsACtrlSStandStillIsUsedUp) {
  std::string ruler;
  for (int i = 0; i < 120; ++i) ruler += static_cast<char>('0' + i % 10);
  file("wide.txt", ruler + "\r\n");
  // Typed one at a time: a Ctrl-S taken in with keys ahead of it throws them away.
  auto typed = [&](int lefts) {
    // Three Rights bring the offset to 15, Ctrl-S halts the viewer and the Left only ends the
    // halt. The next Left is an ordinary one and goes back to 10.
    for (int k : {raw::kRight, raw::kRight, raw::kRight, raw::kCtrlS, raw::kLeft})
      sys.keys.pause(std::chrono::milliseconds(10)).key(k);
    for (int i = 0; i < lefts; ++i) sys.keys.pause(std::chrono::milliseconds(10)).key(raw::kLeft);
    EXPECT_THROW(FILEREAD({3, 2, 22, 77, Value("wide.txt")}), ScriptExhausted);
  };
  typed(0);
  EXPECT_EQ(row(1), ruler.substr(15, 74));  // neither Ctrl-S (Left's code) nor the Left it used up moved it
  typed(1);
  EXPECT_EQ(row(1), ruler.substr(10, 74));
}

TEST_F(FileReadTest, ControlCharactersAreGlyphsAndLongLinesAreCut) {
  // Six bytes that a terminal might act on, a tab among them, must each fill one cell. With 100
  // more characters the line is 106 long and is cut at 74.
  std::string line = std::string("\x01\x02\t\x1B\x7F\xDB", 6) + std::string(100, 'w');
  file("ctrl.txt", line + "\r\n");
  view("ctrl.txt", {});
  EXPECT_EQ(screen().text_at(4, 3, 74), line.substr(0, 74));
  EXPECT_EQ(screen().chr(4, 77), 0xB3);  // the frame is untouched
}

TEST_F(FileReadTest, EscapeClosesTheFileAndRestoresScreenAndColour) {
  file("sales.asc", numbered(30));
  SETCOLOR(Value("W/B"));
  SET_POS(10, 10);
  SAY(Value("under the window"));
  // Colour, cursor position and text are all set to something distinct first, so that the
  // comparison at the end can tell whether they were put back.
  const testing::ScreenShot before = testing::ScreenShot::now();

  sys.keys.key(raw::kPgDn).key(raw::kDown).key(raw::kEscape);
  Value result = FILEREAD({3, 2, 22, 77, Value("sales.asc")});
  ASSERT_TRUE(result.is_text());
  EXPECT_EQ(result.text(), "");
  testing::expect_restored(before);
  EXPECT_TRUE(cursor_shown());
  // The line reader still holds the handle number the viewer used, so a failing FCLOSE shows that
  // the viewer closed it.
  EXPECT_FALSE(FCLOSE(line_reader().handle));  // closed already
}

// A missing file gives logical false, unlike the text result after Esc. No keys are queued, so a
// viewer that waited for one would throw here.
TEST_F(FileReadTest, NoSuchFileReturnsFalseAndShowsNothing) {
  const std::string before = screen().dump();
  Value result = FILEREAD({3, 2, 22, 77, Value("nothing.txt")});
  ASSERT_TRUE(result.is_logical());
  EXPECT_FALSE(result.logical());
  EXPECT_EQ(screen().dump(), before);
  EXPECT_TRUE(cursor_shown());
}

TEST_F(FileReadTest, OpenErrorShowsTheMessage) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks need free file handles while the program runs out of them.
  GTEST_SKIP() << "not under the sanitizers";
#endif
  // A name too long for the box is shortened in the middle.
  const std::string name = "sales_" + std::string(80, 'x') + ".asc";
  file(name, numbered(3));
  // Use up every file handle the process may have, so the open itself fails.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit is lowered, to keep the loop below short; the hard limit stays, so the old
  // value can be set again.
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fds;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) fds.push_back(fd);

  const std::string before = screen().dump();
  // This key dismisses the message in the first call. The second call finds no key and leaves the
  // message on the screen to be read.
  sys.keys.key('x');
  Value result = FILEREAD({3, 2, 22, 77, Value(name)});
  int error = FERROR();
  const std::string after = screen().dump();
  EXPECT_THROW(FILEREAD({3, 2, 22, 77, Value(name)}), ScriptExhausted);  // the message waits
  const std::string message = screen().dump();
  for (int fd : fds) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &old);

  // The ASSERT checks wait until the handles and the limit are back, since a failing one returns
  // at once and would leave later tests without handles.
  ASSERT_TRUE(result.is_text());
  EXPECT_EQ(result.text(), "");
  EXPECT_EQ(error, 4);
  EXPECT_EQ(after, before);
  // The 90 character name is cut to 26 characters (6 + 20), the mark and 26 more (22 + 4).
  EXPECT_NE(message.find("Error opening file : sales_" + std::string(20, 'x') + "\xAF" + std::string(22, 'x') + ".asc"),
            std::string::npos)
      << message;
}

TEST_F(FileReadTest, UnusableWindowTakesTheDefaultOne) {
  file("sales.asc", numbered(3));
  // One box has a single row inside its frame, one ends past column 79 and one gives a coordinate
  // as text. Each falls back to the window from 2,2 to 22,78. The loop copies the box so that the
  // name can be appended.
  for (auto box : std::vector<std::vector<Value>>{{10, 10, 12, 40}, {3, 2, 22, 90}, {"3", 2, 22, 77}}) {
    box.push_back(Value("sales.asc"));
    EXPECT_THROW(FILEREAD(box), ScriptExhausted);
    EXPECT_EQ(screen().text_at(2, 4, 11), "[SALES.ASC]");
    EXPECT_EQ(screen().chr(22, 78), 0xD9);
  }
}

TEST_F(FileReadTest, NameDialogThenTheDefaultWindow) {
  file("sales.asc", numbered(3));
  // The 9 letters leave 3 blanks in the field, and these must not become part of the name that is
  // opened.
  sys.keys.text("sales.asc").key(raw::kEnter);  // the field keeps 3 trailing blanks
  EXPECT_THROW(FILEREAD({}), ScriptExhausted);
  EXPECT_EQ(screen().text_at(2, 4, 11), "[SALES.ASC]");
  EXPECT_EQ(screen().text_at(3, 3, 7), "Line 01");
  EXPECT_EQ(screen().chr(20, 78), 0xB4);
}

TEST_F(FileReadTest, NameDialogWaysOut) {
  file("sales.asc", numbered(3));
  const std::string before = screen().dump();
  struct Case {
    const char* what;
    std::vector<int> keys;
  };
  const std::vector<Case> cases = {
      {"Esc in the dialog", {'s', raw::kEscape}},
      {"no such file", {'n', 'o', 'n', 'e', raw::kEnter}},
      {"a pattern nothing matches", {'*', '.', 'x', 'y', 'z', raw::kEnter}},
      {"Esc in the picker", {'*', '.', 'a', 's', 'c', raw::kEnter, raw::kEscape}},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) sys.keys.key(k);
    Value result = FILEREAD({});
    EXPECT_TRUE(result.is_logical() && !result.logical()) << c.what;
    EXPECT_EQ(screen().dump(), before) << c.what;
    // An unread key would be taken by the next case, so each way out has to use up exactly its own
    // keys.
    EXPECT_TRUE(sys.keys.empty()) << c.what;
  }
}

// b.txt is written first but expected second, so the picker's order is that of the names. The
// window given in the call is kept although the name comes from the dialog.
TEST_F(FileReadTest, BlankNamePicksFromAllFiles) {
  file("b.txt", "bee\r\n");
  file("a.txt", "ant\r\n");
  sys.keys.key(raw::kEnter).key(raw::kDown).key(raw::kEnter);  // blank name, then the second file
  EXPECT_THROW(FILEREAD({3, 2, 22, 77}), ScriptExhausted);
  EXPECT_EQ(screen().text_at(3, 4, 7), "[B.TXT]");
  EXPECT_EQ(row(1), "bee");
}

TEST(Prnt, WritesCellsStraightIntoTheScreenAcrossRows) {
  testing::HeadlessSystem sys;
  SET_POS(0, 0);
  // Starting at column 78, two characters fit on row 3 and the third goes on at column 0 of row 4.
  // The cursor stays where SET_POS put it.
  PRNT(3, 78, "abc", 0x1E);
  EXPECT_EQ(screen().text_at(3, 78, 2), "ab");
  EXPECT_EQ(screen().chr(4, 0), 'c');
  EXPECT_EQ(screen().attr(4, 0), 0x1E);
  EXPECT_EQ(screen().row(), 0);
  EXPECT_EQ(screen().col(), 0);
  PRNT(24, 78, "xyz", 0x07);  // what lies past the last cell is not written
  EXPECT_EQ(screen().text_at(24, 78, 2), "xy");
}

}  // namespace
}  // namespace quarnel
