// Zip archives over minizip: files and buffers into a new archive, an archive into a folder,
// and archives written into a caller's stream.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>

#include <win/utf.h>

#include "jvxkit/JvxZip.h"
#include "time/CivilTime.h"
#include "zip/ZipLog.h"

namespace Jvx {

namespace {

// Entry settings shared by every writer: deflate level 1, UTF-8 names, made by version 36.
constexpr int kLevel = 1;
constexpr uLong kVersionMadeBy = 36;
constexpr uLong kFlagUtf8 = 0x800;

zip_fileinfo EntryInfoNow() {
  zip_fileinfo info;
  // The zeroed dosDate makes minizip take the time from tmz_date, which is filled in below.
  std::memset(&info, 0, sizeof(info));
  std::tm local{};
  if (!civil::LocalTm(static_cast<int64_t>(std::time(nullptr)), &local)) {
    const std::time_t now = std::time(nullptr);
    gmtime_r(&now, &local);  // the desktop names no zone: UTC
  }
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  // struct tm counts years from 1900, so 124 becomes 2024. The month stays 0-based, as minizip
  // expects it.
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return info;
}

// A nonzero zip64 reserves room for 64-bit sizes in the local header. It has to be decided here,
// because the header is written before the data and its size cannot grow later.
int OpenEntry(zipFile zf, const std::string& name, const zip_fileinfo& info, int zip64) {
  return zipOpenNewFileInZip4_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, kLevel, 0, MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr,
                                 0, kVersionMadeBy, kFlagUtf8, zip64);
}

// Keeps only what follows the last separator of either kind: C:\logs\a.txt gives a.txt. A path
// without a separator is used whole.
std::string EntryNameOfPath(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return jvxwin::Utf16ToUtf8(slash == std::u16string::npos
                                 ? std::u16string_view(path)
                                 : std::u16string_view(path).substr(slash + 1));
}

bool AddFileToZip(zipFile zf, const std::u16string& path, const zip_fileinfo& info) {
  const std::string native = jvxwin::NativePath(path);
  // Opened before the entry is started, so a missing file adds nothing to the archive.
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    zip::LogLine(4, "AddFileToZip, not exist:" + jvxwin::Utf16ToUtf8(path) + " ");
    return false;
  }
  // The file is read until it ends and its size is not asked for beforehand, so zip64 is always on
  // here.
  int rc = OpenEntry(zf, EntryNameOfPath(path), info, 1);
  if (rc != ZIP_OK) {
    zip::LogLine(4, "AddFileToZip, zipOpenNewFileInZip error:" + std::to_string(rc) + " ");
    ::close(fd);
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t cb = ::read(fd, buffer, sizeof(buffer));
    if (cb < 0 && errno == EINTR) {
      continue;
    }
    if (cb < 0) {
      // A read error is not the end of the file: the entry would silently be short.
      ::close(fd);
      zipCloseFileInZip(zf);
      zip::LogLine(4, "AddFileToZip, read error:" + jvxwin::Utf16ToUtf8(path) + " ");
      return false;
    }
    if (cb > 0) {
      rc = zipWriteInFileInZip(zf, buffer, static_cast<unsigned>(cb));
      if (rc != ZIP_OK) {
        ::close(fd);
        // The entry is still open after a failed write and is closed before returning. The write
        // error in rc is the one that decides the result, so the close result has its own
        // variable.
        int rcClose = zipCloseFileInZip(zf);
        if (rcClose != ZIP_OK) {
          zip::LogLine(
              4, "AddFileToZip, zipCloseFileInZip cleanup error:" + std::to_string(rcClose) + " ");
        }
        zip::LogLine(4, "AddFileToZip, zipWriteInFileInZip error:" + std::to_string(rc) + " ");
        return false;
      }
    }
    if (cb == 0) {
      break;
    }
  }
  ::close(fd);
  // Closing flushes the compressor and records the CRC and sizes, so an entry whose data all went
  // in can still fail here.
  rc = zipCloseFileInZip(zf);
  if (rc != ZIP_OK) {
    zip::LogLine(4, "AddFileToZip, zipCloseFileInZip error:" + std::to_string(rc) + " ");
    return false;
  }
  return true;
}

