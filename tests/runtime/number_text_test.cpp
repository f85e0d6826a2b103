#include "runtime/number_text.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct Case {
  double value;
  int width, decimals;
  const char* text;
};

TEST(NumberText, FollowsTheRule) {
  const Case cases[] = {
      {42, 10, 0, "        42"},   {7.5, 6, 2, "  7.50"},
      {2.675, 6, 2, "  2.68"},  // half up on the first dropped digit as written
      {2.674, 6, 2, "  2.67"},     {0.5, 3, 0, "  1"},
      {-0.5, 3, 0, " -1"},         {-0.004, 6, 2, "  0.00"},   // rounds to zero: no sign
      {-12.345, 8, 2, "  -12.35"}, {0.25, 5, 2, " 0.25"},      // a digit before the point
      {-0.25, 5, 2, "-0.25"},      {999.995, 6, 2, "******"},  // rounds up past the width
      {1000000, 6, 0, "******"},   {999999, 6, 0, "999999"},
      {0, 6, 0, "     0"},         {0, 4, 2, "0.00"},
      {123, 2, 0, "**"},           {9.99, 4, 1, "10.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(number_text(c.value, c.width, c.decimals), c.text) << c.value << " in " << c.width << "." << c.decimals;
}

TEST(NumberText, DefaultsToTenWideWithoutDecimals) { EXPECT_EQ(number_text(3), "         3"); }

}  // namespace
}  // namespace quarnel
