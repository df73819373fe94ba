// URL decoding never writes past its buffer, and encoding then decoding gives the bytes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jvxkit/JvxEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string z = text.c_str();  // up to the first NUL
  std::vector<char> out(z.size() + 1);
  if (jvx_urldec(z.c_str(), out.data(), out.size()) < 0) {
    std::abort();  // the documented size always fits
  }
  std::vector<char> small(z.size() / 2 + 1);
  jvx_urldec(z.c_str(), small.data(), small.size());

  std::vector<char> enc(3 * size + 1);
  if (jvx_urlenc(text.data(), enc.data(), enc.size(), size) != 1) {
    std::abort();
  }
  std::vector<char> dec(enc.size());
  const int units = jvx_urldec(enc.data(), dec.data(), dec.size());
  if (units != static_cast<int>(size) || std::memcmp(dec.data(), data, size) != 0) {
    std::abort();
  }
  return 0;
}
