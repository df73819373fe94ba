/*
 * Finds an installed or running client, collects launch parameters and hands them over, either to
 * the running client or to a newly started, verified program. Callers fill the parameter list
 * through SetParam; BuildClientCommandLine turns it into text for a running client, and
 * BuildLaunchUrl into a URL for a new one. The install lookup treats the window, registry and
 * folder results as candidates and accepts one only when the product's files are there. The shared
 * helper object also holds the folder cache, the action code, the queue of waiting requests and
 * the process handles of started clients.
 */
#include "common/PluginImpHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/fileapi.h>
#include <win/folders.h>
#include <win/nls.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/shell.h>
#include <win/utf.h>
#include <win/version.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/AutoFunTrace.h"
#include "common/DebugOutput.h"
#include "common/FileSignature.h"
#include "common/HostInfo.h"
#include "common/PathApi.h"
#include "common/ResourceLoader.h"
#include "common/VerifiedStart.h"
#include "common/WLog.h"
#include "common/WinMsgChannel.h"

namespace {

constexpr char16_t kClientWindowClass[] = u"ToviRXApp_HostWindow";
// A path of 259 or more characters is refused by CheckToviProductInfo, so the longest one that can
// be recorded has 258.
constexpr size_t kMaxRecordedPath = 259;
// The order matters: the scan tries these under each candidate folder from index 1 on, and earlier
// hits come first in its result list.
const char16_t* const kSubFolders[] = {u"",       u"bin",    u"bin_00", u"bin_01",
                                       u"bin_02", u"bin_03", u"bin_04", u"bin_05"};

bool IsDirectory(const std::u16string& strPath) {
  const DWORD dw = GetFileAttributesW(strPath.c_str());
  return dw != INVALID_FILE_ATTRIBUTES && (dw & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// An empty string stays empty, because adding a backslash would turn a relative name into one at
// the drive's root. "C:\A" becomes "C:\A\", while "C:/A/" is left as it is.
std::u16string WithBackslash(std::u16string s) {
  if (!s.empty() && s.back() != u'\\' && s.back() != u'/') {
    s += u'\\';
  }
  return s;
}

std::u16string ProductFolder(int nMode) {
  return nMode == 1 ? u"HallGate" : u"Tovi";
}

// Leaves strOut alone on failure. The value's type is not judged here but handed out through
// pType, so a caller that needs a string type has to check it.
bool ReadRegString(HKEY hRoot,
                   const char16_t* szKey,
                   const char16_t* szValue,
                   std::u16string& strOut,
                   DWORD* pType) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return false;
  }
  char16_t buf[1024] = {};
  // The last of the 1024 characters is held back from the query and stays zero, since registry
  // strings may come without a terminator. Up to 2046 bytes fit; a larger value makes the query
  // fail instead of being cut.
  DWORD cb = sizeof(buf) - sizeof(char16_t);
  DWORD dwType = 0;
  const LSTATUS status =
      RegQueryValueExW(hKey, szValue, nullptr, &dwType, reinterpret_cast<BYTE*>(buf), &cb);
  RegCloseKey(hKey);
  if (status != ERROR_SUCCESS) {
    return false;
  }
  strOut.assign(buf);
  if (pType != nullptr) {
    *pType = dwType;
  }
  return true;
}

// The folder in the ANSI code page into the caller's buffer, whole or not at all.
bool CopyFolderToBuffer(const std::u16string& strFolder, char* pBuffer, int nSize) {
  if (pBuffer == nullptr || nSize <= 0) {
    return false;
  }
  // Emptying the buffer first means that every later failure leaves the caller a valid empty
  // string.
  pBuffer[0] = 0;
  if (strFolder.empty()) {
    return false;
  }
  const int nWide = static_cast<int>(strFolder.size());
  BOOL bDefault = FALSE;
  // The first call only measures. A character the code page lacks sets bDefault and refuses the
  // path, because a substitute character would name a different folder; the no-best-fit flag keeps
  // lookalikes from slipping through in the same way.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, strFolder.data(), nWide, nullptr,
                                    0, nullptr, &bDefault);
  // The explicit source length means n does not count a terminator, so n must stay below nSize.
  // With nSize 4, three bytes fit and four are refused.
  if (n <= 0 || bDefault || n >= nSize) {
    return false;
  }
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, strFolder.data(), nWide, pBuffer, n, nullptr,
                      nullptr);
  pBuffer[n] = 0;
  return true;
}

// Matches whole names, case-sensitively. A new credential parameter must be added here as well, or
// MaskLaunchSecrets will let its value through to the debugger output.
bool IsSecretParamName(std::string_view strName) {
  static const char* const kSecrets[] = {"pwd", "pk", "kc", "tk", "token", "rtoken", "sid"};
  for (const char* sz : kSecrets) {
    if (strName == sz) {
      return true;
    }
  }
  return false;
}

}  // namespace

HWND FindToviClientWindow() {
  HWND hWnd = FindWindowW(kClientWindowClass, nullptr);
  if (hWnd == nullptr) {
    hWnd = FindWindowW(kClientWindowClass, nullptr);
  }
  return hWnd;
}

bool IsToviClientWindowPresent() {
  return FindToviClientWindow() != nullptr;
}

