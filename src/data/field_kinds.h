// The binary field kinds of the dBASE family: how the stored bytes of one field become a
// value and the text a user reads. Plain functions over a field's bytes, so that every
// writer of a table's values decodes them alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quarnel {

// The longest text any of the writers below produces, and the most bytes they store.
inline constexpr std::size_t kKindTextMax = 32;

// The size a binary field of each kind must have; a field of another size is not decoded.
inline constexpr std::size_t kIntegerSize = 4;
inline constexpr std::size_t kEightByteSize = 8;

// 4-byte little-endian signed integer.
std::int32_t integer_value(const char* p);
// 4-byte big-endian integer with its sign bit flipped, so that the bytes sort as the values do.
// Empty when the bytes are all zero, as writers store a blank value.
std::optional<std::int32_t> ordered_integer_value(const char* p);
// 8-byte little-endian signed count of ten-thousandths.
std::int64_t currency_value(const char* p);
// 8-byte little-endian IEEE double.
double double_value(const char* p);
// 8-byte big-endian IEEE double, ordered: positive values with the sign bit flipped,
// negative ones with every bit inverted. Empty when the bytes are all zero (a blank value).
std::optional<double> ordered_double_value(const char* p);

// A moment as calendar fields.
struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  int millisecond = 0;  // 0 to 999; set only by the precise decoders
};

// Each is empty when the bytes are all zero or all blank, or when they name no moment of
// the years 1 to 9999; a moment is to the nearest second, and one that rounds up from the
// last second of 31 December 9999 is that second.
// Julian day number and milliseconds since midnight, both 4-byte little-endian.
std::optional<DateTime> datetime_value(const char* p);
// 8-byte big-endian IEEE double (no bits flipped): milliseconds counted from the start of
// the day before 1 January 1, so that 1 January 1970 is 62135683200000.
std::optional<DateTime> timestamp_value(const char* p);
// The same to the millisecond: the stored time, never rounded.
std::optional<DateTime> precise_timestamp_value(const char* p);

// Each writes the text of a value at `out` and returns its end. Words are stored whole, so
// bytes after the end, up to out + kKindTextMax, may be overwritten too.
char* integer_text(std::int32_t v, char* out);                     // decimal
char* currency_text(std::int64_t v, char* out);                    // fixed point, 4 decimals
char* double_text(double v, char* out);                            // shortest text that reads back the same
char* datetime_text(const std::optional<DateTime>& v, char* out);  // YYYYMMDDhhmmss, nothing when empty
// datetime_text of datetime_value(p), and of timestamp_value(p), in one step.
char* datetime_field_text(const char* p, char* out);
char* timestamp_field_text(const char* p, char* out);
// The text of a stored field of the kind; nothing for an empty value, and for a double
// that is not finite (no reader takes "nan" or "inf" for a number).
char* ordered_integer_field_text(const char* p, char* out);
char* double_field_text(const char* p, char* out);
char* ordered_double_field_text(const char* p, char* out);

}  // namespace quarnel
