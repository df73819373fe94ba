// Extraction of an archive that came from outside: every entry name is checked, every file is
// written under a temporary name and renamed into place only after its CRC matched.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <openssl/rand.h>

#include <cstdio>
#include <string>
#include <vector>

#include <win/utf.h>

#include "jvxkit/JvxZip.h"
#include "zip/ZipLog.h"

namespace Jvx::zip {

namespace {

constexpr int kInternalError = -104;
constexpr size_t kMaxNameBytes = 4096;

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(-1); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      Reset(o.m_fd);
      o.m_fd = -1;
    }
    return *this;
  }
  int get() const { return m_fd; }
  void Reset(int fd) {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
    m_fd = fd;
  }

 private:
  int m_fd;
};

// Splits an entry name into its components; false for names that could leave the folder:
// absolute, with a drive or any ':', a '.' or '..' component, or an embedded NUL.
bool SplitEntryName(const std::string& name, std::vector<std::string>& parts, bool& isFolder) {
  parts.clear();
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return false;
  }
  isFolder = name.back() == '/' || name.back() == '\\';
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (part == "." || part == "..") {
        return false;
      }
      if (!part.empty()) {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(name[i]);
    }
  }
  return !parts.empty();
}

// Opens (creating as needed) the folder chain below root, never through a link.
Fd OpenFolderChain(int rootFd, const std::vector<std::string>& parts, size_t count) {
  Fd dir(::dup(rootFd));
  for (size_t i = 0; i < count && dir.get() >= 0; ++i) {
    if (::mkdirat(dir.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      return Fd();
    }
    dir =
        Fd(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return dir;
}

bool WriteAll(int fd, const char* p, size_t cb) {
  while (cb > 0) {
    ssize_t n = ::write(fd, p, cb);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    p += n;
    cb -= static_cast<size_t>(n);
  }
  return true;
}

struct Totals_s {
  uint64_t cbWritten = 0;
};

// Extracts the current entry; 0 on success, a minizip or internal code otherwise.
int ExtractCurrent(unzFile uf, int rootFd, const ExtractLimits_s& limits, Totals_s& totals) {
  unz_file_info64 info;
  int rc = unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (rc != UNZ_OK) {
    return rc;
  }
  if (info.size_filename == 0 || info.size_filename > kMaxNameBytes) {
    LogLine(2, "ExtractCurrent: IsPathValid() return false ");
    return kInternalError;
  }
  std::string name(info.size_filename + 1, '\0');
  rc = unzGetCurrentFileInfo64(uf, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
  if (rc != UNZ_OK) {
    return rc;
  }
  name.resize(info.size_filename);

  std::vector<std::string> parts;
  bool isFolder = false;
  if (!SplitEntryName(name, parts, isFolder)) {
    LogLine(2, "ExtractCurrent: IsPathValid() return false ");
    return kInternalError;
  }
  if (isFolder) {
    return OpenFolderChain(rootFd, parts, parts.size()).get() >= 0 ? 0 : kInternalError;
  }

  Fd dir = OpenFolderChain(rootFd, parts, parts.size() - 1);
  if (dir.get() < 0) {
    LogLine(4, "ExtractCurrent: cannot create the folder of " + name + " ");
    return kInternalError;
  }
  rc = unzOpenCurrentFile(uf);
  if (rc != UNZ_OK) {
    return rc;
  }

  // A fresh temporary name in the same folder; rename replaces whatever the final name is
  // (also a link) without following it.
  unsigned char rnd[8];
  if (RAND_bytes(rnd, sizeof(rnd)) != 1) {
    unzCloseCurrentFile(uf);
    return kInternalError;
  }
  char tmpName[40];
  std::snprintf(tmpName, sizeof(tmpName), ".jvx-part-%02x%02x%02x%02x%02x%02x%02x%02x", rnd[0],
                rnd[1], rnd[2], rnd[3], rnd[4], rnd[5], rnd[6], rnd[7]);
  Fd out(::openat(dir.get(), tmpName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.get() < 0) {
    unzCloseCurrentFile(uf);
    LogLine(4, "ExtractCurrent: cannot create " + name + " ");
    return kInternalError;
  }

  std::vector<char> buffer(8192);
  int result = 0;
  for (;;) {
    int cb = unzReadCurrentFile(uf, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (cb < 0) {
      result = cb;
      break;
    }
    if (cb == 0) {
      break;
    }
    totals.cbWritten += static_cast<uint64_t>(cb);
    if (totals.cbWritten > limits.cbMaxTotal) {
      LogLine(4, "ExtractCurrent: archive exceeds the size limit at " + name + " ");
      result = kInternalError;
      break;
    }
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(cb))) {
      result = -1;
      break;
    }
  }
  // After a complete read, closing the entry is what reports a CRC mismatch.
  const int rcClose = unzCloseCurrentFile(uf);
  if (result == 0 && rcClose != UNZ_OK) {
    LogLine(4, "ExtractCurrent: checksum error in " + name + " ");
    result = rcClose;
  }
  out.Reset(-1);
  if (result == 0 && ::renameat(dir.get(), tmpName, dir.get(), parts.back().c_str()) != 0) {
    LogLine(4, "ExtractCurrent: cannot place " + name + " ");
    result = -1;
  }
  if (result != 0) {
    ::unlinkat(dir.get(), tmpName, 0);
  }
  return result;
}

// minizip cannot open an archive without entries; such a file is only its end record.
bool IsEmptyArchive(const std::string& nativePath) {
  std::FILE* f = std::fopen(nativePath.c_str(), "rb");
  if (f == nullptr) {
    return false;
  }
  std::string bytes(22 + 65535 + 1, '\0');
  size_t cb = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (cb < 22 || cb > 22 + 65535) {
    return false;
  }
  bytes.resize(cb);
  // Signature, disk numbers and entry counts zero, directory size and offset zero, and a
  // comment that runs exactly to the end of the file.
  const size_t cbComment =
      static_cast<unsigned char>(bytes[20]) | (static_cast<unsigned char>(bytes[21]) << 8);
  return bytes.compare(0, 4, "PK\x05\x06") == 0 && bytes.find_first_not_of('\0', 4) >= 20 &&
         cbComment == cb - 22;
}

}  // namespace

bool Extract(const std::u16string& zipPath,
             const std::u16string& folder,
             const ExtractLimits_s& limits) {
  if (zipPath.empty() || folder.empty()) {
    return false;
  }
  const std::string nativeFolder = jvxwin::NativePath(folder);
  if (::mkdir(nativeFolder.c_str(), 0755) != 0 && errno != EEXIST) {
    return false;
  }
  Fd root(::open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) {
    return false;
  }
  const std::string nativeZip = jvxwin::NativePath(zipPath);
  unzFile uf = unzOpen64(nativeZip.c_str());
  if (uf == nullptr) {
    return IsEmptyArchive(nativeZip);
  }
  unz_global_info64 global;
  bool ok = unzGetGlobalInfo64(uf, &global) == UNZ_OK;
  if (ok && global.number_entry > limits.cMaxEntries) {
    LogLine(4, "ExtractCurrent: too many entries in the archive ");
    ok = false;
  }
  Totals_s totals;
  if (ok && global.number_entry > 0) {
    int rc = unzGoToFirstFile(uf);
    for (uint64_t i = 0; ok; ++i) {
      if (rc != UNZ_OK || ExtractCurrent(uf, root.get(), limits, totals) != 0) {
        ok = false;
        break;
      }
      if (i + 1 >= global.number_entry) {
        break;
      }
      rc = unzGoToNextFile(uf);
    }
  }
  unzClose(uf);
  return ok;
}

}  // namespace Jvx::zip
