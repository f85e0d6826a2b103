// Draws a known screen through the real terminal: frames, shades, arrows and every
// colour. Keys on standard input: q ends normally, x ends through the quit operation
// with status 1, c crashes. A termination signal ends it at the next poll.
// `screen_demo --check FILE` compares a `tmux capture-pane -p -e` of that screen with
// what was drawn and lists the cells that differ.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/attribute_map.h"
#include "platform/cp437.h"
#include "platform/terminal/terminal.h"
#include "runtime/runtime.h"
#include "screen/screen.h"

using namespace quarnel;

namespace {

// The drawing leaves this row empty, so the cursor's final place can be told apart from the
// output.
constexpr int kCursorRow = 20, kCursorCol = 5;

// Both modes use this drawing: run() shows it on the terminal, and check() draws it into the
// screen buffer alone to learn what the capture should contain. A capture therefore has to come
// from the same drawing.
void draw_demo() {
  Screen& s = screen();
  SET_POS(0, 0);
  SAY("Quarnel screen demo");
  DRAW_FRAME(2, 0, 6, 19);
  DRAW_FRAME_DOUBLE(2, 20, 6, 39);
  DRAW_BOX(2, 40, 6, 59, std::string("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3\xB1"));
  SET_POS(8, 0);
  SAY("\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE");
  SET_POS(9, 0);
  SAY("\x18\x19\x1A\x1B\x10\x11\x1E\x1F\x1D\x12");
  SET_POS(10, 0);
  SAY(std::string("\x01\x02\x03\x04\x05\x06\x0E\x0F\x7F\xE1\xF8\xFB", 12));
  for (int fg = 0; fg < 16; ++fg) {  // every foreground on black, and on white
    s.put(12, fg * 2, static_cast<std::uint8_t>("0123456789ABCDEF"[fg]), static_cast<std::uint8_t>(fg));
    // The low four bits of an attribute are the foreground and the next three the background, so
    // 0x70 | 12 = 0x7C is colour 12 on white. The characters stand in every second column.
    s.put(13, fg * 2, '#', static_cast<std::uint8_t>(0x70 | fg));
  }
  for (int bg = 0; bg < 8; ++bg)  // every background under bright white
    s.put(14, bg * 2, static_cast<std::uint8_t>('0' + bg), static_cast<std::uint8_t>(bg << 4 | 0x0F));
  SET_COLOR("GR+/R");
  SET_POS(16, 0);
  SAY("yellow on red");
  SET_COLOR("W*/B");
  SET_POS(17, 0);
  SAY("blinking");
  SET_COLOR("");
  SET_POS(24, 0);
  SAY("READY");
  // The last cell of the screen is a case of its own, because writing there can make a terminal
  // wrap and scroll.
  SET_POS(24, 79);
  SAY("\xDB");
  SET_POS(kCursorRow, kCursorCol);
}

// --- The check: a capture with SGR codes back into cells.
struct Cell {
  char32_t glyph = U' ';
  // -1 is the terminal's default colour, as opposed to colour 0.
  int fg = -1, bg = -1;
  bool bold = false, blink = false;
  // Tells a cell that was in the capture from one beyond the end of a captured line.
  bool present = false;
};

void apply_sgr(const std::string& params, Cell& pen) {
  std::vector<int> p;
  std::stringstream ss(params);
  // An empty parameter counts as 0, so ";1" resets the pen and then sets bold. An empty list gives
  // no item at all and is made a single 0 below.
  for (std::string item; std::getline(ss, item, ';');) p.push_back(item.empty() ? 0 : std::stoi(item));
  if (p.empty()) p.push_back(0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) pen = Cell{};
    else if (n == 1) pen.bold = true;
    else if (n == 22) pen.bold = false;
    else if (n == 5) pen.blink = true;
    else if (n == 25) pen.blink = false;
    else if (n >= 30 && n <= 37) pen.fg = n - 30;
    else if (n == 39) pen.fg = -1;
    else if (n >= 40 && n <= 47) pen.bg = n - 40;
    else if (n == 49) pen.bg = -1;
    else if (n >= 90 && n <= 97) pen.fg = n - 90 + 8;
    else if (n >= 100 && n <= 107) pen.bg = n - 100 + 8;
    else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (n == 38 ? pen.fg : pen.bg) = p[i + 2];
      // Steps over the 5 and the colour number: in "38;5;12" the 5 would otherwise switch on
      // blinking.
      i += 2;
    }
  }
}

