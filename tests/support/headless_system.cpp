#include "support/headless_system.h"

#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace quarnel::testing {

HeadlessSystem::HeadlessSystem(bool colour) {
  runtime().reset();
  screen().set_display(&display);
  screen().start(colour);
  reset_keyboard();
  set_key_source(&keys);
}

HeadlessSystem::~HeadlessSystem() {
  set_key_source(nullptr);
  screen().set_display(nullptr);
}

}  // namespace quarnel::testing
