#include "jvxkit/JvxStringConvert.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jvxkit/JvxMemory.h"
#include "string/StringCommon.h"

// The block steps are kept inline in each of their callers, which the processor's own steps
// compile for the extensions they take.
#if defined(__GNUC__)
#define JVX_ALWAYS_INLINE __attribute__((always_inline))
#else
#define JVX_ALWAYS_INLINE
#endif

namespace {

constexpr size_t kNpos = static_cast<size_t>(-1);
constexpr size_t kMaxBytes = 2147483647;  // the system's int range, in bytes
constexpr size_t kMaxUnits = 1073741823;  // ... and in UTF-16 units

inline int SystemCount(size_t n) {
  return n == kNpos ? -1 : static_cast<int>(std::min(n, kMaxBytes));
}

template <typename T>
inline size_t UnitsBeforeNul(const T* p, size_t max) {
  size_t n = 0;
  while (n < max && p[n] != T(0)) {
    ++n;
  }
  return n;
}

// UTF-8 is converted here as far as the text is well-formed and fits: the system's converter
// gives the same units for well-formed text, and it is left the rest (ill-formed sequences and
// their replacement characters, and texts that do not fit). The split always falls on a
// character boundary, where a UTF-8 decoder holds no state.
enum class Stop { kDone, kIllFormed, kFull };

Stop FastUtf8ToUtf16(const unsigned char* s,
                     size_t n,
                     char16_t* d,
                     size_t cap,
                     size_t& used,
                     size_t& written) {
  size_t i = 0;
  size_t o = 0;
  Stop stop = Stop::kDone;
  while (i < n) {
    // Eight ASCII bytes at a time, tried only where ASCII text goes on.
    if (s[i] < 0x80 && n - i >= 8 && cap - o >= 8) {
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        for (int k = 0; k < 8; ++k) {
          d[o + k] = s[i + k];
        }
        i += 8;
        o += 8;
        continue;
      }
    }
    const unsigned b = s[i];
    if (b < 0x80) {
      if (o == cap) {
        stop = Stop::kFull;
        break;
      }
      d[o++] = static_cast<char16_t>(b);
      ++i;
      continue;
    }
    size_t len;
    unsigned lo = 0x80, hi = 0xBF;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      cp = b & 0x0F;
      lo = b == 0xE0 ? 0xA0 : 0x80;
      hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      cp = b & 0x07;
      lo = b == 0xF0 ? 0x90 : 0x80;
      hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      stop = Stop::kIllFormed;
      break;
    }
    if (n - i < len || s[i + 1] < lo || s[i + 1] > hi) {
      stop = Stop::kIllFormed;
      break;
    }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      const unsigned c = s[i + k];
      if (k > 1 && (c < 0x80 || c > 0xBF)) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      stop = Stop::kIllFormed;
      break;
    }
    const size_t units = cp >= 0x10000 ? 2 : 1;
    if (cap - o < units) {
      stop = Stop::kFull;
      break;
    }
    if (units == 2) {
      cp -= 0x10000;
      d[o++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      d[o++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      d[o++] = static_cast<char16_t>(cp);
    }
    i += len;
  }
  used = i;
  written = o;
  return stop;
}

Stop FastUtf16ToUtf8(const char16_t* s,
                     size_t n,
                     unsigned char* d,
                     size_t cap,
                     size_t& used,
                     size_t& written) {
  size_t i = 0;
  size_t o = 0;
  Stop stop = Stop::kDone;
  while (i < n) {
    // Four ASCII units at a time, tried only where ASCII text goes on.
    if (s[i] < 0x80 && n - i >= 4 && cap - o >= 4) {
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if ((w & 0xFF80FF80FF80FF80ull) == 0) {
        for (int k = 0; k < 4; ++k) {
          d[o + k] = static_cast<unsigned char>(s[i + k]);
        }
        i += 4;
        o += 4;
        continue;
      }
    }
    uint32_t c = s[i];
    size_t take = 1;
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c >= 0xDC00 || i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) {
        stop = Stop::kIllFormed;  // a lone surrogate
        break;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      take = 2;
    }
    const size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    if (cap - o < bytes) {
      stop = Stop::kFull;
      break;
    }
    switch (bytes) {
      case 1:
        d[o++] = static_cast<unsigned char>(c);
        break;
      case 2:
        d[o++] = static_cast<unsigned char>(0xC0 | (c >> 6));
        d[o++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        break;
      case 3:
        d[o++] = static_cast<unsigned char>(0xE0 | (c >> 12));
        d[o++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        d[o++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        break;
      default:
        d[o++] = static_cast<unsigned char>(0xF0 | (c >> 18));
        d[o++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        d[o++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        d[o++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        break;
    }
    i += take;
  }
  used = i;
  written = o;
  return stop;
}

// The same two conversions where the destination holds the worst case (a unit per byte, three
// bytes per unit), as the converters always give it: no step looks at the room left. Blocks of
// ASCII, and towards UTF-8 blocks of units below U+0800, go without a branch per character;
// runs of CJK characters go two per step. Each stops at the first byte or unit that the loops
// above stop at, so the system is left exactly the same rest.
//
// Some steps store more than they give (a block of ASCII widened whole where it ends early, two
// bytes for an ASCII unit, eight bytes for two CJK characters), and what follows writes those
// places again. Such steps run only where at least 64 bytes or 16 units (4 for the CJK step)
// remain: every four bytes give at least one unit and every unit at least one byte, also where
// the system converts an ill-formed rest, so nothing is left written past the text.
constexpr ptrdiff_t kBlockGuard = 64;

inline uint64_t Load64(const void* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline void Store16(void* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}

inline void Store64(void* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}

// A unit below U+0800 as its one or two bytes; two are always stored.
inline unsigned char* PutUpTo2(unsigned char* o, uint32_t u) {
  const bool one = u < 0x80;
  const uint32_t two = (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8);
  Store16(o, static_cast<uint16_t>(one ? u : two));
  return o + (one ? 1 : 2);
}

// The three bytes of a unit from U+0800 on, first byte lowest.
inline uint32_t Utf8Of3(uint32_t c) {
  return (0xE0 | (c >> 12)) | ((0x80 | ((c >> 6) & 0x3F)) << 8) | ((0x80 | (c & 0x3F)) << 16);
}

// The number of ASCII bytes at the start of 16 bytes, and the 16 widened into d.
inline unsigned WidenAscii16(const unsigned char* s, char16_t* d) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
  const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
  return high == 0 ? 16u : static_cast<unsigned>(std::countr_zero(high));
#else
  for (int k = 0; k < 16; ++k) {
    d[k] = s[k];
  }
  for (unsigned k = 0; k < 16; ++k) {
    if (s[k] >= 0x80) {
      return k;
    }
  }
  return 16;
#endif
}

#if defined(__SSE2__)
// The units of v whose bits in keep (the first unit lowest) are set, one after another at q.
template <int... J>
inline void PutKeptUnits(char16_t*& q, __m128i v, unsigned keep, std::integer_sequence<int, J...>) {
  ((*q = static_cast<char16_t>(_mm_extract_epi16(v, J)), q += (keep >> J) & 1), ...);
}

inline void PutKept(char16_t*& q, __m128i v, unsigned keep) {
  PutKeptUnits(q, v, keep, std::make_integer_sequence<int, 8>());
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define JVX_CONVERT_SHUFFLES 1
#include <tmmintrin.h>

// For each pattern of eight units to keep, the byte shuffle that puts them one after another,
// and how many they are.
struct KeptShuffles {
  alignas(16) unsigned char bytes[256][16];
  unsigned char count[256];
};

constexpr KeptShuffles MakeKeptShuffles() {
  KeptShuffles t{};
  for (unsigned keep = 0; keep < 256; ++keep) {
    unsigned k = 0;
    for (unsigned j = 0; j < 8; ++j) {
      if ((keep >> j) & 1) {
        t.bytes[keep][2 * k] = static_cast<unsigned char>(2 * j);
        t.bytes[keep][2 * k + 1] = static_cast<unsigned char>(2 * j + 1);
        ++k;
      }
    }
    for (unsigned b = 2 * k; b < 16; ++b) {
      t.bytes[keep][b] = 0x80;  // a zero byte
    }
    t.count[keep] = static_cast<unsigned char>(k);
  }
  return t;
}

constexpr KeptShuffles kKeptShuffles = MakeKeptShuffles();

// PutKept in one shuffle and one store of all eight places (the kept units first).
__attribute__((target("ssse3"))) inline void PutKeptShuffled(char16_t*& q,
                                                             __m128i v,
                                                             unsigned keep) {
  keep &= 0xFF;
  const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(kKeptShuffles.bytes[keep]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_shuffle_epi8(v, order));
  q += kKeptShuffles.count[keep];
}
#endif
#endif

// Sixteen bytes of ASCII and well-formed two-byte characters (a lead cut off at the end is left
// to the next step) decoded without a branch per character: every byte gives its unit, a lead
// with the byte after it, and the units of continuation bytes are written over. False, with
// nothing given, when the bytes hold anything else. With kShuffled the units are put with the
// processor's byte shuffle, which the caller has made sure it has.
template <bool kShuffled>
JVX_ALWAYS_INLINE inline bool TwoByteBlock16(const unsigned char*& p, char16_t*& o) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65)),
                                     _mm_cmplt_epi8(v, zero));  // 0xC0 to 0xFF
  const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
  if (high == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
    p += 16;
    o += 16;
    return true;
  }
  const unsigned leads = static_cast<unsigned>(_mm_movemask_epi8(lead));
  const unsigned longer =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-33)))) & high;
  const unsigned overlong = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFE))),
                                       _mm_set1_epi8(static_cast<char>(0xC0)))));
  const unsigned follow = high & ~leads;
  if ((longer | overlong) != 0 || follow != ((leads << 1) & 0xFFFF)) {
    return false;
  }
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const auto half = [&](__m128i b, __m128i n, __m128i m) {
    const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6),
                                     _mm_and_si128(n, _mm_set1_epi16(0x3F)));
    return _mm_or_si128(_mm_and_si128(m, two), _mm_andnot_si128(m, b));
  };
  const __m128i low = half(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(next, zero),
                           _mm_unpacklo_epi8(lead, lead));
  const __m128i high16 = half(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(next, zero),
                              _mm_unpackhi_epi8(lead, lead));
  const unsigned count = (leads & 0x8000) != 0 ? 15 : 16;
  const unsigned keep = ~follow & ((1u << count) - 1);
  // The units are taken out of the registers, not through memory: a copy on the stack would
  // be read back right after the stores into the text, and where the two share their place in
  // a page the processor may take the loads to wait for those stores.
  char16_t* q = o;
