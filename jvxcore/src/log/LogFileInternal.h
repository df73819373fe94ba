#pragma once
// What the log-file and cleanup sources share.

#include <cstdint>
#include <string>

namespace logging {

// The smallest size limit of a ring's files.
constexpr int32_t kMinLogFileSize = 262144;

namespace internal {

// True when the file at the native path is one the library holds open as a log.
bool IsOpenLogFile(const std::string& strNativePath);

// The lock file that stands for the named log-file mutex of that name.
std::string LockFilePath(const std::u16string& strName);

}  // namespace internal
}  // namespace logging
