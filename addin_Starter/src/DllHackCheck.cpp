/*
 * Decides which modules may run in the launcher's process and acts on each refusal. Start collects
 * elevation, policy, folders and ancestry into one guard state, checks the modules already loaded,
 * then registers a loader callback for later ones. Both roads meet in CheckModule, which asks
 * DecideModule; a refusal at start-up goes to the user or ends the process, one from the callback
 * is logged and the module's entry disabled. The callback reads the guard state without a lock, so
 * the state has to be complete before registration. Log lines are queued by the loading thread and
 * written by a separate one.
 */
#include "DllHackCheck.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gnu/libc-version.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unwind.h>

#include <win/folders.h>
#include <win/kernel.h>
#include <win/prefix.h>
#include <win/process.h>
#include <win/trust.h>
#include <win/utf.h>
#include <win/winsta.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ToviWindowsUtil.h"
#include "common/AutoFunTrace.h"
#include "common/FileSignatureOpen.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"
#include "common/WLog.h"

#if defined(__x86_64__)
// Joined to its neighbours as a literal in GuardSystemFolders, so it has to stay a u"" text: here
// it gives "/lib/x86_64-linux-gnu/".
#define JVX_GUARD_MULTIARCH u"x86_64-linux-gnu"
#elif defined(__i386__)
#define JVX_GUARD_MULTIARCH u"i386-linux-gnu"
#elif defined(__aarch64__)
#define JVX_GUARD_MULTIARCH u"aarch64-linux-gnu"
#else
#error "no system library folder known for this machine"
#endif

namespace {

// The deliverables and the files the launcher loads, under their names on disk.
constexpr CAllowListEntry kAllowList[] = {
    {1, 1, 0, u"addin_Starter.exe", nullptr},
    {1, 1, 0, u"m_addin_starter.exe", nullptr},
    {1, 1, 0, u"SetupHooks.dll", nullptr},
    {1, 1, 0, u"koprc.dll", nullptr},
    {1, 1, 1, u"calBridge64.dll", nullptr},
    {1, 1, 1, u"planDesk64.dll", nullptr},
    {1, 1, 0, u"Tovi.exe", nullptr},
    {1, 1, 0, u"libjvxcore.so", nullptr},
    {1, 1, 0, u"libjvxwin.so", nullptr},
    {1, 1, 0, u"libjvxdui.so", nullptr},
    {1, 1, 0, u"libjvxkit.so", nullptr},
    {1, 1, 0, u"libjvxutil.so", nullptr},
    {1, 1, 0, u"libstrbank.so", nullptr},
    // Libraries of other publishers that ship beside the launcher: the system's own build of them
    // is accepted from the system folders, a copy beside the launcher without a check.
    {0, 0, 1, u"libjsoncpp.so.25", nullptr},
    {0, 0, 1, u"libtinyxml2.so.9", nullptr},
};

// Allow-list names and path keys both pass through here; folding one side differently would make
// equal names miss each other.
std::u16string Lower(std::u16string_view s) {
  return tovi_windows_util::AsciiLowerCopy(s);
}

// Separators made one, and "." and ".." resolved in the text as the loader resolves them: a
// path that merely begins with a trusted folder's text ("<Windows>/System32/../Temp/x") may lie
// elsewhere. The root ("/", "//" or a drive) stays, a ".." above it goes, a last separator stays.
std::u16string NormalPath(std::u16string_view s) {
  std::u16string in(s);
  for (char16_t& c : in) {
    if (c == u'\\') {
      c = u'/';
    }
  }
  // At most two leading separators are root. A third one is an empty part and goes: "///a" becomes
  // "//a".
  size_t nRoot = 0;
  while (nRoot < in.size() && nRoot < 2 && in[nRoot] == u'/') {
    ++nRoot;
  }
  // A drive counts as root only with its separator; "C:x" is handled as a relative text.
  if (nRoot == 0 && in.size() >= 3 && in[1] == u':' && in[2] == u'/') {
    nRoot = 3;
  }
  // The parts are views into "in", which therefore must not change until "out" is built.
  std::vector<std::u16string_view> parts;
  const std::u16string_view view(in);
  for (size_t i = nRoot; i < view.size();) {
    size_t j = view.find(u'/', i);
    if (j == std::u16string_view::npos) {
      j = view.size();
    }
    const std::u16string_view part = view.substr(i, j - i);
    if (part == u"..") {
      // A ".." removes the name before it: "C:\Windows\System32\..\Temp\x" ends as
      // "C:/Windows/Temp/x". With nothing left to remove it is dropped after a root ("/../a" gives
      // "/a") and kept in a relative path ("../a" stays).
      if (!parts.empty() && parts.back() != u"..") {
        parts.pop_back();
      } else if (nRoot == 0) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::u16string out = in.substr(0, nRoot);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) {
      out += u'/';
    }
    out += parts[k];
  }
  // Folder texts need their last separator for the prefix test. With no part left none is added,
  // so "./" becomes empty and StartsWithFolder turns it down.
  if (!in.empty() && in.back() == u'/' && !parts.empty()) {
    out += u'/';
  }
  return out;
}

// Normal paths with letters made small: how the guard compares paths.
std::u16string PathKey(std::u16string_view s) {
  return Lower(NormalPath(s));
}

// Built on the first call. The values point into the constant table, so they stay valid for the
// whole run; of two entries with the same folded name the first would win.
const std::map<std::u16string, const CAllowListEntry*>& AllowList() {
  static const std::map<std::u16string, const CAllowListEntry*> s_map = [] {
    std::map<std::u16string, const CAllowListEntry*> m;
    for (const CAllowListEntry& e : kAllowList) {
      m.emplace(Lower(e.szName), &e);
    }
    return m;
  }();
  return s_map;
}

// strPathKey must already be a PathKey; only the folder is converted here. The test is a plain
// text prefix, so the folder needs its trailing separator: "/usr/lib/" does not match
// "/usr/lib64/x", while "/usr/lib" would. An empty folder means unknown and matches nothing,
// though as a prefix it would match every path.
bool StartsWithFolder(const std::u16string& strPathKey, const std::u16string& strFolder) {
  if (strFolder.empty()) {
    return false;
  }
  const std::u16string strKey = PathKey(strFolder);
  // A folder of nothing but dots ("./") is no folder to trust.
  return !strKey.empty() && strPathKey.compare(0, strKey.size(), strKey) == 0;
}

// An empty text stays empty, so an unknown folder does not turn into a root.
std::u16string WithSeparator(std::u16string s) {
  if (!s.empty() && s.back() != u'\\' && s.back() != u'/') {
    s += u'\\';
  }
  return s;
}

// Asks the dynamic loader which loaded object holds the address and returns that object's folder
// with its last slash. A null or unknown address, or an object name without a slash, gives an
// empty text, which GuardSystemFolders skips.
std::u16string FolderOfObject(const void* pAddress) {
  Dl_info info{};
  if (!pAddress || !dladdr(pAddress, &info) || !info.dli_fname) {
    return std::u16string();
  }
  const std::string strPath = info.dli_fname;
  const size_t nSlash = strPath.rfind('/');
  if (nSlash == std::string::npos) {
    return std::u16string();
  }
  return jvxwin::Utf8ToUtf16(strPath.substr(0, nSlash + 1));
}

}  // namespace

