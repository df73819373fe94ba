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

}  // namespace logging::internal
