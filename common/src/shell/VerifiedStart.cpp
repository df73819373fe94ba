#include "common/VerifiedStart.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/shell.h>
#include <win/utf.h>

#include "common/AutoFunTrace.h"
#include "common/CheckedCopy.h"
#include "common/FileSignature.h"

CVerifiedProgram::~CVerifiedProgram() {
  Close();
}

void CVerifiedProgram::Close() {
  CAutoFunTrace trace(u"CVerifiedProgram::Close");
  if (m_nFd >= 0) {
    close(m_nFd);
  }
  if (m_nSealed >= 0) {
    close(m_nSealed);
  }
  m_nFd = -1;
  m_nSealed = -1;
  m_bVerified = false;
}

bool CVerifiedProgram::Open(const std::u16string& strProgram) {
  CAutoFunTrace trace(u"CVerifiedProgram::Open");
  Close();
  m_strNativePath = jvxwin::NativePath(strProgram);
  const int fd = open(m_strNativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  m_bMissing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
  struct stat before {};
  if (fd < 0 || fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    if (fd >= 0) {
      close(fd);
    }
    return false;
  }
  m_nFd = fd;
  m_nDev = before.st_dev;
  m_nIno = before.st_ino;
  m_nSize = before.st_size;
  m_nMtimeSec = before.st_mtim.tv_sec;
  m_nMtimeNsec = before.st_mtim.tv_nsec;
  return true;
}

bool CVerifiedProgram::Verify(const char16_t* szExpectedSigner) {
  CAutoFunTrace trace(u"CVerifiedProgram::Verify");
  if (m_nFd < 0) {
    return false;
  }
  // The bytes checked and later started are a sealed copy of the open file's: the file itself
  // may still be rewritten in place, the copy no longer. It names the descriptor it copies, which
  // stays open until the start, so the program's path is known from it.
  if (m_nSealed >= 0) {
    close(m_nSealed);
  }
  m_nSealed = MakeSealedCopy(m_nFd);
  if (m_nSealed < 0) {
    m_bVerified = false;
    return false;
  }
  // A path swapped to a signed file during the check and back before the comparison below cannot
  // pass the file that is started.
  const bool bTrusted = VerifyOpenFileSignature(m_nSealed, szExpectedSigner);
  struct stat after {};
  const bool bSame = stat(m_strNativePath.c_str(), &after) == 0 &&
                     static_cast<unsigned long long>(after.st_dev) == m_nDev &&
                     static_cast<unsigned long long>(after.st_ino) == m_nIno &&
                     after.st_size == m_nSize && after.st_mtim.tv_sec == m_nMtimeSec &&
                     after.st_mtim.tv_nsec == m_nMtimeNsec;
  m_bVerified = bTrusted && bSame;
  return m_bVerified;
}

INT_PTR CVerifiedProgram::Start(const char16_t* szParameters,
                                const char16_t* szDirectory,
                                int nShow,
                                HANDLE* phProcess) {
  CAutoFunTrace trace(u"CVerifiedProgram::Start");
  if (phProcess) {
    *phProcess = nullptr;
  }
  if (m_nSealed < 0 || !m_bVerified) {
    return 0;
  }
  const std::u16string strOpenFile =
      jvxwin::Utf8ToUtf16("/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(m_nSealed));
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof(sei);
  sei.fMask = phProcess ? SEE_MASK_NOCLOSEPROCESS : SEE_MASK_DEFAULT;
  sei.lpFile = strOpenFile.c_str();
  sei.lpParameters = szParameters && *szParameters ? szParameters : nullptr;
  sei.lpDirectory = szDirectory && *szDirectory ? szDirectory : nullptr;
  sei.nShow = nShow;
  ShellExecuteExW(&sei);
  if (phProcess) {
    *phProcess = sei.hProcess;
  }
  return reinterpret_cast<INT_PTR>(sei.hInstApp);
}
