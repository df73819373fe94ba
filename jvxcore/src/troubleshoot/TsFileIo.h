#pragma once
// File operations on the targets of the troubleshooting writers: a caller's Win32-style handle
// (on this system the POSIX descriptor), a caller's or our own FILE*, or a wide path.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <win/types.h>

#include "jvxkit/JvxString.h"

namespace Jvx::tsio {

// The whole buffer, retrying short writes; false on an error.
bool WriteHandle(HANDLE h, const char* p, size_t cb);
bool SeekHandleToStart(HANDLE h);
// Writes at offset 0 also when the descriptor appends (the flag is lifted meanwhile); the
// position is then after the bytes.
bool WriteHandleAtStart(HANDLE h, const char* p, size_t cb);
bool SeekHandleToEnd(HANDLE h);
// The size of the open file, 0 when it cannot be read.
uint64_t HandleFileSize(HANDLE h);
void FlushHandle(HANDLE h);

// The size of the file an open FILE* refers to (its end position, the current one restored).
uint64_t StreamFileSize(FILE* f);

// fopen on a UTF-16 path ('\' taken as a separator); null on failure.
FILE* OpenWide(const CStringW& path, const char* mode);
// The size of the file at the path, 0 when it cannot be found.
uint64_t PathFileSize(const CStringW& path);

}  // namespace Jvx::tsio
