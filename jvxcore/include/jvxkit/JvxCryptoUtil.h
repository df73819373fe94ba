/*
 * Offers the digests, ciphers, key operations, archives and encrypted file streams of the library
 * through one object with two stacked abstract interfaces. Callers reach it by virtual slot, and
 * JvxCryptoUtil implements both interfaces. The AES-256 calls take a mode and hand the work to a
 * protected Imp_ core for that layout. Results come back through reference arguments, and the
 * return value tells whether they may be used. Buffers, archives and streams made by the library
 * must go back to it through the release call of their own family.
 */
#pragma once
// JvxCryptoUtil: the library's cryptography facade over OpenSSL 3 (AES, SHA-256, HMAC, base64,
// key pairs and the signed key exchange, masking, password-based text encryption), the file
// cipher-stream factories and the zip and gzip operations.
//
// The slot order of Jvx::IToviCryptoUtil_Old, Jvx::IToviCryptoUtil and JvxCryptoUtil is part of
// the interface other deliverables call through: append nothing in the middle. The interfaces
// have no virtual destructor; an object is destroyed as a JvxCryptoUtil.
//
// Byte data (keys, IVs, cipher texts, digests) travels in CStringA used as a byte container.
// int results are 1 for success and 0 for failure unless a comment says otherwise.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxSensitiveString.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

// Forward declarations are enough because these types appear below only as pointers and
// references. Code that uses a stream's members or fills in a target needs their full definitions
// as well.
struct FileTargetDescriptor_s;
class IToviEncAndWrite2FileStream;
class IToviReadFileAndDecStream;

// The mode fixes the byte layout, so data must be decoded with the mode that encoded it. A plain
// text of 100 bytes becomes 112 bytes in CBC (padded to the next multiple of 16), 135 as a framed
// record and 128 as IV, cipher text and tag. Only the two GCM layouts carry their IV inside the
// record; with CBC it has to be kept beside the cipher text.
enum EncryptAlg : int32_t {
  ENCRYPT_ALG_AES256_CBC = 1,
  ENCRYPT_ALG_AES256_GCM = 2,      // framed GCM record
  ENCRYPT_ALG_AES256_GCM_3RD = 3,  // IV, cipher text, tag
};

// The 18 virtual functions here take slots 0 to 17 in a table laid out in declaration order, and
// IToviCryptoUtil goes on from slot 18. Even a function added after Zip_Close therefore lands in
// the middle of the whole table and shifts every slot of the derived interface. Overloads count
// one by one, so swapping two of them changes the interface too.
class JVXCORE_API IToviCryptoUtil_Old {
 public:
  // Unused by the library; kept for the operations that take it.
  enum ToviEncodeMode : int32_t {
    TOVI_ENCODE_MODE_DEFAULT = 0,
  };

  // Standard base64 turns each group of three bytes, a last partial group included, into four
  // characters: 10 bytes give four groups and so 16 characters. Lengths are 32-bit, which also
  // bounds the text that cbOut can describe.
  virtual int Base64Encoding(const CStringA& in, uint32_t cbIn, CStringA& out, uint32_t& cbOut) = 0;
  // In this form pOut is a reference to a pointer: the call sets it to a buffer of the library's,
  // so the caller passes no buffer and no capacity, and any pointer held there before is lost.
  virtual int Base64Encoding(const unsigned char* pIn,
                             uint32_t cbIn,
                             unsigned char*& pOut,
                             uint32_t& cbOut) = 0;
  // Four characters give one to three bytes depending on the padding: "QUJD" gives three, "QUI="
  // two and "QQ==" one. Use cbOut for the length of the result, since decoded bytes may contain
  // zeros.
  virtual int Base64Decoding(const CStringA& in, uint32_t cbIn, CStringA& out, uint32_t& cbOut) = 0;
  virtual int Base64Decoding(const unsigned char* pIn,
                             uint32_t cbIn,
                             unsigned char*& pOut,
                             uint32_t& cbOut) = 0;
  virtual int Base64DecodingEx(const CStringA& in,
                               uint32_t cbIn,
                               CStringA& out,
                               uint32_t& cbOut) = 0;
  virtual int Base64DecodingEx(const unsigned char* pIn,
                               uint32_t cbIn,
                               unsigned char*& pOut,
                               uint32_t& cbOut) = 0;
  virtual int Base64DecodingWithoutFiller(const unsigned char* pIn,
                                          uint32_t cbIn,
                                          unsigned char*& pOut,
                                          uint32_t& cbOut) = 0;
  // Takes back a buffer that a pointer overload above returned through pOut. Releasing it here
  // keeps allocation and release in the same library; GZIP buffers have their own call.
  virtual void FreeEncodingBuff(unsigned char* pBuff) = 0;
  virtual int URLEncode(const CStringA& in, CStringA& out) = 0;
  virtual int URLDecode(const CStringA& in, CStringA& out, int flag) = 0;
  virtual int ToviEncode(const CStringA& in, CStringA& out, ToviEncodeMode mode) = 0;
  virtual int ToviDecode(const CStringA& in, CStringA& out, ToviEncodeMode mode) = 0;
  // The decoded text goes straight into a CSensitiveStringA, so the interface never hands it out
  // in an ordinary CStringA. Copying it into one afterwards gives that up.
  virtual int ToviDecodeSensitive(const CStringA& in, CSensitiveStringA& out) = 0;
  // Returns the handle that the Zip_ calls below work on: create first, then add files or folders,
  // then close. The handle is an untyped pointer, so the compiler cannot catch a wrong one, and it
  // must not be used after Zip_Close.
  virtual void* Zip_Create(const CStringW& zipPath, const CStringW& basePath) = 0;
  virtual int Zip_Add(void* hZip, const CStringW& path, const CStringW& nameInZip) = 0;
  virtual int Zip_Add(void* hZip, const CStringW& path) = 0;
  virtual int Zip_AddFolder(void* hZip, const CStringW& folder) = 0;
  // A zip file ends with its central directory, which lists the entries, so do not read or move
  // the archive before this call. It returns nothing; failures show only in the results of the
  // calls before it.
  virtual void Zip_Close(void* hZip) = 0;

