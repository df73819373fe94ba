// The folder and file calls of the file-system operations on POSIX, with the Windows results
// and rules the callers rely on: a move never replaces, a copy replaces only when asked, a
// read-only file is not deleted.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <win/utf.h>

#include "file/FileInternal.h"

namespace Jvx {
namespace {

std::string Native(const char16_t* path) {
  return jvxwin::NativePath(jvxwin::View(path));
}

// Sets the last error and returns the same code. Errors without a case of their own, such as
// EACCES, EPERM or EIO, become ERROR_ACCESS_DENIED.
DWORD Fail(int err) {
  DWORD code;
  switch (err) {
    case ENOENT:
      code = ERROR_FILE_NOT_FOUND;
      break;
    case ENOTDIR:
      code = ERROR_PATH_NOT_FOUND;
      break;
    case EEXIST:
      code = ERROR_ALREADY_EXISTS;
      break;
    case ENOTEMPTY:
      code = ERROR_DIR_NOT_EMPTY;
      break;
    case ENAMETOOLONG:
      code = ERROR_FILENAME_EXCED_RANGE;
      break;
    case EXDEV:
      code = ERROR_NOT_SAME_DEVICE;
      break;
    case ENOMEM:
      code = ERROR_NOT_ENOUGH_MEMORY;
      break;
    default:
      code = ERROR_ACCESS_DENIED;
      break;
  }
  SetLastError(code);
  return code;
}

DWORD Done() {
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

bool Empty(const char16_t* path) {
  return path == nullptr || *path == 0;
}

// rename without replacing: the kernel's no-replace flag, or a hard link and unlink where the
// file system lacks it (files only; a folder then goes by a test and a plain rename).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // Only these two errors suggest that the flag is unsupported; another one, such as EEXIST or
  // EXDEV, is the real answer and goes to the caller in errno.
  if (errno != EINVAL && errno != ENOSYS) {
    return -1;
  }
  // link fails with EEXIST when the target name is taken, so this step cannot replace anything
  // either.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) {
    return -1;
  }
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    // The lstat succeeded and set no error, so errno is set by hand for the callers that pass it
    // to Fail.
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace

DWORD MakeFolder(const char16_t* path) {
  if (Empty(path)) {
    return Fail(ENOENT);
  }
  // Creates one level only, with 0777 narrowed by the process umask. The converted path lives
  // until the end of the full expression, so its destruction cannot disturb errno before Fail
  // reads it.
  return ::mkdir(Native(path).c_str(), 0777) == 0 ? Done() : Fail(errno);
}

DWORD RemoveFolder(const char16_t* path) {
  if (Empty(path)) {
    return Fail(ENOENT);
  }
  const std::string native = Native(path);
  struct stat st;
  // rmdir refuses a symbolic link, so a link to a folder is removed with unlink. A dangling link
  // or a link to a file gives ERROR_PATH_NOT_FOUND. If lstat itself fails, rmdir below reports the
  // reason.
  if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    struct stat target;
    if (::stat(native.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
      return Fail(ENOTDIR);
    }
    return ::unlink(native.c_str()) == 0 ? Done() : Fail(errno);
  }
  return ::rmdir(native.c_str()) == 0 ? Done() : Fail(errno);
}

DWORD DeleteOneFile(const char16_t* path) {
  if (Empty(path)) {
    return Fail(ENOENT);
  }
  const std::string native = Native(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) {
    return Fail(errno);
  }
  if (S_ISDIR(st.st_mode)) {
    return Fail(EACCES);
  }
  // unlink looks at the permissions of the parent folder, not of the file, so the read-only rule
  // needs its own test: mode 0444 is refused, 0644 goes on. Links are not regular files and skip
  // it.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    return Fail(EACCES);
  }
  return ::unlink(native.c_str()) == 0 ? Done() : Fail(errno);
}

DWORD MoveNoReplace(const char16_t* from, const char16_t* to) {
  if (Empty(from) || Empty(to)) {
    return Fail(ENOENT);
  }
  // There is no fallback to copying: a target on another file system gives ERROR_NOT_SAME_DEVICE.
  return RenameNoReplace(Native(from), Native(to)) == 0 ? Done() : Fail(errno);
}

DWORD CopyOneFile(const char16_t* from, const char16_t* to, bool overwrite) {
  if (Empty(from) || Empty(to)) {
    return Fail(ENOENT);
  }
  const std::string src = Native(from);
  const std::string dst = Native(to);
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return Fail(errno);
  }
  struct stat st;
  // Asking the open descriptor ties the type and mode to the very file being read. Since open
  // follows links, a link to a regular file is copied as that file's contents.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return Fail(EACCES);
  }
  struct stat existing;
  // An early answer before any bytes are copied. lstat sees a link at the target itself, so with
  // overwrite the final rename replaces the link and not what it points at.
  if (::lstat(dst.c_str(), &existing) == 0) {
    if (!overwrite) {
      ::close(in);
      SetLastError(ERROR_FILE_EXISTS);
      return ERROR_FILE_EXISTS;
    }
    if (S_ISDIR(existing.st_mode)) {
      ::close(in);
      return Fail(EACCES);
    }
  }
  // The bytes go to a fresh name beside the target; the target appears whole or not at all.
  unsigned char random[8];
  if (RAND_bytes(random, sizeof(random)) != 1) {
    ::close(in);
    return Fail(EIO);
  }
  char suffix[32];
  // The suffix takes 21 characters and a terminator: a dot, 16 hex digits for the 8 random bytes,
  // and ".tmp".
  std::snprintf(suffix, sizeof(suffix), ".%02x%02x%02x%02x%02x%02x%02x%02x.tmp", random[0],
                random[1], random[2], random[3], random[4], random[5], random[6], random[7]);
  const std::string tmp = dst + suffix;
  // O_EXCL makes the open fail rather than reuse an existing name. The mask drops set-id and
  // sticky bits, and the umask may narrow the rest. A source mode of 0444 still works, as the mode
  // does not limit the descriptor that creates the file.
  const int out =
      ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    // Saved first because close may change errno.
    const int err = errno;
    ::close(in);
    return Fail(err);
  }
  char buffer[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof(buffer));
    if (n == 0) {
      break;
    }
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      err = errno;
      break;
    }
    ssize_t done = 0;
    // write may take fewer bytes than asked. With n = 65536 and a first write of 40000, the next
    // one starts at offset 40000 and asks for 25536.
    while (done < n) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) {
          continue;
        }
        err = errno;
        break;
      }
      done += w;
    }
    // The break above leaves just the inner loop; err carries the failure out of the outer one.
    if (err != 0) {
      break;
    }
  }
  ::close(in);
  // Some file systems report a write error only on close, so it must be checked before the rename.
  // An earlier error is kept.
  if (::close(out) != 0 && err == 0) {
    err = errno;
  }
  if (err == 0) {
    // Both names are in one folder, so the rename stays on one file system. Without overwrite, a
    // target that appeared during the copy is still refused here.
    const int moved = overwrite ? ::rename(tmp.c_str(), dst.c_str()) : RenameNoReplace(tmp, dst);
    if (moved != 0) {
      err = errno;
    }
  }
  if (err != 0) {
    ::unlink(tmp.c_str());
    if (err == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
      return ERROR_FILE_EXISTS;
    }
    return Fail(err);
  }
  return Done();
}

