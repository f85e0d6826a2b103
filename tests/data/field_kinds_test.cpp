/*
 * Runs many values through the text writers for integers, currency, doubles and dates with times,
 * and compares each result with a slower reference that computes the same text through the
 * standard library. Numbers go straight to a writer. A date and time is first laid out as stored
 * bytes, then written by several routes that must give one text before that text meets the
 * reference. The tests mix listed edge cases, neighbours of the bounds where a text changes its
 * form, and random values. The helpers share no state.
 */
#include "data/field_kinds.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quarnel::testing {
namespace {

// The writers against plain references built on the standard library: many values from a
// fixed seed and the edges of each kind.

template <typename T, typename Writer>
std::string written(Writer writer, T v) {
  // The writer returns the end of its text, so the length comes from that pointer and no
  // terminating zero is needed. The text must also fit in kKindTextMax characters, the room every
  // buffer handed to a writer here has at least.
  char out[kKindTextMax];
  char* end = writer(v, out);
  EXPECT_LE(end - out, static_cast<std::ptrdiff_t>(kKindTextMax));
  return std::string(out, end);
}

std::string reference_integer(std::int32_t v) {
  // The longest value, -2147483648, takes 11 characters, so 16 are enough and the error code of
  // to_chars needs no check.
  char out[16];
  return std::string(out, std::to_chars(out, out + sizeof out, v).ptr);
}

std::string reference_currency(std::int64_t v) {
  // The value counts ten-thousandths. Negating in unsigned arithmetic keeps the lowest int64
  // defined: 0 - 2^63 is 2^63, where -v would overflow. The sign is printed apart because the
  // whole part can be 0: -5 has magnitude 5, whole part 0 and remainder 5, which gives "-0.0005".
  std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char out[32];
  std::snprintf(out, sizeof out, "%s%" PRIu64 ".%04" PRIu64, v < 0 ? "-" : "", magnitude / 10000, magnitude % 10000);
  return out;
}

std::string reference_double(double v) {
  // Without a format or precision, to_chars gives the shortest text that reads back as the same
  // double. At most 24 characters are needed, as in -2.2250738585072014e-308.
  char out[32];
  return std::string(out, std::to_chars(out, out + sizeof out, v).ptr);
}

constexpr std::uint32_t kLastDay = 5373484;  // 31 December 9999

// Julian day and milliseconds through the standard calendar; to the millisecond, the time
// keeps its second and gets ".mmm" unless its milliseconds are 0. What rounds up from the
// calendar's last second stays in it.
std::string reference_datetime(std::uint32_t julian_day, std::uint32_t milliseconds, bool precise = false) {
  // This check must come before 500 is added below: 0xFFFFFFFF would wrap round and look like a
  // time just after midnight.
  if (milliseconds >= 86400000) return "";
  std::int64_t day = julian_day;
  // Rounds to the nearest second, halves up: 86399499 gives 86399, and 86399500 gives 86400, which
  // is handled as a carry below.
  std::uint32_t seconds = (milliseconds + 500) / 1000;
  const std::uint32_t fraction = milliseconds % 1000;
  const bool fractional = precise && fraction != 0;
  // With the fraction shown, the second is cut, not rounded: 86399999 stays at 86399 and gets
  // ".999". So this path never reaches the carry.
  if (fractional) seconds = milliseconds / 1000;
  // A full 86400 seconds is midnight of the next day. On the last day of the calendar there is no
  // next day, so the text stays at 23:59:59.
  if (seconds == 86400) {
    if (day == kLastDay) seconds = 86399;
    else seconds = 0, ++day;
  }
  using namespace std::chrono;
  // The range is checked after the carry, so day 1721425 at 86399500 ms becomes day 1721426 at 0 s
  // and gives "00010101000000", not an empty text. The day is held in 64 bits, so neither the
  // carry nor the subtraction of 2440588, the Julian day of 1 January 1970 where sys_days starts,
  // can wrap.
  const sys_days first{year{1} / January / 1}, last{year{9999} / December / 31};
  const sys_days moment{days{day - 2440588}};
  if (moment < first || moment > last) return "";
  const year_month_day date{moment};
  const int y = static_cast<int>(date.year());
  char out[32];
  // Fixed widths always give 14 characters; year 1 is written as "0001".
  std::snprintf(out, sizeof out, "%04d%02u%02u%02u%02u%02u", y, static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), seconds / 3600, seconds / 60 % 60, seconds % 60);
  if (!fractional) return out;
  char milli[8];
  std::snprintf(milli, sizeof milli, ".%03u", fraction);
  return out + std::string(milli);
}