 protected:
  // Protected and not virtual: deleting through an interface pointer does not compile, which keeps
  // an object from being destroyed as the wrong type. Making it virtual would also put new entries
  // into the table ahead of the slots of IToviCryptoUtil.
  ~IToviCryptoUtil_Old() = default;
};

class JVXCORE_API IToviCryptoUtil : public IToviCryptoUtil_Old {
 public:
  // The values equal crypto::kAlgEc and crypto::kAlgRsa, so change them together. They also
  // overlap with EncryptAlg, where 2 means framed GCM, but the two are distinct enum types and the
  // compiler rejects one in place of the other unless it is cast.
  enum EncryptAlgorithm : int32_t {
    ENCRYPT_ALGORITHM_EC = 1,  // NIST P-521
    ENCRYPT_ALGORITHM_RSA = 2,
  };
  // Nonzero from this function stops the hashing. The pUser value given to DoSha256FileInteractive
  // is handed back to it, which is how a plain function pointer reaches the caller's state.
  typedef int (*PFN_CANCEL)(void* pUser);

  // The first slot after the older interface, number 18 counted from 0. It returns its text
  // directly, so unlike its neighbours it has no separate success value.
  virtual std::string b64_encode_url(const std::string& in) = 0;
  virtual int RandB64(CStringA& out, uint32_t cb) = 0;
  virtual int DoSha256(const unsigned char* pData, uint32_t cb, CStringA& digest) = 0;
  // The digest is 32 raw bytes, while the file versions below give 64 lower-case hex characters in
  // a wide string. The two forms cannot be compared without converting one of them.
  virtual int DoSha256(const CStringA& data, CStringA& digest) = 0;
  virtual int DoSha256File(const CStringW& path, CStringW& hexDigest) = 0;
  // The file is read in pieces of 32768 bytes and pfnCancel runs before each non-empty one: a file
  // of 100000 bytes gives four calls, an empty file none. A cancel and a read failure both return
  // 0, so a caller who must tell them apart has to note the cancel in pUser.
  virtual int DoSha256FileInteractive(const CStringW& path,
                                      CStringW& hexDigest,
                                      PFN_CANCEL pfnCancel,
                                      void* pUser) = 0;
  // Despite the names: bytes to standard base64 text and back.
  virtual int DoHex(const CStringA& bytes, CStringA& text) = 0;
  // Hex digits are themselves base64 characters, so passing real hex here need not fail: 64 hex
  // digits would decode to 48 unrelated bytes. Give it only text that DoHex or another standard
  // base64 encoder made.
  virtual int HexToBin(const CStringA& text, CStringA& bytes) = 0;
  virtual bool HmacSha256(const CStringA& key, const CStringA& data, CStringA& mac) = 0;
  // The MAC of HMAC-SHA-256 is 32 bytes, so pMac must have room for that many. Both overloads
  // return bool, unlike the int results around them.
  virtual bool HmacSha256(const unsigned char* pKey,
                          uint32_t cbKey,
                          const unsigned char* pData,
                          uint32_t cbData,
                          unsigned char* pMac,
                          uint32_t* pcbMac) = 0;
  // Derives a key for each stream from one 32-byte key, so streams with different indexes do not
  // share one. The MAC input is the label of 1 to 128 bytes followed by index + 9 as four
  // little-endian bytes: index 0 adds 09 00 00 00 and index 250 adds 03 01 00 00. The derived key
  // is 32 bytes. Both sides must use the same label and index.
  virtual bool AESGCM_GetStreamKey(const unsigned char* pKey,
                                   uint32_t cbKey,
                                   const unsigned char* pLabel,
                                   uint32_t cbLabel,
                                   uint32_t index,
                                   unsigned char* pOut,
                                   uint32_t cbOut) = 0;
  virtual int ZipDecompress(const CStringW& zipPath, const CStringW& folder, int unused) = 0;
  virtual int DCSSafeB64Encode(const CStringA& in, CStringA& out) = 0;
  virtual int DCSSafeB64Decode(const CStringA& in, CStringA& out) = 0;
  // rsaBits matters for RSA only, as EC is fixed to P-521. The keys are binary: the EC public key
  // is 133 bytes, one lead byte and two coordinates of 66, and the others are DER. They may
  // contain zero bytes, so carry them with their lengths and never as C strings.
  virtual int GenerateKeyPairs(EncryptAlgorithm alg,
                               CStringA& publicKey,
                               CStringA& privateKey,
                               int rsaBits) = 0;
  virtual int GenerateAES256Key(CStringA& key) = 0;
  virtual int GenerateAES256KeyAndIv(CStringA& key, CStringA& iv) = 0;
  // Here iv is an output next to cipher, where AES256_Encode_1 takes it from the caller. In CBC
  // mode keep it, because the cipher text cannot be decoded without it. Note the argument order
  // too: cipher comes before iv here and after it in AES256_Encode_1, and both are CStringA.
  virtual int AES256_Encode(const CStringA& data,
                            const CStringA& key,
                            CStringA& cipher,
                            CStringA& iv,
                            int prefix,
                            EncryptAlg mode) = 0;
  // The same operation as AES256_Encode_1 for a plain text held in a CSensitiveStringA, so the
  // caller need not copy it into an ordinary string first.
  virtual int AES256_Encode_1_Sensitive(const CSensitiveStringA& data,
                                        const CStringA& key,
                                        const CStringA& iv,
                                        CStringA& cipher,
                                        int prefix,
                                        EncryptAlg mode) = 0;
  // The caller chooses the IV and with it takes on a rule: in GCM an IV must never be used twice
  // with the same key, or both the secrecy and the integrity of the records are lost.
  // AES256_Encode suits callers that cannot keep track of this.
  virtual int AES256_Encode_1(const CStringA& data,
                              const CStringA& key,
                              const CStringA& iv,
                              CStringA& cipher,
                              int prefix,
                              EncryptAlg mode) = 0;
  // Give it the mode and prefix used for encoding. The iv argument counts in CBC mode only, since
  // both GCM cores read the IV from the record. A GCM record that was altered fails its tag check,
  // but CBC has no tag: there a result of 1 shows only that the padding was well formed, not that
  // the data is unchanged.
  virtual int AES256_Decode(const CStringA& cipher,
                            const CStringA& key,
                            const CStringA& iv,
                            CStringA& data,
                            int prefix,
                            EncryptAlg mode) = 0;
  virtual int AES128_EncodeSensitive(const CSensitiveStringA& data,
                                     const CStringA& key,
                                     const CStringA& iv,
                                     CStringA& cipher) = 0;
  // Takes no mode because AES-128 exists here only as CBC, with a 16-byte key. PKCS#7 padding
  // always adds 1 to 16 bytes: an empty text gives 16 bytes of cipher text, 15 bytes also give 16,
  // and 16 bytes give 32.
  virtual int AES128_Encode(const CStringA& data,
                            const CStringA& key,
                            const CStringA& iv,
                            CStringA& cipher) = 0;
  virtual int AES128_Decode(const CStringA& cipher,
                            const CStringA& key,
                            const CStringA& iv,
                            CStringA& data) = 0;
  // Password and text have the same type, so the compiler accepts them in the wrong order.
  // ToviWebGeneralDecode needs the same password to get the text back.
  virtual int ToviWebGeneralEncode(const CStringA& password,
                                   const CStringA& text,
                                   CStringA& out) = 0;
  virtual int ToviWebGeneralDecode(const CStringA& password,
                                   const CStringA& text,
                                   CStringA& out) = 0;
  // alg must match the kind of key: an EC public key is a bare curve point and an RSA one a DER
  // structure, and neither can be read as the other.
  virtual int EncryptData(const CStringA& data,
                          const CStringA& publicKey,
                          EncryptAlgorithm alg,
                          CStringA& cipher) = 0;
  virtual int DecryptData(const CStringA& cipher,
                          const CStringA& privateKey,
                          EncryptAlgorithm alg,
                          CStringA& data) = 0;
  virtual int SignData(const CStringA& data,
                       const CStringA& privateKey,
                       EncryptAlgorithm alg,
                       CStringA& signature) = 0;
  // Takes the signature before the key, the reverse of SignData, where the key comes second and
  // the signature last. All are CStringA, so a mix-up compiles and merely fails to verify.
  virtual int VerifyData(const CStringA& data,
                         const CStringA& signature,
                         const CStringA& publicKey,
                         EncryptAlgorithm alg) = 0;
  // Not provided: 0, never a value that reads as a valid signature.
  virtual int VerifySignature(const CStringA& data,
                              const CStringA& signature,
                              const CStringA& certificate,
                              const CStringA& caCertificate) = 0;
  // Encrypts for the peer, then signs the SHA-256 of the cipher text with the own private key.
  // With RSA the data goes directly into one OAEP block, so a 2048-bit peer key takes at most 256
  // - 42 = 214 bytes. With EC the shared secret of 66 bytes supplies the AES key (bytes 0 to 31)
  // and the IV (bytes 32 to 47), so neither has to be sent.
  virtual int ExchangeKey_HandleRequest(EncryptAlgorithm alg,
                                        const CStringA& ownPrivateKey,
                                        const CStringA& peerPublicKey,
                                        const CStringA& data,
                                        CStringA& cipher,
                                        CStringA& signature) = 0;
  // Checks the signature before it decrypts, so data from an unverified sender is never handed
  // out. The peer's public key must be the one that belongs to the signing key. Use data only
  // after a result of 1.
  virtual int ExchangeKey_HandleResponse(EncryptAlgorithm alg,
                                         const CStringA& ownPrivateKey,
                                         const CStringA& peerPublicKey,
                                         const CStringA& cipher,
                                         const CStringA& signature,
                                         CStringA& data) = 0;
  virtual int GenerateCertSignRequest(EncryptAlgorithm alg,
                                      const CStringA& subject,
                                      const CStringA& privateKey,
                                      CStringA& request,
                                      CStringA& newPrivateKey) = 0;
  virtual int SignCertificate(const CStringA& request,
                              const CStringA& caCertificate,
                              const CStringA& caPrivateKey,
                              const CStringA& days,
                              CStringA& certificate) = 0;
  virtual int SignCertificateWithIssuer(const CStringA& request,
                                        const CStringA& issuer,
                                        const CStringA& issuerPrivateKey,
                                        const CStringA& days,
                                        CStringA& certificate) = 0;
  virtual int UserCertStore_Init(EncryptAlgorithm alg, const std::vector<std::string>& certs) = 0;
  virtual int UserCertStore_Clean() = 0;
  virtual int UserCertStore_InitCerts(const CStringA& a,
                                      const CStringA& b,
                                      const CStringA& c,
                                      int& result) = 0;
  virtual int UserCertStore_ExchangeKey_HandleRequest(const CStringA& a,
                                                      const CStringA& b,
                                                      CStringA& out) = 0;
  // The number of arguments alone selects between this overload and the shorter one. Outputs stand
  // last and are the non-const references.
  virtual int UserCertStore_ExchangeKey_HandleRequest(const CStringA& a,
                                                      const CStringA& b,
                                                      const CStringA& c,
                                                      CStringA& out1,
                                                      CStringA& out2,
                                                      CStringA& out3) = 0;
  virtual int UserCertStore_ExchangeKey_HandleResponse(const CStringA& a,
                                                       const CStringA& b,
                                                       CStringA& out) = 0;
  virtual int UserCertStore_ExchangeKey_HandleResponse(const CStringA& a,
                                                       const CStringA& b,
                                                       const CStringA& c,
                                                       const CStringA& d,
                                                       CStringA& out1,
                                                       CStringA& out2) = 0;
  virtual int UserCertStore_CalculateSharedSecret(const CStringA& a,
                                                  const CStringA& b,
                                                  CStringA& out) = 0;
  // A binary GUID is 16 bytes, so its padded base64 form has 24 characters and ends in "==". The
  // UUID text form has 36 characters, hyphens included.
  virtual int Base64BinGUIDToUUID(const CStringW& base64, CStringW& uuid) = 0;
  virtual int UUIDToBase64BinGUID(const CStringW& uuid, CStringW& base64) = 0;
  // One-way and meant for logs: an address keeps three characters of its local part, so "support"
  // and "supply" at the same host both come down to "sup". Do not use the result to look up or
  // compare identities.
  virtual CStringW MaskSensitiveInfo(const CStringW& text) = 0;
  // The password must be longer than 32 bytes, so 33 is the shortest that yields a key. Key and IV
  // are both computed from it with nothing random added, which is why a reader needs just the
  // password and no stored key material.
  virtual IToviReadFileAndDecStream* MakeReadFileAndDecStream(const CStringW& path,
                                                              const CStringA& password,
                                                              uint32_t blockSize,
                                                              EncryptAlg mode,
                                                              int flag) = 0;
  virtual void FreeReadFileAndDecStream(IToviReadFileAndDecStream* pStream) = 0;
  // The counterpart of MakeReadFileAndDecStream: what it writes is read back with the same
  // password and mode. The stream belongs to the library and goes back through
  // FreeEncAndWrite2FileStream, not through delete.
  virtual IToviEncAndWrite2FileStream* MakeEncAndWrite2FileStream(
      const FileTargetDescriptor_s& target,
      const CStringA& password,
      uint32_t blockSize,
      EncryptAlg mode,
      int flag) = 0;
  virtual void FreeEncAndWrite2FileStream(IToviEncAndWrite2FileStream* pStream) = 0;
  // Buffers returned here are released with GZIP_FreeBuff.
  virtual int GZIP_Compress(const unsigned char* pIn,
                            uint32_t cbIn,
                            unsigned char*& pOut,
                            uint32_t& cbOut) = 0;
  // cbOut is 32 bits wide, so one call cannot describe a result of 4 GiB or more. Compressed input
  // can be far smaller than its output, so cbIn says little about the memory needed.
  virtual int GZIP_Decompress(const unsigned char* pIn,
                              uint32_t cbIn,
                              unsigned char*& pOut,
                              uint32_t& cbOut) = 0;
  // Takes the size as well as the pointer, so keep cbOut together with the buffer until it is
  // released.
  virtual int GZIP_FreeBuff(unsigned char* pBuff, uint32_t cb) = 0;
  virtual int ZipFiles(const std::vector<CStringW>& files, const CStringW& zipPath) = 0;
  // Each pair is a wide name and the bytes stored under it. Like ZipFiles it makes the archive in
  // one call, with no handle to close.
  virtual int ZipBuffers(const std::vector<std::pair<CStringW, CStringA>>& buffers,
                         const CStringW& zipPath) = 0;

