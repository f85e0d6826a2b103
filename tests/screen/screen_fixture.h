// A fresh runtime and screen on a recording display, without the keyboard.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "runtime/runtime.h"
#include "screen/screen.h"
#include "support/headless_system.h"

namespace quarnel::testing {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime().reset();
    screen().set_display(&display);
    screen().start(true);
  }
  void TearDown() override { screen().set_display(nullptr); }

  // Records the runtime errors that reach MISC_ERROR (which then ends the system).
  void record_errors() {
    runtime().set_handler("MISC_ERROR", [this](const HandlerCall& c) {
      errors.push_back(c);
      return false;
    });
  }

  // Fills the screen with a known pattern: character 'a' + (r + c) % 26, attribute r.
  static void pattern() {
    for (int r = 0; r <= kMaxRow; ++r)
      for (int c = 0; c <= kMaxCol; ++c)
        screen().put(r, c, static_cast<std::uint8_t>('a' + (r + c) % 26), static_cast<std::uint8_t>(r));
  }

  HeadlessDisplay display;
  std::vector<HandlerCall> errors;
};

}  // namespace quarnel::testing
