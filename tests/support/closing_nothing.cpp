#include "support/headless_closing.h"

namespace quarnel::testing {

// The screen and the error handlers open no table and no file handle.
void close_everything() {}

}  // namespace quarnel::testing
