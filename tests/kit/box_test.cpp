/*
 * Draws and removes the kit's boxes on a headless screen and compares the result cell by cell.
 * MAKEBOX returns a string handle with the earlier colours, the saved region and its image, and
 * UNBOX restores screen and colours from it. BXX, XBXX and IMBOX are also called directly, for
 * frames, clipping and the order of the animation. Attributes serve as markers: a test paints the
 * background in one, draws in another, and compares the cells found with the rectangle expected.
 * Screen and colours are shared state behind free functions, so tests set the fill and colours
 * they depend on.
 */
#include "kit/box.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "kit/colour_scheme.h"
#include "runtime/runtime.h"
#include "screen/screen.h"
#include "support/headless_system.h"

namespace quarnel {
namespace {

using Cell = std::pair<int, int>;
// Clockwise from the top left corner: corner, top, corner, right side, corner, bottom, corner,
// left side. The ninth character fills the inside.
const std::string kFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";

// A screen where every cell differs from its neighbours, so a wrong restore shows.
void fill_pattern() {
  for (int r = 0; r <= kMaxRow; ++r)
    for (int c = 0; c <= kMaxCol; ++c)
      screen().put(r, c, static_cast<std::uint8_t>('A' + (r * 7 + c) % 26), static_cast<std::uint8_t>((r + c) % 7 + 1));
}

void fill(std::uint8_t ch, std::uint8_t attribute) {
  for (int r = 0; r <= kMaxRow; ++r)
    for (int c = 0; c <= kMaxCol; ++c) screen().put(r, c, ch, attribute);
}

std::set<Cell> cells_with_attribute(std::uint8_t attribute) {
  std::set<Cell> out;
  for (int r = 0; r <= kMaxRow; ++r)
    for (int c = 0; c <= kMaxCol; ++c)
      if (screen().attr(r, c) == attribute) out.insert({r, c});
  return out;
}

// Both corners are inclusive, as in the box calls, so the same four numbers serve for drawing and
// for checking.
std::set<Cell> rectangle(int top, int left, int bottom, int right) {
  std::set<Cell> out;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) out.insert({r, c});
  return out;
}

std::set<Cell> joined(std::set<Cell> a, const std::set<Cell>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

class BoxTest : public ::testing::Test {
 protected:
  testing::HeadlessSystem sys;
};

TEST_F(BoxTest, MessageBoxHandleColoursFrameAndShadow) {
  INITSUP();
  fill(' ', 0x1E);
  std::string before = SETCOLOR();
  auto video = screen().video();
  std::string handle = MAKEBOX(8, 30, 12, 48, *runtime().find_variable("C_POPCOL"));

  // Head, region rows 8-13 and columns 29-48 (shadow lower left), image of that region.
  EXPECT_EQ(handle.substr(0, 30), ADDSPACE(before, 30));
  // Four numbers of two characters each, padded with a blank: top 8, left 29, bottom 13, right 48.
  EXPECT_EQ(handle.substr(30, 8), " 8291348");
  // 30 characters of colours and 8 of region come before the image, which takes two bytes a cell,
  // character then attribute: 38 + 6 * 20 * 2 = 278.
  EXPECT_EQ(handle.size(), 38u + 6 * 20 * 2);
  EXPECT_EQ(handle.substr(38, 2), "\x20\x1E");

  // The parts C_POPCOL leaves empty read back as N.
  EXPECT_EQ(SETCOLOR(), "N/BG,N/W,N,N,BG+/N");
  EXPECT_EQ(cells_with_attribute(0x30), rectangle(8, 30, 12, 48));
  // The shadow is the box moved one row down and one column left, less what the box covers: column
  // 29 in rows 9-13 and row 13 up to column 47, not 48.
  std::set<Cell> shadow = rectangle(9, 29, 13, 29);
  for (int c = 30; c <= 47; ++c) shadow.insert({13, c});
  EXPECT_EQ(cells_with_attribute(0x07), shadow);
  EXPECT_EQ(screen().text_at(8, 30, 3), "\xDA\xC4\xC4");
  EXPECT_EQ(screen().text_at(12, 46, 3), "\xC4\xC4\xD9");
  EXPECT_EQ(screen().text_at(10, 30, 3), "\xB3  ");
  EXPECT_EQ(screen().chr(10, 48), 0xB3);
  EXPECT_EQ(screen().chr(12, 30), 0xC0);
  EXPECT_EQ(screen().chr(8, 48), 0xBF);

  EXPECT_EQ(UNBOX(handle), "");
  EXPECT_EQ(SETCOLOR(), before);
  EXPECT_EQ(screen().video(), video);
}

TEST_F(BoxTest, ColourThatIsNotTextDrawsInTheCurrentStandardColours) {
  SETCOLOR("W/B,GR+/R");
  std::string handle = MAKEBOX(2, 2, 6, 20, Value(5));
  // W/B is 0x17: the background, blue, in the high digit and the foreground, white, in the low
  // one.
  EXPECT_EQ(screen().attr(4, 10), 0x17);
  EXPECT_EQ(SETCOLOR(), "W/B,GR+/R,N,N,GR+/R");
  UNBOX(handle);
  EXPECT_EQ(SETCOLOR(), "W/B,GR+/R,N,N,GR+/R");
}

TEST_F(BoxTest, NestedBoxesRestoreScreenAndColoursInReverseOrder) {
  INITSUP();
  fill_pattern();
  SETCOLOR("W/B,GR+/R,,,W/N");
  const std::string outer_colours = SETCOLOR();
  const auto outer_video = screen().video();
  std::string a = MAKEBOX(3, 5, 15, 60, "N/BG,N/W");
  // The text is written after the first box was made, so only the image in a later handle can
  // bring it back. The third box covers the whole screen and its handle has to.
  SET_POS(5, 7);
  SAY("inside the first box");
  const std::string inner_colours = SETCOLOR();
  const auto inner_video = screen().video();
  std::string b = MAKEBOX(10, 40, 20, 75, "W+/R", 3);
  std::string c = MAKEBOX(0, 0, 24, 79, "GR+/B", 9);
  UNBOX(c);
  UNBOX(b);
  EXPECT_EQ(SETCOLOR(), inner_colours);
  EXPECT_EQ(screen().video(), inner_video);
  UNBOX(a);
  EXPECT_EQ(SETCOLOR(), outer_colours);
  EXPECT_EQ(screen().video(), outer_video);
}

TEST_F(BoxTest, SavedRegionAndShadowForEachPosition) {
  INITSUP();
  runtime().assign_variable("C_XPLODE", Value(false));
  // Positions lie as on a numeric keypad: 1 is lower left, 3 lower right, 7 upper left, 9 upper
  // right, and 0 means no shadow. The region grows by one row and one column on the shadow's side:
  // position 7 turns 5,10,10,20 into 4,9,10,20.
  const struct {
    int position;
    const char* region;
    std::set<Cell> shadow;
  } cases[] = {
      {0, " 5101020", {}},
      {1, " 5 91120", joined(rectangle(6, 9, 11, 9), rectangle(11, 10, 11, 19))},
      {3, " 5101121", joined(rectangle(6, 21, 11, 21), rectangle(11, 11, 11, 21))},
      {7, " 4 91020", joined(rectangle(4, 9, 4, 19), rectangle(5, 9, 9, 9))},
      {9, " 4101021", joined(rectangle(4, 11, 4, 21), rectangle(5, 21, 9, 21))},
  };
  for (const auto& c : cases) {
    fill('.', 0x11);
    std::string handle = MAKEBOX(5, 10, 10, 20, "N/W", c.position);
    EXPECT_EQ(handle.substr(30, 8), c.region) << c.position;
    EXPECT_EQ(cells_with_attribute(0x07), c.shadow) << c.position;
    EXPECT_EQ(cells_with_attribute(0x70), rectangle(5, 10, 10, 20)) << c.position;
    UNBOX(handle);
    // All 25 * 80 = 2000 cells have the background again, so no shadow cell was left behind.
    EXPECT_EQ(cells_with_attribute(0x11).size(), 2000u) << c.position;
  }
}

TEST_F(BoxTest, SavedRegionStopsAtTheScreenEdges) {
  INITSUP();
  std::string handle = MAKEBOX(20, 0, 24, 79, "N/W", 1);
  // The shadow would need column -1 and row 25; the saved region stops at column 0 and row 24.
  EXPECT_EQ(handle.substr(30, 8), "20 02479");
  UNBOX(handle);
  handle = MAKEBOX(0, 70, 3, 79, "N/W", 9);
  EXPECT_EQ(handle.substr(30, 8), " 070 379");
  UNBOX(handle);
}

TEST_F(BoxTest, ExplodeAndPlainDrawingFollowTheScheme) {
  INITSUP();
  std::string handle = MAKEBOX(8, 30, 12, 48, "N/W");
  EXPECT_EQ(sys.display.pauses.size(), 2u);
  UNBOX(handle);
  runtime().assign_variable("C_XPLODE", Value(false));
  // The list still holds the pauses of the first box, which would hide whether the second one
  // paused.
  sys.display.pauses.clear();
  MAKEBOX(8, 30, 12, 48, "N/W");
  EXPECT_TRUE(sys.display.pauses.empty());
}

TEST_F(BoxTest, BxxUsesTheBottomEdgeTwiceAndXbxxEachOwn) {
  // Nine different characters show which one lands where; with kFrame, whose opposite edges are
  // alike, the two functions would look the same. BXX draws the top with the bottom's 6 and the
  // left side with the right's 4, where XBXX takes 2 and 8.
  const std::string frame = "12345678.";
  fill(' ', 0x07);
  BXX(2, 2, 5, 8, 0x1F, 0, 7, frame);
  EXPECT_EQ(screen().text_at(2, 2, 7), "1666663");
  EXPECT_EQ(screen().text_at(3, 2, 7), "4.....4");
  EXPECT_EQ(screen().text_at(5, 2, 7), "7666665");
  XBXX(10, 2, 13, 8, 0x1F, 0, 7, frame, 0);
  EXPECT_EQ(screen().text_at(10, 2, 7), "1222223");
  EXPECT_EQ(screen().text_at(11, 2, 7), "8.....4");
  EXPECT_EQ(screen().text_at(13, 2, 7), "7666665");
  EXPECT_EQ(cells_with_attribute(0x1F), joined(rectangle(2, 2, 5, 8), rectangle(10, 2, 13, 8)));
}

TEST_F(BoxTest, FrameWithoutFillKeepsTheCharactersInside) {
  fill('x', 0x07);
  // Eight characters, so there is no ninth to fill with: the inside keeps its text but still takes
  // the box's attribute.
  BXX(2, 2, 5, 8, 0x1F, 0, 7, std::string("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"));
  EXPECT_EQ(screen().text_at(3, 2, 7), "\xB3xxxxx\xB3");
  XBXX(10, 2, 13, 8, 0x1F, 0, 7, std::string("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"), 0);
  EXPECT_EQ(screen().text_at(11, 2, 7), "\xB3xxxxx\xB3");
  EXPECT_EQ(screen().attr(11, 5), 0x1F);
  // An empty frame is the kit's default, fill included.
  BXX(15, 2, 18, 8, 0x1F, 0, 7, "");
  EXPECT_EQ(screen().text_at(16, 2, 7), "\xB3     \xB3");
}

TEST_F(BoxTest, XbxxClampsToTheScreen) {
  fill(' ', 0x07);
  XBXX(20, 70, 30, 75, 0x1F, 0, 7, kFrame, 0);
  EXPECT_EQ(cells_with_attribute(0x1F), rectangle(20, 70, 24, 75));
  fill(' ', 0x07);
  // A right column smaller than the left one does not give an empty box: the box runs to the last
  // column, 79.
  XBXX(3, 70, 6, 40, 0x1F, 0, 7, kFrame, 0);
  EXPECT_EQ(cells_with_attribute(0x1F), rectangle(3, 70, 6, 79));
}

TEST_F(BoxTest, BoxesPastTheScreenEdgeWriteOnlyInsideIt) {
  // The shadow and edges fall outside; only the cells on the screen change.
  fill(' ', 0x07);
  BXX(22, -1, 26, 80, 0x1F, 1, 0x40, kFrame);
  EXPECT_EQ(cells_with_attribute(0x1F), rectangle(22, 0, 24, 79));
  EXPECT_EQ(screen().chr(22, 0), 0xC4);  // the top edge; the corner is off the screen
  XBXX(-3, -5, 2, 100, 0x2F, 3, 0x40, kFrame, 50);
  EXPECT_EQ(cells_with_attribute(0x2F), rectangle(0, 0, 2, 79));
  BXX(0, 0, 1000000, 1000000, 0x3F, 9, 7, kFrame);
  EXPECT_EQ(cells_with_attribute(0x3F).size(), 2000u);
  // The image has 100 bytes, enough for 50 cells, against a far larger rectangle. No expectation
  // follows; the call only has to return.
  IMBOX(-40000, -40000, 40000, 40000, std::string(100, 'z'), 20);
}

// At each pause of the explode, the painted cells are one whole rectangle: the first
// growth along the longer side, then one ring more per pause.
TEST_F(BoxTest, ExplodeOrder) {
  // The last ring is painted after the last pause, so the full box is missing here. Rows 8-12
  // start as row 10 alone, then 9-11, then the whole. With an even size, as in 5-8, the last step
  // adds only the bottom row and right column.
  const struct {
    int top, left, bottom, right;
    std::vector<std::tuple<int, int, int, int>> at_pauses;
  } cases[] = {
      {8, 30, 12, 48, {{10, 32, 10, 46}, {9, 31, 11, 47}}},
      {2, 10, 20, 14, {{4, 12, 18, 12}, {3, 11, 19, 13}}},
      {5, 5, 8, 8, {{6, 6, 6, 6}, {5, 5, 7, 7}}},
  };
  for (const auto& c : cases) {
    fill(' ', 0x07);
    std::vector<std::set<Cell>> seen;
    sys.display.on_pause = [&] { seen.push_back(cells_with_attribute(0x5E)); };
    XBXX(c.top, c.left, c.bottom, c.right, 0x5E, 0, 7, kFrame, 50);
    // The hook refers to `seen`, which ends with this turn of the loop; a later pause would write
    // to a dead vector.
    sys.display.on_pause = nullptr;
    // Has to stop the test on a mismatch, since the loop below indexes `at_pauses` by the size of
    // `seen`.
    ASSERT_EQ(seen.size(), c.at_pauses.size()) << c.top;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      auto [t, l, b, r] = c.at_pauses[i];
      EXPECT_EQ(seen[i], rectangle(t, l, b, r)) << c.top << " pause " << i;
    }
    EXPECT_EQ(cells_with_attribute(0x5E), rectangle(c.top, c.left, c.bottom, c.right));
  }
}

// One cell per pause: the next top row, the next bottom row, then the next left and
// right columns over the full height, closing in until no row is left.
TEST_F(BoxTest, ImplodeOrder) {
  fill('.', 0x07);
  std::string image;
  for (int i = 0; i < 4 * 5; ++i) image += "#\x4F";
  std::vector<Cell> order;
  sys.display.on_pause = [&] {
    auto restored = cells_with_attribute(0x4F);
    ASSERT_EQ(restored.size(), 1u);
    order.push_back(*restored.begin());
    // Painted back at once, so that the next pause finds only the cell restored since.
    screen().put(restored.begin()->first, restored.begin()->second, '.', 0x07);
  };
  IMBOX(10, 20, 13, 24, image, 20);
  sys.display.on_pause = nullptr;
  std::vector<Cell> expected;
  auto row = [&](int r) {
    for (int c = 20; c <= 24; ++c) expected.push_back({r, c});
  };
  auto column = [&](int c) {
    for (int r = 10; r <= 13; ++r) expected.push_back({r, c});
  };
  // Rows run the full width and columns the full height, so cells are restored more than once: 4
  // rows of 5 and 4 columns of 4 make 36 pauses for 20 cells. The middle column, 22, has no turn
  // of its own because the rows run out first.
  row(10);
  row(13);
  column(20);
  column(24);
  row(11);
  row(12);
  column(21);
  column(23);
  EXPECT_EQ(order, expected);

  // Without pauses the image simply comes back; a delay of 1 pauses only on rows.
  sys.display.pauses.clear();
  IMBOX(10, 20, 13, 24, image, 0);
  EXPECT_EQ(cells_with_attribute(0x4F), rectangle(10, 20, 13, 24));
  EXPECT_TRUE(sys.display.pauses.empty());
  IMBOX(10, 20, 13, 24, image, 1);
  // 4 rows of 5 cells; the 16 column steps go without a pause.
  EXPECT_EQ(sys.display.pauses.size(), 20u);
}

TEST_F(BoxTest, UnboxOfAPlainImage) {
  fill_pattern();
  auto pattern = screen().video();
  std::string region = SAVESCREEN(3, 4, 9, 30);
  std::string whole = SAVESCREEN();
  fill(' ', 0x07);
  // A plain image carries no region the way a handle does, so the caller passes the coordinates.
  EXPECT_EQ(UNBOX(region, 3, 4, 9, 30), "");
  for (int r = 0; r <= kMaxRow; ++r)
    for (int c = 0; c <= kMaxCol; ++c) {
      bool inside = r >= 3 && r <= 9 && c >= 4 && c <= 30;
      EXPECT_EQ(screen().chr(r, c), inside ? pattern[cell_offset(r, c)] : ' ') << r << "," << c;
    }
  fill(' ', 0x07);
  SETCOLOR("W/R");
  const std::string colours = SETCOLOR();
  UNBOX(whole, Value(true));
  EXPECT_EQ(screen().video(), pattern);
  EXPECT_EQ(SETCOLOR(), colours);  // the plain forms leave the colours alone
}

TEST_F(BoxTest, UnboxSetsTheColourHeadCutAtThirtyCharacters) {
  INITSUP();
  SETCOLOR("W*+/BGR,W*+/BGR,BGR,BGR,W*+/BGR");
  const std::string full = SETCOLOR();
  ASSERT_GT(full.size(), 30u);
  std::string handle = MAKEBOX(5, 5, 10, 30, "N/W");
  EXPECT_EQ(handle.substr(0, 30), full.substr(0, 30));
  UNBOX(handle);
  const std::string restored = SETCOLOR();
  // The head may end in the middle of a colour, so the full setting cannot come back. Setting the
  // same 30 characters by hand gives the value to compare with.
  SETCOLOR(full.substr(0, 30));
  EXPECT_EQ(restored, SETCOLOR());
  // Not a handle at all: nothing happens.
  const std::string colours = SETCOLOR();
  UNBOX("short");
  EXPECT_EQ(SETCOLOR(), colours);
}

TEST_F(BoxTest, AttAndCls) {
  fill('x', 0x07);
  ATT(2, 3, 4, 10, 0x1E);
  EXPECT_EQ(cells_with_attribute(0x1E), rectangle(2, 3, 4, 10));
  EXPECT_EQ(screen().chr(3, 5), 'x');
  ATT(2, 3, 4, 10, 0x1E + 0x100, "#?");
  // Only the first character of the text is used, in columns 3 to 10; the x on either side shows
  // that the neighbours are untouched.
  EXPECT_EQ(screen().text_at(3, 2, 10), "x########x");
  // Top below bottom, then left beyond right: here a reversed rectangle paints nothing, unlike in
  // XBXX.
  ATT(5, 0, 4, 79, 0x70);
  ATT(0, 5, 24, 4, 0x70);
  EXPECT_TRUE(cells_with_attribute(0x70).empty());

  SETCOLOR("W/B");
  EXPECT_EQ(CLS(11, "\xB0"), "");
  EXPECT_EQ(cells_with_attribute(0x0B).size(), 2000u);
  EXPECT_EQ(screen().text_at(24, 0, 80), std::string(80, '\xB0'));
  EXPECT_EQ(screen().row(), 1);
  EXPECT_EQ(screen().col(), 1);
  CLS(0x4E);
  EXPECT_EQ(cells_with_attribute(0x4E).size(), 2000u);
  EXPECT_EQ(screen().text_at(12, 0, 80), std::string(80, ' '));
  // Without an attribute the current colours apply. They are still W/B, 0x17, so the two calls
  // before did not change the setting.
  CLS();
  EXPECT_EQ(cells_with_attribute(0x17).size(), 2000u);
}

TEST(Addspace, PadsOrCuts) {
  EXPECT_EQ(ADDSPACE("abc", 5), "abc  ");
  EXPECT_EQ(ADDSPACE("abcdef", 3), "abc");
  EXPECT_EQ(ADDSPACE("abc", 3), "abc");
  EXPECT_EQ(ADDSPACE("abc", 0), "");
  // A negative length counts as zero.
  EXPECT_EQ(ADDSPACE("abc", -2), "");
}

}  // namespace
}  // namespace quarnel
