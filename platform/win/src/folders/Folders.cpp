/*
 * Maps the Windows standard folders and environment variables onto a directory tree below a
 * prefix. Both kinds of folder id are looked up in kFolders, and PathOf turns the row found into a
 * path for the current user, the machine or the public user. Variables are searched in three
 * layers by LookupVariable: values set in this process, values computed from the folders, then the
 * real environment. SetEnvironmentVariableW writes to the first layer alone, and ChildEnvironment
 * merges that layer with the real environment for a new process. g_envLock guards the map of set
 * values, which they share.
 */
#include <win/folders.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include <win/prefix.h>
#include <win/utf.h>

#include "Identity.h"

extern char** environ;

namespace jvxwin {

namespace {

// Chooses the part of the tree a folder hangs below: the user's own folder, the prefix itself, or
// users/Public.
enum class Owner { User, Machine, Public };

struct CFolder {
  // Null for a row that can be reached by CSIDL alone, so test it before use.
  const KNOWNFOLDERID* pId;
  int csidl;  // -1: no CSIDL
  Owner owner;
  const char* szRelative;
};

// Both lookups take the first row that matches. Paths here have no leading slash, since PathOf
// puts in the separator where one is needed.
const CFolder kFolders[] = {
    {&FOLDERID_RoamingAppData, CSIDL_APPDATA, Owner::User, "AppData/Roaming"},
    {&FOLDERID_LocalAppData, CSIDL_LOCAL_APPDATA, Owner::User, "AppData/Local"},
    {&FOLDERID_LocalAppDataLow, -1, Owner::User, "AppData/LocalLow"},
    {&FOLDERID_InternetCache, CSIDL_INTERNET_CACHE, Owner::User,
     "AppData/Local/Microsoft/Windows/INetCache"},
    {&FOLDERID_Documents, CSIDL_PERSONAL, Owner::User, "Documents"},
    {&FOLDERID_Desktop, CSIDL_DESKTOP, Owner::User, "Desktop"},
    {nullptr, CSIDL_DESKTOPDIRECTORY, Owner::User, "Desktop"},
    {&FOLDERID_Profile, CSIDL_PROFILE, Owner::User, ""},
    {&FOLDERID_Programs, CSIDL_PROGRAMS, Owner::User,
     "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"},
    {&FOLDERID_Startup, CSIDL_STARTUP, Owner::User,
     "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup"},
    {&FOLDERID_ProgramData, CSIDL_COMMON_APPDATA, Owner::Machine, "ProgramData"},
    {nullptr, CSIDL_COMMON_PROGRAMS, Owner::Machine,
     "ProgramData/Microsoft/Windows/Start Menu/Programs"},
    {&FOLDERID_ProgramFiles, CSIDL_PROGRAM_FILES, Owner::Machine, "Program Files"},
    {&FOLDERID_ProgramFilesX64, -1, Owner::Machine, "Program Files"},
    {&FOLDERID_ProgramFilesX86, CSIDL_PROGRAM_FILESX86, Owner::Machine, "Program Files (x86)"},
    {&FOLDERID_Windows, CSIDL_WINDOWS, Owner::Machine, "Windows"},
    {&FOLDERID_System, CSIDL_SYSTEM, Owner::Machine, "Windows/System32"},
    {&FOLDERID_SystemX86, CSIDL_SYSTEMX86, Owner::Machine, "Windows/SysWOW64"},
    {&FOLDERID_PublicDesktop, CSIDL_COMMON_DESKTOPDIRECTORY, Owner::Public, "Desktop"},
    {&FOLDERID_PublicDocuments, CSIDL_COMMON_DOCUMENTS, Owner::Public, "Documents"},
};

// For a user folder named ann, "AppData/Roaming" becomes "users/ann/AppData/Roaming", and the
// empty profile entry becomes "users/ann" without a trailing slash. A machine folder starts from
// an empty rel, so "Windows" stays as it is.
std::string PathOf(const CFolder& f, bool bCreate) {
  std::string rel;
  switch (f.owner) {
    case Owner::User:
      rel = "users/" + detail::SafeUserFolder(detail::ThreadUserName());
      break;
    case Owner::Public:
      rel = "users/Public";
      break;
    case Owner::Machine:
      break;
  }
  if (*f.szRelative) {
    rel += rel.empty() ? "" : "/";
    rel += f.szRelative;
  }
  return PrefixPath(rel, bCreate);
}

// mkdir makes one level, so the parent is requested with bCreate set first. Its result is not
// checked: an existing folder makes it fail harmlessly, and the path is returned in either case.
std::string TempFolder() {
  const std::string temp = KnownFolderPath(FOLDERID_LocalAppData, true) + "/Temp";
  mkdir(temp.c_str(), 0700);
  return temp;
}

// Copies text and its terminator into a buffer of n units: the length copied, or the size needed
// (with the terminator) when it does not fit.
DWORD CopyToBuffer(std::u16string_view s, LPWSTR buf, DWORD n) {
  // Room for the terminator is required: "abc" with n = 3 returns 4 and writes nothing, with n = 4
  // it is copied and 3 is returned. A result of n or more therefore means that it did not fit.
  if (!buf || n <= s.size()) {
    return static_cast<DWORD>(s.size() + 1);
  }
  std::memcpy(buf, s.data(), s.size() * sizeof(char16_t));
  buf[s.size()] = u'\0';
  return static_cast<DWORD>(s.size());
}

// Variables set with SetEnvironmentVariableW in this process (a missing value: deleted).
std::mutex g_envLock;
// Hold g_envLock while using the returned map. Its keys are names folded by Upper. The map is
// never freed, so it stays usable while static objects are destroyed at exit.
std::map<std::u16string, std::optional<std::u16string>>& EnvOverrides() {
  static auto* overrides = new std::map<std::u16string, std::optional<std::u16string>>;
  return *overrides;
}

// Folds ASCII letters and leaves other characters alone. The loop over environ in LookupVariable
// folds the same way; the two must agree or names stop matching.
std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) {
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 0x20);
    }
  }
  return out;
}

