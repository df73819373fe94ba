// Modules over dlopen. Every handle given out is remembered, so a handle that is not a module
// (or no longer one) is refused instead of reaching the dynamic loader. DllMain runs when
// LoadLibrary makes a module present and when the last FreeLibrary takes it away, under one
// recursive loader lock, as the system does. At the process's normal exit every module still
// attached gets its detach (lpReserved non-null), the last attached first, while its own static
// objects still exist; a FreeLibrary from then on changes nothing.

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cxxabi.h>

#include <win/folders.h>
#include <win/module.h>
#include <win/process.h>
#include <win/utf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "module/DataFile.h"
#include "process/Emulator.h"
#include "window/WindowState.h"

extern "C" void* __dso_handle;

namespace {

struct ModuleEntry {
  std::string strPath;  // as dlopen was given it
  LONG nRefs = 0;       // references of LoadLibrary and GetModuleHandleEx
  bool bAttached = false;
  bool bPinned = false;
  uint64_t nAttachSerial = 0;  // which attach the exit detach belongs to
};

struct NotificationEntry {
  PLDR_DLL_NOTIFICATION_FUNCTION pfn = nullptr;
  PVOID pContext = nullptr;
};

class CModuleTable {
 public:
  std::recursive_mutex m_mutex;
  std::map<void*, ModuleEntry> m_mapModules;
  // Under m_mutex: the registered load notifications by cookie, the modules whose entry a
  // notification disabled, the folder SetDllDirectoryW was given.
  std::map<uintptr_t, NotificationEntry> m_mapNotifications;
  uintptr_t m_nNextCookie = 1;
  std::set<void*> m_setDisabled;
  std::u16string m_strDllDirectory;
  uint64_t m_nNextAttachSerial = 1;
  bool m_bExiting = false;  // the exit detaches have begun
};

CModuleTable& Modules() {
  static CModuleTable* g_pTable = new CModuleTable();  // used until the process ends
  return *g_pTable;
}

HMODULE AsModule(void* h) {
  return static_cast<HMODULE>(h);
}

bool FileExists(const std::string& strPath) {
  struct stat st;
  return stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Folder(const std::string& strPath) {
  const size_t slash = strPath.rfind('/');
  return slash == std::string::npos ? std::string(".") : strPath.substr(0, slash);
}

std::string ProgramPath() {
  return jvxwin::detail::SelfProgramPath();
}

std::string OwnPath() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&Modules), &info) && info.dli_fname) {
    return info.dli_fname;
  }
  return std::string();
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return s;
}

// The system's own libraries, all of which the stand-in plays.
bool IsSystemLibraryName(const std::string& strName) {
  static const char* const kNames[] = {
      "kernel32.dll", "kernelbase.dll", "user32.dll",  "gdi32.dll",    "advapi32.dll",
      "ole32.dll",    "oleaut32.dll",   "shell32.dll", "shlwapi.dll",  "version.dll",
      "wintrust.dll", "crypt32.dll",    "ntdll.dll",   "comctl32.dll", "gdiplus.dll"};
  const std::string lower = LowerAscii(strName);
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const char* n) { return lower == n; });
}

std::string BaseName(const std::string& strPath) {
  const size_t slash = strPath.rfind('/');
  return slash == std::string::npos ? strPath : strPath.substr(slash + 1);
}

bool IsSystemFolder(const std::string& strFolder) {
  const auto normal = [](std::string s) {
    while (s.size() > 1 && s.back() == '/') {
      s.pop_back();
    }
    return std::filesystem::path(s).lexically_normal();
  };
  return normal(strFolder) == normal(jvxwin::KnownFolderPath(FOLDERID_System, false));
}

