/*
 * Copies the bytes of an already open file, either into a new file in a folder of its own or into
 * a sealed memory file. MakePrivateCopy and MakeSealedCopy both hand the descriptor to
 * CopyOpenFileBytes, so the source is not looked up by path again. A private copy stays until
 * RemovePrivateCopy gets its path; a sealed one is owned through the returned descriptor.
 */
#include "common/CheckedCopy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/prefix.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

bool WriteAll(int nFd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(nFd, p, n);
    if (w < 0 && errno == EINTR) {
      continue;
    }
    // A write of 0 bytes counts as a failure, as retrying it could loop forever.
    if (w <= 0) {
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string FolderOf(const std::string& strPath) {
  const size_t slash = strPath.rfind('/');
  return slash == std::string::npos ? std::string() : strPath.substr(0, slash);
}

}  // namespace

// A file of 100000 bytes takes reads of 65536 and 34464 bytes, then a read of 0 ends the copy. The
// target is written from its current offset on.
bool CopyOpenFileBytes(int nFromFd, int nToFd) {
  std::vector<char> buffer(1 << 16);
  off_t nOffset = 0;
  for (;;) {
    // Read at offsets: the source's own offset is left as it was.
    const ssize_t n = pread(nFromFd, buffer.data(), buffer.size(), nOffset);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      return true;
    }
    if (!WriteAll(nToFd, buffer.data(), static_cast<size_t>(n))) {
      return false;
    }
    nOffset += n;
  }
}

std::string MakePrivateCopy(int nFd,
                            const std::string& strParentFolder,
                            const std::string& strFileName) {
  if (nFd < 0 || strParentFolder.empty() || strFileName.empty() ||
      strFileName.find('/') != std::string::npos || strFileName == "." || strFileName == "..") {
    return std::string();
  }
  std::string strTemplate = strParentFolder;
  if (strTemplate.back() != '/') {
    strTemplate += '/';
  }
  strTemplate += "ToviCopy.XXXXXX";
  // mkdtemp makes a folder of a new name with mode 0700.
  if (!mkdtemp(strTemplate.data())) {
    return std::string();
  }
  const std::string strPath = strTemplate + "/" + strFileName;
  const int nCopy = jvxwin::CreateNewFile(strPath, 0600);
  bool bCopied = nCopy >= 0 && CopyOpenFileBytes(nFd, nCopy);
  if (nCopy >= 0) {
    // The close comes first in the condition so that it also runs after a failed copy; its own
    // failure fails the copy too.
    bCopied = close(nCopy) == 0 && bCopied;
  }
  if (!bCopied) {
    // The clean-up may change errno, so the error of the copy is kept for the caller.
    const int nError = errno;
    RemovePrivateCopy(strPath);
    errno = nError;
    return std::string();
  }
  return strPath;
}

void RemovePrivateCopy(const std::string& strCopyPath) {
  if (strCopyPath.empty()) {
    return;
  }
  unlink(strCopyPath.c_str());
  const std::string strFolder = FolderOf(strCopyPath);
  if (!strFolder.empty()) {
    // rmdir removes an empty folder only, so one that holds anything else stays.
    rmdir(strFolder.c_str());
  }
}

int MakeSealedCopy(int nFd, const std::string& strShownName) {
  if (nFd < 0) {
    return -1;
  }
  const std::string strName =
      strShownName.empty() ? "SealedCopyOf." + std::to_string(nFd) : strShownName;
  const int nCopy = memfd_create(strName.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (nCopy < 0) {
    return -1;
  }
  // The copy keeps the file's mode, so a program file that may not be run is not made runnable
  // by its copy.
  struct stat st {};
  // Mode and bytes go in before the seals: F_SEAL_WRITE bars later writes, and F_SEAL_SEAL bars
  // further seals.
  const bool bSealed =
      fstat(nFd, &st) == 0 && fchmod(nCopy, st.st_mode & 07777) == 0 &&
      CopyOpenFileBytes(nFd, nCopy) &&
      fcntl(nCopy, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) == 0;
  if (!bSealed) {
    close(nCopy);
    return -1;
  }
  return nCopy;
}
