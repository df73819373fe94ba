/*
 * Finds text in the user's interface language and prepares it for display. CResourceLoader holds
 * one resource library and tries an identifier shifted by the language offset before the plain
 * one. The LoadResStringEx path takes its strings from the string bank, whose table
 * SelectResourceLanguage picks by the same user language. FormatResText and FormatResString
 * compare a format's conversions with those the caller declares before any argument is read. The
 * last functions fit foreign text into a message by isolating its direction, joining its lines or
 * shortening it.
 */
#include "common/ResourceLoader.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

#include "common/HostInfo.h"
#include "common/PathApi.h"
#include "common/WLog.h"
#include "jvxkit/JvxFile.h"
#include "jvxkit/JvxStringConvert.h"
#include "strbank/strbank.h"

namespace {

using W = Jvx::CStringT<char16_t>;

// The low ten bits hold the language without its region: 0x0C07 and 0x0407 both give 0x07.
constexpr WORD PrimaryLanguage(LANGID w) {
  return static_cast<WORD>(w & 0x3FF);
}

// The first conversion measures and the second fills. With an explicit length no terminator is
// written, so SetLength has to fix the end. Empty input returns early because the API treats a
// length of zero as an error.
W DecodeAnsi(const char* p, size_t n) {
  W out;
  if (n == 0) {
    return out;
  }
  const int nUnits = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), nullptr, 0);
  if (nUnits <= 0) {
    return out;
  }
  char16_t* buffer = out.GetBuffer(static_cast<size_t>(nUnits));
  out.SetLength(
      static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), buffer, nUnits)));
  return out;
}

// 8-bit text ends at its first zero byte.
size_t UpToZero(const char* p, size_t n) {
  const void* zero = std::memchr(p, 0, n);
  return zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : n;
}

// The name must be a whole path component: "C:\app\x64" matches, while "C:\appx64" does not
// because a 'p' stands before the last three characters. A trailing separator also prevents a
// match.
bool IsX64Folder(const W& strFolder) {
  const size_t n = strFolder.GetLength();
  if (n < 3) {
    return false;
  }
  const bool bNamed = W(strFolder.Mid(n - 3)).CompareNoCase(u"x64") == 0;
  return bNamed && (n == 3 || strFolder[n - 4] == u'\\' || strFolder[n - 4] == u'/');
}

}  // namespace

CResourceLoader::~CResourceLoader() {
  if (m_hModule) {
    FreeLibrary(m_hModule);
    m_hModule = nullptr;
  }
}

