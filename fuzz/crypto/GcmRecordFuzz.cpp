// Both GCM record readers on outside bytes: they must refuse or decrypt, never read outside.
#include <cstddef>
#include <cstdint>
#include <string>

#include "jvxkit/JvxCryptoCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string kKey(32, '\x42');
  std::string_view record(reinterpret_cast<const char*>(data), size);
  std::string plain = "untouched";
  if (!Jvx::crypto::GcmFramedRead(record, kKey, plain) && plain != "untouched") {
    __builtin_trap();
  }
  plain = "untouched";
  if (!Jvx::crypto::GcmPlainRead(record, kKey, plain) && plain != "untouched") {
    __builtin_trap();
  }
  return 0;
}
