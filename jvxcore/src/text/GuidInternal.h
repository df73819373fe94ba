#pragma once
// The GUID generator JvxGUID uses; tests replace it to play a failing generator.

#include <windows.h>

#include "jvxcore_export.h"

namespace Jvx {
typedef HRESULT (*JvxCreateGuidFn)(GUID* guid);
JVXCORE_API extern JvxCreateGuidFn g_pfnJvxCreateGuid;
}  // namespace Jvx
