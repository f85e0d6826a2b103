// The calendar rule by which every reader and writer of a table tells valid stored dates.
#pragma once

namespace quarnel {

// The number that `count` decimal digits at p spell, as in the parts of a stored date.
inline int digits_value(const char* p, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// Days of a month of the Gregorian calendar (month 1 to 12).
inline int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// A day of the calendar from the year 1 on.
inline bool valid_date(int year, int month, int day) {
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

}  // namespace quarnel
