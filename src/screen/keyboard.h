// The keyboard: raw keys to key codes, typeahead, stuffed keys, INKEY and LASTKEY,
// hot keys, the wait-state key read and the interrupt keys (Alt-C, Ctrl-S, Alt-D).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/key_source.h"
#include "platform/raw_keys.h"
#include "runtime/value.h"

namespace quarnel {

// Key codes the system compares against.
enum KeyCode : int {
  K_HOME = 1,
  K_CTRL_RIGHT = 2,
  K_PGDN = 3,
  K_RIGHT = 4,
  K_UP = 5,
  K_END = 6,
  K_DEL = 7,
  K_BS = 8,
  K_TAB = 9,
  K_ENTER = 13,
  K_PGUP = 18,
  K_LEFT = 19,
  K_INS = 22,
  K_CTRL_END = 23,
  K_DOWN = 24,
  K_CTRL_LEFT = 26,
  K_ESC = 27,
  K_F1 = 28,
  K_CTRL_HOME = 29,
  K_CTRL_PGDN = 30,
  K_CTRL_PGUP = 31,
  K_F2 = -1,
  K_F10 = -9,
};

// Key modes.
enum KeyMode : int {
  kModeNone = 0,
  kModeWaitKey = 1,
  kModeEdit = 4,
  kModePickList = 5,
  kModeMenu = 6,
  kModeInkey = 7,
  kModePause = 8,
};

// Key classes.
inline constexpr int kClassOther = 1;  // editing table: a key it does not list
inline constexpr int kClassData = 2;   // printable (editing table); any other key (interrupt table)
inline constexpr int kClassAltC = 0x80;
inline constexpr int kClassCtrlS = 0x81;
inline constexpr int kClassAltD = 0x83;
inline constexpr int kClassF1 = 0x89;  // F1..F10, Shift-, Ctrl-, Alt-F1..F10: 89h..B0h
inline constexpr int kClassAltF10 = 0xB0;
inline constexpr int kHotKeyEntries = 33;

constexpr bool is_interrupt_class(int c) { return c >= 0x80 && c <= 0x87; }
constexpr bool is_function_key_class(int c) { return c >= kClassF1 && c <= kClassAltF10; }

// The translation of a raw key to its key code, and its class in a key mode.
int key_code(int raw);
int key_class(int raw, int mode);

// The typeahead ring, the stuffed text, the last key, the mode and the hot-key table.
class Keyboard {
 public:
  struct Binding {
    int code;
    std::string routine;
  };

  void reset();
  void set_source(KeySource* s) { source_ = s; }
  KeySource* source() const { return source_; }

  int mode() const { return mode_; }
  void set_mode(int m) { mode_ = m; }
  int last_key() const { return last_key_; }
  void set_last_key(int code) { last_key_ = code; }
  int capacity() const { return capacity_; }
  // Keys waiting in the ring (not counting stuffed text).
  int buffered() const;
  const std::vector<Binding>& bindings() const { return bindings_; }
  bool interrupt_enable() const { return interrupt_enable_; }

  // Takes in every key the source already holds, classified in the current mode.
  void take_in();
  // The class of the next key (stuffed text first), 0 when none; removes nothing.
  int peek();
  // Whether the next key is one of an interrupt class already in the ring (no source read).
  bool interrupt_key_first() const;
  // Takes the next key (it becomes the last key); none waiting gives no value.
  std::optional<int> take();
  // Whether a key is there to be read (stuffed, in the ring or at the source); takes
  // nothing in.
  bool key_ready();
  // Blocks until a key is waiting or the limit passes (empty: no limit); false at the
  // limit. The display is brought up to date before it blocks.
  bool wait(std::optional<std::int64_t> limit_ms);
  // Empties the ring and drops the stuffed text.
  void discard();
  void stuff(const std::string& text);
  void set_capacity(int count);
  void bind(int code, const Value& routine);
  const Binding* binding(int code) const;

 private:
  void accept(int raw);  // a key taken in from the source

  KeySource* source_ = nullptr;
  std::optional<int> arrived_;  // read from the source by a wait, not yet taken in
  std::vector<int> ring_ = std::vector<int>(17);
  int capacity_ = 16;
  std::size_t head_ = 0, tail_ = 0;
  std::string stuffed_;
  std::size_t stuffed_pos_ = 0;
  int last_key_ = 0;
  int mode_ = kModeNone;
  std::vector<Binding> bindings_;
  bool interrupt_enable_ = true;
};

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
// for a key: callers that wait block with block_until_key first.
int wait_state_read(int mode, bool run_hot_keys, const std::string& variable = "");
// Blocks until a key is waiting (the terminal is brought up to date first).
void block_until_key();
// The back edge of a loop: acts on a waiting interrupt key, consumes nothing else.
void loop_edge_poll();

// Acts on a key of an interrupt class (the pause report, standing still, Alt-D).
void act_on_interrupt(int key_class);
// Reads one key in a mode without hot keys or interrupt actions, waiting as long as it
// takes; returns its key code (the continue prompt's and the pause report's answer).
int read_key_in_mode(int mode);

}  // namespace quarnel
