// The part of a report line that names a step: " line N, " for the step's number.
#pragma once

#include <string>

#include "runtime/runtime.h"

namespace quarnel::testing {

template <StepNumber Step>
std::string line_part(Step s) {
  return " line " + std::to_string(step_line(s)) + ", ";
}

}  // namespace quarnel::testing
