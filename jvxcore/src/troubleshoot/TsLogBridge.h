#pragma once
// What the troubleshooting code needs of the logging settings: the SDK log mode, the product
// type suffix of the header, the error line of the cipher streams, and running work on the
// default log's writer thread. One place, so the rest never reaches into the logging state.

#include <string>

namespace Jvx::tslog {

bool IsSdkLogMode();
std::string ProductTypeSuffix();
// One ERROR line when trace logging is on and the minimum level lets errors through.
void Error(const char* file, int line, const std::string& text);
// Runs the function as a task of the default log's writer thread (the caller waits at most a
// second), or at once when that thread does not run.
void RunOnLogThread(void (*fn)());

}  // namespace Jvx::tslog
