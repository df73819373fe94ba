#pragma once
// The expired-log sweep with the current time given, for the sweep itself and its tests.

#include <cstdint>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxLogFile.h"

namespace logging::internal {

JVXCORE_API void CleanExpiredLogsAt(const Jvx::CStringW& folder,
                                    const std::vector<Jvx::CStringW>& patterns,
                                    const std::vector<klog_props_s*>& records,
                                    int64_t llNowSeconds);

// The clock of CleanExpiredLogs, seconds since 1970 (null: the system's); for tests of the
// callers of the sweep.
using CleanupClock = int64_t (*)();
JVXCORE_API void SetCleanupClock(CleanupClock pfnNow);

}  // namespace logging::internal