// Returns 0 with the folder, 1 for a slot outside 0 to 9, and 3 when the slot's base folder cannot
// be resolved. strFolder changes only on 0. Failures are not cached, so a later call tries that
// slot again.
int CToviProductPathHelper::GetCandidateFolder(int nSlot, std::u16string& strFolder) {
  if (nSlot < 0 || nSlot > 9) {
    return 1;
  }
  if (m_bCached[nSlot]) {
    strFolder = m_strFolders[nSlot];
    return 0;
  }
  std::u16string strBase;
  std::u16string strProduct = ProductFolder(m_nMode);
  char16_t buf[MAX_PATH * 4] = {};
  // strBase is set only on success. The TRUE argument asks the shell to create the special folder
  // if it is missing.
  const auto special = [&](int csidl) {
    if (!SHGetSpecialFolderPathW(nullptr, buf, csidl, TRUE)) {
      return false;
    }
    strBase = WithBackslash(buf);
    return true;
  };
  bool bOk = false;
  switch (nSlot) {
    case 0:
      bOk = special(CSIDL_APPDATA);
      break;
    case 1:
      bOk = special(CSIDL_LOCAL_APPDATA);
      break;
    case 2:
      bOk = special(CSIDL_PROGRAM_FILES);
      break;
    case 3: {
      // When the buffer is too small, GetTempPathW returns the size it needs, so a result of 260
      // or more is a failure too. Its path already ends in a backslash and needs none added.
      const DWORD n = GetTempPathW(260, buf);
      bOk = n > 0 && n < 260;
      strBase = buf;
      break;
    }
    case 4:
      bOk = special(CSIDL_INTERNET_CACHE);
      break;
    case 5: {
      const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
      // A result equal to the buffer size means the path was truncated, so only a smaller count is
      // accepted.
      if (n > 0 && n < std::size(buf)) {
        Jvx::CStringT<char16_t> strExe(buf);
        CPathApi::RemoveFileSpec(strExe);
        strBase = WithBackslash(strExe.c_str());
        bOk = !strExe.IsEmpty();
      }
      break;
    }
    case 6:
      bOk = special(CSIDL_PROGRAM_FILESX86);
      break;
    case 7:
      // Slots 7 and 8 reuse the parents of slots 2 and 6 but replace the product name, whatever
      // the mode is.
      bOk = special(CSIDL_PROGRAM_FILES);
      strProduct = u"ToviVDI";
      break;
    case 8:
      bOk = special(CSIDL_PROGRAM_FILESX86);
      strProduct = u"ToviVDI";
      break;
    default:
      break;
  }
  if (!bOk) {
    return 3;
  }
  // strBase already ends in a separator here. In mode 0 a base of "C:\Program Files\" gives
  // "C:\Program Files\Tovi\".
  m_strFolders[nSlot] = strBase + strProduct + u"\\";
  m_bCached[nSlot] = true;
  strFolder = m_strFolders[nSlot];
  return 0;
}

// Drops names and flags together, so the next GetCandidateFolder call asks the system again.
void CToviProductPathHelper::ReleaseFolders() {
  for (int i = 0; i < kFolderSlots; ++i) {
    m_strFolders[i].clear();
    m_bCached[i] = false;
  }
}

// Any directory entry of that name counts, a folder included; the attributes are only tested for
// being readable.
bool FileExistsInFolder(const std::u16string& strFolder, const char16_t* szName) {
  const std::u16string strPath = WithBackslash(strFolder) + szName;
  return GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns 0 only when the path is too long. A missing folder or an incomplete product also returns
// 1, so callers learn whether something was found from the list, not from the result.
int CheckToviProductInfo(CToviProductPathHelper& helper,
                         const std::u16string& strFolder,
                         const std::u16string& strSubFolder,
                         std::vector<ToviProductInfo>& list,
                         bool bDetails) {
  std::u16string strPath = strFolder;
  if (!strSubFolder.empty()) {
    strPath = WithBackslash(strPath) + strSubFolder;
  }
  if (strPath.size() >= kMaxRecordedPath) {
    return 0;
  }
  if (!IsDirectory(strPath)) {
    return 1;
  }
  bool bSet = false;
  // Each mode requires its full set of files, so a leftover executable alone is no install. Mode 0
  // accepts either kRXApp.dll or kChatApp.dll; an unknown mode matches nothing.
  switch (helper.Mode()) {
    case 0:
      bSet = FileExistsInFolder(strPath, u"Tovi.exe") &&
             (FileExistsInFolder(strPath, u"kRXApp.dll") ||
              FileExistsInFolder(strPath, u"kChatApp.dll")) &&
             FileExistsInFolder(strPath, u"kVideoApp.dll") &&
             FileExistsInFolder(strPath, u"Jvxkit.dll");
      break;
    case 1:
      bSet = FileExistsInFolder(strPath, u"HallGate.exe") &&
             FileExistsInFolder(strPath, u"relaymeet_client.dll") &&
             FileExistsInFolder(strPath, u"rqvx.dll") && FileExistsInFolder(strPath, u"hornet.dll");
      break;
    case 2:
      bSet = FileExistsInFolder(strPath, u"Tiller.exe") &&
             FileExistsInFolder(strPath, u"Jvxkit.dll") &&
             FileExistsInFolder(strPath, u"krc_sdk.dll");
      break;
    default:
      break;
  }
  if (bSet) {
    ToviProductInfo info;
    info.strPath = strPath;
    // Install lookups pass false and so spare themselves opening the executable for each hit.
    if (bDetails) {
      const std::u16string strExe = WithBackslash(strPath) + u"Tovi.exe";
      info.bHasVersion = ReadProductVersionW(strExe.c_str(), &info.nVersion[0], &info.nVersion[1],
                                             &info.nVersion[2], &info.nVersion[3]);
      DWORD dwType = 0;
      if (GetBinaryTypeW(strExe.c_str(), &dwType)) {
        info.nBinaryType = static_cast<int32_t>(dwType);
      }
    }
    list.push_back(info);
  }
  return 1;
}

// Collects hits from all slots without stopping at the first. The list runs by slot and then by
// subfolder, which makes slot order the priority for a caller that takes the front entry. A result
// of 0 can come with a filled list.
int ScanProductFolders(CToviProductPathHelper& helper,
                       std::vector<ToviProductInfo>& list,
                       bool bSkipProgramFiles) {
  int nResult = 1;
  for (int nSlot = 0; nSlot <= 9; ++nSlot) {
    // Slots 2 and 6 are the mode's own product under the two Program Files folders; the ToviVDI
    // slots 7 and 8 are still scanned.
    if (bSkipProgramFiles && (nSlot == 2 || nSlot == 6)) {
      continue;
    }
    std::u16string strFolder;
    if (helper.GetCandidateFolder(nSlot, strFolder) != 0) {
      nResult = 0;
      continue;
    }
    for (size_t i = 1; i < std::size(kSubFolders); ++i) {
      if (CheckToviProductInfo(helper, strFolder, kSubFolders[i], list, false) != 1) {
        nResult = 0;
      }
    }
  }
  return nResult;
}

// Keeps ASCII letters, digits, "-", "." and "_" and escapes every other byte, so multibyte text is
// escaped byte by byte. "a b/c" becomes "a%20b%2fc".
std::string UrlEncode(const std::string& strText) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // Three output bytes per input byte is the worst case, so the string never has to grow again.
  out.reserve(strText.size() * 3);
  // The unsigned type matters: a byte above 127 held in a signed char would give a negative index
  // into kHex.
  for (unsigned char c : strText) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out += "%20";
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Malformed escapes are kept as text: "%zz" and a trailing "%4" come out unchanged, and "+" is not
// turned into a blank. Decoded bytes are not looked at again, so "%2541" gives "%41" and not "A".
std::string UrlDecode(const std::string& strText) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < strText.size(); ++i) {
    // The length test comes first so that both digits exist before they are read. For "%41" at i =
    // 0, 2 < 3 holds and 4 * 16 + 1 gives 65, "A".
    if (strText[i] == '%' && i + 2 < strText.size() && hex(strText[i + 1]) >= 0 &&
        hex(strText[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(strText[i + 1]) * 16 + hex(strText[i + 2])));
      i += 2;
    } else {
      out.push_back(strText[i]);
    }
  }
  return out;
}

