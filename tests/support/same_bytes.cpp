#include "support/same_bytes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace quarnel::testing {

namespace {

constexpr std::size_t kAround = 16;  // bytes shown on each side of the first difference

// The bytes of `text` from `from` for at most `count`, printable ASCII as it is and every
// other byte as \xHH, so that the line shows what differs whatever the bytes are.
std::string shown(std::string_view text, std::size_t from, std::size_t count) {
  std::string out = "\"";
  for (std::size_t i = from; i < std::min(text.size(), from + count); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace

::testing::AssertionResult same_bytes(const char* expected_expr, const char* actual_expr, std::string_view expected,
                                      std::string_view actual) {
  const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
  if (e == expected.end() && a == actual.end()) return ::testing::AssertionSuccess();
  const std::size_t at = static_cast<std::size_t>(e - expected.begin());
  const std::size_t from = at > kAround ? at - kAround : 0;
  return ::testing::AssertionFailure() << expected_expr << " and " << actual_expr << " differ at offset " << at
                                       << "\n  sizes: " << expected.size() << " and " << actual.size() << "\n  "
                                       << expected_expr << " from offset " << from << ": "
                                       << shown(expected, from, 2 * kAround) << "\n  " << actual_expr << " from offset "
                                       << from << ": " << shown(actual, from, 2 * kAround);
}

}  // namespace quarnel::testing
