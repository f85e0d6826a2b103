// ADIR: the directory listing of the file picker, with sizes, dates, times and
// attribute letters on request.
#pragma once

#include <vector>

#include "runtime/value.h"

namespace quarnel {

// ADIR([skeleton [, names [, sizes [, dates [, times [, attributes]]]]]]): the number of
// matching entries. Arrays given are filled in place, up to the length of the shortest;
// the count goes on beyond it. Hidden, system and directory entries are listed only
// when an attributes array is given. Arguments after the sixth are ignored.
int ADIR(const std::vector<Value>& args);

}  // namespace quarnel
