// Locale services over ICU: linguistic comparison with the collator of the locale an LCID
// names, and simple case mapping, which is the same in every locale (as on Windows, where
// CharUpper does not apply Turkish rules).

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>

#include <win/nls.h>
#include <win/prefix.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A read that may go past the end of a text but stays in its page, which the address sanitizer
// would take for an overflow and the thread sanitizer for a read of freed or foreign memory.
#if defined(__clang__) || defined(__GNUC__)
#define JVX_NO_SANITIZE_ADDRESS __attribute__((no_sanitize("address", "thread")))
#else
#define JVX_NO_SANITIZE_ADDRESS
#endif

namespace {

constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS |
                                SORT_DIGITSASNUMBERS | LINGUISTIC_IGNORECASE |
                                LINGUISTIC_IGNOREDIACRITIC | SORT_STRINGSORT | NORM_IGNOREKANATYPE |
                                NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING;

struct CollatorCloser {
  void operator()(UCollator* p) const { ucol_close(p); }
};

// What a collator's answer for two texts does not depend on: a shared start of both texts, made
// of units that are the same or that the collator holds equal (letters that differ only in case,
// at a strength that ignores case), may be skipped up to a point that nothing after it reaches
// back across. Made, with ICU's own answers, only for collators whose levels are compared
// forwards and without context between pieces (no backwards accents, no ignored symbols, no
// digits read as numbers); null otherwise.
class CSharedStart {
 public:
  static std::unique_ptr<CSharedStart> For(const UCollator* coll) {
    UErrorCode err = U_ZERO_ERROR;
    const UColAttributeValue strength = ucol_getAttribute(coll, UCOL_STRENGTH, &err);
    if ((strength != UCOL_PRIMARY && strength != UCOL_SECONDARY) ||
        ucol_getAttribute(coll, UCOL_FRENCH_COLLATION, &err) != UCOL_OFF ||
        ucol_getAttribute(coll, UCOL_ALTERNATE_HANDLING, &err) != UCOL_NON_IGNORABLE ||
        ucol_getAttribute(coll, UCOL_NUMERIC_COLLATION, &err) != UCOL_OFF ||
        ucol_getAttribute(coll, UCOL_CASE_LEVEL, &err) != UCOL_OFF || U_FAILURE(err)) {
      return nullptr;
    }
    // Contractions, and contexts (the characters before one whose weight changes after them):
    // each of their characters but the first reaches back to the one before it.
    USet* pieces = uset_openEmpty();
    ucol_getContractionsAndExpansions(coll, pieces, nullptr, true, &err);
    // A mark that normalization may move before the character ahead of it.
    USet* marks = uset_openPattern(u"[:^lccc=0:]", -1, &err);
    std::unique_ptr<CSharedStart> result;
    if (U_SUCCESS(err)) {
      result.reset(new CSharedStart);
      result->Build(coll, pieces, marks);
    }
    uset_close(pieces);
    uset_close(marks);
    return result;
  }

  // The number of units at the start of both texts that may be skipped (-1 for a count: up to
  // the NUL); true in bEqual when the texts end there, both, so that they are equal.
  int Skippable(const char16_t* a, int na, const char16_t* b, int nb, bool& bEqual) const {
    const auto at_end = [](const char16_t* s, int n, int i) { return n < 0 ? s[i] == 0 : i == n; };
    int i = 0;
    bool bAfterEqualized = false;  // the last unit differs between the texts
    for (;;) {
      if (!bAfterEqualized) {
        // The same units, as long as they last.
        if (na < 0 && nb < 0) {
          i = SameUpToNul(a, b, i);
        } else {
          while (!at_end(a, na, i) && !at_end(b, nb, i) && a[i] == b[i]) {
            ++i;
          }
        }
      }
      const bool bEndA = at_end(a, na, i);
      const bool bEndB = at_end(b, nb, i);
      if (bEndA || bEndB) {
        bEqual = bEndA && bEndB;
        if (bEqual) {
          return i;
        }
        break;
      }
      const char16_t ca = a[i];
      const char16_t cb = b[i];
      if (ca < kKeys && cb < kKeys && m_plainKey[ca] == m_plainKey[cb] &&
          m_plainKey[ca] != kNoKey) {
        // Letters and signs that never reach back, the same or equal: the common case.
        bAfterEqualized = ca != cb;
        ++i;
        continue;
      }
      if (ca == cb) {
        // After units that differ, the same character may still reach back to either.
        if (ReachesBack(a[i - 1], ca) || ReachesBack(b[i - 1], cb)) {
          break;
        }
        bAfterEqualized = false;
      } else if (ca < kKeys && cb < kKeys && m_key[ca] != kNoKey && m_key[ca] == m_key[cb] &&
                 (i == 0 || (!ReachesBack(a[i - 1], ca) && !ReachesBack(b[i - 1], cb)))) {
        bAfterEqualized = true;
      } else {
        break;
      }
      ++i;
    }
    bEqual = false;
    // Back to a point in both texts where neither text goes on with a character that reaches
    // back across it: a mark, the rest of a contraction or context, half a pair.
    while (i > 0 && ((!at_end(a, na, i) && ReachesBack(a[i - 1], a[i])) ||
                     (!at_end(b, nb, i) && ReachesBack(b[i - 1], b[i])))) {
      --i;
    }
    return i;
  }