// Works from pointer and length, so the path needs no terminating zero. "C:\Apps\KOPRC.DLL" is
// looked up as "koprc.dll"; a path without a separator is taken whole as the name.
const CAllowListEntry* FindAllowListEntry(const char16_t* szPath, size_t nLength) {
  if (!szPath) {
    return nullptr;
  }
  const std::u16string_view path(szPath, nLength);
  const size_t nSlash = path.find_last_of(u"\\/");
  const std::u16string strName =
      Lower(nSlash == std::u16string_view::npos ? path : path.substr(nSlash + 1));
  const auto it = AllowList().find(strName);
  return it == AllowList().end() ? nullptr : it->second;
}

std::vector<std::u16string> GuardSystemFolders() {
  std::vector<std::u16string> folders;
  char16_t szWindows[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryW(szWindows, MAX_PATH);
  // A return of MAX_PATH or more is the size the call would have needed, with the buffer not
  // filled; the three Windows folders are then left out.
  if (n > 0 && n < MAX_PATH) {
    const std::u16string strWindows = WithSeparator(szWindows);
    for (const char16_t* szSub : {u"System32\\", u"SysWOW64\\", u"WinSxS\\"}) {
      folders.push_back(strWindows + szSub);
    }
  }
  // The system's library folders of this bitness, the folders of the C library, the C++ and
  // compiler run times and the dynamic loader as this process was started with them, and the
  // folder the loader takes the system's own libraries from (the stand-in's). With /lib a link
  // to /usr/lib, either spelling names one folder.
  std::vector<std::u16string> vecFound{u"/lib/" JVX_GUARD_MULTIARCH u"/",
                                       u"/usr/lib/" JVX_GUARD_MULTIARCH u"/"};
  for (const void* p :
       {reinterpret_cast<const void*>(&gnu_get_libc_version),
        reinterpret_cast<const void*>(&std::fopen), reinterpret_cast<const void*>(&std::terminate),
        reinterpret_cast<const void*>(&_Unwind_Backtrace),
        reinterpret_cast<const void*>(getauxval(AT_BASE)),
        reinterpret_cast<const void*>(&GetWindowsDirectoryW)}) {
    vecFound.push_back(FolderOfObject(p));
  }
  for (const std::u16string& strFolder : vecFound) {
    if (strFolder.empty()) {
      continue;
    }
    std::vector<std::u16string> spellings{strFolder};
    // The first four characters are "/usr": "/usr/lib/gcc/" also gives "/lib/gcc/", and "/lib64/"
    // also gives "/usr/lib64/". Paths are compared as text, so both spellings have to be listed.
    if (strFolder.rfind(u"/usr/lib", 0) == 0) {
      spellings.push_back(strFolder.substr(4));
    } else if (strFolder.rfind(u"/lib", 0) == 0) {
      spellings.push_back(u"/usr" + strFolder);
    }
    for (std::u16string& f : spellings) {
      // Several of the addresses can lie in the same folder; it is kept once, because DecideModule
      // may walk the whole list for each module.
      if (std::find(folders.begin(), folders.end(), f) == folders.end()) {
        folders.push_back(std::move(f));
      }
    }
  }
  return folders;
}

bool IsThirdModuleVerifyEnabled() {
  DWORD dwValue = 0;
  return !(RegReadDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Policies\\Tovi\\Tovi Meetings\\General",
                        u"Disable3rdModuleVerify", &dwValue) &&
           dwValue != 0);
}

