#include "data/table.h"
#include "kit/line_reader.h"
#include "runtime/runtime.h"
#include "support/headless_closing.h"

namespace quarnel::testing {

// Every work area and file handle closed. A delimited file that cannot take its last
// line may end the system on the way: what is left is closed all the same.
void close_everything() {
  try {
    CLOSE_TABLES();
  } catch (const SystemExit&) {}
  close_file_handles();
}

}  // namespace quarnel::testing
