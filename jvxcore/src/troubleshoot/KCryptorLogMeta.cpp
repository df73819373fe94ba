/*
 * Builds and reads the text header of an encrypted log, and the small binary head of a compressed
 * and encrypted block. ComposeLogMetaInfo writes "key:value" lines in a fixed order and
 * ParseLogMetaData walks them in that same order. The file info, a 32-bit number, is turned into
 * eight letters and enciphered under a key derived from the ciphered password in the same header.
 * The receiver version picks the cipher, so writer and reader must agree on it.
 */
#include "jvxkit/KCryptorLogMeta.h"

#include <new>
#include <string>

#include "jvx_troubleshoot_settings.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "troubleshoot/StreamCommon.h"
#include "troubleshoot/TsLogBridge.h"

using Jvx::CStringA;

namespace kcryptor {

namespace {

// Writer and parser share these keys. The colon is part of each key, so a value starts right
// behind it.
constexpr const char* kKeyReceiverVersion = "ReceiverVersion:";
constexpr const char* kKeyCipheredPassword = "CipheredPassword:";
constexpr const char* kKeyCipherSignature = "CipherSignature:";
constexpr const char* kKeyLoggerInfo = "LoggerInfo:";
constexpr const char* kKeyFileInfo = "FileInfo:";

// The password of the old-style file-info cipher: the build's secret text, then the ciphered
// password.
CStringA OldStylePassword(const CStringA& cipheredPassword) {
  return CStringA(std::string(JVX_TS_FILEINFO_SECRET) + cipheredPassword.GetCData());
}

// Takes four bits per letter, lowest first, as 'a' to 'p'. For 0x1F the first letter is 'p' (15),
// the second 'b' (1) and the rest 'a', giving "pbaaaaaa". The fixed length of eight keeps the size
// of the text independent of the number, which matters when a header is later rewritten in place.
std::string Letters(uint32_t value) {
  std::string s(8, 'a');
  for (int i = 0; i < 8; ++i) {
    s[i] = static_cast<char>('a' + ((value >> (4 * i)) & 0xF));
  }
  return s;
}

// Reverses Letters: "pbaaaaaa" gives 15 | (1 << 4) = 31. The output is set only after all eight
// letters have passed the range check.
bool ParseLetters(const std::string& s, uint32_t& value) {
  if (s.size() != 8) {
    return false;
  }
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    if (s[i] < 'a' || s[i] > 'p') {
      return false;
    }
    v |= static_cast<uint32_t>(s[i] - 'a') << (4 * i);
  }
  value = v;
  return true;
}

// One "key value\n" step of the parser from pos; false when parsing stops.
bool FindValue(const std::string& text, const char* key, size_t& pos, std::string& value) {
  if (pos >= text.size()) {
    return false;
  }
  const size_t at = text.find(key, pos);
  if (at == std::string::npos) {
    return false;
  }
  const size_t keyEnd = at + std::char_traits<char>::length(key);
  if (keyEnd + 1 >= text.size()) {
    return false;
  }
  const size_t nl = text.find('\n', keyEnd + 1);
  if (nl == std::string::npos) {
    return false;
  }
  value.assign(text, keyEnd, nl - keyEnd);
  // Moving past the newline means a key is looked for only after the previous one, so order
  // matters, while unknown lines in between are skipped. With "LoggerInfo:ab\n" and pos 0, the key
  // ends at 11, the newline is at 13, the value is "ab" and pos becomes 14.
  pos = nl + 1;
  return true;
}

}  // namespace

CStringA CurrentReceiverVersion() {
  return CStringA(Jvx::tslog::IsSdkLogMode() ? "CSV30" : "V30");
}

CStringA PreviousReceiverVersion() {
  return CStringA(Jvx::tslog::IsSdkLogMode() ? "CSV20" : "V20");
}