// The first group of folders that holds the path settles the answer. In the launcher's or data
// folder a signature decides, unless the entry or Program Files exempts the file; a system folder
// accepts at once; anywhere else a listed name may be refused for its place, and the rest is
// checked only when all three flags of the state hold.
CModuleDecision DecideModule(const CGuardState& state, const char16_t* szPath, size_t nLength) {
  CModuleDecision accepted;
  // The loader never gives an empty path; refusing one would only refuse on a guess.
  if (!szPath || nLength == 0) {
    return accepted;
  }
  // Every test below, the signature check too, sees the file the path names.
  const std::u16string strPath = NormalPath(std::u16string_view(szPath, nLength));
  // Only the comparisons use the folded key. The file is opened and checked under strPath, which
  // keeps its letter case, since names on disk may differ by case alone.
  const std::u16string strKey = Lower(strPath);
  const CAllowListEntry* pEntry = FindAllowListEntry(strPath.c_str(), strPath.size());
  const bool bInLauncher = StartsWithFolder(strKey, state.strLauncherFolder);
  const bool bInData = StartsWithFolder(strKey, state.strDataFolder);
  if (bInLauncher || bInData) {
    // Beside the launcher "libjsoncpp.so.25" has bVerify 0 and is accepted here; "koprc.dll" has 1
    // and goes on to the signature unless it lies under Program Files. So does a name that is not
    // listed.
    if ((pEntry && !pEntry->bVerify) || IsUnderProgramFiles(strPath.c_str())) {
      return accepted;
    }
    // Checked over the open file, held with every sharing allowed.
    HANDLE hFile = CreateFileW(strPath.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Preset so that a refusal carries a trust code even if the check leaves the variable alone.
    LONG lTrust = TRUST_E_NOSIGNATURE;
    // A file that cannot be opened is still put to the check, by its path and with a null handle.
    // An unlisted name has no signer of its own and is passed with null, as listed entries without
    // one are.
    const bool bPassed =
        VerifyFileSignature(strPath.c_str(), hFile == INVALID_HANDLE_VALUE ? nullptr : hFile,
                            pEntry ? pEntry->szSigner : nullptr, &lTrust, true);
    // Closed only now, because the check above was given this handle.
    if (hFile != INVALID_HANDLE_VALUE) {
      CloseHandle(hFile);
    }
    if (bPassed) {
      return accepted;
    }
    return {false, static_cast<uint32_t>(lTrust)};
  }
  // Has to come before the out-of-place test, or a listed name in a system folder would be
  // refused.
  for (const std::u16string& strFolder : state.vecSystemFolders) {
    if (StartsWithFolder(strKey, strFolder)) {
      return accepted;
    }
  }
  // Only paths outside the launcher's, data and system folders get here. "koprc.dll" in a
  // temporary folder is refused with kModuleOutOfPlace; "libjsoncpp.so.25" there has bElsewhere 0
  // and goes on.
  if (pEntry && pEntry->bElsewhere) {
    return {false, kModuleOutOfPlace};
  }
  // If any of the three flags is false, a module that got this far is accepted without its
  // signature being read.
  if (state.bElevated && state.bStartedBySharingService && state.bThirdModuleVerify) {
    LONG lTrust = TRUST_E_NOSIGNATURE;
    if (!IsFileTrusted(strPath.c_str(), &lTrust)) {
      return {false, static_cast<uint32_t>(lTrust)};
    }
  }
  return accepted;
}

std::u16string HackCheckLogFolder(std::u16string_view strName) {
  PWSTR pszFolder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pszFolder)) || !pszFolder) {
    return std::u16string();
  }
  // The shell's text is copied before it is released in the next step; the returned string owns
  // its own memory.
  std::u16string strFolder = WithSeparator(pszFolder) + std::u16string(strName);
  CoTaskMemFree(pszFolder);
  return strFolder;
}

