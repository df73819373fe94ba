// JvxFunctionLogger: entry and exit lines of a scope.

#include "jvxkit/JvxLogging.h"

namespace {

// The lines name the logging header, as the statements inlined from it would.
constexpr const char* kHeaderFile = "jvxcore\\include\\jvxkit/JvxLogging.h";
constexpr int kEntryLine = 1479;
constexpr int kExitLine = 1483;

bool FunctionLinesOn() {
  return logging::IsTraceLogEnabled() && logging::GetMinLogLevel() <= logging::LOG_INFO;
}

}  // namespace

JvxFunctionLogger::JvxFunctionLogger(const std::string& name) : m_strName(name) {
  if (FunctionLinesOn()) {
    logging::LogMessage(kHeaderFile, kEntryLine, logging::LOG_INFO).stream()
        << "Function " << m_strName << " started ================>>>"
        << " ";
  }
}

JvxFunctionLogger::JvxFunctionLogger(const JvxFunctionLogger& other) = default;

JvxFunctionLogger& JvxFunctionLogger::operator=(const JvxFunctionLogger& other) = default;

JvxFunctionLogger::~JvxFunctionLogger() {
  if (FunctionLinesOn()) {
    logging::LogMessage(kHeaderFile, kExitLine, logging::LOG_INFO).stream()
        << "<<<==================Function " << m_strName << " Ended."
        << " ";
  }
}
