// The real terminal as the display of the screen: the 80 x 25 cells centred in the
// terminal (on its alternate screen), CP437 glyphs as UTF-8, PC colours, only changed
// cells sent.
// It sets raw mode (Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z arrive as keys) and puts the
// terminal back on every way out. It never reads standard input.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/display.h"

namespace quarnel {

// The terminal cannot be used (unknown terminal type, not a terminal).
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Terminal : public Display {
 public:
  struct Options {
    int in_fd = 0;  // its modes are set; it is never read
    int out_fd = 1;
    std::string type;            // the terminal type; empty: $TERM
    bool handle_signals = true;  // termination, resize and crash signals
  };

  // Whether standard input and standard output are both a terminal.
  static bool available();

  explicit Terminal(const Options& options);
  Terminal() : Terminal(Options{}) {}
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void update(const ScreenImage& image) override;
  void beep() override;
  void pause(std::chrono::milliseconds ms) override;
  bool has_colours() const override;

  // Puts the terminal back as it was (modes, cursor, main screen). Safe to call twice;
  // the quit operation and the destructor call it.
  void restore();

  // The terminal was resized since the last update (set by SIGWINCH).
  static bool resize_pending() noexcept;
  // Draws the last image again when the terminal was resized: for a key wait that a
  // signal woke up.
  void redraw_if_resized();
  // Becomes readable when SIGWINCH or a termination signal comes, so a key wait can
  // poll it beside the keyboard; drain_wake() empties it. -1 without signal handling.
  static int wake_fd() noexcept;
  static void drain_wake() noexcept;

  // Whether the terminal shows the too-small notice in place of the screen.
  bool shows_notice() const;

  // The open terminal, or nullptr.
  static Terminal* current();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel
