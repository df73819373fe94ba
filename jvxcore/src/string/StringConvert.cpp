#include "jvxkit/JvxStringConvert.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "jvxkit/JvxMemory.h"
#include "string/StringCommon.h"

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
    const Stop stop =
        FastUtf16ToUtf8(src, n, reinterpret_cast<unsigned char*>(dst), cap, used, written);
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
    const Stop stop =
        FastUtf8ToUtf16(reinterpret_cast<const unsigned char*>(src), n, dst, cap, used, written);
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
