#include "support/headless_system.h"

#include <cstdio>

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

std::string screen_text() { return screen().dump(); }

std::string screen_attributes() {
  std::string out;
  char hex[4];
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenCols; ++c) {
      std::snprintf(hex, sizeof hex, "%02X", screen().attr(r, c));
      out += hex;
    }
    out += '\n';
  }
  return out;
}

}  // namespace quarnel::testing
