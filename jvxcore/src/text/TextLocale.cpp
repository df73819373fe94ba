// Character-buffer functions that use the locale services.

#include <windows.h>

#include <string>

#include "jvxkit/JvxStringConvert.h"
#include "jvxkit/JvxTextBuffer.h"

namespace {

inline int LocaleCompareN(const char* a, const char* b, int n) {
  // The comparison follows the user's locale, so the same two texts may compare differently on
  // another setup.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, n, b, n);
}
inline int LocaleCompareN(const char16_t* a, const char16_t* b, int n) {
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, n, b, n);
}

// Tries windows of exactly n characters from the back, so the first hit is the last occurrence.
// Text that the locale treats as equal but that has a different length is not found.
template <typename T>
const T* RStrI(const T* begin, const T* end, const T* text) {
  if (!begin || !text) {
    return nullptr;
  }
  if (!end) {
    end = begin + std::char_traits<T>::length(begin);
  }
  const size_t n = std::char_traits<T>::length(text);
  if (end < begin || static_cast<size_t>(end - begin) < n) {
    return nullptr;
  }
  // Empty text matches at end, the mirror of the forward search, which returns begin.
  if (n == 0) {
    return end;
  }
  // With 8 characters in the range and n = 3, the first window starts at offset 5.
  for (const T* p = end - n;; --p) {
    // CompareString returns 0 on failure, which differs from CSTR_EQUAL and so counts as no match.
    if (LocaleCompareN(p, text, static_cast<int>(n)) == CSTR_EQUAL) {
      return p;
    }
    if (p == begin) {
      return nullptr;
    }
  }
}

template <typename F>
void MapUnicode(char16_t* begin, char16_t* end, F f) {
  if (!begin) {
    return;
  }
  // With an end given, the whole span is mapped and a zero inside it does not stop the work. An
  // end before begin gives length 0 and nothing is changed.
  const size_t n = end ? (end > begin ? static_cast<size_t>(end - begin) : 0)
                       : std::char_traits<char16_t>::length(begin);
  if (n > 0) {
    f(begin, static_cast<DWORD>(n));
  }
}

// Maps case by way of UTF-16, because the Windows case functions cannot work on UTF-8 bytes.
// Returns 1 for empty input, and 0 when non-empty input leaves out empty.
int MapUtf8(const Jvx::CStringT<char>& in, Jvx::CStringT<char>& out, bool upper) {
  if (in.IsEmpty()) {
    out.clear();
    return 1;
  }
  // Converted before out is touched, so that in and out may be the same string.
  Jvx::A2BT<65001, char, char16_t> wide(in);
  out.clear();
  if (!wide.IsEmpty()) {
    // The length runs to the first zero, so only the text before an embedded zero has its case
    // changed.
    const DWORD n = static_cast<DWORD>(std::char_traits<char16_t>::length(wide.c_str()));
    if (upper) {
      CharUpperBuffW(wide.GetBuffer(), n);
    } else {
      CharLowerBuffW(wide.GetBuffer(), n);
    }
    out = Jvx::A2BT<65001, char16_t, char>(wide);
  }
  return out.IsEmpty() ? 0 : 1;
}

}  // namespace

extern "C" {

const char* jvx_astr_rstri(const char* begin, const char* end, const char* text) {
  return RStrI(begin, end, text);
}
const char16_t* jvx_wstr_rstri(const char16_t* begin, const char16_t* end, const char16_t* text) {
  return RStrI(begin, end, text);
}
void jvx_wstr_lwr_unicode(char16_t* begin, char16_t* end) {
  MapUnicode(begin, end, CharLowerBuffW);
}
void jvx_wstr_upr_unicode(char16_t* begin, char16_t* end) {
  MapUnicode(begin, end, CharUpperBuffW);
}

}  // extern "C"

namespace Jvx {

int jvx_astr_lower_unicode(const CStringT<char>& in, CStringT<char>& out) {
  return MapUtf8(in, out, false);
}
int jvx_astr_upper_unicode(const CStringT<char>& in, CStringT<char>& out) {
  return MapUtf8(in, out, true);
}

}  // namespace Jvx
