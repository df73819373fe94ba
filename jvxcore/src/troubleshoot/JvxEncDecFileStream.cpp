/*
 * Provides a fixed-capacity byte buffer, the set-up shared by the file and memory cipher streams,
 * and a writer and a reader for enciphered files that may also be gzipped. InitWith stores the
 * parameters and then calls IsGood, which opens the file and allocates buffers, so it has to
 * succeed before enciphered data can flow. The writer gathers plain text until a chunk is full,
 * then packs, enciphers and writes it; a remainder goes out on ForceFlush or destruction. The
 * reader refills an input buffer from the file, deciphers into an output buffer and serves its
 * callers from there. Compressed blocks carry a length head, while uncompressed ones are cut by
 * size alone, so writer and reader must agree on block size and compression.
 */
#include "jvxkit/JvxEncDecFileStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "troubleshoot/StreamCommon.h"
#include "troubleshoot/TsFileIo.h"

using Jvx::CStringA;
using Jvx::CStringW;
namespace ts = Jvx::tsstream;

// ---- JvxFixSizeBuffer -----------------------------------------------------------------------

JvxFixSizeBuffer::JvxFixSizeBuffer(size_t capacity)
    : m_pData(new (std::nothrow) char[capacity == 0 ? 1 : capacity]),
      m_cbCapacity(m_pData != nullptr ? capacity : 0),
      m_cbWrite(0),
      m_cbRead(0) {}

JvxFixSizeBuffer::~JvxFixSizeBuffer() {
  delete[] m_pData;
}

// Returns the room left afterwards, not the number of bytes copied. Data that does not fit is cut:
// with 4 bytes free, appending 7 stores the first 4 and returns 0, while appending 3 returns 1. An
// exact fit also returns 0, so callers who need to detect a cut should use AppendFromData.
size_t JvxFixSizeBuffer::Append(const char* pData, size_t cb) {
  if (m_pData == nullptr || pData == nullptr) {
    return 0;
  }
  const size_t room = LeftBufferSize();
  if (room < cb) {
    std::memcpy(m_pData + m_cbWrite, pData, room);
    m_cbWrite = m_cbCapacity;
    return 0;
  }
  std::memcpy(m_pData + m_cbWrite, pData, cb);
  m_cbWrite += cb;
  return LeftBufferSize();
}

// Copies what fits and returns that count; a result below cb tells the caller that the tail was
// not taken.
size_t JvxFixSizeBuffer::AppendFromData(const char* pData, size_t cb) {
  if (m_pData == nullptr || pData == nullptr || cb == 0) {
    return 0;
  }
  const size_t n = std::min(LeftBufferSize(), cb);
  std::memcpy(m_pData + m_cbWrite, pData, n);
  m_cbWrite += n;
  return n;
}

// Zero can mean a full buffer, the end of the file or a read error. FillDecryptBuff_ReadFile tells
// them apart with feof and LeftBufferSize.
size_t JvxFixSizeBuffer::AppendFromFile(FILE* pFile) {
  if (m_pData == nullptr || pFile == nullptr || LeftBufferSize() == 0) {
    return 0;
  }
  const size_t n = std::fread(m_pData + m_cbWrite, 1, LeftBufferSize(), pFile);
  m_cbWrite += n;
  return n;
}

size_t JvxFixSizeBuffer::ReadTo(char* pDest, size_t cb) {
  const size_t unread = LeftDataSize();
  if (unread < cb) {
    if (unread != 0) {
      std::memcpy(pDest, m_pData + m_cbRead, unread);
    }
    // A request for more than is held empties the buffer and makes its whole capacity free again.
    // An exact read takes the path below and leaves the cursors where they are, so that space
    // comes back only with a later Reset or MergeToLeft.
    Reset();
    return unread;
  }
  if (cb != 0) {
    std::memcpy(pDest, m_pData + m_cbRead, cb);
  }
  m_cbRead += cb;
  return cb;
}

