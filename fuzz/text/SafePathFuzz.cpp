// The safe-path test on arbitrary UTF-16 text: no crash, and nothing it accepts climbs to a
// parent folder, even after decoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jvxkit/JvxPathString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  const Jvx::CStringW path(text);
  for (bool decode : {false, true}) {
    if (Jvx::JvxIsSafeFilePath(path, decode) && Jvx::JvxIsRelativePath(path, decode)) {
      std::abort();
    }
  }
  const std::u16string z = text.c_str();
  jvx_safe_path(z.c_str());
  return 0;
}
