// What the terminal display writes and costs: bytes for a one-cell change, a typical
// full-screen change and a worst-case one, and the CPU time of a full redraw, against a
// baseline that sends every cell with its full colour code and position, measured in
// the same run on a pseudo-terminal of 80 x 25.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/attribute_map.h"
#include "platform/cp437.h"
#include "platform/terminal/terminal.h"

using namespace quarnel;

namespace {

using Cells = std::array<std::uint8_t, kVideoBytes>;

std::atomic<long> g_bytes{0};
std::atomic<bool> g_stop{false};

void drain(int master) {
  char buf[65536];
  while (!g_stop) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) g_bytes += n;
  }
}

// Waits until the reader has taken everything written so far.
void settle() {
  long last = -1;
  while (last != g_bytes.load()) {
    last = g_bytes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

double thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

ScreenImage image_of(const Cells& c) {
  ScreenImage img;
  img.cells = c.data();
  img.cursor_row = 10;
  img.cursor_col = 10;
  return img;
}

void fill(Cells& c, std::uint8_t ch, std::uint8_t attr) {
  for (int i = 0; i < kVideoBytes; i += 2) c[i] = ch, c[i + 1] = attr;
}

// A typical screen: text rows in white on blue inside a double frame.
Cells text_screen() {
  Cells c;
  fill(c, ' ', 0x1F);
  const std::string line = "SALES    DBF    12,345  01/02/94  CUSTOMER DBF  CUSTOMER LIST AND ORDERS  ";
  for (int r = 1; r < 24; ++r)
    for (int col = 1; col < 79; ++col) c[r * 160 + col * 2] = static_cast<std::uint8_t>(line[(r + col) % line.size()]);
  for (int col = 0; col < 80; ++col) c[col * 2] = c[24 * 160 + col * 2] = 0xCD;
  for (int r = 0; r < 25; ++r) c[r * 160] = c[r * 160 + 158] = 0xBA;
  return c;
}

// The worst case: every cell another glyph and another colour than its neighbour.
Cells patchwork(int seed) {
  Cells c;
  for (int i = 0; i < kVideoBytes; i += 2) {
    c[i] = static_cast<std::uint8_t>(0xB0 + (i / 2 + seed) % 48);
    c[i + 1] = static_cast<std::uint8_t>((i / 2 * 7 + seed) % 128);
  }
  return c;
}

// The baseline: every cell with its position, its full colour code and its glyph.
std::string naive_frame(const Cells& c) {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r)
    for (int col = 0; col < kScreenCols; ++col) {
      const TerminalStyle s = map_attribute(c[r * 160 + col * 2 + 1], ColourDepth::Sixteen);
      char seq[48];
      std::snprintf(seq, sizeof seq, "\x1b[%d;%dH\x1b[0;%d;%dm", r + 1, col + 1, s.fg < 8 ? 30 + s.fg : 90 + s.fg - 8,
                    40 + s.bg);
      out += seq;
      out += cp437_utf8(c[r * 160 + col * 2]);
    }
  return out;
}

}  // namespace

int main() {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("pseudo-terminal");
    return 1;
  }
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ::ioctl(master, TIOCSWINSZ, &ws);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  std::thread reader(drain, master);

  long one_cell = 0, text_change = 0, patch_change = 0, unchanged = 0;
  double redraw_us = 0, naive_us = 0;
  long naive_bytes = 0;
  const int kRounds = 200;
  {
    Terminal t({slave, slave, "xterm-256color", false});
    Cells shade;
    fill(shade, 0xB0, 0x0B);
    const Cells text = text_screen();
    auto measure = [&](const Cells& c) {
      settle();
      const long before = g_bytes;
      t.update(image_of(c));
      settle();
      return g_bytes - before;
    };
    measure(shade);
    unchanged = measure(shade);
    Cells one = shade;
    one[12 * 160 + 40 * 2] = 'X';
    one_cell = measure(one);
    text_change = measure(text);
    measure(patchwork(0));
    patch_change = measure(patchwork(1));

    // CPU time of full redraws, every cell changed each time.
    const Cells a = patchwork(2), b = patchwork(3);
    settle();
    double start = thread_cpu_us();
    for (int i = 0; i < kRounds; ++i) t.update(image_of(i % 2 ? a : b));
    redraw_us = (thread_cpu_us() - start) / kRounds;
    settle();
  }
  {
    const Cells a = patchwork(2), b = patchwork(3);
    settle();
    const long before = g_bytes;
    double start = thread_cpu_us();
    for (int i = 0; i < kRounds; ++i) {
      const std::string frame = naive_frame(i % 2 ? a : b);
      for (std::size_t done = 0; done < frame.size();) {
        ssize_t n = ::write(slave, frame.data() + done, frame.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
    naive_us = (thread_cpu_us() - start) / kRounds;
    settle();
    naive_bytes = (g_bytes - before) / kRounds;
  }
  g_stop = true;
  reader.join();

  std::printf("terminal bytes, unchanged screen:          %ld\n", unchanged);
  std::printf("terminal bytes, one-cell change:           %ld\n", one_cell);
  std::printf("terminal bytes, full change (text screen): %ld\n", text_change);
  std::printf("terminal bytes, full change (patchwork):   %ld  (baseline %ld, ratio %.2f)\n", patch_change, naive_bytes,
              static_cast<double>(patch_change) / static_cast<double>(naive_bytes));
  std::printf("CPU per full redraw (patchwork):           %.1f us  (baseline %.1f us, ratio %.2f)\n", redraw_us,
              naive_us, redraw_us / naive_us);
  return 0;
}
