#pragma once
// Cipher streams over files and memory blocks.
//
// JvxEncAndWrite2FileStream writes troubleshooting logs: log text is cut into chunks, each chunk
// is gzip-compressed and AES-256-CBC enciphered and written as a 12-byte block head plus body
// (compressing mode), or only enciphered and written without heads (encrypt-only mode).
// JvxReadFileAndDecStream reads such a file back: the unenciphered prefix (the header) raw, the
// rest deciphered. The streams are made and freed by JvxCryptoUtil's stream factories.
//
// JvxEncFileStream/JvxEncDataStream (pull encoders) and JvxDecFileStream/JvxDecMemStream (push
// decoders) encipher a whole file or memory block as unframed chunks in AES-256-CBC or
// AES-256-GCM; clients construct them, call InitWith and delete them.
//
// A stream is used by one thread at a time. Buffers are allocated once and never grow.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <win/types.h>

#include "jvxcore_export.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxString.h"
#include "jvxkit/JvxTime.h"

// Read results of the cipher streams: this value instead of a byte count means failure.
inline constexpr size_t kJvxStreamErrorSize = 0x10000000;

// The text that pads a last block of fewer than 16 bytes; readers pass it through.
inline constexpr char kJvxLogTailMarker[] = "==> Powered by Jvxkit base library, diagnostics team";
inline constexpr size_t kJvxLogTailMarkerSize = sizeof(kJvxLogTailMarker) - 1;
static_assert(kJvxLogTailMarkerSize == 52);

namespace Jvx {

// Where a writer puts its bytes: an already open file (handle or FILE*, never closed by the
// stream) or, with neither, a file it creates at the path.
struct FileTargetDescriptor_s {
  CStringW path;
  HANDLE hFile = nullptr;
  FILE* pFile = nullptr;
};

class JVXCORE_API IToviEncAndWrite2FileStream {
 public:
  virtual ~IToviEncAndWrite2FileStream() = default;
  // With encrypt 0 writes the bytes as they are (from_start: at offset 0); otherwise feeds
  // them to the chunker. Always gives the length.
  virtual size_t Write(const char* pData, size_t cb, int encrypt, int from_start) = 0;
  // Writes the pending text as a last, shorter block.
  virtual void ForceFlush() = 0;
};

class JVXCORE_API IToviReadFileAndDecStream {
 public:
  virtual ~IToviReadFileAndDecStream() = default;
  // Bytes delivered (0 at the end), or kJvxStreamErrorSize.
  virtual size_t Read(char* pBuffer, size_t cb, int decrypt) = 0;
  // Key and IV from the password; with compressed set, reads framed compressed blocks.
  virtual void UpdatePassword(const CStringA& password, int compressed) = 0;
};

class JVXCORE_API IToviEncFileStream {
 public:
  virtual ~IToviEncFileStream() = default;
  virtual size_t Read(char* pBuffer, size_t cb) = 0;
  virtual int64_t GetTotalSize() = 0;
  // 0 on success (only offset 0 from origin 0), 1 otherwise.
  virtual int Seek(int64_t offset, size_t origin) = 0;
};

class JVXCORE_API IToviDecFileStream {
 public:
  enum DECCode : int32_t {
    DECCODE_FINISHED = 1,        // every expected encoded byte has been consumed
    DECCODE_DECRYPT_FAILED = 2,  // a chunk did not decipher
    DECCODE_NEED_MORE_DATA = 3,  // the input ended inside a chunk; it has been buffered
  };
  virtual ~IToviDecFileStream() = default;
  virtual void Reset(size_t total) = 0;
  virtual size_t Write(char* pData, size_t cb) = 0;
  virtual DECCode DecryptData(char* pData, size_t cb, CStringA& output) = 0;
  virtual void CloseFile() = 0;
  virtual size_t GetTotalDataSize() = 0;
};

}  // namespace Jvx

