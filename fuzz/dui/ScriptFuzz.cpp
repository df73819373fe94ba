// A driver script read from any bytes is parsed whole or refused with a reason, never half.
#include <dui/FileDriver.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace DuiLib::Automation;
  FileScript script;
  std::string strError;
  const bool bOk =
      ParseFileScript(std::string(reinterpret_cast<const char*>(data), size), script, strError);
  if (!bOk && strError.empty()) {
    std::abort();  // a refusal always says why
  }
  if (!bOk && (!script.vecWindows.empty() || !script.vecAnswers.empty())) {
    std::abort();
  }
  return 0;
}