#if defined(JVX_CONVERT_SHUFFLES)
  if constexpr (kShuffled) {
    PutKeptShuffled(q, low, keep);
    PutKeptShuffled(q, high16, keep >> 8);
  } else
#endif
  {
    PutKept(q, low, keep);
    PutKept(q, high16, keep >> 8);
  }
  o = q;
  p += count;
  return true;
#else
  (void)p;
  (void)o;
  return false;
#endif
}

// Of 8 units, the ones from limit (a power of two) on: two bits per unit, the first unit lowest.
inline unsigned UnitsFrom(const char16_t* s, unsigned limit) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(-limit)));
  const __m128i below = _mm_cmpeq_epi16(high, _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_epi8(below)) & 0xFFFFu;
#else
  unsigned mask = 0;
  for (unsigned k = 0; k < 8; ++k) {
    if (s[k] >= limit) {
      mask |= 3u << (2 * k);
    }
  }
  return mask;
#endif
}

// Eight units that are all of three bytes in UTF-8 (U+0800 on, no surrogate) put into d as
// 24 bytes, with one more stored; false, writing nothing, for any other unit among them.
inline bool ThreeByteUnits8(const char16_t* s, unsigned char* d) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i top = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xF800)));
  const __m128i other =
      _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()),
                   _mm_cmpeq_epi16(top, _mm_set1_epi16(static_cast<short>(0xD800))));
  if (_mm_movemask_epi8(other) != 0) {
    return false;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i six = _mm_set1_epi32(0x3F);
  for (int half = 0; half < 2; ++half) {
    const __m128i x = half == 0 ? _mm_unpacklo_epi16(v, zero) : _mm_unpackhi_epi16(v, zero);
    const __m128i b0 = _mm_or_si128(_mm_srli_epi32(x, 12), _mm_set1_epi32(0xE0));
    const __m128i b1 = _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(x, 6), six), 8);
    const __m128i b2 = _mm_slli_epi32(_mm_and_si128(x, six), 16);
    __m128i w = _mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, _mm_set1_epi32(0x808000)));
    for (int k = 0; k < 4; ++k) {
      const auto bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(w));
      std::memcpy(d, &bytes, 4);
      d += 3;
      w = _mm_srli_si128(w, 4);
    }
  }
  return true;