// A byte buffer of fixed capacity: bytes are appended at the write position and taken from the
// read position; room before the read position comes back only with MergeToLeft.
class JVXCORE_API JvxFixSizeBuffer {
 public:
  explicit JvxFixSizeBuffer(size_t capacity);
  ~JvxFixSizeBuffer();
  JvxFixSizeBuffer(const JvxFixSizeBuffer&) = delete;
  JvxFixSizeBuffer& operator=(const JvxFixSizeBuffer&) = delete;

  int IsGood() const { return m_pData != nullptr ? 1 : 0; }
  // All or nothing fits: the free space left, or 0 (what fitted was copied) when it overflowed.
  size_t Append(const char* pData, size_t cb);
  // Copies what fits; gives the number copied.
  size_t AppendFromData(const char* pData, size_t cb);
  // One read from the file into the free space; gives the number read.
  size_t AppendFromFile(FILE* pFile);
  // Copies up to cb unread bytes out. When fewer than cb are unread they all go and the buffer
  // is emptied.
  size_t ReadTo(char* pDest, size_t cb);
  // The next n unread bytes, consumed; null when fewer are unread.
  char* InplaceRead(size_t n);
  void MergeToLeft();
  size_t LeftBufferSize() const { return m_cbCapacity - m_cbWrite; }
  size_t LeftDataSize() const { return m_cbRead < m_cbWrite ? m_cbWrite - m_cbRead : 0; }
  void Reset() { m_cbWrite = m_cbRead = 0; }

  size_t Capacity() const { return m_cbCapacity; }
  // The unread bytes (LeftDataSize of them), consumed with Consume.
  const char* ReadPtr() const { return m_pData + m_cbRead; }
  void Consume(size_t n);

 private:
  char* m_pData;
  size_t m_cbCapacity;
  size_t m_cbWrite;
  size_t m_cbRead;
};

// Settings and checks shared by the file-based cipher streams.
class JVXCORE_API JvxDecEncStreamBase {
 public:
  JvxDecEncStreamBase() = default;
  virtual ~JvxDecEncStreamBase() = default;
  JvxDecEncStreamBase(const JvxDecEncStreamBase&) = delete;
  JvxDecEncStreamBase& operator=(const JvxDecEncStreamBase&) = delete;

  virtual int IsGood() = 0;
  virtual int HasValidFileDescriptor() { return 0; }

  // Key: raw bytes (32 used). IV: in GCM 12 raw bytes, otherwise base64 text of at least 16
  // bytes. The block size is rounded up to a multiple of 32. 1 when the stream is ready.
  int InitWith(Jvx::EncryptAlg mode,
               const Jvx::CStringA& key,
               const Jvx::CStringA& iv,
               uint32_t blockSize,
               Jvx::IToviCryptoUtil* pCryptoUtil,
               const Jvx::CStringW& path,
               int compress);
  int IsGoodForBase();
  // The encoded length of a chunked cipher stream of that many plain bytes.
  int64_t CalcEncodedSizeForInput(int64_t length) const;
  // Steps the 96-bit GCM IV counter; 0 when it is exhausted.
  int AESGCM_IncCounter(uint32_t step);

  uint32_t GetBlockSize() const { return m_uBlockSize; }
  uint32_t GetMaxEncodedChunk() const { return m_uMaxEncodedChunk; }
  uint32_t GetCompressChunkSize() const { return m_uCompressChunkSize; }
  const uint32_t* GetGcmCounter() const { return m_uGcmCounter; }
  void SetGcmCounter(const uint32_t (&words)[4]);

 protected:
  Jvx::IToviCryptoUtil* m_pCryptoUtil = nullptr;
  Jvx::EncryptAlg m_eMode = Jvx::ENCRYPT_ALG_AES256_CBC;
  uint32_t m_uBlockSize = 0;
  uint32_t m_uMaxEncodedChunk = 0;
  Jvx::CSensitiveStringA m_strKey;
  Jvx::CStringA m_strIv;
  Jvx::CStringW m_strPath;
  int m_bCompress = 0;
  uint32_t m_uCompressChunkSize = 0;
  uint32_t m_uGcmCounter[4] = {0, 0, 0, 0};
};

