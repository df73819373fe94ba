/*
 * Turns calls on string objects and raw buffers into calls on the jc, zip and gzip functions and
 * reports the outcome as 1 or 0, a bool or a pointer that is null on failure. The AES methods
 * check sizes first, then cut key and IV to the length the cipher takes. The password methods are
 * built on the digest and AES-128 methods, and the stream factories hash a password into key and
 * IV before creating a heap object the caller must give back. A large group of methods does no
 * work and returns 0, null or an empty string.
 */
#include "jvxkit/JvxCryptoUtil.h"

#include <openssl/crypto.h>

#include <climits>
#include <cstring>
#include <new>

#include <win/utf.h>

#include "jvxkit/JvxCryptoCore.h"
#include "jvxkit/JvxEncDecFileStream.h"
#include "jvxkit/JvxZip.h"

namespace jc = Jvx::crypto;
using Jvx::CStringA;
using Jvx::CStringW;

namespace Jvx {

// OPENSSL_cleanse is used because a plain memset on memory that is not read again may be dropped
// by the optimizer. A null pointer or zero length is accepted and does nothing.
void JvxSecureZero(void* p, size_t n) {
  if (p != nullptr && n != 0) {
    OPENSSL_cleanse(p, n);
  }
}

}  // namespace Jvx

namespace {

// The view borrows the string's bytes, so the string must outlive it and must not be changed while
// it is in use.
std::string_view V(const CStringA& s) {
  return s.GetCData();
}

// A working copy of secret bytes, cleared when it goes.
struct Secret {
  std::string s;
  Secret() = default;
  explicit Secret(std::string_view v) : s(v) {}
  ~Secret() { jc::Cleanse(s); }
  // A copy would be a second buffer with the same secret, so copying is ruled out; functions fill
  // a Secret through a reference instead.
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
};

// Data with the optional eight-character random prefix in front.
bool PrefixedPlain(std::string_view data, int prefix, Secret& plain) {
  // Old content goes first because RandomPrefix and append build the result in this string. Any
  // nonzero prefix value switches the prefix on; the number itself is not used.
  plain.s.clear();
  if (prefix != 0) {
    // Without random bytes there is no prefix worth the name: the operation fails.
    if (!jc::RandomPrefix(plain.s)) {
      return false;
    }
  }
  plain.s.append(data);
  return true;
}

// Fills a local string and swaps it in only on success, so a failed random source leaves out as it
// was and never half filled.
bool RandomString(size_t cb, std::string& out) {
  std::string s(cb, '\0');
  if (!jc::RandomBytes(s.data(), s.size())) {
    return false;
  }
  out.swap(s);
  return true;
}

// GUID text (no braces, upper case) of 16 bytes in the order their digits appear in the text.
std::u16string GuidText(const unsigned char* b) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::u16string s;
  for (int i = 0; i < 16; ++i) {
    // Dashes go in front of bytes 4, 6, 8 and 10, which gives digit groups of 8, 4, 4, 4 and 12. A
    // byte 0x3F becomes the characters 3 and F.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      s.push_back(u'-');
    }
    s.push_back(static_cast<char16_t>(kDigits[b[i] >> 4]));
    s.push_back(static_cast<char16_t>(kDigits[b[i] & 0x0F]));
  }
  return s;
}

// Reads the text form GuidText writes, in either letter case and with or without braces: 38
// characters with them, 36 without. Bytes are stored in the order of their digits, with no
// swapping of the first three groups. On failure b may already be partly filled, so its content
// counts only when the result is true.
bool ParseGuid(std::u16string_view text, unsigned char* b) {
  if (text.size() == 38 && text.front() == u'{' && text.back() == u'}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36) {
    return false;
  }
  // The loop consumes 16 * 2 digits and 4 dashes, which is exactly the 36 characters checked
  // above, so pos cannot run past the text.
  size_t pos = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (text[pos++] != u'-') {
        return false;
      }
    }
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char16_t ch = text[pos++];
      int d = ch >= u'0' && ch <= u'9'   ? ch - u'0'
              : ch >= u'a' && ch <= u'f' ? ch - u'a' + 10
              : ch >= u'A' && ch <= u'F' ? ch - u'A' + 10
                                         : -1;
      if (d < 0) {
        return false;
      }
      // The first digit is the high half: for "3f" v goes from 3 to 3 * 16 + 15 = 63.
      v = v * 16 + d;
    }
    b[i] = static_cast<unsigned char>(v);
  }
  return true;
}

JvxCryptoUtil g_cryptoUtil;

}  // namespace

JvxCryptoUtil::JvxCryptoUtil() = default;
// Copying takes nothing from the source: the base is default constructed, and assignment below
// leaves the target as it is. A data member added to the class would not be copied unless both are
// changed.
JvxCryptoUtil::JvxCryptoUtil(const JvxCryptoUtil&) : Jvx::IToviCryptoUtil() {}
JvxCryptoUtil& JvxCryptoUtil::operator=(const JvxCryptoUtil&) {
  return *this;
}
JvxCryptoUtil::~JvxCryptoUtil() = default;

// Hands out the one shared instance by reference. The caller does not own it and must not delete
// it.
JvxCryptoUtil& Jvx::GetProcessCryptoUtil() {
  return g_cryptoUtil;
}