// Looks beside the module that GetCurrentModuleHandle gives, and refuses a path cut off at
// MAX_PATH. Once a library is held, a further call returns true whatever name it is given.
bool CResourceLoader::Load(const char16_t* szFileName) {
  if (m_hModule) {
    return true;
  }
  char16_t szModule[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(GetCurrentModuleHandle(), szModule, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    return false;
  }
  W strFolder(szModule);
  CPathApi::RemoveFileSpec(strFolder);
  return LoadFromFolder(strFolder, szFileName);
}

bool CResourceLoader::LoadFromFolder(const W& strFolder, const char16_t* szFileName) {
  if (m_hModule) {
    return true;
  }
  if (!szFileName || !*szFileName) {
    return false;
  }
  W strPath = PathJoin(strFolder, szFileName);
  if (!Jvx::CFile::FileExist(strPath.c_str())) {
    // Only a folder that is exactly "x64" is left for its parent: trimming any trailing 'x',
    // '6', '4' would send the lookup to an unrelated sibling ("box" -> "bo").
    if (!IsX64Folder(strFolder)) {
      return false;
    }
    W strParent(strFolder);
    CPathApi::RemoveFileSpec(strParent);
    // With "C:\app\x64" as the folder, the file is now sought in "C:\app". Its presence there is
    // not tested, so a missing file shows up as a failed load below.
    strPath = PathJoin(strParent, szFileName);
  }
  // MAX_PATH counts the terminator, so 259 characters is the longest path that passes.
  if (strPath.GetLength() >= MAX_PATH) {
    return false;
  }
#ifdef JVX_LAUNCHER_BUILD
  // The launcher loads the package as a module of its own, then by the load-directory search.
  m_hModule = LoadLibraryW(strPath.c_str());
  if (!m_hModule) {
    m_hModule = LoadLibraryExW(strPath.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
  }
#else
  // Mapped as data, the library runs no code of its own, yet its resources can still be found by
  // identifier.
  m_hModule = LoadLibraryExW(strPath.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
#endif
  return m_hModule != nullptr;
}

W CResourceLoader::GetString(UINT nId) const {
  if (!m_hModule) {
    return W();
  }
  char16_t buffer[512] = {};
  int n = 0;
  // Identifiers in this range have translations at a fixed distance: with a German interface, 700
  // is first sought as 1100. If that is absent, the plain 700 is loaded. Text beyond 511
  // characters is cut to fit the buffer.
  if (nId >= 600 && nId <= 5098) {
    n = LoadStringW(m_hModule, nId + static_cast<UINT>(GetUILanguageOffset()), buffer, 512);
  }
  if (n <= 0) {
    n = LoadStringW(m_hModule, nId, buffer, 512);
  }
  return n > 0 ? W(buffer, static_cast<size_t>(n)) : W();
}

// Finds the translated resource first, then the plain one, and decodes it by its byte order mark:
// UTF-8, little-endian UTF-16, or the system's ANSI code page when there is no mark. The result is
// a copy, so it outlives the library.
W CResourceLoader::GetResourceText(int nId, const char* szType) const {
  if (!m_hModule || !szType) {
    return W();
  }
  const W strType = Jvx::CUtf8ToWide(szType);
  HRSRC hRes = nullptr;
  if (nId >= 600) {
    hRes =
        FindResourceW(m_hModule, MAKEINTRESOURCEW(static_cast<WORD>(nId + GetUILanguageOffset())),
                      strType.c_str());
  }
  if (!hRes) {
    hRes = FindResourceW(m_hModule, MAKEINTRESOURCEW(static_cast<WORD>(nId)), strType.c_str());
  }
  if (!hRes) {
    return W();
  }
  HGLOBAL hData = LoadResource(m_hModule, hRes);
  const char* p = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
  const size_t n = p ? SizeofResource(m_hModule, hRes) : 0;
  if (!p || n == 0) {
    return W();
  }
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  // The UTF-8 mark test reads three bytes, so shorter data must leave before it.
  if (n <= 2) {
    return DecodeAnsi(p, UpToZero(p, n));
  }
  if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    return Jvx::CUtf8ToWide(p + 3, UpToZero(p + 3, n - 3));
  }
  if (u[0] == 0xFF && u[1] == 0xFE) {
    W out;
    // Starts after the mark and joins the low byte to the high one, so 0x41 0x00 gives 0x0041. An
    // odd last byte is ignored.
    for (size_t i = 2; i + 1 < n; i += 2) {
      const char16_t unit = static_cast<char16_t>(u[i] | (u[i + 1] << 8));
      if (unit == 0) {
        break;
      }
      out += unit;
    }
    return out;
  }
  return DecodeAnsi(p, UpToZero(p, n));
}

const char16_t* ResourceLibraryName() {
  return GetPluginProductType() == 1 ? u"knprc.dll" : u"koprc.dll";
}

// 0x0804 is matched whole, before the region is dropped, because other Chinese variants share its
// primary language: 0x0404 falls to the default of 0. An offset of 0 leaves identifiers as they
// are.
int UILanguageOffsetOf(LANGID wLanguage) {
  if (wLanguage == 0x0804) {
    return 1000;
  }
  switch (PrimaryLanguage(wLanguage)) {
    case 0x0C:
      return 200;
    case 0x07:
      return 400;
    case 0x10:
      return 600;
    case 0x0A:
      return 800;
    case 0x11:
      return 1200;
    case 0x19:
      return 1400;
    case 0x16:
      return 1600;
    case 0x12:
      return 1800;
    case 0x2A:
      return 2000;
    case 0x15:
      return 2200;
    case 0x1F:
      return 2400;
    case 0x21:
      return 2600;
    case 0x13:
      return 2700;
    case 0x1D:
      return 2800;
    default:
      return 0;
  }
}

int GetUILanguageOffset() {
  return UILanguageOffsetOf(GetUserDefaultUILanguage());
}

// Its numbers are table identifiers, unrelated to the offsets above: French has 5004 here and 200
// there. A new language needs an entry in both functions.
int StrbankLanguageTableOf(LANGID wLanguage) {
  if (wLanguage == 0x0804 || wLanguage == 0x7C04) {
    return 5001;
  }
  switch (PrimaryLanguage(wLanguage)) {
    case 0x0C:
      return 5004;
    case 0x07:
      return 5005;
    case 0x10:
      return 5009;
    case 0x0A:
      return 5003;
    case 0x11:
      return 5002;
    case 0x16:
      return 5006;
    case 0x19:
      return 5007;
    case 0x12:
      return 5008;
    case 0x2A:
      return 5010;
    case 0x15:
      return 5011;
    case 0x1F:
      return 5012;
    case 0x21:
      return 5013;
    case 0x13:
      return 5014;
    case 0x1D:
      return 5015;
    default:
      return 0;
  }
}

// Without a table for the language, LoadResXml is not called and the string bank stays as it was.
// The result is true in either case, so it says nothing about loading.
bool SelectResourceLanguage() {
  const int nTable = StrbankLanguageTableOf(GetUserDefaultUILanguage());
  if (nTable) {
    LoadResXml(nTable);
  }
  return true;
}

W LoadResStringEx(UINT nId) {
  // The call without a buffer asks for the length; the second one gets room for the terminator as
  // well.
  const int nLength = LoadStringFromRes(nId, nullptr, 0);
  if (nLength <= 0) {
    return W();
  }
  std::u16string buffer(static_cast<size_t>(nLength) + 1, u'\0');
  LoadStringFromRes(nId, buffer.data(), nLength + 1);
  return W(buffer.c_str());
}

// Lists the arguments a printf-style format will take, in order: "%-5.*ls of %d%%" gives "*lsd".
// Flags, digits and "%%" take no argument and are left out. A space counts as a flag, so "50% off"
// yields "o".
std::string FormatConversionsOf(const W& strFormat) {
  const std::u16string_view s(strFormat.c_str(), strFormat.GetLength());
  const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'%') {
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == u'%') {
      ++i;
      continue;
    }
    ++i;
    while (i < s.size() && std::u16string_view(u"-+ #0").find(s[i]) != std::u16string_view::npos) {
      ++i;
    }
    // A '*' width or precision takes an int argument of its own, before the converted one.
    if (i < s.size() && s[i] == u'*') {
      out.push_back('*');
      ++i;
    } else {
      while (i < s.size() && isDigit(s[i])) {
        ++i;
      }
    }
    if (i < s.size() && s[i] == u'.') {
      ++i;
      if (i < s.size() && s[i] == u'*') {
        out.push_back('*');
        ++i;
      } else {
        while (i < s.size() && isDigit(s[i])) {
          ++i;
        }
      }
    }
    // The length modifier sizes the argument: it is part of the conversion.
    for (const char16_t* szLength :
         {u"I64", u"I32", u"hh", u"ll", u"h", u"l", u"L", u"q", u"j", u"z", u"t", u"I"}) {
      const std::u16string_view length(szLength);
      // The first match wins, so longer modifiers must come first: with "l" ahead of "ll", "%lld"
      // would stop at its second 'l'. A '%' at the very end leaves i equal to the size, which
      // substr accepts.
      if (s.substr(i, length.size()) == length) {
        for (char16_t c : length) {
          out.push_back(static_cast<char>(c));
        }
        i += length.size();
        break;
      }
    }
    if (i >= s.size() ||
        std::u16string_view(u"diouxXcsSeEfgGp").find(s[i]) == std::u16string_view::npos) {
      // The mark makes the list differ from one made of valid conversions, so the format is
      // refused. An unfinished conversion ends here, and so does "%n", which would write through
      // its argument.
      return out + "!";
    }
    out.push_back(static_cast<char>(s[i]));
  }
  return out;
}