// Settings and checks of the memory-source stream.
class JVXCORE_API JvxDecEncDataBase {
 public:
  JvxDecEncDataBase() = default;
  virtual ~JvxDecEncDataBase() = default;
  JvxDecEncDataBase(const JvxDecEncDataBase&) = delete;
  JvxDecEncDataBase& operator=(const JvxDecEncDataBase&) = delete;

  virtual int IsGood() = 0;

  // As JvxDecEncStreamBase::InitWith, with a source block (non-null, length above 0) in place of
  // the path. The block must outlive the stream.
  int InitWith(Jvx::EncryptAlg mode,
               const Jvx::CStringA& key,
               const Jvx::CStringA& iv,
               uint32_t blockSize,
               Jvx::IToviCryptoUtil* pCryptoUtil,
               const char* pSource,
               int64_t cbSource,
               int compress);
  int IsGoodForBase();
  int64_t CalcEncodedSizeForInput(int64_t length) const;
  int AESGCM_IncCounter(uint32_t step);

  uint32_t GetBlockSize() const { return m_uBlockSize; }
  uint32_t GetMaxEncodedChunk() const { return m_uMaxEncodedChunk; }
  const uint32_t* GetGcmCounter() const { return m_uGcmCounter; }

 protected:
  Jvx::IToviCryptoUtil* m_pCryptoUtil = nullptr;
  Jvx::EncryptAlg m_eMode = Jvx::ENCRYPT_ALG_AES256_CBC;
  uint32_t m_uBlockSize = 0;
  uint32_t m_uMaxEncodedChunk = 0;
  Jvx::CSensitiveStringA m_strKey;
  Jvx::CStringA m_strIv;
  const char* m_pSource = nullptr;
  int64_t m_llSourceSize = 0;
  int m_bCompress = 0;
  uint32_t m_uCompressChunkSize = 0;
  uint32_t m_uGcmCounter[4] = {0, 0, 0, 0};
};

class JVXCORE_API JvxEncAndWrite2FileStream : public JvxDecEncStreamBase,
                                              public Jvx::IToviEncAndWrite2FileStream {
 public:
  JvxEncAndWrite2FileStream() = default;
  // Writes the pending text as a last block, closes a file it opened itself.
  ~JvxEncAndWrite2FileStream() override;

  int IsGood() override;
  int HasValidFileDescriptor() override;
  virtual size_t GetTotalDataSize() { return 0; }

  void InitFileTarget(const Jvx::FileTargetDescriptor_s& target);
  size_t Write(const char* pData, size_t cb, int encrypt, int from_start) override;
  void ForceFlush() override;

  size_t WriteWithoutEncryption(int from_start, const char* pData, size_t cb);
  int ProcessDataBlock(const Jvx::CStringA& chunk);
  int ProcessDataBlock_CompressAndEncrypt(const Jvx::CStringA& chunk);
  int ProcessDataBlock_EncryptOnly(const Jvx::CStringA& chunk);
  // 0 when a whole chunk was assembled into chunk, 1 when the data ran out (the rest pending).
  int FillTheBuffer(const char* pData,
                    size_t cb,
                    size_t chunkSize,
                    size_t& pos,
                    Jvx::CStringA& chunk);
  void DoWriteFile(const char* pBytes, size_t cb);
  void TryFlushLogFile(int flag, int force);
  void CheckBeforeClose();

 private:
  size_t ChunkSize() const;
  void FlushTarget();

  FILE* m_pOwnFile = nullptr;
  Jvx::CStringW m_strTargetPath;
  HANDLE m_hCallerFile = nullptr;
  FILE* m_pCallerFile = nullptr;
  JvxFixSizeBuffer* m_pPending = nullptr;
  Jvx::Time m_tLastFlush;
  void* m_pChunker = nullptr;  // the compressor kept from chunk to chunk
};

