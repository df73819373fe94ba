#pragma once
// Sizes, block heads, IV handling and the GCM counter shared by the cipher streams.

#include <cstddef>
#include <cstdint>
#include <string>

#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxEncDecFileStream.h"

namespace Jvx::tsstream {

inline constexpr uint32_t kBlockMagic = 0x08130828;
inline constexpr size_t kBlockHeadSize = 12;
inline constexpr uint32_t kMinCompressChunk = 2048;      // writer's smallest compression chunk
inline constexpr uint32_t kReaderCompressChunk = 32768;  // reader's after UpdatePassword
inline constexpr uint32_t kMaxGcmChunks = 4000000;

// The requested size rounded up to a multiple of 32; 0 when that does not fit 32 bits.
uint32_t RoundBlockSize(uint32_t requested);
// Block size + 16 (CBC) or + 35 (GCM).
uint32_t MaxEncodedChunk(EncryptAlg mode, uint32_t blockSize);
// The encoded length of a chunked stream of length plain bytes; 0 for an unknown mode.
int64_t EncodedSize(EncryptAlg mode, uint32_t blockSize, int64_t length);
// The size of the next plain chunk of a chunked stream with that many bytes left.
size_t NextPlainChunk(size_t remaining, size_t blockSize);

// Words 0..2 of the counter from a 12-byte IV (little-endian); other IVs change nothing.
void LoadGcmCounter(const CStringA& iv, uint32_t (&counter)[4]);
// The 12-byte IV of words 0..2.
CStringA GcmIvOfCounter(const uint32_t (&counter)[4]);
// Adds step to the 96-bit counter and 1 to the chunk count; 0 when the counter wrapped around.
int IncCounter(uint32_t (&counter)[4], uint32_t step);

// GCM keeps the IV bytes; other modes take base64 text and keep its bytes (empty when it does
// not decode).
void StoreIv(IToviCryptoUtil& util, EncryptAlg mode, const CStringA& iv, CStringA& out);
bool IvFitsMode(EncryptAlg mode, const CStringA& iv);

void StoreBlockHead(char* p, uint32_t cbData);
// True for magic, version 0 and head length 12; cbData gets the data length then.
bool LoadBlockHead(const char* p, uint32_t& cbData);
// The largest head + body a writer makes for a chunk of that size (it did not compress at all).
size_t MaxBlockOnDisk(uint32_t chunkSize);

// One gzip member per call (zlib's default level, window bits 31, memory level 8), the same
// bytes as GZIP_Compress, with the compressor state kept between calls: a log writer compresses
// thousands of chunks and setting the state up anew for each one costs more than compressing.
class GzipChunker {
 public:
  GzipChunker() = default;
  ~GzipChunker();
  GzipChunker(const GzipChunker&) = delete;
  GzipChunker& operator=(const GzipChunker&) = delete;
  bool Compress(const char* p, size_t cb, std::string& out);

 private:
  void* m_pStream = nullptr;  // z_stream
};

// A buffer of that capacity, or null when it cannot be allocated.
JvxFixSizeBuffer* NewBuffer(size_t capacity);

inline void PutLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
}
inline uint32_t GetLe32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(p[i]);
  }
  return v;
}
inline void PutLe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
inline uint16_t GetLe16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) |
                               (static_cast<unsigned char>(p[1]) << 8));
}

}  // namespace Jvx::tsstream
