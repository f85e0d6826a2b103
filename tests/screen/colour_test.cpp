#include "screen/colour.h"

#include "screen_fixture.h"

namespace quarnel::testing {
namespace {

struct Case {
  const char* set;
  int colour_attr;  // standard attribute on a colour adapter
  int mono_attr;    // ... on a monochrome one
  const char* reads_back;
};

TEST_F(ScreenTest, ColourStringsGiveAttributesAndReadBack) {
  const Case cases[] = {
      {"W/B", 0x17, 0x17, "W/B,I/N,N,N,I/N"},
      {"GR+/R", 0x4E, 0x4E, "GR+/R,I/N,N,N,I/N"},
      {"W/N", 0x07, 0x07, "W/N,I/N,N,N,I/N"},
      {"N/BG", 0x30, 0x30, "N/BG,I/N,N,N,I/N"},
      {"n/w", 0x70, 0x70, "N/W,I/N,N,N,I/N"},
      {"+w/n", 0x0F, 0x0F, "W+/N,I/N,N,N,I/N"},
      {"I/N", 0x70, 0x70, "I/N,I/N,N,N,I/N"},
      {"X", 0x00, 0x00, "X,I/N,N,N,I/N"},
      {"X+/W*", 0x00, 0x00, "X*+/W,I/N,N,N,I/N"},
      {"W", 0x07, 0x07, "W,I/N,N,N,I/N"},
      {"U/N", 0x00, 0x01, "U/N,I/N,N,N,I/N"},
      {"Q", 0x00, 0x00, ",I/N,N,N,I/N"},         // unknown letters still count as given
      {"W3/N", 0x07, 0x07, "W/N,I/N,N,N,I/N"},   // a digit after a letter is unknown
      {"N/W+", 0x78, 0x78, "N+/W,I/N,N,N,I/N"},  // "+" moves to the foreground
      {"N/W*", 0xF0, 0xF0, "N*/W,I/N,N,N,I/N"},
      {"RB/N", 0x05, 0x05, "BR/N,I/N,N,N,I/N"},
      {" w / b ", 0x17, 0x17, "W/B,I/N,N,N,I/N"},
      {"W/I", 0x77, 0x77, "W/I,I/N,N,N,I/N"},
      {"I/B", 0x10, 0x10, "I/B,I/N,N,N,I/N"},  // the background has a colour: I does nothing
      {"15/1", 0x1F, 0x1F, "BGR+/B,I/N,N,N,I/N"},
      {"7", 0x07, 0x07, "BGR,I/N,N,N,I/N"},
      {"7/9", 0x97, 0x97, "BGR/B+,I/N,N,N,I/N"},  // numeric background 8+: blink
      {"8B/W", 0x09, 0x09, "B+/W,I/N,N,N,I/N"},   // numeric with letters: W not widened
      {"1W/N", 0x01, 0x01, "WB/N,I/N,N,N,I/N"},
      {"W/B,GR+/R,,,W/N", 0x17, 0x17, "W/B,GR+/R,N,N,W/N"},
      {"w/n,n/w", 0x07, 0x07, "W/N,N/W,N,N,N/W"},  // unselected copies enhanced
      {"W/B,GR+/R,G,B,RB/W", 0x17, 0x17, "W/B,GR+/R,G,B,BR/W"},
      {"W/B,GR+/R,,,W", 0x17, 0x17, "W/B,GR+/R,N,N,W/R"},  // keeps the copied background
      {",GR+/R", 0x07, 0x07, "W/N,GR+/R,N,N,GR+/R"},
      {"W/B,GR+/R,,,W/N,junk", 0x17, 0x17, "W/B,GR+/R,N,N,W/N"},
  };
  for (bool colour : {true, false}) {
    for (const Case& c : cases) {
      screen().start(colour);
      SET_COLOR(c.set);
      EXPECT_EQ(screen().attribute(), colour ? c.colour_attr : c.mono_attr) << '"' << c.set << "\" colour " << colour;
      EXPECT_EQ(SETCOLOR(), c.reads_back) << '"' << c.set << '"';
    }
  }
}

TEST_F(ScreenTest, SetcolorReturnsTheColoursBeforeTheChange) {
  EXPECT_EQ(SETCOLOR("W/B,GR+/R,,,W/N"), "W/N,I/N,N,N,I/N");
  EXPECT_EQ(SETCOLOR(""), "W/B,GR+/R,N,N,W/N");  // the empty string restores the start
  EXPECT_EQ(SETCOLOR(), "W/N,I/N,N,N,I/N");
  EXPECT_EQ(screen().attribute(), 0x07);

  SET_COLOR("W/B");
  EXPECT_EQ(SETCOLOR(Value(5)), "W/B,I/N,N,N,I/N");  // not text: only reads
  EXPECT_EQ(screen().attribute(), 0x17);
}

TEST_F(ScreenTest, PairsBecomeCurrent) {
  SET_COLOR("W/B,GR+/R,,,B/W");
  use_enhanced_colour();
  EXPECT_EQ(screen().attribute(), 0x4E);
  use_unselected_colour();
  EXPECT_EQ(screen().attribute(), 0x71);
  use_standard_colour();
  EXPECT_EQ(screen().attribute(), 0x17);
  EXPECT_TRUE(ISCOLOR());
  screen().start(false);
  EXPECT_FALSE(ISCOLOR());
}

}  // namespace
}  // namespace quarnel::testing