CHackCheckLog::~CHackCheckLog() {
  Stop();
}

bool CHackCheckLog::Open(const std::u16string& strFolder) {
  CAutoFunTrace trace(u"OpenHackCheckLog");
  // One attempt per object: after a failed one the flag stays set, and later calls answer false
  // without trying again.
  if (m_bOpened) {
    return IsEnabled();
  }
  m_bOpened = true;
  if (strFolder.empty()) {
    return false;
  }
  const std::string strNative = jvxwin::NativePath(strFolder);
  std::error_code ec;
  // The error is not looked at here; a folder that could not be made shows as a failed file
  // creation below.
  std::filesystem::create_directories(strNative, ec);
  const std::string strFile = strNative + "/appsafecheck.txt";
  // The log is a new file of the launcher's own put in place of whatever stood there: a link, a
  // second name of another file or a pipe at the path is replaced, never written through, and
  // nothing waits for a reader. When it cannot be made (a full disk, a folder in its place) the
  // launcher runs without it.
  std::string strTemp;
  const int nFd = jvxwin::CreateReplacementFile(strFile, ".tmp-", strTemp);
  if (nFd < 0) {
    return false;
  }
  // The rename changes only the directory entry, so nFd goes on referring to the same file under
  // its final name.
  if (rename(strTemp.c_str(), strFile.c_str()) != 0) {
    unlink(strTemp.c_str());
    close(nFd);
    return false;
  }
  // Set before the thread starts, as the writer uses the descriptor without taking the lock.
  m_nFd = nFd;
  m_writer = std::thread([this] { WriterLoop(); });
  return true;
}

void CHackCheckLog::LogRefusedModule(const std::u16string& strModule,
                                     const std::u16string& strLauncherPath,
                                     uint32_t nCode) {
  // Put together before the lock is taken, to hold the lock only briefly. The code is written in
  // decimal, so kModuleOutOfPlace reads 3131965166.
  std::u16string strLine = strModule + u" loaded by " + strLauncherPath + u"(" +
                           jvxwin::Utf8ToUtf16(std::to_string(GetCurrentProcessId())) + u")" +
                           u" didn't pass the verification, error code " +
                           jvxwin::Utf8ToUtf16(std::to_string(nCode)) + u"\n";
  {
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_nFd < 0 || m_bStop) {
      return;  // logging is off
    }
    m_vecQueue.push_back(std::move(strLine));
    ++m_nSignals;
  }
  // Sent after the lock is released, so the woken writer does not run straight into it.
  m_wake.notify_one();
}

