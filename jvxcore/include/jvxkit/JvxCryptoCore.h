#pragma once
// The byte-level cryptography under JvxCryptoUtil: digests, HMAC, base64, AES in the layouts the
// facade writes, key pairs and the signed key exchange. Byte strings are std::string used as byte
// containers; every function returns false on failure and then leaves its outputs unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "jvxcore_export.h"

namespace Jvx::crypto {

// Fixed sizes of the record layouts.
inline constexpr size_t kSha256Size = 32;
inline constexpr size_t kGcmIvSize = 12;
inline constexpr size_t kGcmTagSize = 16;
inline constexpr size_t kGcmFramedOverhead = 35;  // L, IV(12), E(2), N(4), tag(16)
inline constexpr size_t kGcmPlainOverhead = 28;   // IV(12), tag(16)
inline constexpr size_t kPrefixSize = 8;

// Random bytes from OpenSSL's CSPRNG; false when it cannot deliver.
JVXCORE_API bool RandomBytes(void* pOut, size_t cb);

JVXCORE_API bool Sha256(std::string_view data, std::string& out);
// HMAC-SHA-256 with any key length; the caller checks the lengths its interface requires.
JVXCORE_API bool HmacSha256(std::string_view key, std::string_view data, std::string& out);
// Lower-case hex of a file's SHA-256, read in 32768-byte pieces. pfnCancel (may be null) runs
// before each non-empty piece; nonzero cancels. Returns false on any failure or cancel.
JVXCORE_API bool Sha256File(const std::string& nativePath,
                            std::string& hexOut,
                            int (*pfnCancel)(void*),
                            void* pUser);

// Standard base64 (RFC 4648, padded, no line breaks).
JVXCORE_API std::string Base64Encode(std::string_view bytes);
// Decodes standard base64 whose length is a multiple of 4 (at least 4 characters).
JVXCORE_API bool Base64Decode(std::string_view text, std::string& out);

// AES-CBC with PKCS#7 padding; the key is 16 (AES-128) or 32 (AES-256) bytes, the IV 16 bytes.
JVXCORE_API bool AesCbcEncrypt(std::string_view plain,
                               std::string_view key,
                               std::string_view iv,
                               std::string& out);
JVXCORE_API bool AesCbcDecrypt(std::string_view cipher,
                               std::string_view key,
                               std::string_view iv,
                               std::string& out);

// AES-256-GCM, no additional data, 16-byte tag. The key is 32 bytes; the IV 12 to 16 bytes.
JVXCORE_API bool GcmSeal(std::string_view plain,
                         std::string_view key,
                         std::string_view iv,
                         std::string& cipher,
                         std::string& tag);
JVXCORE_API bool GcmOpen(std::string_view cipher,
                         std::string_view key,
                         std::string_view iv,
                         std::string_view tag,
                         std::string& plain);

// Framed record: L(1) IV(L) E(2, LE) extra(E) N(4, LE) cipher(N) tag(16). Written with L = 12 and
// E = 0; read with L 12..16, E 0..32, N >= 1; bytes after the tag are ignored.
JVXCORE_API bool GcmFramedWrite(std::string_view plain,
                                std::string_view key,
                                std::string_view iv,
                                std::string& record);
JVXCORE_API bool GcmFramedRead(std::string_view record, std::string_view key, std::string& plain);
// Plain record: IV(12) cipher tag(16).
JVXCORE_API bool GcmPlainWrite(std::string_view plain,
                               std::string_view key,
                               std::string_view iv,
                               std::string& record);
JVXCORE_API bool GcmPlainRead(std::string_view record, std::string_view key, std::string& plain);

// Eight characters of base64 text of fresh random bytes, put in front of a plain text.
JVXCORE_API bool RandomPrefix(std::string& out);

// Per-stream key: HMAC-SHA-256(key, label || LE32(index + 9)); key of 32 bytes, label 1..128.
JVXCORE_API bool StreamKey(std::string_view key,
                           std::string_view label,
                           uint32_t index,
                           std::string& out);

// Identifiers for logs: the local part of an address cut to three characters, other texts cut in
// the middle.
JVXCORE_API std::u16string MaskSensitiveInfo(std::u16string_view text);

// Public-key side. alg: 1 = EC on P-521, 2 = RSA.
//   RSA: public key DER SubjectPublicKeyInfo, private key DER PKCS#1.
//   EC:  public key the 133-byte uncompressed point, private key DER SEC1 ECPrivateKey.
inline constexpr int kAlgEc = 1;
inline constexpr int kAlgRsa = 2;
JVXCORE_API bool GenerateKeyPair(int alg, int rsaBits, std::string& pub, std::string& priv);
// RSAES-OAEP with SHA-1 and MGF1-SHA-1, no label.
JVXCORE_API bool RsaOaepEncrypt(std::string_view data, std::string_view pubDer, std::string& out);
JVXCORE_API bool RsaOaepDecrypt(std::string_view cipher,
                                std::string_view privDer,
                                std::string& out);
// Encrypts data for the peer and signs SHA-256 of the cipher with the own key (RSA: OAEP and
// PKCS#1 v1.5; EC: ECDH -> AES-256-CBC with key = secret[0..32), IV = secret[32..48), ECDSA).
JVXCORE_API bool ExchangeRequest(int alg,
                                 std::string_view ownPriv,
                                 std::string_view peerPub,
                                 std::string_view data,
                                 std::string& cipher,
                                 std::string& signature);
// Verifies the peer's signature over SHA-256 of the cipher, then decrypts.
JVXCORE_API bool ExchangeResponse(int alg,
                                  std::string_view ownPriv,
                                  std::string_view peerPub,
                                  std::string_view cipher,
                                  std::string_view signature,
                                  std::string& data);
// PEM EC (P-521) keys to the session's byte forms.
JVXCORE_API bool EcPublicPemToPoint(const std::string& pem, std::string& point);
JVXCORE_API bool EcPrivatePemToDer(const std::string& pem, std::string& der);

// Overwrites the bytes of a secret before its memory goes.
JVXCORE_API void Cleanse(std::string& s);

}  // namespace Jvx::crypto