// Where a library name leads: a path with a folder is taken as it is (a system library's path in
// the system folder gives the stand-in); a bare name is looked for beside the program, then
// beside the stand-in. Empty when nothing is found.
// An absolute path with "." and ".." resolved in its text, as the Windows loader takes a path it
// is given: the module is then reported where it lies.
std::string LexicalPath(const std::string& strPath) {
  if (strPath.empty() || strPath[0] != '/') {
    return strPath;
  }
  std::string out = std::filesystem::path(strPath).lexically_normal().string();
  if (out.size() > 1 && out.back() == '/') {
    out.pop_back();
  }
  return out;
}

std::string ResolveLibrary(const std::string& strName) {
  std::string name = LexicalPath(strName);
  // As on Windows, a name without an extension means a ".dll".
  if (BaseName(name).find('.') == std::string::npos) {
    name += ".dll";
  }
  if (name.find('/') != std::string::npos) {
    // A system library named by its place in the system folder is the stand-in as well.
    if (IsSystemLibraryName(BaseName(name)) && IsSystemFolder(Folder(name))) {
      return OwnPath();
    }
    return name;
  }
  if (IsSystemLibraryName(name)) {
    return OwnPath();
  }
  for (const std::string& folder : {Folder(ProgramPath()), Folder(OwnPath())}) {
    const std::string candidate = folder + "/" + name;
    if (FileExists(candidate)) {
      return candidate;
    }
  }
  return std::string();
}

