#pragma once
// Zip archives (minizip) and gzip buffers (zlib).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

namespace gzip {

// Largest output GZIP_Decompress hands back: the size is reported in 32 bits, and a small
// compressed input must not be able to claim all memory.
inline constexpr size_t kMaxDecompressed = size_t{256} << 20;

// One gzip member of the bytes (zlib's default level, 32 KiB window).
JVXCORE_API bool Compress(std::string_view in, std::string& out);
// A zlib or gzip stream, which must be complete (a cut-off stream fails); data after the end of
// the first member is ignored. Fails when the output would exceed cbMax.
JVXCORE_API bool Decompress(std::string_view in, std::string& out, size_t cbMax = kMaxDecompressed);

}  // namespace gzip

namespace zip {

// Bounds for extracting an archive that came from outside.
struct ExtractLimits_s {
  uint64_t cbMaxTotal = uint64_t{2} << 30;  // bytes written in all
  uint32_t cMaxEntries = 65536;
};

// Paths are Windows-shaped UTF-16 ('\' or '/' as separators).
JVXCORE_API bool ZipFiles(const std::vector<std::u16string>& files, const std::u16string& zipPath);
JVXCORE_API bool ZipBuffers(const std::vector<std::pair<std::u16string, std::string>>& buffers,
                            const std::u16string& zipPath);
// Extracts every entry below folder. Entry names that are absolute, carry a drive or a ':' or a
// '.'/'..' component are refused; a CRC mismatch or a limit stops the extraction and removes the
// file being written; existing links are replaced, never followed.
JVXCORE_API bool Extract(const std::u16string& zipPath,
                         const std::u16string& folder,
                         const ExtractLimits_s& limits = ExtractLimits_s());

}  // namespace zip

// The caller's output stream for ZipMemoryEncoder.
class JVXCORE_API IZipOutStream {
 public:
  virtual ~IZipOutStream();
  virtual int Read(void* pBuffer, uint32_t cb, uint32_t& cbRead) = 0;
  virtual int Write(const void* pBuffer, uint32_t cb, uint32_t& cbWritten) = 0;
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  virtual int Seek(int64_t offset, int origin) = 0;
  virtual uint32_t Tell() = 0;
};

// Writes a zip archive into a caller's stream, one memory buffer per entry.
class JVXCORE_API ZipMemoryEncoder {
 public:
  ZipMemoryEncoder();
  ~ZipMemoryEncoder();
  ZipMemoryEncoder(const ZipMemoryEncoder&) = delete;
  ZipMemoryEncoder& operator=(const ZipMemoryEncoder&) = delete;

  int Open(IZipOutStream& stream);
  int AddFile(const CStringW& name, const void* pBytes, uint32_t cb);
  int Close();

  // The open archive; defined inside the library.
  struct Context_s;

 private:
  Context_s* m_pContext = nullptr;
};

}  // namespace Jvx