// The output size is not passed in, so the caller must supply room for three bytes per input byte
// plus the NUL: 31 bytes for 10. A length of zero or less writes just the NUL.
void UrlEncode(const char* szText, char* szOutput, int nLength) {
  if (szText == nullptr || szOutput == nullptr) {
    return;
  }
  const std::string strEncoded =
      UrlEncode(std::string(szText, nLength > 0 ? static_cast<size_t>(nLength) : 0));
  std::memcpy(szOutput, strEncoded.c_str(), strEncoded.size() + 1);
}

// Returns the decoded length, and 0 both for failure and for an empty result. The buffer handed
// out through ppBuffer belongs to the caller, who must free it with delete[]. On failure neither
// output is written.
int UrlDecode(const char* szText, int nLength, int* pnDecodedLength, char** ppBuffer) {
  if (szText == nullptr || nLength < 0) {
    return 0;
  }
  size_t n = static_cast<size_t>(nLength);
  if (nLength == 0) {
    // A zero length means the text is NUL-terminated. Measuring one byte past the limit tells a
    // text of exactly kMaxValueBytes, which is accepted, from a longer one.
    n = strnlen(szText, CPluginImpHelper::kMaxValueBytes + 1);
    if (n > CPluginImpHelper::kMaxValueBytes) {
      return 0;
    }
  }
  // Decoding never lengthens text, so the input length plus a NUL is enough.
  char* pBuffer = new (std::nothrow) char[n + 1];
  if (pBuffer == nullptr) {
    return 0;
  }
  const std::string strDecoded = UrlDecode(std::string(szText, n));
  std::memcpy(pBuffer, strDecoded.c_str(), strDecoded.size() + 1);
  const int nDecoded = static_cast<int>(strDecoded.size());
  if (pnDecodedLength != nullptr) {
    *pnDecodedLength = nDecoded;
  }
  if (ppBuffer != nullptr) {
    *ppBuffer = pBuffer;
  } else {
    delete[] pBuffer;
  }
  return nDecoded;
}

// Replaces the values of secret parameters and copies everything else unchanged. "?pwd=ab&uname=x"
// becomes "?pwd=***&uname=x", and " --pwd=ab --uid=7" becomes " --pwd=*** --uid=7". An empty value
// gets no stars, so the log still shows that it was missing.
std::string MaskLaunchSecrets(std::string_view strParams) {
  std::string strOut;
  strOut.reserve(strParams.size());
  size_t i = 0;
  while (i < strParams.size()) {
    // A member or option starts the text or follows "?", "&", a blank or a "-".
    if (i == 0 || std::string_view("?& -").find(strParams[i - 1]) != std::string_view::npos) {
      // Stopping at any separator, not just at "=", keeps a name from reaching into the next
      // parameter.
      const size_t eq = strParams.find_first_of("=?& ", i);
      if (eq != std::string_view::npos && strParams[eq] == '=' &&
          IsSecretParamName(strParams.substr(i, eq - i))) {
        size_t end = strParams.find_first_of("& ", eq + 1);
        if (end == std::string_view::npos) {
          end = strParams.size();
        }
        strOut.append(strParams.substr(i, eq + 1 - i));
        if (end > eq + 1) {
          strOut += "***";
        }
        // Resumes on the separator itself; the next round copies it, and it then marks the start
        // of the following name.
        i = end;
        continue;
      }
    }
    strOut.push_back(strParams[i]);
    ++i;
  }
  return strOut;
}

namespace {

// The length of a text when it fits a field of nField bytes with its NUL, else npos. A text
// longer than CParamList::kMaxMeasured fits no field.
size_t FittingLength(const char* szText, size_t nField) {
  // The bound keeps an overlong or unterminated text from being read to its end. The NUL counts
  // against the field, so a field of 4 holds three characters.
  const size_t n = strnlen(szText, CParamList::kMaxMeasured + 1);
  return n <= CParamList::kMaxMeasured && n + 1 <= nField ? n : std::string::npos;
}

}  // namespace

