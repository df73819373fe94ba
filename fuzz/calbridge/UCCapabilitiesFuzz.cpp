// The "UCCapabilities" value of an item, rewritten for a new SIP address.
#include <tinyxml2.h>

#include <string>

#include "bridge/ToviSchedulerProxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string strCurrent(reinterpret_cast<const char*>(data), size);
  std::string strOut;
  if (!calbridge::ComposeUCCapabilities(strCurrent, "9384756123@sip.example.com", strOut)) {
    return 0;
  }
  // What is stored parses again.
  tinyxml2::XMLDocument doc;
  if (strOut.empty() || doc.Parse(strOut.c_str(), strOut.size()) != tinyxml2::XML_SUCCESS ||
      !doc.RootElement()) {
    __builtin_trap();
  }
  return 0;
}
