#pragma once
// Whether a file's last change is old enough for its times to tell it apart from a later one.
// Two changes within the clock's granularity can leave the same times; asked before the file is
// read, a change after that point gets a later time than one already 100 ms old, so what is read
// is known by its times.

#include <time.h>

#include <cstdint>

namespace jvxwin::detail {

inline bool ChangeSettled(const timespec& changed) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t ms = (static_cast<int64_t>(now.tv_sec) - changed.tv_sec) * 1000 +
                     (now.tv_nsec - changed.tv_nsec) / 1000000;
  return ms >= 100;
}

}  // namespace jvxwin::detail
