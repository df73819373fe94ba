// The facade as its callers see it: CStringA byte strings, the dispatchers and their layouts,
// the key exchange session, the PEM conversions and the zip/gzip operations.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "TroubleshootTestUtil.h"
#include "jvxkit/JvxCryptoCore.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/KCryptorSession.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

using Jvx::CStringA;
using Jvx::CStringW;
using jvxtest::FromHex;
using jvxtest::HexBytes;
using tstest::A;
using tstest::S;
using tstest::W;

namespace {

// Exercises the crypto facade with known answers, round trips and inputs it must refuse, and pins
// the exact byte layouts that callers depend on. Most tests create their own JvxCryptoUtil, pass
// the output of one call to its inverse, and read 1 as success and 0 as failure. Output variables
// are often loaded with a marker such as "kept" first, which shows whether a failing call wrote to
// them. The KCryptor tests carry a session from sender to receiver using keys that MakePem creates
// through OpenSSL. This shared key is the 32 bytes 00 to 1f.
const CStringA kAesKey =
    A(FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));

// The cast matters because isalnum is undefined for negative char values. The padding sign '=' is
// refused, so this suits the random prefix characters but not a whole padded text.
bool IsBase64Char(char ch) {
  return isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '/';
}

TEST(CryptoUtil, EmptyOperationsWriteNothing) {
  JvxCryptoUtil util;
  // The markers in out, cb and p must survive the calls below: these operations return 0 without
  // touching their outputs, so a caller that ignores the result sees its old values.
  CStringA out = A("kept");
  uint32_t cb = 7;
  unsigned char* p = nullptr;
  EXPECT_EQ(util.Base64Encoding(A("abc"), 3, out, cb), 0);
  EXPECT_EQ(util.Base64Decoding(reinterpret_cast<const unsigned char*>("YWJj"), 4, p, cb), 0);
  EXPECT_EQ(util.URLEncode(A("a b"), out), 0);
  EXPECT_EQ(util.DCSSafeB64Encode(A("abc"), out), 0);
  EXPECT_EQ(util.SignData(A("d"), kAesKey, JvxCryptoUtil::ENCRYPT_ALGORITHM_EC, out), 0);
  EXPECT_EQ(util.Zip_Create(W("a.zip"), W("")), nullptr);
  EXPECT_EQ(util.b64_encode_url("abc"), "");
  EXPECT_EQ(S(out), "kept");
  EXPECT_EQ(cb, 7u);
  EXPECT_EQ(p, nullptr);
  // No signature check exists, so none may read as valid.
  EXPECT_EQ(util.VerifySignature(A("d"), A("s"), A("c"), A("ca")), 0);
  // Both GUID conversions go through the empty buffer forms.
  CStringW w;
  // The GUID text is well formed; the conversion fails because the base64 buffer call beneath it
  // returns 0. Base64Facade below shows the same input succeeding.
  EXPECT_EQ(util.Base64BinGUIDToUUID(CStringW(u"AAECAwQFBgcICQoLDA0ODw=="), w), 0);
  EXPECT_EQ(util.UUIDToBase64BinGUID(CStringW(u"00010203-0405-0607-0809-0A0B0C0D0E0F"), w), 0);
}

// A facade that supplies the buffer forms of base64 makes the GUID conversions work.
class Base64Facade : public JvxCryptoUtil {
 public:
  // On success the caller receives a new[] buffer through pOut and its length through cbOut.
  // Invalid base64 returns 0 before either is assigned.
  int Base64Decoding(const unsigned char* pIn,
                     uint32_t cbIn,
                     unsigned char*& pOut,
                     uint32_t& cbOut) override {
    std::string bytes;
    if (!Jvx::crypto::Base64Decode(std::string_view(reinterpret_cast<const char*>(pIn), cbIn),
                                   bytes))
      return 0;
    pOut = new unsigned char[bytes.size()];
    std::memcpy(pOut, bytes.data(), bytes.size());
    cbOut = static_cast<uint32_t>(bytes.size());
    return 1;
  }
  // The buffer has room for a terminating zero that cbOut leaves out: 16 input bytes give 24
  // characters in a 25-byte allocation.
  int Base64Encoding(const unsigned char* pIn,
                     uint32_t cbIn,
                     unsigned char*& pOut,
                     uint32_t& cbOut) override {
    std::string text =
        Jvx::crypto::Base64Encode(std::string_view(reinterpret_cast<const char*>(pIn), cbIn));
    pOut = new unsigned char[text.size() + 1];
    std::memcpy(pOut, text.c_str(), text.size() + 1);
    cbOut = static_cast<uint32_t>(text.size());
    return 1;
  }
};

