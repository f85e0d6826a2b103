#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quarnel {
namespace {

// The glyphs of all 256 bytes as UTF-8, sixteen to a row; byte 0 is a blank.
const char* const kRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",
    " !\"#$%&'()*+,-./",
    "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO",
    "PQRSTUVWXYZ[\\]^_",
    "`abcdefghijklmno",
    "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ",
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",
    "áíóúñÑªº¿⌐¬½¼¡«»",
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",
    "αßΓπΣσµτΦΘΩδ∞φε∩",
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
};

TEST(Cp437, EveryByteHasItsGlyph) {
  for (int row = 0; row < 16; ++row) {
    std::string expected = kRows[row], got;
    for (int col = 0; col < 16; ++col) got += cp437_utf8(static_cast<std::uint8_t>(row * 16 + col));
    EXPECT_EQ(got, expected) << "bytes " << std::hex << row * 16 << "..";
  }
}

TEST(Cp437, TableAndUtf8Agree) {
  for (int b = 0; b < 256; ++b) EXPECT_EQ(utf8(kCp437[b]), cp437_utf8(static_cast<std::uint8_t>(b)));
  EXPECT_EQ(cp437_to_utf8(std::string("\xDA\xC4\x00\x18", 4)), "┌─ ↑");
  EXPECT_EQ(utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace quarnel
