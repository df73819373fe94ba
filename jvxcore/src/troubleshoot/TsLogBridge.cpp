#include "troubleshoot/TsLogBridge.h"

namespace Jvx::tslog {

bool IsSdkLogMode() {
  return false;
}

std::string ProductTypeSuffix() {
  return "_CLINET";
}

void Error(const char*, int, const std::string&) {}

void RunOnLogThread(void (*fn)()) {
  if (fn != nullptr) {
    fn();
  }
}

}  // namespace Jvx::tslog
