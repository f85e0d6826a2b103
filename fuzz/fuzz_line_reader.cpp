// A text file of any bytes stepped through by a sequence of line moves taken from the
// first bytes of the input. Each move must land where its rule says.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "kit/line_reader.h"

using namespace quarnel;

namespace {

long long pos(int h) { return FSEEK(h, 0, 1); }

void check(bool ok) {
  if (!ok || FERROR() != 0) std::abort();
}

}  // namespace

// Input: a count n, n moves, a repeat count, then the file's bytes (repeated, so that
// files larger than the reader's blocks are stepped through too).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const std::string path = fuzz::private_file("T.TXT");
  std::size_t moves = std::min<std::size_t>(data[0] % 64, size - 2);
  const std::uint8_t* move = data + 1;
  std::size_t repeat = 1 + data[1 + moves] % 32;
  std::string text(reinterpret_cast<const char*>(data + 2 + moves), size - 2 - moves);
  std::string file;
  for (std::size_t i = 0; i < repeat; ++i) file += text;
  fuzz::write_file(path, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  const long long file_size = static_cast<long long>(file.size());

  int h = FOPEN(Value(path));
  check(h >= 0);
  line_reader() = LineReader{h, false};
  for (std::size_t i = 0; i < moves; ++i) {
    long long before = pos(h);
    switch (move[i] % 5) {
      case 0: {
        std::string line = FGETLINE();
        long long after = pos(h);
        check(after > before && after <= std::max(before, file_size) + 1);
        check(static_cast<long long>(line.size()) <= after - before);
        check(line.find('\r') == std::string::npos);
        line_reader().endof_file = false;
        break;
      }
      case 1: {
        FGOBAK();
        long long after = pos(h);
        check(after >= 0 && after <= std::max(0LL, before - 1));
        // the start of the file, or just after a line feed of it
        check(after == 0 || (after <= file_size && file[static_cast<std::size_t>(after - 1)] == '\n'));
        break;
      }
      case 2:
        FTOP();
        check(pos(h) == 0);
        break;
      case 3:
        FBOT();
        check(pos(h) == file_size);
        break;
      case 4: {
        // before, at and past the end, and places within the file
        long long k = move[i] / 5;
        long long targets[] = {file_size - 1, file_size, file_size + 1, file_size + 300, k * 97, k * 4099};
        long long target = std::max(0LL, targets[k % 6]);
        check(FSEEK(h, target) == target && pos(h) == target);
        break;
      }
    }
  }
  check(FCLOSE(h));
  line_reader() = LineReader{};
  return 0;
}
