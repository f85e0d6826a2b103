#include "platform/terminal/terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/attribute_map.h"
#include "platform/cp437.h"
#include "platform/terminal/terminal_signals.h"
#include "runtime/runtime.h"

// The curses header last: its macros must not reach the system's own headers.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace quarnel {
namespace {

Terminal* g_current = nullptr;

bool utf8_ctype() {
  const char* set = nl_langinfo(CODESET);
  return set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
}

// Glyphs go out as UTF-8 whatever the user's locale says.
void choose_utf8_ctype() {
  if (std::setlocale(LC_CTYPE, "") && utf8_ctype()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) && utf8_ctype()) return;
}

std::string terminfo_string(const char* cap) {
  char* s = tigetstr(const_cast<char*>(cap));
  return (s && s != reinterpret_cast<char*>(-1)) ? std::string(s) : std::string();
}

// How one attribute byte is drawn.
struct CellStyle {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool hidden = false;
};

}  // namespace

struct Terminal::Impl {
  Options options;
  std::vector<std::function<void()>> undo;  // unwound in reverse by restore()
  FILE* out = nullptr;
  FILE* in = nullptr;
  SCREEN* screen = nullptr;
  termios saved_modes{};
  bool have_saved_modes = false;
  int colours = 0;
  ColourDepth depth = ColourDepth::Mono;  // what the terminal can show

  // What the terminal shows now (valid = the cells of `sent` are on the terminal).
  std::array<std::uint8_t, kVideoBytes> sent{};
  bool valid = false;
  ColourDepth sent_depth = ColourDepth::Mono;
  int cursor_state = -1;  // curs_set state last asked for
  bool notice = false;

  // The last image asked for, kept to draw it again after a resize.
  std::array<std::uint8_t, kVideoBytes> wanted{};
  ScreenImage wanted_image;
  bool have_wanted = false;

  std::array<CellStyle, 256> styles{};
  ColourDepth styles_depth = ColourDepth::Mono;
  bool styles_ready = false;

  void prepare_styles(ColourDepth d) {
    if (styles_ready && styles_depth == d) return;
    for (int a = 0; a < 256; ++a) {
      const TerminalStyle t = map_attribute(static_cast<std::uint8_t>(a), d);
      CellStyle& s = styles[a];
      s = CellStyle{};
      s.hidden = t.hidden;
      if (t.bold) s.attrs |= A_BOLD;
      if (t.underline) s.attrs |= A_UNDERLINE;
      if (t.reverse) s.attrs |= A_REVERSE;
      if (t.blink) s.attrs |= A_BLINK;
      if (d == ColourDepth::Sixteen) s.pair = static_cast<short>(1 + t.fg + 16 * t.bg);
      if (d == ColourDepth::Eight) s.pair = static_cast<short>(1 + t.fg + 8 * t.bg);
    }
    styles_depth = d;
    styles_ready = true;
  }

  void init_colours() {
    if (!has_colors() || start_color() == ERR) return;
    colours = COLORS;
    if (COLORS >= 16 && COLOR_PAIRS > 128) {
      depth = ColourDepth::Sixteen;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) init_pair(static_cast<short>(1 + fg + 16 * bg), static_cast<short>(fg), static_cast<short>(bg));
    } else if (COLORS >= 8 && COLOR_PAIRS > 64) {
      depth = ColourDepth::Eight;
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) init_pair(static_cast<short>(1 + fg + 8 * bg), static_cast<short>(fg), static_cast<short>(bg));
    } else {
      colours = 0;
    }
  }

  void set_cursor(int state) {
    if (state == cursor_state) return;
    curs_set(state);
    cursor_state = state;
  }

  void handle_resize() {
    winsize ws{};
    if (::ioctl(options.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      resizeterm(ws.ws_row, ws.ws_col);
    clearok(curscr, TRUE);
    valid = false;
  }

  void show_notice(int rows, int cols) {
    erase();
    char text[96];
    std::snprintf(text, sizeof text, "The terminal is %dx%d; Quarnel needs at least 80x25.", cols, rows);
    mvaddnstr(0, 0, text, cols);
    set_cursor(0);
    wnoutrefresh(stdscr);
    doupdate();
    notice = true;
    valid = false;
  }

  void draw(const ScreenImage& image) {
    if (terminal_signals::take_resize()) handle_resize();
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows < kScreenRows || cols < kScreenCols) {
      show_notice(rows, cols);
      return;
    }
    if (notice) {
      erase();
      notice = false;
    }
    const ColourDepth d = image.colour ? depth : ColourDepth::Mono;
    if (d != sent_depth) valid = false;
    prepare_styles(d);
    const std::uint8_t* cells = image.cells;
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenCols; ++c) {
        const int at = r * 160 + c * 2;
        if (valid && sent[at] == cells[at] && sent[at + 1] == cells[at + 1]) continue;
        const CellStyle& s = styles[cells[at + 1]];
        wchar_t glyph[2] = {s.hidden ? L' ' : static_cast<wchar_t>(kCp437[cells[at]]), 0};
        cchar_t cc;
        setcchar(&cc, glyph, s.attrs, s.pair, nullptr);
        mvadd_wch(r, c, &cc);
      }
    }
    std::memcpy(sent.data(), cells, kVideoBytes);
    valid = true;
    sent_depth = d;
    if (image.cursor_visible) {
      leaveok(stdscr, FALSE);
      move(image.cursor_row, image.cursor_col);
      set_cursor(1);
    } else {
      leaveok(stdscr, TRUE);
      set_cursor(0);
    }
    wnoutrefresh(stdscr);
    doupdate();
  }
};

