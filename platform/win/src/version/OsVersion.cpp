// The running Windows for the version checks, from the machine's CurrentVersion key of the
// prefix (see win/version.h).
#include <win/registry.h>
#include <win/version.h>

#include <string>
#include <tuple>

namespace {

// Answers version tests by comparing a caller's wanted values with the Windows described in the
// registry. VerSetConditionMask packs one 3-bit comparison per version field into a 64-bit mask,
// and VerifyVersionInfoW takes them out again with the same shift, so the two have to agree on it.
// Major, minor and service pack are compared together as one tuple; build, platform, product type
// and suite follow, each only while the tests before it were met. Registry values are read anew on
// each call and have fallbacks that describe 10.0 build 19045.
constexpr char16_t kCurrentVersion[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Any failure gives the default, including a value of another type, because RRF_RT_REG_DWORD
// admits only DWORDs. RRF_SUBKEY_WOW6464KEY makes a 32-bit caller read the 64-bit view of the key
// too.
DWORD ReadDword(const char16_t* szName, DWORD dwDefault) {
  DWORD dw = 0;
  DWORD cb = sizeof dw;
  return RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersion, szName,
                      RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &dw, &cb) == ERROR_SUCCESS
             ? dw
             : dwDefault;
}

// The build is stored as text, so its leading digits are converted by hand. 19045 stands in only
// when the read fails; text that starts with no digit gives 0.
DWORD ReadBuild() {
  char16_t sz[32] = {};
  DWORD cb = sizeof sz;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersion, u"CurrentBuildNumber",
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, sz, &cb) != ERROR_SUCCESS) {
    return 19045;
  }
  DWORD dw = 0;
  // The bound is tested before the multiplication: the largest value let in is 99999999, which
  // grows to at most 999999999 and still fits a DWORD. Further digits are ignored.
  for (const char16_t* p = sz; *p >= u'0' && *p <= u'9' && dw < 100000000u; ++p) {
    dw = dw * 10 + static_cast<DWORD>(*p - u'0');
  }
  return dw;
}

// Gives the position of the highest set bit, so VER_BUILDNUMBER (4) gives 2 and VER_PRODUCT_TYPE
// (0x80) gives 7. Callers pass a single type bit.
int TypeIndex(DWORD dwType) {
  int n = 0;
  while (dwType > 1) {
    dwType >>= 1;
    ++n;
  }
  return n;
}

// Each type owns three bits of the mask: the build number has index 2, so its condition sits in
// bits 6 to 8. A result of 0 means that no condition was set for the type.
BYTE ConditionOf(DWORDLONG dwlMask, DWORD dwType) {
  return static_cast<BYTE>((dwlMask >> (TypeIndex(dwType) * 3)) & 7);
}

// Also used with tuples, whose operators compare from the left and let the first differing element
// decide. VER_AND and VER_OR are not orderings and end in the default, as does 0.
template <class T>
bool Compare(T actual, T wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL:
      return actual == wanted;
    case VER_GREATER:
      return actual > wanted;
    case VER_GREATER_EQUAL:
      return actual >= wanted;
    case VER_LESS:
      return actual < wanted;
    case VER_LESS_EQUAL:
      return actual <= wanted;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition) {
  for (DWORD dwType = 1; dwType <= VER_PRODUCT_TYPE; dwType <<= 1) {
    if (TypeMask & dwType) {
      const int shift = TypeIndex(dwType) * 3;
      // The old three bits are cleared first, so a second call for a type replaces its condition.
      // Merely or-ing VER_EQUAL (1) onto VER_GREATER_EQUAL (3) would leave 3.
      ConditionMask = (ConditionMask & ~(ULONGLONG{7} << shift)) |
                      (ULONGLONG{static_cast<BYTE>(Condition & 7)} << shift);
    }
  }
  return ConditionMask;
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation,
                               DWORD dwTypeMask,
                               DWORDLONG dwlConditionMask) {
  // VER_PRODUCT_TYPE is the highest type bit, 0x80, so this is 0xFF, the eight defined types.
  const DWORD kKnown = 2 * VER_PRODUCT_TYPE - 1;
  if (!lpVersionInformation ||
      lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW) || !dwTypeMask ||
      (dwTypeMask & ~kKnown)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Checked ahead of the comparisons, so that a type without a condition is reported as a bad
  // parameter and not as a version that is too old.
  for (DWORD dwType = 1; dwType <= VER_PRODUCT_TYPE; dwType <<= 1) {
    if ((dwTypeMask & dwType) && !ConditionOf(dwlConditionMask, dwType)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  const OSVERSIONINFOEXW& want = *lpVersionInformation;
  bool bMet = true;
  // Major, minor and service pack as one number, under the first given part's condition.
  constexpr DWORD kVersionParts =
      VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
  if (dwTypeMask & kVersionParts) {
    const DWORD dwFirst = (dwTypeMask & VER_MAJORVERSION)       ? VER_MAJORVERSION
                          : (dwTypeMask & VER_MINORVERSION)     ? VER_MINORVERSION
                          : (dwTypeMask & VER_SERVICEPACKMAJOR) ? VER_SERVICEPACKMAJOR
                                                                : VER_SERVICEPACKMINOR;
    // A part that was not asked for becomes 0 on both sides and so compares equal. With major and
    // minor asked, 10.0 against a wanted 6.1 is (10,0,0,0) against (6,1,0,0): VER_GREATER_EQUAL
    // holds because the major decides, although minor 0 is below 1.
    auto part = [&](DWORD dwType, DWORD dwValue) { return (dwTypeMask & dwType) ? dwValue : 0u; };
    const auto actual =
        std::make_tuple(part(VER_MAJORVERSION, ReadDword(u"CurrentMajorVersionNumber", 10)),
                        part(VER_MINORVERSION, ReadDword(u"CurrentMinorVersionNumber", 0)),
                        part(VER_SERVICEPACKMAJOR, 0), part(VER_SERVICEPACKMINOR, 0));
    const auto wanted = std::make_tuple(part(VER_MAJORVERSION, want.dwMajorVersion),
                                        part(VER_MINORVERSION, want.dwMinorVersion),
                                        part(VER_SERVICEPACKMAJOR, want.wServicePackMajor),
                                        part(VER_SERVICEPACKMINOR, want.wServicePackMinor));
    bMet = Compare(actual, wanted, ConditionOf(dwlConditionMask, dwFirst));
  }
  if (bMet && (dwTypeMask & VER_BUILDNUMBER)) {
    bMet = Compare(ReadBuild(), want.dwBuildNumber, ConditionOf(dwlConditionMask, VER_BUILDNUMBER));
  }
  if (bMet && (dwTypeMask & VER_PLATFORMID)) {
    bMet = Compare(DWORD{VER_PLATFORM_WIN32_NT}, want.dwPlatformId,
                   ConditionOf(dwlConditionMask, VER_PLATFORMID));
  }
  if (bMet && (dwTypeMask & VER_PRODUCT_TYPE)) {
    bMet = Compare(BYTE{VER_NT_WORKSTATION}, want.wProductType,
                   ConditionOf(dwlConditionMask, VER_PRODUCT_TYPE));
  }
  if (bMet && (dwTypeMask & VER_SUITENAME)) {
    // A workstation without product suites meets only a test that asks for none.
    bMet = want.wSuiteMask == 0;
  }
  if (!bMet) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
