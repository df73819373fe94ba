#pragma once
// The launcher's small path and system helpers. They work on plain buffers and never throw: the
// module-load guard calls them from inside the loader.

#include <win/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "jvxkit/JvxString.h"

namespace tovi_windows_util {

constexpr size_t kPathBufferSize = 2000;

bool IsProcessElevated();
// Exactly Windows 6.1.
bool IsWindows7();
// Earlier than Windows 6.0 with service pack 0.0.
bool IsOlderThanVista();
// Index of the last "\" or "/", not counting one in the last position; 0 when there is none.
size_t FindLastSeparator(const char16_t* szPath, size_t nLength);
// Cuts the path (a buffer of kPathBufferSize) after its last separator; the separator's index.
size_t GetDirectoryPart(char16_t* szPath);
// The text after the last separator, or the whole path.
const char16_t* GetFileNamePart(const char16_t* szPath, size_t nLength);
// Appends a separator when missing, then "Tovi" and a separator, unless the result would pass
// kPathBufferSize - 1 characters; false then, with the buffer unchanged.
bool AppendDataFolderName(char16_t* szPath);
bool StartsWithNoCase(const char16_t* szText, size_t nLength, const char16_t* szPrefix);
// The Program Files folders with a trailing separator, computed once; the 64-bit one is empty on
// 32-bit Windows.
const Jvx::CStringT<char16_t>& GetProgramFilesX86Folder();
const Jvx::CStringT<char16_t>& GetProgramFiles64Folder();
// Tests on a desktop of their own: the next call reads the folders again.
void ForgetProgramFoldersForTesting();
bool FileExistsA(const char* szPath);
// The text with its ASCII capitals made small (every position kept).
std::u16string AsciiLowerCopy(std::u16string_view text);

}  // namespace tovi_windows_util