 private:
  static constexpr char16_t kKeys = 0x250;  // Latin-1 and the Latin extensions A and B
  static constexpr char16_t kNoKey = 0xFFFF;

  CSharedStart() = default;

  // The first index from i on where the texts differ or end. Eight units are read at once where
  // neither text's sixteen bytes cross a page: the page of a unit before the NUL is readable to
  // its end, so units past the NUL may be read, never used. Elsewhere a unit is read only once
  // the one before it, in both texts, is known not to be the NUL.
  JVX_NO_SANITIZE_ADDRESS static int SameUpToNul(const char16_t* a, const char16_t* b, int i) {
    // Between letters that differ in case the same units seldom last: the first is tried alone.
    if (a[i] != b[i] || a[i] == 0) {
      return i;
    }
    ++i;
    for (;;) {
#if defined(__SSE2__)
      // The sixteen-byte reads that both texts have left before a page ends, counted once.
      constexpr uintptr_t kPage = 4096;
      const auto reads_left = [](const char16_t* p) {
        return (kPage - (reinterpret_cast<uintptr_t>(p) & (kPage - 1))) / 16;
      };
      for (uintptr_t n = std::min(reads_left(a + i), reads_left(b + i)); n > 0; --n) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i go =
            _mm_andnot_si128(_mm_cmpeq_epi16(va, _mm_setzero_si128()), _mm_cmpeq_epi16(va, vb));
        const unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(go)) & 0xFFFFu;
        if (stop != 0) {
          return i + std::countr_zero(stop) / 2;
        }
        i += 8;
      }
#endif
      if (a[i] != b[i] || a[i] == 0) {
        return i;
      }
      ++i;
    }
  }

  bool ReachesBack(char16_t prev, char16_t c) const {
    return m_always[c] ||
           (m_afterSome[c] && std::binary_search(m_pairs.begin(), m_pairs.end(), Pair(prev, c)));
  }

  static uint32_t Pair(char16_t prev, char16_t c) {
    return uint32_t{prev} << 16 | c;
  }

  void Build(const UCollator* coll, const USet* pieces, const USet* marks) {
    const auto mark_range = [this](UChar32 from, UChar32 to) {
      for (UChar32 c = from; c <= to && c < 0x10000; ++c) {
        m_always.set(static_cast<size_t>(c));
      }
    };
    for (int32_t i = 0, n = uset_getItemCount(pieces); i < n; ++i) {
      UChar32 from = 0;
      UChar32 to = 0;
      UChar buf[64];
      UErrorCode err = U_ZERO_ERROR;
      const int32_t len = uset_getItem(pieces, i, &from, &to, buf, 64, &err);
      if (U_FAILURE(err)) {
        m_always.set();  // a piece too long to look at: anything may reach back
        continue;
      }
      if (len == 0) {
        mark_range(from, to);
        continue;
      }
      UChar32 prev = U_SENTINEL;
      for (int32_t j = 0; j < len;) {
        UChar32 c = 0;
        U16_NEXT(buf, j, len, c);
        if (prev != U_SENTINEL && c < 0x10000) {
          if (prev < 0x10000) {
            m_afterSome.set(static_cast<size_t>(c));
            m_pairs.push_back(Pair(static_cast<char16_t>(prev), static_cast<char16_t>(c)));
          } else {
            m_always.set(static_cast<size_t>(c));
          }
        }
        prev = c;
      }
    }
    std::sort(m_pairs.begin(), m_pairs.end());
    for (int32_t i = 0, n = uset_getRangeCount(marks); i < n; ++i) {
      UChar32 from = 0;
      UChar32 to = 0;
      UErrorCode err = U_ZERO_ERROR;
      uset_getItem(marks, i, &from, &to, nullptr, 0, &err);
      mark_range(from, to);
    }
    mark_range(0xD800, 0xDFFF);  // surrogates: a pair is never split
    mark_range(0x0000, 0x0000);
    // Conjoining jamo and syllables combine with their neighbours.
    mark_range(0x1100, 0x11FF);
    mark_range(0x3130, 0x318F);
    mark_range(0xA960, 0xA97F);
    mark_range(0xAC00, 0xD7FF);

    // A letter stands for its case fold where the collator holds the two equal, alone, and
    // neither always reaches back. Each is taken only where it does not reach back to the unit
    // before it, and is followed in the run only by units that do not reach back to it, so no
    // contraction or context takes it in: it has the weights it has alone.
    const auto plain = [&](char16_t c) { return !m_always[c]; };
    for (char16_t c = 0; c < kKeys; ++c) {
      m_key[c] = plain(c) ? c : kNoKey;
    }
    for (char16_t c = 0; c < kKeys; ++c) {
      const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
      if (f == c || f >= kKeys || m_key[c] == kNoKey || m_key[f] == kNoKey) {
        continue;
      }
      const char16_t folded = static_cast<char16_t>(f);
      if (ucol_strcoll(coll, &c, 1, &folded, 1) == UCOL_EQUAL) {
        m_key[c] = folded;
      }
    }
    for (char16_t c = 0; c < kKeys; ++c) {
      m_plainKey[c] = m_afterSome[c] ? kNoKey : m_key[c];
    }
  }

  std::bitset<0x10000> m_always;     // reaches back to whatever stands before it
  std::bitset<0x10000> m_afterSome;  // reaches back to the characters m_pairs names
  std::vector<uint32_t> m_pairs;     // (before, character), sorted
  char16_t m_key[kKeys];
  char16_t m_plainKey[kKeys];  // m_key of those that never reach back, kNoKey for the others
};

