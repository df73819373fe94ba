/*
 * Writes, seeks and measures open descriptors, FILE streams and wide paths through POSIX and stdio
 * calls. Handles carry the descriptor number in the pointer value, and wide paths pass through
 * NativePath first. The size functions return 0 on failure, so a caller cannot tell that from an
 * empty file.
 */
#include "troubleshoot/TsFileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <win/utf.h>

namespace Jvx::tsio {

namespace {

int FdOf(HANDLE h) {
  return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

}  // namespace

bool WriteHandle(HANDLE h, const char* p, size_t cb) {
  const int fd = FdOf(h);
  while (cb > 0) {
    const ssize_t n = ::write(fd, p, cb);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    // A short write advances by what was taken: 3 of 10 bytes leave 7 for the next round.
    p += n;
    cb -= static_cast<size_t>(n);
  }
  return true;
}

bool SeekHandleToStart(HANDLE h) {
  return ::lseek(FdOf(h), 0, SEEK_SET) == 0;
}

bool WriteHandleAtStart(HANDLE h, const char* p, size_t cb) {
  const int fd = FdOf(h);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) {
    return false;
  }
  const bool appends = (flags & O_APPEND) != 0;
  // With O_APPEND set, write() goes to the end of the file whatever lseek did, so the flag must be
  // off before both.
  if (appends && ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) {
    return false;
  }
  const bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && WriteHandle(h, p, cb);
  // Also reached when the write failed, so the caller's descriptor gets its flags back.
  if (appends) {
    ::fcntl(fd, F_SETFL, flags);
  }
  return ok;
}

bool SeekHandleToEnd(HANDLE h) {
  return ::lseek(FdOf(h), 0, SEEK_END) >= 0;
}

uint64_t HandleFileSize(HANDLE h) {
  struct stat st {};
  if (::fstat(FdOf(h), &st) != 0 || st.st_size < 0) {
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}

void FlushHandle(HANDLE h) {
  ::fdatasync(FdOf(h));
}

uint64_t StreamFileSize(FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) {
    return 0;
  }
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint64_t>(end);
}

FILE* OpenWide(const CStringW& path, const char* mode) {
  if (path.empty()) {
    return nullptr;
  }
  return std::fopen(jvxwin::NativePath(path.GetCData()).c_str(), mode);
}

uint64_t PathFileSize(const CStringW& path) {
  struct stat st {};
  if (path.empty() || ::stat(jvxwin::NativePath(path.GetCData()).c_str(), &st) != 0 ||
      st.st_size < 0) {
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace Jvx::tsio
