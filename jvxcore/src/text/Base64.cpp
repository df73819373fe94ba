#include "jvxkit/JvxEncoding.h"

#include <cstdlib>
#include <cstring>

#include "jvxkit/JvxMemory.h"

namespace Jvx {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kBad = 0xFF;

struct DecodeTable {
  uint8_t v[256];
  constexpr DecodeTable() : v() {
    for (int i = 0; i < 256; ++i) {
      v[i] = kBad;
    }
    for (int i = 0; i < 64; ++i) {
      v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    }
  }
};
constexpr DecodeTable kDecode;

template <typename T>
CStringT<T> Encode(const unsigned char* data, uint32_t count) {
  CStringT<T> out;
  if (!data || count == 0) {
    return out;
  }
  const size_t outLen = 4 * ((static_cast<size_t>(count) + 2) / 3);
  typename CStringT<T>::StdString& s = out.GetData();
  s.resize(outLen);
  T* p = s.data();
  uint32_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    p[0] = static_cast<T>(kAlphabet[v >> 18]);
    p[1] = static_cast<T>(kAlphabet[(v >> 12) & 63]);
    p[2] = static_cast<T>(kAlphabet[(v >> 6) & 63]);
    p[3] = static_cast<T>(kAlphabet[v & 63]);
    p += 4;
  }
  if (count - i == 1) {
    p[0] = static_cast<T>(kAlphabet[data[i] >> 2]);
    p[1] = static_cast<T>(kAlphabet[(data[i] & 3) << 4]);
    p[2] = p[3] = static_cast<T>('=');
  } else if (count - i == 2) {
    p[0] = static_cast<T>(kAlphabet[data[i] >> 2]);
    p[1] = static_cast<T>(kAlphabet[((data[i] & 3) << 4) | (data[i + 1] >> 4)]);
    p[2] = static_cast<T>(kAlphabet[(data[i + 1] & 15) << 2]);
    p[3] = static_cast<T>('=');
  }
  return out;
}

// The value of one unit, or kBad; a unit above 0x7F is never a base64 character.
template <typename T>
inline uint8_t Value(T c) {
  const auto u = static_cast<std::make_unsigned_t<T>>(c);
  return u < 0x80 ? kDecode.v[u] : kBad;
}

template <typename T>
unsigned char* Decode(const CStringT<T>& text, uint32_t& length) {
  const size_t n = text.GetLength();
  if (n % 4 != 0 || n / 4 * 3 > UINT32_MAX) {
    return nullptr;
  }
  const T* s = text.data();
  size_t pad = 0;
  if (n > 0 && s[n - 1] == static_cast<T>('=')) {
    pad = (n > 1 && s[n - 2] == static_cast<T>('=')) ? 2 : 1;
  }
  const size_t outLen = n / 4 * 3 - pad;
  length = static_cast<uint32_t>(outLen);
  // One byte more than needed so the empty text still gets a buffer of its own.
  auto* out = static_cast<unsigned char*>(std::malloc(outLen + 1));
  if (!out) {
    return nullptr;
  }
  jvx_memset_s(out, outLen + 1, 0, outLen + 1);
  size_t o = 0;
  // Full groups without padding.
  const size_t fullGroups = pad ? n / 4 - 1 : n / 4;
  for (size_t g = 0; g < fullGroups; ++g) {
    const T* q = s + 4 * g;
    const uint8_t a = Value(q[0]), b = Value(q[1]), c = Value(q[2]), d = Value(q[3]);
    if ((a | b | c | d) & 0x80) {
      std::free(out);
      return nullptr;
    }
    const uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
    out[o++] = static_cast<unsigned char>(v >> 16);
    out[o++] = static_cast<unsigned char>(v >> 8);
    out[o++] = static_cast<unsigned char>(v);
  }
  if (pad) {
    const T* q = s + n - 4;
    const uint8_t a = Value(q[0]), b = Value(q[1]);
    const uint8_t c = pad == 1 ? Value(q[2]) : 0;
    if ((a | b | c) & 0x80) {
      std::free(out);
      return nullptr;
    }
    const uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6);
    out[o++] = static_cast<unsigned char>(v >> 16);
    if (pad == 1) {
      out[o++] = static_cast<unsigned char>(v >> 8);
    }
  }
  return out;
}

}  // namespace

CStringT<char16_t> base64Encode(const unsigned char* data, uint32_t count) {
  return Encode<char16_t>(data, count);
}

CStringT<char16_t> base64EncodeW(const unsigned char* data, uint32_t count) {
  return Encode<char16_t>(data, count);
}

CStringT<char> base64EncodeA(const unsigned char* data, uint32_t count) {
  return Encode<char>(data, count);
}

unsigned char* base64Decode(const CStringT<char16_t>& text, uint32_t& length) {
  return Decode(text, length);
}

unsigned char* base64DecodeW(const CStringT<char16_t>& text, uint32_t& length) {
  return Decode(text, length);
}

unsigned char* base64DecodeA(const CStringT<char>& text, uint32_t& length) {
  return Decode(text, length);
}

void base64FreeDecodeBuffer(unsigned char*& buffer) {
  if (buffer) {
    std::free(buffer);
    buffer = nullptr;
  }
}

}  // namespace Jvx