// Hands out a pointer into the buffer itself and marks the bytes as read. It holds good only until
// the next call that moves or overwrites data, such as MergeToLeft or an append after Reset. With
// fewer than n bytes unread nothing is consumed and the result is null.
char* JvxFixSizeBuffer::InplaceRead(size_t n) {
  if (m_pData == nullptr || LeftDataSize() < n) {
    return nullptr;
  }
  char* p = m_pData + m_cbRead;
  m_cbRead += n;
  return p;
}

// Regains the space in front of the read cursor without losing unread data: with 10 bytes written
// and 6 read, the last 4 move to the front and the write cursor becomes 4. The ranges may overlap,
// hence memmove.
void JvxFixSizeBuffer::MergeToLeft() {
  const size_t unread = LeftDataSize();
  if (unread != 0 && m_cbRead != 0) {
    std::memmove(m_pData, m_pData + m_cbRead, unread);
  }
  m_cbWrite = unread;
  m_cbRead = 0;
}

void JvxFixSizeBuffer::Consume(size_t n) {
  // Clamped, so the read cursor cannot pass the write cursor.
  m_cbRead += std::min(n, LeftDataSize());
}

// ---- Bases ----------------------------------------------------------------------------------

int JvxDecEncStreamBase::InitWith(Jvx::EncryptAlg mode,
                                  const CStringA& key,
                                  const CStringA& iv,
                                  uint32_t blockSize,
                                  Jvx::IToviCryptoUtil* pCryptoUtil,
                                  const CStringW& path,
                                  int compress) {
  m_pCryptoUtil = pCryptoUtil;
  m_eMode = mode;
  m_uBlockSize = ts::RoundBlockSize(blockSize);
  m_uMaxEncodedChunk = ts::MaxEncodedChunk(mode, m_uBlockSize);
  if (mode == Jvx::ENCRYPT_ALG_AES256_GCM && pCryptoUtil != nullptr) {
    // The GCM counter starts from the IV as the caller gave it; StoreIv below prepares the stored
    // copy separately.
    ts::LoadGcmCounter(iv, m_uGcmCounter);
  }
  m_strKey.GetData().assign(key.GetCData());
  m_strPath = path;
  if (pCryptoUtil != nullptr) {
    ts::StoreIv(*pCryptoUtil, mode, iv, m_strIv);
  }
  if (compress != 0) {
    m_bCompress = 1;
    // The compression chunk comes from the requested block size, not the rounded one, and is never
    // smaller than kMinCompressChunk.
    m_uCompressChunkSize = std::max<uint32_t>(ts::kMinCompressChunk, blockSize);
  }
  // The parameters are checked before IsGood because IsGood opens files. For the writer that means
  // mode "wb", which would empty an existing file even though the key or IV is unusable.
  if (IsGoodForBase() == 0) {
    return 0;
  }
  return IsGood();
}

int JvxDecEncStreamBase::IsGoodForBase() {
  if (m_pCryptoUtil == nullptr || m_strKey.empty() || m_uBlockSize == 0 ||
      !ts::IvFitsMode(m_eMode, m_strIv)) {
    return 0;
  }
  // An empty path is accepted when the stream has another target. For the writer this means
  // InitFileTarget must run before InitWith.
  return !m_strPath.empty() || HasValidFileDescriptor() == 1 ? 1 : 0;
}

int64_t JvxDecEncStreamBase::CalcEncodedSizeForInput(int64_t length) const {
  return ts::EncodedSize(m_eMode, m_uBlockSize, length);
}

int JvxDecEncStreamBase::AESGCM_IncCounter(uint32_t step) {
  return ts::IncCounter(m_uGcmCounter, step);
}

// Overrides the counter that InitWith loaded from the IV, so call it after InitWith; in GCM mode
// the reverse order would lose these words.
void JvxDecEncStreamBase::SetGcmCounter(const uint32_t (&words)[4]) {
  std::copy(std::begin(words), std::end(words), m_uGcmCounter);
}

int JvxDecEncDataBase::InitWith(Jvx::EncryptAlg mode,
                                const CStringA& key,
                                const CStringA& iv,
                                uint32_t blockSize,
                                Jvx::IToviCryptoUtil* pCryptoUtil,
                                const char* pSource,
                                int64_t cbSource,
                                int compress) {
  m_pCryptoUtil = pCryptoUtil;
  m_eMode = mode;
  m_uBlockSize = ts::RoundBlockSize(blockSize);
  m_uMaxEncodedChunk = ts::MaxEncodedChunk(mode, m_uBlockSize);
  if (mode == Jvx::ENCRYPT_ALG_AES256_GCM && pCryptoUtil != nullptr) {
    ts::LoadGcmCounter(iv, m_uGcmCounter);
  }
  m_strKey.GetData().assign(key.GetCData());
  if (pCryptoUtil != nullptr) {
    ts::StoreIv(*pCryptoUtil, mode, iv, m_strIv);
  }
  // Only the pointer is kept. The caller must keep the block alive and unchanged for as long as
  // the stream reads from it.
  m_pSource = pSource;
  m_llSourceSize = cbSource;
  if (compress != 0) {
    m_bCompress = 1;
    m_uCompressChunkSize = std::max<uint32_t>(ts::kMinCompressChunk, blockSize);
  }
  if (IsGoodForBase() == 0) {
    return 0;
  }
  return IsGood();
}

int JvxDecEncDataBase::IsGoodForBase() {
  // An empty source is refused here, so a memory stream with nothing to encipher fails in InitWith
  // and not at the first read.
  return m_pCryptoUtil != nullptr && !m_strKey.empty() && m_uBlockSize != 0 &&
                 ts::IvFitsMode(m_eMode, m_strIv) && m_pSource != nullptr && m_llSourceSize > 0
             ? 1
             : 0;
}

int64_t JvxDecEncDataBase::CalcEncodedSizeForInput(int64_t length) const {
  return ts::EncodedSize(m_eMode, m_uBlockSize, length);
}

int JvxDecEncDataBase::AESGCM_IncCounter(uint32_t step) {
  return ts::IncCounter(m_uGcmCounter, step);
}

// ---- JvxEncAndWrite2FileStream --------------------------------------------------------------

JvxEncAndWrite2FileStream::~JvxEncAndWrite2FileStream() {
  // Has to come first: it enciphers the remaining plain text, which needs the pending buffer, the
  // chunker and the open file that are released below. A caller's handle or FILE is not closed
  // here, as the stream does not own it.
  CheckBeforeClose();
  if (m_pOwnFile != nullptr) {
    std::fclose(m_pOwnFile);
    m_pOwnFile = nullptr;
  }
  delete m_pPending;
  m_pPending = nullptr;
  delete static_cast<ts::GzipChunker*>(m_pChunker);
  m_pChunker = nullptr;
}

// Call before InitWith, since IsGood decides there whether to open a file of its own. A handle or
// FILE given here takes precedence over both paths and stays owned by the caller.
void JvxEncAndWrite2FileStream::InitFileTarget(const Jvx::FileTargetDescriptor_s& target) {
  m_strTargetPath = target.path;
  m_hCallerFile = target.hFile;
  m_pCallerFile = target.pFile;
}

int JvxEncAndWrite2FileStream::HasValidFileDescriptor() {
  return m_hCallerFile != nullptr || m_pCallerFile != nullptr || !m_strTargetPath.empty() ? 1 : 0;
}

size_t JvxEncAndWrite2FileStream::ChunkSize() const {
  return m_bCompress != 0 ? m_uCompressChunkSize : m_uBlockSize;
}

