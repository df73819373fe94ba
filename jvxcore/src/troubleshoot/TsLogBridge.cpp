/*
 * Forwards to the logging module, turning a null suffix into an empty string and building an error
 * message only when JVX_LOG_IS_ON passes for LOG_ERROR.
 */
#include "troubleshoot/TsLogBridge.h"

#include "jvxkit/JvxLogging.h"

namespace Jvx::tslog {

bool IsSdkLogMode() {
  return logging::IsSdkLogMode();
}

std::string ProductTypeSuffix() {
  const char* suffix = logging::GetLogProductTypeSuffix();
  return suffix != nullptr ? suffix : "";
}

void Error(const char* file, int line, const std::string& text) {
  if (JVX_LOG_IS_ON(logging::LOG_ERROR)) {
    logging::LogMessage(file, line, logging::LOG_ERROR).stream() << text;
  }
}

void RunOnLogThread(void (*fn)()) {
  logging::RunLogThread(fn);
}

}  // namespace Jvx::tslog
