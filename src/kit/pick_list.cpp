#include "kit/pick_list.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/text.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel {

// ---------------------------------------------------------------------------------------
// Conditions of the selectable array: logicals, numbers, texts, variables, routine calls
// without arguments, comparisons, .NOT./!, .AND., .OR. and parentheses.

namespace {

class ConditionParser {
 public:
  explicit ConditionParser(const std::string& text) : s_(text) {}

  std::optional<Value> parse() {
    auto v = parse_or();
    skip_blanks();
    if (!v || pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  // Takes `word` (compared without regard to case) when it comes next.
  bool take(const char* word) {
    skip_blanks();
    std::size_t n = std::char_traits<char>::length(word);
    if (s_.size() - pos_ < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (ascii_upper(s_[pos_ + i]) != word[i]) return false;
    pos_ += n;
    return true;
  }

  std::optional<Value> parse_or() {
    auto left = parse_and();
    while (left && take(".OR.")) {
      auto right = parse_and();
      if (!right || !left->is_logical() || !right->is_logical()) return std::nullopt;
      left = Value(left->logical() || right->logical());
    }
    return left;
  }
  std::optional<Value> parse_and() {
    auto left = parse_not();
    while (left && take(".AND.")) {
      auto right = parse_not();
      if (!right || !left->is_logical() || !right->is_logical()) return std::nullopt;
      left = Value(left->logical() && right->logical());
    }
    return left;
  }
  std::optional<Value> parse_not() {
    skip_blanks();
    if (take(".NOT.") || (pos_ < s_.size() && s_[pos_] == '!' &&
                          (pos_ + 1 >= s_.size() || s_[pos_ + 1] != '=') && take("!"))) {
      auto v = parse_not();
      if (!v || !v->is_logical()) return std::nullopt;
      return Value(!v->logical());
    }
    return parse_comparison();
  }

  std::optional<Value> parse_comparison() {
    auto left = parse_primary();
    if (!left) return std::nullopt;
    int op = relation();
    if (op == 0) return left;
    auto right = parse_primary();
    if (!right) return std::nullopt;
    int c;  // -1, 0, 1
    if (left->is_number() && right->is_number()) {
      double a = left->number_value(), b = right->number_value();
      c = a < b ? -1 : (a > b ? 1 : 0);
    } else if (left->is_text() && right->is_text()) {
      int r = left->text().compare(right->text());
      c = r < 0 ? -1 : (r > 0 ? 1 : 0);
    } else if (left->is_date() && right->is_date()) {
      auto a = left->date().day, b = right->date().day;
      c = a < b ? -1 : (a > b ? 1 : 0);
    } else if (left->is_logical() && right->is_logical() && (op == kEq || op == kNe)) {
      c = left->logical() == right->logical() ? 0 : 1;
    } else {
      return std::nullopt;
    }
    switch (op) {
      case kEq: return Value(c == 0);
      case kNe: return Value(c != 0);
      case kLt: return Value(c < 0);
      case kLe: return Value(c <= 0);
      case kGt: return Value(c > 0);
      default: return Value(c >= 0);
    }
  }
  enum { kEq = 1, kNe, kLt, kLe, kGt, kGe };
  int relation() {
    if (take("==") || take("=")) return kEq;
    if (take("!=") || take("<>") || take("#")) return kNe;
    if (take("<=")) return kLe;
    if (take(">=")) return kGe;
    if (take("<")) return kLt;
    if (take(">")) return kGt;
    return 0;
  }

  std::optional<Value> parse_primary() {
    skip_blanks();
    if (pos_ >= s_.size()) return std::nullopt;
    if (take("(")) {
      auto v = parse_or();
      if (!v || !take(")")) return std::nullopt;
      return v;
    }
    if (take(".T.") || take(".Y.")) return Value(true);
    if (take(".F.") || take(".N.")) return Value(false);
    char c = s_[pos_];
    if (c == '"' || c == '\'') {
      auto end = s_.find(c, pos_ + 1);
      if (end == std::string::npos) return std::nullopt;
      Value v(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
      std::size_t start = pos_;
      if (c == '-') ++pos_;
      while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
      try {
        std::size_t used = 0;
        double d = std::stod(s_.substr(start, pos_ - start), &used);
        if (used != pos_ - start) return std::nullopt;
        return Value(d);
      } catch (...) {
        return std::nullopt;
      }
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t start = pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      std::string name = s_.substr(start, pos_ - start);
      if (take("(")) {
        if (!take(")")) return std::nullopt;
        const Runtime::RoutineFn* fn = runtime().find_routine(name);
        if (!fn) return std::nullopt;
        Runtime::RoutineFn call = *fn;  // the routine may redefine routines
        return call({});
      }
      const Value* v = runtime().find_variable(name);
      if (!v) return std::nullopt;
      return *v;
    }
    return std::nullopt;
  }

  const std::string& s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Value> evaluate_pick_condition(const std::string& text) {
  return ConditionParser(text).parse();
}

// ---------------------------------------------------------------------------------------
// The pick list. One object per call, so a callback or a hot-key routine may open another.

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

class PickList {
 public:
  // Parameter reading and the item table; false when there is nothing to show.
  bool start(const Value& top, const Value& left, const Value& bottom, const Value& right,
             const Value& items, const Value& selectable, const Value& callback,
             const Value& initial_item, const Value& initial_row);
  int run();

 private:
  enum class Step { Read, Handle, AfterMove, Report };

  bool sel(int i) const { return selectable_[static_cast<std::size_t>(i - 1)]; }
  const std::string& text(int i) const { return texts_[static_cast<std::size_t>(i - 1)]; }
  int next_selectable(int i) const {
    for (int j = i + 1; j <= n_; ++j)
      if (sel(j)) return j;
    return 0;
  }
  int previous_selectable(int i) const {
    for (int j = i - 1; j >= 1; --j)
      if (sel(j)) return j;
    return 0;
  }

  void write_line(int window_row, int item) const;
  void draw_window(int a) const;
  void draw_current_line() const;
  void draw_highlight() const;
  void scroll(int lines) const;
  void update_display();
  void letter_search(int key);
  int call_back(int mode);

  static int read_waiting_key();
  static int wait_for_key();

  int top_ = 0, left_ = 0, w_ = 1, h_ = 0;
  int n_ = 0, f_ = 1, l_ = 1, b_ = 1, t0_ = 1, t1_ = 1;
  std::vector<std::string> texts_;
  std::vector<bool> selectable_;
  Runtime::RoutineFn callback_;
  bool any_selectable_ = false;

  int cur_ = 1, row_ = 0, prev_ = 1;
  bool page_ = false;
  int mode_ = 0, reported_ = 0, result_ = 2;
};

bool PickList::start(const Value& top, const Value& left, const Value& bottom, const Value& right,
                     const Value& items, const Value& selectable, const Value& callback,
                     const Value& initial_item, const Value& initial_row) {
  if (!items.is_array()) return false;
  for (const Value& v : items.items()) {
    if (!v.is_text() || v.text().empty()) break;
    texts_.push_back(v.text());
  }
  n_ = static_cast<int>(std::min<std::size_t>(texts_.size(), INT_MAX / 2));
  texts_.resize(static_cast<std::size_t>(n_));
  if (n_ == 0) return false;

  top_ = static_cast<int>(clamp_arg(top, 0, kMaxRow, false));
  left_ = static_cast<int>(clamp_arg(left, 0, kMaxCol, false));
  int bottom_row = std::max(top_, static_cast<int>(clamp_arg(bottom, kMaxRow, kMaxRow, true)));
  int right_col = std::max(left_, static_cast<int>(clamp_arg(right, kMaxCol, kMaxCol, true)));

  selectable_.assign(static_cast<std::size_t>(n_), true);
  if (selectable.is_logical()) {
    selectable_.assign(static_cast<std::size_t>(n_), selectable.logical());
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

  if (callback.is_text() && !is_blank(callback.text())) {
    const std::string& name = callback.text();
    for (;;) {
      if (const Runtime::RoutineFn* fn = runtime().find_routine(name)) {
        callback_ = *fn;
        break;
      }
      if (!runtime().raise(RuntimeError{kUndefinedRoutine, name, {}, false})) break;
    }
  }

  w_ = right_col - left_ + 1;
  if (bottom_row - top_ >= n_) bottom_row = top_ + n_ - 1;
  h_ = bottom_row - top_;

  f_ = 0;
  for (int i = 1; i <= n_ && !f_; ++i)
    if (sel(i)) f_ = i;
  l_ = 0;
  for (int i = n_; i >= 1 && !l_; --i)
    if (sel(i)) l_ = i;
  any_selectable_ = f_ != 0;
  if (!any_selectable_) f_ = 1, l_ = n_;
  b_ = (n_ - l_ > h_) ? l_ + h_ : n_;
  t0_ = (h_ + 1 >= f_) ? 1 : f_ - h_;
  t1_ = b_ - h_;

  long long item = initial_item.is_number() ? initial_item.as_int() : 0;
  if (item < 0 || item > l_) item = l_;
  long long row = initial_row.is_number() ? initial_row.as_int() : 0;
  if (row < 0 || row > h_) row = h_;
  cur_ = static_cast<int>(item);
  row_ = static_cast<int>(row);
  if (cur_ == 0 || !sel(cur_)) {
    cur_ = f_;
    row_ = f_ - t0_;
  } else {
    bool stands = cur_ - row_ >= t0_ && (b_ - cur_ >= h_ || h_ - (b_ - cur_) <= row_);
    if (!stands) row_ = cur_ <= t1_ ? 0 : h_ - (b_ - cur_);
  }
  return true;
}

int PickList::run() {
  HiddenCursor hidden;
  draw_window(cur_ - row_);
  if (!any_selectable_) {
    if (callback_) call_back(4);
    return 0;
  }

  int key = kNoKey;
  bool via_key = false;
  mode_ = 0, reported_ = 0, prev_ = cur_, page_ = false, result_ = 2;
  Step step = Step::Read;
  while (result_ == 2) {
    switch (step) {
      case Step::Read:
        key = read_waiting_key();
        if (key == kNoKey) {
          draw_highlight();
          key = wait_for_key();
          draw_current_line();  // no item is highlighted while a key is processed
        }
        step = Step::Handle;
        break;

      case Step::Handle:
        step = Step::AfterMove;
        switch (key) {
          case K_DOWN:
            if (int j = next_selectable(cur_)) cur_ = j, mode_ = 0;
            else mode_ = 2;
            break;
          case K_UP:
            if (int j = previous_selectable(cur_)) cur_ = j, mode_ = 0;
            else mode_ = 1;
            break;
          case K_PGUP:
            if (!previous_selectable(cur_)) {
              mode_ = 1;
              break;
            }
            if (cur_ - row_ == t0_) cur_ = f_;
            else if (cur_ <= h_ + row_) cur_ = row_ + 1;
            else cur_ -= h_;
            if (!sel(cur_)) {
              int j = previous_selectable(cur_);
              cur_ = j ? j : next_selectable(cur_);
            }
            page_ = true, mode_ = 0;
            break;
          case K_PGDN:
            if (!next_selectable(cur_)) {
              mode_ = 2;
              break;
            }
            if (cur_ - row_ >= t1_) cur_ = l_;
            else if (cur_ + h_ < t1_ + row_) cur_ += h_;
            else cur_ = n_ - h_ + row_;
            if (!sel(cur_)) {
              int j = next_selectable(cur_);
              cur_ = j ? j : previous_selectable(cur_);
            }
            page_ = true, mode_ = 0;
            break;
          case K_CTRL_HOME:
            cur_ -= row_;
            if (!sel(cur_))
              if (int j = next_selectable(cur_)) cur_ = j;
            mode_ = 0;
            break;
          case K_CTRL_END:
            cur_ = std::min(n_, cur_ + h_ - row_);
            if (!sel(cur_))
              if (int j = previous_selectable(cur_)) cur_ = j;
            mode_ = 0;
            break;
          case K_HOME:
          case K_CTRL_PGUP:
            if (key == K_HOME && callback_) mode_ = 3;
            else cur_ = f_, mode_ = 0;
            break;
          case K_END:
          case K_CTRL_PGDN:
            if (key == K_END && callback_) mode_ = 3;
            else cur_ = l_, mode_ = 0;
            break;
          default:
            via_key = true;
            step = Step::Report;
            break;
        }
        break;

      case Step::AfterMove:
        if (mode_ == 0 || mode_ == reported_) {
          int k = read_waiting_key();
          if (k != kNoKey) {
            key = k;
            step = Step::Handle;
            break;
          }
          reported_ = 0;
        } else if (mode_ != 3) {
          reported_ = mode_;
        }
        via_key = false;
        step = Step::Report;
        break;

      case Step::Report:
        if (callback_) {
          if (via_key) mode_ = 3;
          update_display();
          int called_mode = mode_;
          int r = call_back(mode_);
          if (r == 0 || r == 1) {
            result_ = r;
          } else if (r == 3 && called_mode != 0) {
            letter_search(called_mode == 3 ? key : kNoKey);
            mode_ = 0;
            step = Step::AfterMove;
          } else {
            // An idle call asking for a search finds nothing; waiting for a key keeps
            // such a callback from being called over and over.
            step = Step::Read;
          }
        } else if (via_key && (key == K_ESC || key == K_LEFT || key == K_RIGHT)) {
          result_ = 0;
        } else if (via_key && key == K_ENTER) {
          result_ = 1;
        } else if (via_key && key >= 32 && key <= 127) {
          letter_search(key);
          step = Step::AfterMove;
        } else {
          update_display();
          step = Step::Read;
        }
        break;
    }
  }
  return result_ == 1 ? cur_ : 0;
}

void PickList::write_line(int window_row, int item) const {
  Screen& s = screen();
  std::uint8_t a = s.attribute();
  const std::string& t = text(item);
  int n = std::min(static_cast<int>(t.size()), w_);
  int r = top_ + window_row;
  for (int k = 0; k < w_; ++k)
    s.put(r, left_ + k, k < n ? static_cast<std::uint8_t>(t[static_cast<std::size_t>(k)]) : ' ', a);
}

void PickList::draw_window(int a) const {
  a = std::max(1, std::min(a, t1_));
  for (int i = 0; i <= h_; ++i) {
    if (sel(a + i)) use_standard_colour();
    else use_unselected_colour();
    write_line(i, a + i);
  }
  use_standard_colour();
}

void PickList::draw_current_line() const {
  write_line(row_, cur_);
  SET_POS(Value(top_ + row_), Value(left_));
}

void PickList::draw_highlight() const {
  use_enhanced_colour();
  draw_current_line();
  use_standard_colour();
}

void PickList::scroll(int lines) const {
  SCROLL(Value(top_), Value(left_), Value(top_ + h_), Value(left_ + w_ - 1), Value(lines));
}

void PickList::update_display() {
  if (cur_ > prev_) {
    int d = cur_ - prev_;
    if (page_) {
      if (h_ - row_ > b_ - cur_) row_ = h_ - (b_ - cur_);
      draw_window(cur_ - row_);
    } else if (row_ + d <= h_) {
      row_ += d;
    } else if (row_ + d == h_ + 1) {
      row_ = h_;
      scroll(1);
      draw_current_line();
    } else {
      row_ = h_;
      draw_window(cur_ - h_);
    }
  } else if (cur_ < prev_) {
    int d = prev_ - cur_;
    if (page_) {
      if (row_ > cur_ - t0_) row_ = cur_ - t0_;
      draw_window(cur_ - row_);
    } else if (row_ >= d) {
      row_ -= d;
    } else if (d - 1 == row_) {
      row_ = 0;
      scroll(-1);
      draw_current_line();
    } else {
      row_ = 0;
      draw_window(cur_);
    }
  } else if (cur_ == f_ && row_ < f_ - t0_) {
    // brings the unselectable items above the first selectable one into view
    row_ = f_ - t0_;
    draw_window(t0_);
  } else if (cur_ == l_ && b_ - l_ > h_ - row_) {
    row_ = h_ - (b_ - l_);
    draw_window(t1_);
  }
  prev_ = cur_;
  page_ = false;
  SET_POS(Value(top_ + row_), Value(left_));
}

void PickList::letter_search(int key) {
  if (key < 0 || key > 255) return;
  const char want = ascii_upper(static_cast<char>(key));
  auto matches = [&](int i) { return sel(i) && ascii_upper(text(i)[0]) == want; };
  for (int j = cur_ + 1; j <= l_; ++j)
    if (matches(j)) {
      cur_ = j;
      return;
    }
  for (int j = f_; j <= cur_; ++j)
    if (matches(j)) {
      cur_ = j;
      return;
    }
}

int PickList::call_back(int mode) {
  Runtime::RoutineFn fn = callback_;  // the callback may redefine its own name
  Value r = fn({Value(mode), Value(cur_), Value(row_)});
  return r.is_number() ? static_cast<int>(std::clamp<long long>(r.as_int(), INT_MIN + 1, INT_MAX)) : 2;
}

int PickList::read_waiting_key() {
  return wait_state_read(kModePickList, true) != 0 ? LASTKEY() : kNoKey;
}

int PickList::wait_for_key() {
  for (;;) {
    block_until_key();
    int key = read_waiting_key();
    if (key != kNoKey) return key;
    runtime().check_termination();
  }
}

}  // namespace

int ACHOICE(const Value& top, const Value& left, const Value& bottom, const Value& right,
            const Value& items, const Value& selectable, const Value& callback,
            const Value& initial_item, const Value& initial_row) {
  PickList list;
  if (!list.start(top, left, bottom, right, items, selectable, callback, initial_item, initial_row))
    return 0;
  return list.run();
}

}  // namespace quarnel