bool AddBufferToZip(zipFile zf,
                    const std::u16string& name,
                    const std::string& content,
                    const zip_fileinfo& info) {
  // The size is known up front, so zip64 is asked for only when the content is larger than
  // 0xFFFFFFFE bytes.
  int rc = OpenEntry(zf, jvxwin::Utf16ToUtf8(name), info, content.size() > 0xFFFFFFFEu ? 1 : 0);
  if (rc != ZIP_OK) {
    zip::LogLine(4, "AddBufferToZip, zipOpenNewFileInZip error:" + std::to_string(rc) + " ");
    return false;
  }
  // minizip takes the length as an unsigned int, so content goes in pieces of at most 1 GiB: 2.5
  // GiB are written as 1, 1 and 0.5. Empty content skips the loop and gives an empty entry.
  constexpr size_t kPiece = 0x40000000;
  for (size_t off = 0; off < content.size(); off += kPiece) {
    const size_t cb = std::min(kPiece, content.size() - off);
    rc = zipWriteInFileInZip(zf, content.data() + off, static_cast<unsigned>(cb));
    if (rc != ZIP_OK) {
      int rcClose = zipCloseFileInZip(zf);
      if (rcClose != ZIP_OK) {
        zip::LogLine(
            4, "AddBufferToZip, zipCloseFileInZip cleanup error:" + std::to_string(rcClose) + " ");
      }
      zip::LogLine(4, "AddBufferToZip, zipWriteInFileInZip error:" + std::to_string(rc) + " ");
      return false;
    }
  }
  rc = zipCloseFileInZip(zf);
  if (rc != ZIP_OK) {
    zip::LogLine(4, "AddBufferToZip, zipCloseFileInZip error:" + std::to_string(rc) + " ");
    return false;
  }
  return true;
}

// APPEND_STATUS_CREATE starts the file anew, so an archive already at that path is overwritten.
// Returns null when it cannot be opened.
zipFile CreateArchive(const std::u16string& zipPath) {
  const std::string native = jvxwin::NativePath(zipPath);
  zlib_filefunc64_def funcs;
  fill_fopen64_filefunc(&funcs);
  return zipOpen2_64(native.c_str(), APPEND_STATUS_CREATE, nullptr, &funcs);
}

// Runs the adders in order, stopping at the first failure; always finishes the archive.
template <class Add>
bool WriteArchive(const char* who, const char* what, zipFile zf, Add add) {
  // Stays false if add throws. Exceptions are caught here so that control still reaches zipClose,
  // which releases zf.
  bool ok = false;
  try {
    ok = add();
  } catch (const std::exception& e) {
    zip::LogLine(
        4, std::string(who) + ", exception during zip " + what + " operation: " + e.what() + " ");
    ok = false;
  } catch (...) {
    zip::LogLine(4, std::string(who) + ", unknown exception during zip " + what + " operation ");
    ok = false;
  }
  // Writes the central directory and frees zf, which must not be used afterwards. It runs after a
  // failed add as well, so a file can remain at the path although the result is false; callers
  // have to go by the result and not by the file's existence.
  int rc = zipClose(zf, nullptr);
  if (rc != ZIP_OK) {
    zip::LogLine(4, std::string(who) + ", zipClose error:" + std::to_string(rc) + " ");
    return false;
  }
  return ok;
}

}  // namespace

namespace zip {

// An empty list is accepted and gives an archive without entries, a case Extract recognises
// through IsEmptyArchive. ZipBuffers refuses an empty list instead.
bool ZipFiles(const std::vector<std::u16string>& files, const std::u16string& zipPath) {
  if (zipPath.empty()) {
    LogLine(4, "JvxCryptoUtil::ZipFiles, zipFilePath is empty ");
    return false;
  }
  zipFile zf = CreateArchive(zipPath);
  if (zf == nullptr) {
    LogLine(4, "JvxCryptoUtil::ZipFiles, failed to create zip file ");
    return false;
  }
  // Taken once, so the entries of one archive all carry the same time.
  const zip_fileinfo info = EntryInfoNow();
  return WriteArchive("JvxCryptoUtil::ZipFiles", "file", zf, [&] {
    for (const std::u16string& file : files) {
      if (!AddFileToZip(zf, file, info)) {
        return false;
      }
    }
    return true;
  });
}

bool ZipBuffers(const std::vector<std::pair<std::u16string, std::string>>& buffers,
                const std::u16string& zipPath) {
  // Both checks come before CreateArchive, so a refused call does not touch a file already at
  // zipPath.
  if (buffers.empty()) {
    LogLine(4, "JvxCryptoUtil::ZipBuffers, bufferList is empty ");
    return false;
  }
  if (zipPath.empty()) {
    LogLine(4, "JvxCryptoUtil::ZipBuffers, zipFilePath is empty ");
    return false;
  }
  zipFile zf = CreateArchive(zipPath);
  if (zf == nullptr) {
    LogLine(4, "JvxCryptoUtil::ZipBuffers, failed to create zip file ");
    return false;
  }
  const zip_fileinfo info = EntryInfoNow();
  return WriteArchive("JvxCryptoUtil::ZipBuffers", "buffer", zf, [&] {
    for (const auto& [name, content] : buffers) {
      if (!AddBufferToZip(zf, name, content, info)) {
        return false;
      }
    }
    return true;
  });
}

}  // namespace zip