int JvxEncAndWrite2FileStream::IsGood() {
  // An own file that is already open is kept, so calling IsGood again does not truncate what has
  // been written. The target path wins over the path given to InitWith.
  if (m_hCallerFile == nullptr && m_pCallerFile == nullptr && m_pOwnFile == nullptr) {
    m_pOwnFile = Jvx::tsio::OpenWide(m_strTargetPath.empty() ? m_strPath : m_strTargetPath, "wb");
    if (m_pOwnFile == nullptr) {
      return 0;
    }
    std::fseek(m_pOwnFile, 0, SEEK_SET);
  }
  if (m_pPending == nullptr) {
    // FillTheBuffer leaves less than one chunk pending, so this capacity keeps its append from
    // being cut short.
    const size_t capacity = m_bCompress != 0 ? size_t{4} * m_uCompressChunkSize
                                             : size_t{4} * m_uMaxEncodedChunk + m_uBlockSize;
    m_pPending = new (std::nothrow) JvxFixSizeBuffer(capacity);
    // The object can exist while its byte array could not be allocated. Such a buffer is thrown
    // away, so a non-null m_pPending means a usable one.
    if (m_pPending != nullptr && m_pPending->IsGood() == 0) {
      delete m_pPending;
      m_pPending = nullptr;
    }
  }
  return m_pPending != nullptr ? 1 : 0;
}

size_t JvxEncAndWrite2FileStream::Write(const char* pData, size_t cb, int encrypt, int from_start) {
  // Unenciphered bytes go straight to the target and do not pass through the pending buffer, so
  // text still waiting there is written after them. from_start matters only on this path.
  if (encrypt == 0) {
    return WriteWithoutEncryption(from_start, pData, cb);
  }
  if (m_pPending == nullptr || pData == nullptr || cb == 0) {
    return cb;
  }
  const size_t chunkSize = ChunkSize();
  size_t pos = 0;
  bool anyWritten = false;
  CStringA chunk;
  // Each pass takes one full chunk until the rest is too small and is kept. With a chunk size of
  // 1024, 300 bytes pending and 2000 new ones, the first chunk takes 724 new bytes, the second
  // 1024, and 252 stay pending.
  while (FillTheBuffer(pData, cb, chunkSize, pos, chunk) == 0) {
    if (ProcessDataBlock(chunk) != 0) {
      anyWritten = true;
    }
  }
  if (anyWritten) {
    // Asked for once after the loop, not per chunk, and still subject to the time limit in
    // TryFlushLogFile.
    TryFlushLogFile(1, 0);
  }
  return cb;
}

int JvxEncAndWrite2FileStream::FillTheBuffer(const char* pData,
                                             size_t cb,
                                             size_t chunkSize,
                                             size_t& pos,
                                             CStringA& chunk) {
  const size_t pending = m_pPending->LeftDataSize();
  const size_t rest = pos < cb ? cb - pos : 0;
  // Returns 1 when no full chunk is left and the rest has been stored. A chunk size of zero is
  // caught here too, as the loop in Write would otherwise never end.
  if (chunkSize == 0 || pending + rest < chunkSize) {
    m_pPending->MergeToLeft();
    m_pPending->AppendFromData(pData + pos, rest);
    pos = cb;
    return 1;
  }
  std::string& out = chunk.GetData();
  // The pending bytes are older, so they go first. They number less than a chunk, which keeps the
  // subtraction for take from wrapping.
  out.assign(m_pPending->ReadPtr(), pending);
  m_pPending->Reset();
  const size_t take = chunkSize - pending;
  out.append(pData + pos, take);
  pos += take;
  return 0;
}

int JvxEncAndWrite2FileStream::ProcessDataBlock(const CStringA& chunk) {
  return m_bCompress != 0 ? ProcessDataBlock_CompressAndEncrypt(chunk)
                          : ProcessDataBlock_EncryptOnly(chunk);
}