// Prints the fields as they stand, without rounding or carrying, so that a wrong second or
// millisecond in the value shows up in the comparison. No value gives the empty text, as the
// reference does for a moment outside the calendar.
std::string precise_text(const std::optional<DateTime>& t) {
  if (!t) return "";
  char out[40];
  std::snprintf(out, sizeof out, "%04d%02d%02d%02d%02d%02d", t->year, t->month, t->day, t->hour, t->minute, t->second);
  if (t->millisecond == 0) return out;
  char milli[8];
  std::snprintf(milli, sizeof milli, ".%03d", t->millisecond);
  return out + std::string(milli);
}

// A datetime: the two numbers little-endian.
std::string datetime_bytes(std::uint32_t julian_day, std::uint32_t milliseconds) {
  // Shifting out the bytes gives the same layout on a host of either byte order. Day 2440588 is
  // 0x00253D8C and is stored as 8C 3D 25 00, followed by the four bytes of the milliseconds.
  std::string p(8, '\0');
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<char>(julian_day >> (8 * i));
    p[4 + i] = static_cast<char>(milliseconds >> (8 * i));
  }
  return p;
}

// A timestamp of the same moment: the milliseconds from the start of the day before
// 1 January 1 (Julian day 1721425) as a big-endian double.
std::string timestamp_bytes(std::uint32_t julian_day, std::uint32_t milliseconds) {
  // The day becomes a double before the subtraction, so days before 1721425 give a negative count
  // instead of wrapping. Midnight of 1 January 1 is (1721426 - 1721425) * 86400000 = 86400000. Up
  // to the year 9999 the counts stay below 2^53, so each is held exactly.
  const double count = (static_cast<double>(julian_day) - 1721425) * 86400000 + milliseconds;
  const auto bits = std::bit_cast<std::uint64_t>(count);
  std::string p(8, '\0');
  // The lowest byte goes to p[7] and the highest, with the sign, to p[0].
  for (int i = 0; i < 8; ++i) p[7 - i] = static_cast<char>(bits >> (8 * i));
  return p;
}

// The text of both kinds, each in one step and through its value; all four must agree.
// A timestamp has no milliseconds beyond its day.
std::string written_datetime(std::uint32_t julian_day, std::uint32_t milliseconds) {
  // All four routes write into the same buffer, so each result is copied into a string before the
  // next call overwrites it. A disagreement is reported without stopping, and the caller still
  // compares the returned text with the reference.
  char out[kKindTextMax];
  const std::string datetime = datetime_bytes(julian_day, milliseconds);
  std::string text(out, datetime_field_text(datetime.data(), out));
  EXPECT_EQ(std::string(out, datetime_text(datetime_value(datetime.data()), out)), text);
  // The two kinds differ here: as a datetime, day 2440588 with 86400000 ms is empty, but the same
  // sum as a timestamp is simply midnight of day 2440589.
  if (milliseconds >= 86400000) return text;
  const std::string timestamp = timestamp_bytes(julian_day, milliseconds);
  EXPECT_EQ(std::string(out, timestamp_field_text(timestamp.data(), out)), text);
  EXPECT_EQ(std::string(out, datetime_text(timestamp_value(timestamp.data()), out)), text);
  return text;
}

// Values of every digit count: random bits cut to a random width.
std::uint64_t of_any_width(std::mt19937_64& rng) { return rng() >> (rng() % 64); }

