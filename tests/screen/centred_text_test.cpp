/*
 * Checks centred output and the recolouring of screen rectangles, mostly by reading back
 * characters and attributes. CENTERIT writes at a computed column under the same rules as other
 * output, while CHGATTR changes attribute bytes and leaves the characters alone. chgattr_work
 * holds the address arithmetic and the argument checks apart from the screen, so segments and
 * pages can be tested without one.
 */
#include "screen/centred_text.h"

#include "screen_fixture.h"

namespace quarnel::testing {
namespace {

TEST_F(ScreenTest, CenteritColumns) {
  struct Case {
    int length, adjust, column;
  };
  // The column is half of what 80 leaves over, rounded toward zero, plus the adjustment: 41
  // characters leave 39, so 19, and 21 with an adjustment of 2. 81 characters leave -1, which
  // rounds to column 0, whereas 82 would give -1.
  const Case cases[] = {{80, 0, 0},  {41, 2, 21},  {41, 0, 19}, {42, 0, 19},
                        {23, 0, 28}, {10, -35, 0}, {81, 0, 0},  {2, 1, 40}};
  for (const Case& c : cases) {
    screen().start(true);
    CENTERIT(12, std::string(c.length, 'x'), c.adjust);
    EXPECT_EQ(screen().chr(12, c.column), 'x') << c.length << " " << c.adjust;
    if (c.column > 0) {
      EXPECT_EQ(screen().chr(12, c.column - 1), ' ') << c.length;
    }
  }
}

TEST_F(ScreenTest, CenteritUsesTheStandardColourAndTheCursorRule) {
  SET_COLOR("GR+/B");
  SET_POS(3, 4);
  // The text starts at the cursor in column 4, so 76 of the 82 characters fill row 3 and 6 run on
  // into row 4. That leaves the cursor at 4,6, where the next call writes.
  CENTERIT(12, std::string(82, 'y'), 0);  // column -1: the position is ignored
  EXPECT_EQ(screen().chr(3, 4), 'y');
  EXPECT_EQ(screen().attr(3, 4), 0x1E);
  CENTERIT(30, "z", 0);  // row 30 likewise
  EXPECT_EQ(screen().chr(4, 6), 'z');
}

TEST_F(ScreenTest, CenteritWithoutTextIsAnExpressionError) {
  std::vector<HandlerCall> calls;
  runtime().set_handler("EXPR_ERROR", [&](const HandlerCall& c) {
    calls.push_back(c);
    return false;
  });
  EXPECT_THROW(CENTERIT(3, 5, 0), SystemExit);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].info, "type mismatch");
  EXPECT_EQ(screen().row_text(3), std::string(80, ' '));
}

std::vector<Value> nums(std::initializer_list<int> v) { return std::vector<Value>(v.begin(), v.end()); }

TEST_F(ScreenTest, ChgattrChangesOnlyAttributes) {
  pattern();
  // The arguments are top, left, bottom, right, foreground and background, with both corners
  // included. The attribute is background * 16 + foreground, so 15 and 7 further down give 0x7F.
  CHGATTR(nums({2, 3, 4, 10, 6, 0}));
  for (int r = 0; r <= kMaxRow; ++r)
    for (int c = 0; c <= kMaxCol; ++c) {
      const bool in = r >= 2 && r <= 4 && c >= 3 && c <= 10;
      ASSERT_EQ(screen().attr(r, c), in ? 0x06 : r) << r << "," << c;
      ASSERT_EQ(screen().chr(r, c), 'a' + (r + c) % 26);
    }

  pattern();
  CHGATTR(nums({24, 79, 24, 79, 15, 7}));  // one cell
  EXPECT_EQ(screen().attr(24, 79), 0x7F);
  EXPECT_EQ(screen().attr(24, 78), 24);
  EXPECT_EQ(screen().attr(23, 79), 23);

  pattern();
  // 257 counts as 1, 270 as 14 and 513 as 1, so cell 1,1 gets 0x1E.
  CHGATTR(nums({256 + 1, 1, 1, 1, 256 + 14, 512 + 1}));  // only the low 8 bits count
  EXPECT_EQ(screen().attr(1, 1), 0x1E);
}

TEST_F(ScreenTest, ChgattrCallsThatChangeNothing) {
  // Each list breaks one rule: a count other than six, a row past 24 or a column past 79, a
  // foreground above 15 or a background above 7, a negative row, or a bottom or right edge before
  // its opposite.
  const std::vector<std::vector<Value>> calls = {
      nums({1, 1, 2, 2, 7}),     nums({1, 1, 2, 2, 7, 0, 0}), nums({1, 1, 25, 2, 7, 0}), nums({1, 1, 2, 80, 7, 0}),
      nums({1, 1, 2, 2, 16, 0}), nums({1, 1, 2, 2, 7, 8}),    nums({-1, 1, 2, 2, 7, 0}), nums({25, 1, 2, 2, 7, 0}),
      nums({1, 80, 2, 2, 7, 0}), nums({5, 5, 4, 6, 7, 0}),    nums({5, 5, 6, 4, 7, 0}),  {},
  };
  for (const auto& args : calls) {
    pattern();
    const std::string before = SAVESCREEN();
    CHGATTR(args);
    EXPECT_EQ(SAVESCREEN(), before) << args.size() << " arguments";
  }
}

TEST(Chgattr, VideoSegmentAndPageOffset) {
  const auto args = std::vector<Value>{2, 3, 4, 10, 6, 1};
  auto colour = chgattr_work(args, 3, 0);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->segment, 0xB800);
  // A row takes 160 bytes and a cell two, the attribute being the second, so row 2, column 3 is at
  // 327.
  EXPECT_EQ(colour->start, 2u * 160 + 3 * 2 + 1);
  EXPECT_EQ(colour->attribute, 0x16);
  EXPECT_EQ(colour->width, 8);
  // After 8 cells, or 16 bytes, 144 bytes remain to the same column of the next row.
  EXPECT_EQ(colour->row_skip, 160 - 16);
  auto mono = chgattr_work(args, 7, 0);
  EXPECT_EQ(mono->segment, 0xB000);
  auto page1 = chgattr_work(args, 3, 1);
  EXPECT_EQ(page1->start, colour->start + 4096);
  EXPECT_FALSE(chgattr_work(std::vector<Value>{2, 3, 4, 10, 6, 8}, 3, 0));
}

}  // namespace
}  // namespace quarnel::testing
