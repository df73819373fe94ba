#pragma once
// The once-per-process values of the special-folder code (roaming-data policy answer, data
// folder name and suffix, sub-folder). Exported only so that the library's tests can start
// from a fresh process state; not part of the public headers.

#include "jvxcore_export.h"

namespace Jvx {

JVXCORE_API void ResetSpecialFolderState();

}  // namespace Jvx
