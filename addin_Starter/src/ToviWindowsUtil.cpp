/*
 * Answers questions about the process, the Windows version, the Program Files folders and path
 * text. The path functions work in place on the caller's null-terminated UTF-16 buffer, and
 * FindLastSeparator decides for both GetDirectoryPart and GetFileNamePart where a path is split.
 * The two folder getters share one lock-guarded cache, filled on first use by the Read functions.
 * Failures come back as false, zero or an empty string, so a caller often cannot tell "no" from
 * "could not find out".
 */
#include "ToviWindowsUtil.h"

#include <sys/stat.h>

#include <cwctype>
#include <mutex>

#include <win/folders.h>
#include <win/kernel.h>
#include <win/security.h>
#include <win/version.h>
#include <windows.h>

namespace tovi_windows_util {

namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

// A result equal to nMax means no terminator was found within nMax characters.
size_t Length(const char16_t* sz, size_t nMax) {
  size_t n = 0;
  while (n < nMax && sz[n]) {
    ++n;
  }
  return n;
}

// Empty stays empty instead of becoming a lone "\", so callers can still recognise a folder that
// was not found.
Jvx::CStringT<char16_t> WithTrailingSeparator(const char16_t* sz) {
  Jvx::CStringT<char16_t> s(sz);
  if (!s.IsEmpty() && !IsSeparator(s[s.GetLength() - 1])) {
    s += u'\\';
  }
  return s;
}

}  // namespace

// False also when the token cannot be opened or queried.
bool IsProcessElevated() {
  HANDLE hToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken)) {
    return false;
  }
  TOKEN_ELEVATION elevation{};
  DWORD cb = 0;
  const BOOL bOk = GetTokenInformation(hToken, TokenElevation, &elevation, sizeof(elevation), &cb);
  CloseHandle(hToken);
  return bOk && elevation.TokenIsElevated != 0;
}

bool IsWindows7() {
  OSVERSIONINFOEXW osvi{};
  osvi.dwOSVersionInfoSize = sizeof(osvi);
  osvi.dwMajorVersion = 6;
  osvi.dwMinorVersion = 1;
  DWORDLONG dwlMask = VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL);
  dwlMask = VerSetConditionMask(dwlMask, VER_MINORVERSION, VER_EQUAL);
  return VerifyVersionInfoW(&osvi, VER_MAJORVERSION | VER_MINORVERSION, dwlMask) != FALSE;
}

bool IsOlderThanVista() {
  OSVERSIONINFOEXW osvi{};
  osvi.dwOSVersionInfoSize = sizeof(osvi);
  osvi.dwMajorVersion = 6;
  osvi.dwMinorVersion = 0;
  osvi.wServicePackMajor = 0;
  osvi.wServicePackMinor = 0;
  const DWORD dwTypes =
      VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
  const DWORDLONG dwlMask = VerSetConditionMask(0, dwTypes, VER_GREATER_EQUAL);
  // Only a failed test counts: a call that cannot be made says nothing about the version.
  return !VerifyVersionInfoW(&osvi, dwTypes, dwlMask) && GetLastError() == ERROR_OLD_WIN_VERSION;
}

size_t FindLastSeparator(const char16_t* szPath, size_t nLength) {
  if (!szPath || nLength < 2) {
    return 0;
  }
  // The first index tested is nLength - 2, which skips a trailing separator: "C:\a\" (length 5)
  // gives 2, not 4.
  for (size_t i = nLength - 1; i-- > 0;) {
    if (IsSeparator(szPath[i])) {
      return i;
    }
  }
  return 0;
}

size_t GetDirectoryPart(char16_t* szPath) {
  if (!szPath) {
    return 0;
  }
  const size_t nLength = Length(szPath, kPathBufferSize - 1);
  const size_t nSep = FindLastSeparator(szPath, nLength);
  // Index 0 is ambiguous: it stands for a leading separator or for none. Testing the first
  // character settles it, so "\a" becomes "\" while "a" is left whole.
  if (nSep || (nLength && IsSeparator(szPath[0]))) {
    szPath[nSep + 1] = 0;
  }
  return nSep;
}

// A trailing separator stays with the name: "C:\a\" yields "a\". The result points into szPath and
// lives only as long as it does.
const char16_t* GetFileNamePart(const char16_t* szPath, size_t nLength) {
  if (!szPath) {
    return nullptr;
  }
  const size_t nSep = FindLastSeparator(szPath, nLength);
  if (nSep == 0 && !(nLength && IsSeparator(szPath[0]))) {
    return szPath;
  }
  return szPath + nSep + 1;
}

