/*
 * Provides bounded copying, case-insensitive search, case mapping, wildcard matching, line
 * splitting and UTF-8 checks on raw character buffers, plus thin wrappers over the C heap. The
 * templates hold the logic, and the jvx_ functions choose the character type and forward to them.
 * In the search and case-mapping helpers a range stops at its end pointer or at the first zero
 * character, whichever comes first, and a null end leaves only the zero to stop it.
 */
#include "jvxkit/JvxTextBuffer.h"

#include <cstdlib>

#include "string/StringCommon.h"

using Jvx::detail::AsciiLower;
using Jvx::detail::AsciiUpper;

namespace {

template <typename T>
size_t NCopy(T* dst, size_t dstSize, const T* src, size_t count) {
  if (dstSize == 0) {
    return 0;
  }
  size_t i = 0;
  if (src) {
    // One slot is held back for the terminator: with dstSize 4, "hello" is stored as "hel" and 3
    // is returned.
    for (; i < count && i + 1 < dstSize; ++i) {
      dst[i] = src[i];
      if (src[i] == T(0)) {
        // The terminator has just been copied, so i is already the length without it.
        return i;
      }
    }
  }
  // This also handles a null src, which leaves an empty string in dst.
  dst[i] = T(0);
  return i;
}

template <typename T>
size_t NCat(T* dst, size_t dstSize, const T* src, size_t count) {
  if (dstSize == 0) {
    return 0;
  }
  size_t len = 0;
  // The scan stops at the last slot, so a dst without a terminator is never read past its size and
  // gets one written there.
  while (len + 1 < dstSize && dst[len] != T(0)) {
    ++len;
  }
  // count limits the characters taken from src, not the total size. Appending "cdef" to "ab" in a
  // buffer of 5 stops at "abcd" and returns 4.
  for (size_t j = 0; src && j < count && len + 1 < dstSize && src[j] != T(0); ++j) {
    dst[len++] = src[j];
  }
  dst[len] = T(0);
  return len;
}

template <typename T>
inline bool Inside(const T* p, const T* end) {
  // The end test runs before the dereference, so the character at end is never read.
  return (!end || p < end) && *p != T(0);
}

template <typename T>
const T* ChrI(const T* begin, const T* end, T ch) {
  // A zero cannot be searched for, because it is what ends the range.
  if (ch == T(0) || !begin) {
    return nullptr;
  }
  const T lc = AsciiLower(ch);
  for (const T* p = begin; Inside(p, end); ++p) {
    if (AsciiLower(*p) == lc) {
      return p;
    }
  }
  return nullptr;
}

template <typename T>
const T* RChrI(const T* begin, const T* end, T ch) {
  if (ch == T(0) || !begin) {
    return nullptr;
  }
  const T lc = AsciiLower(ch);
  const T* found = nullptr;
  // The scan runs forward even for the last match, since with a null end the range's length is not
  // known beforehand. Each hit replaces the earlier one.
  for (const T* p = begin; Inside(p, end); ++p) {
    if (AsciiLower(*p) == lc) {
      found = p;
    }
  }
  return found;
}

template <typename T>
const T* StrI(const T* begin, const T* end, const T* text) {
  if (!begin || !text) {
    return nullptr;
  }
  // Empty text matches at begin, even when the range itself is empty.
  if (*text == T(0)) {
    return begin;
  }
  for (const T* p = begin; Inside(p, end); ++p) {
    size_t k = 0;
    // Rechecking the range at p + k stops a partial match from running past its end; text[k] is
    // then still nonzero and the candidate fails.
    while (text[k] != T(0) && Inside(p + k, end) && AsciiLower(p[k]) == AsciiLower(text[k])) {
      ++k;
    }
    if (text[k] == T(0)) {
      return p;
    }
  }
  return nullptr;
}

template <typename T, typename F>
void MapRange(T* begin, T* end, F f) {
  if (!begin) {
    return;
  }
  for (T* p = begin; (!end || p < end) && *p != T(0); ++p) {
    *p = f(*p);
  }
}

// One alternative [pat, patEnd) against the whole text. '*' backtracks only to the last star,
// which decides the same as trying every split but in linear steps per star.
template <typename T>
bool MatchOne(const T* text, const T* pat, const T* patEnd, bool caseSensitive) {
  auto same = [caseSensitive](T a, T b) {
    return caseSensitive ? a == b : AsciiLower(a) == AsciiLower(b);
  };
  const T* starPat = nullptr;
  const T* starText = nullptr;
  while (true) {
    // A star first stands for no characters. Both positions just after it are saved so that a
    // later mismatch can return here. Since stars are consumed before the end test, "ab*" also
    // matches "ab".
    if (pat < patEnd && *pat == T('*')) {
      starPat = ++pat;
      starText = text;
      continue;
    }
    if (*text == T(0) && pat == patEnd) {
      return true;
    }
    if (*text != T(0) && pat < patEnd && (*pat == T('?') || same(*pat, *text))) {
      ++text;
      ++pat;
      continue;
    }
    // On a mismatch the last star absorbs one more character and the pattern resumes behind it.
    // For "*ab" against "aab", the second 'a' fails against 'b', the star takes the first 'a', and
    // "ab" then matches. Once starText reaches the terminator there is nothing left to absorb.
    if (starPat && *starText != T(0)) {
      pat = starPat;
      text = ++starText;
      continue;
    }
    return false;
  }
}

template <typename T>
int Match(const T* text, const T* pattern, T sep, int caseSensitive) {
  if (!text || !pattern) {
    return 0;
  }
  const T* alt = pattern;
  while (true) {
    const T* altEnd = alt;
    // A zero sep turns splitting off and the whole pattern is one alternative. With sep ';',
    // "*.txt;*.log" is tried as two patterns from left to right, and the first match wins.
    while (*altEnd != T(0) && (sep == T(0) || *altEnd != sep)) {
      ++altEnd;
    }
    if (MatchOne(text, alt, altEnd, caseSensitive != 0)) {
      return 1;
    }
    if (*altEnd == T(0)) {
      return 0;
    }
    // A separator at the very end leaves an empty last alternative, which matches only empty text.
    alt = altEnd + 1;
  }
}

// The result is the offset to pass in for the next line, and 0 means there is none. For "a\r\nb",
// offset 0 gives "a" and returns 3, offset 3 gives "b" and returns 4, and offset 4 returns 0. The
// line never includes its break characters.
template <typename T>
size_t SplitLine(Jvx::CStrRangeT<T> range, size_t offset, Jvx::CStrRangeT<T>& line) {
  if (!range.begin || range.end <= range.begin) {
    return 0;
  }
  const size_t len = static_cast<size_t>(range.end - range.begin);
  if (offset >= len) {
    return 0;
  }
  const T* start = range.begin + offset;
  if (*start == T(0)) {
    line = {start, start};
    return offset;
  }
  for (const T* p = start; p < range.end; ++p) {
    if (*p == T('\r') || *p == T('\n')) {
      line = {start, p};
      const T* next = p + 1;
      // "\r\n" counts as one break, while a lone '\r' or '\n' is a break by itself. The bound is
      // checked before next is read.
      if (*p == T('\r') && next < range.end && *next == T('\n')) {
        ++next;
      }
      return static_cast<size_t>(next - range.begin);
    }
  }
  line = {start, range.end};
  return len;
}

template <typename T>
size_t SplitLine(const T* text, RANGE range, RANGE& line) {
  // The indices are signed, so a negative start is refused before it is used on text.
  if (!text || range.iStart < 0 || range.iStart >= range.iLimit || text[range.iStart] == T(0)) {
    return 0;
  }
  int32_t i = range.iStart;
  for (; i < range.iLimit && text[i] != T(0); ++i) {
    if (text[i] == T('\r') || text[i] == T('\n')) {
      int32_t next = i + 1;
      if (text[i] == T('\r') && next < range.iLimit && text[next] == T('\n')) {
        ++next;
      }
      line = {i, range.iLimit};
      // The returned value is an index into text, not a distance from range.iStart.
      return static_cast<size_t>(next);
    }
  }
  line = {i, range.iLimit};
  return static_cast<size_t>(i);
}

}  // namespace

