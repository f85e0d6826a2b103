// The viewer on large files: the time of opening it and of each key, and the memory it
// holds while it runs, against small files of the same kind measured in the same run.
//
//   viewer_bench [DIR]   (the files are written into DIR, /tmp by default, and removed)
//
// A key's time is measured from the moment the viewer takes the key to the moment it
// asks for the next one, so it is the viewer's own work for that key.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/text_viewer.h"
#include "platform/headless.h"
#include "platform/key_source.h"
#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quarnel;

using namespace raw;
constexpr int kEsc = kEscape;

long rss_kb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Hands out the keys one at a time, only when the viewer blocks for one, and notes when.
class TimedKeys : public KeySource {
 public:
  explicit TimedKeys(std::vector<int> keys) : keys_(keys.begin(), keys.end()) {}
  std::optional<int> next_key(std::optional<std::chrono::milliseconds> timeout) override {
    if (timeout) return std::nullopt;  // nothing is ever waiting ahead of the viewer
    asked.push_back(Clock::now());
    peak_rss_kb = std::max(peak_rss_kb, rss_kb());
    if (keys_.empty()) return kEsc;
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool key_waiting() override { return false; }

  std::vector<Clock::time_point> asked;
  long peak_rss_kb = 0;

 private:
  std::deque<int> keys_;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Run {
  double open_ms = 0;
  std::vector<double> key_ms;  // one per key, Esc excluded
  long rss_growth_kb = 0;
};

Run view(const std::string& path, std::vector<int> keys) {
  runtime().reset();
  HeadlessDisplay display;
  screen().set_display(&display);
  screen().start(true);
  reset_keyboard();
  TimedKeys source(keys);
  set_key_source(&source);
  long before = rss_kb();
  auto start = Clock::now();
  FILEREAD({Value(3), Value(2), Value(22), Value(77), Value(path)});
  set_key_source(nullptr);
  screen().set_display(nullptr);

  Run r;
  r.open_ms = ms(source.asked.at(0) - start);
  for (std::size_t i = 1; i < source.asked.size() && i <= keys.size(); ++i)
    r.key_ms.push_back(ms(source.asked[i] - source.asked[i - 1]));
  r.rss_growth_kb = source.peak_rss_kb - before;
  return r;
}

// A delimited file of about `bytes` bytes, lines as the export writes them.
void write_delimited(const std::string& path, long long bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<char> buf(1 << 20);
  std::setvbuf(f, buf.data(), _IOFBF, buf.size());
  char line[128];
  long long written = 0;
  for (long long n = 1; written < bytes; ++n) {
    int len = std::snprintf(line, sizeof line,
                            "\"Customer %08lld\",\"Street %lld\",%lld,19%02lld%02lld%02lld,%lld.%02lld,T\r\n", n,
                            n % 997, n, n % 100, n % 12 + 1, n % 28 + 1, n * 37 % 100000, n % 100);
    std::fwrite(line, 1, static_cast<std::size_t>(len), f);
    written += len;
  }
  std::fputc(26, f);
  std::fclose(f);
}

void write_one_line(const std::string& path, long long length) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::string block(1 << 20, 'x');
  for (long long left = length; left > 0; left -= static_cast<long long>(block.size()))
    std::fwrite(block.data(), 1, static_cast<std::size_t>(std::min<long long>(left, block.size())), f);
  std::fputs("\r\nend\r\n", f);
  std::fclose(f);
}

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(argc > 1 ? argv[1] : "/tmp") / ("viewer_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string small = (dir / "small.asc").string(), big = (dir / "big.asc").string();
  const std::string line5 = (dir / "line5.txt").string(), line50 = (dir / "line50.txt").string();

  std::printf("writing the files into %s ...\n", dir.c_str());
  write_delimited(small, 1LL << 20);
  write_delimited(big, 1LL << 30);
  write_one_line(line5, 5LL << 20);
  write_one_line(line50, 50LL << 20);

  // End, PgUp from the end, PgDn, then Home, Down, Up.
  const std::vector<int> paging = {kEnd, kPgUp, kPgDn, kHome, kDown, kUp};
  const char* names[] = {"End", "PgUp from the end", "PgDn", "Home", "Down", "Up"};
  view(small, paging);  // warm up
  Run s = view(small, paging);
  Run b = view(big, paging);
  std::printf("\n%-20s %12s %12s %8s\n", "delimited file", "1 MB (ms)", "1 GB (ms)", "ratio");
  std::printf("%-20s %12.3f %12.3f %8.2f\n", "open", s.open_ms, b.open_ms, ratio(b.open_ms, s.open_ms));
  for (std::size_t i = 0; i < paging.size(); ++i)
    std::printf("%-20s %12.3f %12.3f %8.2f\n", names[i], s.key_ms[i], b.key_ms[i], ratio(b.key_ms[i], s.key_ms[i]));
  std::printf("%-20s %12ld %12ld  (KB of resident memory the viewer added)\n", "memory", s.rss_growth_kb,
              b.rss_growth_kb);

  const std::vector<int> sideways = {kRight, kRight, kLeft, kLeft, kHome};
  Run l5 = view(line5, sideways);
  Run l50 = view(line50, sideways);
  std::printf("\n%-20s %12s %12s %8s\n", "one long line", "5 MB (ms)", "50 MB (ms)", "ratio");
  std::printf("%-20s %12.3f %12.3f %8.2f  (linear: 10, quadratic: 100)\n", "open", l5.open_ms, l50.open_ms,
              ratio(l50.open_ms, l5.open_ms));
  const char* side_names[] = {"Right", "Right", "Left", "Left", "Home (reads it again)"};
  for (std::size_t i = 0; i < sideways.size(); ++i)
    std::printf("%-20s %12.3f %12.3f %8.2f\n", side_names[i], l5.key_ms[i], l50.key_ms[i],
                ratio(l50.key_ms[i], l5.key_ms[i]));

  fs::remove_all(dir);
  return 0;
}
