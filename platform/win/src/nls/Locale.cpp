// Locale services over ICU: linguistic comparison with the collator of the locale an LCID
// names, and simple case mapping, which is the same in every locale (as on Windows, where
// CharUpper does not apply Turkish rules).

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <win/nls.h>
#include <win/prefix.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE |
                                LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT | NORM_IGNOREKANATYPE |
                                NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING;

struct CollatorCloser {
  void operator()(UCollator* p) const { ucol_close(p); }
};

// Collators are set up once per (locale, flags) and only read afterwards, which ICU allows from
// several threads at once.
class CCollatorCache {
 public:
  const UCollator* Get(const std::string& strLocale, DWORD dwFlags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto key = std::make_pair(strLocale, dwFlags);
    auto it = m_mapCollators.find(key);
    if (it != m_mapCollators.end()) {
      return it->second.get();
    }
    UErrorCode err = U_ZERO_ERROR;
    UCollator* coll = ucol_open(strLocale.c_str(), &err);
    if (U_FAILURE(err) || !coll) {
      return nullptr;
    }
    const bool bIgnoreCase = dwFlags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE);
    const bool bIgnoreMarks = dwFlags & (NORM_IGNORENONSPACE | LINGUISTIC_IGNOREDIACRITIC);
    UColAttributeValue strength = UCOL_TERTIARY;
    if (bIgnoreMarks) {
      strength = UCOL_PRIMARY;
      if (!bIgnoreCase) {
        ucol_setAttribute(coll, UCOL_CASE_LEVEL, UCOL_ON, &err);
      }
    } else if (bIgnoreCase) {
      strength = UCOL_SECONDARY;
    }
    ucol_setAttribute(coll, UCOL_STRENGTH, strength, &err);
    if (dwFlags & NORM_IGNORESYMBOLS) {
      ucol_setAttribute(coll, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &err);
    }
    if (dwFlags & SORT_DIGITSASNUMBERS) {
      ucol_setAttribute(coll, UCOL_NUMERIC_COLLATION, UCOL_ON, &err);
    }
    if (U_FAILURE(err)) {
      ucol_close(coll);
      return nullptr;
    }
    const UCollator* result = coll;
    m_mapCollators.emplace(key, std::unique_ptr<UCollator, CollatorCloser>(coll));
    return result;
  }

 private:
  std::mutex m_mutex;
  std::map<std::pair<std::string, DWORD>, std::unique_ptr<UCollator, CollatorCloser>>
      m_mapCollators;
};

CCollatorCache& Collators() {
  static CCollatorCache* g_pCache = new CCollatorCache();  // lives as long as the process
  return *g_pCache;
}

DWORD SettingLcid(const char* szName) {
  const int64_t v = jvxwin::SessionSettingInt(szName, 0x0409);
  return v > 0 && v <= 0xFFFFF ? static_cast<DWORD>(v) : 0x0409;
}

// The collator for a locale and the flags that choose its strength, or null for a locale ICU
// does not know. Collators are never closed, so a thread keeps the last one it was given and
// asks the shared map only when the locale or the flags change.
const UCollator* CollatorFor(LCID Locale, DWORD dwFlags) {
  const bool bInvariant = Locale == LOCALE_INVARIANT;
  LCID lcid = Locale;
  if (Locale == LOCALE_USER_DEFAULT || Locale == LOCALE_SYSTEM_DEFAULT ||
      Locale == LOCALE_NEUTRAL) {
    lcid = GetUserDefaultLCID();
  }
  struct Last {
    const UCollator* pColl;
    LCID lcid;
    DWORD dwFlags;
    bool bInvariant;
  };
  thread_local Last t_last{};  // plain data: nothing to destroy at the thread's end
  if (t_last.pColl && t_last.lcid == lcid && t_last.dwFlags == dwFlags &&
      t_last.bInvariant == bInvariant) {
    return t_last.pColl;
  }
  std::string strLocale;  // empty: ICU's root locale, which is the invariant one
  if (!bInvariant) {
    char buf[ULOC_FULLNAME_CAPACITY];
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = uloc_getLocaleForLCID(lcid, buf, sizeof buf, &err);
    if (U_FAILURE(err) || n <= 0) {
      return nullptr;
    }
    strLocale.assign(buf, n);
  }
  const UCollator* coll = Collators().Get(strLocale, dwFlags);
  if (coll) {
    t_last = {coll, lcid, dwFlags, bInvariant};
  }
  return coll;
}

int CompareWide(LCID Locale,
                DWORD dwCmpFlags,
                const char16_t* a,
                int na,
                const char16_t* b,
                int nb) {
  if (dwCmpFlags & ~kCompareFlags) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const UCollator* coll =
      CollatorFor(Locale, dwCmpFlags & ~static_cast<DWORD>(NORM_LINGUISTIC_CASING));
  if (!coll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  switch (ucol_strcoll(coll, a, na, b, nb)) {
    case UCOL_LESS:
      return CSTR_LESS_THAN;
    case UCOL_EQUAL:
      return CSTR_EQUAL;
    default:
      return CSTR_GREATER_THAN;
  }
}

int WideLength(const char16_t* s) {
  int n = 0;
  while (s[n] != 0) {
    ++n;
  }
  return n;
}

// A narrow text in the ANSI code page as UTF-16; false when it cannot be converted.
bool AnsiToWide(LPCSTR s, int n, std::u16string& out) {
  if (n < 0) {
    n = static_cast<int>(std::strlen(s));
  }
  out.clear();
  if (n == 0) {
    return true;
  }
  const int need = MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0);
  if (need <= 0) {
    return false;
  }
  out.resize(need);
  return MultiByteToWideChar(CP_ACP, 0, s, n, out.data(), need) == need;
}