TEST(FieldKindsTest, IntegerTextIsTheDecimal) {
  std::mt19937_64 rng(20240611);
  std::vector<std::int32_t> values = {0,
                                      1,
                                      -1,
                                      9,
                                      10,
                                      -10,
                                      99,
                                      100,
                                      99999999,
                                      100000000,
                                      -100000000,
                                      999999999,
                                      1000000000,
                                      std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()};
  // The digit count changes at each power of ten, so both neighbours are taken too: 1000 adds 999,
  // 1000, 1001 and their negatives. The last step takes p to 10^9, which still fits in 32 bits and
  // ends the loop.
  for (std::int32_t p = 1; p <= 100000000; p *= 10)
    for (std::int32_t v : {p - 1, p, p + 1}) values.insert(values.end(), {v, -v});
  // The cast keeps the low 32 bits. Shifts above 32 leave small values that are not negative; the
  // others fill all 32 bits and give both signs.
  for (int i = 0; i < 200000; ++i) values.push_back(static_cast<std::int32_t>(of_any_width(rng)));
  for (std::int32_t v : values) ASSERT_EQ(written(integer_text, v), reference_integer(v)) << v;
}

TEST(FieldKindsTest, CurrencyTextHasFourDecimals) {
  std::mt19937_64 rng(7);
  std::vector<std::int64_t> values = {0,
                                      1,
                                      -1,
                                      9999,
                                      10000,
                                      -10000,
                                      10001,
                                      123456789,
                                      -5,
                                      std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min() + 1};
  // Every power of ten up to 10^18, stopping before the step that would overflow.
  constexpr std::int64_t kLastPower = std::numeric_limits<std::int64_t>::max() / 10;
  // At 10^18, p is above kLastPower and becomes 0, which serves as the end mark of the loop.
  for (std::int64_t p = 1; p > 0; p = p <= kLastPower ? p * 10 : 0)
    for (std::int64_t v : {p - 1, p, p + 1}) values.insert(values.end(), {v, -v});
  // Only a shift by 0 can leave the top bit set, so about one value in 128 is negative; the loop
  // above supplies negatives of every digit count.
  for (int i = 0; i < 200000; ++i) values.push_back(static_cast<std::int64_t>(of_any_width(rng)));
  for (std::int64_t v : values) ASSERT_EQ(written(currency_text, v), reference_currency(v)) << v;
}

// Texts are compared, not numbers. That way NaN, which equals nothing, can be checked, and -0.0 is
// told apart from 0.0.
TEST(FieldKindsTest, DoubleTextIsTheShortestThatReadsBack) {
  std::mt19937_64 rng(42);
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0,
                                -0.0,
                                inf,
                                -inf,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max(),
                                0.001,
                                0.000999,
                                1e-4,
                                0.0012,
                                1e6,
                                1e9,
                                1e15,
                                999999999.999999,
                                999999999.9999999,
                                1e15 - 1,
                                1e15 - 0.125,
                                123456789.123456,
                                0.1,
                                0.2,
                                0.3,
                                1.0 / 3,
                                2.0 / 3,
                                5e-324,
                                2.2250738585072009e-308,
                                9999.9999,
                                9999.99999,
                                10000.0001,
                                0.0005,
                                0.00051,
                                1234.5,
                                20,
                                9990};
  // Around the bounds of the short path and of its digit counts.
  for (double edge : {1e-3, 1.0, 10.0, 1e6, 1e8, 1e9, 1e14, 1e15}) {
    // Both start at the edge and move away from it one representable double at a time, so 1000
    // steps cover the edge and its 999 nearest values on each side.
    double above = edge, below = edge;
    for (int i = 0; i < 1000; ++i, above = std::nextafter(above, inf), below = std::nextafter(below, 0.0))
      values.insert(values.end(), {above, -above, below});
  }
  for (int i = 0; i < 100000; ++i) {
    values.push_back(std::bit_cast<double>(rng()));  // any pattern: subnormal, huge, NaN
    // Decimals of a few digits, the common stored values, over every magnitude.
    static constexpr double kScales[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e10};
    // A whole number below 10^16 is divided by a power of ten: 12345 / 100 is 123.45. The products
    // then move it to about 0.12345 and 1.2345e11, and their rounding can turn a short decimal
    // into one of full length.
    const double v = static_cast<double>(of_any_width(rng) % 10000000000000000) / kScales[rng() % 10];
    values.insert(values.end(), {v, -v, v * 1e-3, v * 1e9});
  }
  for (double v : values) ASSERT_EQ(written(double_text, v), reference_double(v)) << v;
}

