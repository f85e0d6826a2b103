/*
 * Supplies the default clock, a steady one that changes to the system time do not move.
 */
#include "platform/key_source.h"

namespace quarnel {

std::int64_t KeySource::now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace quarnel
