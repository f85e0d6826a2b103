// The keyboard: raw keys to key codes, typeahead, stuffed keys, INKEY and LASTKEY,
// hot keys, the wait-state key read and the interrupt keys (Alt-C, Ctrl-S, Alt-D).
#pragma once

#include <string>

#include "platform/key_source.h"
#include "runtime/value.h"

namespace quarnel {

// Key codes the system compares against.
enum KeyCode : int {
  K_HOME = 1, K_CTRL_RIGHT = 2, K_PGDN = 3, K_RIGHT = 4, K_UP = 5, K_END = 6, K_DEL = 7,
  K_BS = 8, K_TAB = 9, K_ENTER = 13, K_PGUP = 18, K_LEFT = 19, K_INS = 22, K_CTRL_END = 23,
  K_DOWN = 24, K_CTRL_LEFT = 26, K_ESC = 27, K_F1 = 28, K_CTRL_HOME = 29, K_CTRL_PGDN = 30,
  K_CTRL_PGUP = 31, K_F2 = -1, K_F10 = -9,
};

// Key modes.
enum KeyMode : int {
  kModeNone = 0, kModeWaitKey = 1, kModeEdit = 4, kModePickList = 5, kModeMenu = 6,
  kModeInkey = 7, kModePause = 8,
};

class Keyboard;
// The one keyboard of the system.
Keyboard& keyboard();

// The key source the keyboard reads (not owned; none means no keys ever come).
void set_key_source(KeySource* source);
// Start-up state: typeahead of 16, no stuffed text, last key 0, no hot keys, mode 0.
void reset_keyboard();

int INKEY(const Value& seconds = Value());
int LASTKEY();
void KEYBOARD(const std::string& text);
std::string WAIT_KEY();
// Binds the routine of that name (undefined: removes the binding).
void SET_KEY(int key_code, const Value& routine = Value());
void SET_TYPEAHEAD(int count);

// The wait-state key read: a key class, or 0 when nothing usable was read. Does not wait
// for a key: callers that wait block with WAIT_FOR_KEY first.
int WAIT_STATE_READ(int mode, bool run_hot_keys, const std::string& variable = "");
// Blocks until a key is waiting (the terminal is brought up to date first).
void WAIT_FOR_KEY();
// The back edge of a loop: acts on a waiting interrupt key, consumes nothing else.
void LOOP_EDGE_POLL();

}  // namespace quarnel
