// Threads that work beside the main one. Every signal but the fault signals is blocked in
// them, so that the main thread sees each request to stop, in whatever wait it is in.
#pragma once

#include <functional>
#include <thread>

namespace quarnel {

// Throws std::system_error when no thread can be started.
std::thread start_worker_thread(std::function<void()> work);

}  // namespace quarnel