// Expects a name already folded by Upper. Values are worked out on each call, so they follow the
// thread's current user; nullopt lets the search go on to the real environment.
std::optional<std::u16string> DesktopVariable(const std::u16string& upper) {
  auto folder = [](const KNOWNFOLDERID& id) { return Utf8ToUtf16(KnownFolderPath(id, true)); };
  if (upper == u"APPDATA") {
    return folder(FOLDERID_RoamingAppData);
  }
  if (upper == u"LOCALAPPDATA") {
    return folder(FOLDERID_LocalAppData);
  }
  if (upper == u"TEMP" || upper == u"TMP") {
    return Utf8ToUtf16(TempFolder());
  }
  if (upper == u"USERPROFILE" || upper == u"HOMEPATH") {
    return folder(FOLDERID_Profile);
  }
  if (upper == u"USERNAME") {
    return Utf8ToUtf16(detail::ThreadUserName());
  }
  if (upper == u"PROGRAMFILES" || upper == u"PROGRAMW6432") {
    return folder(FOLDERID_ProgramFiles);
  }
  if (upper == u"PROGRAMFILES(X86)") {
    return folder(FOLDERID_ProgramFilesX86);
  }
  if (upper == u"PROGRAMDATA" || upper == u"ALLUSERSPROFILE") {
    return folder(FOLDERID_ProgramData);
  }
  if (upper == u"PUBLIC") {
    return Utf8ToUtf16(PrefixPath("users/Public", true));
  }
  if (upper == u"WINDIR" || upper == u"SYSTEMROOT") {
    return folder(FOLDERID_Windows);
  }
  if (upper == u"PATHEXT") {
    return u".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";
  }
  return std::nullopt;
}

