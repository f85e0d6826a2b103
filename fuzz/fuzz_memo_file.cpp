// A memo file of any bytes, in each layout: every block number the input names is read,
// and the reader never hands on more than its window or reads outside the file.
#include <cstdlib>
#include <string>

#include "data/memo_file.h"
#include "fuzz_support.h"

using namespace quarnel;

namespace {

struct CountingSink : MemoSink {
  std::uint64_t bytes = 0;
  bool text(const char* p, std::size_t n) override {
    if (n > MemoFile::kWindow) std::abort();
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<unsigned char>(p[i]) != 0;  // touch every byte
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string memo = fuzz::private_file("T.MEMO");
  fuzz::fresh_runtime();
  fuzz::write_file(memo, data, size);
  for (MemoLayout layout : {MemoLayout::Dbase3, MemoLayout::Dbase4, MemoLayout::Fox}) {
    int dos_error = 0;
    DosFile file = DosFile::open(memo, Access::Read, Sharing::DenyNone, dos_error);
    if (!file.is_open()) continue;
    MemoFile memo_file(std::move(file), layout);
    // The first bytes name the blocks to read, so that the fuzzer can aim at its own headers.
    for (std::size_t i = 0; i + 4 <= size && i < 32; i += 4) {
      std::uint32_t block =
          data[i] | data[i + 1] << 8 | data[i + 2] << 16 | static_cast<std::uint32_t>(data[i + 3]) << 24;
      CountingSink sink;
      MemoFile::Outcome outcome = memo_file.read(block % 4096, sink);
      if (outcome != MemoFile::Outcome::Text && outcome != MemoFile::Outcome::Binary &&
          outcome != MemoFile::Outcome::Damaged)
        std::abort();
    }
  }
  return 0;
}
