// GetBinaryTypeW over ELF headers: the programs of this desktop are ELF files that keep their
// Windows names ("Tovi.exe"), so the header, not the name, tells what a file is.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/fileapi.h>
#include <win/utf.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Reads exactly n bytes at the offset; false on a short read.
bool ReadAt(int fd, off_t offset, void* p, size_t n) {
  auto* out = static_cast<unsigned char*>(p);
  while (n > 0) {
    const ssize_t got = pread(fd, out, n, offset);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
    out += got;
    offset += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// A position-independent program is ET_DYN like a shared library; its interpreter tells them
// apart.
template <class Ehdr, class Phdr>
bool IsExecutable(int fd) {
  Ehdr header;
  if (!ReadAt(fd, 0, &header, sizeof header)) {
    return false;
  }
  if (header.e_type == ET_EXEC) {
    return true;
  }
  if (header.e_type != ET_DYN || header.e_phentsize != sizeof(Phdr)) {
    return false;
  }
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Phdr program;
    if (!ReadAt(fd, static_cast<off_t>(header.e_phoff + i * sizeof(Phdr)), &program,
                sizeof program)) {
      return false;
    }
    if (program.p_type == PT_INTERP) {
      return true;
    }
  }
  return false;
}

DWORD OpenError(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

bool HostByteOrder(unsigned char data) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return data == ELFDATA2LSB;
#else
  return data == ELFDATA2MSB;
#endif
}

}  // namespace

extern "C" {

BOOL WINAPI GetBinaryTypeW(LPCWSTR lpApplicationName, LPDWORD lpBinaryType) {
  if (!lpApplicationName || !*lpApplicationName || !lpBinaryType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string strPath = jvxwin::NativePath(jvxwin::View(lpApplicationName));
  const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(OpenError(errno));
    return FALSE;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  unsigned char ident[EI_NIDENT] = {};
  bool bKnown = false;
  DWORD dwType = 0;
  if (ReadAt(fd, 0, ident, sizeof ident) && std::memcmp(ident, ELFMAG, SELFMAG) == 0 &&
      HostByteOrder(ident[EI_DATA])) {
    if (ident[EI_CLASS] == ELFCLASS64) {
      bKnown = IsExecutable<Elf64_Ehdr, Elf64_Phdr>(fd);
      dwType = SCS_64BIT_BINARY;
    } else if (ident[EI_CLASS] == ELFCLASS32) {
      bKnown = IsExecutable<Elf32_Ehdr, Elf32_Phdr>(fd);
      dwType = SCS_32BIT_BINARY;
    }
  }
  close(fd);
  if (!bKnown) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return FALSE;
  }
  *lpBinaryType = dwType;
  return TRUE;
}

}  // extern "C"
