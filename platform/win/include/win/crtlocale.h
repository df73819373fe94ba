#pragma once
// The C run time's named locales: _create_locale with the run time's locale names
// ("German_Germany", "Portuguese_Brazil", ...) and the wide collation _wcscoll_l over UTF-16
// units, on the same ICU collators as CompareStringW. A name that cannot be mapped gives no
// locale, so the caller falls back to comparing code units. The categories are those of
// <clocale>; only LC_ALL and LC_COLLATE make a locale that collates.

#include <clocale>

#include <win/types.h>

// What _wcscoll_l answers when it cannot compare.
#define _NLSCMPERROR 2147483647

struct _jvx_crt_locale;
typedef _jvx_crt_locale* _locale_t;

extern "C" {

// Null for an unknown category or a name with no mapping ("C" included: it has no collation).
// The name may carry a code page after a "." ("German_Germany.1252"); case does not matter.
JVXWIN_API _locale_t _create_locale(int category, const char* locale);
JVXWIN_API void _free_locale(_locale_t locale);
// Negative, 0 or positive as the first text sorts before, with or after the second;
// _NLSCMPERROR for a null text or locale.
JVXWIN_API int _wcscoll_l(const char16_t* string1, const char16_t* string2, _locale_t locale);

}  // extern "C"