#else
  for (int k = 0; k < 8; ++k) {
    if (s[k] < 0x800 || s[k] - 0xD800u < 0x800) {
      return false;
    }
  }
  for (int k = 0; k < 8; ++k) {
    const uint32_t bytes = Utf8Of3(s[k]);
    std::memcpy(d + 3 * k, &bytes, 4);
  }
  return true;
#endif
}

// Eight ASCII units narrowed into d.
inline void NarrowAscii8(const char16_t* s, unsigned char* d) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
#else
  for (int k = 0; k < 8; ++k) {
    d[k] = static_cast<unsigned char>(s[k]);
  }
#endif
}

template <bool kShuffled>
JVX_ALWAYS_INLINE inline Stop RoomyUtf8ToUtf16Steps(const unsigned char* s,
                                                    size_t n,
                                                    char16_t* d,
                                                    size_t& used,
                                                    size_t& written) {
  const unsigned char* p = s;
  const unsigned char* const end = s + n;
  char16_t* o = d;
  Stop stop = Stop::kDone;
  while (p < end && stop == Stop::kDone) {
    const unsigned char* plainEnd = end;
    if (end - p >= kBlockGuard) {
      if (TwoByteBlock16<kShuffled>(p, o)) {
        continue;
      }
      const unsigned k = WidenAscii16(p, o);
      p += k;
      o += k;
      if (k == 16) {
        continue;
      }
      // Other characters after the ASCII: the next 32 bytes go the plain way, one character
      // at a time, where a text of mixed characters branches more cheaply than it is sorted
      // into blocks.
      plainEnd = std::min(p + 32, end);
    }
    while (p < plainEnd) {
      unsigned b = *p;
      if (b < 0x80) {
        *o++ = static_cast<char16_t>(b);
        ++p;
        continue;
      }
      if (b < 0xE0) {
        if (b < 0xC2 || end - p < 2) {
          stop = Stop::kIllFormed;
          break;
        }
        const unsigned c1 = p[1] ^ 0x80u;
        if (c1 > 0x3F) {
          stop = Stop::kIllFormed;
          break;
        }
        *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | c1);
        p += 2;
        continue;
      }
      if (b < 0xF0) {
        // Two characters of three bytes per load while the run goes on; a pair with an overlong
        // form or a surrogate leaves the first of them to the single step, which stops on it.
        if constexpr (std::endian::native == std::endian::little) {
          while (end - p >= 8) {
            const uint64_t w = Load64(p);
            if ((w & 0x0000C0C0F0C0C0F0ull) != 0x00008080E08080E0ull) {
              break;
            }
            const auto c0 = static_cast<uint32_t>(((w & 0x0F) << 12) | ((w >> 2) & 0x0FC0) |
                                                  ((w >> 16) & 0x3F));
            const auto c1 = static_cast<uint32_t>(((w >> 12) & 0xF000) | ((w >> 26) & 0x0FC0) |
                                                  ((w >> 40) & 0x3F));
            if (c0 < 0x800 || c1 < 0x800 || c0 - 0xD800 < 0x800 || c1 - 0xD800 < 0x800) {
              break;
            }
            o[0] = static_cast<char16_t>(c0);
            o[1] = static_cast<char16_t>(c1);
            o += 2;
            p += 6;
          }
          if (p == end || *p < 0xE0 || *p >= 0xF0) {
            continue;
          }
          b = *p;
        }
        if (end - p < 3) {
          stop = Stop::kIllFormed;
          break;
        }
        const unsigned c1 = p[1] ^ 0x80u;
        const unsigned c2 = p[2] ^ 0x80u;
        const uint32_t cp = ((b & 0x0F) << 12) | (c1 << 6) | c2;
        if ((c1 | c2) > 0x3F || cp < 0x800 || cp - 0xD800 < 0x800) {
          stop = Stop::kIllFormed;
          break;
        }
        *o++ = static_cast<char16_t>(cp);
        p += 3;
        continue;
      }
      if (b > 0xF4 || end - p < 4) {
        stop = Stop::kIllFormed;
        break;
      }
      const unsigned c1 = p[1] ^ 0x80u;
      const unsigned c2 = p[2] ^ 0x80u;
      const unsigned c3 = p[3] ^ 0x80u;
      const uint32_t cp = ((b & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
      if ((c1 | c2 | c3) > 0x3F || cp < 0x10000 || cp > 0x10FFFF) {
        stop = Stop::kIllFormed;
        break;
      }
      o[0] = static_cast<char16_t>(0xD7C0 + (cp >> 10));
      o[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      o += 2;
      p += 4;
    }
  }
  used = static_cast<size_t>(p - s);
  written = static_cast<size_t>(o - d);
  return stop;
}

Stop RoomyUtf8ToUtf16Plain(const unsigned char* s,
                           size_t n,
                           char16_t* d,
                           size_t& used,
                           size_t& written) {
  return RoomyUtf8ToUtf16Steps<false>(s, n, d, used, written);
}

#if defined(JVX_CONVERT_SHUFFLES)
__attribute__((target("ssse3"))) Stop RoomyUtf8ToUtf16Shuffled(const unsigned char* s,
                                                               size_t n,
                                                               char16_t* d,
                                                               size_t& used,
                                                               size_t& written) {
  return RoomyUtf8ToUtf16Steps<true>(s, n, d, used, written);
}
#endif

// Whether the processor's own steps may be taken (tests turn them off to check the others).
std::atomic<bool> g_bProcessorSteps{true};

Stop RoomyUtf8ToUtf16(const unsigned char* s,
                      size_t n,
                      char16_t* d,
                      size_t& used,
                      size_t& written) {
#if defined(JVX_CONVERT_SHUFFLES)
  static const bool bShuffles = __builtin_cpu_supports("ssse3");
  if (bShuffles && g_bProcessorSteps.load(std::memory_order_relaxed)) {
    return RoomyUtf8ToUtf16Shuffled(s, n, d, used, written);
  }
#endif
  return RoomyUtf8ToUtf16Plain(s, n, d, used, written);
}

Stop RoomyUtf16ToUtf8(const char16_t* s,
                      size_t n,
                      unsigned char* d,
                      size_t& used,
                      size_t& written) {
  const char16_t* p = s;
  const char16_t* const end = s + n;
  unsigned char* o = d;
  Stop stop = Stop::kDone;
  while (p < end && stop == Stop::kDone) {
    const char16_t* plainEnd = end;
    if (std::endian::native == std::endian::little && end - p >= kBlockGuard / 4) {
      // Eight units below U+0800 (ASCII and the alphabets of two bytes) without a branch per
      // unit: each stores two bytes and moves on by one or two.
      if (UnitsFrom(p, 0x80) == 0) {
        NarrowAscii8(p, o);
        p += 8;
        o += 8;
        continue;
      }
      if (UnitsFrom(p, 0x800) == 0) {
        for (unsigned j = 0; j < 8; ++j) {
          o = PutUpTo2(o, p[j]);
        }
        p += 8;
        continue;
      }
      // Longer characters among them: the next 32 units go the plain way, one by one, where a
      // text of mixed characters branches more cheaply than it is sorted into blocks.
      plainEnd = std::min(p + 32, end);
    }
    while (p < plainEnd) {
      const uint32_t c = *p;
      if (c < 0x80) {
        *o++ = static_cast<unsigned char>(c);
        ++p;
        continue;
      }
      if (c < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        o += 2;
        ++p;
        continue;
      }
      if (c - 0xD800 >= 0x800) {
        // Eight characters of three bytes per step while the run goes on, then two, stored
        // four and eight bytes at a time: the units that still follow write the rest again.
        if constexpr (std::endian::native == std::endian::little) {
          while (end - p >= kBlockGuard / 4 && ThreeByteUnits8(p, o)) {
            p += 8;
            o += 24;
          }
          while (end - p >= 4) {
            const uint32_t c0 = p[0];
            const uint32_t c1 = p[1];
            if (c0 < 0x800 || c1 < 0x800 || c0 - 0xD800 < 0x800 || c1 - 0xD800 < 0x800) {
              break;
            }
            Store64(o, uint64_t{Utf8Of3(c0)} | (uint64_t{Utf8Of3(c1)} << 24));
            o += 6;
            p += 2;
          }
          if (p == end || *p < 0x800 || *p - 0xD800u < 0x800) {
            continue;
          }
        }
        const uint32_t bytes = Utf8Of3(*p);
        o[0] = static_cast<unsigned char>(bytes);
        o[1] = static_cast<unsigned char>(bytes >> 8);
        o[2] = static_cast<unsigned char>(bytes >> 16);
        o += 3;
        ++p;
        continue;
      }
      if (c >= 0xDC00 || end - p < 2 || p[1] < 0xDC00 || p[1] > 0xDFFF) {
        stop = Stop::kIllFormed;  // a lone surrogate
        break;
      }
      const uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00u);
      o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      o += 4;
      p += 2;
    }
  }
  used = static_cast<size_t>(p - s);
  written = static_cast<size_t>(o - d);
  return stop;
}

// The conversions as the system does them, with the retries on a too-small destination.
size_t SystemToMultiByte(UINT cp, char* dst, size_t dstSize, const char16_t* src, size_t srcCount) {
  DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int size = static_cast<int>(std::min(dstSize, kMaxBytes));
  const int count = SystemCount(srcCount);
  const int r = WideCharToMultiByte(cp, flags, src, count, dst, size, nullptr, nullptr);
  if (r > 0) {
    return static_cast<size_t>(r) - (dst[r - 1] == '\0' ? 1 : 0);
  }
  const DWORD err = GetLastError();
  if (err == ERROR_INVALID_FLAGS) {
    flags = 0;
  } else if (err != ERROR_INSUFFICIENT_BUFFER) {
    return 0;
  }
  Jvx::jvx_memset_s(dst, dstSize, 0, dstSize);
  WideCharToMultiByte(cp, flags, src, count, dst, size, nullptr, nullptr);
  return UnitsBeforeNul(dst, static_cast<size_t>(size));
}

size_t SystemToWide(UINT cp, char16_t* dst, size_t dstSize, const char* src, size_t srcCount) {
  const int size = static_cast<int>(std::min(dstSize, kMaxUnits));
  const int count = SystemCount(srcCount);
  const int r = MultiByteToWideChar(cp, 0, src, count, dst, size);
  if (r > 0) {
    return static_cast<size_t>(r) - (dst[r - 1] == u'\0' ? 1 : 0);
  }
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return 0;
  }
  for (size_t i = 0; i < dstSize; ++i) {
    dst[i] = u'\0';
  }
  MultiByteToWideChar(cp, 0, src, count, dst, size);
  return UnitsBeforeNul(dst, static_cast<size_t>(size));
}

}  // namespace

