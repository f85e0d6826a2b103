// The program's signal handlers: which signals end it, what is ignored, and the ending's
// hold on signals, which a fresh start lets through without losing what came.
#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>

#include "runtime/runtime.h"

namespace quarnel {
namespace {

class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime().reset();
    signals::install(signals::Mode::Batch);
  }
  void TearDown() override {
    signals::uninstall();
    runtime().reset();
  }
  static int ends(void (*step)()) {
    try {
      step();
    } catch (const SystemExit& e) {
      return e.status;
    }
    return -1;
  }
};

TEST_F(SignalsTest, EverySignalWhoseDefaultEndsTheProgramIsATerminationRequest) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL, SIGSTKFLT, SIGXCPU,
                  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX})
    EXPECT_TRUE(signals::requests_termination(sig)) << sig;
  for (int sig : {SIGSEGV, SIGABRT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGWINCH, SIGCHLD, SIGCONT})
    EXPECT_FALSE(signals::requests_termination(sig)) << sig;

  for (int sig : {SIGUSR1, SIGRTMIN + 2, SIGQUIT}) {
    runtime().reset();
    ::raise(sig);
    ASSERT_TRUE(Runtime::termination_requested()) << sig;
    EXPECT_EQ(ends([] { runtime().check_termination(); }), 128 + sig);
  }
  // Ignored: the process goes on, and nothing is requested.
  runtime().reset();
  ::raise(SIGPIPE);
  ::raise(SIGXFSZ);
  EXPECT_FALSE(Runtime::termination_requested());
}

// A signal that comes while the system ends waits, and a fresh start for the next table
// keeps it, so the run still stops; a test's reset() clears it.
TEST_F(SignalsTest, ASignalDuringTheEndingOutlivesTheFreshStart) {
  runtime().on_quit("test", [] { ::raise(SIGINT); });
  EXPECT_EQ(ends([] { runtime().quit(kExitError); }), kExitError);
  EXPECT_FALSE(Runtime::termination_requested());  // held back while ending
  runtime().on_quit("test", {});
  runtime().start_afresh();
  ASSERT_TRUE(Runtime::termination_requested());
  EXPECT_EQ(ends([] { runtime().check_termination(); }), 128 + SIGINT);

  Runtime::request_termination(SIGTERM);  // between an error and the ending's hold
  runtime().start_afresh();
  EXPECT_TRUE(Runtime::termination_requested());
  runtime().reset();
  EXPECT_FALSE(Runtime::termination_requested());
}

}  // namespace
}  // namespace quarnel
