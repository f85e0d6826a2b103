// ACHOICE: the pick list. Shows text items in a region, moves a highlight bar with the
// cursor keys or by first letter, and returns the number of the chosen item or 0.
#pragma once

#include <string>

#include "runtime/value.h"

namespace quarnel {

// ACHOICE(top, left, bottom, right, items [, selectable [, callback [, initial item
// [, initial row]]]]). `selectable` is a logical for every item or an array of logicals
// or condition texts (".T.", "NAME", "!NAME .AND. COUNT > 3", "FUNC()"), evaluated once
// at the start; `callback` names a routine called with (mode, item, row) whose number
// result says what to do. Draws into the region only; the caller frames and restores it.
int ACHOICE(const Value& top, const Value& left, const Value& bottom, const Value& right, const Value& items,
            const Value& selectable = Value(), const Value& callback = Value(), const Value& initial_item = Value(),
            const Value& initial_row = Value());

}  // namespace quarnel