// The order matters: a value set in this process hides a computed one, and a computed one hides
// the real environment.
std::optional<std::u16string> LookupVariable(std::u16string_view name) {
  const std::u16string upper = Upper(name);
  {
    // The lock covers just the map search and the copy of the value; it is released before
    // DesktopVariable starts its folder work.
    std::lock_guard<std::mutex> guard(g_envLock);
    const auto& overrides = EnvOverrides();
    if (const auto it = overrides.find(upper); it != overrides.end()) {
      // A deleted variable returns its nullopt here, so the layers below cannot bring it back.
      return it->second;
    }
  }
  if (auto v = DesktopVariable(upper)) {
    return v;
  }
  const std::string wanted = Utf16ToUtf8(upper);
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // Skips entries without '=' and those whose name is empty.
    if (!eq || eq == *e) {
      continue;
    }
    std::string key(*e, static_cast<size_t>(eq - *e));
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 0x20);
      }
    }
    if (key == wanted) {
      return Utf8ToUtf16(eq + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

// An overridden entry is left out of the copy and then added with its new value, so a name does
// not appear twice: with Path=/bin in the environment and PATH set to /x, the child gets PATH=/x
// alone. Computed values such as APPDATA are not added unless they were set.
std::vector<std::string> detail::ChildEnvironment() {
  std::vector<std::string> out;
  std::lock_guard<std::mutex> guard(g_envLock);
  const auto& overrides = EnvOverrides();
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    std::string key(*e, eq ? static_cast<size_t>(eq - *e) : std::strlen(*e));
    if (overrides.count(Upper(Utf8ToUtf16(key)))) {
      continue;
    }
    out.emplace_back(*e);
  }
  for (const auto& [name, value] : overrides) {
    // A deleted variable was skipped above and is not added here, so the child does not see it.
    if (value) {
      out.push_back(Utf16ToUtf8(name) + "=" + Utf16ToUtf8(*value));
    }
  }
  return out;
}

// Returns an empty string for an id that has no row; callers take that as the sign of failure.
std::string KnownFolderPath(const KNOWNFOLDERID& id, bool bCreate) {
  for (const CFolder& f : kFolders) {
    if (f.pId && IsEqualGUID(*f.pId, id)) {
      return PathOf(f, bCreate);
    }
  }
  return {};
}

std::string CsidlPath(int csidl, bool bCreate) {
  // Callers may combine the folder number with flags: 0x801A, CSIDL_APPDATA with the create flag,
  // becomes 0x1A. With the flag bits cleared the number cannot be -1, so rows without a CSIDL do
  // not match.
  const int folder = csidl & ~CSIDL_FLAG_MASK;
  for (const CFolder& f : kFolders) {
    if (f.csidl == folder) {
      return PathOf(f, bCreate);
    }
  }
  return {};
}

}  // namespace jvxwin

using jvxwin::CopyToBuffer;
using jvxwin::Utf16ToUtf8;
using jvxwin::Utf8ToUtf16;

extern "C" {

// On success the caller owns the returned string; on failure after the null check the output
// pointer is null. The token is ignored, so the path belongs to the thread's user.
HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID rfid,
                                    DWORD dwFlags,
                                    HANDLE hToken,
                                    PWSTR* ppszPath) {
  (void)dwFlags;  // standard folders always exist on a desktop, so they are always made
  (void)hToken;
  if (!ppszPath) {
    return E_INVALIDARG;
  }
  *ppszPath = nullptr;
  const std::string path = jvxwin::KnownFolderPath(rfid, true);
  if (path.empty()) {
    return E_INVALIDARG;
  }
  const std::u16string wide = Utf8ToUtf16(path);
  // Freed with CoTaskMemFree, which releases malloc'ed memory.
  auto* out = static_cast<PWSTR>(std::malloc((wide.size() + 1) * sizeof(char16_t)));
  if (!out) {
    return E_OUTOFMEMORY;
  }
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  *ppszPath = out;
  return S_OK;
}