extern "C" {

size_t jvx_astr_ncpy(char* dst, size_t dstSize, const char* src, size_t count) {
  return NCopy(dst, dstSize, src, count);
}
size_t jvx_wstr_ncpy(char16_t* dst, size_t dstSize, const char16_t* src, size_t count) {
  return NCopy(dst, dstSize, src, count);
}
size_t jvx_astr_ncat(char* dst, size_t dstSize, const char* src, size_t count) {
  return NCat(dst, dstSize, src, count);
}
size_t jvx_wstr_ncat(char16_t* dst, size_t dstSize, const char16_t* src, size_t count) {
  return NCat(dst, dstSize, src, count);
}

const char* jvx_astr_chri(const char* begin, const char* end, char ch) {
  return ChrI(begin, end, ch);
}
const char16_t* jvx_wstr_chri(const char16_t* begin, const char16_t* end, char16_t ch) {
  return ChrI(begin, end, ch);
}
const char* jvx_astr_rchri(const char* begin, const char* end, char ch) {
  return RChrI(begin, end, ch);
}
const char16_t* jvx_wstr_rchri(const char16_t* begin, const char16_t* end, char16_t ch) {
  return RChrI(begin, end, ch);
}
const char* jvx_astr_stri(const char* begin, const char* end, const char* text) {
  return StrI(begin, end, text);
}
const char16_t* jvx_wstr_stri(const char16_t* begin, const char16_t* end, const char16_t* text) {
  return StrI(begin, end, text);
}

void jvx_astr_lwr(char* begin, char* end) {
  MapRange(begin, end, AsciiLower<char>);
}
void jvx_wstr_lwr(char16_t* begin, char16_t* end) {
  MapRange(begin, end, AsciiLower<char16_t>);
}
void jvx_astr_upr(char* begin, char* end) {
  MapRange(begin, end, AsciiUpper<char>);
}
void jvx_wstr_upr(char16_t* begin, char16_t* end) {
  MapRange(begin, end, AsciiUpper<char16_t>);
}

}  // extern "C"

