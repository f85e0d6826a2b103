#include "kit/pick_list.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"
#include "support/screen_recorder.h"

namespace quarnel {
namespace {

using testing::HeadlessSystem;
using testing::ScreenRecorder;
using testing::ScreenShot;

constexpr std::uint8_t kStandard = 0x17;    // W/B
constexpr std::uint8_t kEnhanced = 0x4E;    // GR+/R
constexpr std::uint8_t kUnselected = 0x03;  // BG/N

Value items(std::vector<Value> v) { return Value::array(std::move(v)); }

Value numbered(int n, const std::string& prefix = "ITEM") {
  Array a;
  for (int i = 1; i <= n; ++i) a.push_back(Value(prefix + std::to_string(i)));
  return Value::array(std::move(a));
}

class AchoiceTest : public ::testing::Test {
 protected:
  void SetUp() override { SET_COLOR("W/B,GR+/R,,,BG/N"); }
  // Keys with a pause after each, so the list waits (and draws its highlight) before each.
  void slow(std::initializer_list<int> keys) {
    for (int k : keys) sys_.keys.pause(std::chrono::milliseconds(10)).key(k);
  }
  // Window row of the highlight in a frame, -1 when no row of the window has it.
  static int highlight(const ScreenShot& f, int top, int left, int rows) {
    int found = -1;
    for (int r = 0; r < rows; ++r)
      if (f.attr(top + r, left) == kEnhanced) found = found == -1 ? r : -2;
    return found;
  }
  const ScreenShot& last() const { return frames_.shots.back(); }

