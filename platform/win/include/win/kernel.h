#pragma once
// Named kernel events, file handles and the process's bitness, as the launcher calls them.
//
// A named event is seen by every process of the prefix: it lives while a handle to it is open
// (its creator's, or one opened later) and goes with the last one, also when a process ends
// without closing. It belongs to the user who created it: another user's open or create is
// refused with ERROR_ACCESS_DENIED. The stand-in's events are markers: they are never signalled.
//
// POSIX cannot deny another opener's access, so CreateFileW keeps the share mode on the handle
// (FileHandleShareMode) for tests to read instead of enforcing it.

#include <win/types.h>

#include <string>

#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#endif
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#ifndef EVENT_ALL_ACCESS
#define EVENT_ALL_ACCESS 0x001F0003u
#endif
#ifndef EVENT_MODIFY_STATE
#define EVENT_MODIFY_STATE 0x0002u
#endif

// InitCommonControlsEx
#define ICC_BAR_CLASSES 0x00000004u
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;

extern "C" {

// Null with ERROR_ACCESS_DENIED for another user's event; a handle with ERROR_ALREADY_EXISTS
// when the name was taken, with 0 when this call made it. An unnamed event is this process's.
JVXWIN_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes,
                                      BOOL bManualReset,
                                      BOOL bInitialState,
                                      LPCWSTR lpName);
// Null with ERROR_FILE_NOT_FOUND when no process holds the name.
JVXWIN_API HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);

JVXWIN_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName,
                                     DWORD dwDesiredAccess,
                                     DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                     DWORD dwCreationDisposition,
                                     DWORD dwFlagsAndAttributes,
                                     HANDLE hTemplateFile);
JVXWIN_API BOOL WINAPI ReadFile(HANDLE hFile,
                                LPVOID lpBuffer,
                                DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead,
                                LPVOID lpOverlapped);
JVXWIN_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);

// TRUE in *Wow64Process for a 32-bit process on this 64-bit machine.
JVXWIN_API BOOL WINAPI IsWow64Process(HANDLE hProcess, LPBOOL Wow64Process);

JVXWIN_API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);

}  // extern "C"

namespace jvxwin {

// The share mode a CreateFileW handle was opened with; 0xFFFFFFFF for no file handle.
JVXWIN_API DWORD FileHandleShareMode(HANDLE hFile);
// The POSIX descriptor and path behind a CreateFileW handle (-1 and empty for none); the handle
// keeps owning the descriptor.
JVXWIN_API int FileHandleDescriptor(HANDLE hFile);
JVXWIN_API std::string FileHandlePath(HANDLE hFile);
// The classes of InitCommonControlsEx asked for so far in this process.
JVXWIN_API DWORD InitializedCommonControls();

}  // namespace jvxwin
