/*
 * Checks who signed a file or the program of a running process, and reads a file's product
 * version. A path is opened first and then verified through the descriptor, and the certificate
 * names in the resulting trust state are compared with the expected ones. IsVerifiedClientProcess
 * maps a process id to its image path, verifies that file and remembers the verdict under
 * g_cacheLock. The version part loads version.dll from the system folder for each read and
 * releases it afterwards.
 */
#include "common/FileSignature.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/folders.h>
#include <win/memory.h>
#include <win/module.h>
#include <win/nls.h>
#include <win/process.h>
#include <win/utf.h>
#include <win/version.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "TrustCall.h"
#include "common/AutoFunTrace.h"
#include "common/WLog.h"

namespace {

// The company names of the client's code-signing certificates.
const char16_t* const kMakerNames[] = {u"Tovi Communications, Inc.",
                                       u"Tovi Video Communications, Inc."};
// Looked for as part of a certificate name, whereas the maker names must match in full.
const char16_t* const kAuthorities[] = {u"Entrust Root Certification Authority", u"DigiCert"};

// Ordinal comparison, so the result does not depend on the user's locale.
bool EqualsNoCase(const std::u16string& a, const char16_t* b) {
  return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

std::u16string SimpleName(PCCERT_CONTEXT pCert) {
  const DWORD n = CertGetNameStringW(pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  // The count includes the terminating null, so 1 already means an empty name.
  if (n <= 1) {
    return std::u16string();
  }
  std::vector<char16_t> buf(n);
  CertGetNameStringW(pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buf.data(), n);
  return std::u16string(buf.data());
}

std::mutex g_cacheLock;
// Process id to image path and verdict. The path is kept because Windows reuses process ids: an
// entry counts only while the id still runs the same image.
std::map<DWORD, std::pair<std::u16string, bool>> g_verifiedPids;
ClientProcessCheck g_fnCheckForTesting = nullptr;
// 0 not yet decided, 1 load by full path, 2 load by restricted search.
std::atomic<LONG> g_nVersionDllLoadMode{0};

// Returns an empty string if the process cannot be opened or its path cannot be read.
std::u16string ImageOf(DWORD dwPid) {
  HANDLE hProcess = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwPid);
  if (hProcess == nullptr) {
    return std::u16string();
  }
  char16_t buf[MAX_PATH * 4];
  // Goes in as the capacity of the buffer and comes back as the length without the terminating
  // null.
  DWORD n = static_cast<DWORD>(std::size(buf));
  std::u16string strImage;
  if (QueryFullProcessImageNameW(hProcess, 0, buf, &n)) {
    strImage.assign(buf, n);
  }
  CloseHandle(hProcess);
  return strImage;
}

}  // namespace

// The array is static and stays owned by this module; callers must not free it.
const char16_t* const* ClientMakerNames(size_t* pnCount) {
  if (pnCount != nullptr) {
    *pnCount = std::size(kMakerNames);
  }
  return kMakerNames;
}

namespace {

SignatureCheckHook g_fnSignatureHook = nullptr;

// The trust verification and the signer check of the file the path names.
bool VerifyNamedFile(const char16_t* szFilePath, const char16_t* szExpectedSigner) {
  WINTRUST_DATA data;
  WINTRUST_FILE_INFO file;
  const LONG rc = trustcall::VerifyTrust(szFilePath, &data, &file);
  // The signer check reads the state that VerifyTrust left in data, so it has to happen before
  // CloseTrust. CloseTrust runs after a failed verification too.
  const bool bOk = rc == ERROR_SUCCESS && CheckSignerChain(data.hWVTStateData, szExpectedSigner);
  trustcall::CloseTrust(&data);
  return bOk;
}

}  // namespace

bool VerifyFileSignature(const char16_t* szFilePath, const char16_t* szExpectedSigner) {
  CAutoFunTrace trace(u"VerifyFileSignature");
  if (szFilePath == nullptr) {
    return false;
  }
  // Not blocking: a path that names a pipe must not hang the check.
  const int fd = open(jvxwin::NativePath(szFilePath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return VerifyNamedFile(szFilePath, szExpectedSigner);
  }
  // The descriptor must stay open until the verdict is there, as the name used for the check
  // exists just as long as it does.
  const bool bOk = VerifyOpenFileSignature(fd, szExpectedSigner);
  close(fd);
  return bOk;
}

// Accepts regular files only, so pipes, devices and folders are refused. The descriptor remains
// the caller's to close.
bool VerifyOpenFileSignature(int nFd, const char16_t* szExpectedSigner) {
  CAutoFunTrace trace(u"VerifyOpenFileSignature");
  struct stat st {};
  if (nFd < 0 || fstat(nFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  // The descriptor's own name: what is read through it is the open file, whatever the path
  // names by now.
  const std::u16string strOpenFile = jvxwin::Utf8ToUtf16("/proc/self/fd/" + std::to_string(nFd));
  if (g_fnSignatureHook != nullptr) {
    g_fnSignatureHook(false);
  }
  const bool bOk = VerifyNamedFile(strOpenFile.c_str(), szExpectedSigner);
  if (g_fnSignatureHook != nullptr) {
    g_fnSignatureHook(true);
  }
  return bOk;
}

void SetSignatureCheckHookForTesting(SignatureCheckHook fnHook) {
  g_fnSignatureHook = fnHook;
}

// Works in two modes. With szExpectedSigner, one certificate whose name contains that text is
// enough. With null, the signer chains must show both a maker, by full name, and an authority, by
// part of a name.
bool CheckSignerChain(HANDLE hTrustState, const char16_t* szExpectedSigner) {
  CRYPT_PROVIDER_DATA* pProv = WTHelperProvDataFromStateData(hTrustState);
  if (pProv == nullptr) {
    return false;
  }
  // Kept across all certificates and signers, because maker and authority are normally different
  // certificates: "Tovi Communications, Inc." sets the first, a name containing "DigiCert" the
  // second, and then the answer is true.
  bool bSigner = false;
  bool bAuthority = false;
  for (DWORD i = 0; i < pProv->csSigners; ++i) {
    CRYPT_PROVIDER_SGNR* pSigner = WTHelperGetProvSignerFromChain(pProv, i, FALSE, 0);
    if (pSigner == nullptr) {
      continue;
    }
    for (DWORD c = 0; c < pSigner->csCertChain; ++c) {
      const std::u16string strName = SimpleName(pSigner->pasCertChain[c].pCert);
      if (strName.empty()) {
        continue;
      }
      if (szExpectedSigner != nullptr) {
        if (FindWideSubstring(strName.c_str(), szExpectedSigner) != nullptr) {
          return true;
        }
        continue;
      }
      bool bMaker = false;
      if (!bSigner) {
        for (const char16_t* szMaker : kMakerNames) {
          if (EqualsNoCase(strName, szMaker)) {
            bMaker = true;
          }
        }
      }
      if (bMaker) {
        bSigner = true;
      } else {
        for (const char16_t* szAuthority : kAuthorities) {
          if (strName.find(szAuthority) != std::u16string::npos) {
            bAuthority = true;
          }
        }
      }
      if (bSigner && bAuthority) {
        return true;
      }
    }
  }
  return false;
}

// Loads version.dll from the system folder and not from the application's folder or the search
// path. The caller releases the module with FreeLibrary; null means it could not be loaded.
HMODULE LoadSystemVersionDll() {
  LONG nMode = g_nVersionDllLoadMode.load();
  if (nMode == 0) {
    HMODULE hKernel = GetModuleHandleW(u"kernel32.dll");
    // RemoveDllDirectory exists on systems that also understand the LOAD_LIBRARY_SEARCH flags, so
    // its presence tells whether mode 2 can be used.
    nMode = hKernel != nullptr && GetProcAddress(hKernel, "RemoveDllDirectory") != nullptr ? 2 : 1;
    LONG nUnknown = 0;
    // Replaces only the undecided 0, so a mode stored by another thread in the meantime is kept.
    g_nVersionDllLoadMode.compare_exchange_strong(nUnknown, nMode);
  }
  if (nMode == 2) {
    return LoadLibraryExW(u"version.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  char16_t szSystem[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(szSystem, MAX_PATH);
  // A value of MAX_PATH or more is the size that would have been needed, and the buffer then holds
  // no usable path.
  if (n == 0 || n >= MAX_PATH) {
    return nullptr;
  }
  char16_t* szPath = MakeSystemDllPath(szSystem);
  if (szPath == nullptr) {
    return nullptr;
  }
  HMODULE hVersion = LoadLibraryExW(szPath, nullptr, 0);
  LocalFree(szPath);
  return hVersion;
}

// "C:\Windows\System32" gives "C:\Windows\System32\version.dll", and a trailing separator is not
// doubled. The caller frees the result with LocalFree.
char16_t* MakeSystemDllPath(const char16_t* szFolder) {
  if (szFolder == nullptr || szFolder[0] == 0) {
    return nullptr;
  }
  std::u16string strPath(szFolder);
  if (strPath.back() != u'\\' && strPath.back() != u'/') {
    strPath += u'\\';
  }
  strPath += u"version.dll";
  auto* p = static_cast<char16_t*>(LocalAlloc(LPTR, (strPath.size() + 1) * sizeof(char16_t)));
  if (p != nullptr) {
    std::char_traits<char16_t>::copy(p, strPath.c_str(), strPath.size() + 1);
  }
  return p;
}

LONG VersionDllLoadMode() {
  return g_nVersionDllLoadMode.load();
}

// Storing 0 makes the next load decide afresh.
void SetVersionDllLoadModeForTesting(LONG nMode) {
  g_nVersionDllLoadMode.exchange(nMode);
}

// Separates a file without version information, whose size is 0, from a read that failed. nVersion
// is written only for kRead.
EVersionRead ReadFixedProductVersion(const CVersionFunctions& fns,
                                     const char16_t* szFilePath,
                                     uint16_t nVersion[4]) {
  const DWORD dwSize = fns.pfnGetSize(szFilePath, nullptr);
  if (dwSize == 0) {
    return EVersionRead::kNoVersionInfo;
  }
  HGLOBAL hBlock = GlobalAlloc(GPTR, dwSize);
  if (hBlock == nullptr) {
    return EVersionRead::kFailed;
  }
  EVersionRead result = EVersionRead::kFailed;
  VS_FIXEDFILEINFO* pInfo = nullptr;
  UINT nLen = 0;
  if (fns.pfnGetInfo(szFilePath, 0, dwSize, hBlock) &&
      fns.pfnQuery(hBlock, u"\\", reinterpret_cast<LPVOID*>(&pInfo), &nLen) && pInfo != nullptr &&
      nLen >= sizeof(VS_FIXEDFILEINFO)) {
    // Each 32-bit value holds two parts, so 0x00050006 gives 5 and 6. They are copied now because
    // pInfo points into the block freed below.
    nVersion[0] = HIWORD(pInfo->dwProductVersionMS);
    nVersion[1] = LOWORD(pInfo->dwProductVersionMS);
    nVersion[2] = HIWORD(pInfo->dwProductVersionLS);
    nVersion[3] = LOWORD(pInfo->dwProductVersionLS);
    result = EVersionRead::kRead;
  }
  GlobalFree(hBlock);
  return result;
}

// The four outputs are written only on success and must not be null then.
bool ReadProductVersionW(const char16_t* szFilePath,
                         uint16_t* pMajor,
                         uint16_t* pMinor,
                         uint16_t* pBuild,
                         uint16_t* pRevision) {
  if (szFilePath == nullptr) {
    return false;
  }
  HMODULE hVersion = LoadSystemVersionDll();
  if (hVersion == nullptr) {
    return false;
  }
  const CVersionFunctions fns{
      JvxProcAddress<decltype(CVersionFunctions::pfnGetSize)>(hVersion, "GetFileVersionInfoSizeW"),
      JvxProcAddress<decltype(CVersionFunctions::pfnGetInfo)>(hVersion, "GetFileVersionInfoW"),
      JvxProcAddress<decltype(CVersionFunctions::pfnQuery)>(hVersion, "VerQueryValueW")};
  uint16_t v[4];
  const bool bOk = fns.pfnGetSize != nullptr && fns.pfnGetInfo != nullptr &&
                   fns.pfnQuery != nullptr &&
                   ReadFixedProductVersion(fns, szFilePath, v) == EVersionRead::kRead;
  // Must wait until the function pointers in fns have been used, since they point into this
  // module.
  FreeLibrary(hVersion);
  if (bOk) {
    *pMajor = v[0];
    *pMinor = v[1];
    *pBuild = v[2];
    *pRevision = v[3];
  }
  return bOk;
}

// Converts from the ANSI code page and returns null for a null text or invalid bytes instead of
// replacing them. The caller frees the result with LocalFree.
char16_t* ToWideString(const char* sz) {
  if (sz == nullptr) {
    return nullptr;
  }
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, sz, -1, nullptr, 0);
  if (n <= 0) {
    return nullptr;
  }
  auto* p = static_cast<char16_t*>(LocalAlloc(LPTR, static_cast<size_t>(n) * sizeof(char16_t)));
  if (p == nullptr) {
    return nullptr;
  }
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, sz, -1, p, n) <= 0) {
    LocalFree(p);
    return nullptr;
  }
  return p;
}

// The result points into szText and lives as long as that buffer. An empty szPart matches at the
// start.
const char16_t* FindWideSubstring(const char16_t* szText, const char16_t* szPart) {
  if (szText == nullptr || szPart == nullptr) {
    return nullptr;
  }
  const std::u16string_view text(szText);
  const size_t pos = text.find(std::u16string_view(szPart));
  return pos == std::u16string_view::npos ? nullptr : szText + pos;
}

// Cuts the text to fit and terminates it: a capacity of 4 turns "abcdef" into "abc". An empty
// source leaves the destination as it was.
void CopyWideBounded(char16_t* szDest, size_t nCapacity, const char16_t* szSrc) {
  if (szDest == nullptr || szSrc == nullptr || szSrc[0] == 0 || nCapacity < 2) {
    return;
  }
  size_t i = 0;
  for (; i + 1 < nCapacity && szSrc[i] != 0; ++i) {
    szDest[i] = szSrc[i];
  }
  szDest[i] = 0;
}

bool IsVerifiedClientProcess(DWORD dwPid) {
  if (dwPid == 0) {
    return false;
  }
  if (g_fnCheckForTesting != nullptr) {
    return g_fnCheckForTesting(dwPid);
  }
  const std::u16string strImage = ImageOf(dwPid);
  if (strImage.empty()) {
    return false;
  }
  {
    // The lock is released again before the slow signature check. Two threads may then verify the
    // same process at once, and the later one simply stores its verdict over the other.
    std::lock_guard<std::mutex> guard(g_cacheLock);
    const auto it = g_verifiedPids.find(dwPid);
    if (it != g_verifiedPids.end() && it->second.first == strImage) {
      return it->second.second;
    }
  }
  const bool bOk = VerifyFileSignature(strImage.c_str(), nullptr);
  if (!bOk) {
    CONSOLE_LOG(0) << u"[IsVerifiedClientProcess] refused peer pid:" << static_cast<unsigned>(dwPid)
                   << u" image:" << strImage;
  }
  std::lock_guard<std::mutex> guard(g_cacheLock);
  // Refusals are remembered as well as successes, until ResetVerifiedClientProcesses empties the
  // map or the id shows another image.
  g_verifiedPids[dwPid] = {strImage, bOk};
  return bOk;
}

void ResetVerifiedClientProcesses() {
  std::lock_guard<std::mutex> guard(g_cacheLock);
  g_verifiedPids.clear();
}

// A test function replaces the whole check, cache included; null brings the real one back.
void SetClientProcessCheckForTesting(ClientProcessCheck fnCheck) {
  g_fnCheckForTesting = fnCheck;
}