// Simple case mapping of every whole code point in the range; a pair whose image would not be
// a pair again stays as it is.
template <class Map>
DWORD MapCase(LPWSTR s, DWORD n, Map map) {
  if (!s) {
    return 0;
  }
  for (DWORD i = 0; i < n;) {
    UChar32 c = s[i];
    if (U16_IS_LEAD(c) && i + 1 < n && U16_IS_TRAIL(s[i + 1])) {
      c = U16_GET_SUPPLEMENTARY(c, s[i + 1]);
      const UChar32 m = map(c);
      if (m >= 0x10000) {
        s[i] = static_cast<char16_t>(U16_LEAD(m));
        s[i + 1] = static_cast<char16_t>(U16_TRAIL(m));
      }
      i += 2;
      continue;
    }
    if (!U16_IS_SURROGATE(c)) {
      const UChar32 m = map(c);
      if (m < 0x10000) {
        s[i] = static_cast<char16_t>(m);
      }
    }
    ++i;
  }
  return n;
}

template <class Map>
LPWSTR MapCaseOne(LPWSTR lpsz, Map map) {
  const auto v = reinterpret_cast<uintptr_t>(lpsz);
  if ((v >> 16) == 0) {
    // One unit passed in the pointer's low word; the result is the mapped unit, the same way.
    const UChar32 c = static_cast<UChar32>(v & 0xFFFF);
    const UChar32 m = U16_IS_SURROGATE(c) ? c : map(c);
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(m < 0x10000 ? m : c));
  }
  MapCase(lpsz, static_cast<DWORD>(WideLength(lpsz)), map);
  return lpsz;
}

}  // namespace

extern "C" {

int WINAPI CompareStringW(LCID Locale,
                          DWORD dwCmpFlags,
                          LPCWSTR lpString1,
                          int cchCount1,
                          LPCWSTR lpString2,
                          int cchCount2) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1 goes to the collator as it is: it finds the end while it compares.
  return CompareWide(Locale, dwCmpFlags, lpString1, cchCount1, lpString2, cchCount2);
}

int WINAPI CompareStringA(LCID Locale,
                          DWORD dwCmpFlags,
                          LPCSTR lpString1,
                          int cchCount1,
                          LPCSTR lpString2,
                          int cchCount2) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string a, b;
  if (!AnsiToWide(lpString1, cchCount1, a) || !AnsiToWide(lpString2, cchCount2, b)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return CompareWide(Locale, dwCmpFlags, a.data(), static_cast<int>(a.size()), b.data(),
                     static_cast<int>(b.size()));
}

int WINAPI CompareStringOrdinal(LPCWSTR lpString1,
                                int cchCount1,
                                LPCWSTR lpString2,
                                int cchCount2,
                                BOOL bIgnoreCase) {
  if (!lpString1 || !lpString2 || cchCount1 < -1 || cchCount2 < -1 ||
      (bIgnoreCase != FALSE && bIgnoreCase != TRUE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int n1 = cchCount1 < 0 ? WideLength(lpString1) : cchCount1;
  const int n2 = cchCount2 < 0 ? WideLength(lpString2) : cchCount2;
  const int n = n1 < n2 ? n1 : n2;
  for (int i = 0; i < n; ++i) {
    char16_t a = lpString1[i];
    char16_t b = lpString2[i];
    if (bIgnoreCase) {
      if (!U16_IS_SURROGATE(a)) {
        a = static_cast<char16_t>(u_toupper(a));
      }
      if (!U16_IS_SURROGATE(b)) {
        b = static_cast<char16_t>(u_toupper(b));
      }
    }
    if (a != b) {
      return a < b ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
  }
  return n1 == n2 ? CSTR_EQUAL : (n1 < n2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN);
}

int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
  const int r = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, lpString1 ? lpString1 : u"",
                               -1, lpString2 ? lpString2 : u"", -1);
  return r - 2;
}

int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
  const int r = CompareStringW(LOCALE_USER_DEFAULT, 0, lpString1 ? lpString1 : u"", -1,
                               lpString2 ? lpString2 : u"", -1);
  return r - 2;
}

int WINAPI lstrlenW(LPCWSTR lpString) {
  return lpString ? WideLength(lpString) : 0;
}

DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
  return MapCase(lpsz, cchLength, u_toupper);
}

DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
  return MapCase(lpsz, cchLength, u_tolower);
}

LPWSTR WINAPI CharUpperW(LPWSTR lpsz) {
  return MapCaseOne(lpsz, u_toupper);
}

LPWSTR WINAPI CharLowerW(LPWSTR lpsz) {
  return MapCaseOne(lpsz, u_tolower);
}

LANGID WINAPI GetUserDefaultUILanguage() {
  const int64_t v = jvxwin::SessionSettingInt("uiLanguage", 0x0409);
  return v > 0 && v <= 0xFFFF ? static_cast<LANGID>(v) : 0x0409;
}

LANGID WINAPI GetSystemDefaultUILanguage() {
  return GetUserDefaultUILanguage();
}

LCID WINAPI GetUserDefaultLCID() {
  return SettingLcid("userLcid");
}

LANGID WINAPI GetUserDefaultLangID() {
  return LANGIDFROMLCID(GetUserDefaultLCID());
}

LCID WINAPI GetSystemDefaultLCID() {
  return GetUserDefaultLCID();
}

LCID WINAPI GetThreadLocale() {
  return GetUserDefaultLCID();
}

}  // extern "C"
