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

extern "C" {

JVXWIN_API HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
JVXWIN_API HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
JVXWIN_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// Only the module's own exports are found, not those of the libraries it depends on.
JVXWIN_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
JVXWIN_API HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
JVXWIN_API BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// The module's native path; a too-small buffer gets the truncated, terminated path, the result
// nSize and ERROR_INSUFFICIENT_BUFFER.
JVXWIN_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
JVXWIN_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

}  // extern "C"

// The exported address of a function as the type the caller expects.
template <class F>
F JvxProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(hModule, lpProcName)));
}
