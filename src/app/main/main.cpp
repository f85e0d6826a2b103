#include <cstdio>
#include <cstring>

#include "runtime/runtime.h"

int main(int argc, char** argv) {
  using namespace quarnel;
  if (argc > 1 && (std::strcmp(argv[1], "--version") == 0)) {
    std::puts("Quarnel 1.0");
    return kExitOk;
  }
  std::fputs("quarnel1: the interactive program is not built yet\n", stderr);
  return kExitUsage;
}
