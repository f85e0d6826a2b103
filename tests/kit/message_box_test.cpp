/*
 * Tests MSG, which shows lines in a box until a key or a time limit ends it, and BIGELEM, which
 * measures the longest text in an array. MSG removes its box before returning, so the checks use
 * keys.seen, the screen copies taken while it waits. Each call must then leave the screen, colours
 * and cursor as they were in before_.
 */
#include "kit/message_box.h"

#include <gtest/gtest.h>

#include "kit/colour_scheme.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"
#include "support/screen_recorder.h"
#include "support/waiting_keys.h"

namespace quarnel {
namespace {

using testing::WaitingKeys;

class MsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITSUP();
    // Dots in an unusual colour fill every cell, so anything the box fails to put back shows up.
    // The copy comes last, once the colours are set too.
    for (int r = 0; r <= kMaxRow; ++r)
      for (int c = 0; c <= kMaxCol; ++c) screen().put(r, c, '.', 0x1E);
    SETCOLOR("W/B,GR+/R,,,W/N");
    before_ = testing::ScreenShot::now();
  }
  // The box is gone, the colours are back and the cursor is on.
  void expect_restored() { testing::expect_restored(before_); }

  testing::HeadlessSystem sys;
  // Built on sys.keys, so it must be declared after sys.
  WaitingKeys keys{sys.keys};
  testing::ScreenShot before_;
};

TEST_F(MsgTest, GeometryAndPrompt) {
  // A leading number is the wait time and not a line; zero waits for a key, as if it were absent.
  // Only nine arguments count, the number included: ten lines show nine, and a number with nine
  // lines shows eight. The box is at least 19 columns wide, otherwise the longest line plus four.
  const struct {
    std::vector<Value> args;
    int bottom, left, right;
    int prompt_row;  // -1: no prompt
  } cases[] = {
      {{"short line"}, 12, 30, 48, 11},
      {{}, 11, 30, 48, 10},
      {{Value(0), "short line"}, 12, 30, 48, 11},
      {{Value(2), "one", "two"}, 11, 30, 48, -1},
      {{Value(-1), "one"}, 10, 30, 48, -1},
      {{std::string(40, 'x')}, 12, 18, 61, 11},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 20, 30, 48, 19},
      {{Value(1), "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 17, 30, 48, -1},
  };
  for (const auto& c : cases) {
    // Clearing makes back() a copy from this case and not from an earlier one.
    keys.seen.clear();
    keys.key('k');
    EXPECT_EQ(MSG(c.args), "");
    ASSERT_FALSE(keys.seen.empty());
    const auto& s = keys.seen.back();
    const std::string where = "bottom " + std::to_string(c.bottom);
    EXPECT_EQ(s.chr(8, c.left), 0xDA) << where;
    EXPECT_EQ(s.chr(8, c.right), 0xBF) << where;
    EXPECT_EQ(s.chr(c.bottom, c.left), 0xC0) << where;
    EXPECT_EQ(s.chr(c.bottom, c.right), 0xD9) << where;
    // The shadow changes only the colour of the cell; its dot stays readable.
    EXPECT_EQ(s.chr(c.bottom + 1, c.left), '.') << where;
    EXPECT_EQ(s.attr(10, c.left + 1), 0x30) << where;
    EXPECT_EQ(s.attr(c.bottom + 1, c.left), 0x07) << where;  // shadow, lower left
    EXPECT_FALSE(s.cursor_visible);
    EXPECT_EQ(s.colours, "N/BG,N/W,N,N,BG+/N");
    if (c.prompt_row >= 0) {
      EXPECT_EQ(s.text(c.prompt_row, c.left + 2, 14), "Press a key...") << where;
    }
    for (int row = 9; row < c.bottom; ++row)
      if (row != c.prompt_row) {
        EXPECT_NE(s.text(row, c.left + 2, 14), "Press a key...") << where;
      }
    expect_restored();
  }
}

TEST_F(MsgTest, LinesAtTheirRows) {
  keys.key(13);
  MSG({"first", "second", Value(42)});
  const auto& s = keys.seen.back();
  EXPECT_EQ(s.text(9, 32, 5), "first");
  EXPECT_EQ(s.text(10, 32, 6), "second");
  // A number after the first argument is a line of its own, right-aligned in ten columns.
  EXPECT_EQ(s.text(11, 32, 10), "        42");
  EXPECT_EQ(s.text(13, 32, 14), "Press a key...");
  EXPECT_EQ(LASTKEY(), 13);
  EXPECT_EQ(INKEY(), 0);  // the key that ended the wait went no further
}

TEST_F(MsgTest, TimedWaitEndsByItselfOrByAKey) {
  MSG({Value(2), "two seconds"});
  EXPECT_FALSE(keys.seen.empty());
  // No key is queued, so only the clock can end this wait.
  EXPECT_GE(keys.now_ms(), 2000);
  expect_restored();

  keys.key('x');
  MSG({Value(5), "ended early"});
  EXPECT_EQ(LASTKEY(), 'x');
  expect_restored();
}

TEST_F(MsgTest, LinesWiderThanTheScreenStillLeaveItAsItWas) {
  // With the four extra columns, 76 characters fill 80 columns exactly; the longer lines go past
  // the edge.
  for (std::size_t len : {76u, 78u, 120u, 300u}) {
    keys.key(' ');
    MSG({std::string(len, 'w')});
    expect_restored();
  }
}

TEST(Bigelem, LongestTextElement) {
  // The number has six digits but is not text, so "abcd" wins with 4.
  EXPECT_EQ(BIGELEM(Value::array({Value("ab"), Value(123456), Value("abcd"), Value(true)})), 4);
  EXPECT_EQ(BIGELEM(Value::array({Value(1), Value(2)})), 0);
  EXPECT_EQ(BIGELEM(Value::array()), 0);
  EXPECT_EQ(BIGELEM(Value("not a list")), 0);
}

}  // namespace
}  // namespace quarnel