// Copies the whole text or nothing. szText must not point into szDest, whose first byte is cleared
// before the text is measured.
bool CParamList::CopyText(char* szDest, int nSize, const char* szText) {
  if (szDest == nullptr || nSize <= 0) {
    return false;
  }
  szDest[0] = 0;
  if (szText == nullptr) {
    return false;
  }
  const size_t n = FittingLength(szText, static_cast<size_t>(nSize));
  if (n == std::string::npos) {
    return false;
  }
  std::memcpy(szDest, szText, n);
  szDest[n] = 0;
  return true;
}

// Does not look for an existing entry of the same name; Set does that and calls this only for new
// names. Returns false with the list unchanged when either text does not fit or memory runs out.
bool CParamList::Add(const char* szName, const char* szValue) {
  if (szName == nullptr || szValue == nullptr) {
    return false;
  }
  const size_t nName = FittingLength(szName, kNameField);
  const size_t nValue = FittingLength(szValue, kValueField);
  if (nName == std::string::npos || nValue == std::string::npos) {
    return false;
  }
  try {
    // Each item is its own heap object, so a pointer returned by Get survives later additions even
    // when the vector moves its elements.
    auto pItem = std::make_unique<ParamItem>();
    pItem->strName.assign(szName, nName);
    pItem->strValue.assign(szValue, nValue);
    m_items.push_back(std::move(pItem));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A null value empties an existing entry but does not create a new one, because Add refuses null.
// Setting a name again keeps its place in the order.
bool CParamList::Set(const char* szName, const char* szValue) {
  if (szName == nullptr) {
    return false;
  }
  const int nIndex = FindIndex(szName);
  if (nIndex == static_cast<int>(Count())) {
    return Add(szName, szValue);
  }
  std::string& strValue = m_items[static_cast<size_t>(nIndex)]->strValue;
  // The old value is dropped before the new one is measured, so a value that is too long leaves
  // the entry empty and not stale.
  strValue.clear();
  if (szValue == nullptr) {
    return true;
  }
  const size_t n = FittingLength(szValue, kValueField);
  if (n == std::string::npos) {
    return false;
  }
  strValue.assign(szValue, n);
  return true;
}

// Has two distinct misses: -1 for a null name and the item count for an unknown one. Set relies on
// the second to decide when to add. The comparison is case-sensitive.
int CParamList::FindIndex(const char* szName) const {
  if (szName == nullptr) {
    return -1;
  }
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_items[i]->strName == szName) {
      return static_cast<int>(i);
    }
  }
  return static_cast<int>(m_items.size());
}

// Null means the name is absent, while an empty string means it is present without a value. The
// text stays owned by the list and is valid until that entry is set again or the list goes away.
const char* CParamList::Get(const char* szName) const {
  const int nIndex = FindIndex(szName);
  if (nIndex < 0 || nIndex >= static_cast<int>(Count())) {
    return nullptr;
  }
  return m_items[static_cast<size_t>(nIndex)]->strValue.c_str();
}

bool CParamList::GetAt(int nIndex, const char** ppName, const char** ppValue) const {
  if (nIndex < 0 || nIndex >= static_cast<int>(Count())) {
    return false;
  }
  const ParamItem& item = *m_items[static_cast<size_t>(nIndex)];
  if (ppName != nullptr) {
    *ppName = item.strName.c_str();
  }
  if (ppValue != nullptr) {
    *ppValue = item.strValue.c_str();
  }
  return true;
}

bool CParamList::GetAt(size_t nIndex, std::string& strName, std::string& strValue) const {
  const char* szName = nullptr;
  const char* szValue = nullptr;
  // The index is compared before it is narrowed to int, since a huge size_t could otherwise wrap
  // to a valid position.
  if (nIndex >= Count() || !GetAt(static_cast<int>(nIndex), &szName, &szValue)) {
    return false;
  }
  strName = szName;
  strValue = szValue;
  return true;
}

CPluginImpHelper::CPluginImpHelper() = default;
CPluginImpHelper::~CPluginImpHelper() {
  if (m_pPathHelper) {
    m_pPathHelper->ReleaseFolders();
  }
}

// The one instance is created on the first call and belongs to the function; callers must not
// delete it.
CPluginImpHelper* GetPluginImpHelper() {
  static CPluginImpHelper s_helper;
  return &s_helper;
}

// The first call fixes the mode; later calls return the same helper, and its cached folders,
// whatever nMode they pass.
CToviProductPathHelper* CPluginImpHelper::PathHelper(int nMode) {
  if (!m_pPathHelper) {
    m_pPathHelper = std::make_unique<CToviProductPathHelper>(nMode);
  }
  return m_pPathHelper.get();
}

// Goes from window to process ID to executable path and returns its folder, or an empty string if
// a step fails. A window that has just closed leaves the ID at 0, which OpenProcess rejects.
std::u16string CPluginImpHelper::GetToviPathByWindow(HWND hWnd) {
  if (hWnd == nullptr) {
    CONSOLE_LOG(0) << u"GetToviPathByWindow hWnd is null.";
    return std::u16string();
  }
  DWORD dwPid = 0;
  GetWindowThreadProcessId(hWnd, &dwPid);
  HANDLE hProcess = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, dwPid);
  if (hProcess == nullptr) {
    CONSOLE_LOG(0) << u"CPluginImpHelper::GetToviPathByWindow OpenProcess failded. lastErrorCode="
                   << static_cast<unsigned>(GetLastError());
    return std::u16string();
  }
  char16_t buf[256] = {};
  // One character less than the buffer is offered, so the zero-filled last one terminates even a
  // truncated path.
  const DWORD n = GetModuleFileNameExW(hProcess, nullptr, buf, 255);
  CloseHandle(hProcess);
  if (n == 0) {
    return std::u16string();
  }
  Jvx::CStringT<char16_t> strPath(buf);
  CPathApi::RemoveFileSpec(strPath);
  return strPath.c_str();
}

