#pragma once
// What the log-file and cleanup sources share.

#include <cstdint>
#include <string>

#include "jvxcore_export.h"

namespace logging {

// The smallest size limit of a ring's files.
constexpr int32_t kMinLogFileSize = 262144;

namespace internal {

// True when the file at the native path is one the library holds open as a log.
bool IsOpenLogFile(const std::string& strNativePath);

// The lock file that stands for the named log-file mutex of that name.
JVXCORE_API std::string LockFilePath(const std::u16string& strName);

// Called on the thread of a file operation for another process's user, while the restricted
// token is in force (tests read the thread's token there). Null: none.
using RestrictedFileOperationProbe = void (*)();
JVXCORE_API void SetRestrictedFileOperationProbe(RestrictedFileOperationProbe pfnProbe);

}  // namespace internal
}  // namespace logging
