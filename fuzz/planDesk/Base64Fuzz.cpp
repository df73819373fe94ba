// The decoder every message text goes through: any bytes, within the documented buffer.
#include <cstring>
#include <vector>

#include "CoreFuzz.h"
#include "common/Base64Decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string strText = corefuzz::Bytes(data, size);
  std::vector<unsigned char> out(Base64DecodedBufferSize(strText.size()));
  const size_t n = Base64Decode(out.data(), strText.data(), strText.size());
  if (n >= out.size() || (strText.find('\0') == std::string::npos &&
                          n != Base64Decode(nullptr, strText.data(), strText.size()))) {
    __builtin_trap();
  }
  return 0;
}