bool AppendDataFolderName(char16_t* szPath) {
  if (!szPath) {
    return false;
  }
  // Reaching the full buffer size means the text has no terminator, so nothing may be appended.
  const size_t nLength = Length(szPath, kPathBufferSize);
  if (nLength >= kPathBufferSize) {
    return false;
  }
  const bool bNeedSep = nLength == 0 || !IsSeparator(szPath[nLength - 1]);
  static constexpr char16_t kName[] = u"Tovi\\";
  // The array size counts the terminator, hence the minus 1: "C:\x" (4) gains 1 + 5 characters and
  // ends at 10.
  const size_t nAdd = (bNeedSep ? 1 : 0) + (sizeof(kName) / sizeof(char16_t) - 1);
  if (nLength + nAdd > kPathBufferSize - 1) {
    return false;
  }
  size_t n = nLength;
  if (bNeedSep) {
    szPath[n++] = u'\\';
  }
  for (const char16_t* p = kName; *p; ++p) {
    szPath[n++] = *p;
  }
  szPath[n] = 0;
  return true;
}

// An empty prefix matches any non-empty text, but empty text matches nothing. Case folding follows
// the C locale, one UTF-16 unit at a time.
bool StartsWithNoCase(const char16_t* szText, size_t nLength, const char16_t* szPrefix) {
  if (!szText || !nLength || !szPrefix) {
    return false;
  }
  const size_t nPrefix = Length(szPrefix, static_cast<size_t>(-1));
  if (nLength < nPrefix) {
    return false;
  }
  for (size_t i = 0; i < nPrefix; ++i) {
    if (std::towupper(static_cast<wint_t>(szText[i])) !=
        std::towupper(static_cast<wint_t>(szPrefix[i]))) {
      return false;
    }
  }
  return true;
}

namespace {

Jvx::CStringT<char16_t> ReadProgramFilesX86Folder() {
  char16_t* psz = nullptr;
  Jvx::CStringT<char16_t> out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFilesX86, 0, nullptr, &psz)) && psz) {
    out = WithTrailingSeparator(psz);
  }
  CoTaskMemFree(psz);
  return out;
}

Jvx::CStringT<char16_t> ReadProgramFiles64Folder() {
  Jvx::CStringT<char16_t> out;
  // The 64-bit build runs only on 64-bit Windows; a 32-bit one asks whether it runs under WOW64.
  BOOL bWow64 = sizeof(void*) == 8 ? TRUE : FALSE;
  if (!bWow64 && !IsWow64Process(GetCurrentProcess(), &bWow64)) {
    bWow64 = FALSE;
  }
  if (!bWow64) {
    return out;
  }
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                    KEY_READ | KEY_WOW64_64KEY, &hKey) != ERROR_SUCCESS) {
    return out;
  }
  char16_t buffer[MAX_PATH + 1] = {};
  // One zeroed character is held back, because a registry string may be stored without its
  // terminator. A longer value fails the query and leaves the result empty.
  DWORD cb = sizeof(buffer) - sizeof(char16_t);
  DWORD dwType = REG_NONE;
  if (RegQueryValueExW(hKey, u"ProgramFilesDir", nullptr, &dwType, reinterpret_cast<BYTE*>(buffer),
                       &cb) == ERROR_SUCCESS &&
      dwType == REG_SZ) {
    out = WithTrailingSeparator(buffer);
  }
  RegCloseKey(hKey);
  return out;
}

// The folders as first asked for; tests forget them to ask again on a desktop of their own.
struct CProgramFolders {
  std::mutex lock;
  bool bX86 = false;
  bool b64 = false;
  Jvx::CStringT<char16_t> strX86;
  Jvx::CStringT<char16_t> str64;
};

CProgramFolders& ProgramFolders() {
  static CProgramFolders* p = new CProgramFolders;  // outlives every static destructor
  return *p;
}

}  // namespace

const Jvx::CStringT<char16_t>& GetProgramFilesX86Folder() {
  CProgramFolders& f = ProgramFolders();
  std::lock_guard<std::mutex> lk(f.lock);
  if (!f.bX86) {
    f.strX86 = ReadProgramFilesX86Folder();
    f.bX86 = true;
  }
  // The reference is used after the lock is released, which holds only while nothing rewrites the
  // string; ForgetProgramFoldersForTesting does, so no caller may be using it then.
  return f.strX86;
}

const Jvx::CStringT<char16_t>& GetProgramFiles64Folder() {
  CProgramFolders& f = ProgramFolders();
  std::lock_guard<std::mutex> lk(f.lock);
  if (!f.b64) {
    f.str64 = ReadProgramFiles64Folder();
    f.b64 = true;
  }
  return f.str64;
}

void ForgetProgramFoldersForTesting() {
  CProgramFolders& f = ProgramFolders();
  std::lock_guard<std::mutex> lk(f.lock);
  f.bX86 = false;
  f.b64 = false;
  f.strX86 = Jvx::CStringT<char16_t>();
  f.str64 = Jvx::CStringT<char16_t>();
}

// Anything stat can reach that is not a directory counts, and links are followed.
bool FileExistsA(const char* szPath) {
  struct stat st {};
  return szPath && *szPath && stat(szPath, &st) == 0 && !S_ISDIR(st.st_mode);
}

// Independent of the locale, unlike StartsWithNoCase: "É" stays as it is.
std::u16string AsciiLowerCopy(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  return out;
}

}  // namespace tovi_windows_util