TEST(FieldKindsTest, DatetimeTextOfEveryDayAndOfTheTimeEdges) {
  // 1 January 1 is day 1721426 and 31 December 9999 day 5373484; a day beside them is empty.
  for (std::uint32_t day = 1721420; day <= 5373490; ++day) {
    // The time advances one second per day, so the run also passes through every second of the day
    // some 42 times. Day 2440588 gets 21388 s, which is 05:56:28. Whole seconds keep rounding out
    // of this loop.
    const std::uint32_t milliseconds = day % 86400 * 1000;
    ASSERT_EQ(written_datetime(day, milliseconds), reference_datetime(day, milliseconds)) << day;
  }
  std::mt19937_64 rng(99);
  // The pairs sit on either side of each decision: 499 and 500 ms for rounding, 86399499 and
  // 86399500 for the carry into the next day, 86400000 for a time beyond the day. The same carry
  // is tried on the last day, where it is held back, and on the day before the first, where it
  // leads into the calendar.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> moments = {{2440588, 0},
                                                                  {2440588, 1},
                                                                  {2440588, 2},
                                                                  {2440588, 998},
                                                                  {2440588, 999},
                                                                  {2440588, 499},
                                                                  {2440588, 500},
                                                                  {2440588, 86399499},
                                                                  {2440588, 86399500},
                                                                  {2440588, 86399998},
                                                                  {2440588, 86399999},
                                                                  {2440588, 86400000},
                                                                  {5373484, 86399500},
                                                                  {5373484, 86399499},
                                                                  {5373484, 86399999},
                                                                  {5373485, 0},
                                                                  {1721425, 86399500},
                                                                  {0, 1},
                                                                  {1, 0},
                                                                  {0xFFFFFFFF, 0},
                                                                  {2451545, 0xFFFFFFFF}};
  // Days run from 1721000 to 5373999, which passes both ends of the calendar, and milliseconds up
  // to 86400499, so a few times lie beyond their day.
  for (int i = 0; i < 100000; ++i)
    moments.emplace_back(1721000 + static_cast<std::uint32_t>(rng() % 3653000),
                         static_cast<std::uint32_t>(rng() % 86400500));
  for (auto [day, milliseconds] : moments) {
    ASSERT_EQ(written_datetime(day, milliseconds), reference_datetime(day, milliseconds)) << day << " " << milliseconds;
    if (milliseconds >= 86400000) continue;
    // The same timestamp is read without rounding: day 2440588 at 86399999 ms is 23:59:59.999
    // here, while the text checked above is midnight of the next day.
    const std::string precise = reference_datetime(day, milliseconds, true);
    ASSERT_EQ(precise_text(precise_timestamp_value(timestamp_bytes(day, milliseconds).data())), precise) << day;
  }
  // All zero and all blank bytes are the empty moment.
  char out[kKindTextMax];
  // An end equal to the start of the buffer means that nothing was written. Eight blanks read as a
  // datetime would be day 0x20202020, far past the last one.
  for (const char* stored : {"\0\0\0\0\0\0\0\0", "        "}) {
    EXPECT_EQ(datetime_text(datetime_value(stored), out), out);
    EXPECT_EQ(datetime_field_text(stored, out), out);
    EXPECT_EQ(timestamp_field_text(stored, out), out);
  }
}

}  // namespace
}  // namespace quarnel::testing
