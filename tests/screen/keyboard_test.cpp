/*
 * Drives keyboard input from a scripted key source with its own clock, so waits of many seconds
 * take no real time. Raw keys pass from the source through the typeahead buffer, then get a code
 * for INKEY and LASTKEY and a class that depends on the mode of the reader. On that path hot keys
 * may run a routine, and the interrupt keys may pause or end the program. Text stuffed by KEYBOARD
 * is read ahead of typed keys.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <csignal>

#include "runtime/runtime.h"
#include "screen/screen.h"
#include "support/headless_system.h"

namespace quarnel {
namespace {

using std::chrono::milliseconds;
using testing::HeadlessSystem;

// Function keys count downward in blocks of ten: key n gives 1-n plain, -9-n with Shift, -19-n
// with Ctrl and -29-n with Alt. F1 alone is the exception with 28. Different raw keys can share a
// code, as PgDn and Ctrl-C do with 3, so a code cannot be turned back into its key.
TEST(KeyTranslation, RawKeysBecomeTheirCodes) {
  struct Case {
    int raw, code;
  } cases[] = {
      {raw::f(1), 28},
      {raw::f(2), -1},
      {raw::f(10), -9},
      {raw::shift_f(1), -10},
      {raw::shift_f(10), -19},
      {raw::ctrl_f(1), -20},
      {raw::ctrl_f(10), -29},
      {raw::alt_f(1), -30},
      {raw::alt_f(10), -39},
      {raw::kHome, 1},
      {raw::kUp, 5},
      {raw::kPgUp, 18},
      {raw::kLeft, 19},
      {raw::kRight, 4},
      {raw::kEnd, 6},
      {raw::kDown, 24},
      {raw::kPgDn, 3},
      {raw::kIns, 22},
      {raw::kDel, 7},
      {raw::kCtrlLeft, 26},
      {raw::kCtrlRight, 2},
      {raw::kCtrlEnd, 23},
      {raw::kCtrlPgDn, 30},
      {raw::kCtrlHome, 29},
      {raw::kCtrlPgUp, 31},
      {'a', 'a'},
      {raw::kEscape, 27},
      {raw::kCtrlC, 3},
      {raw::kAltC, 256 + 0x2E},
      {raw::kShiftTab, 256 + 0x0F},
  };
  for (const Case& c : cases) EXPECT_EQ(key_code(c.raw), c.code) << "raw " << c.raw;
}

// Outside modes 0 and 7, a function key's class is 0x89 plus its place in the sequence plain,
// Shift, Ctrl, Alt: F10 is 0x89 + 9 = 0x92 and Alt-F10 is 0x89 + 39 = 0xB0. In modes 0 and 7 F1
// and Enter are plain data, and Ctrl-S has a class of its own.
TEST(KeyTranslation, ClassesByMode) {
  struct Case {
    int raw, mode, cls;
  } cases[] = {
      // The interrupt table of modes 0 and 7.
      {raw::kCtrlS, kModeNone, kClassCtrlS},
      {raw::kCtrlS, kModeInkey, kClassCtrlS},
      {raw::kAltC, kModeInkey, kClassAltC},
      {raw::kAltD, kModeNone, kClassAltD},
      {raw::f(1), kModeInkey, kClassData},
      {raw::kEnter, kModeNone, kClassData},
      // The editing table of every other mode.
      {raw::kCtrlS, kModeWaitKey, kClassOther},
      {raw::kAltC, kModePickList, kClassAltC},
      {raw::kAltD, kModeMenu, kClassAltD},
      {' ', kModeWaitKey, kClassData},
      {255, kModeWaitKey, kClassData},
      {raw::kEnter, kModeWaitKey, kClassOther},
      {raw::kUp, kModePickList, kClassOther},
      {raw::f(1), kModePickList, 0x89},
      {raw::f(10), kModeMenu, 0x92},
      {raw::shift_f(1), kModeMenu, 0x93},
      {raw::ctrl_f(1), kModeMenu, 0x9D},
      {raw::alt_f(10), kModePause, 0xB0},
  };
  for (const Case& c : cases) EXPECT_EQ(key_class(c.raw, c.mode), c.cls) << "raw " << c.raw << " mode " << c.mode;
}

TEST(Typeahead, HoldsSixteenKeysAtStartAndLosesTheSeventeenth) {
  HeadlessSystem sys;
  sys.keys.text("abcdefghijklmnopq");
  keyboard().take_in();
  EXPECT_EQ(keyboard().buffered(), 16);
  std::string read;
  while (int k = INKEY()) read += static_cast<char>(k);
  EXPECT_EQ(read, "abcdefghijklmnop");
}

TEST(Typeahead, SetTypeaheadEmptiesAndResizes) {
  HeadlessSystem sys;
  KEYBOARD("xy");
  sys.keys.text("ab");
  keyboard().take_in();
  SET_TYPEAHEAD(100);
  EXPECT_EQ(INKEY(), 0);  // both the buffer and the stuffed text are gone
  sys.keys.text(std::string(120, 'k'));
  keyboard().take_in();
  EXPECT_EQ(keyboard().buffered(), 100);
}

TEST(Typeahead, WithoutABufferKeysAreReadWhenNeeded) {
  HeadlessSystem sys;
  SET_TYPEAHEAD(0);
  sys.keys.text("abc");
  EXPECT_EQ(INKEY(), 'a');
  EXPECT_EQ(INKEY(), 'b');
  // Without a buffer each read takes just the key it returns, so the third is still in the source.
  EXPECT_EQ(sys.keys.remaining_keys(), 1u);
}

TEST(Keyboard, StuffedTextComesFirstAndSemicolonIsEnter) {
  HeadlessSystem sys;
  sys.keys.text("zz");
  keyboard().take_in();
  KEYBOARD("a;b");
  EXPECT_EQ(INKEY(), 'a');
  EXPECT_EQ(INKEY(), K_ENTER);
  EXPECT_EQ(LASTKEY(), K_ENTER);
  EXPECT_EQ(INKEY(), 'b');
  EXPECT_EQ(INKEY(), 0);  // the typed keys were emptied out by KEYBOARD
}

TEST(Keyboard, KeyboardTakesInWhatTheSourceHoldsBeforeEmptying) {
  HeadlessSystem sys;
  sys.keys.text("typed");
  // The typed keys are still in the source at this point; they are taken in and thrown away with
  // the rest. The key scripted afterwards survives.
  KEYBOARD("\r");
  sys.keys.key('n');
  EXPECT_EQ(INKEY(), K_ENTER);
  EXPECT_EQ(LASTKEY(), K_ENTER);
  EXPECT_EQ(INKEY(), 'n');
}

TEST(Inkey, WithoutArgumentDoesNotWait) {
  HeadlessSystem sys;
  sys.keys.pause(milliseconds(100)).key('a');
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(sys.keys.now_ms(), 0);
  EXPECT_EQ(LASTKEY(), 0);
}

TEST(Inkey, TimedWaitExpiresOrReturnsTheKeyAtOnce) {
  HeadlessSystem sys;
  EXPECT_EQ(INKEY(Value(0.5)), 0);
  EXPECT_EQ(sys.keys.now_ms(), 500);
  EXPECT_GE(sys.display.updates, 1);  // the screen is shown before the wait blocks

  sys.keys.pause(milliseconds(120)).key('q');
  EXPECT_EQ(INKEY(Value(0.5)), 'q');
  EXPECT_EQ(sys.keys.now_ms(), 620);  // returned when the key came, not at the limit

  sys.keys.pause(milliseconds(499)).key('r');
  EXPECT_EQ(INKEY(Value(0.5)), 'r');
  // The key comes 1 ms after the limit, so this wait returns 0 and the next one finds it.
  sys.keys.pause(milliseconds(501)).key('s');
  EXPECT_EQ(INKEY(Value(0.5)), 0);
  EXPECT_EQ(INKEY(Value(1)), 's');
}

TEST(Inkey, ZeroAndNegativeWaitWithoutLimit) {
  HeadlessSystem sys;
  sys.keys.pause(milliseconds(60000)).key('a').pause(milliseconds(90000)).key(raw::f(1));
  EXPECT_EQ(INKEY(Value(0)), 'a');
  EXPECT_EQ(INKEY(Value(-1)), K_F1);
  // With the script empty no key could ever end an unlimited wait, so the source throws instead of
  // hanging the test.
  EXPECT_THROW(INKEY(Value(0)), ScriptExhausted);
}

// A source that wakes without a key, as a signal does.
struct InterruptedKeys : KeySource {
  int wakes = 0;
  std::optional<int> next_key(std::optional<milliseconds> timeout) override {
    // A zero timeout is a mere poll and is not counted, so wakes holds the number of waits that
    // would have blocked.
    if (timeout && timeout->count() == 0) return std::nullopt;
    if (++wakes == 2) Runtime::request_termination(SIGTERM);
    return std::nullopt;
  }
  bool key_waiting() override { return false; }
};

TEST(Inkey, AWakeWithoutAKeyActsOnATerminationSignal) {
  HeadlessSystem sys;
  InterruptedKeys keys;
  set_key_source(&keys);
  int updates = sys.display.updates;
  try {
    INKEY(Value(0));
    FAIL() << "the termination signal ends the system";
  } catch (const SystemExit& e) {
    EXPECT_EQ(e.status, 128 + SIGTERM);
  }
  EXPECT_EQ(keys.wakes, 2);
  EXPECT_EQ(sys.display.updates, updates + 2);  // before blocking, and redrawn after the first wake
  runtime().reset();
}

// The terminal's wake-up for a signal may be taken by a poll for keys before the wait
// starts; the wait must not block then.
TEST(Inkey, ATerminationRequestedBeforeTheWaitEndsItAtOnce) {
  HeadlessSystem sys;
  Runtime::request_termination(SIGTERM);
  try {
    // The script holds no key, so a wait that did block would end in ScriptExhausted and not in
    // SystemExit.
    INKEY(Value(0));
    FAIL() << "the termination request ends the system";
  } catch (const SystemExit& e) {
    EXPECT_EQ(e.status, 128 + SIGTERM);
  }
  runtime().reset();
}

struct HotKeyCall {
  int calls = 0;
  std::vector<Value> args;
  int mode_inside = -1;
  int line_inside = -1;
};

// The record is static because the routine registered here captures nothing and may run after this
// function has returned. It is cleared on each call, so counts from an earlier test do not carry
// over; two recorders at once would share it.
HotKeyCall& bind_recorder(int code, const char* name) {
  static HotKeyCall rec;
  rec = {};
  runtime().define_routine(name, [](const std::vector<Value>& a) {
    ++rec.calls;
    rec.args = a;
    rec.mode_inside = keyboard().mode();
    runtime().set_line(999);  // the caller's line is put back
    rec.line_inside = runtime().line();
    return Value();
  });
  SET_KEY(code, Value(name));
  return rec;
}

TEST(HotKeys, RunInAWaitThatRunsThemAndNotInInkey) {
  HeadlessSystem sys;
  HotKeyCall& rec = bind_recorder(K_F1, "HELPER");
  Routine r("POPEX");
  r.line(41);
  sys.keys.key(raw::f(1)).key(raw::kEnter).key(raw::f(1));
  // Running a hot key uses up the key, and the read returns 0 instead of a class. The routine
  // receives the name of the interrupted routine, its line and the text given here.
  EXPECT_EQ(wait_state_read(kModePickList, true, "PICKED"), 0);
  ASSERT_EQ(rec.calls, 1);
  ASSERT_EQ(rec.args.size(), 3u);
  EXPECT_EQ(rec.args[0].text(), "POPEX");
  EXPECT_EQ(rec.args[1].as_int(), 41);
  EXPECT_EQ(rec.args[2].text(), "PICKED");
  // The routine runs in mode none, not in the pick list's mode, so keys it reads itself follow the
  // ordinary rules.
  EXPECT_EQ(rec.mode_inside, kModeNone);
  EXPECT_EQ(runtime().line(), 41);
  EXPECT_EQ(keyboard().mode(), kModeNone);
  EXPECT_EQ(LASTKEY(), K_F1);

  EXPECT_EQ(wait_state_read(kModePickList, true), kClassOther);  // the pick list goes on
  EXPECT_EQ(LASTKEY(), K_ENTER);
  EXPECT_EQ(INKEY(), K_F1);
  EXPECT_EQ(rec.calls, 1);
}

TEST(HotKeys, AReadWithoutHotKeysReturnsTheClass) {
  HeadlessSystem sys;
  HotKeyCall& rec = bind_recorder('h', "HELPER");
  sys.keys.text("h");
  EXPECT_EQ(wait_state_read(kModeMenu, false), kClassData);
  sys.keys.key(raw::kAltD);
  EXPECT_EQ(wait_state_read(kModeMenu, false), kClassAltD);
  EXPECT_EQ(rec.calls, 0);
}

TEST(WaitStateRead, FunctionKeysCountOnlyInThePickListAndThePausePrompt) {
  HeadlessSystem sys;
  sys.keys.key(raw::f(2)).key(raw::f(2)).key(raw::f(2)).key(raw::alt_f(3));
  // An unbound F2 has class 0x8A. The pause prompt returns that class, the pick list returns 1,
  // and the other two modes return 0 but still use up the key, as LASTKEY shows for Alt-F3 with
  // -32.
  EXPECT_EQ(wait_state_read(kModePickList, true), 1);
  EXPECT_EQ(wait_state_read(kModeMenu, true), 0);
  EXPECT_EQ(wait_state_read(kModePause, true), 0x8A);
  EXPECT_EQ(wait_state_read(kModeWaitKey, true), 0);
  EXPECT_EQ(LASTKEY(), -32);
  EXPECT_EQ(wait_state_read(kModeWaitKey, true), 0);  // nothing waiting
}

TEST(WaitKey, IgnoresFunctionKeysAndEchoesADataKey) {
  HeadlessSystem sys;
  sys.keys.key(raw::f(2)).key(raw::kEnter).key(raw::f(2)).text("x");
  // The first F2 is passed over and Enter ends the wait with no text; the second F2 is left for
  // the next call.
  EXPECT_EQ(WAIT_KEY(), "");
  EXPECT_EQ(LASTKEY(), K_ENTER);
  SET_POS(Value(3), Value(7));
  EXPECT_EQ(WAIT_KEY(), "x");
  EXPECT_EQ(screen().chr(3, 7), 'x');
  EXPECT_EQ(keyboard().mode(), kModeNone);
}

TEST(WaitKey, RunsHotKeysAndGoesOn) {
  HeadlessSystem sys;
  HotKeyCall& rec = bind_recorder(K_F1, "HELPER");
  sys.keys.key(raw::f(1)).pause(milliseconds(10)).key(raw::kEscape);
  EXPECT_EQ(WAIT_KEY(), "");
  EXPECT_EQ(rec.calls, 1);
  EXPECT_EQ(LASTKEY(), K_ESC);
}

TEST(SetKey, BindingRules) {
  HeadlessSystem sys;
  runtime().define_routine("A", [](const std::vector<Value>&) { return Value(); });
  runtime().define_routine("B", [](const std::vector<Value>&) { return Value(); });
  auto codes = [] {
    std::vector<int> out;
    for (const auto& b : keyboard().bindings()) out.push_back(b.code);
    return out;
  };

  SET_KEY(28);  // not bound: nothing
  SET_KEY(0, Value("A"));
  EXPECT_TRUE(keyboard().bindings().empty());

  SET_KEY(-1, Value("NOSUCH"));  // a new binding is not looked up
  SET_KEY(-2, Value("A"));
  SET_KEY(-3, Value("A"));
  SET_KEY(-2, Value("B"));  // an existing routine replaces
  EXPECT_EQ(keyboard().binding(-2)->routine, "B");
  // The lookup is made only when the code is already bound, so the same missing name that made a
  // new binding above removes this one.
  SET_KEY(-2, Value("GONE"));  // a missing one removes and closes the gap
  EXPECT_EQ(codes(), (std::vector<int>{-1, -3}));
  SET_KEY(-1);
  EXPECT_EQ(codes(), (std::vector<int>{-3}));

  // Codes 1 to 32 join the remaining -3 and fill the 33 places; 33 to 40 are dropped without an
  // error.
  for (int code = 1; code <= 40; ++code) SET_KEY(code, Value("A"));  // -3 and 32 more
  EXPECT_EQ(keyboard().bindings().size(), 33u);
  EXPECT_NE(keyboard().binding(32), nullptr);
  EXPECT_EQ(keyboard().binding(33), nullptr);  // the 34th was not made
}

TEST(SetKey, PressingAKeyBoundToAMissingRoutineIsAnUndefinedRoutineError) {
  HeadlessSystem sys;
  HandlerCall seen;
  runtime().set_handler("UNDEF_ERROR", [&](const HandlerCall& c) {
    seen = c;
    return false;
  });
  SET_KEY(K_F1, Value("NOSUCH"));
  sys.keys.key(raw::f(1));
  // Binding a missing routine was accepted without a lookup, so the error first appears here, when
  // the key is pressed.
  EXPECT_THROW(wait_state_read(kModePickList, true), SystemExit);
  EXPECT_EQ(seen.info, "undefined identifier");
  ASSERT_EQ(seen.operands.size(), 1u);
  EXPECT_EQ(seen.operands[0].text(), "NOSUCH");
}

// The pause prompt as a test sees it: the report line it was given and its answer.
struct PausePrompt {
  std::vector<std::string> lines;
  bool answer = true;
  // Installs the prompt callback with no report callback. The callback keeps a pointer to this
  // object, which must therefore outlive any prompt.
  void install() {
    runtime().set_reports({nullptr, [this](const std::string& line) {
                             lines.push_back(line);
                             return answer;
                           }});
  }
};

TEST(InterruptKeys, AltCThrowsAwayTypedAheadKeysAndPausesAtTheNextLoopEdge) {
  HeadlessSystem sys;
  PausePrompt prompt;
  prompt.install();
  sys.keys.text("abc").key(raw::kAltC).text("d");
  Routine r("COPY");
  r.line(12);
  runtime().loop_edge();
  ASSERT_EQ(prompt.lines.size(), 1u);
  EXPECT_EQ(prompt.lines[0], "proc COPY line 12, paused...");
  // Alt-C discards the keys before it but not those after it.
  EXPECT_EQ(INKEY(), 'd');

  prompt.answer = false;
  sys.keys.key(raw::kAltC);
  EXPECT_THROW(INKEY(), SystemExit);  // the other answer ends the system
}

TEST(InterruptKeys, AnAltCAlreadyTakenInIsActedOnAtTheLoopEdge) {
  HeadlessSystem sys;
  PausePrompt prompt;
  prompt.install();
  sys.keys.text("abc").key(raw::kAltC);
  keyboard().take_in();
  EXPECT_EQ(keyboard().buffered(), 1);  // the keys before it were thrown away
  runtime().loop_edge();
  EXPECT_EQ(prompt.lines.size(), 1u);
  EXPECT_EQ(keyboard().buffered(), 0);
}

TEST(InterruptKeys, LoopEdgeConsumesNothingElse) {
  HeadlessSystem sys;
  sys.keys.text("a");
  // The poll looks for interrupt keys; an ordinary key stays available to the next read.
  loop_edge_poll();
  EXPECT_EQ(INKEY(), 'a');
  sys.keys.pause(milliseconds(5)).key(raw::kAltC);
  loop_edge_poll();  // nothing has arrived yet: the cheap check stops here
  EXPECT_EQ(sys.keys.remaining_keys(), 1u);
}

TEST(InterruptKeys, CtrlSStandsStillUntilAKey) {
  HeadlessSystem sys;
  PausePrompt prompt;
  prompt.install();
  sys.keys.key(raw::kCtrlS).pause(milliseconds(3000)).text("q").text("r");
  // Ctrl-S holds this call until 'q' arrives at 3000 ms. That key merely ends the standstill, so
  // the call returns 0 and 'r' is left for the next one.
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(sys.keys.now_ms(), 3000);
  EXPECT_EQ(LASTKEY(), 0);  // neither Ctrl-S (Left's code) nor the used-up 'q'
  EXPECT_EQ(INKEY(), 'r');

  // At a loop edge the program read no key: the last key stays the one it read.
  sys.keys.key(raw::kCtrlS).pause(milliseconds(10)).text("q");
  loop_edge_poll();
  EXPECT_EQ(LASTKEY(), 'r');
  EXPECT_EQ(sys.keys.remaining_keys(), 0u);

  // Here the key that ends the standstill is itself an interrupt key, so it is not swallowed like
  // 'q' but brings up the pause prompt.
  sys.keys.key(raw::kCtrlS).key(raw::kAltC);  // an Alt-C ends it and is acted on
  loop_edge_poll();
  EXPECT_EQ(prompt.lines.size(), 1u);
  EXPECT_EQ(LASTKEY(), 'r');
}

TEST(InterruptKeys, CtrlSIsAnOrdinaryKeyInEditingModes) {
  HeadlessSystem sys;
  sys.keys.key(raw::kCtrlS);
  EXPECT_EQ(wait_state_read(kModeMenu, true), kClassOther);
  EXPECT_EQ(LASTKEY(), 19);
}

TEST(InterruptKeys, KeysThatCameDuringAWaitAreClassifiedInTheReadersMode) {
  HeadlessSystem sys;
  sys.keys.pause(milliseconds(10)).key('x').key(raw::kCtrlS);
  // The wait runs outside any editing mode, where Ctrl-S would be an interrupt key. It must leave
  // both keys unclassified so that the pick list can read Ctrl-S as an ordinary key with code 19.
  block_until_key();
  EXPECT_EQ(wait_state_read(kModePickList, true), kClassData);  // Ctrl-S threw nothing away
  EXPECT_EQ(LASTKEY(), 'x');
  EXPECT_EQ(wait_state_read(kModePickList, true), kClassOther);
  EXPECT_EQ(LASTKEY(), 19);
}

TEST(InterruptKeys, AltDIsConsumed) {
  HeadlessSystem sys;
  sys.keys.key(raw::kAltD).text("z");
  // Alt-D uses up this read, which returns 0 although 'z' is waiting. WAIT_KEY below passes over
  // it and goes on to Enter.
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(INKEY(), 'z');
  sys.keys.key(raw::kAltD).key(raw::kEnter);
  EXPECT_EQ(WAIT_KEY(), "");
  EXPECT_EQ(LASTKEY(), K_ENTER);
}

TEST(Keyboard, ResetGivesTheStartUpState) {
  HeadlessSystem sys;
  runtime().define_routine("A", [](const std::vector<Value>&) { return Value(); });
  SET_KEY(5, Value("A"));
  SET_TYPEAHEAD(100);
  sys.keys.text("k");
  INKEY();
  // Bindings, buffer size and last key have all been changed by now, so each check shows something
  // that the reset put back.
  reset_keyboard();
  EXPECT_EQ(LASTKEY(), 0);
  EXPECT_EQ(keyboard().capacity(), 16);
  EXPECT_TRUE(keyboard().bindings().empty());
  EXPECT_EQ(keyboard().mode(), kModeNone);
}

}  // namespace
}  // namespace quarnel
