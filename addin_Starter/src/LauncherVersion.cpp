/*
 * Reads up to three numbers from a dotted version text and orders two such texts by them, the
 * leftmost difference deciding.
 */
#include "LauncherVersion.h"

#include <limits>

#include "common/AutoFunTrace.h"

void ParseVersion(const Jvx::CStringT<char16_t>& strVersion,
                  uint32_t& nMajor,
                  uint32_t& nMinor,
                  uint32_t& nBuild) {
  CAutoFunTrace trace(u"ParseVersion");
  uint32_t parts[3] = {0, 0, 0};
  const char16_t* p = strVersion.c_str();
  for (int i = 0; i < 3 && *p; ++i) {
    uint64_t nValue = 0;
    // Clamping after each digit keeps the 64-bit value from overflowing, however many digits
    // follow.
    while (*p >= u'0' && *p <= u'9') {
      nValue = nValue * 10 + static_cast<uint64_t>(*p - u'0');
      if (nValue > std::numeric_limits<uint32_t>::max()) {
        nValue = std::numeric_limits<uint32_t>::max();
      }
      ++p;
    }
    parts[i] = static_cast<uint32_t>(nValue);
    // Skips what follows the digits up to the next dot: "3.12b.7" gives 3, 12 and 7.
    while (*p && *p != u'.') {
      ++p;
    }
    if (*p != u'.') {
      break;
    }
    ++p;
  }
  nMajor = parts[0];
  nMinor = parts[1];
  nBuild = parts[2];
}

int CompareVersion(const Jvx::CStringT<char16_t>& strA, const Jvx::CStringT<char16_t>& strB) {
  CAutoFunTrace trace(u"CompareVersion");
  uint32_t a[3];
  uint32_t b[3];
  ParseVersion(strA, a[0], a[1], a[2]);
  ParseVersion(strB, b[0], b[1], b[2]);
  for (int i = 0; i < 3; ++i) {
    if (a[i] != b[i]) {
      return a[i] > b[i] ? 1 : -1;
    }
  }
  return 0;
}
