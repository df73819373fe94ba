#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <win/prefix.h>
#include <win/utf.h>

#include "common/AutoFunTrace.h"
#include "common/WLog.h"

namespace {

bool WriteAll(int fd, const std::string& strBytes) {
  size_t nDone = 0;
  while (nDone < strBytes.size()) {
    const ssize_t n = ::write(fd, strBytes.data() + nDone, strBytes.size() - nDone);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    nDone += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::u16string WriteFailureCause(int nErrno) {
  switch (nErrno) {
    case ENOSPC:
    case EDQUOT:
      return u"the disk is full";
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case ENOENT:
      return u"the folder cannot be written";
    default:
      return jvxwin::Utf8ToUtf16(std::strerror(nErrno));
  }
}

std::u16string WriteFailureCauseOfError(DWORD dwError) {
  switch (dwError) {
    case ERROR_DISK_FULL:
      return WriteFailureCause(ENOSPC);
    case ERROR_ACCESS_DENIED:
      return WriteFailureCause(EACCES);
    default:
      return u"error " + jvxwin::Utf8ToUtf16(std::to_string(dwError));
  }
}

bool WriteFileReplacing(const char16_t* szPath, const std::string& strBytes) {
  CAutoFunTrace trace(u"WriteFileReplacing");
  if (!szPath || !*szPath) {
    CONSOLE_LOG(0) << u"WriteFileReplacing: no path";
    return false;
  }
  const std::string strTarget = jvxwin::NativePath(szPath);
  // Locked while it is written, so that the next write removes one a killed writer left.
  std::string name;
  const int fd = jvxwin::CreateReplacementFile(strTarget, ".tmp", name);
  if (fd < 0) {
    const std::u16string strCause = WriteFailureCause(errno);
    CONSOLE_LOG(0) << u"WriteFileReplacing: cannot write " << szPath << u": " << strCause;
    return false;
  }
  bool bOk = WriteAll(fd, strBytes) && ::fsync(fd) == 0;
  int nErrno = bOk ? 0 : errno;
  // mkstemp makes the file private, and so it stays: a state file may hold secrets.
  ::fchmod(fd, 0600);
  // Renamed before it is closed: the lock marks it as a live writer's until it has its name.
  if (bOk && ::rename(name.c_str(), strTarget.c_str()) != 0) {
    bOk = false;
    nErrno = errno;
  }
  if (!bOk) {
    CONSOLE_LOG(0) << u"WriteFileReplacing: cannot write " << szPath << u": "
                   << WriteFailureCause(nErrno);
    ::unlink(name.c_str());
  }
  ::close(fd);
  return bOk;
}