void CHackCheckLog::WriterLoop() {
  for (;;) {
    std::vector<std::u16string> vecLines;
    {
      std::unique_lock<std::mutex> lk(m_lock);
      // The condition is tested under the lock, so a line queued before the wait began is noticed
      // and a wake-up without cause goes back to waiting.
      m_wake.wait(lk, [this] { return m_nSignals > 0 || m_bStop; });
      // Stopping alone does not end the loop: with lines still counted they are written first, and
      // the next pass returns.
      if (m_nSignals == 0) {
        return;  // stopped with nothing left
      }
      // One pass takes everything: three lines queued in quick succession leave a count of 3, a
      // single swap fetches them all and the count goes back to 0.
      m_nSignals = 0;
      vecLines.swap(m_vecQueue);
    }
    for (const std::u16string& strLine : vecLines) {
      // UTF-16LE, whatever the machine's byte order.
      std::string bytes;
      bytes.reserve(strLine.size() * 2);
      for (char16_t c : strLine) {
        // Low byte first: u'A' (0x0041) becomes the bytes 41 00.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
      }
      // A short write counts as a failure too: the flush is skipped and the next line is tried.
      if (write(m_nFd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        continue;  // a full disk loses the line, never the launcher
      }
      fdatasync(m_nFd);
    }
  }
}

// The order matters. The flag is set under the lock so the waiting writer cannot miss it; the join
// runs without the lock, which the writer needs to finish; the file is closed last, because the
// writer uses the descriptor until it ends. A later call finds no thread to join and the
// descriptor at -1, and does nothing more.
void CHackCheckLog::Stop() {
  {
    std::lock_guard<std::mutex> lk(m_lock);
    m_bStop = true;
  }
  m_wake.notify_one();
  if (m_writer.joinable()) {
    m_writer.join();
  }
  std::lock_guard<std::mutex> lk(m_lock);
  if (m_nFd >= 0) {
    close(m_nFd);
    m_nFd = -1;
  }
}

bool CHackCheckLog::IsEnabled() const {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_nFd >= 0 && !m_bStop;
}

// Does not look at the file or the stop flag, so prompts are recorded even when logging is off.
void CHackCheckLog::RecordPrompt(uint32_t nCode, const std::u16string& strModule) {
  std::lock_guard<std::mutex> lk(m_lock);
  m_vecPrompts.push_back({nCode, strModule});
}

// Hands back a copy made under the lock, which the caller can read while other threads add
// records.
std::vector<CHackCheckLog::CPromptRecord> CHackCheckLog::Prompts() const {
  std::lock_guard<std::mutex> lk(m_lock);
  return m_vecPrompts;
}

namespace {

constexpr char16_t kProductDisplayName[] = u"Tovi Meetings";

std::u16string FileNameOf(const std::u16string& strPath) {
  const size_t n = strPath.find_last_of(u"\\/");
  return n == std::u16string::npos ? strPath : strPath.substr(n + 1);
}

std::u16string ProgramFilePath() {
  char16_t szPath[tovi_windows_util::kPathBufferSize] = {};
  const DWORD n = GetModuleFileNameW(nullptr, szPath, tovi_windows_util::kPathBufferSize - 1);
  // A length that fills the size given means a cut path, and it counts as unknown. The launcher's
  // folder is then empty too and matches no module.
  return n > 0 && n < tovi_windows_util::kPathBufferSize - 1 ? std::u16string(szPath, n)
                                                             : std::u16string();
}

// A provider's library: relative names come from the system folder only.
void LoadProviderLibrary(const std::u16string& strValue) {
  // A value starting with "%" refers to an environment variable, which is not expanded here, so it
  // is passed over.
  if (strValue.empty() || strValue[0] == u'%') {
    return;
  }
  std::u16string strPath = strValue;
  const bool bAbsolute =
      strValue[0] == u'\\' || strValue[0] == u'/' || (strValue.size() > 1 && strValue[1] == u':');
  // "abc.dll" becomes the system folder plus "abc.dll", so the loader gets a full path and does
  // not search its usual folders for the name.
  if (!bAbsolute) {
    char16_t szSystem[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(szSystem, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      return;
    }
    strPath = WithSeparator(szSystem) + strValue;
  }
  // The handle is not kept, so the library stays loaded. A failure is only logged, and the other
  // providers are still tried.
  if (!LoadLibraryW(strPath.c_str())) {
    CONSOLE_LOG(1) << u"Crypto provider not loaded: " << strPath.c_str();
  }
}

// For each sub-key of the machine's key, its string value of the name.
void LoadProvidersUnder(const char16_t* szKey, const char16_t* szValue) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return;
  }
  // The index has to rise on the "continue" below as well, or the same long name would be read
  // again without end.
  for (DWORD i = 0;; ++i) {
    char16_t szName[200] = {};
    // Set anew in each pass, because the call replaces it with the length of the name it found.
    DWORD cch = 200;
    const LSTATUS st = RegEnumKeyExW(hKey, i, szName, &cch, nullptr, nullptr, nullptr, nullptr);
    if (st == ERROR_MORE_DATA) {
      continue;  // a name longer than 199 characters is skipped
    }
    // The normal end of the list arrives here as well as any real error.
    if (st != ERROR_SUCCESS) {
      break;
    }
    const std::u16string strSub = std::u16string(szKey) + u"\\" + szName;
    Jvx::CStringT<char16_t> strValue;
    if (RegReadString(HKEY_LOCAL_MACHINE, strSub.c_str(), szValue, strValue)) {
      LoadProviderLibrary(std::u16string(strValue.c_str(), strValue.GetLength()));
    }
  }
  RegCloseKey(hKey);
}

// A parent of 0 means none is known and ends the walk in FindSharingServiceAncestor.
struct CProcessRow {
  DWORD dwParent = 0;
  std::u16string strImage;
};

std::u16string ProcessImagePath(DWORD dwPid) {
  HANDLE hProcess = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, dwPid);
  // The limited right may be granted where the fuller one is refused. If both are refused the path
  // stays empty, which can match no ancestor's name.
  if (!hProcess) {
    hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwPid);
  }
  if (!hProcess) {
    return std::u16string();
  }
  char16_t szPath[3000] = {};
  DWORD cch = 2999;
  std::u16string strPath;
  // On input cch is the room in characters, on success the length without the final zero. The
  // second query has a count of its own, so the value left by a failed first one is not used.
  if (QueryFullProcessImageNameW(hProcess, 0, szPath, &cch)) {
    strPath.assign(szPath, cch);
  } else if (const DWORD n = GetModuleFileNameExW(hProcess, nullptr, szPath, 2999)) {
    strPath.assign(szPath, n);
  }
  CloseHandle(hProcess);
  return strPath;
}