struct Collation {
  const UCollator* pColl;
  const CSharedStart* pSharedStart;  // may be null
};

// Collators are set up once per (locale, flags) and only read afterwards, which ICU allows from
// several threads at once.
class CCollatorCache {
 public:
  const Collation* Get(const std::string& strLocale, DWORD dwFlags) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto key = std::make_pair(strLocale, dwFlags);
    auto it = m_mapCollators.find(key);
    if (it != m_mapCollators.end()) {
      return &it->second.collation;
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
    Kept& kept = m_mapCollators[key];
    kept.pColl.reset(coll);
    kept.pSharedStart = CSharedStart::For(coll);
    kept.collation = {coll, kept.pSharedStart.get()};
    return &kept.collation;
  }

 private:
  struct Kept {
    std::unique_ptr<UCollator, CollatorCloser> pColl;
    std::unique_ptr<CSharedStart> pSharedStart;
    Collation collation{};
  };

  std::mutex m_mutex;
  std::map<std::pair<std::string, DWORD>, Kept> m_mapCollators;  // nodes never move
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
const Collation* CollatorFor(LCID Locale, DWORD dwFlags) {
  const bool bInvariant = Locale == LOCALE_INVARIANT;
  LCID lcid = Locale;
  if (Locale == LOCALE_USER_DEFAULT || Locale == LOCALE_SYSTEM_DEFAULT ||
      Locale == LOCALE_NEUTRAL) {
    lcid = GetUserDefaultLCID();
  }
  struct Last {
    const Collation* pColl;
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
  const Collation* coll = Collators().Get(strLocale, dwFlags);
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
  const Collation* coll =
      CollatorFor(Locale, dwCmpFlags & ~static_cast<DWORD>(NORM_LINGUISTIC_CASING));
  if (!coll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (coll->pSharedStart) {
    bool bEqual = false;
    const int skip = coll->pSharedStart->Skippable(a, na, b, nb, bEqual);
    if (bEqual) {
      return CSTR_EQUAL;
    }
    a += skip;
    b += skip;
    na = na < 0 ? na : na - skip;
    nb = nb < 0 ? nb : nb - skip;
  }
  switch (ucol_strcoll(coll->pColl, a, na, b, nb)) {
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
