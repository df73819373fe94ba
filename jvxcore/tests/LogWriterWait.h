#pragma once
// Waits for the default log's writer thread to run two tasks, the second queued once the first
// has run. The thread writes its queued lines before each round of tasks, so on return the lines
// queued before the call are written (unless the log holds them until a file is open) and the
// writer has looked whether the ring moves on. One task is not enough: it can run in the round
// right after a write that came before those lines. RunLogThread alone gives up after a second,
// which a loaded machine can exceed; this waits for the tasks themselves (a minute each at most).

#include <atomic>
#include <chrono>
#include <thread>

#include "jvxkit/JvxLogging.h"

namespace logtest {

inline std::atomic<long>& WriterTasksRun() {
  static std::atomic<long> s_run{0};
  return s_run;
}

inline void WaitForLogWriter() {
  static long s_queued = 0;  // tests queue from one thread
  for (int round = 0; round < 2; ++round) {
    const long mine = ++s_queued;
    logging::RunLogThread([] { WriterTasksRun().fetch_add(1); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (WriterTasksRun().load() < mine && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace logtest