 protected:
  ~IToviCryptoUtil() = default;
};

}  // namespace Jvx

// Overrides all the pure virtual functions, so it can be instantiated. It stands in the global
// namespace, hence the Jvx:: on each type. An override keeps the slot its interface gave it, so
// the order of the overrides here has no effect on the table; only the virtuals that are new in
// this class, the destructor and the Imp_ cores, get their slots from their order here.
class JVXCORE_API JvxCryptoUtil : public Jvx::IToviCryptoUtil {
 public:
  JvxCryptoUtil();
  // Declaring the copy operations suppresses the implicit moves, so moving an object copies it.
  JvxCryptoUtil(const JvxCryptoUtil& other);
  JvxCryptoUtil& operator=(const JvxCryptoUtil& other);

  // IToviCryptoUtil_Old
  int Base64Encoding(const Jvx::CStringA& in,
                     uint32_t cbIn,
                     Jvx::CStringA& out,
                     uint32_t& cbOut) override;
  int Base64Encoding(const unsigned char* pIn,
                     uint32_t cbIn,
                     unsigned char*& pOut,
                     uint32_t& cbOut) override;
  int Base64Decoding(const Jvx::CStringA& in,
                     uint32_t cbIn,
                     Jvx::CStringA& out,
                     uint32_t& cbOut) override;
  int Base64Decoding(const unsigned char* pIn,
                     uint32_t cbIn,
                     unsigned char*& pOut,
                     uint32_t& cbOut) override;
  int Base64DecodingEx(const Jvx::CStringA& in,
                       uint32_t cbIn,
                       Jvx::CStringA& out,
                       uint32_t& cbOut) override;
  int Base64DecodingEx(const unsigned char* pIn,
                       uint32_t cbIn,
                       unsigned char*& pOut,
                       uint32_t& cbOut) override;
  int Base64DecodingWithoutFiller(const unsigned char* pIn,
                                  uint32_t cbIn,
                                  unsigned char*& pOut,
                                  uint32_t& cbOut) override;
  void FreeEncodingBuff(unsigned char* pBuff) override;
  int URLEncode(const Jvx::CStringA& in, Jvx::CStringA& out) override;
  int URLDecode(const Jvx::CStringA& in, Jvx::CStringA& out, int flag) override;
  int ToviEncode(const Jvx::CStringA& in, Jvx::CStringA& out, ToviEncodeMode mode) override;
  int ToviDecode(const Jvx::CStringA& in, Jvx::CStringA& out, ToviEncodeMode mode) override;
  int ToviDecodeSensitive(const Jvx::CStringA& in, Jvx::CSensitiveStringA& out) override;
  void* Zip_Create(const Jvx::CStringW& zipPath, const Jvx::CStringW& basePath) override;
  int Zip_Add(void* hZip, const Jvx::CStringW& path, const Jvx::CStringW& nameInZip) override;
  // Both Zip_Add overloads must be declared in this class: overriding just one would hide the
  // other from callers holding a JvxCryptoUtil and leave the class abstract.
  int Zip_Add(void* hZip, const Jvx::CStringW& path) override;
  int Zip_AddFolder(void* hZip, const Jvx::CStringW& folder) override;
  void Zip_Close(void* hZip) override;

