/*
 * Checks PATBOX, which draws a framed box with a shadow around its text lines and whose last
 * argument sets how it ends. ASK waits for a yes or no and returns it, MSG returns false at once
 * and leaves the box standing, and with neither it waits for one key and returns false. Keys are
 * queued before the call, and each wait records the screen in keys.seen, so the tests can look at
 * the box while it is up and then check that the screen is back as before.
 */
#include "screen/yes_no_box.h"

#include <gtest/gtest.h>

#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"
#include "support/screen_recorder.h"
#include "support/waiting_keys.h"

namespace quarnel {
namespace {

using testing::WaitingKeys;

class PatboxTest : public ::testing::Test {
 protected:
  // The flag picks a colour or a monochrome system; the derived fixture passes false.
  explicit PatboxTest(bool colour = true) : sys(colour) {}
  void SetUp() override {
    for (int r = 0; r <= kMaxRow; ++r)
      for (int c = 0; c <= kMaxCol; ++c) screen().put(r, c, static_cast<std::uint8_t>('a' + (r + c) % 26), 0x1E);
    SETCOLOR("W/B,GR+/R,,,W/N");
    before_ = testing::ScreenShot::now();
  }
  void expect_restored() { testing::expect_restored(before_); }

  // keys is built on sys.keys, so sys has to be declared first.
  testing::HeadlessSystem sys;
  WaitingKeys keys{sys.keys};
  testing::ScreenShot before_;
};

// The lone blank makes an empty row 10, so the question stands on row 11 and the choice on rows 12
// and 13.
const std::vector<std::string> kSalesQuestion = {" ", "Make SALES.ASC from SALES.DBF?", "ASK"};

TEST_F(PatboxTest, SalesQuestionBox) {
  keys.key(13);
  EXPECT_TRUE(PATBOX(kSalesQuestion));
  ASSERT_EQ(keys.seen.size(), 1u);
  const auto& s = keys.seen[0];
  // Frame rows 9-14, columns 22-57, in bright white on red.
  EXPECT_EQ(s.text(9, 22, 3), "\xDA\xC4\xC4");
  EXPECT_EQ(s.chr(9, 57), 0xBF);
  EXPECT_EQ(s.chr(14, 22), 0xC0);
  EXPECT_EQ(s.chr(14, 57), 0xD9);
  EXPECT_EQ(s.chr(12, 22), 0xB3);
  EXPECT_EQ(s.attr(9, 22), 0x4F);
  EXPECT_EQ(s.text(10, 23, 34), std::string(34, ' '));
  // The 30 characters start at column (79 - 30) / 2 = 24, and the inside is 30 + 4 = 34 cells
  // wide.
  EXPECT_EQ(s.text(11, 23, 32), " Make SALES.ASC from SALES.DBF? ");
  // The choice: Yes highlighted (black on white), No in the box colour.
  EXPECT_EQ(s.text(12, 36, 7), " " + std::string(" Yes ") + " ");
  EXPECT_EQ(s.text(13, 37, 5), " No  ");
  EXPECT_EQ(s.attr(12, 37), 0x70);
  EXPECT_EQ(s.attr(12, 41), 0x70);
  EXPECT_EQ(s.attr(13, 37), 0x4F);
  // Shadow: columns 58-59 of rows 10-14 and row 15, columns 24-59; characters stay.
  for (int r = 0; r <= kMaxRow; ++r)
    for (int c = 0; c <= kMaxCol; ++c) {
      bool box = r >= 9 && r <= 14 && c >= 22 && c <= 57;
      bool shadow = (r >= 10 && r <= 14 && (c == 58 || c == 59)) || (r == 15 && c >= 24 && c <= 59);
      std::uint8_t expected = box ? 0x4F : shadow ? 0x06 : 0x1E;
      if (!(r == 12 || r == 13) || c < 37 || c > 41) {
        EXPECT_EQ(s.attr(r, c), expected) << r << "," << c;
      }
      if (!box) {
        EXPECT_EQ(s.chr(r, c), before_.video[cell_offset(r, c)]) << r << "," << c;
      }
    }
  EXPECT_FALSE(s.cursor_visible);
  EXPECT_TRUE(screen().cursor_visible());
  expect_restored();
}

TEST_F(PatboxTest, ChoiceKeys) {
  // y and n answer at once whatever is highlighted, Esc means no, and Enter or a page key takes
  // the highlighted choice. The highlight starts on Yes, so Down, Down, Up goes No, No, Yes; with
  // wrap-around it would end on No.
  const struct {
    std::vector<int> keys;
    bool yes;
  } cases[] = {
      {{13}, true},
      {{27}, false},
      {{'n'}, false},
      {{'N'}, false},
      {{'y'}, true},
      {{raw::kDown, 'Y'}, true},
      {{raw::kDown, 13}, false},
      {{raw::kRight, raw::kPgDn}, false},
      {{raw::kDown, raw::kDown, raw::kUp, 13}, true},  // no wrap-around at the end
      {{raw::kUp, raw::kLeft, raw::kPgUp}, true},      // nor at the start
      {{raw::kEnd, raw::kHome, 13}, true},
      {{raw::kHome, raw::kEnd, 13}, false},
      {{24, 13}, false},                  // Ctrl-X
      {{10, 5, 10, 23}, false},           // Ctrl-J, Ctrl-E, Ctrl-J, Ctrl-W
      {{4, 18}, false},                   // Ctrl-D, Ctrl-R
      {{'x', '7', raw::f(2), 13}, true},  // ignored keys, F2 among them
      {{raw::kDown, 27}, false},
  };
  for (const auto& c : cases) {
    // The whole sequence is queued first, as PATBOX does not return until it has an answer.
    for (int k : c.keys) keys.key(k);
    EXPECT_EQ(PATBOX(kSalesQuestion), c.yes) << "first key " << c.keys[0] << ", " << c.keys.size() << " keys";
    expect_restored();
  }
}

TEST_F(PatboxTest, HighlightFollowsTheChoice) {
  keys.key(raw::kDown).key(raw::kUp).key(27);
  EXPECT_FALSE(PATBOX(kSalesQuestion));
  ASSERT_EQ(keys.seen.size(), 3u);
  // A shot shows the screen before its own key is handled, so seen[1] has the effect of Down and
  // seen[2] that of Up.
  EXPECT_EQ(keys.seen[1].attr(12, 38), 0x4F);
  EXPECT_EQ(keys.seen[1].attr(13, 38), 0x70);
  EXPECT_EQ(keys.seen[2].attr(12, 38), 0x70);
  EXPECT_EQ(keys.seen[2].attr(13, 38), 0x4F);
}

TEST_F(PatboxTest, HotKeysRunWhileTheChoiceWaits) {
  int runs = 0;
  std::string waiting;
  runtime().define_routine("HOT", [&](const std::vector<Value>& args) {
    ++runs;
    if (!args.empty()) waiting = args[0].text_or();
    return Value();
  });
  SET_KEY(K_F1, "HOT");
  // F1 runs HOT with the name of the waiting call and gives no answer; the n ends the box.
  keys.key(raw::f(1)).key('n');
  EXPECT_FALSE(PATBOX(kSalesQuestion));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(waiting, "PATBOX");
}

TEST_F(PatboxTest, ShortTextsGetTheNarrowestBox) {
  EXPECT_FALSE(PATBOX({"Hello", "MSG"}));  // returns without waiting
  EXPECT_TRUE(keys.seen.empty());
  // Rows 10-12, columns 29-49; the box stays with its colours.
  EXPECT_EQ(screen().chr(10, 29), 0xDA);
  EXPECT_EQ(screen().chr(10, 49), 0xBF);
  EXPECT_EQ(screen().chr(12, 29), 0xC0);
  EXPECT_EQ(screen().chr(12, 49), 0xD9);
  EXPECT_EQ(screen().text_at(11, 30, 19), "       Hello       ");
  // The shadow starts one row down and two columns in, so row 13 is dark from column 31 and column
  // 30 keeps its attribute.
  EXPECT_EQ(screen().attr(11, 50), 0x06);
  EXPECT_EQ(screen().attr(13, 31), 0x06);
  EXPECT_EQ(screen().attr(13, 30), 0x1E);
  EXPECT_EQ(SETCOLOR(), "W+/R,N/W,N,N,N/W");
}

TEST_F(PatboxTest, PlainModeWaitsSilentlyForOneKey) {
  const struct {
    std::vector<std::string> args;
    int top, bottom;
    int text_row;  // where "ask" shows, -1: no text line
  } cases[] = {
      {{}, 10, 12, -1}, {{"ask"}, 10, 13, 11},  // not a keyword in lower case
  };
  for (const auto& c : cases) {
    keys.seen.clear();
    keys.key('x');
    // The box has one row more inside than it has texts: row 11 for none, rows 11 and 12 for one.
    EXPECT_FALSE(PATBOX(c.args));
    ASSERT_EQ(keys.seen.size(), 1u);
    const auto& s = keys.seen[0];
    EXPECT_EQ(s.chr(c.top, 29), 0xDA);
    EXPECT_EQ(s.chr(c.bottom, 29), 0xC0);
    EXPECT_EQ(s.chr(c.bottom, 49), 0xD9);
    EXPECT_EQ(s.text(c.bottom, 30, 19), "\xC4\xC4< press a key >\xC4\xC4");
    if (c.text_row >= 0) {
      EXPECT_EQ(s.text(c.text_row, 30, 19), "        ask        ");
    }
    expect_restored();  // nothing echoed or printed
  }
}

TEST_F(PatboxTest, TextsWiderThanTheScreenStillLeaveItAsItWas) {
  for (std::size_t len : {74u, 77u, 80u, 81u, 200u}) {
    keys.seen.clear();
    keys.key(13);
    EXPECT_TRUE(PATBOX({" ", std::string(len, 'q'), "ASK"}));
    ASSERT_EQ(keys.seen.size(), 1u);
    const std::string shown = keys.seen[0].text(11, 0, 80);
    // Text starts at (79 - len) / 2, so 74 gives column 2 and 77 gives column 1. From 80 on it
    // starts at 0 and is cut at 80 cells, and the unsigned subtraction, which would wrap, is not
    // evaluated.
    EXPECT_EQ(shown.find(std::string(std::min<std::size_t>(len, 80), 'q')), len >= 80 ? 0 : (79 - len) / 2) << len;
    expect_restored();
  }
}

// The widest line that keeps the box, its frame and its shadow on the screen: one cell
// more and the right shadow would need column 80.
TEST_F(PatboxTest, WidestLineThatFits) {
  // 71 + 4 cells inside and 2 for the frame make 77, columns 1-77, which leaves 78 and 79 for the
  // shadow.
  const std::size_t widest = patbox_widest_line();
  EXPECT_EQ(widest, 71u);
  EXPECT_FALSE(PATBOX({std::string(widest, 'q'), "MSG"}));
  EXPECT_EQ(screen().chr(10, 1), 0xDA);
  EXPECT_EQ(screen().chr(10, 77), 0xBF);
  for (int r = 11; r <= 13; ++r) EXPECT_EQ(screen().attr(r, 79), 0x06) << r;
}

class MonochromePatboxTest : public PatboxTest {
 protected:
  MonochromePatboxTest() : PatboxTest(false) {}
};

// The attributes differ from those in colour, 0x70 for the box instead of 0x4F and 0x07 for the
// bar instead of 0x70, but the shadow is the same.
TEST_F(MonochromePatboxTest, BlackOnWhiteWithAWhiteOnBlackBar) {
  keys.key(27);
  EXPECT_FALSE(PATBOX(kSalesQuestion));
  const auto& s = keys.seen[0];
  EXPECT_EQ(s.attr(11, 30), 0x70);
  EXPECT_EQ(s.attr(12, 38), 0x07);
  EXPECT_EQ(s.attr(15, 30), 0x06);
  expect_restored();
}

}  // namespace
}  // namespace quarnel
