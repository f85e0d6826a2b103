#include "kit/pick_list.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "kit/pick_condition.h"
#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

// One PickList object per call, so a callback or a hot-key routine may open another.

namespace {

constexpr int kNoKey = INT_MIN;

long long clamp_arg(const Value& v, long long absent, long long limit, bool negative_is_high) {
  if (!v.is_number()) return absent;
  long long n = v.as_int();
  if (n < 0) return negative_is_high ? limit : 0;
  return std::min(n, limit);
}

// Hides the cursor for the list's lifetime and gives it back its state on every way out.
class HiddenCursor {
 public:
  HiddenCursor() : was_on_(cursor_shown()) { SET_CURSOR(false); }
  ~HiddenCursor() { SET_CURSOR(was_on_); }
  HiddenCursor(const HiddenCursor&) = delete;
  HiddenCursor& operator=(const HiddenCursor&) = delete;

 private:
  bool was_on_;
};

// What the list reports to its callback, as the callback's first argument.
enum class Mode {
  Idle = 0,               // keys have been processed and none is waiting
  AboveFirst = 1,         // a move tried to go above the first selectable item
  BelowLast = 2,          // a move tried to go below the last selectable item
  KeyNotHandled = 3,      // a key the list does not handle itself
  NothingSelectable = 4,  // the single call of a list with no selectable item
};

// What the callback's result asks for.
enum class Answer { Leave, Choose, Continue, Search };

// How far the key loop has come.
enum class Outcome { Running, Left, Chosen };

class PickList {
 public:
  // Parameter reading and the item table; false when there is nothing to show.
  bool start(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& items,
             const Value& selectable, const Value& callback, const Value& initial_item, const Value& initial_row);
  // The first drawing and the key loop: the chosen item, or 0.
  int run();

 private:
  // The passes of the key loop.
  enum class Step {
    ReadKey,        // a waiting key, or the highlight drawn and a wait for one
    HandleKey,      // the list's own moves
    AfterMove,      // on to the next typed-ahead key, or report the move
    Report,         // the display brought up to date, the callback told
    KeyNotHandled,  // a key the moves leave: the callback's, or Enter, Esc, a letter
  };

  bool selectable(int item) const { return selectable_[static_cast<std::size_t>(item - 1)]; }
  const std::string& text(int item) const { return texts_[static_cast<std::size_t>(item - 1)]; }
  int next_selectable(int item) const {
    for (int j = item + 1; j <= count_; ++j)
      if (selectable(j)) return j;
    return 0;
  }
  int previous_selectable(int item) const {
    for (int j = item - 1; j >= 1; --j)
      if (selectable(j)) return j;
    return 0;
  }

  void read_items(const Value& items);
  void read_selectable(const Value& selectable);
  void resolve_callback(const Value& callback);
  void find_limits();
  void place_initial(const Value& initial_item, const Value& initial_row);

  Step read_key();
  bool move(int key);
  void moved_to(int item);
  void page_up();
  void page_down();
  Step after_move();
  Step report(bool for_key);

  void write_line(int window_row, int item) const;
  void draw_window(int top_item) const;
  void draw_current_line() const;
  void draw_highlight() const;
  void scroll(int lines) const;
  void update_display();
  void letter_search(int key);
  Answer call_back(Mode mode);

  static int read_waiting_key();
  static int wait_for_key();

  // The region and the items, fixed at the start.
  int top_ = 0, left_ = 0, width_ = 1;
  int last_row_ = 0;  // the window's last row, counted from 0
  int count_ = 0;
  std::vector<std::string> texts_;
  std::vector<bool> selectable_;
  Runtime::RoutineFn callback_;
  bool any_selectable_ = false;
  int first_selectable_ = 1, last_selectable_ = 1;  // 1 and the count when none is
  int bottom_limit_ = 1;                            // no item beyond it is ever shown on the last row
  int lowest_top_ = 1;                              // nor one before this on the top row
  int highest_top_ = 1;                             // nor one after this

