#pragma once
// Character-buffer primitives: bounded copy and append, case-insensitive search, in-place case
// conversion, wildcard matching, UTF-8 checks, line splitting and the run-time heap wrappers.
// Each comes as jvx_astr_ (bytes) and jvx_wstr_ (UTF-16 units). A null end pointer means "up to
// the terminating NUL"; with an end pointer a function stops at the end or a NUL, whichever is
// first. Begin pointers (and search texts) must not be null unless a line says otherwise.

#include <cstddef>
#include <cstdint>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

// Buffer functions with plain, undecorated names.
extern "C" {
// Copies at most count units and at most dstSize - 1, stopping after a NUL of the source; the
// destination is always NUL-terminated. Returns the length now in the destination.
JVXCORE_API size_t jvx_astr_ncpy(char* dst, size_t dstSize, const char* src, size_t count);
JVXCORE_API size_t jvx_wstr_ncpy(char16_t* dst, size_t dstSize, const char16_t* src, size_t count);
// Appends at most count units after the text in dst, never past dst[dstSize - 1].
JVXCORE_API size_t jvx_astr_ncat(char* dst, size_t dstSize, const char* src, size_t count);
JVXCORE_API size_t jvx_wstr_ncat(char16_t* dst, size_t dstSize, const char16_t* src, size_t count);

// First / last unit equal to ch ignoring ASCII case; a NUL is never found.
JVXCORE_API const char* jvx_astr_chri(const char* begin, const char* end, char ch);
JVXCORE_API const char16_t* jvx_wstr_chri(const char16_t* begin, const char16_t* end, char16_t ch);
JVXCORE_API const char* jvx_astr_rchri(const char* begin, const char* end, char ch);
JVXCORE_API const char16_t* jvx_wstr_rchri(const char16_t* begin, const char16_t* end, char16_t ch);
// First occurrence of text ignoring ASCII case; an empty text is found at begin.
JVXCORE_API const char* jvx_astr_stri(const char* begin, const char* end, const char* text);
JVXCORE_API const char16_t* jvx_wstr_stri(const char16_t* begin,
                                          const char16_t* end,
                                          const char16_t* text);
// Last occurrence of text inside [begin, end), compared by the user's locale ignoring case.
JVXCORE_API const char* jvx_astr_rstri(const char* begin, const char* end, const char* text);
JVXCORE_API const char16_t* jvx_wstr_rstri(const char16_t* begin,
                                           const char16_t* end,
                                           const char16_t* text);

// ASCII case in place; every other unit stays.
JVXCORE_API void jvx_astr_lwr(char* begin, char* end);
JVXCORE_API void jvx_wstr_lwr(char16_t* begin, char16_t* end);
JVXCORE_API void jvx_astr_upr(char* begin, char* end);
JVXCORE_API void jvx_wstr_upr(char16_t* begin, char16_t* end);
// Full Unicode case mapping in place through the locale services; a null begin does nothing.
JVXCORE_API void jvx_wstr_lwr_unicode(char16_t* begin, char16_t* end);
JVXCORE_API void jvx_wstr_upr_unicode(char16_t* begin, char16_t* end);
}

// 1 when text matches one of the wildcard patterns separated by sep (* any run, ? one unit);
// caseSensitive 0 ignores ASCII case. An empty alternative matches only the empty text.
JVXCORE_API int jvx_astr_match(const char* text, const char* pattern, char sep, int caseSensitive);
JVXCORE_API int jvx_wstr_match(const char16_t* text,
                               const char16_t* pattern,
                               char16_t sep,
                               int caseSensitive);

// Byte length (1-4) of the UTF-8 character at p with avail bytes readable, or 0.
JVXCORE_API size_t jvx_str_u8extent(const char* p, size_t avail);

// A pair of 32-bit indices into a text: where scanning starts and the (exclusive) limit.
struct RANGE {
  int32_t iStart;
  int32_t iLimit;
};

namespace Jvx {
// A non-owning pair of unit pointers [begin, end).
template <typename T>
struct CStrRangeT {
  const T* begin = nullptr;
  const T* end = nullptr;
};
}  // namespace Jvx

// Line splitting. The range forms return the offset (from the range's begin) where the next
// line starts and set line to the line's text without its CR, LF or CR LF; 0 when offset is not
// inside the range. The index forms return the index after the line's end mark (or where a NUL
// or the limit stopped the scan) and store {end of the line's text, limit} in line.
JVXCORE_API size_t jvx_range_spliteline(const char* text, RANGE range, RANGE& line);
JVXCORE_API size_t jvx_range_spliteline(const char16_t* text, RANGE range, RANGE& line);
JVXCORE_API size_t jvx_range_spliteline(Jvx::CStrRangeT<char> range,
                                        size_t offset,
                                        Jvx::CStrRangeT<char>& line);
JVXCORE_API size_t jvx_range_spliteline(Jvx::CStrRangeT<char16_t> range,
                                        size_t offset,
                                        Jvx::CStrRangeT<char16_t>& line);

// The run-time heap, shared by every deliverable.
JVXCORE_API void* jvx_mem_alloc(size_t size);
JVXCORE_API void* jvx_mem_realloc(void* p, size_t size);
JVXCORE_API void jvx_mem_free(void* p);

namespace Jvx {
// Unicode case conversion of UTF-8 text into out; 1 when out is non-empty afterwards or the
// input was empty, else 0.
JVXCORE_API int jvx_astr_lower_unicode(const CStringT<char>& in, CStringT<char>& out);
JVXCORE_API int jvx_astr_upper_unicode(const CStringT<char>& in, CStringT<char>& out);
// Whether the whole content (by its length, NULs included) is well-formed UTF-8.
JVXCORE_API bool IsValidateUTF8(const CStringT<char>& s);
}  // namespace Jvx
