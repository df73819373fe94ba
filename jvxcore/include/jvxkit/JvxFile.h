#pragma once
// The lowest file layer: Jvx::CFile owns one file handle, and stateless helpers work on whole
// files by path. Paths are UTF-16 text with '\' or '/' as separator; on this system the handle
// is the POSIX file descriptor (0 is never handed out, so a null handle is never one of ours).

#include <cstddef>
#include <cstdint>
#include <string>

#include <win/types.h>

#include "jvxcore_export.h"
#include "jvxkit/JvxFilePath.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

// Move methods of CFile::Seek.
enum ESeekType : int32_t {
  JvxSeekBegin = 0,
  JvxSeekCurrent = 1,
  JvxSeekEnd = 2,
};

class JVXCORE_API CFile {
 public:
  // Desired access of the open operations.
  enum EAccess : uint32_t {
    AccessRead = 0x80000000u,
    AccessWrite = 0x40000000u,
    AccessReadWrite = 0xC0000000u,
  };

  explicit CFile(HANDLE h = INVALID_HANDLE_VALUE) : m_hFile(h) {}
  ~CFile() { Close(); }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Closes a valid handle; a null handle is left as it is.
  void Close();
  // Ownership in and out. Attach neither closes nor returns a handle held before.
  void Attach(HANDLE h) { m_hFile = h; }
  HANDLE Detach();
  void Swap(CFile& other);
  HANDLE GetPlatformFile() const { return m_hFile; }
  operator void*() const { return m_hFile == INVALID_HANDLE_VALUE ? nullptr : m_hFile; }
  // Non-zero unless the handle is INVALID_HANDLE_VALUE (a null handle counts as open).
  int IsOpened() const { return m_hFile != INVALID_HANDLE_VALUE; }

  // Each open stores the new handle (INVALID_HANDLE_VALUE on failure) over the held one without
  // closing it. Folders are not files: opening one fails. The int of the Create forms is unused.
  void CreateAlways(const char16_t* path, EAccess access, int = 0);
  void CreateNew(const char16_t* path, EAccess access, int = 0);
  void OpenAlways(const char16_t* path, EAccess access);
  void TruncateExisting(const char16_t* path, EAccess access);
  void OpenExisting(const char16_t* path, EAccess access, int shareWrite = 0);
  void CreateAlways(const FilePath& path, EAccess access, int = 0) {
    CreateAlways(path.value().c_str(), access);
  }
  void CreateNew(const FilePath& path, EAccess access, int = 0) {
    CreateNew(path.value().c_str(), access);
  }
  void OpenAlways(const FilePath& path, EAccess access) {
    OpenAlways(path.value().c_str(), access);
  }
  void OpenExisting(const FilePath& path, EAccess access, int shareWrite = 0) {
    OpenExisting(path.value().c_str(), access, shareWrite);
  }

  // One transfer each; the count moved, 0 for size 0 or on failure.
  size_t Read(void* buffer, size_t size);
  size_t Write(const void* buffer, size_t size);

  // One text line into buffer (size + 1 bytes): the line feed is consumed and not stored, one
  // carriage return before it is removed, the text is NUL-terminated. Returns the length (0 for
  // an empty line), or -1 at the end of the file or for a null buffer or a size below 1. A line
  // longer than size returns its first size bytes; the next call goes on with the rest.
  int ReadLine(char* buffer, int32_t size);

  // The new position, 0 on failure.
  int64_t Seek(int64_t distance, ESeekType type);
  int64_t SeekSet(int64_t distance) { return Seek(distance, JvxSeekBegin); }
  int64_t SeekCur(int64_t distance) { return Seek(distance, JvxSeekCurrent); }
  int64_t SeekEnd(int64_t distance) { return Seek(distance, JvxSeekEnd); }
  int64_t Tell() { return SeekCur(0); }

  // The file size, 0 on failure.
  uint64_t GetSize() const;
  // Sets the end of file at size and keeps the position (0 when it could not be read).
  void SetSize(uint64_t size);
  void SetEof();
  void Flush();

  // 1 when the path names an existing file or folder.
  static int FileExist(const char16_t* path);
  static int FileExist(const FilePath& path) { return FileExist(path.value().c_str()); }

 private:
  void Open(const char16_t* path, EAccess access, int disposition);

  HANDLE m_hFile;
};

// count bytes from offset (all bits set: to the end); the count read.
JVXCORE_API size_t JvxReadFile(const char16_t* path,
                               CStringT<char>& out,
                               size_t offset,
                               size_t count);
// Replaces the file's content with data; the count written, 0 when it cannot be opened.
JVXCORE_API size_t JvxWriteFile(const char16_t* path, const CStringT<char>& data);
// True when both paths name the same file or files of equal content.
JVXCORE_API bool JvxContentsEqual(const CStringT<char16_t>& a, const CStringT<char16_t>& b);

}  // namespace Jvx

namespace Jvx {

// How a read of a file that another program of the user can replace went.
enum class EBoundedRead {
  Ok,          // read whole, within the bound (possibly empty)
  Missing,     // nothing at the path
  NotAFile,    // a folder, pipe, device or socket: not read at all
  TooLarge,    // a regular file longer than the bound: not read past bound + 1 bytes
  Unreadable,  // no access, or a read error
};

// The one reader of such files: opens without waiting (a pipe never holds the caller), reads a
// regular file only, and never more than nMaxBytes + 1 bytes (a device or a huge file never
// exhausts it). out holds the bytes on Ok and is emptied otherwise.
JVXCORE_API EBoundedRead ReadBoundedFile(const char16_t* path, size_t nMaxBytes, std::string& out);

}  // namespace Jvx

// Reads a whole file into out (bytes, NULs included): 1 on success, 0 when the file cannot be
// opened or read (out then unchanged).
JVXCORE_API int jvx_fs_read(const char16_t* path, std::string& out);
// jvx_fs_read, then a second attempt that ignores what other holders of the file share; 1 when
// the content is not empty.
JVXCORE_API int jvx_fs_read_v2(const char16_t* path, std::string& out);
// Writes size bytes from the start of the file, emptying it first when truncate is true; bytes of
// an existing file beyond the data keep their values otherwise. The count written, 0 when the
// file cannot be opened.
JVXCORE_API unsigned jvx_fs_write(const char16_t* path,
                                  const void* data,
                                  size_t size,
                                  bool truncate);
// The user's temporary folder with its trailing separator, read once per process.
JVXCORE_API const char16_t* jvx_fs_tmppath();
// A temporary file name "<folder><sep><prefix><pid hex><counter hex>.tmp" in a buffer of 260
// units (folder null: jvx_fs_tmppath; prefix null: none). With create, the file is made new and
// exclusively (never an existing one, never through a link) and left empty. Returns the length,
// -1 when the name does not fit in 259 units (cut), 0 when create found no free name.
JVXCORE_API int jvx_fs_tmpfile(char16_t* buffer,
                               const char16_t* folder,
                               const char16_t* prefix,
                               int create);