DWORD LoadError(const std::string& strPath) {
  if (!FileExists(strPath)) {
    return ERROR_MOD_NOT_FOUND;
  }
  std::ifstream in(strPath, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  if (in.gcount() != 4 || std::memcmp(magic,
                                      "\x7f"
                                      "ELF",
                                      4) != 0) {
    return ERROR_BAD_EXE_FORMAT;
  }
  // An image of the other bitness is not this process's format, as on Windows.
  char ident[5] = {};
  in.seekg(0);
  in.read(ident, 5);
  if (in.gcount() == 5 && ident[4] != (sizeof(void*) == 8 ? 2 : 1)) {
    return ERROR_BAD_EXE_FORMAT;
  }
  return ERROR_MOD_NOT_FOUND;  // a library it needs is missing
}

// A resource package (a zip) loaded as a module is mapped as its data, as Windows maps a
// resource-only library.
bool IsResourcePackage(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in.gcount() == 4 && std::memcmp(magic, "PK\x03\x04", 4) == 0;
}

// Under the table's lock.
void RememberHandle(void* h, const std::string& strPath) {
  ModuleEntry& e = Modules().m_mapModules[h];
  if (e.strPath.empty()) {
    e.strPath = strPath;
  }
}

bool IsKnownHandle(HMODULE h) {
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  return Modules().m_mapModules.count(h) != 0;
}

HMODULE ProgramHandle() {
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  void* h = dlopen(nullptr, RTLD_NOW);
  if (h) {
    RememberHandle(h, ProgramPath());
    dlclose(h);  // the program itself never goes away
  }
  return AsModule(h);
}

link_map* LinkMapOf(HMODULE h) {
  link_map* lm = nullptr;
  if (dlinfo(h, RTLD_DI_LINKMAP, &lm) != 0) {
    return nullptr;
  }
  return lm;
}

// The handle of a loaded object by its path, without keeping a reference.
void* PresentHandle(const std::string& strPath) {
  void* h = dlopen(strPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) {
    dlclose(h);
  }
  return h;
}

HMODULE HandleFromAddress(const void* pAddress, bool bTakeReference) {
  Dl_info info;
  link_map* lm = nullptr;
  if (!dladdr1(pAddress, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!lm->l_name || !*lm->l_name) {
    return ProgramHandle();  // the program's own code
  }
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  void* h = dlopen(lm->l_name, RTLD_NOW | RTLD_NOLOAD);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  RememberHandle(h, lm->l_name);
  if (bTakeReference) {
    ++Modules().m_mapModules[h].nRefs;
  } else {
    dlclose(h);
  }
  return AsModule(h);
}

HMODULE HandleFromName(LPCWSTR lpModuleName, bool bTakeReference) {
  if (!lpModuleName) {
    return ProgramHandle();
  }
  std::string name = jvxwin::NativePath(jvxwin::View(lpModuleName));
  if (BaseName(name).find('.') == std::string::npos) {
    name += ".dll";
  }
  if (IsSystemLibraryName(BaseName(name))) {
    name = OwnPath();
  }
  // A loaded object whose file name (or whole path) matches, without regard to case.
  std::string found;
  struct Search {
    const std::string* pName;
    std::string* pFound;
  } search{&name, &found};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) {
          return 0;
        }
        const std::string path = info->dlpi_name;
        const std::string& want = *s->pName;
        const bool bPath = want.find('/') != std::string::npos;
        if (LowerAscii(bPath ? path : BaseName(path)) == LowerAscii(want)) {
          *s->pFound = path;
          return 1;
        }
        return 0;
      },
      &search);
  if (found.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  void* h = dlopen(found.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  RememberHandle(h, found);
  if (bTakeReference) {
    ++Modules().m_mapModules[h].nRefs;
  } else {
    dlclose(h);
  }
  return AsModule(h);
}

PDLLMAIN EntryPoint(void* h) {
  void* p = dlsym(h, "DllMain");
  if (!p) {
    return nullptr;
  }
  // Only the module's own entry point, not one of a library it links.
  Dl_info info;
  link_map* lm = nullptr;
  if (!dladdr1(p, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) ||
      lm != LinkMapOf(AsModule(h))) {
    return nullptr;
  }
  return reinterpret_cast<PDLLMAIN>(p);
}

// The objects of the base namespace, the program first, in the dynamic loader's order.
std::vector<link_map*> LoadedObjects() {
  std::vector<link_map*> v;
  void* hProgram = dlopen(nullptr, RTLD_NOW);
  link_map* lm = hProgram ? LinkMapOf(AsModule(hProgram)) : nullptr;
  if (hProgram) {
    dlclose(hProgram);
  }
  while (lm && lm->l_prev) {
    lm = lm->l_prev;
  }
  for (; lm; lm = lm->l_next) {
    v.push_back(lm);
  }
  return v;
}

// The span of an object's loaded segments.
ULONG ImageSize(const link_map* lm) {
  struct Search {
    const link_map* lm;
    ULONG nSize;
  } search{lm, 0};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_addr != s->lm->l_addr ||
            std::strcmp(info->dlpi_name ? info->dlpi_name : "",
                        s->lm->l_name ? s->lm->l_name : "") != 0) {
          return 0;
        }
        uintptr_t nLow = UINTPTR_MAX;
        uintptr_t nHigh = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& ph = info->dlpi_phdr[i];
          if (ph.p_type == PT_LOAD) {
            nLow = std::min<uintptr_t>(nLow, ph.p_vaddr);
            nHigh = std::max<uintptr_t>(nHigh, ph.p_vaddr + ph.p_memsz);
          }
        }
        s->nSize = nHigh > nLow ? static_cast<ULONG>(nHigh - nLow) : 0;
        return 1;
      },
      &search);
  return search.nSize;
}

std::string FullPath(const std::string& strPath) {
  if (!strPath.empty() && strPath[0] != '/') {
    if (char* full = realpath(strPath.c_str(), nullptr)) {
      std::string s = full;
      std::free(full);
      return s;
    }
  }
  return LexicalPath(strPath);
}