  // IToviCryptoUtil
  std::string b64_encode_url(const std::string& in) override;
  int RandB64(Jvx::CStringA& out, uint32_t cb) override;
  int DoSha256(const unsigned char* pData, uint32_t cb, Jvx::CStringA& digest) override;
  int DoSha256(const Jvx::CStringA& data, Jvx::CStringA& digest) override;
  int DoSha256File(const Jvx::CStringW& path, Jvx::CStringW& hexDigest) override;
  int DoSha256FileInteractive(const Jvx::CStringW& path,
                              Jvx::CStringW& hexDigest,
                              PFN_CANCEL pfnCancel,
                              void* pUser) override;
  int DoHex(const Jvx::CStringA& bytes, Jvx::CStringA& text) override;
  int HexToBin(const Jvx::CStringA& text, Jvx::CStringA& bytes) override;
  bool HmacSha256(const Jvx::CStringA& key, const Jvx::CStringA& data, Jvx::CStringA& mac) override;
  bool HmacSha256(const unsigned char* pKey,
                  uint32_t cbKey,
                  const unsigned char* pData,
                  uint32_t cbData,
                  unsigned char* pMac,
                  uint32_t* pcbMac) override;
  bool AESGCM_GetStreamKey(const unsigned char* pKey,
                           uint32_t cbKey,
                           const unsigned char* pLabel,
                           uint32_t cbLabel,
                           uint32_t index,
                           unsigned char* pOut,
                           uint32_t cbOut) override;
  int ZipDecompress(const Jvx::CStringW& zipPath, const Jvx::CStringW& folder, int unused) override;
  int DCSSafeB64Encode(const Jvx::CStringA& in, Jvx::CStringA& out) override;
  int DCSSafeB64Decode(const Jvx::CStringA& in, Jvx::CStringA& out) override;
  int GenerateKeyPairs(EncryptAlgorithm alg,
                       Jvx::CStringA& publicKey,
                       Jvx::CStringA& privateKey,
                       int rsaBits) override;
  int GenerateAES256Key(Jvx::CStringA& key) override;
  int GenerateAES256KeyAndIv(Jvx::CStringA& key, Jvx::CStringA& iv) override;
  int AES256_Encode(const Jvx::CStringA& data,
                    const Jvx::CStringA& key,
                    Jvx::CStringA& cipher,
                    Jvx::CStringA& iv,
                    int prefix,
                    Jvx::EncryptAlg mode) override;
  int AES256_Encode_1_Sensitive(const Jvx::CSensitiveStringA& data,
                                const Jvx::CStringA& key,
                                const Jvx::CStringA& iv,
                                Jvx::CStringA& cipher,
                                int prefix,
                                Jvx::EncryptAlg mode) override;
  int AES256_Encode_1(const Jvx::CStringA& data,
                      const Jvx::CStringA& key,
                      const Jvx::CStringA& iv,
                      Jvx::CStringA& cipher,
                      int prefix,
                      Jvx::EncryptAlg mode) override;
  int AES256_Decode(const Jvx::CStringA& cipher,
                    const Jvx::CStringA& key,
                    const Jvx::CStringA& iv,
                    Jvx::CStringA& data,
                    int prefix,
                    Jvx::EncryptAlg mode) override;
  int AES128_EncodeSensitive(const Jvx::CSensitiveStringA& data,
                             const Jvx::CStringA& key,
                             const Jvx::CStringA& iv,
                             Jvx::CStringA& cipher) override;
  int AES128_Encode(const Jvx::CStringA& data,
                    const Jvx::CStringA& key,
                    const Jvx::CStringA& iv,
                    Jvx::CStringA& cipher) override;
  int AES128_Decode(const Jvx::CStringA& cipher,
                    const Jvx::CStringA& key,
                    const Jvx::CStringA& iv,
                    Jvx::CStringA& data) override;
  int ToviWebGeneralEncode(const Jvx::CStringA& password,
                           const Jvx::CStringA& text,
                           Jvx::CStringA& out) override;
  int ToviWebGeneralDecode(const Jvx::CStringA& password,
                           const Jvx::CStringA& text,
                           Jvx::CStringA& out) override;
  int EncryptData(const Jvx::CStringA& data,
                  const Jvx::CStringA& publicKey,
                  EncryptAlgorithm alg,
                  Jvx::CStringA& cipher) override;
  int DecryptData(const Jvx::CStringA& cipher,
                  const Jvx::CStringA& privateKey,
                  EncryptAlgorithm alg,
                  Jvx::CStringA& data) override;
  int SignData(const Jvx::CStringA& data,
               const Jvx::CStringA& privateKey,
               EncryptAlgorithm alg,
               Jvx::CStringA& signature) override;
  int VerifyData(const Jvx::CStringA& data,
                 const Jvx::CStringA& signature,
                 const Jvx::CStringA& publicKey,
                 EncryptAlgorithm alg) override;
  int VerifySignature(const Jvx::CStringA& data,
                      const Jvx::CStringA& signature,
                      const Jvx::CStringA& certificate,
                      const Jvx::CStringA& caCertificate) override;
  int ExchangeKey_HandleRequest(EncryptAlgorithm alg,
                                const Jvx::CStringA& ownPrivateKey,
                                const Jvx::CStringA& peerPublicKey,
                                const Jvx::CStringA& data,
                                Jvx::CStringA& cipher,
                                Jvx::CStringA& signature) override;
  int ExchangeKey_HandleResponse(EncryptAlgorithm alg,
                                 const Jvx::CStringA& ownPrivateKey,
                                 const Jvx::CStringA& peerPublicKey,
                                 const Jvx::CStringA& cipher,
                                 const Jvx::CStringA& signature,
                                 Jvx::CStringA& data) override;
  int GenerateCertSignRequest(EncryptAlgorithm alg,
                              const Jvx::CStringA& subject,
                              const Jvx::CStringA& privateKey,
                              Jvx::CStringA& request,
                              Jvx::CStringA& newPrivateKey) override;
  int SignCertificate(const Jvx::CStringA& request,
                      const Jvx::CStringA& caCertificate,
                      const Jvx::CStringA& caPrivateKey,
                      const Jvx::CStringA& days,
                      Jvx::CStringA& certificate) override;
  int SignCertificateWithIssuer(const Jvx::CStringA& request,
                                const Jvx::CStringA& issuer,
                                const Jvx::CStringA& issuerPrivateKey,
                                const Jvx::CStringA& days,
                                Jvx::CStringA& certificate) override;
  int UserCertStore_Init(EncryptAlgorithm alg, const std::vector<std::string>& certs) override;
  int UserCertStore_Clean() override;
  int UserCertStore_InitCerts(const Jvx::CStringA& a,
                              const Jvx::CStringA& b,
                              const Jvx::CStringA& c,
                              int& result) override;
  int UserCertStore_ExchangeKey_HandleRequest(const Jvx::CStringA& a,
                                              const Jvx::CStringA& b,
                                              Jvx::CStringA& out) override;
  int UserCertStore_ExchangeKey_HandleRequest(const Jvx::CStringA& a,
                                              const Jvx::CStringA& b,
                                              const Jvx::CStringA& c,
                                              Jvx::CStringA& out1,
                                              Jvx::CStringA& out2,
                                              Jvx::CStringA& out3) override;
  int UserCertStore_ExchangeKey_HandleResponse(const Jvx::CStringA& a,
                                               const Jvx::CStringA& b,
                                               Jvx::CStringA& out) override;
  int UserCertStore_ExchangeKey_HandleResponse(const Jvx::CStringA& a,
                                               const Jvx::CStringA& b,
                                               const Jvx::CStringA& c,
                                               const Jvx::CStringA& d,
                                               Jvx::CStringA& out1,
                                               Jvx::CStringA& out2) override;
  int UserCertStore_CalculateSharedSecret(const Jvx::CStringA& a,
                                          const Jvx::CStringA& b,
                                          Jvx::CStringA& out) override;
  int Base64BinGUIDToUUID(const Jvx::CStringW& base64, Jvx::CStringW& uuid) override;
  int UUIDToBase64BinGUID(const Jvx::CStringW& uuid, Jvx::CStringW& base64) override;
  Jvx::CStringW MaskSensitiveInfo(const Jvx::CStringW& text) override;
  Jvx::IToviReadFileAndDecStream* MakeReadFileAndDecStream(const Jvx::CStringW& path,
                                                           const Jvx::CStringA& password,
                                                           uint32_t blockSize,
                                                           Jvx::EncryptAlg mode,
                                                           int flag) override;
  void FreeReadFileAndDecStream(Jvx::IToviReadFileAndDecStream* pStream) override;
  Jvx::IToviEncAndWrite2FileStream* MakeEncAndWrite2FileStream(
      const Jvx::FileTargetDescriptor_s& target,
      const Jvx::CStringA& password,
      uint32_t blockSize,
      Jvx::EncryptAlg mode,
      int flag) override;
  void FreeEncAndWrite2FileStream(Jvx::IToviEncAndWrite2FileStream* pStream) override;
  int GZIP_Compress(const unsigned char* pIn,
                    uint32_t cbIn,
                    unsigned char*& pOut,
                    uint32_t& cbOut) override;
  int GZIP_Decompress(const unsigned char* pIn,
                      uint32_t cbIn,
                      unsigned char*& pOut,
                      uint32_t& cbOut) override;
  int GZIP_FreeBuff(unsigned char* pBuff, uint32_t cb) override;
  int ZipFiles(const std::vector<Jvx::CStringW>& files, const Jvx::CStringW& zipPath) override;
  int ZipBuffers(const std::vector<std::pair<Jvx::CStringW, Jvx::CStringA>>& buffers,
                 const Jvx::CStringW& zipPath) override;

