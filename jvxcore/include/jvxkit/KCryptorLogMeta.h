#pragma once
// The text header of an encrypted troubleshooting log and the 12-byte head of its blocks.
//
// A log file is: header length N (u32 LE), N bytes of header text, then blocks of
// head (magic 0x08130828, version 0, head length 12, data length; all LE) + AES-256-CBC body.
// The header's lines, each ended by "\n": "ReceiverVersion:", "CipheredPassword:",
// "CipherSignature:", "LoggerInfo:", optionally "FileInfo:", "ClientVersion:1.0.0",
// "ProductType:WIN<suffix>", "End".

#include <cstdint>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace kcryptor {

struct MetaData_s {
  Jvx::CStringA receiverVersion;
  Jvx::CStringA cipheredPassword;
  Jvx::CStringA cipherSignature;
  Jvx::CStringA loggerInfo;
  uint32_t fileInfo = 0;
};

// The receiver version this library writes: "CSV30" in SDK log mode, "V30" otherwise.
JVXCORE_API Jvx::CStringA CurrentReceiverVersion();
// "CSV20" in SDK log mode, "V20" otherwise.
JVXCORE_API Jvx::CStringA PreviousReceiverVersion();
// The current version, or any version starting with 'D', 'P' or 'G'. Asks the mode each time.
JVXCORE_API bool IsNewStyleReceiverVersion(const Jvx::CStringA& version);

// Clears header and writes the header text; always 1.
JVXCORE_API int ComposeLogMetaInfo(Jvx::CStringA& header,
                                   const Jvx::CStringA& receiverVersion,
                                   const Jvx::CStringA& cipheredPassword,
                                   const Jvx::CStringA& cipherSignature,
                                   const Jvx::CStringA& loggerInfo,
                                   uint32_t fileInfo);
// Assigns the fields it finds (the others keep their values); 1 when the four texts end up
// non-empty.
JVXCORE_API int ParseLogMetaData(const Jvx::CStringA& header, MetaData_s& meta);
// The file-info value enciphered for the receiver version (new style: base64 of a GCM record
// keyed with SHA-256 of the ciphered password, 60 characters).
JVXCORE_API int EncryptLogFileInfo(uint32_t fileInfo,
                                   const Jvx::CStringA& cipheredPassword,
                                   Jvx::CStringA& out,
                                   const Jvx::CStringA& receiverVersion);
// The value is written only on success.
JVXCORE_API int DecryptLogFileInfo(const Jvx::CStringA& text,
                                   const Jvx::CStringA& cipheredPassword,
                                   uint32_t& fileInfo,
                                   const Jvx::CStringA& receiverVersion);

}  // namespace kcryptor

class JVXCORE_API JvxCompressEncBlockHead {
 public:
  static constexpr uint32_t kMagic = 0x08130828;
  static constexpr uint16_t kHeadLen = 12;

  JvxCompressEncBlockHead() = default;
  JvxCompressEncBlockHead(const JvxCompressEncBlockHead&) = default;
  JvxCompressEncBlockHead& operator=(const JvxCompressEncBlockHead&) = default;
  ~JvxCompressEncBlockHead() = default;

  // Only version 0 is accepted; anything else gives 0 and changes nothing.
  int InitWith(uint16_t version, uint32_t dataLen);
  // A new 12-byte array (release it with FreeWrittenBytes); 0 and null unless the version is 0.
  int WriteToBytes(unsigned char*& pBytes, uint32_t& cb) const;
  static void FreeWrittenBytes(unsigned char* pBytes, uint32_t cb);
  // Loads the fields from the first 12 bytes (even invalid ones); 1 when they form a valid head.
  // Fewer than 12 bytes give 0 and change nothing.
  int FeedWith(const unsigned char* pBytes, uint32_t cb);

  uint32_t GetMagic() const { return m_uMagic; }
  uint16_t GetVersion() const { return m_uVersion; }
  uint16_t GetHeadLen() const { return m_uHeadLen; }
  uint32_t GetDataLen() const { return m_uDataLen; }

 private:
  uint32_t m_uMagic = kMagic;
  uint16_t m_uVersion = 0xFFFF;
  uint16_t m_uHeadLen = kHeadLen;
  uint32_t m_uDataLen = 0;
};