// ---- Operations this facade does not provide ------------------------------------------------

int JvxCryptoUtil::Base64Encoding(const CStringA&, uint32_t, CStringA&, uint32_t&) {
  // The outputs keep whatever the caller had in them, so the return value is the only signal. The
  // same holds for the other bodies in this section that return 0.
  return 0;
}
// UUIDToBase64BinGUID calls this overload and returns its result. A body that reports success must
// hand out a new[] buffer with zero-terminated text, because that caller reads up to the zero and
// releases with delete[].
int JvxCryptoUtil::Base64Encoding(const unsigned char*, uint32_t, unsigned char*&, uint32_t&) {
  return 0;
}
int JvxCryptoUtil::Base64Decoding(const CStringA&, uint32_t, CStringA&, uint32_t&) {
  return 0;
}
// Base64BinGUIDToUUID calls this overload and releases the bytes with delete[], so a body that
// reports success has to allocate them with new[].
int JvxCryptoUtil::Base64Decoding(const unsigned char*, uint32_t, unsigned char*&, uint32_t&) {
  return 0;
}
int JvxCryptoUtil::Base64DecodingEx(const CStringA&, uint32_t, CStringA&, uint32_t&) {
  return 0;
}
int JvxCryptoUtil::Base64DecodingEx(const unsigned char*, uint32_t, unsigned char*&, uint32_t&) {
  return 0;
}
int JvxCryptoUtil::Base64DecodingWithoutFiller(const unsigned char*,
                                               uint32_t,
                                               unsigned char*&,
                                               uint32_t&) {
  return 0;
}
// There is nothing to release, as the bodies above hand out no buffer.
void JvxCryptoUtil::FreeEncodingBuff(unsigned char*) {}
int JvxCryptoUtil::URLEncode(const CStringA&, CStringA&) {
  return 0;
}
int JvxCryptoUtil::URLDecode(const CStringA&, CStringA&, int) {
  return 0;
}
int JvxCryptoUtil::ToviEncode(const CStringA&, CStringA&, ToviEncodeMode) {
  return 0;
}
int JvxCryptoUtil::ToviDecode(const CStringA&, CStringA&, ToviEncodeMode) {
  return 0;
}
int JvxCryptoUtil::ToviDecodeSensitive(const CStringA&, Jvx::CSensitiveStringA&) {
  return 0;
}
// Null stands for "no archive"; the Zip_ methods that take a handle ignore it and return 0 or do
// nothing.
void* JvxCryptoUtil::Zip_Create(const CStringW&, const CStringW&) {
  return nullptr;
}
int JvxCryptoUtil::Zip_Add(void*, const CStringW&, const CStringW&) {
  return 0;
}
int JvxCryptoUtil::Zip_Add(void*, const CStringW&) {
  return 0;
}
int JvxCryptoUtil::Zip_AddFolder(void*, const CStringW&) {
  return 0;
}
void JvxCryptoUtil::Zip_Close(void*) {}
std::string JvxCryptoUtil::b64_encode_url(const std::string&) {
  return std::string();
}
int JvxCryptoUtil::RandB64(CStringA&, uint32_t) {
  return 0;
}
int JvxCryptoUtil::DCSSafeB64Encode(const CStringA&, CStringA&) {
  return 0;
}
int JvxCryptoUtil::DCSSafeB64Decode(const CStringA&, CStringA&) {
  return 0;
}
int JvxCryptoUtil::SignData(const CStringA&, const CStringA&, EncryptAlgorithm, CStringA&) {
  return 0;
}
int JvxCryptoUtil::VerifyData(const CStringA&, const CStringA&, const CStringA&, EncryptAlgorithm) {
  return 0;
}
// No certificate check exists here, so nothing verifies: 0, never a nonzero "true".
int JvxCryptoUtil::VerifySignature(const CStringA&,
                                   const CStringA&,
                                   const CStringA&,
                                   const CStringA&) {
  return 0;
}
int JvxCryptoUtil::GenerateCertSignRequest(EncryptAlgorithm,
                                           const CStringA&,
                                           const CStringA&,
                                           CStringA&,
                                           CStringA&) {
  return 0;
}
int JvxCryptoUtil::SignCertificate(const CStringA&,
                                   const CStringA&,
                                   const CStringA&,
                                   const CStringA&,
                                   CStringA&) {
  return 0;
}
int JvxCryptoUtil::SignCertificateWithIssuer(const CStringA&,
                                             const CStringA&,
                                             const CStringA&,
                                             const CStringA&,
                                             CStringA&) {
  return 0;
}
int JvxCryptoUtil::UserCertStore_Init(EncryptAlgorithm, const std::vector<std::string>&) {
  return 0;
}
int JvxCryptoUtil::UserCertStore_Clean() {
  return 0;
}
int JvxCryptoUtil::UserCertStore_InitCerts(const CStringA&,
                                           const CStringA&,
                                           const CStringA&,
                                           int&) {
  return 0;
}
int JvxCryptoUtil::UserCertStore_ExchangeKey_HandleRequest(const CStringA&,
                                                           const CStringA&,
                                                           CStringA&) {
  return 0;
}
int JvxCryptoUtil::UserCertStore_ExchangeKey_HandleRequest(const CStringA&,
                                                           const CStringA&,
                                                           const CStringA&,
                                                           CStringA&,
                                                           CStringA&,
                                                           CStringA&) {
  return 0;
}
int JvxCryptoUtil::UserCertStore_ExchangeKey_HandleResponse(const CStringA&,
                                                            const CStringA&,
                                                            CStringA&) {
  return 0;
}
int JvxCryptoUtil::UserCertStore_ExchangeKey_HandleResponse(const CStringA&,
                                                            const CStringA&,
                                                            const CStringA&,
                                                            const CStringA&,
                                                            CStringA&,
                                                            CStringA&) {
  return 0;
}
int JvxCryptoUtil::UserCertStore_CalculateSharedSecret(const CStringA&,
                                                       const CStringA&,
                                                       CStringA&) {
  return 0;
}

