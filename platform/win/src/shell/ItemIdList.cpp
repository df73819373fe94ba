// Item identifier lists of the stand-in shell and the folder-and-select call. A list holds one
// item, the parse name it was made from: [cb][magic][UTF-16 name] followed by a 0 terminator.

#include <win/shellobj.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include <win/fileapi.h>
#include <win/process.h>
#include <win/window.h>

#include "shell/DesktopShell.h"

namespace {

constexpr char kMagic[4] = {'J', 'X', 'I', 'D'};
constexpr size_t kHeader = sizeof(USHORT) + sizeof kMagic;

// The parse name a list holds; false for anything that is not one of ours.
bool NameOf(PCIDLIST_ABSOLUTE pidl, std::u16string& name) {
  if (!pidl) {
    return false;
  }
  const auto* p = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb = 0;
  std::memcpy(&cb, p, sizeof cb);
  if (cb < kHeader || (cb - kHeader) % sizeof(char16_t) != 0 ||
      std::memcmp(p + sizeof cb, kMagic, sizeof kMagic) != 0) {
    return false;
  }
  USHORT next = 0;
  std::memcpy(&next, p + cb, sizeof next);
  if (next != 0) {
    return false;
  }
  name.resize((cb - kHeader) / sizeof(char16_t));
  std::memcpy(name.data(), p + kHeader, cb - kHeader);
  return !name.empty();
}

// The folder part of an item's name: up to its last separator.
std::u16string FolderOf(const std::u16string& name) {
  const size_t sep = name.find_last_of(u"\\/");
  return sep == std::u16string::npos ? std::u16string() : name.substr(0, sep);
}

}  // namespace

extern "C" {

HRESULT WINAPI SHParseDisplayName(LPCWSTR pszName,
                                  IBindCtx* pbc,
                                  PIDLIST_ABSOLUTE* ppidl,
                                  SFGAOF sfgaoIn,
                                  SFGAOF* psfgaoOut) {
  (void)pbc;
  (void)sfgaoIn;
  if (psfgaoOut) {
    *psfgaoOut = 0;  // no attributes are looked up
  }
  if (!ppidl) {
    return E_INVALIDARG;
  }
  *ppidl = nullptr;
  const std::u16string_view name = jvxwin::View(pszName);
  if (name.empty() || name.find(u'\0') != std::u16string_view::npos) {
    return E_INVALIDARG;
  }
  if (!jvxwin::detail::IsUrl(name)) {
    if (PathIsRelativeW(pszName)) {
      return E_INVALIDARG;
    }
    struct stat st;
    if (stat(jvxwin::NativePath(name).c_str(), &st) != 0) {
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
  }
  const size_t cb = kHeader + name.size() * sizeof(char16_t);
  if (cb > 0xFFFF) {
    return E_INVALIDARG;
  }
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
  if (!p) {
    return E_OUTOFMEMORY;
  }
  const USHORT cbItem = static_cast<USHORT>(cb);
  const USHORT end = 0;
  std::memcpy(p, &cbItem, sizeof cbItem);
  std::memcpy(p + sizeof cbItem, kMagic, sizeof kMagic);
  std::memcpy(p + kHeader, name.data(), name.size() * sizeof(char16_t));
  std::memcpy(p + cb, &end, sizeof end);
  *ppidl = reinterpret_cast<PIDLIST_ABSOLUTE>(p);
  return S_OK;
}

HRESULT WINAPI SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE pidlFolder,
                                          UINT cidl,
                                          PCUITEMID_CHILD_ARRAY apidl,
                                          DWORD dwFlags) {
  (void)apidl;
  (void)dwFlags;
  std::u16string name;
  if (cidl != 0 || !NameOf(pidlFolder, name)) {
    return E_INVALIDARG;
  }
  // The shell shows it when it runs (unless this is the shell); otherwise the request stands as
  // the record of what would have been shown.
  HWND hShell = FindWindowW(jvxwin::detail::kTrayWindowClass, nullptr);
  DWORD dwShellPid = 0;
  if (hShell && GetWindowThreadProcessId(hShell, &dwShellPid) && dwShellPid &&
      dwShellPid != GetCurrentProcessId()) {
    LRESULT answer = 0;
    if (SUCCEEDED(jvxwin::detail::AskDesktopShell(hShell, jvxwin::detail::kShellSelect, {name},
                                                  answer)) &&
        answer != 0) {
      return answer > 32 ? S_OK : E_FAIL;
    }
  }
  return jvxwin::detail::RecordShellOpen(u"select", name, u"", FolderOf(name)) ? S_OK : E_FAIL;
}

void WINAPI ILFree(PIDLIST_RELATIVE pidl) {
  CoTaskMemFree(pidl);
}

}  // extern "C"
