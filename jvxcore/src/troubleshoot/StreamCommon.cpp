#include "troubleshoot/StreamCommon.h"

#include <new>

namespace Jvx::tsstream {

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
  int64_t k = 1;
  if (length > 2 * b) {
    k = length / b - (length % b == 0 ? 1 : 0);
  }
  switch (mode) {
    case ENCRYPT_ALG_AES256_CBC:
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

JvxFixSizeBuffer* NewBuffer(size_t capacity) {
  auto* p = new (std::nothrow) JvxFixSizeBuffer(capacity);
  if (p != nullptr && p->IsGood() == 0) {
    delete p;
    p = nullptr;
  }
  return p;
}

}  // namespace Jvx::tsstream