// ---- Digests, HMAC, base64 ------------------------------------------------------------------

int JvxCryptoUtil::DoSha256(const unsigned char* pData, uint32_t cb, CStringA& digest) {
  // Empty input is refused, although SHA-256 is defined for it, so callers get 0 and not the
  // digest of nothing.
  if (pData == nullptr || cb == 0) {
    return 0;
  }
  return jc::Sha256(std::string_view(reinterpret_cast<const char*>(pData), cb), digest.GetData())
             ? 1
             : 0;
}

int JvxCryptoUtil::DoSha256(const CStringA& data, CStringA& digest) {
  // The size limit keeps this overload in line with the raw one, whose length is a uint32_t.
  if (data.empty() || data.size() > UINT32_MAX) {
    return 0;
  }
  return jc::Sha256(V(data), digest.GetData()) ? 1 : 0;
}

// Runs the interactive version without a cancel callback or user pointer.
int JvxCryptoUtil::DoSha256File(const CStringW& path, CStringW& hexDigest) {
  return DoSha256FileInteractive(path, hexDigest, nullptr, nullptr);
}

int JvxCryptoUtil::DoSha256FileInteractive(const CStringW& path,
                                           CStringW& hexDigest,
                                           PFN_CANCEL pfnCancel,
                                           void* pUser) {
  std::string hex;
  if (path.empty() || !jc::Sha256File(jvxwin::NativePath(path.GetCData()), hex, pfnCancel, pUser)) {
    return 0;
  }
  // Hex digits are ASCII, so widening each char to a UTF-16 unit is a full conversion. hexDigest
  // is written only after the whole file has been hashed.
  hexDigest.GetData().assign(hex.begin(), hex.end());
  return 1;
}

// Going by the code, the text form is base64 and not hexadecimal. HexToBin is the way back, and
// the password methods and DeriveStreamKey use this pair for their text.
int JvxCryptoUtil::DoHex(const CStringA& bytes, CStringA& text) {
  if (bytes.empty()) {
    return 0;
  }
  text.GetData() = jc::Base64Encode(V(bytes));
  return 1;
}

int JvxCryptoUtil::HexToBin(const CStringA& text, CStringA& bytes) {
  return jc::Base64Decode(V(text), bytes.GetData()) ? 1 : 0;
}

// The key must be exactly 32 bytes and the data not empty. On failure mac is still filled with 32
// zero bytes, so its length tells nothing; check the result before using it.
bool JvxCryptoUtil::HmacSha256(const CStringA& key, const CStringA& data, CStringA& mac) {
  if (key.size() == 32 && !data.empty() && jc::HmacSha256(V(key), V(data), mac.GetData())) {
    return true;
  }
  mac.GetData().assign(32, '\0');
  return false;
}

bool JvxCryptoUtil::HmacSha256(const unsigned char* pKey,
                               uint32_t cbKey,
                               const unsigned char* pData,
                               uint32_t cbData,
                               unsigned char* pMac,
                               uint32_t* pcbMac) {
  // *pcbMac goes in as the room at pMac and comes out as the bytes written, so it must be set to
  // at least 32 before the call. On a refusal neither is changed.
  if (pKey == nullptr || pData == nullptr || pMac == nullptr || pcbMac == nullptr || cbKey != 32 ||
      cbData == 0 || *pcbMac < 32) {
    return false;
  }
  std::string mac;
  if (!jc::HmacSha256(std::string_view(reinterpret_cast<const char*>(pKey), cbKey),
                      std::string_view(reinterpret_cast<const char*>(pData), cbData), mac)) {
    return false;
  }
  std::memcpy(pMac, mac.data(), mac.size());
  *pcbMac = static_cast<uint32_t>(mac.size());
  jc::Cleanse(mac);
  return *pcbMac == 32;
}

// Derives a key for one label and index from pKey. The output length must equal the key length,
// and anything but a 32-byte result is refused before pOut is written. The Secret clears the
// working copy on each way out.
bool JvxCryptoUtil::AESGCM_GetStreamKey(const unsigned char* pKey,
                                        uint32_t cbKey,
                                        const unsigned char* pLabel,
                                        uint32_t cbLabel,
                                        uint32_t index,
                                        unsigned char* pOut,
                                        uint32_t cbOut) {
  if (pKey == nullptr || pLabel == nullptr || pOut == nullptr || cbOut != cbKey) {
    return false;
  }
  Secret out;
  if (!jc::StreamKey(std::string_view(reinterpret_cast<const char*>(pKey), cbKey),
                     std::string_view(reinterpret_cast<const char*>(pLabel), cbLabel), index,
                     out.s) ||
      out.s.size() != 32) {
    return false;
  }
  std::memcpy(pOut, out.s.data(), out.s.size());
  return true;
}