bool Terminal::available() { return ::isatty(0) && ::isatty(1); }

Terminal::Terminal(Options options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  if (!::isatty(options.out_fd)) throw TerminalError("standard output is not a terminal");

  const std::string old_ctype = std::setlocale(LC_CTYPE, nullptr);
  choose_utf8_ctype();
  m.undo.push_back([old_ctype] { std::setlocale(LC_CTYPE, old_ctype.c_str()); });

  if (::tcgetattr(options.out_fd, &m.saved_modes) == 0) {
    m.have_saved_modes = true;
    m.undo.push_back([&m] { ::tcsetattr(m.options.out_fd, TCSANOW, &m.saved_modes); });
  }
  // Our handlers go in first, so that curses leaves these signals to us.
  if (options.handle_signals) {
    terminal_signals::install();
    m.undo.push_back([] { terminal_signals::uninstall(); });
  }

  const int out_fd = ::dup(options.out_fd), in_fd = ::dup(options.in_fd);
  m.out = out_fd >= 0 ? ::fdopen(out_fd, "w") : nullptr;
  m.in = in_fd >= 0 ? ::fdopen(in_fd, "r") : nullptr;
  if (!m.out || !m.in) {
    if (m.out) std::fclose(m.out); else if (out_fd >= 0) ::close(out_fd);
    if (m.in) std::fclose(m.in); else if (in_fd >= 0) ::close(in_fd);
    restore();
    throw TerminalError("cannot open the terminal");
  }
  std::setvbuf(m.out, nullptr, _IOFBF, 1 << 16);
  m.undo.push_back([&m] {
    std::fclose(m.out);
    std::fclose(m.in);
  });

  use_tioctl(TRUE);  // the size comes from the terminal, whatever LINES and COLUMNS say
  m.screen = newterm(options.type.empty() ? nullptr : options.type.c_str(), m.out, m.in);
  if (!m.screen) {
    restore();
    throw TerminalError("unknown terminal type");
  }
  m.undo.push_back([&m] {
    endwin();
    delscreen(m.screen);
    m.screen = nullptr;
  });

  raw();
  noecho();
  nonl();
  typeahead(-1);  // never cut an update short to look at the keyboard
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  termios modes{};
  if (::tcgetattr(options.out_fd, &modes) == 0) {
    // Flow control and input translations off: every byte of a key arrives as it is.
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ISTRIP | INLCR | IGNCR | ICRNL);
    modes.c_cflag |= CS8;
    ::tcsetattr(options.out_fd, TCSANOW, &modes);
    def_prog_mode();
  }
  m.init_colours();

  if (options.handle_signals && m.have_saved_modes) {
    const std::string bytes = terminfo_string("sgr0") + terminfo_string("cnorm") + terminfo_string("rmcup");
    terminal_signals::arm_crash_restore(options.out_fd, m.saved_modes, bytes);
    m.undo.push_back([] { terminal_signals::disarm_crash_restore(); });
  }

  erase();
  wnoutrefresh(stdscr);
  doupdate();

  g_current = this;
  runtime().on_quit("terminal", [this] { restore(); });
}

Terminal::~Terminal() {
  restore();
  runtime().on_quit("terminal", {});
}

void Terminal::restore() {
  Impl& m = *impl_;
  if (g_current == this) g_current = nullptr;
  while (!m.undo.empty()) {
    auto step = std::move(m.undo.back());
    m.undo.pop_back();
    step();
  }
}

void Terminal::update(const ScreenImage& image) {
  Impl& m = *impl_;
  if (!m.screen || !image.cells) return;
  std::memcpy(m.wanted.data(), image.cells, kVideoBytes);
  m.wanted_image = image;
  m.wanted_image.cells = m.wanted.data();
  m.have_wanted = true;
  m.draw(image);
}

void Terminal::redraw_if_resized() {
  Impl& m = *impl_;
  if (m.screen && m.have_wanted && terminal_signals::resize_pending()) m.draw(m.wanted_image);
}

void Terminal::beep() {
  if (impl_->screen) ::beep();
}

void Terminal::pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

bool Terminal::has_colours() const { return impl_->colours >= 8; }

bool Terminal::resize_pending() noexcept { return terminal_signals::resize_pending(); }

int Terminal::wake_fd() noexcept { return terminal_signals::wake_fd(); }

void Terminal::drain_wake() noexcept { terminal_signals::drain_wake(); }

Terminal* Terminal::current() { return g_current; }

}  // namespace quarnel
