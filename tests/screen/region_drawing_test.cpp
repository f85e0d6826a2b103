/*
 * Checks the calls that draw or change a rectangle of the screen: boxes, blanking and scrolling.
 * Tests that need known content lay down the pattern first, whose letters and attributes tell
 * which row a cell came from. The calls differ on bad input: boxes clamp numbers past the edges
 * and raise an error for wrong kinds, while SCROLL silently leaves the screen alone. Boxes also
 * move the cursor to the cell inside their top left corner, if that is on the screen.
 */
#include "screen_fixture.h"

namespace quarnel::testing {
namespace {

// The ninth character of a frame string is the fill; with eight the inside keeps its cells.
const std::string kSingleFill = kSingleFrame + " ";

TEST_F(ScreenTest, DrawBoxWithAndWithoutFill) {
  for (bool fill : {true, false}) {
    pattern();
    SET_COLOR("W/B");
    DRAW_BOX(3, 1, 19, 78, fill ? kSingleFill : kSingleFrame);
    const Screen& s = screen();
    EXPECT_EQ(s.text_at(3, 1, 78), "\xDA" + std::string(76, '\xC4') + "\xBF");
    EXPECT_EQ(s.text_at(19, 1, 78), "\xC0" + std::string(76, '\xC4') + "\xD9");
    for (int r = 4; r <= 18; ++r) {
      EXPECT_EQ(s.chr(r, 1), 0xB3);
      EXPECT_EQ(s.chr(r, 78), 0xB3);
      EXPECT_EQ(s.attr(r, 78), 0x17);
      for (int c = 2; c <= 77; ++c) {
        // Without fill the pattern must survive, attribute included. ASSERT stops at the first
        // wrong cell instead of reporting up to 15 * 76 = 1140 of them.
        ASSERT_EQ(s.chr(r, c), fill ? ' ' : 'a' + (r + c) % 26) << r << "," << c;
        ASSERT_EQ(s.attr(r, c), fill ? 0x17 : r);
      }
    }
    EXPECT_EQ(s.chr(2, 1), 'a' + 3);  // outside untouched
    EXPECT_EQ(s.chr(3, 0), 'a' + 3);
    EXPECT_EQ(s.chr(3, 79), 'a' + 82 % 26);
    EXPECT_EQ(ROW(), 4);
    EXPECT_EQ(COL(), 2);
  }
}

TEST_F(ScreenTest, DrawBoxShapesAndClamps) {
  struct Case {
    int top, left, bottom, right;
    std::string frame;
    std::vector<std::string> rows;  // rows 0.. of columns 0-5
  };
  // A frame string runs clockwise from the top left corner: A, top B, C, right D, E, bottom F, G,
  // left H, then the fill I.
  const Case cases[] = {
      {0, 0, 2, 4, "ABCDEFGH", {"ABBBC.", "H...D.", "GFFFE.", "......"}},
      {0, 0, 2, 4, "AB", {"ABBBB.", "B...B.", "BBBBB.", "......"}},  // last repeats, no fill
      {0, 0, 2, 4, "", {"     .", "     .", "     .", "......"}},    // blanks, fill too
      {0, 0, 3, 3, "ABCDEFGHI", {"ABBC..", "HIID..", "HIID..", "GFFE.."}},
      {1, 1, 1, 4, "ABCDEFGH", {"......", ".BBBB.", "......"}},            // one row: top edge
      {0, 2, 2, 2, "ABCDEFGH", {"..D...", "..D...", "..D...", "......"}},  // one column
      {30, 90, 1, 3, "ABCDEFGH", {"ABBC..", "GFFE..", "......"}},          // top and left become 0
      {4, 3, 2, 5, "ABCDEFGH", {"......", "......", "......"}},            // bottom above top
      {0, 4, 1, 2, "ABCDEFGH", {"......", "......"}},
  };
  for (const Case& c : cases) {
    // Dots show which cells a case leaves alone, since no frame string holds one.
    for (int r = 0; r <= kMaxRow; ++r) screen().fill(r, 0, r, kMaxCol, '.', 7);
    DRAW_BOX(c.top, c.left, c.bottom, c.right, c.frame);
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(screen().text_at(static_cast<int>(r), 0, 6), c.rows[r])
          << c.top << "," << c.left << "," << c.bottom << "," << c.right << " \"" << c.frame << "\" row " << r;
  }
}

TEST_F(ScreenTest, DrawBoxClampsBottomRightAndKeepsTheCursorOnTheScreen) {
  SET_POS(5, 5);
  // The box is cut to row 24, columns 70-79, so it is a single row drawn as top edge. Its cursor
  // position would be (25, 71), so the cursor stays.
  DRAW_BOX(24, 70, 99, 99, "ABCDEFGH");
  EXPECT_EQ(screen().text_at(24, 70, 10), "BBBBBBBBBB");
  EXPECT_EQ(ROW(), 5);  // row 25 is off the screen
  // Cut to column 79 alone; the cursor position (11, 80) is off the screen again.
  DRAW_FRAME(10, 79, 12, 200);
  EXPECT_EQ(screen().chr(11, 79), 0xB3);
  EXPECT_EQ(ROW(), 5);
  DRAW_FRAME_DOUBLE(0, 0, 1, 1);
  EXPECT_EQ(screen().text_at(0, 0, 2), "\xC9\xBB");
  EXPECT_EQ(screen().text_at(1, 0, 2), "\xC8\xBC");
  EXPECT_EQ(ROW(), 1);
  EXPECT_EQ(COL(), 1);
}

TEST_F(ScreenTest, ClearRegionBlanksEdgesIncluded) {
  pattern();
  SET_COLOR("N/W");
  CLEAR_REGION(2, 3, 4, 6);
  for (int r = 2; r <= 4; ++r) {
    EXPECT_EQ(screen().text_at(r, 3, 4), "    ");
    EXPECT_EQ(screen().attr(r, 6), 0x70);
  }
  EXPECT_NE(screen().chr(2, 7), ' ');
}

TEST_F(ScreenTest, BoxesRaiseForWrongKindsAndDrawNothing) {
  record_errors();
  pattern();
  // Each call has one argument of the wrong kind, and SystemExit comes after the handler has
  // recorded the error.
  EXPECT_THROW(DRAW_BOX(1, 1, 5, "5", kSingleFrame), SystemExit);
  EXPECT_THROW(DRAW_BOX(1, 1, 5, 5, Value(3)), SystemExit);
  EXPECT_THROW(DRAW_FRAME(Value(), 1, 5, 5), SystemExit);
  EXPECT_THROW(DRAW_FRAME_DOUBLE(1, true, 5, 5), SystemExit);
  EXPECT_THROW(CLEAR_REGION(1, 1, 5, Value()), SystemExit);
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0].info, "type mismatch");
  EXPECT_EQ(errors[0].model, "DRAW_BOX");
  EXPECT_EQ(errors[4].model, "CLEAR_REGION");
  EXPECT_EQ(screen().chr(1, 1), 'a' + 2);
  EXPECT_EQ(screen().chr(3, 3), 'a' + 6);
}

