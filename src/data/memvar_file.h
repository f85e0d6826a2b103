// The memory-variable file reader.
#pragma once

#include "runtime/value.h"

namespace quarnel {

// Gives each variable named in the memory-variable file `name` (default extension ".MEM")
// the value stored for it: a visible variable of that name keeps its scope, otherwise a
// new private of the calling routine is made. A file that ends inside an entry stops the
// reading there and keeps what came before. A name that is not a text raises "type
// mismatch"; a file that cannot be opened raises "open error" (model "RESTORE").
void RESTORE(const Value& name);

}  // namespace quarnel