std::vector<std::vector<Cell>> parse_capture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<Cell>> rows;
  // The pen lives outside the loop, since colours set on one line stay in force on the next until
  // they are changed.
  Cell pen;
  for (std::string line; std::getline(in, line);) {
    std::vector<Cell> row;
    for (std::size_t i = 0; i < line.size();) {
      const unsigned char b = static_cast<unsigned char>(line[i]);
      if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
        // The sequence ends at its final letter. Only "m" changes the pen; other sequences are
        // skipped.
        std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), pen);
        i = end + 1;
        continue;
      }
      // The first byte of a UTF-8 character gives its length and its top bits. For E2 95 90 the
      // length is 3 and the mask 0x3F >> 2 = 0x0F leaves 2; six bits from each further byte make
      // U+2550.
      int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
      for (int k = 1; k < len && i + k < line.size(); ++k) cp = cp << 6 | (line[i + k] & 0x3F);
      Cell c = pen;
      c.glyph = cp;
      c.present = true;
      row.push_back(c);
      i += static_cast<std::size_t>(len);
    }
    rows.push_back(row);
  }
  return rows;
}

int check(const std::string& path) {
  screen().start(true);
  draw_demo();
  const auto rows = parse_capture(path);
  int wrong = 0;
  for (int r = 0; r <= kMaxRow; ++r) {
    for (int c = 0; c <= kMaxCol; ++c) {
      const char32_t glyph = kCp437[screen().chr(r, c)];
      // The comparison assumes a capture from a terminal that was drawn with sixteen colours.
      const TerminalStyle want = map_attribute(screen().attr(r, c), ColourDepth::Sixteen);
      Cell got;
      if (r < static_cast<int>(rows.size()) && c < static_cast<int>(rows[r].size())) got = rows[r][c];
      bool ok;
      if (!got.present) ok = glyph == U' ';  // trailing blanks are not captured
      else
        ok = got.glyph == glyph && got.bg == want.bg && got.blink == want.blink &&
             (got.fg == want.fg || glyph == U' ');  // a blank may be cleared without a foreground
      // Only the first 20 differences are printed, but all of them are counted.
      if (!ok && ++wrong <= 20)
        std::printf("row %d col %d: want U+%04X fg %d bg %d blink %d, got U+%04X fg %d bg %d blink %d\n", r, c,
                    static_cast<unsigned>(glyph), want.fg, want.bg, want.blink, static_cast<unsigned>(got.glyph),
                    got.fg, got.bg, got.blink);
    }
  }
  if (wrong) std::printf("%d cells differ\n", wrong);
  return wrong ? 1 : 0;
}

int run() {
  Terminal terminal;
  screen().set_display(&terminal);
  screen().start(Screen::detect_colour(terminal));
  draw_demo();
  screen().refresh();
  // Without a key that ends it, the demo stops by itself after 600 rounds, about a minute at 100
  // ms each.
  for (int waited = 0; waited < 60000; waited += 100) {
    runtime().check_termination();
    // The second descriptor wakes the poll early, so a signal does not have to wait for the
    // timeout.
    pollfd fds[2] = {{0, POLLIN, 0}, {Terminal::wake_fd(), POLLIN, 0}};
    if (::poll(fds, 2, 100) > 0 && (fds[0].revents & POLLIN)) {
      char key = 0;
      if (::read(0, &key, 1) != 1) break;
      if (key == 'q') break;
      // Leaves by the SystemExit that main() turns into the exit status, so nothing after it in
      // the loop runs.
      if (key == 'x') runtime().quit(kExitError);
      if (key == 'c') std::raise(SIGSEGV);
    }
    // Without this the wake descriptor would stay readable and every later poll would return at
    // once.
    Terminal::drain_wake();
    terminal.redraw_if_resized();
  }
  // The screen holds a pointer to the local terminal, which must be taken back before that object
  // goes out of scope.
  screen().set_display(nullptr);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the terminal test, so a check can run with its output sent to a file or a pipe.
  if (argc == 3 && std::string(argv[1]) == "--check") return check(argv[2]);
  if (!Terminal::available()) {
    std::fputs("screen_demo: standard input and output must be a terminal\n", stderr);
    return kExitUsage;
  }
  try {
    return run();
  } catch (const SystemExit& e) {
    screen().set_display(nullptr);
    return e.status;
  } catch (const TerminalError& e) {
    std::fprintf(stderr, "screen_demo: %s\n", e.what());
    return kExitUsage;
  }
}
