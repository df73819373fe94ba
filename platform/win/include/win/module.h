#pragma once
// Modules: deliverables are ELF shared objects that keep their Windows file names
// ("planDesk64.dll"); LoadLibraryW opens them with dlopen and runs their exported DllMain.
// Resource packages are opened as data files (LOAD_LIBRARY_AS_DATAFILE); their handles have the
// low bit set. A '\' in a path is a separator.
//
// A bare file name is looked for in the program's folder, then in the stand-in's own folder
// (where the system libraries sit); the current folder is never searched. The names of the
// system's own libraries (kernel32.dll, user32.dll, ole32.dll ...) give the stand-in itself.

#include <win/types.h>

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef INT_PTR(WINAPI* FARPROC)();
typedef BOOL(WINAPI* PDLLMAIN)(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

// The loader's notifications, which "ntdll.dll" exports (GetProcAddress finds them there). A
// callback runs on the loading thread under the loader's lock, once the module (and each library
// it brings along, those first) is mapped and before its DllMain; DllBase is the module's handle.
// A module that is new to the process raises one; a further reference to it raises none.
typedef LONG NTSTATUS;
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_DLL_NOT_FOUND ((NTSTATUS)0xC0000135L)
#define LDR_DLL_NOTIFICATION_REASON_LOADED 1
#define LDR_DLL_NOTIFICATION_REASON_UNLOADED 2

typedef struct _UNICODE_STRING {
  USHORT Length;  // in bytes, without a terminator
  USHORT MaximumLength;
  PWSTR Buffer;
} UNICODE_STRING;
typedef UNICODE_STRING* PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;

typedef struct _LDR_DLL_LOADED_NOTIFICATION_DATA {
  ULONG Flags;
  PCUNICODE_STRING FullDllName;
  PCUNICODE_STRING BaseDllName;
  PVOID DllBase;
  ULONG SizeOfImage;
} LDR_DLL_LOADED_NOTIFICATION_DATA;
typedef LDR_DLL_LOADED_NOTIFICATION_DATA LDR_DLL_UNLOADED_NOTIFICATION_DATA;
typedef union _LDR_DLL_NOTIFICATION_DATA {
  LDR_DLL_LOADED_NOTIFICATION_DATA Loaded;
  LDR_DLL_UNLOADED_NOTIFICATION_DATA Unloaded;
} LDR_DLL_NOTIFICATION_DATA;
typedef const LDR_DLL_NOTIFICATION_DATA* PCLDR_DLL_NOTIFICATION_DATA;
typedef void(WINAPI* PLDR_DLL_NOTIFICATION_FUNCTION)(ULONG NotificationReason,
                                                     PCLDR_DLL_NOTIFICATION_DATA NotificationData,
                                                     PVOID Context);
typedef NTSTATUS(WINAPI* PFN_LdrRegisterDllNotification)(ULONG Flags,
                                                         PLDR_DLL_NOTIFICATION_FUNCTION pfn,
                                                         PVOID Context,
                                                         PVOID* Cookie);
typedef NTSTATUS(WINAPI* PFN_LdrUnregisterDllNotification)(PVOID Cookie);

typedef struct _MODULEINFO {
  LPVOID lpBaseOfDll;  // the module's handle
  DWORD SizeOfImage;   // the extent of its mapped segments
  LPVOID EntryPoint;   // its DllMain, or null
} MODULEINFO;
typedef MODULEINFO* LPMODULEINFO;

extern "C" {

JVXWIN_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
JVXWIN_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// DllMain's detach runs at the last FreeLibrary, and at the process's normal exit (lpReserved
// non-null) for every module still attached, the last attached first; from then on FreeLibrary
// changes nothing.
JVXWIN_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// Only the module's own exports are found, not those of the libraries it depends on.
JVXWIN_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
JVXWIN_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
JVXWIN_API BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// The module's native path; a too-small buffer gets the truncated, terminated path, the result
// nSize and ERROR_INSUFFICIENT_BUFFER.
JVXWIN_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
JVXWIN_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

JVXWIN_API NTSTATUS WINAPI LdrRegisterDllNotification(ULONG Flags,
                                                      PLDR_DLL_NOTIFICATION_FUNCTION pfn,
                                                      PVOID Context,
                                                      PVOID* Cookie);
JVXWIN_API NTSTATUS WINAPI LdrUnregisterDllNotification(PVOID Cookie);

// The loaded objects of this process that are files: the program first, then the libraries in
// the order the dynamic loader holds them. Another process's list is not readable here
// (ERROR_ACCESS_DENIED).
JVXWIN_API BOOL WINAPI EnumProcessModules(HANDLE hProcess,
                                          HMODULE* lphModule,
                                          DWORD cb,
                                          LPDWORD lpcbNeeded);
JVXWIN_API BOOL WINAPI GetModuleInformation(HANDLE hProcess,
                                            HMODULE hModule,
                                            LPMODULEINFO lpmodinfo,
                                            DWORD cb);
// The folder is kept for GetDllDirectoryW; the loader never searches the current folder anyway.
JVXWIN_API BOOL WINAPI SetDllDirectoryW(LPCWSTR lpPathName);
JVXWIN_API DWORD WINAPI GetDllDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);

}  // extern "C"

namespace jvxwin {
// Marks the entry of a loaded module disabled: a load that is still making it present fails
// with ERROR_DLL_INIT_FAILED and unmaps it, whether or not it has a DllMain. False when the
// handle is no module the loader knows.
JVXWIN_API bool DisableModuleEntryPoint(HMODULE hModule);
}  // namespace jvxwin

// The exported address of a function as the type the caller expects.
template <class F>
F JvxProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(hModule, lpProcName)));
}
