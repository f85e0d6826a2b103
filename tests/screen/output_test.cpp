/*
 * Checks the two ways of writing text at the cursor. SAY draws control bytes as cells and runs on
 * from row 24 to row 0, while CONSOLE_OUT acts on them, scrolls at the bottom and can be switched
 * off. Both start where SET_POS or the last output left the cursor, so the order of calls inside a
 * test matters.
 */
#include "screen_fixture.h"

namespace quarnel::testing {
namespace {

void expect_cursor(int row, int col) {
  EXPECT_EQ(ROW(), row);
  EXPECT_EQ(COL(), col);
}

TEST_F(ScreenTest, SayWrapsToTheNextRowWithoutScrolling) {
  SET_COLOR("W/B");
  SET_POS(24, 0);
  // The 80 x fill row 24 and the 20 y go on at row 0, which leaves the cursor at (0, 20).
  SAY(std::string(80, 'x') + std::string(20, 'y'));
  EXPECT_EQ(screen().row_text(24), std::string(80, 'x'));
  EXPECT_EQ(screen().text_at(0, 0, 21), std::string(20, 'y') + " ") << screen_text();
  EXPECT_EQ(screen().attr(0, 19), 0x17);
  EXPECT_EQ(screen().attr(0, 20), 0x07);
  expect_cursor(0, 20);
}

TEST_F(ScreenTest, SayCursorAfterTheLastColumn) {
  SET_POS(5, 75);
  // 75 + 5 is column 80, so the cursor moves on to the start of row 6; after row 24 it has no such
  // row.
  SAY("abcde");
  expect_cursor(6, 0);
  SET_POS(24, 75);
  SAY("abcde");
  expect_cursor(24, 79);  // stays on the last cell
  SET_POS(3, 10);
  SAY("");
  expect_cursor(3, 10);
}

TEST_F(ScreenTest, SayDrawsControlBytesAndTextForms) {
  SET_POS(2, 0);
  SAY(std::string("\a\r\n\b", 4));
  EXPECT_EQ(screen().text_at(2, 0, 4), std::string("\a\r\n\b", 4));
  EXPECT_EQ(display.beeps, 0);
  SET_POS(3, 0);
  SAY(true);
  SAY(Value::number(4.5, 6, 2));
  EXPECT_EQ(screen().text_at(3, 0, 7), "T  4.50");
  SET_POS(4, 0);
  SAY(Date{julian_day(1994, 3, 7)});
  EXPECT_EQ(screen().text_at(4, 0, 8), "03/07/94");
}

TEST_F(ScreenTest, SetPosOutsideTheScreenIsIgnored) {
  SET_POS(7, 9);
  // Each pair has one bad coordinate, and the good one must not be stored alone.
  for (auto [r, c] : std::vector<std::pair<Value, Value>>{{25, 0}, {0, 80}, {-1, 0}, {0, -1}, {"1", 1}, {Value(), 1}}) {
    SET_POS(r, c);
    expect_cursor(7, 9);
  }
  SET_POS(24.9, 79.5);  // fractions are dropped
  expect_cursor(24, 79);
}

TEST_F(ScreenTest, ClearEolBlanksToTheEndOfTheRow) {
  pattern();
  SET_COLOR("W/B");
  SET_POS(4, 70);
  CLEAR_EOL();
  EXPECT_EQ(screen().text_at(4, 69, 11), "v          ");
  EXPECT_EQ(screen().attr(4, 69), 4);
  EXPECT_EQ(screen().attr(4, 79), 0x17);
  EXPECT_EQ(screen().chr(5, 0), 'f');
  expect_cursor(4, 70);
}

TEST_F(ScreenTest, ConsoleOutScrollsAtTheBottomRight) {
  pattern();
  SET_POS(24, 78);
  // a and b fill row 24, which moves up to row 23, and c lands in column 0 of the new blank row.
  CONSOLE_OUT("abc");
  EXPECT_EQ(screen().text_at(23, 78, 2), "ab");
  EXPECT_EQ(screen().chr(0, 0), 'b');  // row 1 moved up
  EXPECT_EQ(screen().chr(24, 0), 'c');
  EXPECT_EQ(screen().text_at(24, 1, 79), std::string(79, ' '));
  EXPECT_EQ(screen().attr(24, 1), 0x07);
  expect_cursor(24, 1);
}

TEST_F(ScreenTest, ConsoleOutControlBytes) {
  SET_POS(3, 0);
  // Marks row 3 so that the scroll further down can be seen: the x ends on row 2.
  CONSOLE_OUT("x");
  SET_POS(3, 79);
  CONSOLE_OUT("y");  // wraps to the next row
  expect_cursor(4, 0);
  CONSOLE_OUT("\b");  // back to column 79 of the row above, blanked
  expect_cursor(3, 79);
  EXPECT_EQ(screen().chr(3, 79), ' ');
  // a fills column 79 and wraps, b lands at (4, 0), and the carriage return goes back to column 0
  // without changing the row.
  CONSOLE_OUT("ab\r");
  expect_cursor(4, 0);
  CONSOLE_OUT("\n\a");
  expect_cursor(5, 0);
  EXPECT_EQ(display.beeps, 1);
  EXPECT_EQ(screen().chr(5, 0), ' ');  // the bell draws nothing

  SET_POS(0, 0);
  CONSOLE_OUT("\b");
  expect_cursor(0, 0);

  screen().put(0, 0, 'T', 7);
  SET_POS(24, 5);
  CONSOLE_OUT("\n");  // line feed on the last row scrolls
  expect_cursor(24, 5);
  EXPECT_EQ(screen().chr(2, 0), 'x');

  // Logicals come out as .F. here, where SAY draws a single letter.
  CONSOLE_OUT(false);
  EXPECT_EQ(screen().text_at(24, 5, 3), ".F.");
  CONSOLE_NEWLINE();
  expect_cursor(24, 0);
}

TEST_F(ScreenTest, ConsoleSwitchAndCursorSwitch) {
  SET_CONSOLE(false);
  CONSOLE_OUT("abc");
  CONSOLE_NEWLINE();
  EXPECT_EQ(screen().chr(0, 0), ' ');
  expect_cursor(0, 0);
  SAY("q");  // other output is not affected
  EXPECT_EQ(screen().chr(0, 0), 'q');
  SET_CONSOLE(true);
  CONSOLE_OUT("z");
  EXPECT_EQ(screen().chr(0, 1), 'z');

  EXPECT_TRUE(cursor_shown());
  SET_CURSOR(false);
  EXPECT_FALSE(cursor_shown());
  screen().refresh();
  EXPECT_EQ(display.updates, 1);
}

}  // namespace
}  // namespace quarnel::testing
