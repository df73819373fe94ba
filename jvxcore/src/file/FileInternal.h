#pragma once
// What the file family shares inside the library.

#include <sys/types.h>

#include <cstdint>

#include <win/types.h>

namespace Jvx {

// Opens path with a Win32 access mask and disposition (1 new, 2 always create, 3 existing,
// 4 open or create, 5 truncate existing); INVALID_HANDLE_VALUE on failure, also for a folder.
HANDLE OpenFileHandle(const char16_t* path, uint32_t access, int disposition, mode_t mode);

// The size of the file path names, without opening it; 0 when there is none.
uint64_t FindFileSize(const char16_t* path);

}  // namespace Jvx