TEST(CryptoUtil, GuidConversionsThroughDerivedBase64) {
  Base64Facade util;
  CStringW uuid, back;
  // The base64 text holds the bytes 00 to 0F, and they appear in the UUID in that same order. The
  // first three fields are not byte-swapped, as they would be in the usual Windows GUID memory
  // layout.
  ASSERT_EQ(util.Base64BinGUIDToUUID(CStringW(u"AAECAwQFBgcICQoLDA0ODw=="), uuid), 1);
  EXPECT_EQ(uuid.GetCData(), u"00010203-0405-0607-0809-0A0B0C0D0E0F");
  ASSERT_EQ(util.UUIDToBase64BinGUID(uuid, back), 1);
  EXPECT_EQ(back.GetCData(), u"AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(util.UUIDToBase64BinGUID(CStringW(u"not-a-guid"), back), 0);
}

TEST(CryptoUtil, DigestsHmacAndBase64) {
  JvxCryptoUtil util;
  CStringA digest;
  ASSERT_EQ(util.DoSha256(A("abc"), digest), 1);
  EXPECT_EQ(HexBytes(S(digest)),
            HexBytes(FromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")));
  // Empty input is refused, although SHA-256 itself defines a digest for it.
  EXPECT_EQ(util.DoSha256(A(""), digest), 0);
  EXPECT_EQ(util.DoSha256(nullptr, 3, digest), 0);

  CStringA text, bytes;
  // DoHex writes base64, not hex digits, and HexToBin reads base64 back. The bytes 00 01 02 split
  // into the 6-bit values 0, 0, 4 and 2, which gives "AAEC"; the three characters "AAE" are
  // refused because they form no complete group of four.
  ASSERT_EQ(util.DoHex(A(std::string("\x00\x01\x02", 3)), text), 1);
  EXPECT_EQ(S(text), "AAEC");
  ASSERT_EQ(util.HexToBin(text, bytes), 1);
  EXPECT_EQ(S(bytes), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(util.HexToBin(A("AAE"), bytes), 0);
  EXPECT_EQ(util.DoHex(A(""), text), 0);

  CStringA mac;
  EXPECT_TRUE(util.HmacSha256(kAesKey, A("abc"), mac));
  EXPECT_EQ(HexBytes(S(mac)),
            HexBytes(FromHex("f0133729c4163dede81e21cd47839256da58171238c8a0d874397c73b14e1e47")));
  // The key must be 32 bytes, and both a shorter and a longer one fail. Unlike many failures here,
  // this one overwrites the output with 32 zero bytes, so the result must be checked before the
  // MAC is used.
  for (size_t cbKey : {size_t{16}, size_t{33}}) {
    mac = A("x");
    EXPECT_FALSE(util.HmacSha256(A(std::string(cbKey, 'k')), A("abc"), mac));
    EXPECT_EQ(S(mac), std::string(32, '\0'));
  }
  unsigned char out[32];
  // cbOut carries the room in the buffer into the call, and 31 is one byte too few for the digest.
  // It is set again before the second call so that nothing depends on what the failed one left
  // there.
  uint32_t cbOut = 31;
  EXPECT_FALSE(util.HmacSha256(reinterpret_cast<const unsigned char*>(kAesKey.c_str()), 32,
                               reinterpret_cast<const unsigned char*>("abc"), 3, out, &cbOut));
  cbOut = 32;
  EXPECT_TRUE(util.HmacSha256(reinterpret_cast<const unsigned char*>(kAesKey.c_str()), 32,
                              reinterpret_cast<const unsigned char*>("abc"), 3, out, &cbOut));
  EXPECT_EQ(HexBytes(std::string(reinterpret_cast<char*>(out), 32)),
            HexBytes(FromHex("f0133729c4163dede81e21cd47839256da58171238c8a0d874397c73b14e1e47")));

  const unsigned char label[] = "label";
  unsigned char streamKey[32];
  // The HMAC left in out serves as the 32-byte input key. The two calls after this one show that a
  // 31-byte output is refused, whether the key has 31 bytes or 32.
  EXPECT_TRUE(util.AESGCM_GetStreamKey(out, 32, label, 5, 0, streamKey, 32));
  EXPECT_FALSE(util.AESGCM_GetStreamKey(out, 31, label, 5, 0, streamKey, 31));
  EXPECT_FALSE(util.AESGCM_GetStreamKey(out, 32, label, 5, 0, streamKey, 31));
}

TEST(CryptoUtil, Sha256FileAsWideHex) {
  jvxtest::TempDir dir;
  jvxtest::WriteFileBytes(dir.path() / "abc", "abc");
  JvxCryptoUtil util;
  CStringW hex(u"kept");
  // The file digest is real lower-case hex in a wide string, 64 characters long, unlike the base64
  // that DoHex produces.
  ASSERT_EQ(util.DoSha256File(W(dir.path() / "abc"), hex), 1);
  EXPECT_EQ(hex.GetCData(), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A nonzero return from the callback cancels the hash; the call then gives 0 and leaves the
  // output string alone.
  auto cancel = [](void*) { return 1; };
  CStringW other(u"kept");
  EXPECT_EQ(util.DoSha256FileInteractive(W(dir.path() / "abc"), other, cancel, nullptr), 0);
  EXPECT_EQ(other.GetCData(), u"kept");
}

TEST(CryptoUtil, Aes256Layouts) {
  JvxCryptoUtil util;
  CStringA cipher, iv, plain;
  // Mode 3: the IV is returned and starts the record.
  ASSERT_EQ(util.AES256_Encode(A("hello"), kAesKey, cipher, iv, 0, Jvx::ENCRYPT_ALG_AES256_GCM_3RD),
            1);
  ASSERT_EQ(iv.size(), 12u);
  // The 28 extra bytes are the 12-byte IV and the 16-byte GCM tag, so "hello" becomes 33 bytes.
  // Decoding reads the IV from the record, which is why an empty one can be passed.
  EXPECT_EQ(cipher.size(), 5u + 28);
  EXPECT_EQ(S(cipher).substr(0, 12), S(iv));
  ASSERT_EQ(util.AES256_Decode(cipher, kAesKey, A(""), plain, 0, Jvx::ENCRYPT_ALG_AES256_GCM_3RD),
            1);
  EXPECT_EQ(S(plain), "hello");

  // Mode 2: framed record 12, IV, 00 00, length.
  ASSERT_EQ(util.AES256_Encode(A("hello"), kAesKey, cipher, iv, 1, Jvx::ENCRYPT_ALG_AES256_GCM), 1);
  ASSERT_EQ(cipher.size(), 5u + 35);
  // The overhead of 35 is 1 + 12 + 2 + 4 for the header plus 16 for the tag. The length is
  // little-endian, so 5 is stored as 05 00 00 00. The explicit count of 6 keeps the zero bytes in
  // the literal, where a plain C string would end at the first.
  EXPECT_EQ(S(cipher).substr(0, 1 + 12 + 2 + 4),
            "\x0c" + S(iv) + std::string("\x00\x00\x05\x00\x00\x00", 6));
  ASSERT_EQ(
      util.AES256_Decode(cipher, kAesKey, A("ignored"), plain, 1, Jvx::ENCRYPT_ALG_AES256_GCM), 1);
  EXPECT_EQ(S(plain), "hello");  // the flag is ignored in GCM
  CStringA flipped = cipher;
  // Offset 20 lies past the 19-byte header, in the part that GCM authentication covers. One
  // changed bit makes decoding fail, and plain must not receive partly decrypted data.
  flipped.GetData()[20] ^= 1;
  plain = A("kept");
  EXPECT_EQ(util.AES256_Decode(flipped, kAesKey, A(""), plain, 0, Jvx::ENCRYPT_ALG_AES256_GCM), 0);
  EXPECT_EQ(S(plain), "kept");

  // Caller's IV: exactly 12 bytes for GCM, at least 16 for CBC; mode 3 has no caller's-IV form.
  EXPECT_EQ(util.AES256_Encode_1(A("x"), kAesKey, A(std::string(12, 'i')), cipher, 0,
                                 Jvx::ENCRYPT_ALG_AES256_GCM),
            1);
  for (size_t cbIv : {size_t{11}, size_t{13}}) {
    EXPECT_EQ(util.AES256_Encode_1(A("x"), kAesKey, A(std::string(cbIv, 'i')), cipher, 0,
                                   Jvx::ENCRYPT_ALG_AES256_GCM),
              0);
  }
  EXPECT_EQ(util.AES256_Encode_1(A("x"), kAesKey, A(std::string(15, 'i')), cipher, 0,
                                 Jvx::ENCRYPT_ALG_AES256_CBC),
            0);
  EXPECT_EQ(util.AES256_Encode_1(A("x"), kAesKey, A(std::string(16, 'i')), cipher, 0,
                                 Jvx::ENCRYPT_ALG_AES256_GCM_3RD),
            0);
  const CStringA shortKey = A(S(kAesKey).substr(0, 31));
  for (Jvx::EncryptAlg mode : {Jvx::ENCRYPT_ALG_AES256_CBC, Jvx::ENCRYPT_ALG_AES256_GCM,
                               Jvx::ENCRYPT_ALG_AES256_GCM_3RD}) {
    EXPECT_EQ(util.AES256_Encode(A("x"), shortKey, cipher, iv, 0, mode), 0) << mode;
  }
  // The value 4 is not one of the supported modes, and the dispatcher returns 0 instead of falling
  // back to one of them.
  EXPECT_EQ(util.AES256_Encode(A("x"), kAesKey, cipher, iv, 0, static_cast<Jvx::EncryptAlg>(4)), 0);
}

TEST(CryptoUtil, CbcRandomPrefix) {
  JvxCryptoUtil util;
  CStringA cipher, iv, plain;
  // With the flag set, CBC puts 8 random base64 characters before the text, so "abc" is encrypted
  // as 11 bytes. Decoding with the flag drops them and decoding without it returns them. Both
  // sides must therefore agree on the flag, since a mismatch still reports success.
  ASSERT_EQ(util.AES256_Encode(A("abc"), kAesKey, cipher, iv, 1, Jvx::ENCRYPT_ALG_AES256_CBC), 1);
  ASSERT_EQ(iv.size(), 16u);
  ASSERT_EQ(util.AES256_Decode(cipher, kAesKey, iv, plain, 1, Jvx::ENCRYPT_ALG_AES256_CBC), 1);
  EXPECT_EQ(S(plain), "abc");
  ASSERT_EQ(util.AES256_Decode(cipher, kAesKey, iv, plain, 0, Jvx::ENCRYPT_ALG_AES256_CBC), 1);
  ASSERT_EQ(plain.size(), 11u);
  for (char ch : S(plain).substr(0, 8))
    EXPECT_TRUE(IsBase64Char(ch)) << S(plain);
  EXPECT_EQ(S(plain).substr(8), "abc");

  // A plain text of exactly 8 bytes comes back whole even with the flag.
  ASSERT_EQ(
      util.AES256_Encode_1(A("12345678"), kAesKey, iv, cipher, 0, Jvx::ENCRYPT_ALG_AES256_CBC), 1);
  ASSERT_EQ(util.AES256_Decode(cipher, kAesKey, iv, plain, 1, Jvx::ENCRYPT_ALG_AES256_CBC), 1);
  EXPECT_EQ(S(plain), "12345678");
}

TEST(CryptoUtil, SensitiveEncodePrefixesInGcmToo) {
  JvxCryptoUtil util;
  // The explicit length of 9 keeps the zero byte inside the secret: four letters, the zero, four
  // letters.
  Jvx::CSensitiveStringA secret(std::string("pass\0word", 9));
  CStringA cipher, plain;
  const CStringA iv12 = A(std::string(12, 'v'));
  ASSERT_EQ(
      util.AES256_Encode_1_Sensitive(secret, kAesKey, iv12, cipher, 1, Jvx::ENCRYPT_ALG_AES256_GCM),
      1);
  // AES256_Encode ignores the flag in GCM, but the sensitive form honours it. The GCM decoder
  // doesn't remove the prefix, so 8 random characters plus "pass" come back as 12 bytes.
  ASSERT_EQ(util.AES256_Decode(cipher, kAesKey, A(""), plain, 0, Jvx::ENCRYPT_ALG_AES256_GCM), 1);
  // With the prefix the data is text up to its first zero byte.
  ASSERT_EQ(plain.size(), 8u + 4);
  EXPECT_EQ(S(plain).substr(8), "pass");
  for (char ch : S(plain).substr(0, 8))
    EXPECT_TRUE(IsBase64Char(ch));

  // Without the prefix the length of the string counts, not its first zero byte, so all nine bytes
  // survive the round trip.
  ASSERT_EQ(util.AES256_Encode_1_Sensitive(secret, kAesKey, A(std::string(16, 'v')), cipher, 0,
                                           Jvx::ENCRYPT_ALG_AES256_CBC),
            1);
  ASSERT_EQ(util.AES256_Decode(cipher, kAesKey, A(std::string(16, 'v')), plain, 0,
                               Jvx::ENCRYPT_ALG_AES256_CBC),
            1);
  EXPECT_EQ(S(plain), std::string("pass\0word", 9));
  EXPECT_EQ(util.AES256_Encode_1_Sensitive(secret, kAesKey, iv12, cipher, 0,
                                           Jvx::ENCRYPT_ALG_AES256_GCM_3RD),
            0);
}

TEST(CryptoUtil, PasswordTextEncryption) {
  JvxCryptoUtil util;
  CStringA out;
  // K = SHA-256(password), V = SHA-256(K); expected value from
  //   printf 'meeting secret' | openssl enc -aes-128-cbc -K <K[0..16)> -iv <V[0..16)> | base64
  ASSERT_EQ(util.ToviWebGeneralEncode(A("correct horse battery staple"), A("meeting secret"), out),
            1);
  // A fixed answer is possible because key and IV both come from the password: equal inputs give
  // equal output. The 14-byte text is padded to one 16-byte block, which is 24 base64 characters.
  EXPECT_EQ(S(out), "T5Jxu29A4y8hcnT8VSMNtQ==");
  CStringA back;
  ASSERT_EQ(util.ToviWebGeneralDecode(A("correct horse battery staple"), out, back), 1);
  EXPECT_EQ(S(back), "meeting secret");
  CStringA other;
  // CBC has no authentication, so a wrong password can now and then produce valid padding and
  // return 1 with garbage. The test therefore rules out just the combination of success and the
  // right text.
  EXPECT_FALSE(util.ToviWebGeneralDecode(A("another password"), out, other) == 1 &&
               S(other) == "meeting secret");
  // out still held the earlier cipher text, so this failure clears the output instead of
  // preserving it.
  EXPECT_EQ(util.ToviWebGeneralEncode(A(""), A("x"), out), 0);
  EXPECT_TRUE(out.empty());

  CStringA cipher;
  EXPECT_EQ(util.AES128_Encode(A("x"), A(std::string(15, 'k')), A(std::string(16, 'v')), cipher),
            0);
}

TEST(CryptoUtil, KeysAndStreamKeyMaterial) {
  JvxCryptoUtil util;
  CStringA key, iv, digest;
  ASSERT_EQ(util.GenerateAES256Key(key), 1);
  EXPECT_EQ(key.size(), 32u);
  // The IV is the SHA-256 of the generated key. It has 32 bytes, which satisfies the CBC minimum
  // of 16 but not the exact 12 that GCM asks for.
  ASSERT_EQ(util.GenerateAES256KeyAndIv(key, iv), 1);
  ASSERT_EQ(util.DoSha256(key, digest), 1);
  EXPECT_EQ(S(iv), S(digest));

  CStringA streamKey, ivText;
  // 32 bytes are refused and 33 accepted, so a raw 32-byte key can't be used as the password here.
  EXPECT_EQ(util.DeriveStreamKey(A(std::string(32, 'p')), streamKey, ivText), 0);
  const CStringA password = A(std::string(33, 'p'));
  ASSERT_EQ(util.DeriveStreamKey(password, streamKey, ivText), 1);
  ASSERT_EQ(util.DoSha256(password, digest), 1);
  EXPECT_EQ(S(streamKey), S(digest));
  ASSERT_EQ(util.DoSha256(streamKey, digest), 1);
  CStringA expectedIv;
  // The IV text is the base64 of the first 16 bytes of SHA-256(stream key), where the stream key
  // is itself SHA-256(password). Sixteen bytes need six groups of four characters, hence 24.
  ASSERT_EQ(util.DoHex(A(S(digest).substr(0, 16)), expectedIv), 1);
  EXPECT_EQ(S(ivText), S(expectedIv));
  EXPECT_EQ(ivText.size(), 24u);
}

TEST(CryptoUtil, PublicKeyOperations) {
  JvxCryptoUtil util;
  CStringA pub, priv, cipher, plain;
  ASSERT_EQ(util.GenerateKeyPairs(JvxCryptoUtil::ENCRYPT_ALGORITHM_RSA, pub, priv, 2048), 1);
  ASSERT_EQ(util.EncryptData(A("data"), pub, JvxCryptoUtil::ENCRYPT_ALGORITHM_RSA, cipher), 1);
  ASSERT_EQ(util.DecryptData(cipher, priv, JvxCryptoUtil::ENCRYPT_ALGORITHM_RSA, plain), 1);
  EXPECT_EQ(S(plain), "data");
  plain = A("kept");
  // One changed bit must make RSA decryption fail and leave plain as it was.
  cipher.GetData()[0] ^= 1;
  EXPECT_EQ(util.DecryptData(cipher, priv, JvxCryptoUtil::ENCRYPT_ALGORITHM_RSA, plain), 0);
  // EC keys serve for key exchange but not for direct encryption, so both directions return 0 for
  // that algorithm.
  EXPECT_EQ(util.EncryptData(A("data"), pub, JvxCryptoUtil::ENCRYPT_ALGORITHM_EC, cipher), 0);
  EXPECT_EQ(util.DecryptData(cipher, priv, JvxCryptoUtil::ENCRYPT_ALGORITHM_EC, plain), 0);
  EXPECT_EQ(S(plain), "kept");
  // 0 and 3 are values the facade doesn't accept as algorithms; key generation and both halves of
  // the exchange must refuse them.
  for (int alg : {0, 3}) {
    auto a = static_cast<JvxCryptoUtil::EncryptAlgorithm>(alg);
    EXPECT_EQ(util.GenerateKeyPairs(a, pub, priv, 2048), 0);
    EXPECT_EQ(util.ExchangeKey_HandleRequest(a, priv, pub, A("d"), cipher, plain), 0);
    EXPECT_EQ(util.ExchangeKey_HandleResponse(a, priv, pub, cipher, plain, plain), 0);
  }
  // Copies and separate instances behave the same.
  JvxCryptoUtil copy(util);
  CStringA d1, d2;
  ASSERT_EQ(copy.DoSha256(A("same"), d1), 1);
  ASSERT_EQ(Jvx::GetProcessCryptoUtil().DoSha256(A("same"), d2), 1);
  EXPECT_EQ(S(d1), S(d2));
}

// A P-521 key pair as PEM texts, made with OpenSSL directly.
struct PemPair {
  std::string pub, priv;
};

// For "EC", arg names the curve. For another type the result is a 2048-bit RSA key and arg is
// ignored, which is why callers pass an empty string.
PemPair MakePem(const char* type, const char* arg) {
  EVP_PKEY* pkey = std::strcmp(type, "EC") == 0 ? EVP_EC_gen(arg) : EVP_RSA_gen(2048);
  EXPECT_NE(pkey, nullptr);
  PemPair pair;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, pkey);
  char* p = nullptr;
  // The pointer refers to memory owned by the BIO, so the text must be copied before BIO_free.
  long cb = BIO_get_mem_data(bio, &p);
  pair.pub.assign(p, static_cast<size_t>(cb));
  BIO_free(bio);
  bio = BIO_new(BIO_s_mem());
  // The null cipher and password arguments leave the private key PEM unencrypted, so it can be
  // converted without a password.
  PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  cb = BIO_get_mem_data(bio, &p);
  pair.priv.assign(p, static_cast<size_t>(cb));
  BIO_free(bio);
  EVP_PKEY_free(pkey);
  return pair;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text. Otherwise replacing "PUBLIC KEY-----" with "EC
  // PUBLIC KEY-----" would find its own output again and never end. For the same reason from must
  // not be empty.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

TEST(KCryptor, SessionOnBothSidesWithPemReceiverKeys) {
  const PemPair receiver = MakePem("EC", "P-521");
  CStringA receiverPub, receiverPriv;
  ASSERT_EQ(kcryptor::ConvertPEMPublicKeyToHex(A(receiver.pub), receiverPub), 1);
  // 180 characters match the base64 of an uncompressed P-521 point: 1 + 66 + 66 = 133 bytes, or 45
  // groups of four. The converted keys are base64 in spite of the function's name.
  EXPECT_EQ(receiverPub.size(), 180u);
  ASSERT_EQ(kcryptor::ConvertPEMPrivateKeyToHex(A(receiver.priv), receiverPriv), 1);

  kcryptor::PeerDescription_s peer;
  peer.publicKey = receiverPub;
  kcryptor::SessionInfo_s sender;
  // Given an empty SessionInfo_s and the peer's public key, the call fills in the session key, a
  // fresh key pair, the ciphered key and its signature. The private key stays with the sender; the
  // other side needs the public key, the ciphered key and the signature.
  ASSERT_EQ(kcryptor::MakeSession(&peer, sender), 1);
  JvxCryptoUtil util;
  CStringA key;
  ASSERT_EQ(util.HexToBin(sender.sessionKey, key), 1);
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(sender.publicKey.size(), 180u);
  EXPECT_FALSE(sender.cipheredKey.empty());
  EXPECT_FALSE(sender.keySignature.empty());
  EXPECT_FALSE(sender.privateKey.empty());

  // The receiver: its own private key, the sender's public key as the peer.
  kcryptor::PeerDescription_s senderAsPeer;
  senderAsPeer.publicKey = sender.publicKey;
  kcryptor::SessionInfo_s received;
  received.privateKey = receiverPriv;
  received.cipheredKey = sender.cipheredKey;
  received.keySignature = sender.keySignature;
  // With its private key and the sender's two values already set, the same function recovers the
  // session key instead of making one.
  ASSERT_EQ(kcryptor::MakeSession(&senderAsPeer, received), 1);
  EXPECT_EQ(S(received.sessionKey), S(sender.sessionKey));

  // A changed signature, or none at all, gives no key.
  kcryptor::SessionInfo_s tampered = received;
  // The copy already contains a good session key. It is cleared so that an empty field afterwards
  // proves the failed call wrote none.
  tampered.sessionKey.clear();
  // Both replacement letters are valid base64 characters, so the text stays decodable and the
  // changed content is what must be rejected.
  tampered.keySignature.GetData()[10] = tampered.keySignature.GetData()[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(kcryptor::MakeSession(&senderAsPeer, tampered), 0);
  EXPECT_TRUE(tampered.sessionKey.empty());
  tampered.keySignature.clear();
  EXPECT_EQ(kcryptor::MakeSession(&senderAsPeer, tampered), 0);

  kcryptor::PeerDescription_s wrongType = peer;
  wrongType.type = 1;
  kcryptor::SessionInfo_s untouched;
  // The unsupported type is refused before any key reaches the session, so no half-filled result
  // is left behind.
  EXPECT_EQ(kcryptor::MakeSession(&wrongType, untouched), 0);
  EXPECT_TRUE(untouched.publicKey.empty() && untouched.privateKey.empty());
  EXPECT_EQ(kcryptor::MakeSession(nullptr, untouched), 0);
}

TEST(KCryptor, PemPublicKeyChecks) {
  const PemPair ec = MakePem("EC", "P-521");
  CStringA out;
  // The replacement hits both the BEGIN and the END line, so the markers still match each other
  // and the label itself is what gets refused.
  EXPECT_EQ(kcryptor::ConvertPEMPublicKeyToHex(
                A(Replace(ec.pub, "PUBLIC KEY-----", "EC PUBLIC KEY-----")), out),
            0);
  EXPECT_EQ(kcryptor::ConvertPEMPublicKeyToHex(A(MakePem("RSA", "").pub), out), 0);
  EXPECT_EQ(kcryptor::ConvertPEMPublicKeyToHex(A(MakePem("EC", "P-256").pub), out), 0);
  // 49 is 12 * 4 + 1, and no base64 text can have a single character left over.
  const std::string body49(49, 'A');
  EXPECT_EQ(kcryptor::ConvertPEMPublicKeyToHex(
                A("-----BEGIN PUBLIC KEY-----\n" + body49 + "\n-----END PUBLIC KEY-----\n"), out),
            0);
  std::string badChar = ec.pub;
  // The BEGIN line takes 26 characters and a newline, so offset 40 falls inside the base64 body,
  // where '*' is not allowed.
  badChar[40] = '*';
  EXPECT_EQ(kcryptor::ConvertPEMPublicKeyToHex(A(badChar), out), 0);
  EXPECT_EQ(kcryptor::ConvertPEMPublicKeyToHex(A(""), out), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(kcryptor::ConvertPEMPrivateKeyToHex(A(MakePem("RSA", "").priv), out), 0);
}

TEST(CryptoUtil, GzipBuffers) {
  JvxCryptoUtil util;
  const std::string zeros(1000, '\0');
  unsigned char* packed = nullptr;
  uint32_t cbPacked = 0;
  ASSERT_EQ(util.GZIP_Compress(reinterpret_cast<const unsigned char*>(zeros.data()), 1000, packed,
                               cbPacked),
            1);
  ASSERT_GE(cbPacked, 2u);
  // 1F 8B is the gzip signature, so the output is a gzip stream and not bare deflate or zlib data.
  EXPECT_EQ(packed[0], 0x1F);
  EXPECT_EQ(packed[1], 0x8B);
  unsigned char* plain = nullptr;
  uint32_t cbPlain = 0;
  ASSERT_EQ(util.GZIP_Decompress(packed, cbPacked, plain, cbPlain), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), cbPlain), zeros);
  // The buffers come from the facade and go back through GZIP_FreeBuff together with their length.
  // A null buffer of length 0 is accepted as well.
  EXPECT_EQ(util.GZIP_FreeBuff(plain, cbPlain), 1);

  // A cut-off stream is an error, not a short success.
  plain = nullptr;
  EXPECT_EQ(util.GZIP_Decompress(packed, cbPacked / 2, plain, cbPlain), 0);
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(util.GZIP_FreeBuff(packed, cbPacked), 1);
  EXPECT_EQ(util.GZIP_FreeBuff(nullptr, 0), 1);

  // Small inputs fit: the output room comes from deflateBound.
  ASSERT_EQ(util.GZIP_Compress(reinterpret_cast<const unsigned char*>("abcd"), 4, packed, cbPacked),
            1);
  ASSERT_EQ(util.GZIP_Decompress(packed, cbPacked, plain, cbPlain), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), cbPlain), "abcd");
  util.GZIP_FreeBuff(packed, cbPacked);
  util.GZIP_FreeBuff(plain, cbPlain);
  EXPECT_EQ(util.GZIP_Compress(nullptr, 4, packed, cbPacked), 0);
}

TEST(CryptoUtil, ZipThroughTheFacade) {
  jvxtest::TempDir dir;
  JvxCryptoUtil util;
  // Each pair is an entry name and its contents. The slash in "sub/a.txt" makes extraction create
  // the folder.
  std::vector<std::pair<CStringW, CStringA>> buffers = {{CStringW(u"sub/a.txt"), A("A")},
                                                        {CStringW(u"b.txt"), A("B")}};
  ASSERT_EQ(util.ZipBuffers(buffers, W(dir.path() / "x.zip")), 1);
  ASSERT_EQ(util.ZipDecompress(W(dir.path() / "x.zip"), W(dir.path() / "out"), 0), 1);
  EXPECT_EQ(jvxtest::ReadFileBytes(dir.path() / "out" / "sub" / "a.txt"), "A");
  // ZipFiles stores the file under its bare name, so out/b.txt comes back as b.txt at the top of
  // the target folder.
  ASSERT_EQ(util.ZipFiles({W(dir.path() / "out" / "b.txt")}, W(dir.path() / "y.zip")), 1);
  ASSERT_EQ(util.ZipDecompress(W(dir.path() / "y.zip"), W(dir.path() / "y"), 0), 1);
  EXPECT_EQ(jvxtest::ReadFileBytes(dir.path() / "y" / "b.txt"), "B");
  // An empty list is a failure, not an empty archive.
  EXPECT_EQ(util.ZipBuffers({}, W(dir.path() / "z.zip")), 0);
}

}  // namespace
