#pragma once
// Waits for the default log's writer thread to run a task queued now. Tasks run after the lines
// queued before them were handed to the file, so on return those lines are written and the
// writer has looked whether the ring moves on. RunLogThread alone gives up after a second, which
// a loaded machine can exceed; this waits for the task itself (a minute at most).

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
  const long mine = ++s_queued;
  logging::RunLogThread([] { WriterTasksRun().fetch_add(1); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (WriterTasksRun().load() < mine && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace logtest
