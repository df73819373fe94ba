#pragma once
// Bounded memory compare and fill: argument tests, a size limit, and a result code instead of a
// failure.

#include <cstddef>

#include "jvxcore_export.h"

namespace Jvx {

enum : int {
  JVX_MEM_OK = 0,
  JVX_MEM_NULL_POINTER = 400,
  JVX_MEM_BAD_SIZES = 402,     // a size is 0, or the first buffer is shorter than the second
  JVX_MEM_TOO_LARGE = 403,     // a buffer over JVX_MEM_LIMIT
  JVX_MEM_COUNT_CLIPPED = 406  // the fill count exceeded the buffer; the whole buffer was filled
};

constexpr size_t JVX_MEM_LIMIT = 104857600;  // 100 MiB; a buffer of exactly this size is fine

// Compares the first size2 bytes of both buffers (the second as a prefix of the first) as
// unsigned bytes; *result gets -1, 0 or 1 and is written only when the code is 0.
JVXCORE_API int jvx_memcmp_s(const void* buf1,
                             size_t size1,
                             const void* buf2,
                             size_t size2,
                             int* result);
// Fills count bytes of buf with the low byte of value.
JVXCORE_API int jvx_memset_s(void* buf, size_t size, int value, size_t count);

}  // namespace Jvx