// Each process of the snapshot with its parent, when the parent was listed before it.
std::map<DWORD, CProcessRow> BuildProcessTable() {
  std::map<DWORD, CProcessRow> table;
  HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnapshot == INVALID_HANDLE_VALUE || !hSnapshot) {
    return table;
  }
  PROCESSENTRY32W pe{};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  pe.dwSize = sizeof(pe);
  for (BOOL b = Process32FirstW(hSnapshot, &pe); b; b = Process32NextW(hSnapshot, &pe)) {
    CProcessRow row;
    // Looked up among the rows stored so far: if 40 is listed before its child 52, the child gets
    // parent 40; if 52 comes first, it gets 0 and the walk stops at it.
    row.dwParent = table.count(pe.th32ParentProcessID) ? pe.th32ParentProcessID : 0;
    row.strImage = ProcessImagePath(pe.th32ProcessID);
    table[pe.th32ProcessID] = std::move(row);
  }
  CloseHandle(hSnapshot);
  return table;
}

}  // namespace

std::u16string UnknownPublisherPrompt(const std::u16string& strLauncherName,
                                      const std::u16string& strModule) {
  return strLauncherName + u" is using " + FileNameOf(strModule) + u" from an unknown publisher." +
         u" Are you sure you want to run this software?";
}

// Start calls this before CheckLoadedModules, so these libraries are judged on the road where the
// user can be asked. Loaded after registration, a refused one would have its entry disabled
// instead.
void PreloadCryptoProviders() {
  CAutoFunTrace trace(u"PreloadCryptoProviders");
  LoadProvidersUnder(
      u"SOFTWARE\\Microsoft\\Cryptography\\OID\\EncodingType 0\\CertDllOpenStoreProv", u"Dll");
  LoadProvidersUnder(u"SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider", u"Image Path");
  LoadProviderLibrary(u"cryptnet.dll");
}

void DisableModuleEntry(PVOID pBase) {
  MODULEINFO info{};
  // Only a base the loader knows as a module; anything else is left alone.
  if (!pBase || !GetModuleInformation(GetCurrentProcess(), static_cast<HMODULE>(pBase), &info,
                                      sizeof(info))) {
    return;
  }
  jvxwin::DisableModuleEntryPoint(static_cast<HMODULE>(pBase));
}

std::u16string FindSharingServiceAncestor() {
  const std::map<DWORD, CProcessRow> table = BuildProcessTable();
  // Written as PathKey delivers paths, in small letters with forward slashes. The leading slash
  // keeps "mysharesvc.exe" from matching.
  static constexpr std::u16string_view kSuffix = u"/sharesvc.exe";
  std::set<DWORD> visited;
  auto it = table.find(GetCurrentProcessId());
  // A process id met before ends the walk, so a ring of parent links cannot hold it.
  while (it != table.end() && visited.insert(it->first).second) {
    const DWORD dwParent = it->second.dwParent;
    if (dwParent == 0) {
      break;
    }
    // The step to the parent comes before the name test, so this process itself is not tested,
    // only its ancestors.
    it = table.find(dwParent);
    if (it == table.end()) {
      break;
    }
    const std::u16string strKey = PathKey(it->second.strImage);
    if (strKey.size() > kSuffix.size() &&
        strKey.compare(strKey.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
      // The path as reported, not the folded key, since the caller has its signature checked on
      // disk.
      return it->second.strImage;
    }
  }
  return std::u16string();
}

bool IsStartedBySharingService() {
  CAutoFunTrace trace(u"IsStartedBySharingService");
  const std::u16string strPath = FindSharingServiceAncestor();
  LONG lTrust = 0;
  // The name alone proves nothing, so the ancestor's file must also pass the signature check.
  // Without such an ancestor no file is checked and the answer is false.
  return !strPath.empty() && VerifyFileSignature(strPath.c_str(), nullptr, nullptr, &lTrust, true);
}

bool IsInteractiveWindowStation() {
  USEROBJECTFLAGS flags{};
  DWORD cb = 0;
  // When the station cannot be asked, the user is asked rather than the process ended.
  if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags),
                                 &cb)) {
    return true;
  }
  // The flag marks a station with a visible display; one without it has no user to answer a
  // message box.
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

CDllHackCheck::CDllHackCheck() = default;

CDllHackCheck::~CDllHackCheck() {
  // Comes first so that no later load calls into this object while its log and state are being
  // taken down.
  UnregisterDllLoadNotification();
  m_log.Stop();
}

void CDllHackCheck::SetLauncherPath(const std::u16string& strPath) {
  m_strLauncherPath = strPath;
  m_strLauncherName = FileNameOf(strPath);
  const size_t n = strPath.find_last_of(u"\\/");
  // The separator is kept for the prefix test. A bare file name gives an empty folder, which
  // matches nothing.
  m_state.strLauncherFolder =
      n == std::u16string::npos ? std::u16string() : strPath.substr(0, n + 1);
}

