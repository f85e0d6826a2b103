// Threads that work beside the main one. No signal is delivered to them except the faults
// of their own code, so that the main thread sees every signal, in whatever wait it is in.
#pragma once

#include <functional>
#include <thread>

namespace quarnel {

// Throws std::system_error when no thread can be started.
std::thread start_worker_thread(std::function<void()> work);

}  // namespace quarnel
