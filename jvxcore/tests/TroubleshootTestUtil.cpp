#include "TroubleshootTestUtil.h"

#include <cstdio>
#include <random>

namespace tstest {

std::string LogText(size_t cb, unsigned seed) {
  static const char* const kWords[] = {"connect", "meeting", "schedule", "profile", "retry",
                                       "timeout", "request", "answer",   "queue",   "window"};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(cb + 128);
  char prefix[96];
  for (unsigned line = 0; out.size() < cb; ++line) {
    std::snprintf(prefix, sizeof(prefix), "[2026-12-16 23:%02u:%02u.%03u][%5u][INFO] ",
                  line / 3600 % 60, line / 60 % 60, line % 1000,
                  static_cast<unsigned>(1000 + rng() % 9000));
    out += prefix;
    const unsigned words = static_cast<unsigned>(3 + rng() % 12);
    for (unsigned w = 0; w < words; ++w) {
      out += kWords[rng() % 10];
      out += ' ';
      out += std::to_string(rng() % 100000);
      out += ' ';
    }
    out += '\n';
  }
  out.resize(cb);
  return out;
}

}  // namespace tstest
