/*
 * Brings the shared runtime, screen and keyboard to a fresh state for one test, and detaches its
 * keys and display before those members are destroyed.
 */
#include "support/headless_system.h"

#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_closing.h"

namespace quarnel::testing {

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
