/*
 * Formats a number right-aligned in a fixed width, rounding halves away from zero on the decimal
 * text instead of in binary arithmetic. A value that is not finite or does not fit becomes a row
 * of asterisks.
 */
#include "runtime/number_text.h"

#include <charconv>
#include <cmath>

namespace quarnel {

std::string number_text(double value, int width, int decimals) {
  if (width < 0) width = 0;
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string(width, '*');

  // The shortest digits that read back as the same double, so 2.675 rounds as 2.675.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  std::string written(buf, res.ptr);
  std::string whole = written, frac;
  if (auto dot = written.find('.'); dot != std::string::npos) {
    whole = written.substr(0, dot);
    frac = written.substr(dot + 1);
  }
  bool round_up = frac.size() > static_cast<std::size_t>(decimals) && frac[decimals] >= '5';
  frac.resize(decimals, '0');
  std::string digits = whole + frac;
  // The carry runs left through the nines: 9.996 to two decimals gives 999, then 000, and the 1
  // put in front makes 1000, cut below into 10 and 00.
  if (round_up) {
    int i = static_cast<int>(digits.size()) - 1;
    for (; i >= 0; --i) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  std::string int_part = digits.substr(0, digits.size() - decimals);
  std::string frac_part = digits.substr(digits.size() - decimals);
  auto first = int_part.find_first_not_of('0');
  int_part = first == std::string::npos ? "0" : int_part.substr(first);
  // Tested after rounding, so -0.004 to two decimals is 0.00 without a minus sign.
  bool zero = int_part == "0" && frac_part.find_first_not_of('0') == std::string::npos;

  std::string text;
  if (value < 0 && !zero) text = "-";
  text += int_part;
  if (decimals > 0) text += "." + frac_part;
  // The sign and point count too: 10.00 in width 4 gives four asterisks.
  if (text.size() > static_cast<std::size_t>(width)) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

std::string number_text(const Number& n) { return number_text(n.value, n.width, n.decimals); }

}  // namespace quarnel