// The current version depends on the log mode, so "V30" counts as new style only outside SDK mode.
// Otherwise the first letter decides, and an empty version is old style.
bool IsNewStyleReceiverVersion(const CStringA& version) {
  if (version.GetCData() == CurrentReceiverVersion().GetCData()) {
    return true;
  }
  const char first = version.empty() ? '\0' : version.GetCData()[0];
  return first == 'D' || first == 'P' || first == 'G';
}

// The header must not be the same object as one of the inputs, because it is cleared before they
// are read. If the file info cannot be enciphered its line is left out and the result is still 1,
// so a caller that replaces a header in place has to compare lengths.
int ComposeLogMetaInfo(CStringA& header,
                       const CStringA& receiverVersion,
                       const CStringA& cipheredPassword,
                       const CStringA& cipherSignature,
                       const CStringA& loggerInfo,
                       uint32_t fileInfo) {
  std::string& h = header.GetData();
  h.clear();
  h.append(kKeyReceiverVersion).append(receiverVersion.GetCData()).push_back('\n');
  h.append(kKeyCipheredPassword).append(cipheredPassword.GetCData()).push_back('\n');
  h.append(kKeyCipherSignature).append(cipherSignature.GetCData()).push_back('\n');
  h.append(kKeyLoggerInfo).append(loggerInfo.GetCData()).push_back('\n');
  if (IsNewStyleReceiverVersion(receiverVersion)) {
    CStringA info;
    EncryptLogFileInfo(fileInfo, cipheredPassword, info, receiverVersion);
    if (!info.empty()) {
      h.append(kKeyFileInfo).append(info.GetCData()).push_back('\n');
    }
  }
  h.append("ClientVersion:1.0.0\n");
  h.append("ProductType:WIN").append(Jvx::tslog::ProductTypeSuffix()).push_back('\n');
  h.append("End\n");
  return 1;
}

// Returns 1 when the four main fields are non-empty; the file info is optional and a failure to
// decipher it is not reported. The result is judged from meta itself, so pass a fresh one, or
// values left from an earlier parse count as found.
int ParseLogMetaData(const CStringA& header, MetaData_s& meta) {
  const std::string& text = header.GetCData();
  if (text.empty()) {
    return 0;
  }
  struct Field {
    const char* key;
    CStringA& target;
  };
  const Field fields[] = {{kKeyReceiverVersion, meta.receiverVersion},
                          {kKeyCipheredPassword, meta.cipheredPassword},
                          {kKeyCipherSignature, meta.cipherSignature},
                          {kKeyLoggerInfo, meta.loggerInfo}};
  size_t pos = 0;
  bool allFound = true;
  std::string value;
  for (const Field& f : fields) {
    if (!FindValue(text, f.key, pos, value)) {
      allFound = false;
      break;
    }
    f.target.GetData() = value;
  }
  // The previous version is let in as well: ComposeLogMetaInfo writes no file info for it, but a
  // header that has one is read with the old-style cipher.
  if (allFound && (meta.receiverVersion.GetCData() == PreviousReceiverVersion().GetCData() ||
                   IsNewStyleReceiverVersion(meta.receiverVersion))) {
    if (FindValue(text, kKeyFileInfo, pos, value)) {
      DecryptLogFileInfo(CStringA(value), meta.cipheredPassword, meta.fileInfo,
                         meta.receiverVersion);
    }
  }
  return !meta.receiverVersion.empty() && !meta.cipheredPassword.empty() &&
                 !meta.cipherSignature.empty() && !meta.loggerInfo.empty()
             ? 1
             : 0;
}

// New style enciphers the letters with AES-256-GCM under the SHA-256 of the ciphered password and
// writes the record as hex, which keeps it on one header line. The iv is not handed back, as
// DecryptLogFileInfo works from the record and key alone. In this branch, out is set only when
// every step succeeds.
int EncryptLogFileInfo(uint32_t fileInfo,
                       const CStringA& cipheredPassword,
                       CStringA& out,
                       const CStringA& receiverVersion) {
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  const CStringA letters(Letters(fileInfo));
  if (IsNewStyleReceiverVersion(receiverVersion)) {
    Jvx::CSensitiveStringA key;
    CStringA record, iv, text;
    if (util.DoSha256(cipheredPassword, key) == 0 ||
        util.AES256_Encode(letters, key, record, iv, 0, Jvx::ENCRYPT_ALG_AES256_GCM) == 0 ||
        util.DoHex(record, text) == 0) {
      return 0;
    }
    out = text;
    return 1;
  }
  return util.ToviWebGeneralEncode(OldStylePassword(cipheredPassword), letters, out);
}