  HeadlessSystem sys_;
  ScreenRecorder frames_;  // a shot every time the list waits
};

TEST_F(AchoiceTest, ItemsEndAtTheFirstEmptyTextAndTheWindowShrinks) {
  screen().put(6, 10, 'x', 0x07);
  screen().put(2, 0, 'y', 0x07);
  sys_.keys.key(raw::kEnter);
  EXPECT_EQ(ACHOICE(5, 10, 20, 14, items({"ABCDEFG", "", "THREE"})), 1);
  EXPECT_EQ(screen().text_at(5, 10, 5), "ABCDE");  // cut to the width
  EXPECT_EQ(screen().text_at(6, 10, 1), "x");      // one row only
  EXPECT_EQ(LASTKEY(), 13);

  sys_.keys.key(raw::kEnter);
  EXPECT_EQ(ACHOICE(0, 0, 24, 9, items({"AB", "CD", Value(3), "EF"})), 1);
  EXPECT_EQ(screen().text_at(1, 0, 10), "CD        ");  // filled with blanks
  EXPECT_EQ(screen().attr(1, 9), kStandard);
  EXPECT_EQ(screen().text_at(2, 0, 1), "y");

  EXPECT_EQ(ACHOICE(0, 0, 5, 5, items({""})), 0);
  EXPECT_EQ(ACHOICE(0, 0, 5, 5, Value("not an array")), 0);
  EXPECT_TRUE(frames_.shots.empty());
}

TEST_F(AchoiceTest, ParametersAreClamped) {
  screen().put(0, 78, 'z', 0x07);
  sys_.keys.key(raw::kEnter);
  // top -3 -> 0, left 100 -> 79, bottom -1 -> 24, right 2 -> 79: one column wide
  EXPECT_EQ(ACHOICE(-3, 100, -1, 2, items({"QX", "RY"})), 1);
  EXPECT_EQ(screen().text_at(0, 79, 1), "Q");
  EXPECT_EQ(screen().text_at(1, 79, 1), "R");
  EXPECT_EQ(screen().text_at(0, 78, 1), "z");
}

// One key script on a list of six items in a four-row window at rows 2 to 5, column 3.
struct KeyCase {
  const char* what;
  std::vector<int> keys;
  std::vector<Value> selectable;  // empty: all
  int result;
  int last_key;
};

TEST_F(AchoiceTest, KeysWithoutACallback) {
  using namespace raw;
  const int d = 'd';
  const KeyCase cases[] = {
      {"down down", {kDown, kDown, kEnter}, {}, 3, 13},
      {"up at the top", {kUp, kEnter}, {}, 1, 13},
      {"end, down on the last", {kEnd, kDown, kEnter}, {}, 6, 13},
      {"ctrl-pgdn, then home", {kCtrlPgDn, kHome, kEnter}, {}, 1, 13},
      {"ctrl-end: bottom row", {kCtrlEnd, kEnter}, {}, 4, 13},
      {"pgdn", {kPgDn, kEnter}, {}, 3, 13},
      {"letter", {d, kEnter}, {}, 2, 13},
      {"letter again, wrapping", {d, d, d, d, d, kEnter}, {}, 2, 13},
      {"upper-case letter", {'D', kEnter}, {}, 2, 13},
      {"no such letter", {kDown, 'z', kEnter}, {}, 2, 13},
      {"escape", {kDown, kEscape}, {}, 0, 27},
      {"left", {kLeft}, {}, 0, 19},
      {"right", {kRight}, {}, 0, 4},
      {"f2 is ignored", {f(2), kEnter}, {}, 1, 13},
      {"down skips", {kDown, kEnter}, {true, false, Value(".F."), true}, 4, 13},
      {"up skips", {kEnd, kUp, kUp, kEnter}, {true, false, false, true, false, true}, 1, 13},
      {"end: last selectable", {kEnd, kEnter}, {true, true, true, true, false, false}, 4, 13},
      {"down on the last selectable", {kEnd, kDown, kEnter}, {true, true, false, false, false, false}, 2, 13},
      {"letters skip", {d, d, kEnter}, {true, false, true, true, false, true}, 6, 13},
      {"starts on the first selectable", {kEnter}, {false, false, true}, 3, 13},
  };
  // Items: 1 alpha, 2 delta, 3 echo, 4 Dingo, 5 dune, 6 duck.
  for (const auto& c : cases) {
    HeadlessSystem fresh;
    SET_COLOR("W/B,GR+/R,,,BG/N");
    for (int k : c.keys) fresh.keys.key(k);
    Value sel = c.selectable.empty() ? Value() : items(c.selectable);
    EXPECT_EQ(ACHOICE(2, 3, 5, 12, items({"alpha", "delta", "echo", "Dingo", "dune", "duck"}), sel), c.result)
        << c.what;
    EXPECT_EQ(LASTKEY(), c.last_key) << c.what;
    EXPECT_TRUE(fresh.keys.empty()) << c.what;
  }
}

TEST_F(AchoiceTest, UnselectableItemsAreDrawnInTheUnselectedColour) {
  slow({raw::kDown, raw::kEnter});
  EXPECT_EQ(ACHOICE(2, 3, 5, 12, items({"one", "two", "three"}), items({true, false, true})), 3);
  ASSERT_EQ(frames_.shots.size(), 2u);
  const auto& first = frames_.shots[0];
  EXPECT_EQ(first.attr(2, 3), kEnhanced);
  EXPECT_EQ(first.attr(3, 3), kUnselected);
  EXPECT_EQ(first.attr(3, 12), kUnselected);
  EXPECT_EQ(first.attr(4, 3), kStandard);
  EXPECT_FALSE(first.cursor_visible);  // hidden while the list runs
  EXPECT_EQ(highlight(frames_.shots[1], 2, 3, 3), 2);
  EXPECT_EQ(screen().attr(4, 3), kStandard);  // no highlight after the return
  EXPECT_EQ(screen().attribute(), kStandard);
  EXPECT_TRUE(cursor_shown());
}

TEST_F(AchoiceTest, DownOnTheLastSelectableBringsTheItemsBelowIntoView) {
  slow({raw::kDown, raw::kDown, raw::kEnter});
  // Two-row window; items 3 and 4 may not be chosen.
  EXPECT_EQ(ACHOICE(10, 0, 11, 9, items({"A", "B", "C", "D"}), items({true, true, false, false})), 2);
  ASSERT_EQ(frames_.shots.size(), 3u);
  EXPECT_EQ(last().text(10, 0, 1) + last().text(11, 0, 1), "BC");
  EXPECT_EQ(highlight(last(), 10, 0, 2), 0);
  EXPECT_EQ(last().attr(11, 0), kUnselected);
}

TEST_F(AchoiceTest, TypedAheadKeysAreProcessedWithoutDrawing) {
  sys_.keys.key(raw::kDown).key(raw::kDown).key(raw::kEnter);
  EXPECT_EQ(ACHOICE(0, 0, 1, 9, numbered(5)), 3);
  EXPECT_TRUE(frames_.shots.empty());  // the list never waited
  // The window still shows items 1 and 2, with no highlight.
  EXPECT_EQ(screen().text_at(0, 0, 5), "ITEM1");
  EXPECT_EQ(screen().text_at(1, 0, 5), "ITEM2");
  EXPECT_EQ(screen().attr(0, 0), kStandard);
  EXPECT_EQ(screen().attr(1, 0), kStandard);
}

TEST_F(AchoiceTest, MovesScrollAndPage) {
  using namespace raw;
  // 30 items in a 10-row window (H = 9).
  slow({kPgDn, kPgDn, kPgDn, kPgDn, kPgUp, kCtrlPgUp, kEnd, kUp, kUp, kCtrlHome, kCtrlEnd, kCtrlHome, kUp, kEnter});
  EXPECT_EQ(ACHOICE(3, 20, 12, 35, numbered(30)), 20);
  std::vector<std::pair<std::string, int>> seen;  // top item and highlight row at each wait
  for (const auto& f : frames_.shots) seen.push_back({f.text(3, 20, 6), highlight(f, 3, 20, 10)});
  std::vector<std::pair<std::string, int>> expected = {
      {"ITEM1 ", 0},                                // start
      {"ITEM10", 0},                                // PgDn moves by H
      {"ITEM19", 0}, {"ITEM21", 0},                 // the last page
      {"ITEM21", 9},                                // PgDn at the last page: item 30
      {"ITEM12", 9},                                // PgUp
      {"ITEM1 ", 0},                                // Ctrl-PgUp
      {"ITEM21", 9},                                // End
      {"ITEM21", 8}, {"ITEM21", 7}, {"ITEM21", 0},  // Ctrl-Home: the item on the top row
      {"ITEM21", 9},                                // Ctrl-End: the item on the bottom row
      {"ITEM21", 0}, {"ITEM20", 0},                 // one past the top edge scrolls down by one line
  };
  EXPECT_EQ(seen, expected);
  // The scroll kept the other rows: row 1 shows item 21, the bottom row item 29.
  EXPECT_EQ(frames_.shots[13].text(4, 20, 6), "ITEM21");
  EXPECT_EQ(frames_.shots[13].text(12, 20, 6), "ITEM29");
  EXPECT_EQ(frames_.shots[13].attr(4, 20), kStandard);
}

TEST_F(AchoiceTest, OneLinePastTheBottomScrollsLargerMovesRedraw) {
  slow({raw::kDown, raw::kDown, raw::kDown, 'b', raw::kUp, raw::kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 2, 5, items({"a1", "a2", "a3", "a4", "a5", "b6", "a7", "a8"})), 5);
  std::vector<std::pair<std::string, int>> seen;
  for (const auto& f : frames_.shots) seen.push_back({f.text(0, 0, 2), highlight(f, 0, 0, 3)});
  std::vector<std::pair<std::string, int>> expected = {{"a1", 0}, {"a1", 1}, {"a1", 2},
                                                       {"a2", 2}, {"a4", 2}, {"a4", 1}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(frames_.shots[3].text(1, 0, 2), "a3");
}

// Initial item and row: the first frame shows the top item and the highlight row.
TEST_F(AchoiceTest, InitialItemAndRow) {
  struct Case {
    Value item, row;
    const char* top;
    int highlight_row;
  } cases[] = {
      {15, 5, "ITEM10", 5}, {29, 0, "ITEM21", 8},  // too close to the end for row 0
      {5, 9, "ITEM5 ", 0},                         // would put items above item 1 into view
      {-1, 3, "ITEM21", 9},                        // negative: the last item
      {0, 3, "ITEM1 ", 0},  {40, -1, "ITEM21", 9}, {Value("7"), 2, "ITEM1 ", 0},  // not a number: absent
  };
  for (const auto& c : cases) {
    HeadlessSystem fresh;
    ScreenRecorder f;
    SET_COLOR("W/B,GR+/R,,,BG/N");
    fresh.keys.pause(std::chrono::milliseconds(1)).key(raw::kEscape);
    ACHOICE(3, 20, 12, 35, numbered(30), Value(), Value(), c.item, c.row);
    ASSERT_FALSE(f.shots.empty());
    EXPECT_EQ(f.shots[0].text(3, 20, 6), c.top) << c.item.as_int() << "," << c.row.as_int();
    EXPECT_EQ(highlight(f.shots[0], 3, 20, 10), c.highlight_row) << c.item.as_int();
  }
}

TEST_F(AchoiceTest, UnselectableItemsAboveTheFirstStayInView) {
  // Items 1 to 12 may not be chosen; in a window of 10 rows at most 9 of them show.
  Array sel;
  for (int i = 1; i <= 20; ++i) sel.emplace_back(i > 12);
  slow({raw::kUp, raw::kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, numbered(20), Value::array(sel)), 13);
  EXPECT_EQ(frames_.shots[0].text(0, 0, 6), "ITEM4 ");
  EXPECT_EQ(highlight(frames_.shots[0], 0, 0, 10), 9);

  // Shown lower at first, Up on the first selectable brings them into view.
  frames_.shots.clear();
  slow({raw::kUp, raw::kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, numbered(20), Value::array(sel), Value(), 13, 0), 13);
  ASSERT_EQ(frames_.shots.size(), 2u);
  EXPECT_EQ(frames_.shots[0].text(0, 0, 6), "ITEM11");
  EXPECT_EQ(highlight(frames_.shots[0], 0, 0, 10), 2);
  EXPECT_EQ(frames_.shots[1].text(0, 0, 6), "ITEM4 ");
  EXPECT_EQ(highlight(frames_.shots[1], 0, 0, 10), 9);
}

TEST_F(AchoiceTest, NothingSelectable) {
  std::vector<std::vector<Value>> calls;
  runtime().define_routine("CB", [&](const std::vector<Value>& a) {
    calls.push_back(a);
    return Value(1);
  });
  sys_.keys.key(raw::kEnter);
  EXPECT_EQ(ACHOICE(0, 0, 5, 5, items({"A", "B"}), Value(false), Value("cb")), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0].as_int(), 4);
  EXPECT_EQ(screen().attr(0, 0), kUnselected);
  EXPECT_EQ(screen().attr(1, 0), kUnselected);
  EXPECT_EQ(sys_.keys.remaining_keys(), 1u);  // no key read
  EXPECT_EQ(LASTKEY(), 0);
}

TEST_F(AchoiceTest, CallbackGetsTheKeysTheListDoesNotHandle) {
  using namespace raw;
  struct Call {
    int mode, item, row, key;
  };
  std::vector<Call> calls;
  std::vector<Value> answers;
  runtime().define_routine("PICKER", [&](const std::vector<Value>& a) {
    calls.push_back(
        {static_cast<int>(a[0].as_int()), static_cast<int>(a[1].as_int()), static_cast<int>(a[2].as_int()), LASTKEY()});
    if (answers.empty()) return Value(2);
    Value v = answers.front();
    answers.erase(answers.begin());
    return v;
  });
  // Enter goes to the callback, which continues; Down at the end reports mode 2;
  // Esc goes to the callback too, which leaves.
  sys_.keys.key(kEnter)
      .key(kDown)
      .key(kCtrlPgDn)
      .pause(std::chrono::milliseconds(5))
      .key(kDown)
      .pause(std::chrono::milliseconds(5))
      .key(kEscape);
  answers = {Value(2), Value(2), Value(2), Value(0)};
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, numbered(3), Value(), Value("picker")), 0);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].mode, 3);
  EXPECT_EQ(calls[0].key, 13);
  EXPECT_EQ(calls[1].mode, 0);  // idle after Down, Ctrl-PgDn
  EXPECT_EQ(calls[1].item, 3);
  EXPECT_EQ(calls[1].row, 2);
  EXPECT_EQ(calls[2].mode, 2);
  EXPECT_EQ(calls[3].mode, 3);
  EXPECT_EQ(calls[3].key, 27);

  // A fractional 1.9 is cut to 1: choose. Home goes to the callback with mode 3.
  calls.clear();
  answers = {Value(2), Value(1.9)};
  sys_.keys.key(kDown).pause(std::chrono::milliseconds(5)).key(kHome);
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, numbered(3), Value(), Value("PICKER")), 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].mode, 0);
  EXPECT_EQ(calls[1].mode, 3);
  EXPECT_EQ(calls[1].key, 1);

  // Result 3: the first-letter search with the key that caused the call.
  calls.clear();
  answers = {Value(3), Value(2), Value(1)};
  sys_.keys.pause(std::chrono::milliseconds(5)).text("i").pause(std::chrono::milliseconds(5)).key(kEnter);
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, items({"ant", "bee", "ibis"}), Value(), Value("PICKER")), 3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].mode, 3);
  EXPECT_EQ(calls[1].mode, 0);  // idle after the search
  EXPECT_EQ(calls[1].item, 3);
  EXPECT_EQ(calls[2].mode, 3);
}

