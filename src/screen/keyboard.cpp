#include "screen/keyboard.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "runtime/runtime.h"
#include "screen/screen.h"

namespace quarnel {

namespace {

// The forty function keys in class order: F1..F10, Shift-, Ctrl-, Alt-F1..F10; -1 if none.
int function_key_index(int raw) {
  for (int group = 0; group < 4; ++group) {
    static constexpr int firsts[] = {raw::f(1), raw::shift_f(1), raw::ctrl_f(1), raw::alt_f(1)};
    int i = raw - firsts[group];
    if (i >= 0 && i < 10) return group * 10 + i;
  }
  return -1;
}

// Mode and current line, saved around waits and actions and put back on every way out.
class ModeScope {
 public:
  explicit ModeScope(int mode) : saved_(keyboard().mode()) { keyboard().set_mode(mode); }
  ~ModeScope() { keyboard().set_mode(saved_); }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  int saved_;
};

class LineScope {
 public:
  LineScope() : saved_(runtime().line()) {}
  ~LineScope() { runtime().set_line(saved_); }
  LineScope(const LineScope&) = delete;
  LineScope& operator=(const LineScope&) = delete;

 private:
  int saved_;
};

// The keys an interrupt action takes are its own: the last key stays what the program
// read before them. Ctrl-S has Left's code, and the key that ends a stand-still is used
// up, so neither may look like a key the program read.
class LastKeyScope {
 public:
  LastKeyScope() : saved_(keyboard().last_key()) {}
  ~LastKeyScope() { keyboard().set_last_key(saved_); }
  LastKeyScope(const LastKeyScope&) = delete;
  LastKeyScope& operator=(const LastKeyScope&) = delete;