bool ReadLinkText(const char16_t* path, CStringT<char16_t>& target) {
  if (Empty(path)) {
    return false;
  }
  const std::string native = Native(path);
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(native.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      return false;
    }
    // readlink cuts a long target without an error, so a completely filled buffer may be
    // incomplete. It is doubled, 4096 to 8192 and so on, until at least one byte stays unused.
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  target = CStringT<char16_t>(jvxwin::Utf8ToUtf16(buffer));
  return true;
}

bool LastWriteFileTime(const char16_t* path, int64_t& fileTime) {
  if (Empty(path)) {
    return false;
  }
  struct stat st;
  if (::lstat(Native(path).c_str(), &st) != 0) {
    return false;
  }
  constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
  // A file written 1 second and 500 ns after the start of 1970 gives 116444736000000000 + 10000000
  // + 5 = 116444736010000005.
  fileTime = kUnixEpochAsFileTime + static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000LL +
             static_cast<int64_t>(st.st_mtim.tv_nsec) / 100;
  return true;
}

bool VolumeSpace(const char16_t* path, uint64_t& freeToCaller, uint64_t& total, uint64_t& freeAll) {
  if (Empty(path)) {
    return false;
  }
  struct statvfs vfs;
  if (::statvfs(Native(path).c_str(), &vfs) != 0) {
    return false;
  }
  // Block counts are in units of f_frsize, widened to 64 bits before multiplying. f_bavail leaves
  // out blocks reserved for privileged users, while f_bfree counts them, so freeAll can exceed
  // freeToCaller.
  freeToCaller = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  freeAll = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
  return true;
}

bool PathIsThere(const char16_t* path) {
  if (Empty(path)) {
    return false;
  }
  struct stat st;
  // lstat does not follow a final link, so a dangling link counts as there.
  return ::lstat(Native(path).c_str(), &st) == 0;
}

}  // namespace Jvx