// The buffer must hold MAX_PATH units, as no size is passed in. The folder is requested with
// creation whatever fCreate says.
BOOL WINAPI SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR pszPath, int csidl, BOOL fCreate) {
  (void)hwndOwner;
  (void)fCreate;
  if (!pszPath) {
    return FALSE;
  }
  const std::string path = jvxwin::CsidlPath(csidl, true);
  const std::u16string wide = Utf8ToUtf16(path);
  // The terminator needs a unit too, so with a MAX_PATH of 260 the longest path is 259. This check
  // is why the result of CopyToBuffer can be ignored.
  if (path.empty() || wide.size() >= MAX_PATH) {
    SetLastError(path.empty() ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  CopyToBuffer(wide, pszPath, MAX_PATH);
  return TRUE;
}

HRESULT WINAPI
SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) {
  (void)hToken;
  (void)dwFlags;
  if (!pszPath) {
    return E_INVALIDARG;
  }
  // Both causes of failure become E_FAIL; the last error set by the call still tells them apart.
  // The buffer is emptied so that the caller does not read old contents.
  if (!SHGetSpecialFolderPathW(hwnd, pszPath, csidl, TRUE)) {
    pszPath[0] = u'\0';
    return E_FAIL;
  }
  return S_OK;
}

// Follows a TMP set through SetEnvironmentVariableW, and fails if TMP was deleted or set to
// nothing. The result ends in a separator: "/t" becomes "/t/", which needs a buffer of 4.
DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  const std::optional<std::u16string> temp = jvxwin::LookupVariable(u"TMP");
  if (!temp || temp->empty()) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::u16string path = *temp;
  if (path.back() != u'/' && path.back() != u'\\') {
    path += u'/';
  }
  return CopyToBuffer(path, lpBuffer, nBufferLength);
}

// This and the two functions below pass on the result of CopyToBuffer: the length when it fits,
// otherwise the size needed.
UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return CopyToBuffer(Utf8ToUtf16(jvxwin::KnownFolderPath(FOLDERID_Windows, true)), lpBuffer,
                      uSize);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return CopyToBuffer(Utf8ToUtf16(jvxwin::KnownFolderPath(FOLDERID_System, true)), lpBuffer, uSize);
}

UINT WINAPI GetSystemWow64DirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return CopyToBuffer(Utf8ToUtf16(jvxwin::KnownFolderPath(FOLDERID_SystemX86, true)), lpBuffer,
                      uSize);
}

// Returns the size with the terminator whether or not the text was copied, unlike CopyToBuffer,
// which leaves the terminator out on success.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize) {
  if (!lpSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string_view src = jvxwin::View(lpSrc);
  std::u16string out;
  size_t pos = 0;
  while (pos < src.size()) {
    const size_t open = src.find(u'%', pos);
    if (open == std::u16string_view::npos) {
      out.append(src.substr(pos));
      break;
    }
    out.append(src.substr(pos, open - pos));
    const size_t close = src.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      out.append(src.substr(open));
      break;
    }
    const std::u16string_view name = src.substr(open + 1, close - open - 1);
    // "%%" gives an empty name, which is treated as unknown: the first '%' is copied and the
    // second may open a name, so "%%TMP%" becomes '%' and the value of TMP.
    const std::optional<std::u16string> value =
        name.empty() ? std::nullopt : jvxwin::LookupVariable(name);
    if (value) {
      // The value goes straight to the output and is not searched for further names, so a variable
      // that mentions itself cannot loop.
      out.append(*value);
      pos = close + 1;
    } else {
      // An unknown name stays as written; its closing '%' may open the next name.
      out.append(src.substr(open, close - open));
      // In "%NO%TMP%" with NO unknown, "%NO" is copied and the scan resumes at the second '%',
      // which then opens TMP. close lies beyond open, so each round moves forward.
      pos = close;
    }
  }
  const DWORD need = static_cast<DWORD>(out.size() + 1);
  if (lpDst && nSize >= need) {
    std::memcpy(lpDst, out.c_str(), need * sizeof(char16_t));
  }
  return need;
}

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  if (!lpName || !*lpName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::optional<std::u16string> value = jvxwin::LookupVariable(jvxwin::View(lpName));
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // A variable set to an empty value also returns 0 when the buffer has room, but without setting
  // ERROR_ENVVAR_NOT_FOUND.
  return CopyToBuffer(*value, lpBuffer, nSize);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  const std::u16string_view name = jvxwin::View(lpName);
  // ChildEnvironment writes name=value and splits entries at the first '=', so a name that
  // contains one would be read back wrongly.
  if (name.empty() || name.find(u'=') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(jvxwin::g_envLock);
  // A null value records a deletion, which is not the same as an empty string: that one stays set.
  // The process's own environ is left untouched, so getenv does not see the change.
  jvxwin::EnvOverrides()[jvxwin::Upper(name)] =
      lpValue ? std::optional<std::u16string>(jvxwin::View(lpValue)) : std::nullopt;
  return TRUE;
}

}  // extern "C"
