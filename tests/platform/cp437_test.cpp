#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace quarnel {
namespace {

// The glyphs of all 256 bytes as UTF-8, sixteen to a row; byte 0 is a blank.
const char* const kRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼", "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",  " !\"#$%&'()*+,-./", "0123456789:;<=>?",
    "@ABCDEFGHIJKLMNO", "PQRSTUVWXYZ[\\]^_", "`abcdefghijklmno",  "pqrstuvwxyz{|}~⌂",
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",  "áíóúñÑªº¿⌐¬½¼¡«»",  "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  "αßΓπΣσµτΦΘΩδ∞φε∩",  "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",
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

TEST(Cp437, NamesOnScreen) {
  struct Case {
    const char* name;
    std::string shown;
  } cases[] = {
      {"SALES.DBF", "SALES.DBF"},
      {"Kundenübersicht.DBF",
       "Kunden\x81"
       "bersicht.DBF"},
      {"Señor–Café.DBF",
       "Se\xA4or\xFE"
       "Caf\x82.DBF"},                                 // no glyph for the dash
      {"αβΓ│╬☺.DBF", "\xE0\xFE\xE2\xB3\xCE\x01.DBF"},  // Greek and box glyphs
      {"客户.DBF", "\xFE\xFE.DBF"},                    // one cell each
      {"\xF0\x9F\x98\x80.DBF", "\xFE.DBF"},            // four bytes, one character
      {"Kunden\xFC"
       "bersicht.DBF",
       "Kunden\xFC"
       "bersicht.DBF"},                          // Latin-1: byte by byte
      {"\xC3\xBC\xFC.DBF", "\xC3\xBC\xFC.DBF"},  // one bad byte spoils it all
      {"\xC0\xAF.DBF", "\xC0\xAF.DBF"},          // an overlong "/"
      {"\xED\xA0\x80.DBF", "\xED\xA0\x80.DBF"},  // a surrogate
      {"\xE5\xAE.DBF", "\xE5\xAE.DBF"},          // cut short
      {"tab\there", "tab\there"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_on_screen(c.name), c.shown) << c.name;
  EXPECT_EQ(cp437_byte(U'\u00FC'), 0x81);
  EXPECT_EQ(cp437_byte(U'\u263A'), 0);  // the glyphs of control bytes are no key
}

}  // namespace
}  // namespace quarnel