int JvxEncAndWrite2FileStream::ProcessDataBlock_CompressAndEncrypt(const CStringA& chunk) {
  // The gzip call and the block head both hold 32-bit lengths.
  if (m_pCryptoUtil == nullptr || chunk.empty() || chunk.size() > UINT32_MAX) {
    return 0;
  }
  // Created on the first chunk and kept for later ones. If it cannot be allocated, the crypto
  // utility's own gzip does the work.
  if (m_pChunker == nullptr) {
    m_pChunker = new (std::nothrow) ts::GzipChunker();
  }
  CStringA packed;
  if (m_pChunker != nullptr) {
    if (!static_cast<ts::GzipChunker*>(m_pChunker)
             ->Compress(chunk.c_str(), chunk.size(), packed.GetData())) {
      return 0;
    }
  } else {
    unsigned char* pPacked = nullptr;
    uint32_t cbPacked = 0;
    const int ok =
        m_pCryptoUtil->GZIP_Compress(reinterpret_cast<const unsigned char*>(chunk.c_str()),
                                     static_cast<uint32_t>(chunk.size()), pPacked, cbPacked);
    if (ok != 0 && pPacked != nullptr) {
      packed.GetData().assign(reinterpret_cast<const char*>(pPacked), cbPacked);
    }
    // Freed whenever a pointer came back, even if the call reported failure; the bytes were copied
    // into packed beforehand.
    if (pPacked != nullptr) {
      m_pCryptoUtil->GZIP_FreeBuff(pPacked, cbPacked);
    }
    if (packed.empty()) {
      return 0;
    }
  }

  CStringA cipher;
  // Compression has to come before enciphering, because enciphered bytes hardly shrink. The mode
  // is CBC whatever m_eMode says, and FillDecryptBuff_DecAndUncompress does the same, so change
  // both together.
  if (m_pCryptoUtil->AES256_Encode_1(packed, m_strKey, m_strIv, cipher, 0,
                                     Jvx::ENCRYPT_ALG_AES256_CBC) == 0 ||
      cipher.size() > UINT32_MAX) {
    return 0;
  }
  char head[ts::kBlockHeadSize];
  // The packed size differs from chunk to chunk, so the reader cannot work out where a block ends.
  // The head stores the enciphered length and must come directly before the bytes it counts.
  ts::StoreBlockHead(head, static_cast<uint32_t>(cipher.size()));
  DoWriteFile(head, sizeof(head));
  DoWriteFile(cipher.c_str(), cipher.size());
  return 1;
}

int JvxEncAndWrite2FileStream::ProcessDataBlock_EncryptOnly(const CStringA& chunk) {
  if (m_pCryptoUtil == nullptr || chunk.empty()) {
    return 0;
  }
  CStringA cipher;
  if (m_pCryptoUtil->AES256_Encode_1(chunk, m_strKey, m_strIv, cipher, 0,
                                     Jvx::ENCRYPT_ALG_AES256_CBC) == 0) {
    return 0;
  }
  // No head is written here. FillDecryptBuff_DecOnly finds the borders by cutting the file into
  // pieces of m_uMaxEncodedChunk, so only the last piece may be shorter.
  DoWriteFile(cipher.c_str(), cipher.size());
  return 1;
}

void JvxEncAndWrite2FileStream::DoWriteFile(const char* pBytes, size_t cb) {
  if (pBytes == nullptr || cb == 0) {
    return;
  }
  // IsGood opens an own file only when the caller gave no target, so at most one kind is normally
  // in use. FlushTarget picks in the same order and must keep doing so.
  if (FILE* f = m_pOwnFile != nullptr ? m_pOwnFile : m_pCallerFile) {
    std::fwrite(pBytes, 1, cb, f);
  } else if (m_hCallerFile != nullptr) {
    Jvx::tsio::WriteHandle(m_hCallerFile, pBytes, cb);
  }
}

void JvxEncAndWrite2FileStream::FlushTarget() {
  if (FILE* f = m_pOwnFile != nullptr ? m_pOwnFile : m_pCallerFile) {
    std::fflush(f);
  } else if (m_hCallerFile != nullptr) {
    Jvx::tsio::FlushHandle(m_hCallerFile);
  }
}

