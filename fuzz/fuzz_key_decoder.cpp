// Terminal bytes with pauses between them: every key is a character or an extended key,
// nothing stays pending once the delay is over, and pauses shorter than the delay give
// the same keys as no pauses at all.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/raw_keys.h"

using namespace quarnel;
using std::chrono::milliseconds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const milliseconds delay(in.ConsumeIntegralInRange<int>(0, 100));
  KeyDecoder decoder(delay);
  std::vector<int> keys;
  std::string bytes;
  bool all_pauses_short = true;
  while (in.remaining_bytes() > 0) {
    std::uint8_t byte = in.ConsumeIntegral<std::uint8_t>();
    bytes += static_cast<char>(byte);
    decoder.feed(byte, keys);
    if (in.ConsumeBool()) {
      milliseconds pause(in.ConsumeIntegralInRange<int>(0, 200));
      auto left = decoder.time_left();
      if (left && (*left > delay || left->count() < 0)) std::abort();
      all_pauses_short = all_pauses_short && pause < delay;
      decoder.elapse(pause, keys);
    }
  }
  decoder.elapse(delay, keys);
  if (decoder.time_left()) std::abort();
  for (int k : keys)
    if (k <= 0 || k >= kExtended + 256) std::abort();
  if (all_pauses_short && keys != decode_keys(bytes, delay)) std::abort();
  return 0;
}