// Cuts the folder out of the quoted command registered for the URL scheme. The null value name
// below reads the key's default value.
bool CPluginImpHelper::GetInstallPathFromUrlProtocol(std::u16string& strFolder) {
  std::u16string strCommand;
  if (!ReadRegString(HKEY_CLASSES_ROOT, u"tovimtg\\shell\\open\\command", nullptr, strCommand,
                     nullptr)) {
    return false;
  }
  const size_t quote = strCommand.find(u'"');
  if (quote == std::u16string::npos) {
    return false;
  }
  const size_t exe = strCommand.find(u"Tovi.exe", quote + 1);
  // At least one character, the backslash, must stand between the quote and the file name, or the
  // unsigned count below would wrap around.
  if (exe == std::u16string::npos || exe < quote + 2) {
    return false;
  }
  // For a command starting "C:\Tovi\bin\Tovi.exe" with its quote at 0, the file name is at 13, so
  // 11 characters from position 1 give C:\Tovi\bin without the last backslash.
  strFolder = strCommand.substr(quote + 1, exe - quote - 2);
  return true;
}

bool CPluginImpHelper::GetInstallPathFromUninstallKey(std::u16string& strFolder) {
  DWORD dwType = 0;
  if (!ReadRegString(HKEY_CURRENT_USER,
                     u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ToviUMX",
                     u"InstallLocation", strFolder, &dwType)) {
    return false;
  }
  // strFolder is already filled when a value of another type is refused, so callers must go by the
  // result.
  return dwType == REG_SZ || dwType == REG_EXPAND_SZ;
}

// Tries the running client's folder, the URL scheme, the uninstall key and then the known folders,
// and the first that passes wins. strFolder is written only on success.
bool CPluginImpHelper::GetInstallPath(int nMode, std::u16string& strFolder, bool bCreate) {
  CToviProductPathHelper* pHelper = PathHelper(nMode);
  std::vector<ToviProductInfo> list;
  // Checks a candidate folder itself, without subfolders. The list is cleared each time so that an
  // earlier hit cannot vouch for the current candidate.
  const auto accept = [&](const std::u16string& strCandidate) {
    if (strCandidate.empty()) {
      return false;
    }
    list.clear();
    CheckToviProductInfo(*pHelper, strCandidate, u"", list, false);
    if (list.empty()) {
      return false;
    }
    strFolder = strCandidate;
    CDebugOutputLine() << u"[CPluginImpHelper::GetInstallPath] Get Install Path:" << strFolder;
    return true;
  };
  if (HWND hWnd = FindToviClientWindow(); hWnd != nullptr && accept(GetToviPathByWindow(hWnd))) {
    return true;
  }
  std::u16string strCandidate;
  if (GetInstallPathFromUrlProtocol(strCandidate) && accept(strCandidate)) {
    return true;
  }
  strCandidate.clear();
  if (GetInstallPathFromUninstallKey(strCandidate) && accept(strCandidate)) {
    return true;
  }
  list.clear();
  // A result of 0 is only logged, because other slots may still have produced a usable entry.
  if (ScanProductFolders(*pHelper, list, false) == 0) {
    CONSOLE_LOG(2) << u"CPluginImpHelper::GetInstallPath CheckToviProductInfo failed";
  }
  if (list.empty()) {
    CONSOLE_LOG(0) << u"CPluginImpHelper::GetInstallPath can not find tovi client";
    return false;
  }
  strFolder = list.front().strPath;
  if (bCreate) {
    CreateFolderPath(Jvx::CStringT<char16_t>(strFolder.c_str()));
  }
  return true;
}

bool CPluginImpHelper::GetInstallPath(int nMode, char* pBuffer, int nSize, bool bCreate) {
  if (pBuffer == nullptr) {
    return false;
  }
  std::u16string strFolder;
  if (!GetInstallPath(nMode, strFolder, bCreate)) {
    // Together with CopyFolderToBuffer this leaves an empty string on every failure with a
    // positive size. The two narrow registry variants below leave the buffer untouched when their
    // lookup fails.
    if (nSize > 0) {
      pBuffer[0] = 0;
    }
    return false;
  }
  return CopyFolderToBuffer(strFolder, pBuffer, nSize);
}

bool CPluginImpHelper::GetInstallPathFromUrlProtocol(char* pBuffer, int nSize) {
  std::u16string strFolder;
  return pBuffer != nullptr && GetInstallPathFromUrlProtocol(strFolder) &&
         CopyFolderToBuffer(strFolder, pBuffer, nSize);
}

bool CPluginImpHelper::GetInstallPathFromUninstallKey(char* pBuffer, int nSize) {
  std::u16string strFolder;
  return pBuffer != nullptr && GetInstallPathFromUninstallKey(strFolder) &&
         CopyFolderToBuffer(strFolder, pBuffer, nSize);
}

