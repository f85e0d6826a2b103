/*
 * Checks evaluate_pick_condition on short logical expressions over public variables and a defined
 * routine. The table covers negation, comparison, grouping, case and malformed input.
 */
#include "kit/pick_condition.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "runtime/runtime.h"
#include "support/headless_system.h"

namespace quarnel {
namespace {

using testing::HeadlessSystem;

TEST(PickCondition, SmallLanguage) {
  HeadlessSystem sys;
  runtime().declare_public("COUNT", Value(5));
  runtime().declare_public("NAME", Value("ab"));
  runtime().declare_public("OK", Value(true));
  runtime().define_routine("READY", [](const std::vector<Value>&) { return Value(false); });
  struct Case {
    // Traced for the sixth text: count >= 6 is false with COUNT at 5, so the .and. part is false,
    // and name == 'ab' then makes the whole true.
    const char* text;
    std::optional<bool> result;  // no value: not a logical or not well formed
  } cases[] = {
      {".T.", true},
      {" .f. ", false},
      {"!.T.", false},
      {".NOT. OK", false},
      {"OK .AND. COUNT > 3", true},
      {"ok .and. count >= 6 .or. name == 'ab'", true},
      {"(OK .OR. .F.) .AND. !(COUNT = 5)", false},
      {"COUNT <> 5", false},
      {"NAME # \"ab\"", false},
      {"READY()", false},
      {"!READY()", true},
      {"COUNT", std::nullopt},
      {"MISSING", std::nullopt},
      {"OK .AND.", std::nullopt},
      {"COUNT > 'a'", std::nullopt},
      {"(OK", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = evaluate_pick_condition(c.text);
    std::optional<bool> got;
    // COUNT alone evaluates to 5, which is not logical, so it ends up as no value just like a text
    // that cannot be evaluated.
    if (v && v->is_logical()) got = v->logical();
    EXPECT_EQ(got, c.result) << c.text;
  }
}

}  // namespace
}  // namespace quarnel
