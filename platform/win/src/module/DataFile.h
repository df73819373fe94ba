#pragma once
// Modules loaded as data files (LOAD_LIBRARY_AS_DATAFILE / LOAD_LIBRARY_AS_IMAGE_RESOURCE): the
// resource packages. Their handles have the low bit set, so they never look like dlopen handles.

#include <win/types.h>

#include <string>

namespace jvxwin {

// Opens the file at a native path as a data module; null with the last error set on failure.
JVXWIN_API HMODULE OpenDataFileModule(const std::string& strNativePath, DWORD dwFlags);
// Closes a data module; false (last error set) when the handle is not one.
JVXWIN_API bool CloseDataFileModule(HMODULE hModule);
JVXWIN_API bool IsDataFileModule(HMODULE hModule);

}  // namespace jvxwin