// A client window is enough by itself, without a look at any files. Otherwise the registered URL
// handler and then the folder scan must turn up a complete product.
bool CPluginImpHelper::HasToviBinary(int nMode) {
  if (IsToviClientWindowPresent()) {
    return true;
  }
  CToviProductPathHelper* pHelper = PathHelper(nMode);
  std::vector<ToviProductInfo> list;
  std::u16string strFolder;
  if (GetInstallPathFromUrlProtocol(strFolder) &&
      CheckToviProductInfo(*pHelper, strFolder, u"", list, false) == 0) {
    CONSOLE_LOG(2) << u"CPluginImpHelper::HasToviBinary CheckToviProductInfo failed.";
  }
  if (list.empty() && ScanProductFolders(*pHelper, list, false) == 0) {
    CONSOLE_LOG(2) << u"CPluginImpHelper::HasToviBinary CheckToviProductInfo failed.";
  }
  if (list.empty()) {
    CONSOLE_LOG(0) << u"CPluginImpHelper::HasToviBinary can not find tovi client";
    return false;
  }
  return true;
}

// Outputs are written only after a successful read, so callers should preset them; all four
// pointers must be valid.
void CPluginImpHelper::GetFileVersion(const std::u16string& strPath,
                                      uint16_t* pMajor,
                                      uint16_t* pMinor,
                                      uint16_t* pBuild,
                                      uint16_t* pRevision) {
  const CVersionFunctions fns{&GetFileVersionInfoSizeW, &GetFileVersionInfoW, &VerQueryValueW};
  uint16_t v[4];
  switch (ReadFixedProductVersion(fns, strPath.c_str(), v)) {
    case EVersionRead::kRead:
      break;
    case EVersionRead::kNoVersionInfo: {
      // The error code is taken before any logging, which could overwrite it.
      const int nError = static_cast<int>(GetLastError());
      CDebugOutputLine() << u"File size is 0";
      CDebugOutputLine() << u"GetFileVersionInfoSizeA error " << nError;
      CONSOLE_LOG(0) << u"GetFileVersionInfoSizeA error " << nError;
      return;
    }
    case EVersionRead::kFailed:
      return;
  }
  // A second part above 1000 is taken as a build number, and the parts move one place right.
  // 5.12345.678.9 becomes 5.0.12345.678 and the last part is dropped. The assignments run from the
  // back so that no part is overwritten before it is copied.
  if (v[1] > 1000) {
    v[3] = v[2];
    v[2] = v[1];
    v[1] = 0;
  }
  *pMajor = v[0];
  *pMinor = v[1];
  *pBuild = v[2];
  *pRevision = v[3];
}

void CPluginImpHelper::GetFileVersion(const char* szPath,
                                      uint16_t* pMajor,
                                      uint16_t* pMinor,
                                      uint16_t* pBuild,
                                      uint16_t* pRevision) {
  if (!szPath || !*szPath) {
    return;
  }
  // Bytes invalid in the code page refuse the path instead of being replaced, which could name
  // another file. The count includes the NUL, so 1 means empty text and 0 an error.
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, szPath, -1, nullptr, 0);
  if (n <= 1) {
    return;
  }
  std::u16string strPath(static_cast<size_t>(n), u'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, szPath, -1, strPath.data(), n) != n) {
    return;
  }
  strPath.pop_back();  // the converted NUL
  GetFileVersion(strPath, pMajor, pMinor, pBuild, pRevision);
}

bool CPluginImpHelper::SetParam(const char* szName, const char* szValue) {
  return SetParam(szName, szValue, false);
}

// Creates the list on first use, then decodes, notes the action and stores the value. The size
// limit applies after decoding, so an escaped text may be longer than the limit as long as its
// decoded form fits.
bool CPluginImpHelper::SetParam(const char* szName, const char* szValue, bool bDecode) {
  if (!m_pParams) {
    m_pParams = std::make_unique<CParamList>();
  }
  std::string strValue = szValue != nullptr ? szValue : "";
  if (bDecode && szValue != nullptr) {
    strValue = UrlDecode(strValue);
  }
  // The matching word's position gives codes 1 to 5, "join" being 1 and "profile" 5. An unknown
  // word keeps the previous code. The parameter is stored in the list as well.
  if (szName != nullptr && std::strcmp(szName, "action") == 0) {
    static const char* const kWords[] = {"join", "start", "launch", "schedule", "profile"};
    for (int i = 0; i < 5; ++i) {
      if (strValue == kWords[i]) {
        m_nActionCode = i + 1;
      }
    }
  }
  // A value the client could not get whole is refused, never cut.
  if (strValue.size() > kMaxValueBytes) {
    CONSOLE_LOG(0) << u"CPluginImpHelper::SetParam value too long: " << szName;
    return false;
  }
  // Null is passed on as null, not as the empty copy, so that Set can tell clearing an entry from
  // adding an empty one.
  return m_pParams->Set(szName, szValue != nullptr ? strValue.c_str() : nullptr);
}

const char* CPluginImpHelper::GetParam(const char* szName) const {
  return m_pParams ? m_pParams->Get(szName) : nullptr;
}

// Also ends the life of every string GetParam has returned; the next SetParam builds a new list.
void CPluginImpHelper::ResetParams() {
  m_nActionCode = 0;
  m_pParams.reset();
}

bool CPluginImpHelper::HasUnameParam() const {
  const char* sz = GetParam("uname");
  return sz != nullptr && sz[0] != 0;
}

namespace {

WaitingRequestClock g_fnWaitingClock = nullptr;

}  // namespace

// Uses the installed test clock if there is one, else the system's millisecond tick count; setting
// the test clock to null restores the latter.
ULONGLONG WaitingRequestNow() {
  return g_fnWaitingClock != nullptr ? g_fnWaitingClock() : GetTickCount64();
}

void SetWaitingRequestClockForTesting(WaitingRequestClock fnClock) {
  g_fnWaitingClock = fnClock;
}

// Overwrites whatever ticket and time the caller's request carries. The returned ticket is the key
// for withdrawing the request or marking it lost later.
uint64_t CPluginImpHelper::QueueWaitingRequest(CPendingClientRequest request) {
  CAutoFunTrace trace(u"CPluginImpHelper::QueueWaitingRequest");
  request.nTicket = ++m_nLastTicket;
  request.nQueuedAt = WaitingRequestNow();
  m_waiting.push_back(std::move(request));
  // The ticket is read from the stored element because request has been moved from.
  return m_waiting.back().nTicket;
}

