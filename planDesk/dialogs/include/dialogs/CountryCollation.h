#pragma once
// The order of the dial-in country names: the collation of the user-interface language's named
// locale, or code units when the language has none or its locale cannot be made.

#include <win/types.h>

#include <utility>
#include <vector>

#include "jvxkit/JvxString.h"

// The run time's locale name for a user-interface language, or null (then names are ordered by
// code unit).
const char* CountryCollationLocaleName(LANGID nLanguage);

// Whether the first name sorts before the second for the user-interface language; the locale is
// made once per process on first use.
bool CompareCountryNames(const Jvx::CStringT<char16_t>& strFirst,
                         const Jvx::CStringT<char16_t>& strSecond,
                         LANGID nLanguage);

// (code, name) entries sorted by name for the user's interface language (GetUserDefaultUILanguage),
// entries of equal names keeping their order.
void SortCountryEntries(
    std::vector<std::pair<Jvx::CStringT<char16_t>, Jvx::CStringT<char16_t>>>& vecEntries);
