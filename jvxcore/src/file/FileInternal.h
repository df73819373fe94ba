#pragma once
// What the file family shares inside the library.

#include <sys/types.h>

#include <cstdint>

#include <win/types.h>

#include "jvxkit/JvxString.h"

namespace Jvx {

// Opens path with a Win32 access mask and disposition (1 new, 2 always create, 3 existing,
// 4 open or create, 5 truncate existing); INVALID_HANDLE_VALUE on failure, also for a folder.
HANDLE OpenFileHandle(const char16_t* path, uint32_t access, int disposition, mode_t mode);

// The size of the file path names, without opening it; 0 when there is none.
uint64_t FindFileSize(const char16_t* path);

}  // namespace Jvx

namespace Jvx {

// Folder and file calls with the Windows results the callers test: each returns ERROR_SUCCESS
// or the error code (also left as the thread's last error).
#ifndef ERROR_FILENAME_EXCED_RANGE
#define ERROR_FILENAME_EXCED_RANGE 206L
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif

// mkdir; ERROR_ALREADY_EXISTS when anything is in the way.
DWORD MakeFolder(const char16_t* path);
// rmdir of a folder, or of a link to a folder (the link goes, its target stays).
DWORD RemoveFolder(const char16_t* path);
// unlink of a file or link. A read-only file (no write permission for its owner) is refused
// with ERROR_ACCESS_DENIED, as on Windows.
DWORD DeleteOneFile(const char16_t* path);
// rename that never replaces an existing target (ERROR_ALREADY_EXISTS).
DWORD MoveNoReplace(const char16_t* from, const char16_t* to);
// Copies a file's bytes and permission bits through a temporary file beside the target that
// is renamed into place; without overwrite an existing target gives ERROR_FILE_EXISTS.
DWORD CopyOneFile(const char16_t* from, const char16_t* to, bool overwrite);
// The link's one-hop target as stored; false when the path is no symbolic link.
bool ReadLinkText(const char16_t* path, CStringT<char16_t>& target);
// Last-write time as 100 ns units since 1601 (the item itself, not a link's target).
bool LastWriteFileTime(const char16_t* path, int64_t& fileTime);
// Bytes free to the caller and in total on the volume of path.
bool VolumeSpace(const char16_t* path, uint64_t& freeToCaller, uint64_t& total, uint64_t& freeAll);
bool PathIsThere(const char16_t* path);

}  // namespace Jvx