bool CPluginImpHelper::WithdrawWaitingRequest(uint64_t nTicket) {
  CAutoFunTrace trace(u"CPluginImpHelper::WithdrawWaitingRequest");
  for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
    if (it->nTicket == nTicket) {
      // Returning straight after the erase matters, as it invalidates the iterator.
      m_waiting.erase(it);
      return true;
    }
  }
  return false;
}

// Remembers the last 64 lost tickets: the 65th pushes out the first, which IsRequestLost then no
// longer reports.
void CPluginImpHelper::MarkRequestLost(uint64_t nTicket) {
  CAutoFunTrace trace(u"CPluginImpHelper::MarkRequestLost");
  constexpr size_t kKeptLost = 64;
  if (m_lost.size() == kKeptLost) {
    m_lost.pop_front();
  }
  m_lost.push_back(nTicket);
}

// Closes the watched process handles too, but keeps the record of lost tickets.
void CPluginImpHelper::ClearWaitingRequests() {
  CAutoFunTrace trace(u"CPluginImpHelper::ClearWaitingRequests");
  m_waiting.clear();
  ForgetStartedClients();
}

// Takes ownership of the handle, which ForgetStartedClients closes; the caller must not close it.
// Null is ignored.
void CPluginImpHelper::WatchStartedClient(HANDLE hProcess) {
  CAutoFunTrace trace(u"CPluginImpHelper::WatchStartedClient");
  if (hProcess == nullptr) {
    return;
  }
  // A client started while nothing waited belongs to no waiting request.
  if (m_waiting.empty()) {
    ForgetStartedClients();
  }
  m_vecStartedClients.push_back(hProcess);
}

// True only when at least one client is watched and all of them have ended. The exit code reported
// is that of the client started last.
bool CPluginImpHelper::StartedClientsEnded(DWORD* pdwExitCode) const {
  CAutoFunTrace trace(u"CPluginImpHelper::StartedClientsEnded");
  if (m_vecStartedClients.empty()) {
    return false;
  }
  for (HANDLE hProcess : m_vecStartedClients) {
    // A zero timeout polls without blocking. A failed wait also counts as not ended.
    if (WaitForSingleObject(hProcess, 0) != WAIT_OBJECT_0) {
      return false;
    }
  }
  if (pdwExitCode != nullptr) {
    *pdwExitCode = 0;
    GetExitCodeProcess(m_vecStartedClients.back(), pdwExitCode);
  }
  return true;
}

void CPluginImpHelper::ForgetStartedClients() {
  CAutoFunTrace trace(u"CPluginImpHelper::ForgetStartedClients");
  for (HANDLE hProcess : m_vecStartedClients) {
    CloseHandle(hProcess);
  }
  m_vecStartedClients.clear();
}

// Ticket 0 stands for no request and is never reported as lost.
bool CPluginImpHelper::IsRequestLost(uint64_t nTicket) const {
  return nTicket != 0 && std::find(m_lost.begin(), m_lost.end(), nTicket) != m_lost.end();
}

// Codes 1 to 4 keep their number, 5 becomes 6, and anything else, such as the 0 left by a reset,
// is sent as 0.
ULONG_PTR CopyDataActionOfCode(int nActionCode) {
  switch (nActionCode) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 4:
      return 4;
    case 5:
      return 6;
    default:
      return 0;
  }
}

// Writes the parameters in the order they were first set, each followed by "&", the last one
// included. confno 12 and uname "A B" give "?confno=12&uname=A%20B&" after the scheme and host.
std::string CPluginImpHelper::BuildLaunchUrl(bool bEncodeUname) const {
  std::string strUrl = "tovilaunch://win.launch?";
  if (m_pParams) {
    std::string strName, strValue;
    for (size_t i = 0; m_pParams->GetAt(i, strName, strValue); ++i) {
      // With bEncodeUname false the name goes in as stored, so a caller whose text is already
      // encoded does not get "A%20B" turned into "A%2520B".
      const bool bRaw = !bEncodeUname && strName == "uname";
      strUrl += strName + "=" + (bRaw ? strValue : UrlEncode(strValue)) + "&";
    }
  }
  return strUrl;
}

// Lists every option even when its parameter is missing, which then shows as an empty value; only
// mcv is left out if never set. strOut is untouched when the request is refused.
bool CPluginImpHelper::BuildClientCommandLine(const std::string& strExtra,
                                              std::string& strOut) const {
  const auto value = [&](const char* szName) {
    const char* sz = GetParam(szName);
    return std::string(sz != nullptr ? sz : "");
  };
  const std::string strUname = value("uname");
  // The limit applies to the name before encoding, which can triple its length.
  if (strUname.size() > kMaxValueBytes || strExtra.size() > kMaxValueBytes) {
    return false;
  }
  strOut = "Tovi --cid=" + value("confid") + " --conf.no=" + value("confno") +
           " --kc=" + value("kc") + " --pwd=" + value("pwd") + " --pk=" + value("pk") +
           " --tk=" + value("tk") + " --browser=" + value("browser") + " --sid=" + value("sid") +
           " --stype=" + value("stype") + " --token=" + value("token") + " --uid=" + value("uid") +
           " --uname=" + UrlEncode(strUname) + " --rtoken=" + value("rtoken");
  if (GetParam("mcv") != nullptr) {
    strOut += " --mcv=" + value("mcv");
  }
  if (!strExtra.empty()) {
    strOut += " " + strExtra;
  }
  return true;
}

