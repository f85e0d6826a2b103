// The whole system without a terminal: a fresh runtime, screen and keyboard, no table
// and no file handle open, keys from a script and a display that records. One per test;
// the tables and handles a test leaves open are closed when it goes.
#pragma once

#include <string>

#include "platform/headless.h"

namespace quarnel::testing {

struct HeadlessSystem {
  explicit HeadlessSystem(bool colour = true);
  ~HeadlessSystem();
  HeadlessSystem(const HeadlessSystem&) = delete;
  HeadlessSystem& operator=(const HeadlessSystem&) = delete;

  ScriptedKeys keys;
  HeadlessDisplay display;
};

// The screen as 25 text rows (for failure messages), and the attributes as hex rows.
std::string screen_text();
std::string screen_attributes();

}  // namespace quarnel::testing
