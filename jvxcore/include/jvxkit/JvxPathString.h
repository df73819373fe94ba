#pragma once
// Path functions on text held in a Jvx::CStringT<char16_t>: joining and trimming separators,
// cutting components, long and absolute forms, numbered free names and the path-safety tests
// used before a path from outside is accepted. "\" and "/" both separate; "\" is written.

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

JVXCORE_API CStringT<char16_t> JvxAppendPath(const CStringT<char16_t>& folder,
                                             const CStringT<char16_t>& name);
JVXCORE_API void JvxMakePathSlash(CStringT<char16_t>& path);
JVXCORE_API void JvxRemovePathSlash(CStringT<char16_t>& path);
JVXCORE_API bool JvxRemoveFileSpec(CStringT<char16_t>& path);
JVXCORE_API bool JvxRemoveLastPath(CStringT<char16_t>& path);
JVXCORE_API CStringT<char16_t> JvxGetLongPathForWindows(const CStringT<char16_t>& path);
// The full path of a name; false (out untouched) when the platform gives none.
JVXCORE_API bool JvxGetAbsolutePath(const CStringT<char16_t>& path, CStringT<char16_t>& out);
// 0 when the path does not exist; else the first n in 1..100 for which "name (n).ext" is free,
// written to out; -1 when all are taken.
JVXCORE_API int JvxGetUniquePathNumber(const CStringT<char16_t>& path, CStringT<char16_t>& out);
// Whether the path climbs to a parent through a ".." component (decode: "%2e", "%2f", "%5c"
// first become ".", "/", "\").
JVXCORE_API bool JvxIsRelativePath(const CStringT<char16_t>& path, bool decode);
// Whether a path from outside may be used: no "..", no doubled separators, no piece with
// leading or trailing blanks or dots, no wildcard or quoting characters, no ':' past the
// drive, an existing drive, at most 4096 units.
JVXCORE_API bool JvxIsSafeFilePath(const CStringT<char16_t>& path, bool decode);

}  // namespace Jvx

// 1 when the text names an existing file (not a folder) and has no ".." component and no "*".
extern "C" JVXCORE_API int jvx_safe_path(const char16_t* path);
