#pragma once
// A bounded wait on a condition another thread or process brings about: the test waits for the
// state it needs, never for a time. The limit only ends a test whose condition never comes.

#include <chrono>
#include <thread>

namespace jvxtest {

template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until) {
      return pred();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace jvxtest
