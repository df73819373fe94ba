#pragma once
// UTF-8 <-> UTF-16 for the platform layer's own boundaries (file names, JSON state files,
// sockets); hosts and stand-ins use them too.
// Lone surrogates and bad UTF-8 become U+FFFD here: these helpers are for the stand-in's plumbing,
// the product's conversions go through MultiByteToWideChar/WideCharToMultiByte.

#include <string>
#include <string_view>

#include "jvxwin_export.h"

namespace jvxwin {

JVXWIN_API std::string Utf16ToUtf8(std::u16string_view s);
JVXWIN_API std::u16string Utf8ToUtf16(std::string_view s);

// A Windows-shaped path as the product passes it (UTF-16, '\' or '/') as a native POSIX path:
// UTF-8 with every '\' taken as a separator.
JVXWIN_API std::string NativePath(std::u16string_view s);

// Null-terminated UTF-16 text as a view; null gives the empty view.
JVXWIN_API std::u16string_view View(const char16_t* s);

}  // namespace jvxwin