void JvxEncAndWrite2FileStream::TryFlushLogFile(int flag, int force) {
  if (flag == 0) {
    return;
  }
  if (force == 0) {
    const Jvx::Time now = Jvx::Time::Now();
    // Limits flushing to about once in 3 seconds: after a flush at second 10, a call at 12 returns
    // early and one at 13 flushes. A zero m_tLastFlush means no timed flush has happened yet, so
    // the first call goes through. Forced flushes leave the time untouched.
    if (m_tLastFlush.ToInternalValue() != 0 && (now - m_tLastFlush).InSeconds() < 3) {
      return;
    }
    m_tLastFlush = now;
  }
  FlushTarget();
}

size_t JvxEncAndWrite2FileStream::WriteWithoutEncryption(int from_start,
                                                         const char* pData,
                                                         size_t cb) {
  FILE* f = m_pOwnFile != nullptr ? m_pOwnFile : m_pCallerFile;
  const bool haveData = pData != nullptr && cb != 0;
  if (f != nullptr) {
    // Rewinds even when there is no data. Existing bytes are overwritten, not moved, and later
    // writes to this FILE continue from the new position.
    if (from_start != 0) {
      std::fseek(f, 0, SEEK_SET);
    }
    if (haveData) {
      std::fwrite(pData, 1, cb, f);
    }
  } else if (m_hCallerFile != nullptr) {
    if (from_start != 0 && haveData) {
      Jvx::tsio::WriteHandleAtStart(m_hCallerFile, pData, cb);
    } else if (from_start != 0) {
      Jvx::tsio::SeekHandleToStart(m_hCallerFile);
    } else if (haveData) {
      Jvx::tsio::WriteHandle(m_hCallerFile, pData, cb);
    }
  }
  // Raw writes are flushed at once, without the time limit that enciphered chunks get.
  FlushTarget();
  return cb;
}

// Writes out a remainder shorter than a chunk. In an uncompressed stream that piece has no length
// head, so call this only when no more data will follow.
void JvxEncAndWrite2FileStream::ForceFlush() {
  CheckBeforeClose();
}

void JvxEncAndWrite2FileStream::CheckBeforeClose() {
  if (m_pPending == nullptr) {
    return;
  }
  const size_t pending = m_pPending->LeftDataSize();
  if (pending == 0 || pending > ChunkSize()) {
    return;
  }
  m_pPending->MergeToLeft();
  // A remainder below 16 bytes, the AES block size, is lengthened with the tail marker: 15 bytes
  // get it, 16 do not. Readers therefore see the marker at the end of the deciphered text.
  // MergeToLeft above makes the room for it.
  if (pending < 16) {
    m_pPending->AppendFromData(kJvxLogTailMarker, kJvxLogTailMarkerSize);
  }
  const CStringA chunk(m_pPending->ReadPtr(), m_pPending->LeftDataSize());
  // Emptied before the chunk is processed, so a ForceFlush followed by destruction does not write
  // the same text twice.
  m_pPending->Reset();
  if (ProcessDataBlock(chunk) != 0) {
    TryFlushLogFile(1, 1);
  }
}

// ---- JvxReadFileAndDecStream ----------------------------------------------------------------

JvxReadFileAndDecStream::~JvxReadFileAndDecStream() {
  if (m_pFile != nullptr) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
  }
  delete m_pOutBuf;
  delete m_pInBuf;
  m_pOutBuf = m_pInBuf = nullptr;
}

int JvxReadFileAndDecStream::IsGood() {
  if (m_pFile == nullptr) {
    m_pFile = Jvx::tsio::OpenWide(m_strPath, "rb");
    if (m_pFile == nullptr) {
      return 0;
    }
    // Taken once at opening. FillDecryptBuff_DecOnly relies on it to recognise the shorter last
    // piece.
    m_cbFileSize = static_cast<size_t>(Jvx::tsio::PathFileSize(m_strPath));
  }
  if (m_pInBuf == nullptr) {
    m_pInBuf = ts::NewBuffer(size_t{8} * m_uBlockSize);
  }
  if (m_pOutBuf == nullptr) {
    m_pOutBuf = ts::NewBuffer(m_uBlockSize + size_t{8} * m_uMaxEncodedChunk);
  }
  return m_pInBuf != nullptr && m_pOutBuf != nullptr ? 1 : 0;
}

