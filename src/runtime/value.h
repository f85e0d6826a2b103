// Values that routines pass and variables hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

// Before Array: an enumerator declared after it would shadow it (-Wshadow).
enum class Kind { Undefined, Text, Number, Date, Logical, Array };

class Value;
using Array = std::vector<Value>;         // 1-based in the system's terms; index 0 here
using ArrayRef = std::shared_ptr<Array>;  // arrays are shared by reference, as callers fill them

// A number with the display width and decimals it carries.
struct Number {
  double value = 0;
  int width = 10;
  int decimals = 0;
};

// A date as a Julian day number (1 January 2000 is 2451545); 0 is the empty date.
struct Date {
  std::int64_t day = 0;
  bool empty() const { return day == 0; }
  friend bool operator==(Date, Date) = default;
};

class Value {
 public:
  Value() = default;  // the undefined value, also "argument not given"
  Value(std::string text) : v_(std::move(text)) {}
  Value(const char* text) : v_(std::string(text)) {}
  Value(int n) : v_(Number{static_cast<double>(n), 10, 0}) {}
  Value(long n) : v_(Number{static_cast<double>(n), 10, 0}) {}
  Value(long long n) : v_(Number{static_cast<double>(n), 10, 0}) {}
  Value(unsigned n) : v_(Number{static_cast<double>(n), 10, 0}) {}
  Value(double n) : v_(Number{n, 10, 0}) {}
  Value(Number n) : v_(n) {}
  Value(Date d) : v_(d) {}
  Value(bool b) : v_(b) {}
  Value(ArrayRef a) : v_(std::move(a)) {}

  static Value number(double v, int width = 10, int decimals = 0) { return Number{v, width, decimals}; }
  static Value array(std::size_t n = 0) { return std::make_shared<Array>(n); }
  static Value array(Array items) { return std::make_shared<Array>(std::move(items)); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool undefined() const { return kind() == Kind::Undefined; }
  bool is_text() const { return kind() == Kind::Text; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_date() const { return kind() == Kind::Date; }
  bool is_logical() const { return kind() == Kind::Logical; }
  bool is_array() const { return kind() == Kind::Array; }

  // Accessors; each expects the matching kind.
  const std::string& text() const { return std::get<std::string>(v_); }
  std::string& text() { return std::get<std::string>(v_); }
  const Number& num() const { return std::get<Number>(v_); }
  double number_value() const { return std::get<Number>(v_).value; }
  Date date() const { return std::get<Date>(v_); }
  bool logical() const { return std::get<bool>(v_); }
  Array& items() const { return *std::get<ArrayRef>(v_); }
  const ArrayRef& array_ref() const { return std::get<ArrayRef>(v_); }

  // A number used as a whole number: the fraction dropped toward zero, clamped to
  // the range of long long. Not a number: the fallback.
  long long as_int(long long fallback = 0) const;
  // Text when text, else the fallback.
  std::string text_or(const std::string& fallback = {}) const;
  // Logical when logical, else the fallback.
  bool logical_or(bool fallback) const { return is_logical() ? logical() : fallback; }

  // Same kind and same content (arrays: the same array).
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, std::string, Number, Date, bool, ArrayRef> v_;
};

// Day numbers of calendar dates (proleptic Gregorian), for dates read from files.
std::int64_t julian_day(int year, int month, int day);
void civil_from_julian(std::int64_t jd, int& year, int& month, int& day);

}  // namespace quarnel
