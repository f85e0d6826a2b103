/*
 * Evaluates a condition while reading it, by recursive descent and without building a tree. From
 * the loosest binding to the tightest, the levels are .OR., .AND., .NOT. or !, one comparison, and
 * a primary, where a parenthesis leads back to the .OR. level. The methods share one read
 * position, and each moves it past what it took. An empty optional means failure and is passed up
 * through the levels to the caller. Variables and routines are looked up in the runtime as their
 * names are reached.
 */
#include "kit/pick_condition.h"

#include <cctype>

#include "runtime/runtime.h"
#include "runtime/text.h"

namespace quarnel {

namespace {

class ConditionParser {
 public:
  explicit ConditionParser(const std::string& text) : text_(text) {}

  // Text left over after a complete condition is a failure, so "1 = 1 2" gives no value. The
  // result may be of another kind than logical: "5" alone gives the number 5.
  std::optional<Value> parse() {
    auto v = parse_or();
    skip_blanks();
    if (!v || at_ != text_.size()) return std::nullopt;
    return v;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Takes `word` (compared without regard to case) when it comes next.
  bool take(const char* word) {
    // Blanks stay skipped even when the word does not match.
    skip_blanks();
    std::size_t n = std::char_traits<char>::length(word);
    // The position never passes the end of the text, so this unsigned subtraction cannot wrap.
    if (text_.size() - at_ < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (ascii_upper(text_[at_ + i]) != word[i]) return false;
    at_ += n;
    return true;
  }

  std::optional<Value> parse_or() {
    auto left = parse_and();
    while (left && take(".OR.")) {
      // The right side is evaluated even when the left is already true, since its text must be
      // consumed; routines named there are called in either case. The same holds for .AND. below.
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
    if (take(".NOT.") ||
        (at_ < text_.size() && text_[at_] == '!' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '=') && take("!"))) {
      // Negation covers a whole comparison: ".NOT. 1 = 2" negates the result of 1 = 2.
      auto v = parse_not();
      if (!v || !v->is_logical()) return std::nullopt;
      return Value(!v->logical());
    }
    return parse_comparison();
  }

  // Takes at most one relation: in "1 < 2 < 3" the second "<" stays unread and the whole parse
  // fails.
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
      // Byte order, with case and trailing blanks counting; a text that begins a longer one is the
      // smaller.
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
    // Longer signs are tried before their own beginnings: were "<" taken first, "<=" would leave
    // "=" where an operand is expected.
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
    if (at_ >= text_.size()) return std::nullopt;
    if (take("(")) {
      auto v = parse_or();
      if (!v || !take(")")) return std::nullopt;
      return v;
    }
    // Must come before the number branch, which also accepts a leading point.
    if (take(".T.") || take(".Y.")) return Value(true);
    if (take(".F.") || take(".N.")) return Value(false);
    char c = text_[at_];
    if (c == '"' || c == '\'') {
      auto end = text_.find(c, at_ + 1);
      if (end == std::string::npos) return std::nullopt;
      Value v(text_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
      std::size_t start = at_;
      if (c == '-') ++at_;
      while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.')) ++at_;
      try {
        std::size_t used = 0;
        double d = std::stod(text_.substr(start, at_ - start), &used);
        // "1.2.3" is collected whole, but stod stops after "1.2", so 3 of 5 characters are used
        // and it is rejected.
        if (used != at_ - start) return std::nullopt;
        return Value(d);
      } catch (...) {
        return std::nullopt;
      }
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t start = at_;
      while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
      std::string name = text_.substr(start, at_ - start);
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

  // Held by reference, so the text must outlive the parser.
  const std::string& text_;  // the condition, read from `at_` on
  std::size_t at_ = 0;
};

}  // namespace

std::optional<Value> evaluate_pick_condition(const std::string& text) { return ConditionParser(text).parse(); }

}  // namespace quarnel