// Needs at least 16 decoded bytes and uses the first 16; further bytes are ignored. The digits
// follow the byte order of the data, as in ParseGuid, so the two conversions agree. uuid is left
// alone when the result is 0.
int JvxCryptoUtil::Base64BinGUIDToUUID(const CStringW& base64, CStringW& uuid) {
  if (base64.empty()) {
    return 0;
  }
  // Base64Decoding works on bytes, so the UTF-16 text is narrowed to UTF-8 first; base64
  // characters are ASCII and take one byte each.
  const std::string text = jvxwin::Utf16ToUtf8(base64.GetCData());
  unsigned char* pBytes = nullptr;
  uint32_t cb = 0;
  if (Base64Decoding(reinterpret_cast<const unsigned char*>(text.data()),
                     static_cast<uint32_t>(text.size()), pBytes, cb) == 0) {
    return 0;
  }
  int result = 0;
  if (pBytes != nullptr && cb >= 16) {
    uuid.GetData() = GuidText(pBytes);
    result = 1;
  }
  // The buffer belongs to this method once decoding has succeeded, and is released also when it
  // was too short for a GUID.
  delete[] pBytes;
  return result;
}

int JvxCryptoUtil::UUIDToBase64BinGUID(const CStringW& uuid, CStringW& base64) {
  unsigned char bytes[16];
  if (uuid.empty() || !ParseGuid(uuid.GetCData(), bytes)) {
    return 0;
  }
  unsigned char* pText = nullptr;
  uint32_t cb = 0;
  int result = Base64Encoding(bytes, sizeof(bytes), pText, cb);
  if (result != 0 && pText != nullptr) {
    // The length in cb is not used here: the text is read up to its zero byte, so the encoder's
    // buffer has to be zero-terminated.
    std::string text(reinterpret_cast<const char*>(pText));
    base64.GetData().assign(text.begin(), text.end());
  }
  delete[] pText;
  return result;
}

CStringW JvxCryptoUtil::MaskSensitiveInfo(const CStringW& text) {
  return CStringW(jc::MaskSensitiveInfo(text.GetCData()));
}

// ---- Symmetric ciphers and keys -------------------------------------------------------------

int JvxCryptoUtil::GenerateAES256Key(CStringA& key) {
  return RandomString(32, key.GetData()) ? 1 : 0;
}

// The IV is the SHA-256 digest of the key, so it is 32 bytes long; the CBC methods take the first
// 16. The digest is made before the swap, because afterwards k holds the caller's old key, which
// is then wiped.
int JvxCryptoUtil::GenerateAES256KeyAndIv(CStringA& key, CStringA& iv) {
  Secret k;
  std::string digest;
  if (!RandomString(32, k.s) || !jc::Sha256(k.s, digest)) {
    return 0;
  }
  key.GetData().swap(k.s);
  iv.GetData().swap(digest);
  return 1;
}

// Makes a fresh random IV and returns it through iv, whichever mode is chosen. Only the CBC method
// acts on prefix: the GCM one ignores it and the _3RD one does not receive it. A mode outside the
// three gives 0.
int JvxCryptoUtil::AES256_Encode(const CStringA& data,
                                 const CStringA& key,
                                 CStringA& cipher,
                                 CStringA& iv,
                                 int prefix,
                                 Jvx::EncryptAlg mode) {
  switch (mode) {
    case Jvx::ENCRYPT_ALG_AES256_CBC:
      return Imp_AES256_Encode(data, key, cipher, iv, prefix);
    case Jvx::ENCRYPT_ALG_AES256_GCM:
      return Imp_AES256_GCM_Encode(data, key, cipher, iv, prefix);
    case Jvx::ENCRYPT_ALG_AES256_GCM_3RD:
      return Imp_AES256_GCM_Encode_3rd(data, key, cipher, iv);
  }
  return 0;
}

int JvxCryptoUtil::AES256_Encode_1(const CStringA& data,
                                   const CStringA& key,
                                   const CStringA& iv,
                                   CStringA& cipher,
                                   int prefix,
                                   Jvx::EncryptAlg mode) {
  switch (mode) {
    case Jvx::ENCRYPT_ALG_AES256_CBC:
      return Imp_AES256_Encode_1(data, key, iv, cipher, prefix);
    case Jvx::ENCRYPT_ALG_AES256_GCM:
      return Imp_AES256_GCM_Encode_1(data, key, iv, cipher, prefix);
    // No variant with a caller's IV exists for this mode, so it ends in 0.
    case Jvx::ENCRYPT_ALG_AES256_GCM_3RD:
      break;
  }
  return 0;
}

// The mode must be the one used for encrypting, and for CBC the prefix flag must match too;
// otherwise the random characters stay in front of the data or real data is cut off. The iv
// matters for CBC only.
int JvxCryptoUtil::AES256_Decode(const CStringA& cipher,
                                 const CStringA& key,
                                 const CStringA& iv,
                                 CStringA& data,
                                 int prefix,
                                 Jvx::EncryptAlg mode) {
  switch (mode) {
    case Jvx::ENCRYPT_ALG_AES256_CBC:
      return Imp_AES256_Decode(cipher, key, iv, data, prefix);
    case Jvx::ENCRYPT_ALG_AES256_GCM:
      return Imp_AES256_GCM_Decode(cipher, key, iv, data, prefix);
    case Jvx::ENCRYPT_ALG_AES256_GCM_3RD:
      return Imp_AES256_GCM_Decode_3rd(cipher, key, iv, data);
  }
  return 0;
}

