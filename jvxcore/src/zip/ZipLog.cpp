#include "zip/ZipLog.h"

namespace Jvx::zip {

// The lines go to the library's log once the logging system is linked in; until then the
// helpers report through their results only.
void LogLine(int /*severity*/, const std::string& /*text*/) {}

}  // namespace Jvx::zip