class JVXCORE_API JvxReadFileAndDecStream : public JvxDecEncStreamBase,
                                            public Jvx::IToviReadFileAndDecStream {
 public:
  JvxReadFileAndDecStream() = default;
  ~JvxReadFileAndDecStream() override;

  int IsGood() override;
  virtual int64_t GetTotalSize() { return static_cast<int64_t>(m_cbFileSize); }

  size_t Read(char* pBuffer, size_t cb, int decrypt) override;
  void UpdatePassword(const Jvx::CStringA& password, int compressed) override;

  int FillDecryptBuff_ReadFile();
  int FillDecryptBuff_DecAndUncompress();
  int FillDecryptBuff_DecOnly();

 private:
  FILE* m_pFile = nullptr;
  int m_bEof = 0;
  size_t m_cbFileSize = 0;
  size_t m_cbRead = 0;
  JvxFixSizeBuffer* m_pOutBuf = nullptr;
  JvxFixSizeBuffer* m_pInBuf = nullptr;
};

// Pull encoder over a file: Read gives the enciphered chunks of the file at the path.
class JVXCORE_API JvxEncFileStream : public JvxDecEncStreamBase, public Jvx::IToviEncFileStream {
 public:
  JvxEncFileStream() = default;
  ~JvxEncFileStream() override;

  int IsGood() override;
  // Learns the source size (call it before the first Read); the encoded length, 0 for an empty
  // or missing file.
  int64_t GetTotalSize() override;
  size_t Read(char* pBuffer, size_t cb) override;
  int Seek(int64_t offset, size_t origin) override;

 private:
  FILE* m_pFile = nullptr;
  int m_bEof = 0;
  size_t m_cbSourceSize = 0;
  size_t m_cbRead = 0;
  JvxFixSizeBuffer* m_pOutBuf = nullptr;
  JvxFixSizeBuffer* m_pInBuf = nullptr;
};

// Pull encoder over a memory block.
class JVXCORE_API JvxEncDataStream : public JvxDecEncDataBase, public Jvx::IToviEncFileStream {
 public:
  JvxEncDataStream() = default;
  ~JvxEncDataStream() override;

  int IsGood() override;
  int64_t GetTotalSize() override;
  size_t Read(char* pBuffer, size_t cb) override;
  int Seek(int64_t offset, size_t origin) override;

 private:
  size_t m_cbTaken = 0;
  JvxFixSizeBuffer* m_pOutBuf = nullptr;
  JvxFixSizeBuffer* m_pInBuf = nullptr;
};

// Push decoder into a file (created or truncated at the path).
class JVXCORE_API JvxDecFileStream : public JvxDecEncStreamBase, public Jvx::IToviDecFileStream {
 public:
  JvxDecFileStream() = default;
  ~JvxDecFileStream() override;

  int IsGood() override;
  void Reset(size_t total) override;
  // Gives cb, or 0 when a chunk failed to decipher.
  size_t Write(char* pData, size_t cb) override;
  DECCode DecryptData(char* pData, size_t cb, Jvx::CStringA& output) override;
  void CloseFile() override;
  size_t GetTotalDataSize() override { return m_cbTotal; }

 private:
  FILE* m_pFile = nullptr;
  size_t m_cbTotal = 0;
  size_t m_cbConsumed = 0;
  JvxFixSizeBuffer* m_pInBuf = nullptr;
};

// Push decoder into a string; Write is not supported.
class JVXCORE_API JvxDecMemStream : public JvxDecEncStreamBase, public Jvx::IToviDecFileStream {
 public:
  JvxDecMemStream() = default;
  ~JvxDecMemStream() override;

  int IsGood() override;
  int HasValidFileDescriptor() override { return 1; }
  void Reset(size_t total) override;
  size_t Write(char* pData, size_t cb) override;
  DECCode DecryptData(char* pData, size_t cb, Jvx::CStringA& output) override;
  void CloseFile() override {}
  size_t GetTotalDataSize() override { return m_cbTotal; }

 private:
  size_t m_cbTotal = 0;
  size_t m_cbConsumed = 0;
  JvxFixSizeBuffer* m_pInBuf = nullptr;
};
