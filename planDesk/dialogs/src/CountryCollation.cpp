// The order of the dial-in country names.

#include "dialogs/CountryCollation.h"

#include <win/crtlocale.h>
#include <win/nls.h>

#include <common/AutoFunTrace.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace {

// Locales live as long as the process; a name that gave none is remembered as null.
_locale_t CollationLocale(const char* szName) {
  // The mutex and the map are created with new and not deleted, so no destructor runs at exit that
  // could pull them from under a late caller.
  static std::mutex* g_pMutex = new std::mutex();
  static auto* g_pLocales = new std::map<std::string, _locale_t>();
  std::lock_guard<std::mutex> lock(*g_pMutex);
  auto it = g_pLocales->find(szName);
  if (it == g_pLocales->end()) {
    // The locale is created with the lock held, so two threads asking for the same name cannot
    // both create one.
    it = g_pLocales->emplace(szName, _create_locale(LC_ALL, szName)).first;
  }
  return it->second;
}

}  // namespace

// Null means the language has no entry here; CompareCountryNames then orders by code unit.
const char* CountryCollationLocaleName(LANGID nLanguage) {
  // The low ten bits are the primary language, so regional variants share a case: 1036 & 0x3FF is
  // 12, French.
  const LANGID nPrimary = nLanguage & 0x3FF;
  // 2052 and 31748 both reduce to primary 4, so they are told apart by the whole ID.
  if (nLanguage == 2052) {
    return "Chinese_china";
  }
  if (nLanguage == 31748) {
    return "Chinese_Taiwan";
  }
  switch (nPrimary) {
    case 12:
      return "French_France";
    case 7:
      return "German_Germany";
    case 16:
      return "Italian_Italy";
    case 10:
      return "Spanish_Spain";
    case 17:
      return "Japanese_Japan";
    default:
      break;
  }
  // Must precede the next switch: 1046 & 0x3FF is 22, which would give Portugal.
  if (nLanguage == 1046) {
    return "Portuguese_Brazil";
  }
  switch (nPrimary) {
    case 22:
      return "Portuguese_Portugal";
    case 25:
      return "Russian_Russia";
    case 18:
      return "Korean_Korea";
    case 42:
      return "Vietnamese_Vietnam";
    case 29:
      return "Swedish_Sweden";
    default:
      return nullptr;
  }
}

bool CompareCountryNames(const Jvx::CStringT<char16_t>& strFirst,
                         const Jvx::CStringT<char16_t>& strSecond,
                         LANGID nLanguage) {
  const char* szName = CountryCollationLocaleName(nLanguage);
  _locale_t pLocale = szName ? CollationLocale(szName) : nullptr;
  if (pLocale) {
    const int n = _wcscoll_l(strFirst.c_str(), strSecond.c_str(), pLocale);
    // The error value is a positive number; unchecked, it would read as "greater" whichever name
    // came first.
    if (n != _NLSCMPERROR) {
      return n < 0;
    }
  }
  return strFirst.GetCData() < strSecond.GetCData();
}

void SortCountryEntries(
    std::vector<std::pair<Jvx::CStringT<char16_t>, Jvx::CStringT<char16_t>>>& vecEntries) {
  CAutoFunTrace trace(u"SortCountryEntries");
  const LANGID nLanguage = GetUserDefaultUILanguage();
  // The language is read once so that one sort uses one order; entries with equal names keep their
  // incoming order.
  std::stable_sort(vecEntries.begin(), vecEntries.end(), [nLanguage](const auto& a, const auto& b) {
    return CompareCountryNames(a.second, b.second, nLanguage);
  });
}
