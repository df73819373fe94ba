// Jvx::CFile and the whole-file helpers over POSIX descriptors. The handle is the descriptor;
// errors are left in the thread's last-error value as Win32 codes.

#include "jvxkit/JvxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include <win/fileapi.h>
#include <win/folders.h>
#include <win/prefix.h>
#include <win/utf.h>

#include "file/FileInternal.h"
#include "jvxkit/JvxPathString.h"

namespace Jvx {
namespace {

// Dispositions, as the Win32 open calls number them.
enum : int {
  kCreateNew = 1,
  kCreateAlways = 2,
  kOpenExisting = 3,
  kOpenAlways = 4,
  kTruncateExisting = 5
};

int FdOf(HANDLE h) {
  return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

// A handle we may pass to the system: neither null nor INVALID_HANDLE_VALUE.
bool IsValid(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

void SetErrorFromErrno(int err) {
  DWORD code;
  switch (err) {
    case ENOENT:
      code = ERROR_FILE_NOT_FOUND;
      break;
    case ENOTDIR:
      code = ERROR_PATH_NOT_FOUND;
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      code = ERROR_ACCESS_DENIED;
      break;
    case EEXIST:
      code = ERROR_FILE_EXISTS;
      break;
    case EBADF:
      code = ERROR_INVALID_HANDLE;
      break;
    case ENAMETOOLONG:
      code = ERROR_INVALID_NAME;
      break;
    case ENOMEM:
      code = ERROR_NOT_ENOUGH_MEMORY;
      break;
    default:
      code = ERROR_INVALID_FUNCTION;
      break;
  }
  SetLastError(code);
}

// Transfers of 4 GiB or more are cut to what one 32-bit length can say.
size_t Clamp32(size_t size) {
  return std::min<size_t>(size, 0xFFFFFFFFu);
}

}  // namespace

HANDLE OpenFileHandle(const char16_t* path, uint32_t access, int disposition, mode_t mode) {
  if (path == nullptr || *path == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  const bool read = (access & CFile::AccessRead) != 0;
  const bool write = (access & CFile::AccessWrite) != 0;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case kCreateNew:
      // Exclusive: never an existing file and never through a link left in its place.
      flags |= O_CREAT | O_EXCL;
      break;
    case kCreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case kOpenAlways:
      flags |= O_CREAT;
      break;
    case kTruncateExisting:
      flags |= O_TRUNC;
      break;
    default:
      break;
  }
  const std::string native = jvxwin::NativePath(jvxwin::View(path));
  int fd = ::open(native.c_str(), flags, mode);
  if (fd < 0) {
    SetErrorFromErrno(errno);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // A folder opens for reading on POSIX, but it is not a file to the callers.
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (fd == 0) {
    // Descriptor 0 would read as a null handle; move it out of the way.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    if (moved < 0) {
      SetErrorFromErrno(errno);
      return INVALID_HANDLE_VALUE;
    }
    fd = moved;
  }
  return HandleOf(fd);
}

uint64_t FindFileSize(const char16_t* path) {
  if (path == nullptr || *path == 0)
    return 0;
  struct stat st;
  const std::string native = jvxwin::NativePath(jvxwin::View(path));
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  return static_cast<uint64_t>(st.st_size);
}

void CFile::Close() {
  if (IsValid(m_hFile)) {
    ::close(FdOf(m_hFile));
    m_hFile = INVALID_HANDLE_VALUE;
  }
}

HANDLE CFile::Detach() {
  HANDLE h = m_hFile;
  m_hFile = INVALID_HANDLE_VALUE;
  return h;
}

void CFile::Swap(CFile& other) {
  std::swap(m_hFile, other.m_hFile);
}

void CFile::Open(const char16_t* path, EAccess access, int disposition) {
  m_hFile = OpenFileHandle(path, access, disposition, 0666);
}

void CFile::CreateAlways(const char16_t* path, EAccess access, int) {
  Open(path, access, kCreateAlways);
}

void CFile::CreateNew(const char16_t* path, EAccess access, int) {
  Open(path, access, kCreateNew);
}

void CFile::OpenAlways(const char16_t* path, EAccess access) {
  Open(path, access, kOpenAlways);
}

void CFile::TruncateExisting(const char16_t* path, EAccess access) {
  Open(path, access, kTruncateExisting);
}

void CFile::OpenExisting(const char16_t* path, EAccess access, int) {
  // Share modes are not enforced by POSIX; readers and writers never lock each other out here.
  Open(path, access, kOpenExisting);
}

size_t CFile::Read(void* buffer, size_t size) {
  if (size == 0)
    return 0;
  if (!IsValid(m_hFile) || buffer == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  ssize_t n;
  do {
    n = ::read(FdOf(m_hFile), buffer, Clamp32(size));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetErrorFromErrno(errno);
    return 0;
  }
  return static_cast<size_t>(n);
}

size_t CFile::Write(const void* buffer, size_t size) {
  if (size == 0)
    return 0;
  if (!IsValid(m_hFile) || buffer == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  ssize_t n;
  do {
    n = ::write(FdOf(m_hFile), buffer, Clamp32(size));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetErrorFromErrno(errno);
    return 0;
  }
  return static_cast<size_t>(n);
}

int CFile::ReadLine(char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0)
    return -1;
  int32_t i = 0;
  for (;;) {
    char ch;
    if (Read(&ch, 1) != 1) {
      buffer[i] = 0;
      return i == 0 ? -1 : i;
    }
    if (ch == '\n') {
      // An empty line is a line: 0, not the end of the file.
      if (i > 0 && buffer[i - 1] == '\r')
        --i;
      buffer[i] = 0;
      return i;
    }
    if (i == size) {
      // The line goes on beyond the buffer: give the byte back for the next call.
      SeekCur(-1);
      buffer[i] = 0;
      return i;
    }
    buffer[i++] = ch;
  }
}

int64_t CFile::Seek(int64_t distance, ESeekType type) {
  if (!IsValid(m_hFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const int whence = type == JvxSeekBegin ? SEEK_SET : type == JvxSeekCurrent ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(FdOf(m_hFile), static_cast<off_t>(distance), whence);
  if (pos < 0) {
    SetErrorFromErrno(errno);
    return 0;
  }
  return static_cast<int64_t>(pos);
}

uint64_t CFile::GetSize() const {
  struct stat st;
  if (!IsValid(m_hFile) || ::fstat(FdOf(m_hFile), &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<uint64_t>(st.st_size);
}

void CFile::SetSize(uint64_t size) {
  const int64_t pos = Tell();
  SeekSet(static_cast<int64_t>(size));
  SetEof();
  SeekSet(pos);
}

void CFile::SetEof() {
  if (!IsValid(m_hFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return;
  }
  const off_t pos = ::lseek(FdOf(m_hFile), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(FdOf(m_hFile), pos) != 0)
    SetErrorFromErrno(errno);
}

void CFile::Flush() {
  if (!IsValid(m_hFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return;
  }
  if (::fsync(FdOf(m_hFile)) != 0)
    SetErrorFromErrno(errno);
}

int CFile::FileExist(const char16_t* path) {
  const std::string native = jvxwin::NativePath(jvxwin::View(path));
  struct stat st;
  return !native.empty() && ::stat(native.c_str(), &st) == 0 ? 1 : 0;
}

namespace {

// Writes all of data unless the system refuses; the count written.
size_t WriteAll(CFile& file, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t n = file.Write(data + done, size - done);
    if (n == 0)
      break;
    done += n;
  }
  return done;
}

// Reads up to size bytes; false on a read error.
bool ReadAll(CFile& file, char* data, size_t size, size_t& got) {
  got = 0;
  while (got < size) {
    SetLastError(ERROR_SUCCESS);
    const size_t n = file.Read(data + got, size - got);
    if (n == 0)
      return GetLastError() == ERROR_SUCCESS;  // 0 without an error is the end of the file
    got += n;
  }
  return true;
}

}  // namespace

size_t JvxReadFile(const char16_t* path, CStringT<char>& out, size_t offset, size_t count) {
  if (count == 0)
    return 0;
  const uint64_t size = FindFileSize(path);
  if (size == 0 || offset >= size)
    return 0;
  size_t len = size - offset;
  if (count != static_cast<size_t>(-1) && count <= len)
    len = count;
  CFile file(OpenFileHandle(path, CFile::AccessRead, kOpenExisting, 0666));
  if (!file.IsOpened())
    return 0;
  out.resize(len);
  size_t got = 0;
  if (file.SeekSet(static_cast<int64_t>(offset)) != static_cast<int64_t>(offset) ||
      !ReadAll(file, out.GetData().data(), len, got)) {
    out.clear();
    return 0;
  }
  out.resize(got);
  return got;
}

size_t JvxWriteFile(const char16_t* path, const CStringT<char>& data) {
  CFile file;
  file.CreateAlways(path, CFile::AccessWrite);
  if (!file.IsOpened())
    return 0;
  return WriteAll(file, data.data(), data.GetLength());
}

bool JvxContentsEqual(const CStringT<char16_t>& a, const CStringT<char16_t>& b) {
  CStringT<char16_t> absA;
  CStringT<char16_t> absB;
  if (!JvxGetAbsolutePath(a, absA) || !JvxGetAbsolutePath(b, absB))
    return false;
  // The same path is the same file; paths that differ only in case are compared by content.
  if (absA.GetLength() == absB.GetLength() &&
      std::memcmp(absA.c_str(), absB.c_str(), absA.GetLength() * sizeof(char16_t)) == 0)
    return true;
  const char16_t* fullA = absA.c_str();
  const char16_t* fullB = absB.c_str();
  uint64_t remaining = FindFileSize(fullA);
  if (remaining != FindFileSize(fullB))
    return false;
  if (remaining == 0)
    return true;
  CFile fa(OpenFileHandle(fullA, CFile::AccessRead, kOpenExisting, 0666));
  CFile fb(OpenFileHandle(fullB, CFile::AccessRead, kOpenExisting, 0666));
  if (!fa.IsOpened() || !fb.IsOpened())
    return false;
  char bufA[4096];
  char bufB[4096];
  while (remaining > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(remaining, sizeof bufA));
    size_t gotA = 0;
    size_t gotB = 0;
    if (!ReadAll(fa, bufA, chunk, gotA) || !ReadAll(fb, bufB, chunk, gotB) || gotA != gotB ||
        std::memcmp(bufA, bufB, gotA) != 0)
      return false;
    if (gotA < chunk)
      return true;  // both ended early at the same byte
    remaining -= chunk;
  }
  return true;
}

EBoundedRead ReadBoundedFile(const char16_t* path, size_t nMaxBytes, std::string& out) {
  out.clear();
  if (path == nullptr || *path == 0) {
    return EBoundedRead::Missing;
  }
  switch (jvxwin::ReadRegularFile(jvxwin::NativePath(jvxwin::View(path)), nMaxBytes, out)) {
    case jvxwin::EFileRead::Ok:
      return EBoundedRead::Ok;
    case jvxwin::EFileRead::Missing:
      return EBoundedRead::Missing;
    case jvxwin::EFileRead::NotAFile:
      return EBoundedRead::NotAFile;
    case jvxwin::EFileRead::TooLarge:
      return EBoundedRead::TooLarge;
    case jvxwin::EFileRead::Unreadable:
      break;
  }
  return EBoundedRead::Unreadable;
}

}  // namespace Jvx

using Jvx::CFile;

int jvx_fs_read(const char16_t* path, std::string& out) {
  CFile file(Jvx::OpenFileHandle(path, CFile::AccessRead, Jvx::kOpenExisting, 0666));
  if (!file.IsOpened())
    return 0;
  std::string data(static_cast<size_t>(file.GetSize()), '\0');
  size_t got = 0;
  size_t n;
  // Read to the end, not just the size taken: the file may have shrunk or grown meanwhile, and a
  // read error must not pass off zero bytes as content.
  do {
    if (got == data.size())
      data.resize(data.size() + 4096);
    SetLastError(ERROR_SUCCESS);
    n = file.Read(data.data() + got, data.size() - got);
    if (n == 0 && GetLastError() != ERROR_SUCCESS)
      return 0;
    got += n;
  } while (n != 0);
  data.resize(got);
  out.swap(data);
  return 1;
}

int jvx_fs_read_v2(const char16_t* path, std::string& out) {
  if (jvx_fs_read(path, out) == 1 && !out.empty())
    return 1;
  if (path == nullptr)
    return 0;
  std::ifstream in(jvxwin::NativePath(jvxwin::View(path)), std::ios::binary);
  if (!in)
    return 0;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size <= 0)
    return 0;
  std::string data(static_cast<size_t>(size), '\0');
  in.read(data.data(), size);
  if (in.gcount() != size)
    return 0;
  out.swap(data);
  return 1;
}

unsigned jvx_fs_write(const char16_t* path, const void* data, size_t size, bool truncate) {
  CFile file;
  if (truncate)
    file.CreateAlways(path, CFile::AccessWrite);
  else
    file.OpenAlways(path, CFile::AccessWrite);
  if (!file.IsOpened())
    return 0;
  if (data == nullptr)
    return 0;
  return static_cast<unsigned>(
      Jvx::WriteAll(file, static_cast<const char*>(data), Jvx::Clamp32(size)));
}

const char16_t* jvx_fs_tmppath() {
  static const std::u16string s_path = [] {
    char16_t buffer[260] = {};
    const DWORD n = GetTempPathW(260, buffer);
    return std::u16string(buffer, n < 260 ? n : 0);
  }();
  return s_path.c_str();
}

namespace {

uint32_t& TmpCounter() {
  // Seeded from the system's random source, so the names cannot be guessed ahead.
  static uint32_t s_counter = [] {
    uint32_t seed = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) != 1)
      seed = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(clock());
    return seed;
  }();
  return s_counter;
}

void AppendHex(std::u16string& s, uint32_t v) {
  char text[16];
  const int n = snprintf(text, sizeof text, "%x", v);
  for (int i = 0; i < n; ++i)
    s.push_back(static_cast<char16_t>(text[i]));
}

// Formats the name into buffer (260 units); its length, or -1 when it was cut to 259.
int FormatTmpName(char16_t* buffer,
                  std::u16string_view folder,
                  std::u16string_view prefix,
                  uint32_t counter) {
  std::u16string name(folder);
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/')
    name.push_back(u'\\');
  name.append(prefix);
  AppendHex(name, static_cast<uint32_t>(getpid()));
  AppendHex(name, counter);
  name.append(u".tmp");
  const bool fits = name.size() <= 259;
  const size_t n = fits ? name.size() : 259;
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return fits ? static_cast<int>(n) : -1;
}

}  // namespace

int jvx_fs_tmpfile(char16_t* buffer, const char16_t* folder, const char16_t* prefix, int create) {
  if (buffer == nullptr)
    return -1;
  const std::u16string_view dir =
      folder != nullptr ? jvxwin::View(folder) : jvxwin::View(jvx_fs_tmppath());
  const std::u16string_view pre = jvxwin::View(prefix);
  uint32_t& counter = TmpCounter();
  if (!create)
    return FormatTmpName(buffer, dir, pre, ++counter);
  for (int attempt = 0; attempt < 32; ++attempt) {
    const int result = FormatTmpName(buffer, dir, pre, counter);
    // Only the creating process may read it at first; the caller widens access if it must.
    CFile file(Jvx::OpenFileHandle(buffer, CFile::AccessRead, Jvx::kCreateNew, 0600));
    if (file.IsOpened())
      return result;
    ++counter;
  }
  return 0;
}
