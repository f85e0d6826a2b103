#include "data/field_kinds.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "data/byte_order.h"

namespace quarnel {

namespace {

constexpr std::uint32_t kMillisecondsPerDay = 86400000;
// The Julian day number of 1 January 1970.
constexpr std::int64_t kUnixEpochDay = 2440588;

// Days since 1 March of year 0 as a date of the proleptic Gregorian calendar: centuries,
// years and months each by one multiply-shift. Unsigned 32-bit arithmetic is enough for the
// years 0 to 9999.
struct CivilDate {
  std::uint32_t year, month, day;
};
[[gnu::always_inline]] inline CivilDate civil_from_march_days(std::uint32_t z) {
  const std::uint32_t n1 = 4 * z + 3;
  const std::uint32_t century = n1 / 146097;
  const std::uint32_t n2 = (n1 % 146097) | 3;
  const std::uint64_t p2 = std::uint64_t{2939745} * n2;
  const auto year_of_century = static_cast<std::uint32_t>(p2 >> 32);
  const std::uint32_t day_of_year = static_cast<std::uint32_t>(p2) / 2939745 / 4;  // from 1 March
  const std::uint32_t n3 = 2141 * day_of_year + 197913;
  const bool next_year = day_of_year >= 306;  // January and February
  return {100 * century + year_of_century + next_year, (n3 >> 16) - (next_year ? 12 : 0), (n3 & 0xFFFF) / 2141 + 1};
}

// The Julian day of 1 March of year 0, and the first and last days of the years 1 to 9999.
constexpr std::int64_t kMarchZeroDay = kUnixEpochDay - 719468;
constexpr std::int64_t kFirstDay = kMarchZeroDay + 306;     // 1 January 1
constexpr std::int64_t kLastDay = kMarchZeroDay + 3652364;  // 31 December 9999

// Decimal digits as bytes of a little-endian word, the first digit in the lowest byte:
// each step splits every lane of a word in two lanes of half the width, with
// multiply-shift divisions that are exact for the lane's range.
constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ull;

// Four 16-bit lanes of values below 100 as eight digits (no '0' added).
[[gnu::always_inline]] inline std::uint64_t split_hundreds(std::uint64_t x) {
  const std::uint64_t tens = (x * 103 >> 10) & 0x000F000F000F000Full;
  return tens | ((x - 10 * tens) << 8);
}

// Two 32-bit lanes of values below 10000 as eight digits (no '0' added).
[[gnu::always_inline]] inline std::uint64_t split_ten_thousands(std::uint64_t x) {
  const std::uint64_t hundreds = (x * 10486 >> 20) & 0x0000007F0000007Full;
  return split_hundreds(hundreds | ((x - 100 * hundreds) << 16));
}

// A value below 10^8 as its eight digits, leading zeros included (no '0' added).
[[gnu::always_inline]] inline std::uint64_t eight_digits(std::uint32_t v) {
  return split_ten_thousands(v / 10000 | static_cast<std::uint64_t>(v % 10000) << 32);
}

// Stores the bytes of w at out in the order of their significance, lowest first.
[[gnu::always_inline]] inline void store_word(char* out, std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(out, &w, 8);
}

// Stores 8 bytes at out. Pre: v below 10^8.
[[gnu::always_inline]] inline char* full_eight(std::uint32_t v, char* out) {
  store_word(out, eight_digits(v) + kAsciiZeros);
  return out + 8;
}

// v below 10^8 without leading zeros; stores 8 bytes at out.
[[gnu::always_inline]] inline char* trimmed_eight(std::uint32_t v, char* out) {
  const std::uint64_t digits_of = eight_digits(v);
  // The lowest nonzero byte is the first significant digit; zero has one digit.
  const int zeros = __builtin_ctzll(digits_of | std::uint64_t{1} << 56) / 8;
  store_word(out, (digits_of + kAsciiZeros) >> (8 * zeros));
  return out + (8 - zeros);
}

// Decimal text of v; stores up to 24 bytes at out.
[[gnu::always_inline]] inline char* unsigned_text(std::uint64_t v, char* out) {
  if (v < 100000000) return trimmed_eight(static_cast<std::uint32_t>(v), out);
  const std::uint64_t high = v / 100000000;
  const auto low = static_cast<std::uint32_t>(v - high * 100000000);
  if (high < 100000000) {
    out = trimmed_eight(static_cast<std::uint32_t>(high), out);
  } else {
    out = trimmed_eight(static_cast<std::uint32_t>(high / 100000000), out);
    out = full_eight(static_cast<std::uint32_t>(high % 100000000), out);
  }
  return full_eight(low, out);
}

// The date and the second of the day of a Julian day and its milliseconds; false when they
// name no moment of the years 1 to 9999.
[[gnu::always_inline]] inline bool moment(std::uint32_t julian_day, std::uint32_t milliseconds, CivilDate& date,
                                          std::uint32_t& seconds) {
  if (milliseconds >= kMillisecondsPerDay) return false;
  // Writers store a whole second as one millisecond short now and then: the nearest second.
  // The last second of the calendar keeps what rounds up from it.
  std::int64_t day = julian_day;
  seconds = (milliseconds + 500) / 1000;
  if (seconds == 86400) {
    if (day == kLastDay) seconds = 86399;
    else seconds = 0, ++day;
  }
  if (day < kFirstDay || day > kLastDay) return false;
  date = civil_from_march_days(static_cast<std::uint32_t>(day - kMarchZeroDay));
  return true;
}

std::optional<DateTime> moment(std::uint32_t julian_day, std::uint32_t milliseconds, bool precise = false) {
  // To the millisecond, the time is the stored one: its second and its fraction, never rounded.
  const std::uint32_t fraction = precise ? milliseconds % 1000 : 0;
  CivilDate date;
  std::uint32_t seconds;
  if (!moment(julian_day, milliseconds - fraction, date, seconds)) return std::nullopt;
  DateTime t;
  t.year = static_cast<int>(date.year);
  t.month = static_cast<int>(date.month);
  t.day = static_cast<int>(date.day);
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  t.millisecond = static_cast<int>(fraction);
  return t;
}

// YYYYMMDDhhmmss; stores 16 bytes.
[[gnu::always_inline]] inline char* calendar_text(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                                                  std::uint32_t hour, std::uint32_t minute, std::uint32_t second,
                                                  char* out) {
  const auto lanes = [](std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return split_hundreds(a | b << 16 | c << 32 | d << 48) + kAsciiZeros;
  };
  store_word(out, lanes(year / 100, year % 100, month, day));
  store_word(out + 8, lanes(hour, minute, second, 0));
  return out + 14;
}

// The text of the moment of a Julian day and its milliseconds; nothing for no moment.
[[gnu::always_inline]] inline char* moment_text(std::uint32_t julian_day, std::uint32_t milliseconds, char* out) {
  CivilDate date;
  std::uint32_t seconds;
  if (!moment(julian_day, milliseconds, date, seconds)) return out;
  const std::uint32_t hour = seconds / 3600, minutes = seconds / 60;
  return calendar_text(date.year, date.month, date.day, hour, minutes - 60 * hour, seconds - 60 * minutes, out);
}

// All zero and all blank bytes hold no moment.
bool no_moment(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w == 0 || w == 0x2020202020202020ull;
}

// A timestamp's count of milliseconds, to the nearest one, as a Julian day and the
// milliseconds of that day; false for no moment. The count starts a day before 1 January 1,
// which is its day 1. Beyond kLatestCount lie only years past 9999, and NaN fails the test.
constexpr double kLatestCount = 1e15;
bool timestamp_moment(const char* p, std::uint32_t& julian_day, std::uint32_t& milliseconds) {
  if (no_moment(p)) return false;
  const double count = std::bit_cast<double>(be64(p));
  if (!(count >= 0 && count < kLatestCount)) return false;
  const auto whole = static_cast<std::uint64_t>(count + 0.5);
  julian_day = static_cast<std::uint32_t>(kFirstDay - 1 + static_cast<std::int64_t>(whole / kMillisecondsPerDay));
  milliseconds = static_cast<std::uint32_t>(whole % kMillisecondsPerDay);
  return true;
}

constexpr double kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
constexpr std::uint64_t kWholePowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

// Values with a few decimals, the common case, without the general shortest search. When the
// integer m nearest v * 10^k, of at most 15 digits, gives m / 10^k == v (a correctly rounded
// division), m * 10^-k reads back as v; no other decimal of as many digits does, and the
// smallest such k gives the fewest digits: the digits the general search finds. The text is
// the fixed form, which that search also chooses unless the exponent form is shorter.
//
// Decimals of k digits lie further apart than v's units of last place, so at most one of
// them reads back as v, and it keeps its digits for every greater k: the test for k = 6
// alone finds it, its trailing zeros give the smallest k, and m / 10^k has v's integer part.
// That holds while v * 10^6 stays below 10^15; larger values try each k in turn.
char* short_decimal_text(double v, char* out) {
  const double magnitude = v < 0 ? -v : v;
  if (!(magnitude >= 1e-3 && magnitude < 1e15)) return nullptr;
  int k = 6;
  std::uint64_t whole = 0;
  if (const double m = magnitude * 1e6; m < 1e15) {
    whole = static_cast<std::uint64_t>(m + 0.5);
    if (static_cast<double>(whole) / 1e6 != magnitude) return nullptr;
  } else {
    for (k = 0;; ++k) {
      if (k == 7) return nullptr;
      const double mk = magnitude * kPowersOfTen[k];
      if (mk >= 1e15) return nullptr;
      whole = static_cast<std::uint64_t>(mk + 0.5);
      if (static_cast<double>(whole) / kPowersOfTen[k] == magnitude) break;
    }
  }
  const auto integer_part = static_cast<std::uint64_t>(magnitude);
  const auto fraction = static_cast<std::uint32_t>(whole - integer_part * kWholePowersOfTen[k]);
  // The k decimals, the first in byte 8 - k. With at most four digits on either side of the
  // point, one split gives both parts: the integer's four digits, then four decimals.
  const bool both_short = k == 6 && integer_part < 10000 && fraction % 100 == 0;
  std::uint64_t fraction_digits, integer_digits = 0;
  if (both_short) {
    const std::uint64_t d = split_ten_thousands(integer_part | std::uint64_t{fraction / 100} << 32);
    k = 4;
    fraction_digits = d & 0xFFFFFFFF00000000ull;
    integer_digits = d & 0xFFFFFFFFull;
  } else {
    fraction_digits = eight_digits(fraction);
  }
  if (fraction_digits == 0) {
    k = 0;
    if (integer_part % 10 == 0) return nullptr;  // trailing zeros: the exponent form may be shorter
  } else {
    k -= __builtin_clzll(fraction_digits) / 8;
    if (integer_part == 0) {
      // The exponent form of the same digits: d[.ddd]e-XX is shorter than 0.000ddd only for tiny values.
      const int n = 8 - __builtin_ctzll(fraction_digits) / 8 - (__builtin_clzll(fraction_digits) / 8);
      const int fixed = 2 + k, exponent = (n > 1 ? n + 1 : 1) + 4;
      if (exponent < fixed) return nullptr;
    }
  }
  *out = '-';
  out += v < 0;
  if (both_short) {
    const int zeros = __builtin_ctzll(integer_digits | std::uint64_t{1} << 24) / 8;
    store_word(out, (integer_digits + kAsciiZeros) >> (8 * zeros) & 0xFFFFFFFFull);
    out += 4 - zeros;
  } else {
    out = unsigned_text(integer_part, out);
  }
  if (k == 0) return out;
  store_word(out, (fraction_digits + kAsciiZeros) >> (8 * (8 - (k + __builtin_clzll(fraction_digits) / 8))) << 8 | '.');
  return out + 1 + k;
}

}  // namespace

std::int32_t integer_value(const char* p) { return static_cast<std::int32_t>(le32(p)); }

std::optional<std::int32_t> ordered_integer_value(const char* p) {
  const std::uint32_t bits = be32(p);
  if (bits == 0) return std::nullopt;
  return static_cast<std::int32_t>(bits ^ 0x80000000u);
}

std::int64_t currency_value(const char* p) { return static_cast<std::int64_t>(le64(p)); }

double double_value(const char* p) { return std::bit_cast<double>(le64(p)); }

std::optional<double> ordered_double_value(const char* p) {
  std::uint64_t bits = be64(p);
  if (bits == 0) return std::nullopt;
  bits = bits >> 63 ? bits ^ (std::uint64_t{1} << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

std::optional<DateTime> datetime_value(const char* p) {
  if (no_moment(p)) return std::nullopt;
  return moment(le32(p), le32(p + 4));
}

std::optional<DateTime> timestamp_value(const char* p) {
  std::uint32_t day, milliseconds;
  if (!timestamp_moment(p, day, milliseconds)) return std::nullopt;
  return moment(day, milliseconds);
}

std::optional<DateTime> precise_timestamp_value(const char* p) {
  std::uint32_t day, milliseconds;
  if (!timestamp_moment(p, day, milliseconds)) return std::nullopt;
  return moment(day, milliseconds, true);
}

char* integer_text(std::int32_t v, char* out) {
  // The magnitude as unsigned, so that the smallest value has one too.
  const std::uint32_t magnitude = v < 0 ? 0 - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  *out = '-';
  out += v < 0;
  if (magnitude < 100000000) return trimmed_eight(magnitude, out);
  // The one or two leading digits, 1 to 42, without a branch on their count.
  const std::uint32_t high = magnitude / 100000000;
  const std::uint32_t two = high >= 10;
  const std::uint32_t pair = ('0' + high / 10) | ('0' + high % 10) << 8;
  const std::uint32_t leading = pair >> (8 * (1 - two));
  out[0] = static_cast<char>(leading);
  out[1] = static_cast<char>(leading >> 8);
  out += 1 + two;
  return full_eight(magnitude - high * 100000000, out);
}

char* currency_text(std::int64_t v, char* out) {
  const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  *out = '-';
  out += v < 0;
  const std::uint64_t whole = magnitude / 10000;
  const std::uint64_t decimals = magnitude - whole * 10000;
  if (whole < 10000) {
    // Both parts from one split: the integer's four digits, then the decimals.
    const std::uint64_t digits_of = split_ten_thousands(whole | decimals << 32) + kAsciiZeros;
    const int zeros = __builtin_ctzll((digits_of - kAsciiZeros) | std::uint64_t{1} << 24) / 8;
    store_word(out, (digits_of & 0xFFFFFFFF) >> (8 * zeros) | std::uint64_t{'.'} << (8 * (4 - zeros)));
    out += 5 - zeros;
    store_word(out, digits_of >> 32);
    return out + 4;
  }
  out = unsigned_text(whole, out);
  // The four decimals: the low lane of a split, behind the point.
  store_word(out, (split_ten_thousands(decimals) + kAsciiZeros) << 8 | '.');
  return out + 5;
}

char* double_text(double v, char* out) {
  if (char* end = short_decimal_text(v, out)) return end;
  return std::to_chars(out, out + kKindTextMax, v).ptr;
}

char* datetime_text(const std::optional<DateTime>& v, char* out) {
  if (!v) return out;
  const auto part = [](int n) { return static_cast<std::uint32_t>(n); };
  return calendar_text(part(v->year), part(v->month), part(v->day), part(v->hour), part(v->minute), part(v->second),
                       out);
}

char* datetime_field_text(const char* p, char* out) {
  return no_moment(p) ? out : moment_text(le32(p), le32(p + 4), out);
}

char* timestamp_field_text(const char* p, char* out) {
  std::uint32_t day, milliseconds;
  return timestamp_moment(p, day, milliseconds) ? moment_text(day, milliseconds, out) : out;
}

char* ordered_integer_field_text(const char* p, char* out) {
  const std::optional<std::int32_t> v = ordered_integer_value(p);
  return v ? integer_text(*v, out) : out;
}

char* double_field_text(const char* p, char* out) {
  const double v = double_value(p);
  return std::isfinite(v) ? double_text(v, out) : out;
}

char* ordered_double_field_text(const char* p, char* out) {
  const std::optional<double> v = ordered_double_value(p);
  return v && std::isfinite(*v) ? double_text(*v, out) : out;
}

}  // namespace quarnel