 private:
  int saved_;
};

// Reads one key in a mode, waiting for it; the raw key.
int read_raw(int mode) {
  ModeScope scope(mode);
  Keyboard& kb = keyboard();
  kb.wait(std::nullopt);
  return *kb.take();
}

void call_bound_routine(const std::string& routine, const std::string& variable) {
  std::string waiting = runtime().routine_name();
  int line = runtime().line();
  const Runtime::RoutineFn* found = runtime().find_routine(routine);
  if (found == nullptr) {
    runtime().raise(RuntimeError{kUndefinedRoutine, "_1", {Value(routine)}, false});
    return;
  }
  Runtime::RoutineFn fn = *found;  // the routine may change the bindings or the routines
  LineScope line_scope;
  ModeScope mode_scope(kModeNone);
  fn({Value(waiting), Value(line), Value(variable)});
}

}  // namespace

int key_code(int raw) {
  if (raw < kExtended) return raw;
  if (int i = function_key_index(raw); i >= 0) return i == 0 ? K_F1 : -i;
  switch (raw) {
    case raw::kHome: return K_HOME;
    case raw::kUp: return K_UP;
    case raw::kPgUp: return K_PGUP;
    case raw::kLeft: return K_LEFT;
    case raw::kRight: return K_RIGHT;
    case raw::kEnd: return K_END;
    case raw::kDown: return K_DOWN;
    case raw::kPgDn: return K_PGDN;
    case raw::kIns: return K_INS;
    case raw::kDel: return K_DEL;
    case raw::kCtrlLeft: return K_CTRL_LEFT;
    case raw::kCtrlRight: return K_CTRL_RIGHT;
    case raw::kCtrlEnd: return K_CTRL_END;
    case raw::kCtrlPgDn: return K_CTRL_PGDN;
    case raw::kCtrlHome: return K_CTRL_HOME;
    case raw::kCtrlPgUp: return K_CTRL_PGUP;
    default: return raw;
  }
}

int key_class(int raw, int mode) {
  if (raw == raw::kAltC) return kClassAltC;
  if (raw == raw::kAltD) return kClassAltD;
  if (mode == kModeNone || mode == kModeInkey) return raw == raw::kCtrlS ? kClassCtrlS : kClassData;
  if (raw >= 32 && raw <= 255) return kClassData;
  if (int i = function_key_index(raw); i >= 0) return kClassF1 + i;
  return kClassOther;
}

// --- Keyboard

Keyboard& keyboard() {
  static Keyboard kb;
  return kb;
}

void Keyboard::reset() {
  arrived_.reset();
  set_capacity(16);
  last_key_ = 0;
  mode_ = kModeNone;
  bindings_.clear();
  interrupt_enable_ = true;
}

int Keyboard::buffered() const { return static_cast<int>((tail_ + ring_.size() - head_) % ring_.size()); }

void Keyboard::accept(int raw) {
  // An interrupt key throws away what was typed ahead of it.
  if (capacity_ > 0 && is_interrupt_class(key_class(raw, mode_))) head_ = tail_;
  // One slot always stays free; without a buffer one key is held until it is read.
  std::size_t next = (tail_ + 1) % ring_.size();
  if (next == head_) return;  // full: the key is lost
  ring_[tail_] = raw;
  tail_ = next;
}

void Keyboard::take_in() {
  if (arrived_ && !(capacity_ == 0 && buffered() > 0)) {
    accept(*arrived_);
    arrived_.reset();
  }
  if (source_ == nullptr) return;
  while (!(capacity_ == 0 && buffered() > 0)) {
    std::optional<int> raw = source_->next_key(std::chrono::milliseconds(0));
    if (!raw) return;
    accept(*raw);
  }
}

namespace {
int stuffed_raw(unsigned char c) { return c == ';' ? raw::kEnter : c; }
}  // namespace

int Keyboard::peek() {
  take_in();
  if (stuffed_pos_ < stuffed_.size())
    return key_class(stuffed_raw(static_cast<unsigned char>(stuffed_[stuffed_pos_])), mode_);
  if (head_ != tail_) return key_class(ring_[head_], mode_);
  return 0;
}

bool Keyboard::interrupt_key_first() const {
  return stuffed_pos_ >= stuffed_.size() && head_ != tail_ && is_interrupt_class(key_class(ring_[head_], mode_));
}

std::optional<int> Keyboard::take() {
  take_in();
  int raw;
  if (stuffed_pos_ < stuffed_.size()) {
    raw = stuffed_raw(static_cast<unsigned char>(stuffed_[stuffed_pos_++]));
    if (stuffed_pos_ == stuffed_.size()) stuffed_.clear(), stuffed_pos_ = 0;
  } else if (head_ != tail_) {
    raw = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
  } else {
    return std::nullopt;
  }
  last_key_ = key_code(raw);
  return raw;
}

bool Keyboard::key_ready() {
  return stuffed_pos_ < stuffed_.size() || head_ != tail_ || arrived_ || (source_ != nullptr && source_->key_waiting());
}

bool Keyboard::wait(std::optional<std::int64_t> limit_ms) {
  // Keys are left where they are: the reader takes them in, classified in its own mode.
  if (key_ready()) return true;
  if (source_ == nullptr) {
    if (limit_ms) return false;
    throw std::logic_error("a key wait without a key source");
  }
  // A signal whose wake-up was already taken by a poll for keys must not wait for the
  // next key: the request itself is what counts.
  runtime().check_termination();
  screen().refresh();
  const std::int64_t start = source_->now_ms();
  while (true) {
    std::optional<std::chrono::milliseconds> timeout;
    if (limit_ms) {
      std::int64_t left = *limit_ms - (source_->now_ms() - start);
      if (left <= 0) return false;
      timeout = std::chrono::milliseconds(left);
    }
    if (std::optional<int> raw = source_->next_key(timeout)) {
      arrived_ = raw;
      return true;
    }
    // Woken without a key: a signal to act on, a resized terminal, or the limit.
    runtime().check_termination();
    if (limit_ms && source_->now_ms() - start >= *limit_ms) return false;
    screen().refresh();
  }
}

void Keyboard::discard() {
  head_ = tail_ = 0;
  stuffed_.clear();
  stuffed_pos_ = 0;
}

void Keyboard::stuff(const std::string& text) {
  take_in();
  discard();
  stuffed_ = text;
}

void Keyboard::set_capacity(int count) {
  // A count beyond any sensible typeahead is kept within bounds rather than allocated.
  capacity_ = std::clamp(count, 0, 4096);
  ring_.assign(static_cast<std::size_t>(std::max(capacity_, 1)) + 1, 0);
  discard();
}

const Keyboard::Binding* Keyboard::binding(int code) const {
  for (const Binding& b : bindings_)
    if (b.code == code) return &b;
  return nullptr;
}

void Keyboard::bind(int code, const Value& routine) {
  if (code == 0) return;
  bool named = routine.is_text();
  for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
    if (it->code != code) continue;
    if (named && runtime().find_routine(routine.text()) != nullptr) it->routine = routine.text();
    else bindings_.erase(it);
    return;
  }
  if (named && bindings_.size() < kHotKeyEntries) bindings_.push_back({code, routine.text()});
}

