/*
 * Checks that SAVESCREEN copies a region as pairs of character and attribute, row by row, and that
 * RESTSCREEN writes such a string back.
 */
#include "screen_fixture.h"

namespace quarnel::testing {
namespace {

TEST_F(ScreenTest, SavescreenRegions) {
  pattern();
  EXPECT_EQ(SAVESCREEN().size(), 4000u);
  EXPECT_EQ(SAVESCREEN(5, 10, 2, 5), std::string("p\x05", 2));  // raised to 5, 10
  // Negative edges become 0. The length is given because row 0 has attribute 0, which would
  // otherwise end the literal early.
  EXPECT_EQ(SAVESCREEN(-3, -3, 0, 1), std::string("a\0b\0", 4));
  EXPECT_EQ(SAVESCREEN(30, 90).size(), 2u);                         // row 24, column 79
  EXPECT_EQ(SAVESCREEN("1", 78, Value(), 79).size(), 25u * 2 * 2);  // not a number: default
  const std::string img = SAVESCREEN(1, 2, 2, 4);
  // The literal is split because a hex escape would take in a following e or f as another digit.
  EXPECT_EQ(img, std::string("d\x01"
                             "e\x01"
                             "f\x01"
                             "e\x02"
                             "f\x02"
                             "g\x02",
                             12));
}

TEST_F(ScreenTest, RestscreenPutsTheImageBack) {
  pattern();
  const std::string img = SAVESCREEN(3, 4, 6, 9);
  SET_COLOR("W/B");
  CLEAR_SCREEN();
  EXPECT_TRUE(RESTSCREEN(10, 20, 13, 25, img));  // any region of the same size
  EXPECT_EQ(SAVESCREEN(10, 20, 13, 25), img);
  EXPECT_EQ(screen().chr(10, 19), ' ');
  EXPECT_EQ(screen().chr(10, 26), ' ');

  EXPECT_FALSE(RESTSCREEN(0, 0, 0, 0, Value()));
  EXPECT_FALSE(RESTSCREEN(0, 0, 0, 0, 5));
  EXPECT_EQ(screen().chr(0, 0), ' ');

  // A with attribute B and C with attribute D fill row 0; nothing is left for row 1.
  EXPECT_TRUE(RESTSCREEN(0, 0, 1, 1, "ABCD"));  // short: as far as it reaches
  EXPECT_EQ(screen().text_at(0, 0, 2), "AC");
  EXPECT_EQ(screen().attr(0, 0), 'B');
  EXPECT_EQ(screen().text_at(1, 0, 2), "  ");
  EXPECT_TRUE(RESTSCREEN(24, 78, 24, 79, std::string(400, 'Z')));  // long: stops at the region
  EXPECT_EQ(screen().text_at(24, 77, 3), " ZZ");
  EXPECT_EQ(screen().text_at(0, 2, 1), " ");
}

}  // namespace
}  // namespace quarnel::testing