// Under the table's lock: tells every registered callback that a module is now present (or gone).
void Notify(ULONG nReason, HMODULE h, const std::string& strPath, ULONG nSize) {
  CModuleTable& t = Modules();
  if (t.m_mapNotifications.empty()) {
    return;
  }
  std::u16string strFull = jvxwin::Utf8ToUtf16(FullPath(strPath));
  const size_t nSlash = strFull.rfind(u'/');
  std::u16string strBase = nSlash == std::u16string::npos ? strFull : strFull.substr(nSlash + 1);
  const auto counted = [](std::u16string& s) {
    const USHORT n = static_cast<USHORT>(std::min<size_t>(s.size(), 0x7FFF) * sizeof(char16_t));
    return UNICODE_STRING{n, static_cast<USHORT>(n + sizeof(char16_t)), s.data()};
  };
  const UNICODE_STRING full = counted(strFull);
  const UNICODE_STRING base = counted(strBase);
  LDR_DLL_NOTIFICATION_DATA data{};
  data.Loaded = LDR_DLL_LOADED_NOTIFICATION_DATA{0, &full, &base, h, nSize};
  // A callback may register or unregister others: it works on a copy.
  const auto callbacks = t.m_mapNotifications;
  for (const auto& [cookie, entry] : callbacks) {
    (void)cookie;
    entry.pfn(nReason, &data, entry.pContext);
  }
}

// Under the table's lock: the objects a dlopen made present, not counting those there before,
// the libraries it brought first. Each is remembered and announced.
std::vector<std::pair<HMODULE, std::string>> AnnounceNewObjects(
    void* h,
    const std::vector<link_map*>& vecBefore) {
  const std::set<link_map*> setBefore(vecBefore.begin(), vecBefore.end());
  link_map* lmMain = LinkMapOf(AsModule(h));
  std::vector<std::pair<HMODULE, link_map*>> vecNew;
  for (link_map* lm : LoadedObjects()) {
    if (setBefore.count(lm) || lm == lmMain || !lm->l_name || !std::strchr(lm->l_name, '/')) {
      continue;
    }
    if (void* hDep = PresentHandle(lm->l_name)) {
      RememberHandle(hDep, lm->l_name);
      vecNew.emplace_back(AsModule(hDep), lm);
    }
  }
  if (lmMain && !setBefore.count(lmMain)) {
    vecNew.emplace_back(AsModule(h), lmMain);
  }
  std::vector<std::pair<HMODULE, std::string>> vecAnnounced;
  for (const auto& [hNew, lm] : vecNew) {
    vecAnnounced.emplace_back(hNew, lm->l_name);
    Notify(LDR_DLL_NOTIFICATION_REASON_LOADED, hNew, lm->l_name, ImageSize(lm));
  }
  return vecAnnounced;
}

// Under the table's lock: handles the process holds no reference to (libraries a load brought
// along, the module list's) are forgotten once their object is gone, so a stale one is refused.
void ForgetUnreferencedGone() {
  CModuleTable& t = Modules();
  const std::string strProgram = ProgramPath();
  for (auto it = t.m_mapModules.begin(); it != t.m_mapModules.end();) {
    const ModuleEntry& e = it->second;
    if (e.nRefs == 0 && !e.bPinned && !e.strPath.empty() && e.strPath != strProgram &&
        !PresentHandle(e.strPath)) {
      jvxwin::detail::ForgetModuleClasses(AsModule(it->first));
      t.m_setDisabled.erase(it->first);
      it = t.m_mapModules.erase(it);
    } else {
      ++it;
    }
  }
}

bool IsDisabled(HMODULE h) {
  return Modules().m_setDisabled.count(h) != 0;
}

// Under the table's lock, after a refused load's dlclose: the announced objects that are gone
// are forgotten; one the dynamic loader keeps stays marked, so it is refused again.
void ForgetRefused(const std::vector<std::pair<HMODULE, std::string>>& vecAnnounced) {
  CModuleTable& t = Modules();
  for (const auto& [h, strPath] : vecAnnounced) {
    auto it = t.m_mapModules.find(h);
    if (it != t.m_mapModules.end() && it->second.nRefs == 0 && !PresentHandle(strPath)) {
      jvxwin::detail::ForgetModuleClasses(h);
      t.m_mapModules.erase(it);
      t.m_setDisabled.erase(h);
    }
  }
}