void CDllHackCheck::SetupGuardPaths() {
  SetLauncherPath(ProgramFilePath());
  // Cleared first, so any failure below leaves the folder unknown instead of keeping an earlier
  // value.
  m_state.strDataFolder.clear();
  PWSTR pszRoaming = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pszRoaming)) &&
      pszRoaming) {
    // Starts zeroed, and the size test leaves room, so the copied text ends with a zero.
    char16_t szData[tovi_windows_util::kPathBufferSize] = {};
    const std::u16string_view roaming(pszRoaming);
    if (roaming.size() < tovi_windows_util::kPathBufferSize - 1) {
      std::copy(roaming.begin(), roaming.end(), szData);
      if (tovi_windows_util::AppendDataFolderName(szData)) {
        m_state.strDataFolder = szData;
      }
    }
    CoTaskMemFree(pszRoaming);
  }
  m_state.vecSystemFolders = GuardSystemFolders();
}

// The steps build on each other: providers are loaded before the modules are listed, the state is
// filled before the first decision, and the callback is registered last because it uses both the
// state and the log.
int CDllHackCheck::Start() {
  CAutoFunTrace trace(u"StartDllHackCheck");
  // Done before the provider libraries are loaded, as it changes where the loader searches.
  SetDllDirectoryW(u"");
  FindAllowListEntry(u"", 0);  // the lookup table is built now, before any load is watched
  // On these systems nothing is checked or watched, and the answer is still 1.
  if (tovi_windows_util::IsOlderThanVista() || tovi_windows_util::IsWindows7()) {
    return 1;
  }
  tovi_windows_util::GetProgramFilesX86Folder();
  tovi_windows_util::GetProgramFiles64Folder();
  PreloadCryptoProviders();
  m_state.bElevated = tovi_windows_util::IsProcessElevated();
  m_state.bThirdModuleVerify = IsThirdModuleVerifyEnabled();
  // The result is not needed: without a log the guard still decides and acts, and LogRefusedModule
  // drops its lines.
  m_log.Open(HackCheckLogFolder(LogFolderName()));
  SetupGuardPaths();
  // The walk through the ancestors is left out for an ordinary process, since DecideModule uses
  // its result only together with bElevated.
  if (m_state.bElevated) {
    m_state.bStartedBySharingService = IsStartedBySharingService();
  }
  if (!CheckLoadedModules()) {
    return 0;
  }
  // A failure here does not change the result; 1 then stands for the start-up check alone.
  RegisterDllLoadNotification();
  return 1;
}

int CDllHackCheck::StartOnce() {
  // A second thread asking meanwhile waits until the first run has ended, so the result read below
  // is set.
  std::call_once(m_started, [this] { m_nStartResult = Start(); });
  return m_nStartResult;
}

int CDllHackCheck::Arm() {
  CAutoFunTrace trace(u"ArmDllHackCheck");
  StartOnce();
  return 1;
}

bool CDllHackCheck::SetLogFolderName(const char16_t* szName) {
  CAutoFunTrace trace(u"SetLogFolderName");
  if (!szName) {
    return false;
  }
  const std::u16string_view name(szName);
  // 255 characters pass, 256 are refused.
  if (name.size() >= kMaxLogFolderName) {
    CONSOLE_LOG(1) << u"Log folder name refused, length " << static_cast<int>(name.size());
    return false;
  }
  // Start reads the name through LogFolderName, possibly on another thread, hence the lock on both
  // sides.
  std::lock_guard<std::mutex> lk(m_nameLock);
  m_strLogFolderName.assign(name);
  return true;
}

std::u16string CDllHackCheck::LogFolderName() const {
  std::lock_guard<std::mutex> lk(m_nameLock);
  return m_strLogFolderName;
}

// Modules refused after this still have their entries disabled, but their lines are dropped.
void CDllHackCheck::Stop() {
  m_log.Stop();
}

bool CDllHackCheck::CheckLoadedModules() {
  HMODULE modules[8000 / sizeof(HMODULE)] = {};
  DWORD cbNeeded = 0;
  if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof(modules), &cbNeeded)) {
    return false;
  }
  // cbNeeded is the space all modules would need and may exceed the array. With 8-byte handles it
  // holds 1000, so 9600 bytes (1200 modules) are cut to 1000 and the loop stays inside it.
  const size_t nModules = std::min<size_t>(cbNeeded / sizeof(HMODULE), std::size(modules));
  for (size_t i = 0; i < nModules; ++i) {
    char16_t szPath[tovi_windows_util::kPathBufferSize] = {};
    const DWORD n = GetModuleFileNameW(modules[i], szPath, tovi_windows_util::kPathBufferSize - 1);
    if (n == 0) {
      continue;
    }
    // Gives the path the form the loader's callback uses, with lengths in bytes: "C:\a.dll" has 8
    // characters, so Length is 16 and MaximumLength, with the zero, 18.
    const UNICODE_STRING path{static_cast<USHORT>(n * sizeof(char16_t)),
                              static_cast<USHORT>((n + 1) * sizeof(char16_t)), szPath};
    // The answer can be ignored: a refused module has by then been allowed by the user, or the
    // process has been told to end.
    CheckModule(&path, modules[i], false);
  }
  return true;
}

