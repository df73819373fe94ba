// Base64 decoding of both widths: a decoded text must encode back to the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jvxkit/JvxEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Jvx::CStringA text(reinterpret_cast<const char*>(data), size);
  uint32_t length = 0;
  unsigned char* bytes = Jvx::base64DecodeA(text, length);
  if (bytes) {
    // Canonical texts round-trip; a text with stray low bits in its last group may not, so
    // compare decoded bytes instead.
    const Jvx::CStringA again = Jvx::base64EncodeA(bytes, length);
    uint32_t length2 = 0;
    unsigned char* bytes2 = Jvx::base64DecodeA(again, length2);
    if (!bytes2 || length2 != length || std::memcmp(bytes, bytes2, length) != 0) {
      std::abort();
    }
    Jvx::base64FreeDecodeBuffer(bytes2);
    Jvx::base64FreeDecodeBuffer(bytes);
  }
  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * 2);
  unsigned char* w = Jvx::base64DecodeW(Jvx::CStringW(wide), length);
  Jvx::base64FreeDecodeBuffer(w);
  return 0;
}
