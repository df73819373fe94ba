#include "util/krand.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace {

uint32_t Draw31FromCsprng(void*) {
  unsigned char b[4];
  if (RAND_bytes(b, sizeof b) != 1) {
    std::fputs("k_rand: the CSPRNG failed\n", stderr);
    std::abort();
  }
  const uint32_t v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                     static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  return v & 0x7FFFFFFFu;
}

}  // namespace

int k_rand() {
  return static_cast<int>(Draw31FromCsprng(nullptr));
}

uint32_t k_rand_below(uint32_t n) {
  return kutil::detail::BelowFrom(n, &Draw31FromCsprng, nullptr);
}

namespace kutil::detail {

uint32_t BelowFrom(uint32_t n, Draw31 fnDraw, void* pContext) {
  if (n <= 1) {
    return 0;
  }
  constexpr uint64_t kRange = 1ull << 31;
  if (n >= kRange) {
    // Wider than one draw: two draws make 62 bits.
    const uint64_t limit = (1ull << 62) - ((1ull << 62) % n);
    for (;;) {
      const uint64_t v = static_cast<uint64_t>(fnDraw(pContext)) << 31 | fnDraw(pContext);
      if (v < limit) {
        return static_cast<uint32_t>(v % n);
      }
    }
  }
  // The largest multiple of n that fits the range; draws at or above it would favour small values.
  const uint64_t limit = kRange - (kRange % n);
  for (;;) {
    const uint32_t v = fnDraw(pContext);
    if (v < limit) {
      return v % n;
    }
  }
}

}  // namespace kutil::detail
