#include "platform/worker_thread.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <csignal>

namespace quarnel {
namespace {

// Signals reach the main thread only; a fault of a worker's own code still reaches it.
TEST(WorkerThreadTest, TakesNoSignalButItsOwnFaults) {
  sigset_t mask;
  sigemptyset(&mask);
  start_worker_thread([&mask] { pthread_sigmask(SIG_BLOCK, nullptr, &mask); }).join();
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGCHLD, SIGXFSZ})
    EXPECT_TRUE(sigismember(&mask, signal)) << signal;
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) EXPECT_FALSE(sigismember(&mask, fault)) << fault;
  // The starting thread's own mask is as it was.
  sigset_t own;
  pthread_sigmask(SIG_BLOCK, nullptr, &own);
  EXPECT_FALSE(sigismember(&own, SIGTERM));
}

}  // namespace
}  // namespace quarnel