size_t jvx_str_convert(UINT codePage,
                       char* dst,
                       size_t dstSize,
                       const char16_t* src,
                       size_t srcCount) {
  if (dstSize == 0 || !dst || !src) {
    return 0;
  }
  if (codePage == CP_UTF8 && srcCount != 0) {
    const size_t n = srcCount == kNpos ? std::char_traits<char16_t>::length(src) + 1 : srcCount;
    const size_t cap = std::min(dstSize, kMaxBytes);
    size_t used = 0, written = 0;
    unsigned char* const out = reinterpret_cast<unsigned char*>(dst);
    const Stop stop = cap / 3 >= n ? RoomyUtf16ToUtf8(src, n, out, used, written)
                                   : FastUtf16ToUtf8(src, n, out, cap, used, written);
    if (stop == Stop::kDone) {
      return written - (written > 0 && dst[written - 1] == '\0' ? 1 : 0);
    }
    if (stop == Stop::kIllFormed) {
      const int r =
          WideCharToMultiByte(CP_UTF8, 0, src + used, SystemCount(n - used), dst + written,
                              static_cast<int>(cap - written), nullptr, nullptr);
      if (r > 0) {
        const size_t total = written + static_cast<size_t>(r);
        return total - (dst[total - 1] == '\0' ? 1 : 0);
      }
    }
    // Too small, or the system refused the rest: the whole conversion the system's way.
  }
  return SystemToMultiByte(codePage, dst, dstSize, src, srcCount);
}

