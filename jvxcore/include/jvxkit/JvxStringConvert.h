#pragma once
// Code-page conversions: the jvx_str_convert buffer functions and the converter strings
// Jvx::A2BT (UTF-8 <-> UTF-16) and Jvx::A2Jvx (UTF-8 -> ANSI). Code pages are the Windows ones:
// 0 is the ANSI code page, 65001 UTF-8. Narrowing to the ANSI code page never uses best-fit
// look-alikes: what the page lacks becomes its default character.

#include <cstddef>
#include <string>
#include <type_traits>

#include <win/types.h>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

// Counts are of units written, without a terminating NUL. A source count of npos (all bits)
// converts up to and including the source's NUL. A destination too small receives as much of
// the text as fits (whole characters); a size of 0 writes nothing and gives 0, as does a code
// page the system lacks.
JVXCORE_API size_t
jvx_str_convert(UINT codePage, char* dst, size_t dstSize, const char16_t* src, size_t srcCount);
JVXCORE_API size_t
jvx_str_convert(UINT codePage, char16_t* dst, size_t dstSize, const char* src, size_t srcCount);
JVXCORE_API size_t jvx_str_convert(UINT dstCodePage,
                                   char* dst,
                                   size_t dstSize,
                                   UINT srcCodePage,
                                   const char* src,
                                   size_t srcCount);

// Whether the UTF-8 conversions take the steps of the processor's vector extensions where it
// has them (the default); the portable steps give the same text. Gives the previous choice, so
// that a test of both can put it back.
JVXCORE_API bool jvx_str_convert_processor_steps(bool bUse);

// WideCharToMultiByte with flags 0: best-fit mapping allowed, for the callers that want it.
JVXCORE_API int WideCharToMultiByteBestFit(UINT codePage,
                                           const char16_t* src,
                                           int srcCount,
                                           char* dst,
                                           int dstSize,
                                           const char* defaultChar,
                                           BOOL* usedDefaultChar);

namespace Jvx {

// A string of unit type D made, by construction, from text of unit type S in code page CP
// (A2BT<65001, char, char16_t>: UTF-8 to UTF-16; A2BT<65001, char16_t, char>: UTF-16 to UTF-8).
// A null pointer gives the empty string.
template <UINT CP, typename S, typename D>
class A2BT : public CStringT<D> {
  static_assert(!std::is_same_v<S, D>, "a converter changes the width");

 public:
  A2BT(const S* s) {
    if (s) {
      Convert(s, std::char_traits<S>::length(s));
    }
  }
  A2BT(const S* s, size_t n) {
    if (s) {
      Convert(s, n);
    }
  }
  A2BT(const CStringT<S>& s) { Convert(s.c_str(), s.GetLength()); }
  A2BT(const std::basic_string<S>& s) { Convert(s.data(), s.size()); }

 private:
  void Convert(const S* s, size_t n) {
    if (n == 0) {
      return;
    }
    // The worst case is reserved up front (one unit per byte, four bytes per unit), so that no
    // size query is needed; the length is then cut to what was written.
    const size_t room = std::is_same_v<D, char16_t> ? n : 4 * n;
    D* buffer = this->GetBuffer(room);
    this->SetLength(jvx_str_convert(CP, buffer, room, s, n));
  }
};

// Narrow text between two code pages (A2Jvx<65001, 0>: UTF-8 to the ANSI code page).
template <UINT SRC, UINT DST>
class A2Jvx : public CStringT<char> {
 public:
  A2Jvx(const std::string& s) { Convert(s.data(), s.size()); }
  A2Jvx(const char* s) {
    if (s) {
      Convert(s, std::char_traits<char>::length(s));
    }
  }
  A2Jvx(const CStringT<char>& s) { Convert(s.c_str(), s.GetLength()); }

 private:
  void Convert(const char* s, size_t n) {
    if (n == 0) {
      return;
    }
    char* buffer = this->GetBuffer(4 * n);
    this->SetLength(jvx_str_convert(DST, buffer, 4 * n, SRC, s, n));
  }
};

typedef A2BT<65001, char, char16_t> CUtf8ToWide;
typedef A2BT<65001, char16_t, char> CWideToUtf8;

}  // namespace Jvx