// --- Operations

void set_key_source(KeySource* source) { keyboard().set_source(source); }

void reset_keyboard() {
  keyboard().reset();
  runtime().set_loop_edge_hook([] {
    loop_edge_poll();
    screen().refresh_if_due();
  });
}

namespace {
// INKEY without a time limit: the next key's code, 0 when none or an interrupt key.
int inkey_now() {
  ModeScope scope(kModeInkey);
  Keyboard& kb = keyboard();
  if (kb.peek() == 0) return 0;
  int raw = *kb.take();
  int cls = key_class(raw, kModeInkey);
  if (is_interrupt_class(cls)) {
    act_on_interrupt(cls);
    keyboard().set_last_key(0);  // as the result says: no key for the caller
    return 0;
  }
  return key_code(raw);
}
}  // namespace

int INKEY(const Value& seconds) {
  if (seconds.is_number()) {
    ModeScope scope(kModeInkey);
    double s = seconds.number_value();
    if (s > 0) {
      // Counted in hundredths, as the time of day is.
      double hundredths = std::ceil(std::min(s * 100, 1e13));
      keyboard().wait(static_cast<std::int64_t>(hundredths) * 10);
    } else {
      keyboard().wait(std::nullopt);
    }
  }
  return inkey_now();
}

int LASTKEY() { return keyboard().last_key(); }

void KEYBOARD(const std::string& text) { keyboard().stuff(text); }

std::string WAIT_KEY() {
  ModeScope scope(kModeWaitKey);
  int cls;
  do {
    block_until_key();
    cls = wait_state_read(kModeWaitKey, true);
  } while (cls == 0);
  if (cls != kClassData) return "";
  std::string ch(1, static_cast<char>(LASTKEY()));
  CONSOLE_OUT(Value(ch));
  return ch;
}

void SET_KEY(int key_code, const Value& routine) { keyboard().bind(key_code, routine); }

void SET_TYPEAHEAD(int count) { keyboard().set_capacity(count); }

int wait_state_read(int mode, bool run_hot_keys, const std::string& variable) {
  Keyboard& kb = keyboard();
  ModeScope scope(mode);
  if (kb.peek() == 0) return 0;
  int raw = *kb.take();
  int cls = key_class(raw, mode);
  if (const Keyboard::Binding* b = kb.binding(key_code(raw))) {
    if (!run_hot_keys) return cls;
    call_bound_routine(b->routine, variable);
    return 0;
  }
  if (is_interrupt_class(cls)) {
    if (!run_hot_keys) return cls;
    act_on_interrupt(cls);
    return 0;
  }
  if (is_function_key_class(cls) && mode != kModePause) return mode == kModePickList ? 1 : 0;
  return cls;
}

void block_until_key() { keyboard().wait(std::nullopt); }

void loop_edge_poll() {
  Keyboard& kb = keyboard();
  // Cheap checks first: a key at the source, or an interrupt key taken in earlier.
  if (!kb.interrupt_key_first() && (kb.source() == nullptr || !kb.source()->key_waiting())) return;
  int cls = kb.peek();
  if (!is_interrupt_class(cls)) return;
  LastKeyScope last_key_scope;
  kb.take();
  act_on_interrupt(cls);
}

void act_on_interrupt(int cls) {
  Keyboard& kb = keyboard();
  LineScope line_scope;
  ModeScope mode_scope(kb.mode());
  LastKeyScope last_key_scope;
  switch (cls) {
    case kClassAltC:
      if (!kb.interrupt_enable()) return;
      if (runtime().ending()) runtime().quit(kExitError);
      runtime().continue_prompt("paused...");  // the pause report and its answer
      return;
    case kClassCtrlS: {
      // Stand still until a key comes; that key is used up unless it is Alt-C or Alt-D.
      kb.discard();
      int next = key_class(read_raw(kModeNone), kModeNone);
      if (next == kClassAltC || next == kClassAltD) act_on_interrupt(next);
      return;
    }
    default: return;  // Alt-D and the other interrupt classes: consumed
  }
}

int read_key_in_mode(int mode) { return key_code(read_raw(mode)); }

}  // namespace quarnel
