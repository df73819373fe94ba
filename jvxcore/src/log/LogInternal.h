#pragma once
// What the logging sources share inside the library.

#include <cstdint>
#include <string>

#include "jvxkit/JvxLogFile.h"

namespace logging::internal {

// The debugger output (a capturable sink of the desktop when it has one).
void DebugOutput(const std::string& text);

// True once the default record has been destroyed at unload: later lines go to standard error.
bool LoggingShutDown();

// The process-wide values the initialisation copies from its configuration.
uint64_t CapabilityMasks();
ILogServiceClient* LogServiceClient();

// The folder of the process's executable, with its trailing separator.
Jvx::CStringW ExecutableFolder();

// Starts the report program with the line and waits a bounded time; false when it cannot start.
bool StartReportProgram(const Jvx::CStringW& program, const Jvx::CStringW& text, uint32_t waitMs);

}  // namespace logging::internal
