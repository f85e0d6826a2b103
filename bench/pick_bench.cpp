// Pick list and file picker timings, each against a baseline measured in the same run:
//   1. POPEX on a directory of 10,000 tables, from the call to the list waiting for a
//      key; baseline: listing the same directory once with readdir and sorting the names.
//   2. ACHOICE over 10,000 items processing 1,000 typed-ahead Down keys and Enter;
//      baseline: reading the same 1,001 keys with INKEY.
// Usage: pick_bench [runs]
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/colour_scheme.h"
#include "kit/file_picker.h"
#include "kit/pick_list.h"
#include "platform/raw_keys.h"
#include "runtime/runtime.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

using namespace quarnel;
using Clock = std::chrono::steady_clock;

namespace {

// Keys given up front; a blocking read with none left notes the time and answers Escape.
class BenchKeys : public KeySource {
 public:
  std::deque<int> keys;
  Clock::time_point waited{};
  std::optional<int> next_key(std::optional<std::chrono::milliseconds> timeout) override {
    if (!keys.empty()) {
      int k = keys.front();
      keys.pop_front();
      return k;
    }
    if (timeout && timeout->count() == 0) return std::nullopt;
    waited = Clock::now();
    return raw::kEscape;
  }
  bool key_waiting() override { return !keys.empty(); }
};

double ms_since(Clock::time_point t0, Clock::time_point t1) {
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void fresh_system(BenchKeys& keys, Display& display) {
  runtime().reset();
  screen().set_display(&display);
  screen().start(true);
  reset_keyboard();
  set_key_source(&keys);
  INITSUP();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  namespace fs = std::filesystem;
  fs::path old = fs::current_path();
  char templ[] = "/tmp/pick_bench_XXXXXX";
  if (!::mkdtemp(templ)) return 1;
  fs::path dir = templ;
  fs::current_path(dir);
  for (int i = 0; i < 10000; ++i) std::ofstream{"TABLE" + std::to_string(i) + ".DBF"};

  Display display;
  BenchKeys keys;
  std::vector<double> popex, listing, achoice, inkey;
  for (int r = 0; r < runs; ++r) {
    fresh_system(keys, display);
    auto t0 = Clock::now();
    POPEX(Value("*.DBF"), Value(" Pick a File "));
    popex.push_back(ms_since(t0, keys.waited));

    t0 = Clock::now();
    std::vector<std::string> names;
    if (DIR* d = ::opendir(".")) {
      while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
      ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    listing.push_back(ms_since(t0, Clock::now()));

    Array items;
    for (int i = 1; i <= 10000; ++i) items.push_back(Value("ITEM" + std::to_string(i)));
    Value list = Value::array(std::move(items));
    fresh_system(keys, display);
    SET_TYPEAHEAD(1100);
    keys.keys.assign(1000, raw::kDown);
    keys.keys.push_back(raw::kEnter);
    t0 = Clock::now();
    int chosen = ACHOICE(2, 30, 22, 50, list);
    achoice.push_back(ms_since(t0, Clock::now()));
    if (chosen != 1001) std::fprintf(stderr, "unexpected choice %d\n", chosen);

    fresh_system(keys, display);
    SET_TYPEAHEAD(1100);
    keys.keys.assign(1000, raw::kDown);
    keys.keys.push_back(raw::kEnter);
    t0 = Clock::now();
    while (INKEY() != 0) {}
    inkey.push_back(ms_since(t0, Clock::now()));
  }
  set_key_source(nullptr);
  screen().set_display(nullptr);
  fs::current_path(old);
  fs::remove_all(dir);

  double p = median(popex), l = median(listing), a = median(achoice), k = median(inkey);
  std::printf("POPEX, 10,000 tables, call to wait:   %8.3f ms  (directory listing %.3f ms, ratio %.1f)\n", p, l, p / l);
  std::printf("ACHOICE, 1,000 typed-ahead Down keys: %8.3f ms  (INKEY of the same keys %.3f ms, ratio %.1f)\n", a, k,
              a / k);
  return 0;
}
