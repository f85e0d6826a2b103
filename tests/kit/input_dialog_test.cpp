/*
 * Tests ONE_READ, a dialog that edits public variables, and VAR2CHAR, which turns a variable into
 * text. ONE_READ takes its arguments in groups of three: prompt, variable name and picture. Edits
 * go into the variables, and the checked return values are empty. To look at an open dialog, a
 * test queues too few keys: the resulting ScriptExhausted exception ends the call with the box
 * still on the screen.
 */
#include "kit/input_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"

namespace quarnel {
namespace {

// The text is 61 characters long, a number the screen checks below repeat; its box is four columns
// wider, from 9 to 73.
const std::string kViewerPrompt = "File to list (ENTER or *Wildcards for picklist - ESC to exit)";

struct Geometry {
  int top, left, bottom, right;
};

// Two opposite corners are enough to fix all four edges. A failure prints the whole screen.
void expect_box(const Geometry& g, const std::string& what) {
  EXPECT_EQ(screen().chr(g.top, g.left), 0xDA) << what << "\n" << testing::screen_text();
  EXPECT_EQ(screen().chr(g.bottom, g.right), 0xD9) << what << "\n" << testing::screen_text();
}

TEST(OneRead, BoxGeometry) {
  struct Case {
    const char* what;
    std::vector<Value> args;
    Geometry box;
  };
  std::vector<Value> four, thirteen;
  // A field takes two rows, prompt above value, and the box adds three: four fields give 11 rows,
  // 8 to 18. The width is the longest prompt or value plus four, here the 12 characters of V plus
  // four, columns 33 to 48.
  for (int k = 1; k <= 4; ++k) four.insert(four.end(), {Value("Field " + std::to_string(k)), Value("V"), Value("")});
  thirteen = four;
  // A fifth group and a stray argument follow, yet the expected box is the one for four fields, so
  // anything after the fourth group is ignored.
  thirteen.insert(thirteen.end(), {Value("Fifth"), Value("V"), Value(""), Value("x")});
  const std::vector<Case> cases = {
      {"the viewer's call", {Value(kViewerPrompt), Value("V"), Value("")}, {11, 9, 15, 73}},
      {"four fields", four, {8, 33, 18, 48}},
      {"thirteen arguments", thirteen, {8, 33, 18, 48}},
      {"a prompt of 80", {Value(std::string(80, 'p')), Value("V"), Value("")}, {11, 3, 15, 79}},
      {"a value wider than the prompt", {Value("P"), Value("W"), Value("")}, {11, 29, 15, 52}},
  };
  for (const Case& c : cases) {
    testing::HeadlessSystem sys;
    // The lengths of V and W matter, since a value wider than its prompt sets the width: 20 plus
    // four gives columns 29 to 52.
    runtime().declare_public("V", Value(std::string(12, ' ')));
    runtime().declare_public("W", Value(std::string(20, 'w')));
    EXPECT_THROW(ONE_READ(c.args), ScriptExhausted) << c.what;
    expect_box(c.box, c.what);
  }
}

TEST(OneRead, TheViewersDialogOnScreen) {
  testing::HeadlessSystem sys;
  runtime().declare_public("FILENAME", Value(std::string(12, ' ')));
  // The lower-case name finds FILENAME, so lookup ignores case.
  EXPECT_THROW(ONE_READ({Value(kViewerPrompt), Value("filename"), Value("")}), ScriptExhausted);
  EXPECT_EQ(screen().text_at(12, 11, 61), kViewerPrompt);
  // The field is as long as the value, 12 cells from column 11 to 22, and column 23 is back in the
  // box colour.
  for (int c = 11; c < 23; ++c) EXPECT_EQ(screen().attr(13, c), 0x70) << c;  // the active field
  EXPECT_EQ(screen().attr(13, 23), 0x30);
  EXPECT_EQ(screen().text_at(14, 10, 63), std::string(63, ' '));  // the empty row above the frame
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(screen().row(), 13);
  EXPECT_EQ(screen().col(), 11);
}

TEST(OneRead, TooFewArgumentsShowNothing) {
  testing::HeadlessSystem sys;
  runtime().declare_public("V", Value("abc"));
  // This key must still be queued at the end, which proves that an incomplete group makes the
  // dialog return without reading.
  sys.keys.key('x');
  const std::string before = screen().dump();
  EXPECT_EQ(ONE_READ({Value("Prompt"), Value("V")}), "");
  EXPECT_EQ(ONE_READ({}), "");
  EXPECT_EQ(screen().dump(), before);
  EXPECT_EQ(sys.keys.remaining_keys(), 1u);
}

TEST(OneRead, EditingKeys) {
  using namespace raw;
  struct Case {
    std::string initial;
    std::vector<int> keys;
    std::string result;
    int last_key;
  };
  // Typing overwrites until Ins switches to inserting, and a second Ins switches back. The length
  // stays fixed: inserting X into "hello" pushes out the o, and deleting adds a blank at the end.
  // End goes behind the last non-blank, so c lands third in "ab   ". Escape drops the edits.
  const std::vector<Case> cases = {
      {std::string(12, ' '), {'a', 'b', 'c', kEnter}, "abc" + std::string(9, ' '), 13},
      {"hello", {'X', kEnter}, "Xello", 13},
      {"hello", {kIns, 'X', kEnter}, "Xhell", 13},
      {"hello", {kIns, 'X', kIns, 'Y', kEnter}, "XYell", 13},
      {"hello", {kRight, kRight, kLeft, 'X', kEnter}, "hXllo", 13},
      {"hello", {kDel, kEnter}, "ello ", 13},
      {"hello", {kRight, kRight, kBackspace, kEnter}, "hllo ", 13},
      {"hello", {kBackspace, kEnter}, "hello", 13},
      {"ab   ", {kEnd, 'c', kHome, 'A', kEnter}, "Abc  ", 13},
      {"ab", {'x', 'y', 'z', kEnter}, "xz", 13},  // the cursor stays in the last position
      {"hello", {'X', kEscape}, "hello", 27},
      {"", {'x', kEnter}, "", 13},
  };
  for (const Case& c : cases) {
    testing::HeadlessSystem sys;
    runtime().declare_public("V", Value(c.initial));
    for (int k : c.keys) sys.keys.key(k);
    EXPECT_EQ(ONE_READ({Value("Name"), Value("v"), Value("")}), "");
    EXPECT_EQ(runtime().find_variable("V")->text(), c.result) << "from \"" << c.initial << "\"";
    EXPECT_EQ(LASTKEY(), c.last_key);
    // An empty queue shows that the dialog ended on the last key of the script and not earlier.
    EXPECT_TRUE(sys.keys.empty());
    EXPECT_FALSE(screen().cursor_visible());
  }
}

TEST(OneRead, SeveralFieldsOfSeveralKinds) {
  const std::vector<Value> args = {Value("Name"), Value("NAME"), Value(""),     Value("Amount"), Value("AMOUNT"),
                                   Value(""),     Value("Paid"), Value("PAID"), Value("")};
  // Called once for each HeadlessSystem, so the second run starts from the declared values and not
  // from leftovers.
  auto variables = [] {
    runtime().declare_public("NAME", Value("aaa"));
    runtime().declare_public("AMOUNT", Value(Number{12.5, 10, 1}));
    runtime().declare_public("PAID", Value(true));
  };
  {
    testing::HeadlessSystem sys;
    variables();
    // Down makes AMOUNT the active field, so the colours on rows 11 and 13 show an inactive and an
    // active field side by side.
    sys.keys.key(raw::kDown);
    EXPECT_THROW(ONE_READ(args), ScriptExhausted);
    // box rows 9 to 17, columns 36 to 45: fields on rows 11, 13 and 15 at column 38
    EXPECT_EQ(screen().text_at(11, 38, 3), "aaa");
    EXPECT_EQ(screen().attr(11, 38), 0x0B);
    EXPECT_EQ(screen().text_at(13, 38, 4), "12.5");
    EXPECT_EQ(screen().attr(13, 38), 0x70);
    EXPECT_EQ(screen().text_at(15, 38, 1), "T");
    EXPECT_EQ(screen().text_at(14, 38, 4), "Paid");
  }
  testing::HeadlessSystem sys;
  variables();
  // Down reaches AMOUNT, where 3 overwrites the 1 of 12.5 to give 32.5. Up returns to NAME for the
  // x, two Enters move on to PAID, n makes it false and the last Enter closes the dialog.
  for (int k : {raw::kDown, int('3'), raw::kUp, int('x'), raw::kEnter, raw::kEnter, int('n'), raw::kEnter})
    sys.keys.key(k);
  ONE_READ(args);
  EXPECT_EQ(runtime().find_variable("NAME")->text(), "xaa");
  const Number& amount = runtime().find_variable("AMOUNT")->num();
  EXPECT_DOUBLE_EQ(amount.value, 32.5);
  EXPECT_EQ(amount.decimals, 1);
  EXPECT_FALSE(runtime().find_variable("PAID")->logical());
  EXPECT_EQ(LASTKEY(), 13);
}

TEST(OneRead, Pictures) {
  struct Case {
    const char* picture;
    std::string typed;
    std::string result;
  };
  // "@!" raises every letter. "999" refuses a and b, leaving 123, and the fourth character of the
  // value stays blank. "!XA" raises only the first letter and refuses the 1 in its third place.
  const std::vector<Case> cases = {
      {"@!", "ab1", "AB1 "},
      {"999", "1a2b3", "123 "},
      {"!XA", "ab1c", "Abc "},
  };
  for (const Case& c : cases) {
    testing::HeadlessSystem sys;
    runtime().declare_public("V", Value("    "));
    sys.keys.text(c.typed).key(raw::kEnter);
    ONE_READ({Value("P"), Value("V"), Value(c.picture)});
    EXPECT_EQ(runtime().find_variable("V")->text(), c.result) << c.picture;
  }
}

TEST(OneRead, HotKeysRunWithTheFieldsName) {
  testing::HeadlessSystem sys;
  runtime().declare_public("V", Value("abc"));
  std::string seen;
  // A hot key routine receives the name of the active field's variable as its third argument.
  runtime().define_routine("HOT", [&](const std::vector<Value>& a) {
    if (a.size() >= 3) seen = a[2].text_or();
    return Value();
  });
  SET_KEY(K_F1, Value("HOT"));
  sys.keys.key(raw::f(1)).key('z').key(raw::kEnter);
  ONE_READ({Value("P"), Value("V"), Value("")});
  EXPECT_EQ(seen, "V");
  EXPECT_EQ(runtime().find_variable("V")->text(), "zbc");
}

TEST(OneRead, AFieldWithoutAVariableIsNotPlaced) {
  testing::HeadlessSystem sys;
  const std::string before = screen().dump();
  // No key is queued, so any attempt to read would throw. The name must not come into being as a
  // variable either.
  EXPECT_EQ(ONE_READ({Value("Prompt"), Value("NOSUCH"), Value("")}), "");
  EXPECT_EQ(screen().dump(), before);
  EXPECT_EQ(runtime().find_variable("NOSUCH"), nullptr);
}

TEST(Var2Char, KindsOfValues) {
  testing::HeadlessSystem sys;
  struct Case {
    Value value;
    std::string text;
  };
  // Numbers lose their leading blanks, and one too wide for its field turns into asterisks: 123456
  // in width 4 gives four. An empty date keeps its slashes, while an array gives empty text.
  const std::vector<Case> cases = {
      {Value("as is "), "as is "},
      {Value(Number{12.5, 10, 1}), "12.5"},
      {Value(Number{-3.25, 8, 2}), "-3.25"},
      {Value(Number{7, 10, 0}), "7"},
      {Value(Number{123456, 4, 0}), "****"},
      {Value(false), ".F"},
      {Value(true), ".T."},
      {Value(Date{julian_day(1964, 3, 12)}), "03/12/64"},
      {Value(Date{}), "  /  /  "},
      {Value::array(2), ""},
  };
  for (const Case& c : cases) {
    runtime().declare_public("X", c.value);
    EXPECT_EQ(VAR2CHAR("x"), c.text);
  }
  EXPECT_EQ(VAR2CHAR("NO_SUCH_VARIABLE"), "");
}

}  // namespace
}  // namespace quarnel
