/*
 * Checks how the bytes a terminal sends become key codes. The table tests pass whole strings
 * through check() to decode_keys, where the end of the string settles whatever is still half read.
 * The later tests drive a KeyDecoder byte by byte: feed adds a byte, elapse tells it how much time
 * has passed, and time_left says how long it would still wait. Time passes only as elapse reports
 * it, so nothing here sleeps.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/raw_keys.h"

namespace quarnel {
namespace {

using std::chrono::milliseconds;

// Spells out bytes that are not printable ASCII, since an escape sequence put raw into a failure
// message would act on the terminal showing it.
std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b == 0x1B) out += "ESC ";
    else if (b < 0x20 || b >= 0x7F) out += "\\x" + std::to_string(b) + " ";
    else out += static_cast<char>(b);
  }
  return out;
}

// The bytes are a std::string so that a case can hold a zero byte, which would end a C string. An
// empty key list means that the input gives no key.
struct Case {
  std::string bytes;
  std::vector<int> keys;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(decode_keys(c.bytes), c.keys) << "bytes: " << printable(c.bytes);
}

// Two bytes may mean one key, as with 0x08 and 0x7F. Other control bytes come through as their own
// value, 0x11 as 17, but a zero byte gets a code above 255.
TEST(KeyDecoder, OrdinaryAndControlKeys) {
  check({
      {"a", {'a'}},
      {"Az~", {'A', 'z', '~'}},
      {"\x7f", {raw::kBackspace}},
      {"\x08", {raw::kBackspace}},
      {"\r", {raw::kEnter}},
      {"\n", {raw::kEnter}},
      {"\t", {raw::kTab}},
      {"\x03", {3}},   // Ctrl-C is a key
      {"\x13", {19}},  // Ctrl-S
      {"\x11\x1a", {17, 26}},
      {std::string(1, '\0'), {256 + 0x03}},
  });
}

// The modifier parameter is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4: 2 is Shift, 3 Alt, 5 Ctrl,
// and 7 is Ctrl with Alt. The numbers before "~" have gaps, so they cannot be turned into key
// numbers by one subtraction: 15 is F5, but 17 is F6.
TEST(KeyDecoder, FunctionKeysWithModifiers) {
  check({
      {"\x1bOP", {raw::f(1)}},
      {"\x1bOQ", {raw::f(2)}},
      {"\x1bOR", {raw::f(3)}},
      {"\x1bOS", {raw::f(4)}},
      {"\x1b[15~", {raw::f(5)}},
      {"\x1b[17~", {raw::f(6)}},
      {"\x1b[18~", {raw::f(7)}},
      {"\x1b[19~", {raw::f(8)}},
      {"\x1b[20~", {raw::f(9)}},
      {"\x1b[21~", {raw::f(10)}},
      {"\x1b[11~", {raw::f(1)}},
      {"\x1b[[A", {raw::f(1)}},
      {"\x1b[[E", {raw::f(5)}},
      {"\x1b[1;2P", {raw::shift_f(1)}},
      {"\x1b[1;5P", {raw::ctrl_f(1)}},
      {"\x1b[1;3P", {raw::alt_f(1)}},
      {"\x1b[1;2S", {raw::shift_f(4)}},
      {"\x1b[15;2~", {raw::shift_f(5)}},
      {"\x1b[21;2~", {raw::shift_f(10)}},
      {"\x1b[17;5~", {raw::ctrl_f(6)}},
      {"\x1b[21;5~", {raw::ctrl_f(10)}},
      {"\x1b[18;3~", {raw::alt_f(7)}},
      {"\x1b[21;3~", {raw::alt_f(10)}},
      {"\x1bO2P", {raw::shift_f(1)}},
      {"\x1bO5Q", {raw::ctrl_f(2)}},
      {"\x1b[1;7P", {raw::alt_f(1)}},  // Ctrl-Alt: Alt wins
      {"\x1b[23~", {256 + 0x85}},
      {"\x1b[24;5~", {256 + 0x8A}},
  });
}

// Terminals differ in what they send for a key, so Home alone has four plain forms here. The
// keypad letters after ESC O lie 0x40 above their character: "k" is 0x6B and gives 0x2B, "+".
TEST(KeyDecoder, CursorAndEditingKeys) {
  check({
      {"\x1b[A", {raw::kUp}},          {"\x1b[B", {raw::kDown}},         {"\x1b[C", {raw::kRight}},
      {"\x1b[D", {raw::kLeft}},        {"\x1bOA", {raw::kUp}},           {"\x1bOD", {raw::kLeft}},
      {"\x1bOH", {raw::kHome}},        {"\x1bOF", {raw::kEnd}},          {"\x1b[H", {raw::kHome}},
      {"\x1b[F", {raw::kEnd}},         {"\x1b[1~", {raw::kHome}},        {"\x1b[4~", {raw::kEnd}},
      {"\x1b[7~", {raw::kHome}},       {"\x1b[8~", {raw::kEnd}},         {"\x1b[5~", {raw::kPgUp}},
      {"\x1b[6~", {raw::kPgDn}},       {"\x1b[2~", {raw::kIns}},         {"\x1b[3~", {raw::kDel}},
      {"\x1b[1;5D", {raw::kCtrlLeft}}, {"\x1b[1;5C", {raw::kCtrlRight}}, {"\x1b[1;5H", {raw::kCtrlHome}},
      {"\x1b[1;5F", {raw::kCtrlEnd}},  {"\x1b[5;5~", {raw::kCtrlPgUp}},  {"\x1b[6;5~", {raw::kCtrlPgDn}},
      {"\x1b[1;2A", {raw::kUp}},    // Shift does not change the arrows
      {"\x1b[1;3B", {256 + 0xA0}},  // Alt-Down
      {"\x1bO5D", {raw::kCtrlLeft}},   {"\x1b[Z", {raw::kShiftTab}},     {"\x1bOM", {raw::kEnter}},
      {"\x1bOk\x1bOq", {'+', '1'}},
  });
}

// Some literals are split after \x1b because a hex escape takes in every hex digit that follows:
// "\x1bc" would be read as the single value 0x1BC. A second Escape ends the first, so ESC ESC [ A
// is Escape and then Up. A character without an Alt key, such as ".", leaves two separate keys.
TEST(KeyDecoder, AltLettersAndLoneEscape) {
  check({
      {"\x1b"
       "c",
       {raw::kAltC}},
      {"\x1b"
       "d",
       {raw::kAltD}},
      {"\x1b"
       "C",
       {raw::kAltC}},
      {"\x1bq", {256 + 0x10}},
      {"\x1bm", {256 + 0x32}},
      {"\x1b"
       "1",
       {256 + 0x78}},
      {"\x1b"
       "0",
       {256 + 0x81}},
      {"\x1b\x7f", {256 + 0x0E}},
      {"\x1b", {raw::kEscape}},
      {"\x1b\x1b", {raw::kEscape, raw::kEscape}},
      {"\x1b\x1b[A", {raw::kEscape, raw::kUp}},
      {"\x1b[", {raw::kEscape, '['}},
      {"\x1bO", {256 + 0x18}},  // Alt-[ / Alt-O typed
      {"\x1b.", {raw::kEscape, '.'}},
  });
}

// An unknown sequence is swallowed up to its final byte, so its parameters never appear as typed
// text. A control byte breaks a sequence off and still counts as a key, hence the Enter. The run
// of nines is too large for a 64-bit integer and must not wrap round to a known key number.
TEST(KeyDecoder, UnknownAndBrokenSequencesAreDropped) {
  check({
      {"\x1b[200~x", {'x'}},   // bracketed paste marks
      {"\x1b[?1;2cz", {'z'}},  // a device report
      {"\x1b[I\x1b[O", {}},    // focus in and out
      {"\x1b[1;5\rq", {raw::kEnter, 'q'}},
      {"\x1b[99999999999999999999999~a", {'a'}},
  });
}

// The bytes are joined into a code point before the lookup: C3 A9 gives U+00E9, which is byte
// 0x82. A character without a CP437 byte disappears whole, and a broken one must not take the next
// ordinary letter with it.
TEST(KeyDecoder, Utf8MapsBackToCodePage437) {
  check({
      {"\xc3\xa9", {0x82}},      // é
      {"\xe2\x96\x91", {0xB0}},  // light shade
      {"\xc3\x87\xc3\xbc", {0x80, 0x81}},
      {"\xc2\xa0", {0xFF}},
      {"\xe2\x82\xac"
       "a",
       {'a'}},  // the euro sign has no CP437 byte
      {"\xf0\x9f\x98\x80"
       "b",
       {'b'}},
      {"\xc3"
       "a",
       {'a'}},  // a broken character
      {"\x80\xff"
       "c",
       {'c'}},
  });
}

TEST(KeyDecoder, LoneEscapeAtTheEdgeOfTheDelay) {
  KeyDecoder d(milliseconds(25));
  std::vector<int> out;
  EXPECT_EQ(d.time_left(), std::nullopt);
  d.feed(0x1B, out);
  EXPECT_EQ(d.time_left(), milliseconds(25));
  // One millisecond short of the delay the Escape may still begin a sequence; at exactly 25 it
  // becomes a key.
  d.elapse(milliseconds(24), out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.time_left(), milliseconds(1));
  d.elapse(milliseconds(1), out);
  EXPECT_EQ(out, std::vector<int>{raw::kEscape});
  EXPECT_EQ(d.time_left(), std::nullopt);

  // A byte within the delay makes a sequence; each byte starts the delay again.
  out.clear();
  d.feed(0x1B, out);
  d.elapse(milliseconds(24), out);
  d.feed('[', out);
  // By now 48 ms have passed since the Escape but only 24 since the "[". A delay counted from the
  // first byte would already have given up the sequence.
  d.elapse(milliseconds(24), out);
  d.feed('D', out);
  EXPECT_EQ(out, std::vector<int>{raw::kLeft});
}

TEST(KeyDecoder, AResetForgetsWhatWasHalfRead) {
  // A stop between the bytes of a key: whatever stood half read gives no key, however long
  // the program stood still, and the next key decodes as ever.
  for (const std::string& half : {std::string("\x1b"), std::string("\x1b["), std::string("\x1b[1;5"),
                                  std::string("\x1bO"), std::string("\xc3")}) {
    KeyDecoder d(milliseconds(25));
    std::vector<int> out;
    for (unsigned char b : half) d.feed(b, out);
    d.reset();
    EXPECT_EQ(d.time_left(), std::nullopt) << printable(half);
    // Had the reset left anything waiting, this long pause would turn it into keys, such as an
    // Escape and a "[".
    d.elapse(milliseconds(60000), out);
    EXPECT_TRUE(out.empty()) << printable(half);
    for (unsigned char b : std::string("\x1b[B")) d.feed(b, out);
    EXPECT_EQ(out, std::vector<int>{raw::kDown}) << printable(half);
  }
}

// Zero is a valid delay. Empty, non-numeric, negative and very large values fall back to 25 ms.
TEST(KeyDecoder, EscapeDelayFromTheEnvironment) {
  struct Env {
    const char* value;
    long ms;
  } cases[] = {{"100", 100}, {"0", 0}, {"", 25}, {"abc", 25}, {"-5", 25}, {"999999", 25}};
  for (const Env& e : cases) {
    setenv("ESCDELAY", e.value, 1);
    EXPECT_EQ(escape_delay_from_environment(), milliseconds(e.ms)) << e.value;
  }
  unsetenv("ESCDELAY");
  EXPECT_EQ(escape_delay_from_environment(), kDefaultEscapeDelay);
}

}  // namespace
}  // namespace quarnel