// The detach of one attach at the process's exit; a detach that already ran is not repeated.
void ExitDetach(void* pSerial) {
  const uint64_t nSerial = reinterpret_cast<uintptr_t>(pSerial);
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  Modules().m_bExiting = true;
  for (auto& [h, e] : Modules().m_mapModules) {
    if (!e.bAttached || e.nAttachSerial != nSerial) {
      continue;
    }
    e.bAttached = false;
    if (PDLLMAIN pMain = EntryPoint(h)) {
      pMain(AsModule(h), DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
    }
    return;
  }
}

// Under the table's lock, once the module's attach succeeded. Exit handlers run in the reverse
// order of their registration, and a module's static destructors were registered while it
// loaded, before its attach: so modules detach the last attached first, each before its own
// statics end. On the main thread the detach comes first of all, with the thread's own
// objects: exit ends the calling thread's thread_local objects before any static one, and the
// stand-in keeps state of its own there.
void RegisterExitDetach(ModuleEntry& e) {
  e.nAttachSerial = Modules().m_nNextAttachSerial++;
  void* pSerial = reinterpret_cast<void*>(static_cast<uintptr_t>(e.nAttachSerial));
  if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) {
    abi::__cxa_thread_atexit(&ExitDetach, pSerial, &__dso_handle);
  }
  // For an exit from another thread too: whichever runs first detaches.
  abi::__cxa_atexit(&ExitDetach, pSerial, nullptr);
}

}  // namespace

