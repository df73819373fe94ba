#include "jvxkit/JvxEncoding.h"

#include <cstdlib>
#include <cstring>

#include "jvxkit/JvxMemory.h"

namespace Jvx {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kBadBit = 0x80000000u;

// Decoding tables with each value already shifted to its place in the 24-bit group, so that a
// group is four lookups and one test; a unit that is no base64 character sets kBadBit.
struct DecodeTables {
  uint32_t d[4][256];
  constexpr DecodeTables() : d() {
    for (int t = 0; t < 4; ++t) {
      for (int i = 0; i < 256; ++i) {
        d[t][i] = kBadBit;
      }
      for (int i = 0; i < 64; ++i) {
        d[t][static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint32_t>(i) << (18 - 6 * t);
      }
    }
  }
};
constexpr DecodeTables kDecode;

// Two output characters for every 12-bit value: half the lookups of one per 6 bits.
template <typename T>
struct PairTable {
  T pair[4096][2];
  constexpr PairTable() : pair() {
    for (int i = 0; i < 4096; ++i) {
      pair[i][0] = static_cast<T>(kAlphabet[i >> 6]);
      pair[i][1] = static_cast<T>(kAlphabet[i & 63]);
    }
  }
};
template <typename T>
constexpr PairTable<T> kPairs;

template <typename T>
CStringT<T> Encode(const unsigned char* data, uint32_t count) {
  CStringT<T> out;
  if (!data || count == 0) {
    return out;
  }
  const size_t outLen = 4 * ((static_cast<size_t>(count) + 2) / 3);
  T* p = out.GetBufferSetLength(outLen);
  const auto& pairs = kPairs<T>.pair;
  uint32_t i = 0;
  for (; i + 3 <= count; i += 3) {
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    std::memcpy(p, pairs[v >> 12], 2 * sizeof(T));
    std::memcpy(p + 2, pairs[v & 0xFFF], 2 * sizeof(T));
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

// The shifted value of one unit at place t of a group; a unit above 0x7F is never a base64
// character (its low byte must not be looked up).
template <int t, typename T>
inline uint32_t Value(T c) {
  const auto u = static_cast<std::make_unsigned_t<T>>(c);
  if constexpr (sizeof(T) == 1) {
    return kDecode.d[t][u];
  } else {
    return u < 0x80 ? kDecode.d[t][u] : kBadBit;
  }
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
  unsigned char* o = out;
  const size_t fullGroups = pad ? n / 4 - 1 : n / 4;
  const T* q = s;
  for (size_t g = 0; g < fullGroups; ++g, q += 4) {
    const uint32_t v = Value<0>(q[0]) | Value<1>(q[1]) | Value<2>(q[2]) | Value<3>(q[3]);
    if (v & kBadBit) {
      std::free(out);
      return nullptr;
    }
    o[0] = static_cast<unsigned char>(v >> 16);
    o[1] = static_cast<unsigned char>(v >> 8);
    o[2] = static_cast<unsigned char>(v);
    o += 3;
  }
  if (pad) {
    // "=" ends the text: two values give one byte, three give two.
    const uint32_t v = Value<0>(q[0]) | Value<1>(q[1]) | (pad == 1 ? Value<2>(q[2]) : 0);
    if (v & kBadBit) {
      std::free(out);
      return nullptr;
    }
    *o++ = static_cast<unsigned char>(v >> 16);
    if (pad == 1) {
      *o++ = static_cast<unsigned char>(v >> 8);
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
