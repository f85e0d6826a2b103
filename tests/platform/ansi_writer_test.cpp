/*
 * Checks the exact escape sequences AnsiWriter produces when it turns an image of character and
 * attribute cells into terminal output. The writer remembers what it last sent, so each call to
 * frame() yields just the difference, and the order of the calls within a test matters. Rows and
 * columns count from 0 in the image and from 1 in the sequences.
 */
#include "platform/ansi_writer.h"

#include <gtest/gtest.h>

#include <array>

namespace quarnel {
namespace {

// The image points into this object's own array, so set() changes what the next frame sees. A copy
// would still point at the original's cells.
struct Frames {
  std::array<std::uint8_t, kVideoBytes> cells{};
  ScreenImage image;
  AnsiWriter writer;
  Frames() {
    for (int i = 0; i < kVideoBytes; i += 2) cells[i] = 0xB0, cells[i + 1] = 0x0B;
    image.cells = cells.data();
    image.cursor_row = 10;
    image.cursor_col = 10;
  }
  void set(int r, int c, std::uint8_t ch, std::uint8_t a) {
    cells[cell_offset(r, c)] = ch;
    cells[cell_offset(r, c) + 1] = a;
  }
  std::string next(ColourDepth d = ColourDepth::Sixteen) { return writer.frame(image, d); }
};

TEST(AnsiWriter, FirstFrameClearsAndSendsEveryCell) {
  Frames f;
  const std::string out = f.next();
  // rfind with position 0 succeeds only at the very start, so this tests the prefix.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J\x1b[96;40m\u2591\u2591", 0), 0u);
  std::size_t glyphs = 0;
  for (std::size_t at = out.find("\u2591"); at != std::string::npos; at = out.find("\u2591", at + 1)) ++glyphs;
  EXPECT_EQ(glyphs, 2000u);
  EXPECT_EQ(out.find("\x1b[96;40m"), out.rfind("\x1b[96;40m"));  // one colour code for one attribute
}

TEST(AnsiWriter, OnlyChangesGoOut) {
  Frames f;
  f.next();
  EXPECT_EQ(f.next(), "");  // nothing changed
  f.set(12, 40, 'X', 0x0B);
  // No colour code goes out, as 0x0B is still in force from the first frame. The cursor is then
  // moved back to its place at 10,10.
  EXPECT_EQ(f.next(), "\x1b[13;41HX\x1b[11;11H");
  f.set(12, 40, 'Y', 0x1F);  // a run: one move, one colour code
  f.set(12, 41, 'Z', 0x1F);
  // Column 42 is unchanged and skipped, which costs a new move to column 43.
  f.set(12, 43, 'W', 0x0B);
  EXPECT_EQ(f.next(), "\x1b[13;41H\x1b[97;44mYZ\x1b[13;44H\x1b[96;40mW\x1b[11;11H");
  f.image.cursor_col = 11;
  EXPECT_EQ(f.next(), "\x1b[11;12H");
}

// The two cells follow each other in memory, but terminals differ in where the cursor stands after
// column 80, so the second cell gets its own move.
TEST(AnsiWriter, CursorAfterTheLastColumnIsNotTrusted) {
  Frames f;
  f.next();
  f.set(3, 79, 'A', 0x0B);
  f.set(4, 0, 'B', 0x0B);
  EXPECT_EQ(f.next(), "\x1b[4;80HA\x1b[5;1HB\x1b[11;11H");
}

TEST(AnsiWriter, CursorVisibilityIsSentWhenItChanges) {
  Frames f;
  EXPECT_NE(f.next().find("\x1b[?25h"), std::string::npos);
  f.image.cursor_visible = false;
  EXPECT_EQ(f.next(), "\x1b[?25l");
  EXPECT_EQ(f.next(), "");
  f.image.cursor_visible = true;
  EXPECT_EQ(f.next(), "\x1b[?25h");
}

TEST(AnsiWriter, DepthChangeAndInvalidateRedrawEverything) {
  Frames f;
  f.next();
  f.set(0, 0, 'a', 0x00);  // black on black: hidden on a monochrome adapter
  f.set(0, 1, 'b', 0x70);
  const std::string mono = f.next(ColourDepth::Mono);
  EXPECT_EQ(mono.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(mono.find(" \x1b[7mb"), std::string::npos) << mono;
  // The hidden letter goes out as a blank.
  EXPECT_EQ(mono.find('a'), std::string::npos);
  f.writer.invalidate();
  EXPECT_EQ(f.next(ColourDepth::Mono), mono);
}

// An unknown previous style needs a reset and the full colours; otherwise only what differs is
// sent. A reset also drops the colours, so those that are not the default are sent again with it.
TEST(AnsiWriter, StyleChanges) {
  struct Case {
    std::optional<TerminalStyle> from;
    TerminalStyle to;
    const char* sgr;
  };
  const TerminalStyle white{7, 0};
  TerminalStyle bold_white = white;
  bold_white.bold = true;
  TerminalStyle blink_red{9, 4};
  blink_red.blink = true;
  TerminalStyle reverse;
  reverse.reverse = true;
  const Case cases[] = {
      {std::nullopt, white, "\x1b[0;37;40m"},
      {white, white, ""},
      {white, TerminalStyle{1, 0}, "\x1b[31m"},
      {white, TerminalStyle{7, 6}, "\x1b[46m"},
      {white, bold_white, "\x1b[1m"},
      {bold_white, white, "\x1b[0;37;40m"},  // switching off needs a reset
      {white, blink_red, "\x1b[5;91;44m"},
      {blink_red, TerminalStyle{9, 4}, "\x1b[0;91;44m"},
      {white, reverse, "\x1b[0;7m"},  // back to the default colours
      {TerminalStyle{}, reverse, "\x1b[7m"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnsiWriter::style_change(c.from, c.to), c.sgr);
}

}  // namespace
}  // namespace quarnel