  // The running state.
  int current_ = 1;
  int row_ = 0;    // the window row of the current item
  int shown_ = 1;  // the item that was current when the display was last updated
  bool page_move_ = false;
  int key_ = 0;  // the key being handled
  Mode mode_ = Mode::Idle;
  Mode reported_ = Mode::Idle;  // the last boundary reported
  Outcome outcome_ = Outcome::Running;
};

bool PickList::start(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& items,
                     const Value& selectable, const Value& callback, const Value& initial_item,
                     const Value& initial_row) {
  if (!items.is_array()) return false;
  read_items(items);
  if (count_ == 0) return false;

  top_ = static_cast<int>(clamp_arg(top, 0, kMaxRow, false));
  left_ = static_cast<int>(clamp_arg(left, 0, kMaxCol, false));
  int bottom_row = std::max(top_, static_cast<int>(clamp_arg(bottom, kMaxRow, kMaxRow, true)));
  int right_col = std::max(left_, static_cast<int>(clamp_arg(right, kMaxCol, kMaxCol, true)));

  read_selectable(selectable);
  resolve_callback(callback);

  width_ = right_col - left_ + 1;
  if (bottom_row - top_ >= count_) bottom_row = top_ + count_ - 1;
  last_row_ = bottom_row - top_;

  find_limits();
  place_initial(initial_item, initial_row);
  return true;
}

// The items end at the first one that is not a non-empty text.
void PickList::read_items(const Value& items) {
  for (const Value& v : items.items()) {
    if (!v.is_text() || v.text().empty()) break;
    texts_.push_back(v.text());
  }
  count_ = static_cast<int>(std::min<std::size_t>(texts_.size(), INT_MAX / 2));
  texts_.resize(static_cast<std::size_t>(count_));
}

void PickList::read_selectable(const Value& selectable) {
  selectable_.assign(static_cast<std::size_t>(count_), true);
  if (selectable.is_logical()) {
    selectable_.assign(static_cast<std::size_t>(count_), selectable.logical());
  } else if (selectable.is_array()) {
    // Copied first: a condition may call a routine that changes the array.
    Array flags = selectable.items();
    for (std::size_t i = 0; i < flags.size() && i < selectable_.size(); ++i) {
      if (flags[i].is_logical()) {
        selectable_[i] = flags[i].logical();
      } else if (flags[i].is_text()) {
        auto r = evaluate_pick_condition(flags[i].text());
        if (r && r->is_logical()) selectable_[i] = r->logical();
      }
    }
  }
}

void PickList::resolve_callback(const Value& callback) {
  if (!callback.is_text() || is_blank(callback.text())) return;
  const std::string& name = callback.text();
  for (;;) {
    if (const Runtime::RoutineFn* fn = runtime().find_routine(name)) {
      callback_ = *fn;
      return;
    }
    if (!runtime().raise(RuntimeError{kUndefinedRoutine, name, {}, false})) return;
  }
}

// The first and last selectable items and the limits of the window's top and bottom.
void PickList::find_limits() {
  first_selectable_ = 0;
  for (int i = 1; i <= count_ && !first_selectable_; ++i)
    if (selectable(i)) first_selectable_ = i;
  last_selectable_ = 0;
  for (int i = count_; i >= 1 && !last_selectable_; --i)
    if (selectable(i)) last_selectable_ = i;
  any_selectable_ = first_selectable_ != 0;
  if (!any_selectable_) first_selectable_ = 1, last_selectable_ = count_;
  bottom_limit_ = (count_ - last_selectable_ > last_row_) ? last_selectable_ + last_row_ : count_;
  lowest_top_ = (last_row_ + 1 >= first_selectable_) ? 1 : first_selectable_ - last_row_;
  highest_top_ = bottom_limit_ - last_row_;
}

// The initial item on the initial row where the limits allow it; else the first
// selectable item, or the row that keeps the window within its limits.
void PickList::place_initial(const Value& initial_item, const Value& initial_row) {
  long long item = initial_item.is_number() ? initial_item.as_int() : 0;
  if (item < 0 || item > last_selectable_) item = last_selectable_;
  long long row = initial_row.is_number() ? initial_row.as_int() : 0;
  if (row < 0 || row > last_row_) row = last_row_;
  current_ = static_cast<int>(item);
  row_ = static_cast<int>(row);
  if (current_ == 0 || !selectable(current_)) {
    current_ = first_selectable_;
    row_ = first_selectable_ - lowest_top_;
    return;
  }
  const int below = bottom_limit_ - current_;
  const bool stands = current_ - row_ >= lowest_top_ && (below >= last_row_ || last_row_ - below <= row_);
  if (!stands) row_ = current_ <= highest_top_ ? 0 : last_row_ - below;
}

int PickList::run() {
  HiddenCursor hidden;
  draw_window(current_ - row_);
  if (!any_selectable_) {
    if (callback_) call_back(Mode::NothingSelectable);
    return 0;
  }

  mode_ = Mode::Idle, reported_ = Mode::Idle, shown_ = current_, page_move_ = false;
  outcome_ = Outcome::Running;
  Step step = Step::ReadKey;
  while (outcome_ == Outcome::Running) {
    switch (step) {
      case Step::ReadKey: step = read_key(); break;
      case Step::HandleKey: step = move(key_) ? Step::AfterMove : Step::KeyNotHandled; break;
      case Step::AfterMove: step = after_move(); break;
      case Step::Report: step = report(false); break;
      case Step::KeyNotHandled: step = report(true); break;
    }
  }
  return outcome_ == Outcome::Chosen ? current_ : 0;
}

// A key typed ahead is taken at once; otherwise the highlight shows while the list waits,
// and goes again once a key has come, so no item is highlighted while it is handled.
PickList::Step PickList::read_key() {
  key_ = read_waiting_key();
  if (key_ == kNoKey) {
    draw_highlight();
    key_ = wait_for_key();
    draw_current_line();
  }
  return Step::HandleKey;
}

// The list's own keys: the current item moves, or the mode names the end it ran into.
// False for any other key.
bool PickList::move(int key) {
  switch (key) {
    case K_DOWN:
      if (int j = next_selectable(current_)) moved_to(j);
      else mode_ = Mode::BelowLast;
      return true;
    case K_UP:
      if (int j = previous_selectable(current_)) moved_to(j);
      else mode_ = Mode::AboveFirst;
      return true;
    case K_PGUP: page_up(); return true;
    case K_PGDN: page_down(); return true;
    case K_CTRL_HOME: {  // the item on the top row
      int item = current_ - row_;
      if (!selectable(item))
        if (int j = next_selectable(item)) item = j;
      moved_to(item);
      return true;
    }
    case K_CTRL_END: {  // the item on the bottom row
      int item = std::min(count_, current_ + last_row_ - row_);
      if (!selectable(item))
        if (int j = previous_selectable(item)) item = j;
      moved_to(item);
      return true;
    }
    case K_HOME:
    case K_CTRL_PGUP:
      if (key == K_HOME && callback_) mode_ = Mode::KeyNotHandled;
      else moved_to(first_selectable_);
      return true;
    case K_END:
    case K_CTRL_PGDN:
      if (key == K_END && callback_) mode_ = Mode::KeyNotHandled;
      else moved_to(last_selectable_);
      return true;
    default: return false;
  }
}

void PickList::moved_to(int item) {
  current_ = item;
  mode_ = Mode::Idle;
}

void PickList::page_up() {
  if (!previous_selectable(current_)) {
    mode_ = Mode::AboveFirst;
    return;
  }
  int item;
  if (current_ - row_ == lowest_top_) item = first_selectable_;  // the window is at its top
  else if (current_ <= last_row_ + row_) item = row_ + 1;
  else item = current_ - last_row_;
  if (!selectable(item)) {
    int j = previous_selectable(item);
    item = j ? j : next_selectable(item);
  }
  moved_to(item);
  page_move_ = true;
}

void PickList::page_down() {
  if (!next_selectable(current_)) {
    mode_ = Mode::BelowLast;
    return;
  }
  int item;
  if (current_ - row_ >= highest_top_) item = last_selectable_;  // the window is at its bottom
  else if (current_ + last_row_ < highest_top_ + row_) item = current_ + last_row_;
  else item = count_ - last_row_ + row_;
  if (!selectable(item)) {
    int j = next_selectable(item);
    item = j ? j : previous_selectable(item);
  }
  moved_to(item);
  page_move_ = true;
}

// Keys typed ahead are handled one after the other with no drawing between them; the
// display catches up once none is waiting, or when a move runs into a new end.
PickList::Step PickList::after_move() {
  if (mode_ == Mode::Idle || mode_ == reported_) {
    int key = read_waiting_key();
    if (key != kNoKey) {
      key_ = key;
      return Step::HandleKey;
    }
    reported_ = Mode::Idle;
  } else if (mode_ != Mode::KeyNotHandled) {
    reported_ = mode_;
  }
  return Step::Report;
}

// With a callback, it hears of the move or the key and says what to do; without one,
// Esc, Left and Right leave, Enter chooses and a printable key searches by first letter.
PickList::Step PickList::report(bool for_key) {
  if (callback_) {
    if (for_key) mode_ = Mode::KeyNotHandled;
    update_display();
    const Mode told = mode_;
    switch (call_back(told)) {
      case Answer::Leave: outcome_ = Outcome::Left; return Step::ReadKey;
      case Answer::Choose: outcome_ = Outcome::Chosen; return Step::ReadKey;
      case Answer::Search:
        if (told == Mode::Idle) break;
        // Only a key can be searched for; after a boundary nothing matches.
        letter_search(told == Mode::KeyNotHandled ? key_ : kNoKey);
        mode_ = Mode::Idle;
        return Step::AfterMove;
      case Answer::Continue: break;
    }
    // An idle call asking for a search finds nothing; waiting for a key keeps such a
    // callback from being called over and over.
    return Step::ReadKey;
  }
  if (for_key && (key_ == K_ESC || key_ == K_LEFT || key_ == K_RIGHT)) {
    outcome_ = Outcome::Left;
  } else if (for_key && key_ == K_ENTER) {
    outcome_ = Outcome::Chosen;
  } else if (for_key && key_ >= 32 && key_ <= 255) {  // the characters above 7Fh too, as names show them
    letter_search(key_);
    return Step::AfterMove;
  } else {
    update_display();
  }
  return Step::ReadKey;
}

void PickList::write_line(int window_row, int item) const {
  Screen& s = screen();
  const std::uint8_t attribute = s.attribute();
  const std::string& t = text(item);
  const int shown = std::min(static_cast<int>(t.size()), width_);
  const int r = top_ + window_row;
  for (int k = 0; k < width_; ++k)
    s.put(r, left_ + k, k < shown ? static_cast<std::uint8_t>(t[static_cast<std::size_t>(k)]) : ' ', attribute);
}

void PickList::draw_window(int top_item) const {
  top_item = std::max(1, std::min(top_item, highest_top_));
  for (int i = 0; i <= last_row_; ++i) {
    if (selectable(top_item + i)) use_standard_colour();
    else use_unselected_colour();
    write_line(i, top_item + i);
  }
  use_standard_colour();
}

void PickList::draw_current_line() const {
  write_line(row_, current_);
  SET_POS(Value(top_ + row_), Value(left_));
}

void PickList::draw_highlight() const {
  use_enhanced_colour();
  draw_current_line();
  use_standard_colour();
}

void PickList::scroll(int lines) const {
  SCROLL(Value(top_), Value(left_), Value(top_ + last_row_), Value(left_ + width_ - 1), Value(lines));
}

// The window made to show the current item on its row: moves inside the window only
// change the row, one line past an edge scrolls, larger moves and pages redraw.
void PickList::update_display() {
  if (current_ > shown_) {
    const int down = current_ - shown_;
    if (page_move_) {
      if (last_row_ - row_ > bottom_limit_ - current_) row_ = last_row_ - (bottom_limit_ - current_);
      draw_window(current_ - row_);
    } else if (row_ + down <= last_row_) {
      row_ += down;
    } else if (row_ + down == last_row_ + 1) {
      row_ = last_row_;
      scroll(1);
      draw_current_line();
    } else {
      row_ = last_row_;
      draw_window(current_ - last_row_);
    }
  } else if (current_ < shown_) {
    const int up = shown_ - current_;
    if (page_move_) {
      if (row_ > current_ - lowest_top_) row_ = current_ - lowest_top_;
      draw_window(current_ - row_);
    } else if (row_ >= up) {
      row_ -= up;
    } else if (up - 1 == row_) {
      row_ = 0;
      scroll(-1);
      draw_current_line();
    } else {
      row_ = 0;
      draw_window(current_);
    }
  } else if (current_ == first_selectable_ && row_ < first_selectable_ - lowest_top_) {
    // brings the unselectable items above the first selectable one into view
    row_ = first_selectable_ - lowest_top_;
    draw_window(lowest_top_);
  } else if (current_ == last_selectable_ && bottom_limit_ - last_selectable_ > last_row_ - row_) {
    row_ = last_row_ - (bottom_limit_ - last_selectable_);
    draw_window(highest_top_);
  }
  shown_ = current_;
  page_move_ = false;
  SET_POS(Value(top_ + row_), Value(left_));
}

void PickList::letter_search(int key) {
  if (key < 0 || key > 255) return;
  const char want = ascii_upper(static_cast<char>(key));
  auto matches = [&](int i) { return selectable(i) && ascii_upper(text(i)[0]) == want; };
  for (int j = current_ + 1; j <= last_selectable_; ++j)
    if (matches(j)) {
      current_ = j;
      return;
    }
  for (int j = first_selectable_; j <= current_; ++j)
    if (matches(j)) {
      current_ = j;
      return;
    }
}

Answer PickList::call_back(Mode mode) {
  Runtime::RoutineFn fn = callback_;  // the callback may redefine its own name
  const Value result = fn({Value(static_cast<int>(mode)), Value(current_), Value(row_)});
  if (!result.is_number()) return Answer::Continue;
  switch (result.as_int()) {  // a fraction is cut
    case 0: return Answer::Leave;
    case 1: return Answer::Choose;
    case 3: return Answer::Search;
    default: return Answer::Continue;
  }
}

int PickList::read_waiting_key() { return wait_state_read(kModePickList, true) != 0 ? LASTKEY() : kNoKey; }

int PickList::wait_for_key() {
  for (;;) {
    block_until_key();
    int key = read_waiting_key();
    if (key != kNoKey) return key;
    runtime().check_termination();
  }
}

}  // namespace

int ACHOICE(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& items,
            const Value& selectable, const Value& callback, const Value& initial_item, const Value& initial_row) {
  PickList list;
  if (!list.start(top, left, bottom, right, items, selectable, callback, initial_item, initial_row)) return 0;
  return list.run();
}

}  // namespace quarnel
