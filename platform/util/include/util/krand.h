#pragma once
// Random numbers for passcodes, from OpenSSL's CSPRNG (RAND_bytes). A failing CSPRNG ends the
// process: no caller may get a guessable number in its place.

#include <cstdint>

#include "jvxutil_export.h"

// Uniform over 0 .. 2^31 - 1 (never negative).
JVXUTIL_API int k_rand();

// Uniform over 0 .. n - 1, without the bias of k_rand() % n (rejection sampling); 0 for n 0 or 1.
JVXUTIL_API uint32_t k_rand_below(uint32_t n);

namespace kutil::detail {
// k_rand_below over another source of 31-bit values (for tests of the rejection).
using Draw31 = uint32_t (*)(void* pContext);
JVXUTIL_API uint32_t BelowFrom(uint32_t n, Draw31 fnDraw, void* pContext);
}  // namespace kutil::detail
