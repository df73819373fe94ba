#pragma once
// Error lines of the zip helpers. Severity 4 for failures, 2 for a refused entry name.

#include <string>

namespace Jvx::zip {

void LogLine(int severity, const std::string& text);

}  // namespace Jvx::zip
