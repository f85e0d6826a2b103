// What a HeadlessSystem closes when it starts and when it goes: every table and file
// handle for the tests of the layers that open them, nothing for those below them.
#pragma once

namespace quarnel::testing {

void close_everything();

}  // namespace quarnel::testing