// ---- ZipMemoryEncoder -------------------------------------------------------------------------

IZipOutStream::~IZipOutStream() = default;

// State of one open archive, alive from Open to Close. pStream is borrowed: the caller's stream
// has to outlive the context. The callbacks set error when the stream fails, and it stays set
// until Close reads it.
struct ZipMemoryEncoder::Context_s {
  IZipOutStream* pStream = nullptr;
  int error = 0;
  zlib_filefunc64_def funcs{};
  zipFile zf = nullptr;
  zip_fileinfo time{};
};

// The file functions all work on the encoder's context: it is minizip's opaque pointer and its
// stream handle.
struct ZipMemoryEncoderFuncs {
  // The name and mode are ignored, as the stream is already there. Output starts at offset 0, and
  // a stream that cannot seek there gives null, which makes zipOpen2_64 fail.
  static voidpf ZCALLBACK Open(voidpf opaque, const void*, int) {
    auto* ctx = static_cast<ZipMemoryEncoder::Context_s*>(opaque);
    ctx->error = 0;
    if (ctx->pStream->Seek(0, 0) == 0) {
      ctx->error = 1;
      return nullptr;
    }
    return ctx;
  }
  static uLong ZCALLBACK Read(voidpf, voidpf stream, void* buf, uLong size) {
    auto* ctx = static_cast<ZipMemoryEncoder::Context_s*>(stream);
    if (ctx == nullptr || buf == nullptr) {
      return 0;
    }
    uint32_t cb = 0;
    if (ctx->pStream->Read(buf, static_cast<uint32_t>(size), cb) == 0) {
      ctx->error = 1;
      return 0;
    }
    return cb;
  }
  // minizip compares the returned count with the size it asked for, so a short write is an error
  // to it even when the stream itself reported success.
  static uLong ZCALLBACK Write(voidpf, voidpf stream, const void* buf, uLong size) {
    auto* ctx = static_cast<ZipMemoryEncoder::Context_s*>(stream);
    if (ctx == nullptr || buf == nullptr || size == 0) {
      return 0;
    }
    uint32_t cb = 0;
    if (ctx->pStream->Write(buf, static_cast<uint32_t>(size), cb) == 0) {
      ctx->error = 1;
      return 0;
    }
    return cb;
  }
  static ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) {
    auto* ctx = static_cast<ZipMemoryEncoder::Context_s*>(stream);
    return ctx == nullptr ? 0 : ctx->pStream->Tell();
  }
  static long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* ctx = static_cast<ZipMemoryEncoder::Context_s*>(stream);
    // The offset arrives unsigned; one with the top bit set, such as 0xFFFFFFFFFFFFFFFF, would
    // turn into -1 for the stream and is refused.
    if (ctx == nullptr || static_cast<int64_t>(offset) < 0) {
      return -1;
    }
    if (ctx->pStream->Seek(static_cast<int64_t>(offset), origin) == 0) {
      ctx->error = 1;
      return -1;
    }
    return 0;
  }
  // Nothing is released here: the stream belongs to the caller, and ZipMemoryEncoder::Close still
  // reads error from the context after zipClose has called this.
  static int ZCALLBACK Close(voidpf, voidpf) { return 0; }
  static int ZCALLBACK Error(voidpf, voidpf stream) {
    auto* ctx = static_cast<ZipMemoryEncoder::Context_s*>(stream);
    return ctx == nullptr ? 1 : ctx->error;
  }
};

