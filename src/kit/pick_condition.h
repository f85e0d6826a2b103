// The conditions of a pick list's selectable array: logicals, numbers, texts, variables,
// routine calls without arguments, comparisons, .NOT./!, .AND., .OR. and parentheses,
// evaluated once when the list starts ("!NAME .AND. COUNT > 3", "READY()").
#pragma once

#include <optional>
#include <string>

#include "runtime/value.h"

namespace quarnel {

// The condition's value; no value when the text is not a well-formed condition.
std::optional<Value> evaluate_pick_condition(const std::string& text);

}  // namespace quarnel
