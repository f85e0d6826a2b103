#include "platform/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ansi_writer.h"
#include "platform/screen_placement.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminfo.h"
#include "runtime/runtime.h"

namespace quarnel {
namespace {

Terminal* g_current = nullptr;

constexpr const char* kResetAndClear = "\x1b[0m\x1b[H\x1b[2J";

}  // namespace

struct Terminal::Impl {
  Options options;
  TerminalCaps caps;
  std::vector<std::function<void()>> undo;  // unwound in reverse by restore()
  termios saved_modes{};
  bool open = false;
  bool broken = false;  // the terminal went away: nothing more is written
  AnsiWriter writer;
  int rows = 0, cols = 0;
  bool notice = false;
  int notice_rows = 0, notice_cols = 0;

  // The last image asked for, kept to draw it again after a resize.
  std::array<std::uint8_t, kVideoBytes> wanted{};
  ScreenImage wanted_image;
  bool have_wanted = false;

  void write_all(const std::string& bytes) {
    std::size_t done = 0;
    while (!broken && done < bytes.size()) {
      const ssize_t n = ::write(options.out_fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A terminal that shares a non-blocking descriptor: wait until it takes more.
        pollfd p{options.out_fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
      } else if (n < 0 && errno != EINTR) {
        broken = true;
      }
    }
  }

  void read_size() {
    winsize ws{};
    if (::ioctl(options.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
    } else {
      rows = kScreenRows;  // no size known: assume the screen fits
      cols = kScreenCols;
    }
  }

  // The notice, sent again only when the terminal's size has changed.
  void show_notice() {
    if (notice && notice_rows == rows && notice_cols == cols) return;
    std::string bytes = kResetAndClear;
    int row = 0;
    for (const std::string& line : too_small_notice(rows, cols)) {
      bytes += "\x1b[" + std::to_string(++row) + ";1H" + line;
    }
    bytes += caps.cursor_off;
    write_all(bytes);
    writer.invalidate();
    notice = true;
    notice_rows = rows;
    notice_cols = cols;
  }

  void draw(const ScreenImage& image) {
    if (terminal_signals::take_resize()) {
      read_size();
      writer.invalidate();  // everything again: the terminal may have moved or lost cells
    }
    const std::optional<ScreenPlacement> placement = place_screen(rows, cols);
    if (!placement) {
      show_notice();
      return;
    }
    notice = false;
    writer.place(*placement);
    const ColourDepth depth = image.colour ? depth_for_colours(caps.colours) : ColourDepth::Mono;
    write_all(writer.frame(image, depth));
  }
};

bool Terminal::available() { return ::isatty(0) && ::isatty(1); }

Terminal::Terminal(const Options& options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  if (!::isatty(options.out_fd)) throw TerminalError("standard output is not a terminal");
  std::string error;
  if (!read_terminal_caps(options.type, options.out_fd, m.caps, error)) throw TerminalError(error);
  if (!m.caps.can_position) throw TerminalError("the terminal cannot place the cursor");
  AnsiWriter::Codes codes;
  if (!m.caps.cursor_on.empty()) codes.cursor_on = m.caps.cursor_on;
  if (!m.caps.cursor_off.empty()) codes.cursor_off = m.caps.cursor_off;
  m.writer = AnsiWriter(codes);

  // Each change below registers its undo; restore() unwinds them in reverse.
  if (::tcgetattr(options.out_fd, &m.saved_modes) != 0) throw TerminalError("cannot read the terminal modes");
  m.undo.push_back([&m] { ::tcsetattr(m.options.out_fd, TCSADRAIN, &m.saved_modes); });

  if (options.handle_signals) {
    terminal_signals::install();
    m.undo.push_back([] { terminal_signals::uninstall(); });
  }

  // Raw: no echo, no line editing, no signals from keys (Ctrl-C, Ctrl-Z, Ctrl-\ are
  // keys), no flow control (Ctrl-S, Ctrl-Q are keys), no input translation.
  termios raw = m.saved_modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(options.out_fd, TCSADRAIN, &raw);

  // Without an alternate screen the work screen would stay behind the shell prompt: the
  // terminal is left cleared, in its default colours, the cursor top-left.
  const std::string clear_main = m.caps.clear_code.empty() ? std::string("\x1b[H\x1b[2J") : m.caps.clear_code;
  const std::string leave = std::string("\x1b[0m") + m.caps.wrap_on +
                            (m.caps.cursor_on.empty() ? std::string("\x1b[?25h") : m.caps.cursor_on) +
                            (m.caps.leave_alternate.empty() ? clear_main : m.caps.leave_alternate);
  if (options.handle_signals) {
    terminal_signals::arm_crash_restore(options.out_fd, m.saved_modes, leave);
    m.undo.push_back([] { terminal_signals::disarm_crash_restore(); });
  }
  m.write_all(m.caps.enter_alternate + m.caps.wrap_off + kResetAndClear);
  m.undo.push_back([&m, leave] {
    m.write_all(leave);
    ::tcdrain(m.options.out_fd);
  });

  m.read_size();
  m.open = true;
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
  m.open = false;
  while (!m.undo.empty()) {
    auto step = std::move(m.undo.back());
    m.undo.pop_back();
    step();
  }
}

void Terminal::update(const ScreenImage& image) {
  Impl& m = *impl_;
  if (!m.open || !image.cells) return;
  std::copy(image.cells, image.cells + kVideoBytes, m.wanted.begin());
  m.wanted_image = image;
  m.wanted_image.cells = m.wanted.data();
  m.have_wanted = true;
  m.draw(image);
}

void Terminal::redraw_if_resized() {
  Impl& m = *impl_;
  if (m.open && m.have_wanted && terminal_signals::resize_pending()) m.draw(m.wanted_image);
}

void Terminal::beep() {
  if (impl_->open) impl_->write_all(impl_->caps.bell_code.empty() ? std::string("\a") : impl_->caps.bell_code);
}

void Terminal::pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

bool Terminal::shows_notice() const { return impl_->notice; }

bool Terminal::has_colours() const { return impl_->caps.colours >= 8; }

bool Terminal::resize_pending() noexcept { return terminal_signals::resize_pending(); }

int Terminal::wake_fd() noexcept { return terminal_signals::wake_fd(); }

void Terminal::drain_wake() noexcept { terminal_signals::drain_wake(); }

Terminal* Terminal::current() { return g_current; }

}  // namespace quarnel
