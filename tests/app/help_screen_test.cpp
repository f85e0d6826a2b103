// The help page over whatever is on the screen, run by its hot key.
#include "app/help_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "support/headless_system.h"

namespace quarnel {
namespace {

TEST(Helper, DefinedByNameRestoresScreenColourAndBinding) {
  testing::HeadlessSystem sys;
  define_helper();
  SET_COLOR("GR+/R");
  SET_POS(22, 0);
  SAY("legend");
  const std::string before = screen().dump();
  const std::string attrs = testing::screen_attributes();
  sys.keys.key(raw::f(1)).text("x").key(13).key(raw::f(1)).text("y").key(13);
  SET_KEY(K_F1, "HELPER");
  WAIT_KEY();  // the wait runs hot keys: F1 shows the page, x ends it, Enter the wait ...
  EXPECT_EQ(screen().dump(), before);
  EXPECT_EQ(testing::screen_attributes(), attrs);
  EXPECT_EQ(SETCOLOR().substr(0, 5), "GR+/R");
  WAIT_KEY();  // ... and F1 is bound again afterwards
  EXPECT_TRUE(sys.keys.empty());
  EXPECT_EQ(screen().dump(), before);
}

}  // namespace
}  // namespace quarnel