int DecryptLogFileInfo(const CStringA& text,
                       const CStringA& cipheredPassword,
                       uint32_t& fileInfo,
                       const CStringA& receiverVersion) {
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  CStringA plain;
  if (IsNewStyleReceiverVersion(receiverVersion)) {
    Jvx::CSensitiveStringA key;
    CStringA record;
    if (util.HexToBin(text, record) == 0 || util.DoSha256(cipheredPassword, key) == 0 ||
        util.AES256_Decode(record, key, CStringA(), plain, 0, Jvx::ENCRYPT_ALG_AES256_GCM) == 0) {
      return 0;
    }
  } else if (util.ToviWebGeneralDecode(OldStylePassword(cipheredPassword), text, plain) == 0) {
    return 0;
  }
  // Deciphered text counts only if it is exactly eight letters from 'a' to 'p'; otherwise fileInfo
  // keeps its old value.
  return ParseLetters(plain.GetCData(), fileInfo) ? 1 : 0;
}

}  // namespace kcryptor

// ---- JvxCompressEncBlockHead ----------------------------------------------------------------

int JvxCompressEncBlockHead::InitWith(uint16_t version, uint32_t dataLen) {
  // Version 0 is the only layout known here; any other leaves the object unchanged.
  if (version != 0) {
    return 0;
  }
  m_uVersion = 0;
  m_uHeadLen = kHeadLen;
  m_uDataLen = dataLen;
  return 1;
}

// Lays out 12 bytes, little-endian: magic at 0, version at 4, head length at 6, data length at 8.
// A data length of 300 is stored as 2C 01 00 00. The caller owns the buffer and returns it through
// FreeWrittenBytes; on failure pBytes is null and cb is not set.
int JvxCompressEncBlockHead::WriteToBytes(unsigned char*& pBytes, uint32_t& cb) const {
  pBytes = nullptr;
  if (m_uVersion != 0) {
    return 0;
  }
  auto* p = new (std::nothrow) unsigned char[kHeadLen];
  if (p == nullptr) {
    return 0;
  }
  char* c = reinterpret_cast<char*>(p);
  Jvx::tsstream::PutLe32(c, m_uMagic);
  Jvx::tsstream::PutLe16(c + 4, m_uVersion);
  Jvx::tsstream::PutLe16(c + 6, m_uHeadLen);
  Jvx::tsstream::PutLe32(c + 8, m_uDataLen);
  pBytes = p;
  cb = kHeadLen;
  return 1;
}

// Must match the new[] in WriteToBytes; a null pointer is allowed and the size is not used.
void JvxCompressEncBlockHead::FreeWrittenBytes(unsigned char* pBytes, uint32_t) {
  delete[] pBytes;
}

// Short input leaves the object unchanged, but a head that fails the final check has already
// overwritten the fields, so use them only after a result of 1. Bytes beyond the head are ignored,
// and the data length is not compared with cb.
int JvxCompressEncBlockHead::FeedWith(const unsigned char* pBytes, uint32_t cb) {
  if (pBytes == nullptr || cb < kHeadLen) {
    return 0;
  }
  const char* c = reinterpret_cast<const char*>(pBytes);
  m_uMagic = Jvx::tsstream::GetLe32(c);
  m_uVersion = Jvx::tsstream::GetLe16(c + 4);
  m_uHeadLen = Jvx::tsstream::GetLe16(c + 6);
  m_uDataLen = Jvx::tsstream::GetLe32(c + 8);
  return m_uMagic == kMagic && m_uVersion == 0 && m_uHeadLen == kHeadLen ? 1 : 0;
}
