/*
 * Encodes bytes as URL form text and decodes them again, with '+' standing for a space. The
 * encoder takes an explicit length, so it can handle zero bytes, while the decoder reads up to the
 * terminator. Both leave dst as an empty string when it is too small, but the encoder reports this
 * as 0 and the decoder as -1.
 */
#include <cstring>

#include "jvxkit/JvxEncoding.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

int jvx_urlenc(const char* src, char* dst, size_t dstSize, size_t srcSize) {
  static const char kHex[] = "0123456789abcdef";
  if (!dst || dstSize == 0) {
    return 0;
  }
  if (!src) {
    srcSize = 0;
  }
  size_t o = 0;
  for (size_t i = 0; i < srcSize; ++i) {
    const auto c = static_cast<unsigned char>(src[i]);
    const size_t need = Unreserved(c) || c == ' ' ? 1 : 3;
    // Room for the whole escape and the terminator is checked first, so no partial escape is
    // written.
    if (o + need + 1 > dstSize) {
      dst[0] = '\0';
      return 0;
    }
    if (Unreserved(c)) {
      dst[o++] = static_cast<char>(c);
    } else if (c == ' ') {
      dst[o++] = '+';
    } else {
      dst[o++] = '%';
      // The high half goes first: 0xE9 becomes "%e9".
      dst[o++] = kHex[c >> 4];
      dst[o++] = kHex[c & 15];
    }
  }
  dst[o] = '\0';
  return 1;
}

int jvx_urldec(const char* src, char* dst, size_t dstSize) {
  if (!dst || dstSize == 0) {
    return -1;
  }
  dst[0] = '\0';
  if (!src) {
    return 0;
  }
  size_t o = 0;
  int units = 0;
  const size_t n = std::strlen(src);
  size_t i = 0;
  while (i < n) {
    if (src[i] == '%') {
      if (i + 2 >= n) {
        break;  // an escape cut off by the end of the text ends decoding uncounted
      }
      const int hi = HexValue(src[i + 1]);
      const int lo = HexValue(src[i + 2]);
      if (hi >= 0 && lo >= 0) {
        if (o + 2 > dstSize) {
          dst[0] = '\0';
          return -1;
        }
        // "%41" gives 4 * 16 + 1 = 65, the letter 'A'.
        dst[o++] = static_cast<char>(hi * 16 + lo);
      }
      i += 3;
      // Units count input items, not bytes written: "%zz" writes nothing but still adds one.
      ++units;
      continue;
    }
    if (o + 2 > dstSize) {
      dst[0] = '\0';
      return -1;
    }
    dst[o++] = src[i] == '+' ? ' ' : src[i];
    ++i;
    ++units;
  }
  dst[o] = '\0';
  return units;
}
