// gzip/zlib decompression of outside bytes, with a small output cap so bombs stay cheap.
#include <cstddef>
#include <cstdint>
#include <string>

#include "jvxkit/JvxZip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  constexpr size_t kCap = 1 << 20;
  if (Jvx::gzip::Decompress(std::string_view(reinterpret_cast<const char*>(data), size), out,
                            kCap) &&
      out.size() > kCap) {
    __builtin_trap();
  }
  return 0;
}
