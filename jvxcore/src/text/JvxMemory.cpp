/*
 * Checks pointers and sizes before calling memcmp or memset and reports the outcome as a JVX_MEM_
 * code; jvx_memcmp_s compares size2 bytes and writes *result only on success.
 */
#include "jvxkit/JvxMemory.h"

#include <cstring>

namespace Jvx {

int jvx_memcmp_s(const void* buf1, size_t size1, const void* buf2, size_t size2, int* result) {
  if (!buf1 || !buf2 || !result) {
    return JVX_MEM_NULL_POINTER;
  }
  if (size1 == 0 || size2 == 0 || size1 < size2) {
    return JVX_MEM_BAD_SIZES;
  }
  if (size1 > JVX_MEM_LIMIT) {
    return JVX_MEM_TOO_LARGE;
  }
  const int c = std::memcmp(buf1, buf2, size2);  // memcmp compares as unsigned char
  *result = c < 0 ? -1 : (c > 0 ? 1 : 0);
  return JVX_MEM_OK;
}

int jvx_memset_s(void* buf, size_t size, int value, size_t count) {
  if (size == 0 || count == 0) {
    return JVX_MEM_OK;
  }
  if (!buf) {
    return JVX_MEM_NULL_POINTER;
  }
  if (size > JVX_MEM_LIMIT) {
    return JVX_MEM_TOO_LARGE;
  }
  // A size of 8 with a count of 10 fills 8 bytes and reports the clipping.
  if (count > size) {
    std::memset(buf, value & 0xFF, size);
    return JVX_MEM_COUNT_CLIPPED;
  }
  std::memset(buf, value & 0xFF, count);
  return JVX_MEM_OK;
}

}  // namespace Jvx
