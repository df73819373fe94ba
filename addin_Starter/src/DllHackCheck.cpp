#include "DllHackCheck.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <win/folders.h>
#include <win/kernel.h>
#include <win/trust.h>
#include <win/utf.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "ToviWindowsUtil.h"
#include "common/AutoFunTrace.h"
#include "common/FileSignatureOpen.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"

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

std::u16string Lower(std::u16string_view s) {
  return tovi_windows_util::AsciiLowerCopy(s);
}

// Separators made one, letters made small: how the guard compares paths.
std::u16string PathKey(std::u16string_view s) {
  std::u16string out = Lower(s);
  for (char16_t& c : out) {
    if (c == u'\\') {
      c = u'/';
    }
  }
  return out;
}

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

bool StartsWithFolder(const std::u16string& strPathKey, const std::u16string& strFolder) {
  if (strFolder.empty()) {
    return false;
  }
  const std::u16string strKey = PathKey(strFolder);
  return strPathKey.compare(0, strKey.size(), strKey) == 0;
}

std::u16string WithSeparator(std::u16string s) {
  if (!s.empty() && s.back() != u'\\' && s.back() != u'/') {
    s += u'\\';
  }
  return s;
}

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
  if (n > 0 && n < MAX_PATH) {
    const std::u16string strWindows = WithSeparator(szWindows);
    for (const char16_t* szSub : {u"System32\\", u"SysWOW64\\", u"WinSxS\\"}) {
      folders.push_back(strWindows + szSub);
    }
  }
  // The C library's folder and the dynamic loader's, as this process was started with them.
  for (const void* p : {reinterpret_cast<const void*>(&std::fopen),
                        reinterpret_cast<const void*>(getauxval(AT_BASE))}) {
    std::u16string strFolder = FolderOfObject(p);
    if (!strFolder.empty()) {
      folders.push_back(std::move(strFolder));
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

CModuleDecision DecideModule(const CGuardState& state, const char16_t* szPath, size_t nLength) {
  CModuleDecision accepted;
  // The loader never gives an empty path; refusing one would only refuse on a guess.
  if (!szPath || nLength == 0) {
    return accepted;
  }
  const std::u16string strPath(szPath, nLength);
  const std::u16string strKey = PathKey(strPath);
  const CAllowListEntry* pEntry = FindAllowListEntry(szPath, nLength);
  const bool bInLauncher = StartsWithFolder(strKey, state.strLauncherFolder);
  const bool bInData = StartsWithFolder(strKey, state.strDataFolder);
  if (bInLauncher || bInData) {
    if ((pEntry && !pEntry->bVerify) || IsUnderProgramFiles(strPath.c_str())) {
      return accepted;
    }
    // Checked over the open file, held with every sharing allowed.
    HANDLE hFile = CreateFileW(strPath.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    LONG lTrust = TRUST_E_NOSIGNATURE;
    const bool bPassed =
        VerifyFileSignature(strPath.c_str(), hFile == INVALID_HANDLE_VALUE ? nullptr : hFile,
                            pEntry ? pEntry->szSigner : nullptr, &lTrust, true);
    if (hFile != INVALID_HANDLE_VALUE) {
      CloseHandle(hFile);
    }
    if (bPassed) {
      return accepted;
    }
    return {false, static_cast<uint32_t>(lTrust)};
  }
  for (const std::u16string& strFolder : state.vecSystemFolders) {
    if (StartsWithFolder(strKey, strFolder)) {
      return accepted;
    }
  }
  if (pEntry && pEntry->bElsewhere) {
    return {false, kModuleOutOfPlace};
  }
  if (state.bElevated && state.bStartedBySharingService && state.bThirdModuleVerify) {
    LONG lTrust = TRUST_E_NOSIGNATURE;
    if (!IsFileTrusted(strPath.c_str(), &lTrust)) {
      return {false, static_cast<uint32_t>(lTrust)};
    }
  }
  return accepted;
}

std::u16string HackCheckLogFolder() {
  PWSTR pszFolder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pszFolder)) || !pszFolder) {
    return std::u16string();
  }
  std::u16string strFolder = WithSeparator(pszFolder) + u"Tovi";
  CoTaskMemFree(pszFolder);
  return strFolder;
}

CHackCheckLog::~CHackCheckLog() {
  Stop();
}

bool CHackCheckLog::Open(const std::u16string& strFolder) {
  CAutoFunTrace trace(u"OpenHackCheckLog");
  if (m_bOpened) {
    return IsEnabled();
  }
  m_bOpened = true;
  if (strFolder.empty()) {
    return false;
  }
  const std::string strNative = jvxwin::NativePath(strFolder);
  std::error_code ec;
  std::filesystem::create_directories(strNative, ec);
  const std::string strFile = strNative + "/appsafecheck.txt";
  m_nFd = open(strFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  if (m_nFd < 0) {
    return false;
  }
  m_writer = std::thread([this] { WriterLoop(); });
  return true;
}

void CHackCheckLog::LogRefusedModule(const std::u16string& strModule,
                                     const std::u16string& strLauncherPath,
                                     uint32_t nCode) {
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
  m_wake.notify_one();
}

void CHackCheckLog::WriterLoop() {
  for (;;) {
    std::vector<std::u16string> vecLines;
    {
      std::unique_lock<std::mutex> lk(m_lock);
      m_wake.wait(lk, [this] { return m_nSignals > 0 || m_bStop; });
      if (m_nSignals == 0) {
        return;  // stopped with nothing left
      }
      m_nSignals = 0;
      vecLines.swap(m_vecQueue);
    }
    for (const std::u16string& strLine : vecLines) {
      // UTF-16LE, whatever the machine's byte order.
      std::string bytes;
      bytes.reserve(strLine.size() * 2);
      for (char16_t c : strLine) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
      }
      if (write(m_nFd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        continue;  // a full disk loses the line, never the launcher
      }
      fdatasync(m_nFd);
    }
  }
}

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