void JvxReadFileAndDecStream::UpdatePassword(const CStringA& password, int compressed) {
  if (password.empty() || m_pCryptoUtil == nullptr) {
    return;
  }
  Jvx::CSensitiveStringA key, digest;
  // The key is the digest of the password and the IV the first 16 bytes of the digest of that key,
  // so the password alone yields both. Both digests are made before either member changes; on
  // failure the old pair stays in force.
  if (m_pCryptoUtil->DoSha256(password, key) == 0 || m_pCryptoUtil->DoSha256(key, digest) == 0) {
    return;
  }
  m_strKey = key;
  m_strIv.GetData().assign(digest.GetCData(), 0, 16);
  if (compressed != 0) {
    // Replacing the buffers drops whatever they hold, so switch before the first deciphering Read.
    // If an allocation fails, the null pointer is caught by the check in Read.
    m_bCompress = 1;
    m_uCompressChunkSize = std::max<uint32_t>(ts::kReaderCompressChunk, m_uBlockSize);
    delete m_pOutBuf;
    delete m_pInBuf;
    m_pOutBuf = ts::NewBuffer(m_uCompressChunkSize);
    // Room for a head and the body of a chunk that did not compress at all.
    m_pInBuf = ts::NewBuffer(ts::MaxBlockOnDisk(m_uCompressChunkSize));
  }
}

size_t JvxReadFileAndDecStream::Read(char* pBuffer, size_t cb, int decrypt) {
  if (decrypt == 0) {
    if (m_pFile == nullptr || pBuffer == nullptr || cb == 0) {
      return 0;
    }
    // Raw reads move the same file position and the same m_cbRead as deciphering reads, which
    // keeps the remaining-size sum in FillDecryptBuff_DecOnly right when a plain header is read
    // first.
    const size_t n = std::fread(pBuffer, 1, cb, m_pFile);
    m_cbRead += n;
    return n;
  }
  if (m_pOutBuf == nullptr || m_pInBuf == nullptr || (pBuffer == nullptr && cb != 0)) {
    return kJvxStreamErrorSize;
  }
  // Leftovers from the last refill are served first. A short copy has emptied m_pOutBuf, so the
  // refill below starts with all its room. There is one refill per call, so a result below cb does
  // not by itself mean the end of the file.
  const size_t copied = m_pOutBuf->ReadTo(pBuffer, cb);
  if (copied == cb) {
    return copied;
  }
  if (FillDecryptBuff_ReadFile() == 0) {
    return kJvxStreamErrorSize;
  }
  const int ok = m_bCompress != 0 ? FillDecryptBuff_DecAndUncompress() : FillDecryptBuff_DecOnly();
  if (ok == 0) {
    return kJvxStreamErrorSize;
  }
  return copied + m_pOutBuf->ReadTo(pBuffer + copied, cb - copied);
}

int JvxReadFileAndDecStream::FillDecryptBuff_ReadFile() {
  if (m_bEof != 0) {
    return 1;
  }
  if (m_pFile == nullptr || m_pInBuf == nullptr) {
    return 0;
  }
  // Without this, bytes already consumed would keep their space and the append could find no room
  // behind a partial block.
  m_pInBuf->MergeToLeft();
  const size_t n = m_pInBuf->AppendFromFile(m_pFile);
  if (n == 0) {
    // Reading nothing is fine at the end of the file or when the buffer is already full; otherwise
    // it is a read error. The last bytes usually arrive with a short but non-zero count, so m_bEof
    // is set one call later.
    if (std::feof(m_pFile)) {
      m_bEof = 1;
    } else if (m_pInBuf->LeftBufferSize() != 0) {
      return 0;
    }
  }
  m_cbRead += n;
  return 1;
}