TEST_F(ScreenTest, ClearScreenPollsThenBlanks) {
  int polls = 0;
  // The hook refers to polls on this stack frame, so it is taken off again before the test ends.
  runtime().set_loop_edge_hook([&] {
    ++polls;
    EXPECT_EQ(screen().chr(0, 0), 'a');  // the poll comes first
  });
  pattern();
  SET_COLOR("W/B");
  SET_POS(9, 9);
  CLEAR_SCREEN();
  runtime().set_loop_edge_hook(nullptr);
  EXPECT_EQ(polls, 1);
  for (int r = 0; r <= kMaxRow; ++r) EXPECT_EQ(screen().row_text(r), std::string(80, ' '));
  EXPECT_EQ(screen().attr(24, 79), 0x17);
  EXPECT_EQ(ROW(), 0);
  EXPECT_EQ(COL(), 0);
}

TEST_F(ScreenTest, ScrollMovesTheRegion) {
  pattern();
  SET_COLOR("W/B");
  // A positive count moves rows up: (2, 3) takes the cell of (3, 3), 'a' + 6 or g, with its
  // attribute 3. Row 5 is freed and gets the current colour.
  SCROLL(2, 3, 5, 6, 1);
  EXPECT_EQ(screen().text_at(2, 3, 4), "ghij");
  EXPECT_EQ(screen().text_at(3, 3, 4), "hijk");
  EXPECT_EQ(screen().attr(2, 3), 3);
  EXPECT_EQ(screen().text_at(4, 3, 4), "ijkl");
  EXPECT_EQ(screen().text_at(5, 3, 4), "    ");
  EXPECT_EQ(screen().attr(5, 3), 0x17);
  EXPECT_EQ(screen().text_at(2, 2, 1), "e");  // outside untouched
  EXPECT_EQ(screen().text_at(2, 7, 1), "j");

  pattern();
  // Down by two: row 4 takes row 2, whose column 3 is 'a' + 5, an f.
  SCROLL(2, 3, 5, 6, -2);
  EXPECT_EQ(screen().text_at(2, 3, 4), "    ");
  EXPECT_EQ(screen().text_at(3, 3, 4), "    ");
  EXPECT_EQ(screen().text_at(4, 3, 4), "fghi");
  EXPECT_EQ(screen().text_at(5, 3, 4), "ghij");

  pattern();
  // A count of 0 blanks the region instead of moving nothing.
  SCROLL(2, 3, 5, 6, 0);
  EXPECT_EQ(screen().text_at(3, 3, 4), "    ");
}

TEST_F(ScreenTest, ScrollEdgeCases) {
  pattern();
  SCROLL(0, 0, 24, 79, 30);
  for (int r = 0; r <= kMaxRow; ++r) EXPECT_EQ(screen().row_text(r), std::string(80, ' '));

  // Edges past the screen, reversed edges, a negative top and wrong kinds: none is clamped, and
  // none raises an error as in the box calls.
  const std::vector<std::vector<Value>> untouched = {
      {0, 0, 24, 80, 1},  {0, 0, 25, 79, 1},       {5, 0, 4, 79, 1},    {0, 5, 24, 4, 1},
      {-1, 0, 24, 79, 1}, {0, 0, 24, 79, Value()}, {0, 0, "24", 79, 1}, {Value(), 0, 24, 79, 1}};
  for (const auto& a : untouched) {
    pattern();
    SCROLL(a[0], a[1], a[2], a[3], a[4]);
    EXPECT_EQ(screen().chr(0, 0), 'a');
    EXPECT_EQ(screen().chr(24, 79), 'a' + 103 % 26);
  }

  pattern();
  SCROLL(7, 0, 7, 79, -1);  // one row: blanked
  EXPECT_EQ(screen().row_text(7), std::string(80, ' '));
  EXPECT_EQ(screen().chr(8, 0), 'i');
}

}  // namespace
}  // namespace quarnel::testing