int jvx_astr_match(const char* text, const char* pattern, char sep, int caseSensitive) {
  return Match(text, pattern, sep, caseSensitive);
}
int jvx_wstr_match(const char16_t* text, const char16_t* pattern, char16_t sep, int caseSensitive) {
  return Match(text, pattern, sep, caseSensitive);
}

// Takes the sequence length from the lead byte alone: 0xE2 masked with 0xF0 is 0xE0, hence 3.
// Following bytes are only checked for being nonzero, so this is a way to step through text, while
// IsValidateUTF8 does the strict check. Zero is returned for a terminator, a byte that cannot
// lead, or a sequence longer than avail.
size_t jvx_str_u8extent(const char* p, size_t avail) {
  if (!p || avail == 0) {
    return 0;
  }
  const unsigned char b = static_cast<unsigned char>(p[0]);
  size_t n;
  if (b < 0x80) {
    return b != 0 ? 1 : 0;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
  } else {
    return 0;
  }
  if (avail < n) {
    return 0;
  }
  // Stopping at the first zero keeps the loop from reading beyond the end of a terminated string.
  for (size_t k = 1; k < n; ++k) {
    if (p[k] == 0) {
      return 0;
    }
  }
  return n;
}

size_t jvx_range_spliteline(const char* text, RANGE range, RANGE& line) {
  return SplitLine(text, range, line);
}
size_t jvx_range_spliteline(const char16_t* text, RANGE range, RANGE& line) {
  return SplitLine(text, range, line);
}
size_t jvx_range_spliteline(Jvx::CStrRangeT<char> range,
                            size_t offset,
                            Jvx::CStrRangeT<char>& line) {
  return SplitLine(range, offset, line);
}
size_t jvx_range_spliteline(Jvx::CStrRangeT<char16_t> range,
                            size_t offset,
                            Jvx::CStrRangeT<char16_t>& line) {
  return SplitLine(range, offset, line);
}

void* jvx_mem_alloc(size_t size) {
  return std::malloc(size);
}
// When this fails it returns null and the old block stays valid, so the caller must keep p until
// the result has been checked.
void* jvx_mem_realloc(void* p, size_t size) {
  return std::realloc(p, size);
}
void jvx_mem_free(void* p) {
  std::free(p);
}

namespace Jvx {

// Walks the string one sequence at a time by its stored length, so an embedded zero passes as
// ASCII. An empty string is valid.
bool IsValidateUTF8(const CStringT<char>& s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
  const size_t n = s.GetLength();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) {
        // A smaller second byte would encode a value below U+0800, which has a shorter form.
        lo = 0xA0;
      } else if (b == 0xED) {
        // A larger second byte would encode the surrogates U+D800 to U+DFFF, which UTF-8 forbids.
        hi = 0x9F;
      }
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) {
        // A smaller second byte would encode a value below U+10000, again an overlong form.
        lo = 0x90;
      } else if (b == 0xF4) {
        // A larger second byte would go beyond U+10FFFF, the last code point.
        hi = 0x8F;
      }
    } else {
      return false;
    }
    // The remaining length is tested first, so a truncated sequence fails before its missing bytes
    // are read.
    if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) {
      return false;
    }
    for (size_t k = 2; k < len; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) {
        return false;
      }
    }
    i += len;
  }
  return true;
}

}  // namespace Jvx