namespace {

W FormatResTextV(const W& strFormat, const char* szConversions, va_list args) {
  const std::string strHave = FormatConversionsOf(strFormat);
  // Reading arguments of other types or number than were passed is undefined, so a differing
  // format is returned unformatted. The order counts too: a translation turning "%s %d" into "%d
  // %s" gives "ds" instead of "sd".
  if (!szConversions || strHave != szConversions) {
    CONSOLE_LOG(0) << u"FormatResText format \"" << strFormat << u"\" carries \"" << strHave
                   << u"\", the caller passes \"" << (szConversions ? szConversions : "") << u"\"";
    return strFormat;
  }
  W out;
  out.FormatV(strFormat.c_str(), args);
  return out;
}

}  // namespace

// szConversions must spell the types of the arguments that follow, as "ds" does for a number and
// then a string. The compiler does not check it against them.
W FormatResText(const W& strFormat, const char* szConversions, ...) {
  va_list args;
  va_start(args, szConversions);
  W out = FormatResTextV(strFormat, szConversions, args);
  va_end(args);
  return out;
}

W FormatResString(UINT nId, const char* szConversions, ...) {
  const W strFormat = LoadResStringEx(nId);
  va_list args;
  va_start(args, szConversions);
  W out = FormatResTextV(strFormat, szConversions, args);
  va_end(args);
  return out;
}

