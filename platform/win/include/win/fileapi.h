#pragma once
// File attributes, full path names and drive types over the POSIX file system. Paths are native
// POSIX paths with '\' taken as a separator; a drive-letter path ("C:\x") names a drive of the
// prefix's "drives" setting (letters, "C" by default) and is resolved as text only.

#include <win/types.h>

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

#define SCS_32BIT_BINARY 0
#define SCS_DOS_BINARY 1
#define SCS_WOW_BINARY 2
#define SCS_PIF_BINARY 3
#define SCS_POSIX_BINARY 4
#define SCS_OS216_BINARY 5
#define SCS_64BIT_BINARY 6

extern "C" {

// The item's attributes without following a final link (a link reports REPARSE_POINT, and
// DIRECTORY when it points at a folder); INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND when it does not exist.
JVXWIN_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);

// The full path of a name: "." and ".." resolved as text, a relative name against the current
// folder. Returns the length copied (no NUL), or the size needed (with NUL) when the buffer is
// too small, or 0 on failure. *lpFilePart (if given) points at the last component in the buffer.
JVXWIN_API DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName,
                                         DWORD nBufferLength,
                                         LPWSTR lpBuffer,
                                         LPWSTR* lpFilePart);

// DRIVE_FIXED for the POSIX root and for the prefix's drive letters, DRIVE_NO_ROOT_DIR otherwise.
JVXWIN_API UINT WINAPI GetDriveTypeW(LPCWSTR lpRootPathName);

// FALSE for a path that starts at a root ("\x", "/x", "\\srv") or with a drive ("C:..."), TRUE
// otherwise (also for null and the empty path).
JVXWIN_API BOOL WINAPI PathIsRelativeW(LPCWSTR pszPath);

// The kind of program a file is. Programs here are ELF files of this machine's byte order: a
// 64-bit ELF executable gives SCS_64BIT_BINARY, a 32-bit one SCS_32BIT_BINARY (an executable is of
// type ET_EXEC, or ET_DYN with an interpreter, as a position-independent program is). Anything
// else, a shared library (ET_DYN without interpreter) or a file that is no ELF file included, gives
// FALSE with ERROR_BAD_EXE_FORMAT; a missing file the open's error, a folder ERROR_ACCESS_DENIED.
JVXWIN_API BOOL WINAPI GetBinaryTypeW(LPCWSTR lpApplicationName, LPDWORD lpBinaryType);

}  // extern "C"