// Channel 1 sends the text with the action code noted by SetParam; channel 2 sends it as UTF-16
// through the Outlook agent with nAction instead. Other channels fail. The window is looked up
// only to learn whether a client is running.
bool CPluginImpHelper::SendToRunningClient(const std::string& strExtra, int nChannel, int nAction) {
  HWND hClient = FindToviClientWindow();
  if (hClient == nullptr) {
    CONSOLE_LOG(0) << u"Find Tovi client window failed!";
    return false;
  }
  std::string strText;
  if (!BuildClientCommandLine(strExtra, strText)) {
    CONSOLE_LOG(0) << u"CPluginImpHelper::SendToRunningClient request too long";
    return false;
  }
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  switch (nChannel) {
    case 1: {
      if (pChannel == nullptr) {
        return false;
      }
      const DWORD dwResult =
          pChannel->SendCopyData(CopyDataActionOfCode(m_nActionCode), strText.c_str(),
                                 static_cast<DWORD>(strText.size() + 1));
      if (dwResult != 0) {
        CONSOLE_LOG(0) << u"Send message to Tovi client failed! result "
                       << static_cast<unsigned>(dwResult) << u" "
                       << static_cast<unsigned>(GetLastError());
        return false;
      }
      return true;
    }
    case 2: {
      CQVOutlookPluginIPCAgent* pAgent = pChannel != nullptr ? pChannel->GetIPCAgent() : nullptr;
      return pAgent != nullptr &&
             pAgent->SendOutlookRequestMessage(jvxwin::Utf8ToUtf16(strText), nAction) == 0;
    }
    case 3:
      CONSOLE_LOG(0) << u"IPC Channel is not Ready! Cannot communicate with Client!";
      return false;
    default:
      CONSOLE_LOG(0) << u"Find Tovi client window failed!";
      return false;
  }
}

int CPluginImpHelper::LaunchRXApp(int nMode) {
  return LaunchRXApp(nMode, std::string(), true);
}

// Returns 0 when started, 1 when no install is found or the start fails for another reason, 2 when
// the program file is missing or cannot be opened, 3 when it cannot be run and 4 when its check
// fails.
int CPluginImpHelper::LaunchRXApp(int nMode, const std::string& strExtra, bool bEncodeUname) {
  std::u16string strFolder;
  if (!GetInstallPath(nMode, strFolder, false)) {
    CDebugOutputLine() << u"[CPluginImpHelper::LaunchRXApp] Error, failed to get install paht";
    return 1;
  }
  const std::u16string strProgram = WithBackslash(strFolder) + u"Tovi.exe";
  // The action travels inside the URL on this path, so the noted code is cleared and a later
  // message to a running client sends 0 unless SetParam sets it again.
  m_nActionCode = 0;
  std::string strParams;
  // Extra text replaces the URL altogether; the stored parameters are then not passed on.
  if (!strExtra.empty()) {
    strParams = " " + strExtra;
  } else if (m_pParams && m_pParams->Count() > 0) {
    strParams = "  --url=" + BuildLaunchUrl(bEncodeUname);
  }
  // The file is opened before the check and started through that open file, so what starts is
  // what was checked even if the path is replaced meanwhile.
  CVerifiedProgram program;
  if (!program.Open(strProgram)) {
    CDebugOutputLine() << u"[CPluginImpHelper::LaunchRXApp] path does not exist" << strProgram;
    return 2;
  }
  // The launch URL may carry credentials; the debugger output gets them masked.
  CDebugOutputLine() << u"[CPluginImpHelper::LaunchRXApp] To call API ShellExecuteA, program:"
                     << strProgram << u" cmd line:"
                     << jvxwin::Utf8ToUtf16(MaskLaunchSecrets(strParams));
  if (!program.Verify(nullptr)) {
    // Closed before the message box, which blocks until dismissed and would otherwise keep the
    // file open.
    program.Close();
    CDebugOutputLine() << u"The tovi.exe check failed!";
    const Jvx::CStringT<char16_t> strText = LoadResStringEx(5306);
    const Jvx::CStringT<char16_t> strCaption =
        LoadResStringEx(GetPluginProductType() == 1 ? 1003 : 608);
    MessageBoxW(GetActiveWindow(), strText.c_str(), strCaption.c_str(), MB_OK);
    return 4;
  }
  const std::u16string strWideParams = jvxwin::Utf8ToUtf16(strParams);
  HANDLE hProcess = nullptr;
  const INT_PTR rc = program.Start(strParams.empty() ? nullptr : strWideParams.c_str(), nullptr,
                                   SW_SHOWNORMAL, &hProcess);
  // Read before Close, which may change the last error.
  const int nError = static_cast<int>(GetLastError());
  program.Close();
  // Follows the ShellExecute convention that only values above 32 mean success. The process handle
  // then passes to WatchStartedClient; on failure it is closed here.
  if (rc > 32) {
    CDebugOutputLine() << u"[CPluginImpHelper::LaunchRXApp] success to lauch app";
    WatchStartedClient(hProcess);
    return 0;
  }
  if (hProcess != nullptr) {
    CloseHandle(hProcess);
  }
  // 2 and 3 are the shell's codes for a missing file and a missing path.
  if (rc == 2 || rc == 3) {
    CDebugOutputLine()
        << u"[CPluginImpHelper::LaunchRXApp] failed, may-be caused you uninstalled the product.";
    return 2;
  }
  // A program file that cannot be run is a damaged install, not a client that is not running.
  if (rc == SE_ERR_ACCESSDENIED || rc == ERROR_BAD_FORMAT) {
    CDebugOutputLine() << u"[CPluginImpHelper::LaunchRXApp] the program cannot be run, error: "
                       << nError;
    return 3;
  }
  CDebugOutputLine() << u"[CPluginImpHelper::LaunchRXApp] failed to lauch app, error: " << nError;
  return 1;
}
