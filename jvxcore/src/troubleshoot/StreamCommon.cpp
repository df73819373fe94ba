/*
 * Works out chunk sizes, converts GCM counters and IVs between words and bytes, writes and checks
 * block heads, and gzips chunks for the cipher streams. A plain length is cut by repeated
 * NextPlainChunk calls, and EncodedSize predicts the total for that same cut, so the two must
 * change together. The functions keep no state of their own; only GzipChunker carries zlib state
 * from one call to the next.
 */
#include "troubleshoot/StreamCommon.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>

namespace Jvx::tsstream {

// For example 33 becomes 64, while 0xFFFFFFFF rounds up to 2^32 in the 64-bit sum and gives 0.
uint32_t RoundBlockSize(uint32_t requested) {
  const uint64_t rounded = (uint64_t{requested} + 31) / 32 * 32;
  // Leave room for the cipher overhead in 32 bits.
  return rounded > UINT32_MAX - 64 ? 0 : static_cast<uint32_t>(rounded);
}

uint32_t MaxEncodedChunk(EncryptAlg mode, uint32_t blockSize) {
  return blockSize + (mode == ENCRYPT_ALG_AES256_GCM ? 35 : 16);
}

int64_t EncodedSize(EncryptAlg mode, uint32_t blockSize, int64_t length) {
  if (length < 0 || blockSize == 0) {
    return 0;
  }
  const int64_t b = blockSize;
  // k is the number of chunks NextPlainChunk yields. With b = 32, 100 bytes split into 32, 32 and
  // 36 (k = 3), while 96 split into 32 and 64 (k = 3 - 1 = 2).
  int64_t k = 1;
  if (length > 2 * b) {
    k = length / b - (length % b == 0 ? 1 : 0);
  }
  switch (mode) {
    case ENCRYPT_ALG_AES256_CBC:
      // Padding adds 1 to 16 bytes to each chunk: 100 bytes in 3 chunks take 16 * (6 + 3) = 144,
      // three times 48.
      return 16 * (length / 16 + k);
    case ENCRYPT_ALG_AES256_GCM:
      return length + 35 * k;
    default:
      return 0;
  }
}

size_t NextPlainChunk(size_t remaining, size_t blockSize) {
  return remaining <= 2 * blockSize ? remaining : blockSize;
}

void LoadGcmCounter(const CStringA& iv, uint32_t (&counter)[4]) {
  if (iv.size() != 12) {
    return;
  }
  for (int i = 0; i < 3; ++i) {
    counter[i] = GetLe32(iv.c_str() + 4 * i);
  }
}

CStringA GcmIvOfCounter(const uint32_t (&counter)[4]) {
  char iv[12];
  for (int i = 0; i < 3; ++i) {
    PutLe32(iv + 4 * i, counter[i]);
  }
  return CStringA(iv, sizeof(iv));
}

int IncCounter(uint32_t (&counter)[4], uint32_t step) {
  counter[0] += step;
  // An unsigned sum smaller than step has wrapped, so a carry goes into word 1 and from there into
  // word 2.
  if (counter[0] < step) {
    if (++counter[1] == 0 && ++counter[2] == 0) {
      return 0;
    }
  }
  ++counter[3];
  return 1;
}

void StoreIv(IToviCryptoUtil& util, EncryptAlg mode, const CStringA& iv, CStringA& out) {
  if (mode == ENCRYPT_ALG_AES256_GCM) {
    out = iv;
    return;
  }
  // Cleared first and again after a failed decode, so neither an earlier IV nor partial bytes
  // remain.
  out.clear();
  if (!iv.empty() && util.HexToBin(iv, out) == 0) {
    out.clear();
  }
}

bool IvFitsMode(EncryptAlg mode, const CStringA& iv) {
  switch (mode) {
    case ENCRYPT_ALG_AES256_CBC:
      return !iv.empty();
    case ENCRYPT_ALG_AES256_GCM:
      return iv.size() == 12;
    default:
      return false;
  }
}

void StoreBlockHead(char* p, uint32_t cbData) {
  PutLe32(p, kBlockMagic);
  PutLe16(p + 4, 0);
  PutLe16(p + 6, static_cast<uint16_t>(kBlockHeadSize));
  PutLe32(p + 8, cbData);
}

bool LoadBlockHead(const char* p, uint32_t& cbData) {
  if (GetLe32(p) != kBlockMagic || GetLe16(p + 4) != 0 || GetLe16(p + 6) != kBlockHeadSize) {
    return false;
  }
  cbData = GetLe32(p + 8);
  return true;
}

size_t MaxBlockOnDisk(uint32_t chunkSize) {
  // deflate's stored blocks (5 bytes per 16 KiB and a few more), the gzip frame (18), and the
  // CBC padding (16), with room to spare.
  const size_t packed = size_t{chunkSize} + chunkSize / 1024 + 64;
  return kBlockHeadSize + packed + 16;
}

GzipChunker::~GzipChunker() {
  if (m_pStream != nullptr) {
    auto* zs = static_cast<z_stream*>(m_pStream);
    deflateEnd(zs);
    delete zs;
  }
}

bool GzipChunker::Compress(const char* p, size_t cb, std::string& out) {
  if (p == nullptr || cb == 0 || cb > UINT_MAX) {
    return false;
  }
  auto* zs = static_cast<z_stream*>(m_pStream);
  if (zs == nullptr) {
    zs = new (std::nothrow) z_stream;
    if (zs == nullptr) {
      return false;
    }
    std::memset(zs, 0, sizeof(*zs));
    if (deflateInit2(zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      delete zs;
      return false;
    }
    // Kept only once deflateInit2 succeeded, so the destructor never ends an uninitialised stream.
    m_pStream = zs;
  } else if (deflateReset(zs) != Z_OK) {
    return false;
  }
  out.resize(deflateBound(zs, static_cast<uLong>(cb)));
  zs->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
  zs->avail_in = static_cast<uInt>(cb);
  zs->next_out = reinterpret_cast<Bytef*>(out.data());
  zs->avail_out = static_cast<uInt>(out.size());
  if (deflate(zs, Z_FINISH) != Z_STREAM_END) {
    return false;
  }
  out.resize(zs->total_out);
  return true;
}

JvxFixSizeBuffer* NewBuffer(size_t capacity) {
  auto* p = new (std::nothrow) JvxFixSizeBuffer(capacity);
  if (p != nullptr && p->IsGood() == 0) {
    delete p;
    p = nullptr;
  }
  return p;
}

}  // namespace Jvx::tsstream
