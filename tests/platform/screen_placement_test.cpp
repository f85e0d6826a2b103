/*
 * Checks how the 80-column screen is fitted to terminals of other sizes. place_screen yields a top
 * row, a left column and a number of rows, or nothing when the terminal is too small, and
 * too_small_notice wraps the message for that case. AnsiWriter takes the same kind of placement
 * through place() and applies it to the frames that follow.
 */
#include "platform/screen_placement.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/ansi_writer.h"

namespace quarnel {
namespace {

TEST(PlaceScreen, CentredWithTheRowsThatFit) {
  struct Case {
    int rows, cols;
    std::optional<ScreenPlacement> want;
  };
  // Each offset is half the spare space, rounded down: 40 rows leave 15 over, so the top is 7, and
  // 81 columns leave 1, so the left is 0. At 24 rows the screen still stands, one row short.
  const Case cases[] = {
      {25, 80, ScreenPlacement{0, 0, 25}},
      {24, 80, ScreenPlacement{0, 0, 24}},
      {40, 120, ScreenPlacement{7, 20, 25}},
      {30, 100, ScreenPlacement{2, 10, 25}},
      {26, 81, ScreenPlacement{0, 0, 25}},
      {23, 80, std::nullopt},
      {24, 79, std::nullopt},
      {0, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(place_screen(c.rows, c.cols), c.want) << c.rows << "x" << c.cols;
}

TEST(TooSmallNotice, BrokenBetweenWordsToFitTheTerminal) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(too_small_notice(20, 70),
            (Lines{"The terminal is 70x20; Quarnel needs at least 80x24. Escape ends the", "program."}));
  EXPECT_EQ(too_small_notice(10, 30),
            (Lines{"The terminal is 30x10; Quarnel", "needs at least 80x24. Escape", "ends the program."}));
  // The text needs three lines at this width; the third is dropped because the terminal has two
  // rows.
  EXPECT_EQ(too_small_notice(2, 30), (Lines{"The terminal is 30x2; Quarnel", "needs at least 80x24. Escape"}));
  // A word longer than the terminal is wide is split rather than lost.
  const Lines narrow = too_small_notice(24, 4);
  EXPECT_EQ(Lines(narrow.begin(), narrow.begin() + 6), (Lines{"The", "term", "inal", "is", "4x24", ";"}));
  EXPECT_TRUE(too_small_notice(0, 0).empty());
}

TEST(AnsiWriterPlacement, CellsAndCursorGoWhereTheScreenStands) {
  std::array<std::uint8_t, kVideoBytes> cells{};
  for (int i = 0; i < kVideoBytes; i += 2) cells[i] = 'x', cells[i + 1] = 0x07;
  ScreenImage image;
  image.cells = cells.data();
  image.cursor_row = 24;
  image.cursor_col = 3;
  AnsiWriter writer;

  writer.place({7, 20, 25});
  std::string out = writer.frame(image, ColourDepth::Sixteen);
  // Terminal addresses count from 1, so top 7 and left 20 put the first cell at 8;21.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[8;21H", 0), 0u) << out.substr(0, 40);
  EXPECT_NE(out.find("\x1b[32;21H"), std::string::npos);  // the last row
  EXPECT_NE(out.find("\x1b[32;24H\x1b[?25h"), std::string::npos);
  // An unchanged image in an unchanged place sends nothing.
  EXPECT_EQ(writer.frame(image, ColourDepth::Sixteen), "");

  // 24 rows: row 24 is not sent, and a cursor there is hidden.
  writer.place({0, 0, 24});
  out = writer.frame(image, ColourDepth::Sixteen);
  EXPECT_NE(out.find("\x1b[24;1H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
