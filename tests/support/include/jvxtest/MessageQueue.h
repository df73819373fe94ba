#pragma once

#include <windows.h>

namespace jvxtest {

// What a test leaves in its thread's message queue (a modal loop's wake-up, a message posted to a
// window that has gone) goes with the test: the next test on the thread finds the queue empty.
class ThreadQueueGuard {
 public:
  ThreadQueueGuard() = default;
  ~ThreadQueueGuard() {
    MSG msg;
    // Bounded: a window left invalid would give its paint message again and again.
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    }
  }
  ThreadQueueGuard(const ThreadQueueGuard&) = delete;
  ThreadQueueGuard& operator=(const ThreadQueueGuard&) = delete;
};

}  // namespace jvxtest