// Handles CBC and GCM in one body, and the prefix applies to both. The working copy of the plain
// text lives in a Secret, so it is wiped on success and on failure.
int JvxCryptoUtil::AES256_Encode_1_Sensitive(const Jvx::CSensitiveStringA& data,
                                             const CStringA& key,
                                             const CStringA& iv,
                                             CStringA& cipher,
                                             int prefix,
                                             Jvx::EncryptAlg mode) {
  if ((mode != Jvx::ENCRYPT_ALG_AES256_CBC && mode != Jvx::ENCRYPT_ALG_AES256_GCM) ||
      data.empty() || key.empty() || iv.empty() || key.size() < 32) {
    return 0;
  }
  // With the prefix the data is text: up to its first zero byte.
  std::string_view bytes = V(data);
  // For the five bytes a, b, zero, c, d the prefixed form encrypts only "ab", while without a
  // prefix all five bytes are encrypted.
  if (prefix != 0) {
    bytes = bytes.substr(0, std::strlen(data.c_str()));
  }
  Secret plain;
  if (!PrefixedPlain(bytes, prefix, plain)) {
    return 0;
  }
  const std::string_view k = V(key).substr(0, 32);
  // CBC accepts a longer IV and uses its first 16 bytes, which fits a 32-byte digest; GCM wants
  // exactly kGcmIvSize and does not cut.
  if (mode == Jvx::ENCRYPT_ALG_AES256_CBC) {
    return iv.size() >= 16 && jc::AesCbcEncrypt(plain.s, k, V(iv).substr(0, 16), cipher.GetData())
               ? 1
               : 0;
  }
  return iv.size() == jc::kGcmIvSize && jc::GcmFramedWrite(plain.s, k, V(iv), cipher.GetData()) ? 1
                                                                                                : 0;
}

// The IV is drawn first, since the cipher depends on it, and is handed to the caller only after
// encryption has succeeded. Keys longer than 32 bytes are accepted, and only the first 32 count.
int JvxCryptoUtil::Imp_AES256_Encode(const CStringA& data,
                                     const CStringA& key,
                                     CStringA& cipher,
                                     CStringA& iv,
                                     int prefix) {
  std::string newIv;
  Secret plain;
  if (data.empty() || key.size() < 32 || !RandomString(16, newIv) ||
      !PrefixedPlain(V(data), prefix, plain) ||
      !jc::AesCbcEncrypt(plain.s, V(key).substr(0, 32), newIv, cipher.GetData())) {
    return 0;
  }
  iv.GetData().swap(newIv);
  return 1;
}

// As Imp_AES256_Encode, but with the caller's IV. Decoding needs the same first 16 IV bytes.
int JvxCryptoUtil::Imp_AES256_Encode_1(const CStringA& data,
                                       const CStringA& key,
                                       const CStringA& iv,
                                       CStringA& cipher,
                                       int prefix) {
  Secret plain;
  if (data.empty() || key.size() < 32 || iv.size() < 16 || !PrefixedPlain(V(data), prefix, plain)) {
    return 0;
  }
  return jc::AesCbcEncrypt(plain.s, V(key).substr(0, 32), V(iv).substr(0, 16), cipher.GetData())
             ? 1
             : 0;
}

// Decrypts into a Secret first, so data is not touched when the cipher or its padding is refused,
// and a prefix never reaches the caller's string.
int JvxCryptoUtil::Imp_AES256_Decode(const CStringA& cipher,
                                     const CStringA& key,
                                     const CStringA& iv,
                                     CStringA& data,
                                     int prefix) {
  Secret plain;
  if (cipher.empty() || key.size() < 32 || iv.size() < 16 ||
      !jc::AesCbcDecrypt(V(cipher), V(key).substr(0, 32), V(iv).substr(0, 16), plain.s)) {
    return 0;
  }
  // Plain text no longer than the prefix is returned whole. With eight prefix characters, 11
  // decrypted bytes give the last 3, while 8 bytes come back unchanged.
  if (prefix != 0 && plain.s.size() > jc::kPrefixSize) {
    // With a string and a position, assign takes everything from that position to the end, not
    // that many leading characters.
    data.GetData().assign(plain.s, jc::kPrefixSize);
  } else {
    data.GetData().swap(plain.s);
  }
  return 1;
}

// The caller picks the IV and must not use it twice with the same key, as GCM loses its protection
// then. The last argument is the prefix flag, which is ignored: the data is encrypted as it is.
int JvxCryptoUtil::Imp_AES256_GCM_Encode_1(const CStringA& data,
                                           const CStringA& key,
                                           const CStringA& iv,
                                           CStringA& cipher,
                                           int) {
  if (data.empty() || key.size() < 32 || iv.size() != jc::kGcmIvSize) {
    return 0;
  }
  return jc::GcmFramedWrite(V(data), V(key).substr(0, 32), V(iv), cipher.GetData()) ? 1 : 0;
}

