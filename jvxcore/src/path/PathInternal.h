#pragma once
// Path helpers the library's own file operations use. Exported only so that the library's tests
// can reach them; they are not part of the public headers.

#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

JVXCORE_API CStringT<char16_t> LastPathComponent(const CStringT<char16_t>& path);
JVXCORE_API CStringT<char16_t> JoinPathComponents(const std::vector<CStringT<char16_t>>& parts);
JVXCORE_API CStringT<char16_t> NormalizePath(const CStringT<char16_t>& path);
JVXCORE_API CStringT<char16_t> JoinFolderAndName(const CStringT<char16_t>& folder,
                                                 const CStringT<char16_t>& name);
JVXCORE_API bool MakeRelativePath(const CStringT<char16_t>& from,
                                  bool fromIsFolder,
                                  const CStringT<char16_t>& to,
                                  bool toIsFolder,
                                  CStringT<char16_t>& out);

}  // namespace Jvx
