// A memory-variable file of any bytes, restored inside a routine.
#include "data/memvar_file.h"
#include "fuzz_support.h"

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = fuzz::private_file("T.MEM");
  fuzz::fresh_runtime();
  fuzz::write_file(file, data, size);
  try {
    Routine r("FUZZ");
    RESTORE(Value(file));
  } catch (const SystemExit&) {}
  fuzz::fresh_runtime();
  return 0;
}
