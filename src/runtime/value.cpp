/*
 * Holds the conversions and the comparison of values, and turns calendar dates into day numbers
 * and back using whole-number arithmetic.
 */
#include "runtime/value.h"

#include <cmath>
#include <limits>

namespace quarnel {

long long Value::as_int(long long fallback) const {
  if (!is_number()) return fallback;
  double v = std::trunc(number_value());
  if (std::isnan(v)) return 0;
  // The limit lies just under 2^63, about 9.223e18, so the cast below stays in range; a cast of a
  // larger double would be undefined.
  if (v >= 9.2e18) return std::numeric_limits<long long>::max();
  if (v <= -9.2e18) return std::numeric_limits<long long>::min();
  return static_cast<long long>(v);
}

std::string Value::text_or(const std::string& fallback) const { return is_text() ? text() : fallback; }

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Undefined: return true;
    case Kind::Text: return a.text() == b.text();
    case Kind::Number: return a.number_value() == b.number_value();
    case Kind::Date: return a.date() == b.date();
    case Kind::Logical: return a.logical() == b.logical();
    case Kind::Array: return a.array_ref() == b.array_ref();
  }
  return false;
}

// Julian day number algorithms after the usual civil-calendar conversion.
std::int64_t julian_day(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the year's end. For 1 January 2000, a is 1, y 6799 and m 10, and the sum gives 2451545.
  std::int64_t a = (14 - month) / 12;
  std::int64_t y = year + 4800 - a;
  std::int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void civil_from_julian(std::int64_t jd, int& year, int& month, int& day) {
  std::int64_t a = jd + 32044;
  // Peels off centuries first (146097 days in 400 years), then years (1461 days in four), then
  // months counted from March. Day 2451545 gives b 67, d 99 and m 10, hence 1 January 2000.
  std::int64_t b = (4 * a + 3) / 146097;
  std::int64_t c = a - 146097 * b / 4;
  std::int64_t d = (4 * c + 3) / 1461;
  std::int64_t e = c - 1461 * d / 4;
  std::int64_t m = (5 * e + 2) / 153;
  day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  month = static_cast<int>(m + 3 - 12 * (m / 10));
  year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

}  // namespace quarnel
