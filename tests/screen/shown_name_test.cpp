/*
 * Checks that a name too long for its cells loses its middle to a one-cell mark, and that names
 * are turned into screen characters.
 */
#include "screen/shown_name.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ShownName, ShortenedInTheMiddle) {
  // The cells beside the mark are split with the odd one in front: 8 gives 4 + 1 + 3.
  struct Case {
    std::string text;
    std::size_t cells;
    std::string shown;
  } cases[] = {
      {"SALES.DBF", 9, "SALES.DBF"},
      {"SALES.DBF", 80, "SALES.DBF"},
      {"SALES.DBF", 8,
       "SALE\xAF"
       "DBF"},
      {"SALES.DBF", 7,
       "SAL\xAF"
       "DBF"},
      {"quarterly-sales-2024-final.dbf", 19,
       "quarterly\xAF"
       "final.dbf"},
      {"quarterly-sales-2023-final.dbf", 19,
       "quarterly\xAF"
       "final.dbf"},
      {"AB", 1, "\xAF"},
      {"AB", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_in_middle(c.text, c.cells), c.shown) << c.text << " in " << c.cells;
  // Cells, not bytes: the name's characters, each one byte of the screen.
  EXPECT_EQ(shown_name("Kundenübersicht_2024_final.DBF", 19),
            "Kunden\x81"
            "be\xAF"
            "final.DBF");
  // Each character the screen lacks takes one cell, so 2 + 4 fit in 6.
  EXPECT_EQ(shown_name("客户.DBF", 6), "\xFE\xFE.DBF");
}

}  // namespace
}  // namespace quarnel
