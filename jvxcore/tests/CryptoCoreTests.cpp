// Known answers and record layouts of the byte-level cryptography.

#include <gtest/gtest.h>

#include <string>

#include "jvxkit/JvxCryptoCore.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

using jvxtest::FromHex;
using jvxtest::HexBytes;
namespace jc = Jvx::crypto;

namespace {

const std::string kKey256 =
    FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const std::string kKey128 = FromHex("000102030405060708090a0b0c0d0e0f");
const std::string kIv16 = FromHex("0f0e0d0c0b0a09080706050403020100");
const std::string kFox = "The quick brown fox jumps over the lazy dog";

// Comparing hex text makes a mismatch readable in the test output. Expected values go through
// FromHex and back, so the letter case of the literals does not matter.
std::string Hex(const std::string& bytes) {
  return HexBytes(bytes);
}

TEST(CryptoCore, Sha256AndHmacKnownAnswers) {
  std::string out;
  ASSERT_TRUE(jc::Sha256("abc", out));
  EXPECT_EQ(Hex(out),
            Hex(FromHex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")));

  // RFC 4231 test case 2.
  ASSERT_TRUE(jc::HmacSha256("Jefe", "what do ya want for nothing?", out));
  EXPECT_EQ(Hex(out),
            Hex(FromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843")));
  // A 32-byte key, as the facade requires; expected value from
  //   printf abc | openssl dgst -sha256 -mac HMAC -macopt hexkey:000102...1f
  ASSERT_TRUE(jc::HmacSha256(kKey256, "abc", out));
  EXPECT_EQ(Hex(out),
            Hex(FromHex("f0133729c4163dede81e21cd47839256da58171238c8a0d874397c73b14e1e47")));
}

TEST(CryptoCore, StreamKeyIsHmacOverLabelAndIndexPlusNine) {
  std::string out;
  // printf 'stream-label\x0c\x00\x00\x00' | openssl dgst -sha256 -mac HMAC -macopt hexkey:0001..1f
  ASSERT_TRUE(jc::StreamKey(kKey256, "stream-label", 3, out));
  EXPECT_EQ(Hex(out),
            Hex(FromHex("394c717ecfecbc8c1fc4580fe20e80a5441320e8aa8e453bcf977f4dcd6226b5")));
  // A label may have 1 to 128 bytes and the key needs its full 32, so 129 bytes, an empty label
  // and a 31-byte key are refused.
  EXPECT_TRUE(jc::StreamKey(kKey256, std::string(128, 'l'), 0, out));
  EXPECT_FALSE(jc::StreamKey(kKey256, std::string(129, 'l'), 0, out));
  EXPECT_FALSE(jc::StreamKey(kKey256, "", 0, out));
  EXPECT_FALSE(jc::StreamKey(kKey256.substr(0, 31), "l", 0, out));
}

TEST(CryptoCore, Base64RoundTripAndPadding) {
  EXPECT_EQ(jc::Base64Encode(std::string("\x00\x01\x02", 3)), "AAEC");
  std::string out;
  ASSERT_TRUE(jc::Base64Decode("AAEC", out));
  EXPECT_EQ(out, std::string("\x00\x01\x02", 3));
  ASSERT_TRUE(jc::Base64Decode("YWI=", out));
  EXPECT_EQ(out, "ab");
  ASSERT_TRUE(jc::Base64Decode("YQ==", out));
  EXPECT_EQ(out, "a");
  out = "kept";
  // Refused are a length that is not a multiple of four, a character outside the alphabet and a
  // stray fifth character. The output keeps its old value in all three cases.
  EXPECT_FALSE(jc::Base64Decode("YWJ", out));
  EXPECT_FALSE(jc::Base64Decode("YW!j", out));
  EXPECT_FALSE(jc::Base64Decode("YWJjZ", out));
  EXPECT_EQ(out, "kept");
}

// Expected values from
//   printf '%s' "The quick brown fox jumps over the lazy dog" |
//     openssl enc -aes-128-cbc -K 000102030405060708090a0b0c0d0e0f -iv
//     0f0e0d0c0b0a09080706050403020100
// and the same with -aes-256-cbc -K 000102...1f.
TEST(CryptoCore, CbcKnownAnswers) {
  std::string cipher;
  ASSERT_TRUE(jc::AesCbcEncrypt(kFox, kKey128, kIv16, cipher));
  EXPECT_EQ(Hex(cipher), Hex(FromHex("6f40de04ce96f3426280fc4c87d9209aa2112afaf1970696d85445e1ff68"
                                     "17db4b32306ba0028ebe4202250343a631f5")));
  ASSERT_TRUE(jc::AesCbcEncrypt(kFox, kKey256, kIv16, cipher));
  EXPECT_EQ(Hex(cipher), Hex(FromHex("925c81ee81fae7d66040fade898963245afeab7af7697a0762fe3f72ebfe"
                                     "8a357f559f086177f447d1b11bd60d670c35")));
  // cipher now holds the AES-256 result, so it must be read back with the 256-bit key.
  std::string plain;
  ASSERT_TRUE(jc::AesCbcDecrypt(cipher, kKey256, kIv16, plain));
  EXPECT_EQ(plain, kFox);

  // Bad padding (wrong key) and a cut cipher text are refused without touching the output.
  plain = "kept";
  std::string otherKey = kKey256;
  otherKey[0] ^= 1;
  // A wrong key can yield valid padding by chance, so a successful return is accepted as long as
  // the text is not the original.
  EXPECT_FALSE(jc::AesCbcDecrypt(cipher, otherKey, kIv16, plain) && plain == kFox);
  plain = "kept";
  // Forty bytes are not a multiple of the 16-byte block, which rules them out whatever the key.
  EXPECT_FALSE(jc::AesCbcDecrypt(cipher.substr(0, 40), kKey256, kIv16, plain));
  EXPECT_EQ(plain, "kept");
}

// The published GCM test case with a 256-bit key and a 96-bit IV, no additional data. The cipher
// text was checked with `openssl enc -aes-256-ctr` and the counter block IV||00000002 (GCM's key
// stream); the tag is the published one.
const std::string kGcmKey =
    FromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
const std::string kGcmIv = FromHex("cafebabefacedbaddecaf888");
const std::string kGcmPlain = FromHex(
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
    "49a6b525b16aedf5aa0de657ba637b391aafd255");
const std::string kGcmCipher = FromHex(
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
    "56828838c5f61e6393ba7a0abcc9f662898015ad");
const std::string kGcmTag = FromHex("b094dac5d93471bdec1a502270e3cc6c");

TEST(CryptoCore, GcmFramedLayoutKnownAnswer) {
  std::string record;
  ASSERT_TRUE(jc::GcmFramedWrite(kGcmPlain, kGcmKey, kGcmIv, record));
  // The frame is the IV length, the IV, a two-byte extra length, a four-byte cipher length with
  // the lowest byte first, the cipher text and the tag. Here 0x40 stands for 64 bytes, and 1 + 12
  // + 2 + 4 + 16 gives the overhead of 35. The counts passed to std::string keep the zero bytes.
  std::string expected = std::string("\x0c", 1) + kGcmIv + std::string("\x00\x00", 2) +
                         std::string("\x40\x00\x00\x00", 4) + kGcmCipher + kGcmTag;
  EXPECT_EQ(Hex(record), Hex(expected));
  EXPECT_EQ(record.size(), kGcmPlain.size() + 35);

  std::string plain;
  // The length field tells the reader where the record ends, so bytes after the tag do no harm.
  ASSERT_TRUE(jc::GcmFramedRead(record + "trailing bytes", kGcmKey, plain));
  EXPECT_EQ(plain, kGcmPlain);
}

TEST(CryptoCore, GcmPlainLayoutKnownAnswer) {
  std::string record;
  ASSERT_TRUE(jc::GcmPlainWrite(kGcmPlain, kGcmKey, kGcmIv, record));
  // This layout has no length fields: the first 12 bytes are the IV, the last 16 the tag, and all
  // between is cipher text. Trailing bytes could therefore not be told apart from the record.
  EXPECT_EQ(Hex(record), Hex(kGcmIv + kGcmCipher + kGcmTag));
  std::string plain;
  ASSERT_TRUE(jc::GcmPlainRead(record, kGcmKey, plain));
  EXPECT_EQ(plain, kGcmPlain);
  plain = "kept";
  // 28 bytes are just an IV and a tag with no cipher text between them, which the reader refuses.
  EXPECT_FALSE(jc::GcmPlainRead(record.substr(0, 28), kGcmKey, plain));
  // Byte 20 lies in the cipher text, which starts at 12, so the tag check has to fail.
  record[20] ^= 0x01;
  EXPECT_FALSE(jc::GcmPlainRead(record, kGcmKey, plain));
  EXPECT_EQ(plain, "kept");
}

// Builds a framed record by hand, with any IV length and extra field, sealed with GcmSeal.
std::string Frame(size_t cbIv, size_t cbExtra, const std::string& plain) {
  std::string iv(cbIv, '\x5a');
  std::string cipher, tag;
  // The record carries all cbIv bytes, but at most 16 of them are used for sealing. The extra
  // field is not part of what is sealed.
  EXPECT_TRUE(jc::GcmSeal(plain, kKey256, iv.substr(0, std::min<size_t>(cbIv, 16)), cipher, tag));
  std::string r(1, static_cast<char>(cbIv));
  r += iv;
  r.push_back(static_cast<char>(cbExtra & 0xFF));
  r.push_back(static_cast<char>(cbExtra >> 8));
  r += std::string(cbExtra, 'x');
  // GCM cipher text is as long as its plain text, so this field also gives the plain length.
  uint32_t n = static_cast<uint32_t>(cipher.size());
  for (int i = 0; i < 4; ++i)
    r.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return r + cipher + tag;
}

TEST(CryptoCore, GcmFramedReaderChecksEveryField) {
  std::string plain;
  // Sixteen bytes of IV and 32 of extra data are the largest values that are read; 17 and 33 are
  // refused below.
  ASSERT_TRUE(jc::GcmFramedRead(Frame(16, 32, "hello"), kKey256, plain));
  EXPECT_EQ(plain, "hello");

  struct Bad {
    const char* name;
    // Each record misses by one: an extra field of 33 bytes, 34 bytes in total where the overhead
    // alone is 35, and a tag of 15 bytes, as 12 + 7 + 40 + 15 is one short of a full record.
    std::string record;
  } bads[] = {
      {"extra 33", Frame(12, 33, "hello")},
      {"short", Frame(12, 0, "hello").substr(0, 34)},
      {"cut tag", Frame(12, 0, std::string(40, 'p')).substr(0, 12 + 7 + 40 + 15)},
  };
  for (const Bad& bad : bads) {
    plain = "kept";
    EXPECT_FALSE(jc::GcmFramedRead(bad.record, kKey256, plain)) << bad.name;
    EXPECT_EQ(plain, "kept") << bad.name;
  }

  std::string good = Frame(12, 0, std::string(40, 'p'));
  for (int cbIv : {11, 17}) {
    std::string r = good;
    // Only the length byte changes, to one below and one above the accepted range of 12 to 16.
    r[0] = static_cast<char>(cbIv);
    plain = "kept";
    EXPECT_FALSE(jc::GcmFramedRead(r, kKey256, plain)) << cbIv;
    EXPECT_EQ(plain, "kept");
  }
  std::string zeroLength = good;
  // The cipher length sits at offset 15, after 1 byte of IV length, 12 of IV and 2 of extra
  // length. Zero is refused, and so is 0xFFFFFFFF, which reaches far beyond the record.
  zeroLength.replace(15, 4, std::string(4, '\0'));
  EXPECT_FALSE(jc::GcmFramedRead(zeroLength, kKey256, plain));
  std::string hugeLength = good;
  hugeLength.replace(15, 4, std::string(4, '\xff'));
  EXPECT_FALSE(jc::GcmFramedRead(hugeLength, kKey256, plain));

  // A flipped bit in the IV, the cipher text or the tag.
  for (size_t at : {size_t{3}, size_t{25}, good.size() - 1}) {
    std::string r = good;
    // Byte 3 is in the IV at 1 to 12 and byte 25 in the cipher text at 19 to 58. The frame still
    // parses in each case, so it is the tag check that must refuse it.
    r[at] ^= 0x10;
    plain = "kept";
    EXPECT_FALSE(jc::GcmFramedRead(r, kKey256, plain)) << at;
    EXPECT_EQ(plain, "kept");
  }
}

TEST(CryptoCore, RandomPrefixIsBase64Text) {
  std::string a, b;
  ASSERT_TRUE(jc::RandomPrefix(a));
  ASSERT_TRUE(jc::RandomPrefix(b));
  // Eight base64 characters without padding stand for six bytes, or 48 bits, so two equal random
  // prefixes are very unlikely.
  ASSERT_EQ(a.size(), 8u);
  EXPECT_NE(a, b);
  for (char ch : a) {
    // The cast matters because isalnum is undefined for negative char values.
    EXPECT_TRUE(isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '/') << a;
  }
}

TEST(CryptoCore, MaskSensitiveInfo) {
  struct Case {
    // Whitespace is removed first. An address keeps up to three characters before the @, then
    // three stars and the domain. Other text keeps its first three and last two characters around
    // five stars, while three characters stay as they are. With nothing before the @, as in the
    // last case, only the final two characters show.
    std::u16string in, out;
  } cases[] = {
      {u"a@example.com", u"a***@example.com"},
      {u"johndoe@example.com", u"joh***@example.com"},
      {u"0123456789", u"012*****89"},
      {u"abc", u"abc"},
      {u" \t\r\n", u""},
      {u"john doe@ex ample.com", u"joh***@example.com"},
      {u"@abc", u"*****bc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jc::MaskSensitiveInfo(c.in), c.out);
  }
}

TEST(CryptoCore, Sha256FileStreamsAndCancels) {
  jvxtest::TempDir dir;
  auto abc = dir.path() / "abc.bin";
  auto empty = dir.path() / "empty.bin";
  jvxtest::WriteFileBytes(abc, "abc");
  jvxtest::WriteFileBytes(empty, "");
  std::string hex;
  ASSERT_TRUE(jc::Sha256File(abc.string(), hex, nullptr, nullptr));
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  int calls = 0;
  // A nonzero return stops the hashing. The lambda captures nothing, so it converts to a plain
  // function pointer, and the counter travels through the void pointer.
  auto cancel = [](void* p) {
    ++*static_cast<int*>(p);
    return 1;
  };
  hex = "kept";
  EXPECT_FALSE(jc::Sha256File(abc.string(), hex, cancel, &calls));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hex, "kept");
  // With no data to read the callback is not asked, so the count stays at 1 and the hash succeeds
  // despite a callback that would cancel.
  ASSERT_TRUE(jc::Sha256File(empty.string(), hex, cancel, &calls));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hex, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_FALSE(jc::Sha256File((dir.path() / "missing").string(), hex, nullptr, nullptr));
}

class CryptoExchange : public ::testing::TestWithParam<int> {};

TEST_P(CryptoExchange, BothWaysAndTampering) {
  const int alg = GetParam();
  std::string pubA, privA, pubB, privB;
  ASSERT_TRUE(jc::GenerateKeyPair(alg, 2048, pubA, privA));
  ASSERT_TRUE(jc::GenerateKeyPair(alg, 2048, pubB, privB));
  const std::string secret =
      FromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

  std::string cipher, sig;
  // The sender uses its own private key with the receiver's public key, and the response uses the
  // opposite pair. This ties the message to both sides.
  ASSERT_TRUE(jc::ExchangeRequest(alg, privA, pubB, secret, cipher, sig));
  std::string data;
  ASSERT_TRUE(jc::ExchangeResponse(alg, privB, pubA, cipher, sig, data));
  EXPECT_EQ(data, secret);
  // The other way round.
  ASSERT_TRUE(jc::ExchangeRequest(alg, privB, pubA, "other way", cipher, sig));
  ASSERT_TRUE(jc::ExchangeResponse(alg, privA, pubB, cipher, sig, data));
  EXPECT_EQ(data, "other way");

  // One changed byte in the cipher or the signature; the wrong sender's key.
  for (int which = 0; which < 2; ++which) {
    // Fresh copies in each round keep the damage to one of the two values. cipher and sig now hold
    // the message from B to A, hence privA and pubB below.
    std::string c = cipher, s = sig;
    (which == 0 ? c : s)[5] ^= 0x01;
    data = "kept";
    EXPECT_FALSE(jc::ExchangeResponse(alg, privA, pubB, c, s, data)) << which;
    EXPECT_EQ(data, "kept");
  }
  // The message is intact but checked against A's public key instead of B's, so the sender does
  // not match.
  EXPECT_FALSE(jc::ExchangeResponse(alg, privA, pubA, cipher, sig, data));
  EXPECT_EQ(data, "kept");
}

INSTANTIATE_TEST_SUITE_P(Algorithms,
                         CryptoExchange,
                         ::testing::Values(jc::kAlgEc, jc::kAlgRsa),
                         [](const auto& info) { return info.param == jc::kAlgEc ? "EC" : "RSA"; });

TEST(CryptoCore, KeyEncodings) {
  std::string pub, priv;
  ASSERT_TRUE(jc::GenerateKeyPair(jc::kAlgEc, 0, pub, priv));
  // An uncompressed curve point is the byte 4 followed by two coordinates: 1 + 2 * 66 = 133. The
  // key size of 0 passed above is accepted for this algorithm.
  ASSERT_EQ(pub.size(), 133u);
  EXPECT_EQ(pub[0], 4);
  ASSERT_TRUE(jc::GenerateKeyPair(jc::kAlgRsa, 2048, pub, priv));
  // SubjectPublicKeyInfo: a SEQUENCE starting with the rsaEncryption algorithm identifier.
  EXPECT_NE(pub.find(FromHex("06092a864886f70d010101")), std::string::npos);
  std::string cipher, plain;
  ASSERT_TRUE(jc::RsaOaepEncrypt("oaep data", pub, cipher));
  // RSA cipher text is as long as the modulus, 2048 / 8 = 256 bytes, however short the input.
  EXPECT_EQ(cipher.size(), 256u);
  ASSERT_TRUE(jc::RsaOaepDecrypt(cipher, priv, plain));
  EXPECT_EQ(plain, "oaep data");
  // Algorithm numbers other than the two constants are refused by key generation and by the
  // exchange alike.
  for (int alg : {0, 3}) {
    EXPECT_FALSE(jc::GenerateKeyPair(alg, 2048, pub, priv));
    EXPECT_FALSE(jc::ExchangeRequest(alg, priv, pub, "x", cipher, plain));
  }
}

}  // namespace