// The IV argument is ignored. GcmFramedRead receives only cipher and key, so the IV it works with
// has to come from the framed cipher itself.
int JvxCryptoUtil::Imp_AES256_GCM_Decode(const CStringA& cipher,
                                         const CStringA& key,
                                         const CStringA&,
                                         CStringA& data,
                                         int) {
  if (cipher.empty() || key.size() < 32) {
    return 0;
  }
  return jc::GcmFramedRead(V(cipher), V(key).substr(0, 32), data.GetData()) ? 1 : 0;
}

// Draws a new IV for each call and returns it beside the cipher, though Imp_AES256_GCM_Decode does
// not ask for it.
int JvxCryptoUtil::Imp_AES256_GCM_Encode(const CStringA& data,
                                         const CStringA& key,
                                         CStringA& cipher,
                                         CStringA& iv,
                                         int) {
  std::string newIv;
  if (data.empty() || key.size() < 32 || !RandomString(jc::kGcmIvSize, newIv) ||
      !jc::GcmFramedWrite(V(data), V(key).substr(0, 32), newIv, cipher.GetData())) {
    return 0;
  }
  iv.GetData().swap(newIv);
  return 1;
}

// Differs from Imp_AES256_GCM_Encode in the output layout: GcmPlainWrite pairs with GcmPlainRead,
// GcmFramedWrite with GcmFramedRead. Cipher text must go back through the decoder of its own pair.
int JvxCryptoUtil::Imp_AES256_GCM_Encode_3rd(const CStringA& data,
                                             const CStringA& key,
                                             CStringA& cipher,
                                             CStringA& iv) {
  std::string newIv;
  if (data.empty() || key.size() < 32 || !RandomString(jc::kGcmIvSize, newIv) ||
      !jc::GcmPlainWrite(V(data), V(key).substr(0, 32), newIv, cipher.GetData())) {
    return 0;
  }
  iv.GetData().swap(newIv);
  return 1;
}

int JvxCryptoUtil::Imp_AES256_GCM_Decode_3rd(const CStringA& cipher,
                                             const CStringA& key,
                                             const CStringA&,
                                             CStringA& data) {
  if (cipher.empty() || key.size() < 32) {
    return 0;
  }
  return jc::GcmPlainRead(V(cipher), V(key).substr(0, 32), data.GetData()) ? 1 : 0;
}

// AES-128 takes the first 16 bytes of key and IV; shorter ones are refused.
int JvxCryptoUtil::AES128_EncodeSensitive(const Jvx::CSensitiveStringA& data,
                                          const CStringA& key,
                                          const CStringA& iv,
                                          CStringA& cipher) {
  if (data.empty() || key.size() < 16 || iv.size() < 16) {
    return 0;
  }
  // The same function serves AES-256 above; here the 16-byte key view is what makes it AES-128.
  return jc::AesCbcEncrypt(V(data), V(key).substr(0, 16), V(iv).substr(0, 16), cipher.GetData())
             ? 1
             : 0;
}

int JvxCryptoUtil::AES128_Encode(const CStringA& data,
                                 const CStringA& key,
                                 const CStringA& iv,
                                 CStringA& cipher) {
  if (data.empty() || key.size() < 16 || iv.size() < 16) {
    return 0;
  }
  return jc::AesCbcEncrypt(V(data), V(key).substr(0, 16), V(iv).substr(0, 16), cipher.GetData())
             ? 1
             : 0;
}

// Key and IV are cut exactly as in AES128_Encode, so a longer key or IV, such as a 32-byte digest,
// works as long as both sides pass the same first 16 bytes.
int JvxCryptoUtil::AES128_Decode(const CStringA& cipher,
                                 const CStringA& key,
                                 const CStringA& iv,
                                 CStringA& data) {
  if (cipher.empty() || key.size() < 16 || iv.size() < 16) {
    return 0;
  }
  return jc::AesCbcDecrypt(V(cipher), V(key).substr(0, 16), V(iv).substr(0, 16), data.GetData())
             ? 1
             : 0;
}

// The key is the SHA-256 of the password and the IV the SHA-256 of that key; AES-128 uses the
// first 16 bytes of each. Nothing random goes in, so the same password and text give the same
// result, and the decoder needs only the password.
int JvxCryptoUtil::ToviWebGeneralEncode(const CStringA& password,
                                        const CStringA& text,
                                        CStringA& out) {
  // Clearing comes before the checks, so failures up to the cipher step leave out empty. It also
  // means out must not be the same object as password or text, which would then be empty and
  // refused.
  out.clear();
  if (password.empty() || text.empty()) {
    return 0;
  }
  Jvx::CSensitiveStringA k, v;
  CStringA cipher;
  if (DoSha256(password, k) == 0 || DoSha256(k, v) == 0 || AES128_Encode(text, k, v, cipher) == 0) {
    return 0;
  }
  return DoHex(cipher, out);
}

// Rebuilds key and IV from the password just as ToviWebGeneralEncode does; any change to that
// derivation has to be made in both. The text must be the base64 form DoHex produces.
int JvxCryptoUtil::ToviWebGeneralDecode(const CStringA& password,
                                        const CStringA& text,
                                        CStringA& out) {
  out.clear();
  if (password.empty() || text.empty()) {
    return 0;
  }
  CStringA cipher;
  Jvx::CSensitiveStringA k, v;
  if (HexToBin(text, cipher) == 0 || DoSha256(password, k) == 0 || DoSha256(k, v) == 0) {
    return 0;
  }
  return AES128_Decode(cipher, k, v, out);
}

