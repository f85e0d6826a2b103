// The screen on the recording display, and the dumps that tests print on failure.
#include <chrono>
#include <thread>

#include "screen_fixture.h"

namespace quarnel::testing {
namespace {

// Keeps what the last update brought, so that a test can look at it after refresh() has returned.
// The cells are copied because the image carries just a pointer to them. The starting values of
// row, col and visible differ from what the refresh test expects, so a missing update cannot pass
// unnoticed.
struct CapturingDisplay : Display {
  void update(const ScreenImage& image) override {
    ++updates;
    cells.assign(image.cells, image.cells + kVideoBytes);
    row = image.cursor_row;
    col = image.cursor_col;
    visible = image.cursor_visible;
    colour = image.colour;
  }
  bool has_colours() const override { return colours; }
  int updates = 0, row = -1, col = -1;
  bool visible = true, colour = true, colours = true;
  std::vector<std::uint8_t> cells;
};

TEST_F(ScreenTest, RefreshSendsVideoMemoryAndCursor) {
  CapturingDisplay d;
  screen().set_display(&d);
  SET_COLOR("W/B");
  SET_POS(3, 4);
  SAY("hi");
  SET_CURSOR(false);
  screen().refresh();
  ASSERT_EQ(d.updates, 1);
  EXPECT_EQ(d.cells[cell_offset(3, 4)], 'h');
  EXPECT_EQ(d.cells[cell_offset(3, 5) + 1], 0x17);
  EXPECT_EQ(d.row, 3);
  // Two characters written from column 4 leave the cursor in column 6.
  EXPECT_EQ(d.col, 6);
  EXPECT_FALSE(d.visible);

  screen().refresh();
  // The explicit refresh before this one is sent although nothing changed, which makes two
  // updates; the timed one adds none until its interval has passed.
  screen().refresh_if_due();  // just refreshed: not due
  EXPECT_EQ(d.updates, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  screen().refresh_if_due();
  EXPECT_EQ(d.updates, 3);
  // Puts the fixture's display back before the local one goes out of scope.
  screen().set_display(&display);
}

TEST_F(ScreenTest, StartResetsEverything) {
  pattern();
  SET_COLOR("W/B,GR+/R");
  SET_POS(5, 5);
  SET_CURSOR(false);
  SET_CONSOLE(false);
  // All these settings were moved off their defaults first, so each check below proves that
  // start() restores them.
  screen().start(false);
  EXPECT_EQ(SETCOLOR(), "W/N,I/N,N,N,I/N");
  EXPECT_EQ(screen().attribute(), 0x07);
  EXPECT_EQ(screen().row_text(0), std::string(80, ' '));
  EXPECT_EQ(ROW(), 0);
  EXPECT_TRUE(cursor_shown());
  EXPECT_TRUE(screen().console_on());
  EXPECT_FALSE(ISCOLOR());
}

TEST_F(ScreenTest, AdapterDetection) {
  CapturingDisplay d;
  d.colours = false;
  EXPECT_FALSE(Screen::detect_colour(d));
  d.colours = true;
  ::setenv("NO_COLOR", "", 1);
  EXPECT_TRUE(Screen::detect_colour(d));  // set but empty counts as not set
  ::setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(Screen::detect_colour(d));
  ::unsetenv("NO_COLOR");
  EXPECT_TRUE(Screen::detect_colour(d));
}

TEST_F(ScreenTest, DumpsShowGlyphsAndAttributes) {
  SET_COLOR("GR+/R");
  SET_POS(1, 0);
  // The three bytes are code page characters, which the text dump shows as the matching Unicode
  // box and shade glyphs. In the attribute dump they are 4E each, followed by the untouched 07.
  SAY("\xC9\xCD\xB0");
  const std::string text = screen_text();
  EXPECT_NE(text.find(" 1|\u2554\u2550\u2591 "), std::string::npos) << text;
  const std::string attrs = screen_attributes();
  EXPECT_NE(attrs.find(" 1|4E4E4E07"), std::string::npos) << attrs;
  EXPECT_EQ(std::count(attrs.begin(), attrs.end(), '\n'), 25);
}

}  // namespace
}  // namespace quarnel::testing