namespace {

// A right-to-left letter or a control that changes the direction of what follows it.
bool TurnsDirection(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x061C ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

W IsolateInserted(const W& strText) {
  const std::u16string_view text(strText.c_str(), static_cast<size_t>(strText.GetLength()));
  bool bTurns = false;
  for (size_t i = 0; i < text.size() && !bTurns; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair so that ranges above 0xFFFF can be tested: 0xD83A 0xDD00 gives
      // 0x10000 + 0xE800 + 0x100 = 0x1E900, a right-to-left letter.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    bTurns = TurnsDirection(c);
  }
  if (!bTurns) {
    return strText;
  }
  // This mark opens an isolate whose direction comes from the first strong letter inside, so the
  // inserted text does not reorder the message around it.
  std::u16string out = u"\u2068";
  int nOpenIsolates = 0;
  for (const char16_t c : text) {
    if (c >= 0x2066 && c <= 0x2068) {
      ++nOpenIsolates;
    } else if (c == 0x2069) {
      // A closing mark with no opening one in the text would end our isolate early, so it is
      // dropped.
      if (nOpenIsolates == 0) {
        continue;
      }
      --nOpenIsolates;
    }
    out += c;
  }
  // An isolation the text leaves open is closed first, or the closing mark would close it in
  // place of ours; ours ends every embedding and override opened inside.
  out.append(static_cast<size_t>(nOpenIsolates) + 1, u'\u2069');
  return W(std::move(out));
}

// Turns each run of breaks and tabs into one space: "a\r\n\tb" becomes "a b". Ordinary spaces are
// kept and do not join a run.
W OnOneLine(const W& strText) {
  std::u16string out;
  out.reserve(strText.GetLength());
  bool bInBreak = false;
  for (size_t i = 0; i < strText.GetLength(); ++i) {
    const char16_t c = strText[i];
    const bool bBreak = c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' ||
                        c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
    if (bBreak && !bInBreak) {
      out += u' ';
    } else if (!bBreak) {
      out += c;
    }
    bInBreak = bBreak;
  }
  return W(std::move(out));
}

// The limit counts UTF-16 units and includes the ellipsis: "abcdef" with 4 gives "abc" and the
// ellipsis. A limit of 0 returns the text whole.
W ShortenWithEllipsis(const W& strText, size_t nMax) {
  if (nMax < 1 || strText.GetLength() <= nMax) {
    return strText;
  }
  size_t nKept = nMax - 1;
  const char16_t cLast = nKept > 0 ? strText[nKept - 1] : 0;
  // The cut would part a surrogate pair here, so its first half is dropped too and the result is
  // one unit shorter.
  if (cLast >= 0xD800 && cLast <= 0xDBFF) {
    --nKept;
  }
  W strShown = strText.Left(nKept);
  strShown += u"\u2026";
  return strShown;
}
