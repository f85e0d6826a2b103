// Comparison of large outputs (exports of megabytes): on a difference it reports both
// sizes, the first differing offset and a few bytes around it, escaped, where EXPECT_EQ
// on two large strings would build a diff whose cost grows with the square of their size.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace quarnel::testing {

::testing::AssertionResult same_bytes(const char* expected_expr, const char* actual_expr, std::string_view expected,
                                      std::string_view actual);

}  // namespace quarnel::testing

#define EXPECT_SAME_BYTES(expected, actual) EXPECT_PRED_FORMAT2(::quarnel::testing::same_bytes, expected, actual)
#define ASSERT_SAME_BYTES(expected, actual) ASSERT_PRED_FORMAT2(::quarnel::testing::same_bytes, expected, actual)
