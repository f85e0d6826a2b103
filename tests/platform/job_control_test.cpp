// What a continued full screen does with the terminal: taken back only in the foreground,
// the modes saved afresh unless they are still the raw ones it set.
#include "platform/job_control.h"

#include <gtest/gtest.h>

#include <csignal>

namespace quarnel {
namespace {

termios cooked() {
  termios t{};
  t.c_iflag = ICRNL | IXON | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | IEXTEN;
  t.c_cc[VMIN] = 1;
  t.c_cc[VINTR] = 3;
  t.c_cc[VSUSP] = 26;
  return t;
}

TEST(JobControl, RawModesMakeEveryControlKeyAKey) {
  const termios raw = job_control::raw_modes(cooked());
  EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | BRKINT), 0u);
  EXPECT_EQ(raw.c_oflag, cooked().c_oflag);  // output as the terminal had it
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

TEST(JobControl, TheTerminalIsTakenBackOnlyInTheForeground) {
  const termios found = cooked();
  const termios raw = job_control::raw_modes(found);
  struct Case {
    pid_t foreground;
    termios now;
    bool take_back, save_modes;
  } cases[] = {
      {100, found, true, true},    // fg after a stop: the shell's modes are kept for the end
      {100, raw, true, false},     // a stop never seen (SIGSTOP): the modes are still its own
      {200, found, false, false},  // continued in the background (bg)
      {-1, found, false, false},   // no terminal to ask
  };
  for (const Case& c : cases) {
    const job_control::Resume r = job_control::on_continue(c.foreground, 100, c.now, raw);
    EXPECT_EQ(r.take_back, c.take_back) << c.foreground;
    EXPECT_EQ(r.save_modes, c.save_modes) << c.foreground;
  }
  // Modes that differ from the raw ones in a single flag are the shell's.
  termios echo_on = raw;
  echo_on.c_lflag |= ECHO;
  EXPECT_TRUE(job_control::on_continue(100, 100, echo_on, raw).save_modes);
}

// A stop from outside always stops; the terminal's own stops for a background program only
// while it is in the background: those it sent before a fg are stale once it is back.
TEST(JobControl, TheTerminalsStopsHoldOnlyInTheBackground) {
  struct Case {
    int sig;
    pid_t foreground;
    bool stops;
  } cases[] = {
      {SIGTSTP, 100, true},  {SIGTSTP, 200, true},  {SIGTTIN, 200, true}, {SIGTTOU, 200, true},
      {SIGTTIN, 100, false}, {SIGTTOU, 100, false}, {SIGTTIN, -1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(job_control::stops(c.sig, c.foreground, 100), c.stops) << c.sig << " " << c.foreground;
}

}  // namespace
}  // namespace quarnel
