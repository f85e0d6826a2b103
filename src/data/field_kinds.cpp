#include "data/field_kinds.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace quarnel {

namespace {

std::uint32_t le32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

std::uint64_t le64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

std::uint32_t be32(const char* p) { return __builtin_bswap32(le32(p)); }
std::uint64_t be64(const char* p) { return __builtin_bswap64(le64(p)); }

bool all_bytes(const char* p, std::size_t n, char c) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != c) return false;
  return true;
}

constexpr std::uint32_t kMillisecondsPerDay = 86400000;
// The Julian day number of 1 January 1970.
constexpr std::int64_t kUnixEpochDay = 2440588;

// Days since 1 January 1970 as a date of the proleptic Gregorian calendar.
void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

std::optional<DateTime> moment(std::uint32_t julian_day, std::uint32_t milliseconds, bool precise = false) {
  if (milliseconds >= kMillisecondsPerDay) return std::nullopt;
  // Writers store a whole second as one millisecond short now and then: the nearest second.
  std::int64_t day = julian_day;
  std::uint32_t seconds = (milliseconds + 500) / 1000;
  const std::uint32_t fraction = milliseconds % 1000;
  const bool fractional = precise && fraction > 1 && fraction < 999;
  if (fractional) seconds = milliseconds / 1000;
  if (seconds == 86400) seconds = 0, ++day;
  DateTime t;
  civil_from_days(day - kUnixEpochDay, t.year, t.month, t.day);
  if (t.year < 1 || t.year > 9999) return std::nullopt;
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  if (fractional) t.millisecond = static_cast<int>(fraction);
  return t;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* two_digits(char* out, int v) {
  std::memcpy(out, kDigitPairs + 2 * v, 2);
  return out + 2;
}

char* digits(char* out, int v, int n) {
  for (int i = n - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
  return out + n;
}

constexpr double kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};

// Values with a few decimals, the common case, without the general shortest search. When the
// integer m nearest v * 10^k, of at most 15 digits, gives m / 10^k == v (a correctly rounded
// division), m * 10^-k reads back as v; no other decimal of as many digits does, and the
// smallest such k gives the fewest digits: the digits the general search finds. The text is
// the fixed form, which that search also chooses unless the exponent form is shorter.
char* short_decimal_text(double v, char* out) {
  const double magnitude = v < 0 ? -v : v;
  if (!(magnitude >= 1e-3 && magnitude < 1e15)) return nullptr;
  for (int k = 0; k < 7; ++k) {
    const double m = magnitude * kPowersOfTen[k];
    if (m >= 1e15) return nullptr;
    const auto whole = static_cast<std::uint64_t>(m + 0.5);
    if (static_cast<double>(whole) / kPowersOfTen[k] != magnitude) continue;
    if (k == 0 && whole % 10 == 0) return nullptr;  // trailing zeros: the exponent form may be shorter
    char digits_of[24];
    char* end = std::to_chars(digits_of, digits_of + sizeof digits_of, whole).ptr;
    const int n = static_cast<int>(end - digits_of);
    // The exponent form of the same digits: d[.ddd]e-XX is shorter than 0.000ddd only for tiny values.
    if (n <= k) {
      const int fixed = 2 + (k - n) + n, exponent = (n > 1 ? n + 1 : 1) + 4;
      if (exponent < fixed) return nullptr;
    }
    if (v < 0) *out++ = '-';
    if (n <= k) {
      *out++ = '0';
      *out++ = '.';
      for (int i = 0; i < k - n; ++i) *out++ = '0';
      std::memcpy(out, digits_of, static_cast<std::size_t>(n));
      return out + n;
    }
    std::memcpy(out, digits_of, static_cast<std::size_t>(n - k));
    out += n - k;
    if (k > 0) {
      *out++ = '.';
      std::memcpy(out, digits_of + (n - k), static_cast<std::size_t>(k));
      out += k;
    }
    return out;
  }
  return nullptr;
}

}  // namespace

std::int32_t integer_value(const char* p) { return static_cast<std::int32_t>(le32(p)); }

std::int32_t ordered_integer_value(const char* p) { return static_cast<std::int32_t>(be32(p) ^ 0x80000000u); }

std::int64_t currency_value(const char* p) { return static_cast<std::int64_t>(le64(p)); }

double double_value(const char* p) { return std::bit_cast<double>(le64(p)); }

double ordered_double_value(const char* p) {
  std::uint64_t bits = be64(p);
  bits = bits >> 63 ? bits ^ (std::uint64_t{1} << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

std::optional<DateTime> datetime_value(const char* p) {
  if (all_bytes(p, 8, '\0') || all_bytes(p, 8, ' ')) return std::nullopt;
  return moment(le32(p), le32(p + 4));
}

std::optional<DateTime> timestamp_value(const char* p) {
  if (all_bytes(p, 8, '\0') || all_bytes(p, 8, ' ')) return std::nullopt;
  return moment(be32(p), be32(p + 4));
}

std::optional<DateTime> precise_datetime_value(const char* p) {
  if (all_bytes(p, 8, '\0') || all_bytes(p, 8, ' ')) return std::nullopt;
  return moment(le32(p), le32(p + 4), true);
}

std::optional<DateTime> precise_timestamp_value(const char* p) {
  if (all_bytes(p, 8, '\0') || all_bytes(p, 8, ' ')) return std::nullopt;
  return moment(be32(p), be32(p + 4), true);
}

char* integer_text(std::int32_t v, char* out) { return std::to_chars(out, out + kKindTextMax, v).ptr; }

char* currency_text(std::int64_t v, char* out) {
  // The magnitude as unsigned, so that the smallest value has one too.
  std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  if (v < 0) *out++ = '-';
  out = std::to_chars(out, out + kKindTextMax, magnitude / 10000).ptr;
  *out++ = '.';
  return digits(out, static_cast<int>(magnitude % 10000), 4);
}

char* double_text(double v, char* out) {
  if (char* end = short_decimal_text(v, out)) return end;
  return std::to_chars(out, out + kKindTextMax, v).ptr;
}

char* datetime_text(const std::optional<DateTime>& v, char* out) {
  if (!v) return out;
  out = two_digits(out, v->year / 100);
  out = two_digits(out, v->year % 100);
  out = two_digits(out, v->month);
  out = two_digits(out, v->day);
  out = two_digits(out, v->hour);
  out = two_digits(out, v->minute);
  return two_digits(out, v->second);
}

}  // namespace quarnel
