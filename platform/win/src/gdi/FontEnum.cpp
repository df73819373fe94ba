// The installed fonts of the stand-in desktop: a list of family names in the prefix settings,
// enumerated on an information context of the display driver.

#include <win/gdi.h>
#include <win/prefix.h>
#include <win/utf.h>

#include "GdiInternal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// The setting holds one comma-separated string of names; InstalledFontFamilies splits it and
// SetInstalledFontFamilies joins it again.
constexpr const char* kFontSetting = "fontFamilies";
constexpr const char* kDefaultFonts = "Segoe UI,Arial";

// Information contexts sit in a range of their own, apart from the window contexts.
std::mutex g_icLock;
std::set<HDC> g_ics;
// Only ever counts up, so a released number is not handed out again and a stale handle stays
// unknown to g_ics. g_icLock guards it together with the set.
uintptr_t g_nNextIc = 0x6E000100;

// Folds only A to Z: "ARIAL" equals "Arial", but accented letters must match exactly. The length
// test comes first, so the loop never reads past either string.
bool SameNoCase(const std::u16string& a, const char16_t* b) {
  const size_t n = std::char_traits<char16_t>::length(b);
  if (a.size() != n) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    if (x >= u'A' && x <= u'Z') {
      x = static_cast<char16_t>(x - u'A' + u'a');
    }
    if (y >= u'A' && y <= u'Z') {
      y = static_cast<char16_t>(y - u'A' + u'a');
    }
    if (x != y) {
      return false;
    }
  }
  return true;
}

// Cuts a long name to fit and still ends it with a zero: with 32 places at most 31 characters are
// copied. cchDest must be at least 1, as cchDest - 1 would wrap at 0.
void CopyName(WCHAR* pDest, size_t cchDest, const std::u16string& str) {
  const size_t n = std::min(str.size(), cchDest - 1);
  std::memcpy(pDest, str.data(), n * sizeof(WCHAR));
  pDest[n] = 0;
}

std::u16string Trimmed(const std::u16string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) {
    ++b;
  }
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) {
    --e;
  }
  return s.substr(b, e - b);
}

}  // namespace

extern "C" {

HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR, LPCWSTR, const void*) {
  if (!pszDriver || !SameNoCase(std::u16string(u"DISPLAY"), pszDriver)) {
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(g_icLock);
  HDC hdc = reinterpret_cast<HDC>(g_nNextIc++);
  g_ics.insert(hdc);
  return hdc;
}

int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
  if (!lpProc || !jvxwin::gdi::IsInformationContext(hdc)) {
    return 0;
  }
  // Stays 1 when no family matches, so an empty result can be told from the 0 of a bad argument or
  // of a callback that stopped the listing.
  int nLast = 1;
  // The list is a copy and g_icLock is no longer held here, so the callback may itself create or
  // delete information contexts.
  for (const std::u16string& strFamily : jvxwin::InstalledFontFamilies()) {
    if (lpLogfont && *lpLogfont && !SameNoCase(strFamily, lpLogfont)) {
      continue;
    }
    ENUMLOGFONTW elf{};
    elf.elfLogFont.lfHeight = 16;
    elf.elfLogFont.lfWeight = FW_NORMAL;
    CopyName(elf.elfLogFont.lfFaceName, LF_FACESIZE, strFamily);
    CopyName(elf.elfFullName, LF_FULLFACESIZE, strFamily);
    CopyName(elf.elfStyle, LF_FACESIZE, u"Regular");
    TEXTMETRICW tm{};
    tm.tmHeight = 16;
    tm.tmWeight = FW_NORMAL;
    nLast = lpProc(&elf.elfLogFont, &tm, TRUETYPE_FONTTYPE, lParam);
    if (nLast == 0) {
      break;
    }
  }
  return nLast;
}

}  // extern "C"

namespace jvxwin {

namespace gdi {

bool IsInformationContext(HDC hdc) {
  std::lock_guard<std::mutex> lk(g_icLock);
  return g_ics.count(hdc) != 0;
}

bool ReleaseInformationContext(HDC hdc) {
  std::lock_guard<std::mutex> lk(g_icLock);
  return g_ics.erase(hdc) != 0;
}

}  // namespace gdi

std::vector<std::u16string> InstalledFontFamilies() {
  const std::u16string strList = Utf8ToUtf16(SettingString(kFontSetting, kDefaultFonts));
  std::vector<std::u16string> vec;
  size_t nStart = 0;
  // "Segoe UI,Arial" has 14 characters: the first piece is 0 to 8, the next starts at 9 and ends
  // at 14, then nStart is 15 and the loop ends. A trailing comma gives one empty piece at the very
  // end, which is dropped like any blank one.
  while (nStart <= strList.size()) {
    size_t nEnd = strList.find(u',', nStart);
    if (nEnd == std::u16string::npos) {
      nEnd = strList.size();
    }
    std::u16string strName = Trimmed(strList.substr(nStart, nEnd - nStart));
    if (!strName.empty()) {
      vec.push_back(std::move(strName));
    }
    nStart = nEnd + 1;
  }
  return vec;
}

// Names are joined without escaping, so a name must not contain a comma: it would read back as two
// families.
bool SetInstalledFontFamilies(const std::vector<std::u16string>& vecFamilies) {
  std::u16string strList;
  for (const auto& s : vecFamilies) {
    if (!strList.empty()) {
      strList += u",";
    }
    strList += s;
  }
  return SetSettingString(kFontSetting, Utf16ToUtf8(strList));
}

}  // namespace jvxwin
