/*
 * Checks how one attribute byte becomes a TerminalStyle at three colour depths, and how a colour
 * count picks the depth. The byte holds the foreground in bits 0 to 2, bright in bit 3, the
 * background in bits 4 to 6 and blink in bit 7. The tests share no state and can run in any order.
 */
#include "platform/attribute_map.h"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(AttributeMap, PcColoursInThePcOrder) {
  // PC 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 white as the
  // terminal's black, blue, green, cyan, red, magenta, dark yellow, white.
  const int terminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(terminal_colour(pc), terminal[pc]) << pc;
    for (int bright = 0; bright < 2; ++bright) {
      // The background runs against the foreground, and pc never equals 7 - pc, so swapped halves
      // would show. With pc 1 and bright 1 the byte is 0x69: foreground 4 + 8 = 12, background
      // terminal[6] = 3.
      const auto a = static_cast<std::uint8_t>(pc | bright << 3 | (7 - pc) << 4);
      const TerminalStyle sixteen = map_attribute(a, ColourDepth::Sixteen);
      EXPECT_EQ(sixteen, (TerminalStyle{terminal[pc] + 8 * bright, terminal[7 - pc]})) << int(a);
      const TerminalStyle eight = map_attribute(a, ColourDepth::Eight);
      TerminalStyle want{terminal[pc], terminal[7 - pc]};
      want.bold = bright;  // bright as bold
      EXPECT_EQ(eight, want) << int(a);
    }
  }
}

TEST(AttributeMap, BlinkIsBitSeven) {
  for (auto depth : {ColourDepth::Sixteen, ColourDepth::Eight, ColourDepth::Mono}) {
    EXPECT_TRUE(map_attribute(0x87, depth).blink);
    EXPECT_FALSE(map_attribute(0x07, depth).blink);
  }
  // 0x9E is blink, background 1 and bright foreground 6, so the colours are 3 + 8 = 11 and 4.
  EXPECT_EQ(map_attribute(0x9E, ColourDepth::Sixteen), (TerminalStyle{11, 4, false, false, false, true}));
}

TEST(AttributeMap, MonochromeLooks) {
  struct Case {
    int attribute;
    bool bold, underline, reverse, hidden;
  };
  // Equal halves alone do not hide text: 0x00 is hidden, 0x77 is plain. Hidden also drops bold, as
  // 0x08 shows.
  const Case cases[] = {
      {0x07, false, false, false, false}, {0x0F, true, false, false, false}, {0x01, false, true, false, false},
      {0x09, true, true, false, false},   {0x70, false, false, true, false}, {0x78, true, false, true, false},
      {0x00, false, false, false, true},  {0x08, false, false, false, true}, {0x88, false, false, false, true},
      {0x17, false, false, false, false}, {0x1F, true, false, false, false}, {0x4E, true, false, false, false},
      {0x77, false, false, false, false},
  };
  for (const Case& c : cases) {
    const TerminalStyle s = map_attribute(static_cast<std::uint8_t>(c.attribute), ColourDepth::Mono);
    EXPECT_EQ(s.fg, -1);
    EXPECT_EQ(s.bg, -1);
    EXPECT_EQ(s.bold, c.bold) << std::hex << c.attribute;
    EXPECT_EQ(s.underline, c.underline) << std::hex << c.attribute;
    EXPECT_EQ(s.reverse, c.reverse) << std::hex << c.attribute;
    EXPECT_EQ(s.hidden, c.hidden) << std::hex << c.attribute;
  }
}

TEST(AttributeMap, DepthFromTheTerminalsColours) {
  EXPECT_EQ(depth_for_colours(256), ColourDepth::Sixteen);
  EXPECT_EQ(depth_for_colours(16), ColourDepth::Sixteen);
  EXPECT_EQ(depth_for_colours(8), ColourDepth::Eight);
  EXPECT_EQ(depth_for_colours(0), ColourDepth::Mono);
  EXPECT_EQ(depth_for_colours(-1), ColourDepth::Mono);
}

}  // namespace
}  // namespace quarnel