extern "C" {

HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  if (!lpLibFileName || !*lpLibFileName || hFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string strName = jvxwin::NativePath(jvxwin::View(lpLibFileName));
  const bool bDataFile = dwFlags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                                    LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  std::string strPath = ResolveLibrary(strName);
  if (strPath.empty() && bDataFile && strName.find('/') == std::string::npos) {
    strPath = strName;  // a data file may also be named as it is
  }
  if (strPath.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (bDataFile) {
    return jvxwin::OpenDataFileModule(strPath, dwFlags);
  }
  if (IsResourcePackage(strPath)) {
    // Mapped as a module, so the load is announced like any other.
    HMODULE hPackage = jvxwin::OpenDataFileModule(strPath, LOAD_LIBRARY_AS_DATAFILE);
    if (!hPackage) {
      return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
    struct stat st {};
    Notify(LDR_DLL_NOTIFICATION_REASON_LOADED, hPackage, strPath,
           stat(strPath.c_str(), &st) == 0 ? static_cast<ULONG>(st.st_size) : 0);
    if (Modules().m_setDisabled.erase(hPackage)) {
      jvxwin::CloseDataFileModule(hPackage);
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
    return hPackage;
  }

  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  const std::vector<link_map*> vecBefore = LoadedObjects();
  void* h = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    SetLastError(LoadError(strPath));
    return nullptr;
  }
  RememberHandle(h, strPath);
  // The callbacks see the new objects before any DllMain; one whose entry they disabled makes
  // the whole load fail, and what the load mapped goes again.
  const auto vecAnnounced = AnnounceNewObjects(h, vecBefore);
  bool bRefused = IsDisabled(AsModule(h));
  for (const auto& announced : vecAnnounced) {
    bRefused = bRefused || IsDisabled(announced.first);
  }
  if (bRefused) {
    dlclose(h);
    ForgetRefused(vecAnnounced);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  ModuleEntry& e = Modules().m_mapModules[h];
  ++e.nRefs;
  if (e.nRefs == 1 && !e.bAttached && !(dwFlags & DONT_RESOLVE_DLL_REFERENCES)) {
    if (PDLLMAIN pMain = EntryPoint(h)) {
      e.bAttached = true;
      if (!pMain(AsModule(h), DLL_PROCESS_ATTACH, nullptr)) {
        // A refused attach is followed by the detach, and the module goes again.
        pMain(AsModule(h), DLL_PROCESS_DETACH, nullptr);
        Modules().m_mapModules[h].bAttached = false;
        --Modules().m_mapModules[h].nRefs;
        dlclose(h);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
      }
      RegisterExitDetach(Modules().m_mapModules[h]);
    }
  }
  return AsModule(h);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
  return LoadLibraryExW(lpLibFileName, nullptr, 0);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  if (jvxwin::IsDataFileModule(hLibModule)) {
    return jvxwin::CloseDataFileModule(hLibModule) ? TRUE : FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  auto it = Modules().m_mapModules.find(hLibModule);
  if (it == Modules().m_mapModules.end() || it->second.nRefs <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ModuleEntry& e = it->second;
  if (e.bPinned && e.nRefs == 1) {
    return TRUE;
  }
  if (Modules().m_bExiting) {
    // The process is ending: modules stay mapped, as their exit detaches may still call them.
    return TRUE;
  }
  --e.nRefs;
  if (e.nRefs == 0 && e.bAttached) {
    e.bAttached = false;
    if (PDLLMAIN pMain = EntryPoint(hLibModule)) {
      pMain(hLibModule, DLL_PROCESS_DETACH, nullptr);
    }
  }
  const std::string strPath = e.strPath;
  dlclose(hLibModule);
  // Forget the handle once the object is really gone, so that a stale one is refused.
  if (Modules().m_mapModules[hLibModule].nRefs == 0 && !PresentHandle(strPath)) {
    jvxwin::detail::ForgetModuleClasses(hLibModule);
    Modules().m_mapModules.erase(hLibModule);
    Modules().m_setDisabled.erase(hLibModule);
    Notify(LDR_DLL_NOTIFICATION_REASON_UNLOADED, hLibModule, strPath, 0);
  }
  ForgetUnreferencedGone();
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!lpProcName || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
    // Exports by ordinal do not exist here.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!hModule) {
    hModule = ProgramHandle();
  }
  if (jvxwin::IsDataFileModule(hModule)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (!IsKnownHandle(hModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  dlerror();
  void* p = dlsym(hModule, lpProcName);
  Dl_info info;
  link_map* lm = nullptr;
  if (!p || !dladdr1(p, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) ||
      lm != LinkMapOf(hModule)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(p);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  return HandleFromName(lpModuleName, false);
}

BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule) {
  if (!phModule) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phModule = nullptr;
  if ((dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) &&
      (dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool bTakeReference = !(dwFlags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
  HMODULE h = nullptr;
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    if (!lpModuleName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    h = HandleFromAddress(lpModuleName, bTakeReference);
  } else {
    h = HandleFromName(lpModuleName, bTakeReference);
  }
  if (!h) {
    return FALSE;
  }
  if (dwFlags & GET_MODULE_HANDLE_EX_FLAG_PIN) {
    std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
    Modules().m_mapModules[h].bPinned = true;
  }
  *phModule = h;
  return TRUE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (!lpFilename && nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string strPath;
  if (!hModule) {
    strPath = ProgramPath();
  } else {
    if (jvxwin::IsDataFileModule(hModule) || !IsKnownHandle(hModule)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    link_map* lm = LinkMapOf(hModule);
    if (!lm) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    strPath = LexicalPath(lm->l_name && *lm->l_name ? lm->l_name : ProgramPath());
  }
  if (!strPath.empty() && strPath[0] != '/') {
    char* full = realpath(strPath.c_str(), nullptr);
    if (full) {
      strPath = full;
      std::free(full);
    }
  }
  const std::u16string w = jvxwin::Utf8ToUtf16(strPath);
  if (nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (w.size() >= nSize) {
    std::copy(w.begin(), w.begin() + (nSize - 1), lpFilename);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::copy(w.begin(), w.end(), lpFilename);
  lpFilename[w.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(w.size());
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  // Thread notifications are never sent.
  return IsKnownHandle(hLibModule) ? TRUE : FALSE;
}

NTSTATUS WINAPI LdrRegisterDllNotification(ULONG Flags,
                                           PLDR_DLL_NOTIFICATION_FUNCTION pfn,
                                           PVOID Context,
                                           PVOID* Cookie) {
  if (Flags != 0 || !pfn || !Cookie) {
    return STATUS_INVALID_PARAMETER;
  }
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  const uintptr_t nCookie = Modules().m_nNextCookie++;
  Modules().m_mapNotifications[nCookie] = NotificationEntry{pfn, Context};
  *Cookie = reinterpret_cast<PVOID>(nCookie);
  return STATUS_SUCCESS;
}

NTSTATUS WINAPI LdrUnregisterDllNotification(PVOID Cookie) {
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  return Modules().m_mapNotifications.erase(reinterpret_cast<uintptr_t>(Cookie))
             ? STATUS_SUCCESS
             : STATUS_DLL_NOT_FOUND;
}

BOOL WINAPI EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded) {
  if (!lpcbNeeded || (!lphModule && cb)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hProcess != GetCurrentProcess() && GetProcessId(hProcess) != GetCurrentProcessId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<HMODULE> vecModules;
  {
    std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
    for (link_map* lm : LoadedObjects()) {
      if (!lm->l_name || !*lm->l_name) {
        if (vecModules.empty()) {
          vecModules.push_back(ProgramHandle());
        }
        continue;
      }
      // Objects without a file (the kernel's vDSO) are no modules.
      if (!std::strchr(lm->l_name, '/')) {
        continue;
      }
      if (void* h = PresentHandle(lm->l_name)) {
        RememberHandle(h, lm->l_name);
        vecModules.push_back(AsModule(h));
      }
    }
  }
  const size_t nFit = std::min<size_t>(cb / sizeof(HMODULE), vecModules.size());
  std::copy(vecModules.begin(), vecModules.begin() + static_cast<std::ptrdiff_t>(nFit), lphModule);
  *lpcbNeeded = static_cast<DWORD>(vecModules.size() * sizeof(HMODULE));
  return TRUE;
}

BOOL WINAPI GetModuleInformation(HANDLE hProcess,
                                 HMODULE hModule,
                                 LPMODULEINFO lpmodinfo,
                                 DWORD cb) {
  if (!lpmodinfo || cb < sizeof(MODULEINFO)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (hProcess != GetCurrentProcess() && GetProcessId(hProcess) != GetCurrentProcessId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!hModule) {
    hModule = ProgramHandle();
  }
  if (jvxwin::IsDataFileModule(hModule)) {
    *lpmodinfo = MODULEINFO{hModule, 0, nullptr};
    return TRUE;
  }
  if (!IsKnownHandle(hModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  link_map* lm = LinkMapOf(hModule);
  if (!lm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpmodinfo = MODULEINFO{hModule, ImageSize(lm), reinterpret_cast<LPVOID>(EntryPoint(hModule))};
  return TRUE;
}

BOOL WINAPI SetDllDirectoryW(LPCWSTR lpPathName) {
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  Modules().m_strDllDirectory = lpPathName ? std::u16string(jvxwin::View(lpPathName)) : u"";
  return TRUE;
}

DWORD WINAPI GetDllDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  const std::u16string& s = Modules().m_strDllDirectory;
  if (!lpBuffer || nBufferLength <= s.size()) {
    return static_cast<DWORD>(s.size() + 1);
  }
  std::copy(s.begin(), s.end(), lpBuffer);
  lpBuffer[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

}  // extern "C"

namespace jvxwin {

bool DisableModuleEntryPoint(HMODULE hModule) {
  std::lock_guard<std::recursive_mutex> lock(Modules().m_mutex);
  if (!hModule || (!jvxwin::IsDataFileModule(hModule) && !Modules().m_mapModules.count(hModule))) {
    return false;
  }
  Modules().m_setDisabled.insert(hModule);
  return true;
}

}  // namespace jvxwin
