/*
 * Arguments go to the batch export; without them a notice and the usage status result.
 */
#include <cstdio>

#include "app/batch.h"
#include "runtime/runtime.h"

int main(int argc, char** argv) {
  using namespace quarnel;
  if (argc > 1) return batch_main(argc, argv);
  std::fputs("quarnel1: the interactive program is not built yet; give table names to export them\n", stderr);
  return kExitUsage;
}
