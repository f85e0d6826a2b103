#include "platform/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ansi_writer.h"
#include "platform/job_control.h"
#include "platform/screen_placement.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminfo.h"
#include "platform/worker_thread.h"
#include "runtime/runtime.h"

namespace quarnel {
namespace {

Terminal* g_current = nullptr;

constexpr const char* kResetAndClear = "\x1b[0m\x1b[H\x1b[2J";

// How often a program continued in the background asks whether it is in the foreground.
constexpr int kForegroundCheckMs = 200;

}  // namespace

struct Terminal::Impl {
  Options options;
  TerminalCaps caps;
  std::vector<std::function<void()>> undo;  // unwound in reverse by restore()
  termios saved_modes{};                    // the modes found, put back at the end and at a stop
  termios raw_modes{};
  std::string enter, leave;  // the bytes that take the terminal and give it back
  bool open = false;
  bool broken = false;  // the terminal went away: nothing more is written

  // Job control: a thread of its own stops the program and takes the terminal back, so
  // that a stop is acted on at once whatever the main thread waits for. Everything below
  // that it shares with the main thread is guarded by `lock`.
  std::mutex lock;
  bool released = false;  // given back at a stop and not yet taken again: nothing is written
  std::thread job_thread;
  std::atomic<bool> job_thread_done{false};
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
      } else if (n < 0 && errno == EINTR && terminal_signals::stop_pending()) {
        // A stop came (SIGTTOU, say): the frame is given up, and drawn whole once the
        // terminal is the program's again.
        writer.invalidate();
        return;
      } else if (n < 0 && errno != EINTR) {
        broken = true;
      }
    }
  }

  bool foreground() const { return ::tcgetpgrp(options.out_fd) == ::getpgrp(); }

  // The terminal as it was found, at a stop. The screen is left in any case: it is still
  // up. A shell that took the terminal first (another process of the job stopped before
  // this one) has set the modes it wants, and they are left to it. This thread blocks
  // SIGTTOU, so the terminal lets it do both from the background.
  void give_back() {
    std::lock_guard guard(lock);
    if (released) return;
    released = true;
    terminal_signals::disarm_crash_restore();
    write_all(leave);
    ::tcdrain(options.out_fd);
    if (foreground()) ::tcsetattr(options.out_fd, TCSADRAIN, &saved_modes);
  }

  // After a continue: the terminal taken again while it is the program's, with its modes
  // saved afresh, its size read again and every cell drawn again.
  void take_back() {
    std::lock_guard guard(lock);
    termios now{};
    if (::tcgetattr(options.out_fd, &now) != 0) return;
    const job_control::Resume resume =
        job_control::on_continue(::tcgetpgrp(options.out_fd), ::getpgrp(), now, raw_modes);
    if (!resume.take_back) {
      // Continued in the background: the terminal is the shell's until a continue in the
      // foreground, nothing is written to it meanwhile.
      released = true;
      terminal_signals::disarm_crash_restore();
      return;
    }
    if (resume.save_modes) {
      saved_modes = now;
      raw_modes = job_control::raw_modes(saved_modes);
    }
    ::tcsetattr(options.out_fd, TCSADRAIN, &raw_modes);
    terminal_signals::arm_crash_restore(options.out_fd, saved_modes, leave);
    released = false;
    write_all(enter);
    read_size();
    writer.invalidate();
    notice = false;
    if (have_wanted) draw(wanted_image);
  }

  bool is_released() {
    std::lock_guard guard(lock);
    return released;
  }

  void run_job_control() {
    while (!job_thread_done.load()) {
      // Left in the background by a continue, the program is looked at now and then: a
      // shell's fg of a job that is running hands it the terminal without a continue.
      const int timeout_ms = is_released() ? kForegroundCheckMs : -1;
      pollfd p{terminal_signals::job_fd(), POLLIN, 0};
      const int ready = ::poll(&p, 1, timeout_ms);
      if (ready < 0 && errno != EINTR) return;
      if (job_thread_done.load()) return;
      if (ready == 0) {
        if (foreground()) take_back();
        continue;
      }
      terminal_signals::drain_job();
      if (const int sig = terminal_signals::take_stop();
          sig && job_control::stops(sig, ::tcgetpgrp(options.out_fd), ::getpgrp())) {
        give_back();
        terminal_signals::stop_as(sig);
        terminal_signals::take_continue();  // the continue that ended this stop
        take_back();
      } else if (terminal_signals::take_continue()) {
        take_back();  // a stop the program never saw (SIGSTOP), or a continue in the background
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
    if (released) return;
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

  // Each change below registers its undo; restore() unwinds them in reverse. A terminal
  // given back at a stop is already as it was found.
  if (::tcgetattr(options.out_fd, &m.saved_modes) != 0) throw TerminalError("cannot read the terminal modes");
  m.undo.push_back([&m] {
    if (!m.released) ::tcsetattr(m.options.out_fd, TCSADRAIN, &m.saved_modes);
  });

  if (options.handle_signals) {
    terminal_signals::install();
    m.undo.push_back([] { terminal_signals::uninstall(); });
  }

  m.raw_modes = job_control::raw_modes(m.saved_modes);
  ::tcsetattr(options.out_fd, TCSADRAIN, &m.raw_modes);

  // Without an alternate screen the work screen would stay behind the shell prompt: the
  // terminal is left cleared, in its default colours, the cursor top-left.
  const std::string clear_main = m.caps.clear_code.empty() ? std::string("\x1b[H\x1b[2J") : m.caps.clear_code;
  m.leave = std::string("\x1b[0m") + m.caps.wrap_on +
            (m.caps.cursor_on.empty() ? std::string("\x1b[?25h") : m.caps.cursor_on) +
            (m.caps.leave_alternate.empty() ? clear_main : m.caps.leave_alternate);
  m.enter = m.caps.enter_alternate + m.caps.wrap_off + kResetAndClear;
  if (options.handle_signals) {
    terminal_signals::arm_crash_restore(options.out_fd, m.saved_modes, m.leave);
    m.undo.push_back([] { terminal_signals::disarm_crash_restore(); });
  }
  m.write_all(m.enter);
  m.undo.push_back([&m] {
    if (m.released) return;
    m.write_all(m.leave);
    ::tcdrain(m.options.out_fd);
  });

  m.read_size();
  if (options.handle_signals && terminal_signals::job_fd() >= 0) {
    try {
      m.job_thread = start_worker_thread([&m] { m.run_job_control(); });
      m.undo.push_back([&m] {
        m.job_thread_done.store(true);
        terminal_signals::job_wake();
        m.job_thread.join();
      });
    } catch (const std::system_error&) {
      // No thread to spare: a stop is noted and never acted on, and the screen stays usable.
    }
  }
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
  std::lock_guard guard(m.lock);
  std::copy(image.cells, image.cells + kVideoBytes, m.wanted.begin());
  m.wanted_image = image;
  m.wanted_image.cells = m.wanted.data();
  m.have_wanted = true;
  m.draw(image);
}

void Terminal::redraw_if_resized() {
  Impl& m = *impl_;
  if (!m.open) return;
  std::lock_guard guard(m.lock);
  if (m.have_wanted && terminal_signals::resize_pending()) m.draw(m.wanted_image);
}

void Terminal::beep() {
  Impl& m = *impl_;
  if (!m.open) return;
  std::lock_guard guard(m.lock);
  if (!m.released) m.write_all(m.caps.bell_code.empty() ? std::string("\a") : m.caps.bell_code);
}

void Terminal::pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

bool Terminal::shows_notice() const {
  std::lock_guard guard(impl_->lock);
  return impl_->notice;
}

bool Terminal::has_colours() const { return impl_->caps.colours >= 8; }

bool Terminal::resize_pending() noexcept { return terminal_signals::resize_pending(); }

int Terminal::wake_fd() noexcept { return terminal_signals::wake_fd(); }

void Terminal::drain_wake() noexcept { terminal_signals::drain_wake(); }

Terminal* Terminal::current() { return g_current; }

}  // namespace quarnel