ZipMemoryEncoder::ZipMemoryEncoder() = default;

// Finishes an archive that is still open but drops the result. A caller that needs to know whether
// the archive is complete calls Close itself.
ZipMemoryEncoder::~ZipMemoryEncoder() {
  Close();
}

int ZipMemoryEncoder::Open(IZipOutStream& stream) {
  // One archive at a time: a second Open is refused until Close has run.
  if (m_pContext != nullptr) {
    return 0;
  }
  auto* ctx = new (std::nothrow) Context_s;
  if (ctx == nullptr) {
    zip::LogLine(4, "Jvx::ZipMemoryEncoder::Open allocate ZipMemoryEncoderContext failed ");
    return 0;
  }
  ctx->pStream = &stream;
  ctx->funcs.zopen64_file = &ZipMemoryEncoderFuncs::Open;
  ctx->funcs.zread_file = &ZipMemoryEncoderFuncs::Read;
  ctx->funcs.zwrite_file = &ZipMemoryEncoderFuncs::Write;
  ctx->funcs.ztell64_file = &ZipMemoryEncoderFuncs::Tell;
  ctx->funcs.zseek64_file = &ZipMemoryEncoderFuncs::Seek;
  ctx->funcs.zclose_file = &ZipMemoryEncoderFuncs::Close;
  ctx->funcs.zerror_file = &ZipMemoryEncoderFuncs::Error;
  // minizip hands opaque to the Open callback, which returns it as the stream handle, so the other
  // callbacks get the same context.
  ctx->funcs.opaque = ctx;
  // The name only fills the parameter, since the Open callback does not look at it.
  ctx->zf = zipOpen2_64("memory.zip", APPEND_STATUS_CREATE, nullptr, &ctx->funcs);
  if (ctx->zf == nullptr) {
    zip::LogLine(4, "Jvx::ZipMemoryEncoder::Open zipOpen3 error ");
    delete ctx;
    return 0;
  }
  ctx->time = EntryInfoNow();
  // Set last, so a failed Open leaves the encoder closed and it can be tried again.
  m_pContext = ctx;
  return 1;
}

int ZipMemoryEncoder::AddFile(const CStringW& name, const void* pBytes, uint32_t cb) {
  // A null buffer with a size is refused before an entry is opened, so no empty entry is left.
  if (m_pContext == nullptr || name.empty() || (pBytes == nullptr && cb != 0)) {
    return 0;
  }
  zipFile zf = m_pContext->zf;
  // The name is stored whole, folders included, unlike AddFileToZip, which keeps the last
  // component only.
  int rc = OpenEntry(zf, jvxwin::Utf16ToUtf8(name.GetCData()), m_pContext->time, 1);
  if (rc != ZIP_OK) {
    zip::LogLine(4, "`anonymous-namespace'::AddMemoryBufferToZip, zipOpenNewFileInZip error:" +
                        std::to_string(rc) + " ");
    return 0;
  }
  // An empty entry needs no write call; opening and closing it is enough, and pBytes may be null
  // then.
  if (cb == 0) {
    return zipCloseFileInZip(zf) == ZIP_OK ? 1 : 0;
  }
  rc = zipWriteInFileInZip(zf, pBytes, cb);
  if (rc != ZIP_OK) {
    // Closes the entry that is still open, so that a later AddFile or Close does not find it half
    // written.
    zipCloseFileInZip(zf);
    zip::LogLine(4, "`anonymous-namespace'::AddMemoryBufferToZip, zipWriteInFileInZip error:" +
                        std::to_string(rc) + " ");
    return 0;
  }
  return zipCloseFileInZip(zf) == ZIP_OK ? 1 : 0;
}

// Returns 1 only for an archive that was finished without errors; 0 also when none is open, so a
// second call gives 0.
int ZipMemoryEncoder::Close() {
  if (m_pContext == nullptr) {
    return 0;
  }
  // The central directory goes out through the callbacks, so the context and the caller's stream
  // must both still exist here.
  int rc = zipClose(m_pContext->zf, nullptr);
  // A stream failure recorded earlier counts even if zipClose itself succeeds.
  const bool ok = rc == ZIP_OK && m_pContext->error == 0;
  delete m_pContext;
  m_pContext = nullptr;
  return ok ? 1 : 0;
}

}  // namespace Jvx