// Shared by both stream factories, so a file written with a password can be read with the same
// one. The key is the full 32-byte digest of the password; the IV is the first 16 bytes of the
// digest of that key, passed on as base64 text.
int JvxCryptoUtil::DeriveStreamKey(const CStringA& password, CStringA& key, CStringA& ivText) {
  // A password needs at least 33 bytes; one of exactly 32 is refused.
  if (password.size() <= 32) {
    return 0;
  }
  Jvx::CSensitiveStringA k, digest;
  if (DoSha256(password, k) == 0 || DoSha256(k, digest) == 0) {
    return 0;
  }
  CStringA iv(digest.GetCData().substr(0, 16));
  if (DoHex(iv, ivText) == 0) {
    return 0;
  }
  // The key is handed over last, so it stays unchanged if any step before fails.
  key.GetData().swap(k.GetData());
  return 1;
}

// The caller owns the stream returned and gives it back through FreeReadFileAndDecStream. Null
// stands for a password of 32 bytes or less, a failed derivation, lack of memory or a failed
// InitWith, without telling which.
Jvx::IToviReadFileAndDecStream* JvxCryptoUtil::MakeReadFileAndDecStream(const CStringW& path,
                                                                        const CStringA& password,
                                                                        uint32_t blockSize,
                                                                        Jvx::EncryptAlg mode,
                                                                        int flag) {
  Jvx::CSensitiveStringA key;
  CStringA ivText;
  if (DeriveStreamKey(password, key, ivText) == 0) {
    return nullptr;
  }
  auto* pStream = new (std::nothrow) JvxReadFileAndDecStream();
  if (pStream == nullptr) {
    return nullptr;
  }
  // A stream that could not be initialized is not handed out; it is deleted here, since the caller
  // gets no pointer to free.
  if (pStream->InitWith(mode, key, ivText, blockSize, this, path, flag) == 0) {
    delete pStream;
    return nullptr;
  }
  return pStream;
}

void JvxCryptoUtil::FreeReadFileAndDecStream(Jvx::IToviReadFileAndDecStream* pStream) {
  // The delete goes through the interface type, so that interface needs a virtual destructor for
  // the derived stream to be destroyed properly. Null is accepted.
  delete pStream;
}

Jvx::IToviEncAndWrite2FileStream* JvxCryptoUtil::MakeEncAndWrite2FileStream(
    const Jvx::FileTargetDescriptor_s& target,
    const CStringA& password,
    uint32_t blockSize,
    Jvx::EncryptAlg mode,
    int flag) {
  Jvx::CSensitiveStringA key;
  CStringA ivText;
  if (DeriveStreamKey(password, key, ivText) == 0) {
    return nullptr;
  }
  auto* pStream = new (std::nothrow) JvxEncAndWrite2FileStream();
  if (pStream == nullptr) {
    return nullptr;
  }
  // The full target description goes in before InitWith, which receives only its path.
  pStream->InitFileTarget(target);
  if (pStream->InitWith(mode, key, ivText, blockSize, this, target.path, flag) == 0) {
    delete pStream;
    return nullptr;
  }
  return pStream;
}

void JvxCryptoUtil::FreeEncAndWrite2FileStream(Jvx::IToviEncAndWrite2FileStream* pStream) {
  delete pStream;
}

// ---- Key pairs and the key exchange ---------------------------------------------------------

int JvxCryptoUtil::GenerateKeyPairs(EncryptAlgorithm alg,
                                    CStringA& publicKey,
                                    CStringA& privateKey,
                                    int rsaBits) {
  if (alg != ENCRYPT_ALGORITHM_EC && alg != ENCRYPT_ALGORITHM_RSA) {
    return 0;
  }
  return jc::GenerateKeyPair(alg, rsaBits, publicKey.GetData(), privateKey.GetData()) ? 1 : 0;
}

// Works for RSA alone; EC has no direct encryption here and goes through the key exchange. Data is
// limited to one block, for example 214 bytes with a 2048-bit key, so this suits keys and not
// whole files.
int JvxCryptoUtil::EncryptData(const CStringA& data,
                               const CStringA& publicKey,
                               EncryptAlgorithm alg,
                               CStringA& cipher) {
  if (alg != ENCRYPT_ALGORITHM_RSA || data.empty() || publicKey.empty()) {
    return 0;
  }
  return jc::RsaOaepEncrypt(V(data), V(publicKey), cipher.GetData()) ? 1 : 0;
}

int JvxCryptoUtil::DecryptData(const CStringA& cipher,
                               const CStringA& privateKey,
                               EncryptAlgorithm alg,
                               CStringA& data) {
  if (alg != ENCRYPT_ALGORITHM_RSA || cipher.empty() || privateKey.empty()) {
    return 0;
  }
  return jc::RsaOaepDecrypt(V(cipher), V(privateKey), data.GetData()) ? 1 : 0;
}

