/*
 * Passes one line of text to the JVX_LOG stream at the caller's severity.
 */
#include "zip/ZipLog.h"

#include "jvxkit/JvxLogging.h"

namespace Jvx::zip {

void LogLine(int severity, const std::string& text) {
  JVX_LOG(severity) << text;
}

}  // namespace Jvx::zip