size_t jvx_str_convert(UINT codePage,
                       char16_t* dst,
                       size_t dstSize,
                       const char* src,
                       size_t srcCount) {
  if (dstSize == 0 || !dst || !src) {
    return 0;
  }
  if (codePage == CP_UTF8 && srcCount != 0) {
    const size_t n = srcCount == kNpos ? std::strlen(src) + 1 : srcCount;
    const size_t cap = std::min(dstSize, kMaxUnits);
    size_t used = 0, written = 0;
    const unsigned char* const in = reinterpret_cast<const unsigned char*>(src);
    const Stop stop = cap >= n ? RoomyUtf8ToUtf16(in, n, dst, used, written)
                               : FastUtf8ToUtf16(in, n, dst, cap, used, written);
    if (stop == Stop::kDone) {
      return written - (written > 0 && dst[written - 1] == u'\0' ? 1 : 0);
    }
    if (stop == Stop::kIllFormed) {
      const int r = MultiByteToWideChar(CP_UTF8, 0, src + used, SystemCount(n - used),
                                        dst + written, static_cast<int>(cap - written));
      if (r > 0) {
        const size_t total = written + static_cast<size_t>(r);
        return total - (dst[total - 1] == u'\0' ? 1 : 0);
      }
    }
  }
  return SystemToWide(codePage, dst, dstSize, src, srcCount);
}

