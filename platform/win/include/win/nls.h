/*
 * Declares the Win32 calls that turn text between byte encodings and UTF-16, compare and case-map
 * it, name the user's language and build messages from templates. The code page constants select
 * the encoding for the conversion calls, and the locale constants and macros make the LCID that
 * the locale-aware comparisons take. FormatMessage ties in win/memory.h, because a message it
 * allocates itself is a local block that the caller has to release.
 */
#pragma once
// Code pages, locale comparison, case mapping, the user's languages and message formatting.
// The ANSI code page is the prefix's "ansiCodePage" setting (1252 by default), the user's
// locale "userLcid" and the user-interface language "uiLanguage" (both 0x0409 by default).

#include <cstdarg>

#include <win/memory.h>
#include <win/types.h>

// Code pages.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
// A real code page number, unlike the small values above, which are selectors that stand for
// whichever page is currently configured.
#define CP_UTF8 65001

// MultiByteToWideChar flags.
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
// Makes the conversion fail on malformed input; without it bad bytes do not stop the call, so a
// caller that must detect them has to pass this flag.
#define MB_ERR_INVALID_CHARS 0x00000008

// WideCharToMultiByte flags.
#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

// Locales.
#define LANG_NEUTRAL 0x00
#define LANG_INVARIANT 0x7f
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define LANG_SPANISH 0x0a
#define LANG_FRENCH 0x0c
#define LANG_RUSSIAN 0x19
#define SORT_DEFAULT 0x0
// The language id fills the low word and the sort id the high one: MAKELCID(0x0409, 1) is
// 0x00010409. The WORD casts keep either part from spilling into the other, and widening to DWORD
// before the shift keeps a sort id of 0x8000 or more out of the sign bit of an int.
#define MAKELCID(lgid, srtid)                                                \
  (static_cast<DWORD>((static_cast<DWORD>(static_cast<WORD>(srtid)) << 16) | \
                      static_cast<WORD>(lgid)))
// Keeps the low word, dropping the sort id: 0x00010409 gives 0x0409.
#define LANGIDFROMLCID(lcid) (static_cast<WORD>(lcid))
// A language id holds the sublanguage above bit 10, so this is SUBLANG_DEFAULT << 10 with
// LANG_NEUTRAL: a placeholder for the user's locale, not a language of its own.
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_INVARIANT 0x007f
#define LOCALE_NEUTRAL 0x0000

// CompareString flags and results.
#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define SORT_DIGITSASNUMBERS 0x00000008
#define LINGUISTIC_IGNORECASE 0x00000010
#define LINGUISTIC_IGNOREDIACRITIC 0x00000020
#define SORT_STRINGSORT 0x00001000
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define NORM_LINGUISTIC_CASING 0x08000000
// Subtracting 2 from a result gives the usual negative, zero or positive order; 0 is left free to
// mean that the comparison failed.
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// FormatMessage flags.
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
// The low byte of dwFlags is a line width rather than flags, which is why the flags above start at
// 0x100.
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#define ERROR_MR_MID_NOT_FOUND 317L

extern "C" {

// The source is counted in bytes and the target in UTF-16 units. A source length of -1 means
// terminated text, and the result then counts the terminator; a target size of 0 only asks for the
// size needed.
JVXWIN_API int WINAPI MultiByteToWideChar(UINT CodePage,
                                          DWORD dwFlags,
                                          LPCSTR lpMultiByteStr,
                                          int cbMultiByte,
                                          LPWSTR lpWideCharStr,
                                          int cchWideChar);
// Sizes differ by page, so ask for the length first: U+00E9 is one unit, but two bytes in UTF-8
// and one in 1252. With CP_UTF8 the last two arguments must be null.
JVXWIN_API int WINAPI WideCharToMultiByte(UINT CodePage,
                                          DWORD dwFlags,
                                          LPCWSTR lpWideCharStr,
                                          int cchWideChar,
                                          LPSTR lpMultiByteStr,
                                          int cbMultiByte,
                                          LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar);
JVXWIN_API UINT WINAPI GetACP();
JVXWIN_API UINT WINAPI GetOEMCP();
JVXWIN_API BOOL WINAPI IsValidCodePage(UINT CodePage);
JVXWIN_API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
JVXWIN_API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);

JVXWIN_API int WINAPI CompareStringW(LCID Locale,
                                     DWORD dwCmpFlags,
                                     LPCWSTR lpString1,
                                     int cchCount1,
                                     LPCWSTR lpString2,
                                     int cchCount2);
JVXWIN_API int WINAPI CompareStringA(LCID Locale,
                                     DWORD dwCmpFlags,
                                     LPCSTR lpString1,
                                     int cchCount1,
                                     LPCSTR lpString2,
                                     int cchCount2);
// Compares code unit values without a locale, so it suits identifiers and file names; the result
// is still one of the CSTR_ values.
JVXWIN_API int WINAPI CompareStringOrdinal(LPCWSTR lpString1,
                                           int cchCount1,
                                           LPCWSTR lpString2,
                                           int cchCount2,
                                           BOOL bIgnoreCase);
// Returns a negative, zero or positive number, not a CSTR_ value, so equality is 0 here and 2 in
// the CompareString calls.
JVXWIN_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
JVXWIN_API int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
JVXWIN_API int WINAPI lstrlenW(LPCWSTR lpString);

// Simple (one unit for one unit) case mapping, the same for every locale. CharUpperW and
// CharLowerW take either a text or, when the pointer's high bits are 0, one unit in its low word.
JVXWIN_API DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
JVXWIN_API DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
// A text is changed in place, so it must be writable; a string literal has to be copied first.
JVXWIN_API LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
JVXWIN_API LPWSTR WINAPI CharLowerW(LPWSTR lpsz);

JVXWIN_API LANGID WINAPI GetUserDefaultUILanguage();
JVXWIN_API LANGID WINAPI GetSystemDefaultUILanguage();
JVXWIN_API LANGID WINAPI GetUserDefaultLangID();
JVXWIN_API LCID WINAPI GetUserDefaultLCID();
JVXWIN_API LCID WINAPI GetSystemDefaultLCID();
JVXWIN_API LCID WINAPI GetThreadLocale();

// Message templates (FORMAT_MESSAGE_FROM_STRING): inserts %1..%99 with an optional !printf
// format!, %% %n %0 %. %! and "% " escapes. Arguments come from a va_list (pass its address) or,
// with FORMAT_MESSAGE_ARGUMENT_ARRAY, from an array of pointer-sized values.
JVXWIN_API DWORD WINAPI FormatMessageW(DWORD dwFlags,
                                       LPCVOID lpSource,
                                       DWORD dwMessageId,
                                       DWORD dwLanguageId,
                                       LPWSTR lpBuffer,
                                       DWORD nSize,
                                       va_list* Arguments);
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is really the address of a pointer, cast to LPSTR,
// that receives the block; free it with LocalFree.
JVXWIN_API DWORD WINAPI FormatMessageA(DWORD dwFlags,
                                       LPCVOID lpSource,
                                       DWORD dwMessageId,
                                       DWORD dwLanguageId,
                                       LPSTR lpBuffer,
                                       DWORD nSize,
                                       va_list* Arguments);

}  // extern "C"
