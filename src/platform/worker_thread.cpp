#include "platform/worker_thread.h"

#include <pthread.h>

#include <csignal>

namespace quarnel {

std::thread start_worker_thread(std::function<void()> work) {
  // A new thread starts with the mask of the one that starts it.
  sigset_t blocked, previous;
  sigfillset(&blocked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&blocked, fault);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  struct Restore {
    sigset_t& mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::move(work));
}

}  // namespace quarnel