int JvxReadFileAndDecStream::FillDecryptBuff_DecAndUncompress() {
  for (;;) {
    const size_t unread = m_pInBuf->LeftDataSize();
    // A block can unpack to a full compression chunk, so none is started with less room than that.
    // The unread blocks wait in the input buffer for the next Read.
    if (m_pOutBuf->LeftBufferSize() < m_uCompressChunkSize) {
      return 1;
    }
    if (unread < ts::kBlockHeadSize) {
      // A few bytes at the very end are a cut-off head, not the end of the text.
      return unread != 0 && m_bEof != 0 ? 0 : 1;
    }
    uint32_t cbData = 0;
    if (!ts::LoadBlockHead(m_pInBuf->ReadPtr(), cbData)) {
      return 0;
    }
    m_pInBuf->Consume(ts::kBlockHeadSize);
    // A block longer than the whole input buffer could never be gathered, so such a length is
    // refused before any more is read.
    if (cbData > m_pInBuf->Capacity()) {
      return 0;
    }
    if (m_pInBuf->LeftDataSize() < cbData && FillDecryptBuff_ReadFile() == 0) {
      return 0;
    }
    // One refill is enough: it packs the unread bytes to the front and the length fits the
    // capacity. If the block is still incomplete, the file ends inside it.
    if (m_pInBuf->LeftDataSize() < cbData) {
      return 0;
    }
    const CStringA cipher(m_pInBuf->ReadPtr(), cbData);
    m_pInBuf->Consume(cbData);
    CStringA packed;
    if (m_pCryptoUtil->AES256_Decode(cipher, m_strKey, m_strIv, packed, 0,
                                     Jvx::ENCRYPT_ALG_AES256_CBC) == 0 ||
        packed.size() > UINT32_MAX) {
      return 0;
    }
    unsigned char* pText = nullptr;
    uint32_t cbText = 0;
    if (m_pCryptoUtil->GZIP_Decompress(reinterpret_cast<const unsigned char*>(packed.c_str()),
                                       static_cast<uint32_t>(packed.size()), pText, cbText) != 0) {
      // Text that does not fit would be lost: no writer makes such a block, so it is corrupt.
      const bool fits = cbText <= m_pOutBuf->LeftBufferSize();
      if (fits) {
        m_pOutBuf->AppendFromData(reinterpret_cast<const char*>(pText), cbText);
      }
      // Released before fits is acted on, so the error return does not leak the buffer.
      m_pCryptoUtil->GZIP_FreeBuff(pText, cbText);
      if (!fits) {
        return 0;
      }
    }
  }
}

int JvxReadFileAndDecStream::FillDecryptBuff_DecOnly() {
  for (;;) {
    const size_t unread = m_pInBuf->LeftDataSize();
    // Counts what is still in the file plus what is buffered. With 5000 bytes in the file, 4096
    // read and 96 unread, 904 + 96 = 1000 remain. If the reads have passed the recorded size, only
    // the buffered bytes count.
    const size_t remaining = m_cbFileSize >= m_cbRead ? m_cbFileSize - m_cbRead + unread : unread;
    if (remaining == 0) {
      return 1;
    }
    const size_t next = std::min<size_t>(m_uMaxEncodedChunk, remaining);
    // Not an error: the piece is incomplete and waits for the next refill. At the end of the file
    // next shrinks to what remains, so the short last piece still passes.
    if (unread < next) {
      return 1;
    }
    const CStringA cipher(m_pInBuf->ReadPtr(), next);
    m_pInBuf->Consume(next);
    CStringA plain;
    // The cipher bytes are already consumed, so text that does not fit could not be produced
    // again; it counts as failure.
    if (m_pCryptoUtil->AES256_Decode(cipher, m_strKey, m_strIv, plain, 0,
                                     Jvx::ENCRYPT_ALG_AES256_CBC) == 0 ||
        plain.size() > m_pOutBuf->LeftBufferSize()) {
      return 0;
    }
    m_pOutBuf->AppendFromData(plain.c_str(), plain.size());
  }
}