  // The first virtual that no interface declares, so it follows the inherited slots and leaves
  // them in place. Deleting a further derived object through a JvxCryptoUtil pointer is therefore
  // well defined.
  virtual ~JvxCryptoUtil();

  // The stream factories' key material: key = SHA-256(password), IV text = base64 of the first
  // 16 bytes of SHA-256(key). 0 for a password of 32 bytes or fewer.
  int DeriveStreamKey(const Jvx::CStringA& password, Jvx::CStringA& key, Jvx::CStringA& ivText);

 protected:
  // The cipher cores behind AES256_Encode, AES256_Encode_1 and AES256_Decode, by mode.
  virtual int Imp_AES256_Encode(const Jvx::CStringA& data,
                                const Jvx::CStringA& key,
                                Jvx::CStringA& cipher,
                                Jvx::CStringA& iv,
                                int prefix);
  // The CBC core for an IV given by the caller. With a fixed key and IV, equal plain texts would
  // give equal cipher texts; the eight random characters of crypto::RandomPrefix in front of the
  // text prevent that. They count towards the padded size: 10 bytes pad to 16, but 18 bytes with
  // the prefix pad to 32.
  virtual int Imp_AES256_Encode_1(const Jvx::CStringA& data,
                                  const Jvx::CStringA& key,
                                  const Jvx::CStringA& iv,
                                  Jvx::CStringA& cipher,
                                  int prefix);
  // Writes the framed record. For 100 bytes of plain text and a 12-byte IV, byte 0 holds 12, the
  // IV fills 1 to 12, two zero bytes at 13 and 14 say there is no extra part, the length 100
  // stands in 15 to 18, the cipher text in 19 to 118 and the tag in 119 to 134.
  virtual int Imp_AES256_GCM_Encode_1(const Jvx::CStringA& data,
                                      const Jvx::CStringA& key,
                                      const Jvx::CStringA& iv,
                                      Jvx::CStringA& cipher,
                                      int unused);
  // Must undo both CBC encoders, so a change to the prefix or padding in either of them has to be
  // matched here.
  virtual int Imp_AES256_Decode(const Jvx::CStringA& cipher,
                                const Jvx::CStringA& key,
                                const Jvx::CStringA& iv,
                                Jvx::CStringA& data,
                                int prefix);
  // The IV argument is ignored because the record names its own IV length and holds the IV. The
  // lengths inside also mark where the tag ends, so bytes after it do no harm.
  virtual int Imp_AES256_GCM_Decode(const Jvx::CStringA& cipher,
                                    const Jvx::CStringA& key,
                                    const Jvx::CStringA& unusedIv,
                                    Jvx::CStringA& data,
                                    int unused);
  virtual int Imp_AES256_GCM_Encode(const Jvx::CStringA& data,
                                    const Jvx::CStringA& key,
                                    Jvx::CStringA& cipher,
                                    Jvx::CStringA& iv,
                                    int unused);
  // Takes no prefix argument, unlike the other cores. The record has no length fields: after the
  // 12-byte IV comes the cipher text, and the last 16 bytes are the tag.
  virtual int Imp_AES256_GCM_Encode_3rd(const Jvx::CStringA& data,
                                        const Jvx::CStringA& key,
                                        Jvx::CStringA& cipher,
                                        Jvx::CStringA& iv);
  // The cipher text length follows from the size of the record: 128 bytes less 28 leave 100. The
  // record must be passed at its exact length, since one extra byte at the end would shift the tag
  // and make the check fail.
  virtual int Imp_AES256_GCM_Decode_3rd(const Jvx::CStringA& cipher,
                                        const Jvx::CStringA& key,
                                        const Jvx::CStringA& unusedIv,
                                        Jvx::CStringA& data);
};

namespace Jvx {

// The library's own instance, alive from load to unload.
JVXCORE_API JvxCryptoUtil& GetProcessCryptoUtil();

}  // namespace Jvx