// The sender's half: cipher and signature must both travel to the peer, whose
// ExchangeKey_HandleResponse needs the two together.
int JvxCryptoUtil::ExchangeKey_HandleRequest(EncryptAlgorithm alg,
                                             const CStringA& ownPrivateKey,
                                             const CStringA& peerPublicKey,
                                             const CStringA& data,
                                             CStringA& cipher,
                                             CStringA& signature) {
  if (alg != ENCRYPT_ALGORITHM_EC && alg != ENCRYPT_ALGORITHM_RSA) {
    return 0;
  }
  return jc::ExchangeRequest(alg, V(ownPrivateKey), V(peerPublicKey), V(data), cipher.GetData(),
                             signature.GetData())
             ? 1
             : 0;
}

// The receiver's half, with the key roles turned round: the peer's public key checks the signature
// and the own private key decrypts. A result of 0 does not tell a bad signature from a bad key or
// cipher.
int JvxCryptoUtil::ExchangeKey_HandleResponse(EncryptAlgorithm alg,
                                              const CStringA& ownPrivateKey,
                                              const CStringA& peerPublicKey,
                                              const CStringA& cipher,
                                              const CStringA& signature,
                                              CStringA& data) {
  if (alg != ENCRYPT_ALGORITHM_EC && alg != ENCRYPT_ALGORITHM_RSA) {
    return 0;
  }
  return jc::ExchangeResponse(alg, V(ownPrivateKey), V(peerPublicKey), V(cipher), V(signature),
                              data.GetData())
             ? 1
             : 0;
}

// ---- Zip and gzip ---------------------------------------------------------------------------

int JvxCryptoUtil::ZipDecompress(const CStringW& zipPath, const CStringW& folder, int) {
  return Jvx::zip::Extract(zipPath.GetCData(), folder.GetCData()) ? 1 : 0;
}

int JvxCryptoUtil::ZipFiles(const std::vector<CStringW>& files, const CStringW& zipPath) {
  std::vector<std::u16string> paths;
  paths.reserve(files.size());
  for (const CStringW& f : files) {
    paths.push_back(f.GetCData());
  }
  return Jvx::zip::ZipFiles(paths, zipPath.GetCData()) ? 1 : 0;
}

int JvxCryptoUtil::ZipBuffers(const std::vector<std::pair<CStringW, CStringA>>& buffers,
                              const CStringW& zipPath) {
  std::vector<std::pair<std::u16string, std::string>> items;
  items.reserve(buffers.size());
  // Names and contents are copied in full before zipping starts, so memory for a second copy of
  // all buffers is needed during the call.
  for (const auto& [name, content] : buffers) {
    items.emplace_back(name.GetCData(), content.GetCData());
  }
  return Jvx::zip::ZipBuffers(items, zipPath.GetCData()) ? 1 : 0;
}

// On success the caller owns pOut and frees it with GZIP_FreeBuff. Null or empty input returns 0
// with both outputs untouched, while a later failure sets them to null and 0; start with a null
// pointer if it is to be freed in either case.
int JvxCryptoUtil::GZIP_Compress(const unsigned char* pIn,
                                 uint32_t cbIn,
                                 unsigned char*& pOut,
                                 uint32_t& cbOut) {
  if (pIn == nullptr || cbIn == 0) {
    return 0;
  }
  std::string packed;
  // The length is returned in a uint32_t, so a packed size that does not fit counts as a failure
  // instead of being cut.
  if (!Jvx::gzip::Compress(std::string_view(reinterpret_cast<const char*>(pIn), cbIn), packed) ||
      packed.size() > UINT32_MAX) {
    pOut = nullptr;
    cbOut = 0;
    return 0;
  }
  pOut = new (std::nothrow) unsigned char[packed.size()];
  if (pOut == nullptr) {
    cbOut = 0;
    return 0;
  }
  std::memcpy(pOut, packed.data(), packed.size());
  cbOut = static_cast<uint32_t>(packed.size());
  return 1;
}

// Unlike GZIP_Compress, this leaves pOut and cbOut untouched on each failure, since they are set
// only after the copy is complete.
int JvxCryptoUtil::GZIP_Decompress(const unsigned char* pIn,
                                   uint32_t cbIn,
                                   unsigned char*& pOut,
                                   uint32_t& cbOut) {
  if (pIn == nullptr || cbIn == 0) {
    return 0;
  }
  std::string plain;
  // The output is capped because a small gzip input can expand enormously; the lower of the two
  // limits also keeps the length within uint32_t.
  if (!Jvx::gzip::Decompress(std::string_view(reinterpret_cast<const char*>(pIn), cbIn), plain,
                             std::min<size_t>(Jvx::gzip::kMaxDecompressed, UINT32_MAX))) {
    return 0;
  }
  // An empty result gets a one-byte buffer and a cbOut of 0, so success comes with a non-null
  // pointer that still has to be freed.
  unsigned char* p = new (std::nothrow) unsigned char[plain.size() == 0 ? 1 : plain.size()];
  if (p == nullptr) {
    return 0;
  }
  std::memcpy(p, plain.data(), plain.size());
  pOut = p;
  cbOut = static_cast<uint32_t>(plain.size());
  return 1;
}

// Matches the new[] in both gzip methods, so buffers from malloc or another allocator must not
// come here. Null is accepted, and the size is not needed.
int JvxCryptoUtil::GZIP_FreeBuff(unsigned char* pBuff, uint32_t) {
  delete[] pBuff;
  return 1;
}