size_t jvx_str_convert(UINT dstCodePage,
                       char* dst,
                       size_t dstSize,
                       UINT srcCodePage,
                       const char* src,
                       size_t srcCount) {
  if (dstSize == 0 || !dst || !src || srcCount == 0) {
    return 0;
  }
  // An open count would size the temporary to all of memory: take the text up to its NUL.
  if (srcCount == kNpos) {
    srcCount = std::strlen(src) + 1;
  }
  std::u16string wide(srcCount, u'\0');
  const size_t units = jvx_str_convert(srcCodePage, wide.data(), srcCount, src, srcCount);
  if (units == 0) {
    return 0;
  }
  return jvx_str_convert(dstCodePage, dst, dstSize, wide.data(), units);
}

bool jvx_str_convert_processor_steps(bool bUse) {
  return g_bProcessorSteps.exchange(bUse);
}

int WideCharToMultiByteBestFit(UINT codePage,
                               const char16_t* src,
                               int srcCount,
                               char* dst,
                               int dstSize,
                               const char* defaultChar,
                               BOOL* usedDefaultChar) {
  return WideCharToMultiByte(codePage, 0, src, srcCount, dst, dstSize, defaultChar,
                             usedDefaultChar);
}

namespace Jvx {

namespace {

template <typename T, typename S>
void SetConverted(CStringT<T>& target, size_t pos, const S* src, size_t n) {
  if (!src || n == 0) {
    return;
  }
  if (n == kNpos) {
    n = std::char_traits<S>::length(src);
    if (n == 0) {
      return;
    }
  }
  if constexpr (std::is_same_v<T, S>) {
    // The source may lie in the target's own buffer, which the resize can move.
    const std::basic_string<T> copy(src, n);
    target.resize(pos + n + 1);
    std::char_traits<T>::copy(target.GetData().data() + pos, copy.data(), n);
    target.SetLength(pos + n);
  } else if constexpr (std::is_same_v<T, char16_t>) {
    int size = MultiByteToWideChar(CP_ACP, 0, src, SystemCount(n), nullptr, 0);
    const size_t room = size > 0 ? static_cast<size_t>(size) : n;
    target.resize(pos + room + 1);
    const size_t done = jvx_str_convert(CP_ACP, target.GetData().data() + pos, room, src, n);
    target.SetLength(pos + done);
  } else {
    int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, src, SystemCount(n), nullptr, 0,
                                   nullptr, nullptr);
    const size_t room = size > 0 ? static_cast<size_t>(size) : 4 * n;
    target.resize(pos + room + 1);
    const size_t done = jvx_str_convert(CP_ACP, target.GetData().data() + pos, room, src, n);
    target.SetLength(pos + done);
  }
}

}  // namespace

void _cstring_set(CStringT<char>& target, size_t pos, const char* src, size_t n) {
  SetConverted(target, pos, src, n);
}
void _cstring_set(CStringT<char>& target, size_t pos, const char16_t* src, size_t n) {
  SetConverted(target, pos, src, n);
}
void _cstring_set(CStringT<char16_t>& target, size_t pos, const char* src, size_t n) {
  SetConverted(target, pos, src, n);
}
void _cstring_set(CStringT<char16_t>& target, size_t pos, const char16_t* src, size_t n) {
  SetConverted(target, pos, src, n);
}

}  // namespace Jvx