TEST_F(AchoiceTest, HotKeysRunInsideTheWaitAndTheListDoesNotSeeThem) {
  int help = 0, callback_calls = 0;
  runtime().define_routine("HELP", [&](const std::vector<Value>&) {
    ++help;
    return Value();
  });
  runtime().define_routine("CB", [&](const std::vector<Value>& a) {
    ++callback_calls;
    return Value(a[0].as_int() == 3 ? 1 : 2);
  });
  SET_KEY(K_F1, Value("HELP"));
  slow({raw::f(1), raw::kDown, raw::kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, numbered(3), Value(), Value("CB")), 2);
  EXPECT_EQ(help, 1);
  EXPECT_EQ(callback_calls, 2);  // idle after Down, then Enter
}

TEST_F(AchoiceTest, ACallbackMayOpenAnotherList) {
  int inner = -1;
  runtime().define_routine("OUTER", [&](const std::vector<Value>& a) {
    if (a[0].as_int() != 3) return Value(2);
    if (LASTKEY() == 'x') {
      inner = ACHOICE(15, 40, 20, 50, numbered(4, "IN"));
      return Value(2);
    }
    return Value(1);
  });
  using namespace raw;
  sys_.keys.key(kDown).pause(std::chrono::milliseconds(5)).text("x");
  sys_.keys.key(kDown).key(kDown).key(kEnter);  // the inner list's keys
  sys_.keys.pause(std::chrono::milliseconds(5)).key(kDown).pause(std::chrono::milliseconds(5)).key(kEnter);
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, numbered(5), Value(), Value("OUTER")), 3);
  EXPECT_EQ(inner, 3);
  EXPECT_EQ(screen().text_at(15, 40, 3), "IN1");
}

TEST_F(AchoiceTest, UnknownCallbackIsTheUndefinedRoutineError) {
  std::vector<std::string> models;
  runtime().set_handler("UNDEF_ERROR", [&](const HandlerCall& c) {
    models.push_back(c.model);
    return false;
  });
  screen().put(0, 0, 'z', 0x07);
  EXPECT_THROW(ACHOICE(0, 0, 9, 9, numbered(3), Value(), Value("NOSUCH")), SystemExit);
  EXPECT_EQ(models, std::vector<std::string>{"NOSUCH"});
  EXPECT_EQ(screen().text_at(0, 0, 1), "z");  // raised before anything is drawn
}

}  // namespace
}  // namespace quarnel
