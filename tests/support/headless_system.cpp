#include "support/headless_system.h"

#include "data/table.h"
#include "kit/line_reader.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel::testing {

namespace {

// Every work area and file handle closed. A delimited file that cannot take its last
// line may end the system on the way: what is left is closed all the same.
void close_everything() {
  try {
    CLOSE_TABLES();
  } catch (const SystemExit&) {
  }
  close_file_handles();
}

}  // namespace

HeadlessSystem::HeadlessSystem(bool colour) {
  close_everything();
  runtime().reset();
  screen().set_display(&display);
  screen().start(colour);
  reset_keyboard();
  set_key_source(&keys);
}

HeadlessSystem::~HeadlessSystem() {
  close_everything();
  set_key_source(nullptr);
  screen().set_display(nullptr);
}

}  // namespace quarnel::testing