bool CDllHackCheck::CheckModule(PCUNICODE_STRING pPath, PVOID pBase, bool bFromNotification) {
  // The loader never gives an empty or odd-length path; refusing one would be a guess.
  if (!pPath || !pPath->Buffer || pPath->Length == 0 || pPath->Length % 2 != 0) {
    return true;
  }
  // The loader's text is counted in bytes and need not end with a zero, so the length in
  // characters travels with the pointer.
  const size_t nLength = pPath->Length / sizeof(char16_t);
  const CModuleDecision decision = DecideModule(m_state, pPath->Buffer, nLength);
  if (decision.bAccepted) {
    return true;
  }
  return PromptUnknownPublisher(std::u16string(pPath->Buffer, nLength), pBase, bFromNotification,
                                decision.nCode);
}

bool CDllHackCheck::PromptUnknownPublisher(const std::u16string& strModule,
                                           PVOID pBase,
                                           bool bFromNotification,
                                           uint32_t nCode) {
  const std::u16string strPrompt = UnknownPublisherPrompt(m_strLauncherName, strModule);
  // Ahead of the branches, so refusals from both roads leave a record, also when the process ends
  // right after.
  m_log.RecordPrompt(nCode, strModule);
  // The loader is in the middle of a load on this thread, and a message box could block it or load
  // further modules. So the line is queued and the entry disabled without asking.
  if (bFromNotification) {
    m_log.LogRefusedModule(strModule, m_strLauncherPath, nCode);
    DisableModuleEntry(pBase);
    return false;
  }
  if (!IsInteractiveWindowStation()) {
    TerminateProcess(GetCurrentProcess(), 0);  // no one to ask
    return false;
  }
  // "No" is the default button, so a hasty Enter does not accept. Anything but "Yes", a box that
  // could not be shown included, ends the process.
  if (MessageBoxW(nullptr, strPrompt.c_str(), kProductDisplayName,
                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES) {
    return true;
  }
  TerminateProcess(GetCurrentProcess(), 0);
  return false;
}

void WINAPI CDllHackCheck::OnDllLoadNotification(ULONG nReason,
                                                 PCLDR_DLL_NOTIFICATION_DATA pData,
                                                 PVOID pContext) {
  // The Loaded part of the data belongs to the load reason only; unload notices are left alone.
  if (nReason != LDR_DLL_NOTIFICATION_REASON_LOADED || !pData || !pContext) {
    return;
  }
  // pContext is the object passed at registration. A callback has no result to give the loader, so
  // a refusal takes effect through DisableModuleEntry.
  static_cast<CDllHackCheck*>(pContext)->CheckModule(pData->Loaded.FullDllName,
                                                     pData->Loaded.DllBase, true);
}

bool CDllHackCheck::RegisterDllLoadNotification() {
  HMODULE hNtdll = GetModuleHandleW(u"ntdll.dll");
  auto pfnRegister =
      JvxProcAddress<PFN_LdrRegisterDllNotification>(hNtdll, "LdrRegisterDllNotification");
  auto pfnUnregister =
      JvxProcAddress<PFN_LdrUnregisterDllNotification>(hNtdll, "LdrUnregisterDllNotification");
  // Both functions are required, since a callback that could not be removed would outlive this
  // object. A cookie already set means it is registered, and a second registration would check
  // each load twice.
  if (!pfnRegister || !pfnUnregister || m_pCookie) {
    return false;
  }
  if (pfnRegister(0, &CDllHackCheck::OnDllLoadNotification, this, &m_pCookie) != STATUS_SUCCESS) {
    // UnregisterDllLoadNotification takes a non-null cookie as registered, so a failed attempt
    // must not leave one.
    m_pCookie = nullptr;
    return false;
  }
  m_pfnUnregister = pfnUnregister;
  return true;
}

void CDllHackCheck::UnregisterDllLoadNotification() {
  if (m_pCookie && m_pfnUnregister) {
    m_pfnUnregister(m_pCookie);
  }
  // Cleared so that a repeated call does nothing and a new registration is possible.
  m_pCookie = nullptr;
}

namespace {
CDllHackCheck g_dllHackCheck;  // InitDllHackCheckState: cleared before wWinMain
}  // namespace

CDllHackCheck& DllHackCheckState() {
  return g_dllHackCheck;
}

int StartDllHackCheck() {
  return g_dllHackCheck.StartOnce();
}

int ArmDllHackCheck() {
  return g_dllHackCheck.Arm();
}

int ArmDllHackCheckWithLogFolder(const char16_t* szLogFolderName) {
  // Must come before Arm, because Start reads the name when it opens the log. If the guard has
  // already started, the open log keeps its folder.
  g_dllHackCheck.SetLogFolderName(szLogFolderName);
  return g_dllHackCheck.Arm();
}

bool SetDllHackCheckLogFolderName(const char16_t* szName) {
  return g_dllHackCheck.SetLogFolderName(szName);
}

void StopDllHackCheck() {
  g_dllHackCheck.Stop();
}
