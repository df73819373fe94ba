// The header text of encrypted troubleshooting logs, the enciphered file-info value and the
// 12-byte block head.

#include <gtest/gtest.h>

#include <string>

#include "TroubleshootTestUtil.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/KCryptorLogMeta.h"
#include "jvxtest/Files.h"

using Jvx::CStringA;
using jvxtest::HexBytes;
using tstest::A;
using tstest::S;

namespace {

// A ciphered password as a session would give it (base64, no "\n").
const CStringA kCipheredPassword = A("Q2onbILwYGNubCGyd8rmewHps6QbFFEoKHMhnY3tFNckfD==");

// Returns the text between a key and the end of its line. In "ReceiverVersion:V30\n" the key takes
// 16 characters and the line ends at 19, which leaves the three of "V30". Without a line end the
// rest of the header is returned, as substr cuts the oversized length. "<missing>" tells an absent
// key from an empty value.
std::string LineValue(const std::string& header, const std::string& key) {
  const size_t at = header.find(key);
  if (at == std::string::npos) {
    return "<missing>";
  }
  const size_t end = header.find('\n', at);
  return header.substr(at + key.size(), end - at - key.size());
}

// The plain letters inside a new-style file-info text.
std::string OpenNewStyle(const std::string& text) {
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  CStringA record, key, plain;
  // Despite its name, HexToBin undoes base64 here: 60 characters become the 43 bytes of the
  // record.
  EXPECT_EQ(util.HexToBin(A(text), record), 1);
  EXPECT_EQ(util.DoSha256(kCipheredPassword, key), 1);
  // The key is the SHA-256 of the ciphered password. The IV argument can stay empty, because the
  // record carries what is needed to open it.
  EXPECT_EQ(util.AES256_Decode(record, key, CStringA(), plain, 0, Jvx::ENCRYPT_ALG_AES256_GCM), 1);
  return S(plain);
}

}  // namespace

TEST(LogFileInfo, NewStyleLettersAreLowNibbleFirstInAGcmRecord) {
  // Each nibble becomes one letter, "a" for 0 up to "p" for 15, lowest nibble first. 0x12 gives
  // "c" for the 2, "b" for the 1 and six times "a" for the zeros, so the text has eight letters
  // whatever the value.
  const struct {
    uint32_t value;
    const char* letters;
  } cases[] = {
      {0, "aaaaaaaa"}, {0x12, "cbaaaaaa"}, {0x12345678, "ihgfedcb"}, {0xFFFFFFFF, "pppppppp"}};
  for (const auto& c : cases) {
    CStringA text;
    ASSERT_EQ(kcryptor::EncryptLogFileInfo(c.value, kCipheredPassword, text, A("V30")), 1);
    // 1 + 12 + 2 + 4 + 8 + 16 bytes of GCM record as base64.
    EXPECT_EQ(text.size(), 60u);
    EXPECT_EQ(OpenNewStyle(S(text)), c.letters) << c.value;
    // Starts at 7, which is none of the expected values, so a call that reports success without
    // writing the result is noticed.
    uint32_t back = 7;
    EXPECT_EQ(kcryptor::DecryptLogFileInfo(text, kCipheredPassword, back, A("V30")), 1);
    EXPECT_EQ(back, c.value);
  }
}

TEST(LogFileInfo, OldStyleUsesTheWebCipherUnderTheBuiltInPrefix) {
  CStringA text;
  ASSERT_EQ(kcryptor::EncryptLogFileInfo(0x0A0B0C0D, kCipheredPassword, text, A("V20")), 1);
  // Not readable as the new style, and not under the ciphered password alone.
  uint32_t value = 99;
  EXPECT_EQ(kcryptor::DecryptLogFileInfo(text, kCipheredPassword, value, A("V30")), 0);
  // Decoding under the wrong key may fail or may yield other text, so both the result and the text
  // are tested. "namalaka" is 0x0A0B0C0D lowest nibble first: D, 0, C, 0, B, 0, A, 0.
  CStringA plain;
  const bool opensUnderBarePassword =
      Jvx::GetProcessCryptoUtil().ToviWebGeneralDecode(kCipheredPassword, text, plain) == 1 &&
      S(plain) == "namalaka";
  EXPECT_FALSE(opensUnderBarePassword);
  // The refused new-style attempt above must not have touched the value.
  EXPECT_EQ(value, 99u);
  ASSERT_EQ(kcryptor::DecryptLogFileInfo(text, kCipheredPassword, value, A("V20")), 1);
  EXPECT_EQ(value, 0x0A0B0C0Du);
}

TEST(LogFileInfo, DecryptRefusesDamageAndLeavesTheValue) {
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  CStringA good;
  ASSERT_EQ(kcryptor::EncryptLogFileInfo(5, kCipheredPassword, good, A("V30")), 1);
  CStringA record;
  ASSERT_EQ(util.HexToBin(good, record), 1);
  CStringA flippedTag = record;
  // The authentication tag ends the record, so one changed bit in the last byte leaves the
  // enciphered letters intact and must still be refused.
  flippedTag.GetData().back() ^= 1;
  CStringA flipped;
  ASSERT_EQ(util.DoHex(flippedTag, flipped), 1);

  // Letters outside "a".."p", and a wrong count, in valid records.
  auto sealed = [&](const std::string& letters) {
    CStringA key, rec, iv, text;
    EXPECT_EQ(util.DoSha256(kCipheredPassword, key), 1);
    EXPECT_EQ(util.AES256_Encode(A(letters), key, rec, iv, 0, Jvx::ENCRYPT_ALG_AES256_GCM), 1);
    EXPECT_EQ(util.DoHex(rec, text), 1);
    return text;
  };
  const struct {
    const char* name;
    CStringA text;
    CStringA password;
  } cases[] = {
      {"not base64", A("@@@@"), kCipheredPassword},
      {"changed tag", flipped, kCipheredPassword},
      {"other password", good, A("b3RoZXI=")},
      {"letter q", sealed("aaaaaaaq"), kCipheredPassword},
      {"seven letters", sealed("aaaaaaa"), kCipheredPassword},
      {"nine letters", sealed("aaaaaaaaa"), kCipheredPassword},
  };
  for (const auto& c : cases) {
    // A fresh marker value for each case shows whether a refused text still wrote to the output.
    uint32_t value = 0xDEAD;
    EXPECT_EQ(kcryptor::DecryptLogFileInfo(c.text, c.password, value, A("V30")), 0) << c.name;
    EXPECT_EQ(value, 0xDEADu) << c.name;
  }
}

TEST(LogHeader, ComposedLinesInTheirOrder) {
  CStringA header;
  ASSERT_EQ(
      kcryptor::ComposeLogMetaInfo(header, A("V30"), kCipheredPassword, A("c2ln"), A("cHVi"), 1234),
      1);
  const std::string h = S(header);
  // The file info is enciphered, so the comparison below takes its text from the header itself,
  // and its content is checked separately by opening it.
  const std::string info = LineValue(h, "FileInfo:");
  ASSERT_EQ(info.size(), 60u);
  EXPECT_EQ(h, "ReceiverVersion:V30\nCipheredPassword:" + S(kCipheredPassword) +
                   "\nCipherSignature:c2ln\nLoggerInfo:cHVi\nFileInfo:" + info +
                   "\nClientVersion:1.0.0\nProductType:WIN_CLINET\nEnd\n");
  // 1234 is 0x4D2. Lowest nibble first, 2, D and 4 give "c", "n" and "e", and five zeros follow as
  // "a".
  EXPECT_EQ(OpenNewStyle(info), "cneaaaaa");  // 0x4D2

  CStringA stale = A("left over");
  ASSERT_EQ(kcryptor::ComposeLogMetaInfo(stale, A(""), A("cA=="), A("cw=="), A("bA=="), 0), 1);
  // rfind with position 0 can match only at the very start, so this shows that the old content was
  // replaced and not appended to. An empty version still gets its line.
  EXPECT_EQ(S(stale).rfind("ReceiverVersion:\n", 0), 0u);
}

TEST(LogHeader, FileInfoLineOnlyForNewStyleVersions) {
  // Case matters, as "v30" shows, and a V30 inside the text is not enough, as "CSV30" shows. "D1",
  // "P" and "Gxyz" count as new-style without any 30.
  const struct {
    const char* version;
    bool hasFileInfo;
  } cases[] = {{"", false},  {"V20", false}, {"CSV30", false}, {"CSV20", false}, {"V30", true},
               {"D1", true}, {"P", true},    {"Gxyz", true},   {"v30", false},   {"X30", false}};
  for (const auto& c : cases) {
    CStringA header;
    kcryptor::ComposeLogMetaInfo(header, A(c.version), kCipheredPassword, A("cw=="), A("bA=="), 0);
    const std::string info = LineValue(S(header), "FileInfo:");
    if (c.hasFileInfo) {
      EXPECT_EQ(info.size(), 60u) << c.version;
    } else {
      EXPECT_EQ(info, "<missing>") << c.version;
    }
  }
}

TEST(LogHeader, ParseRoundTripsAndReadsTheFileInfo) {
  CStringA header;
  kcryptor::ComposeLogMetaInfo(header, A("V30"), kCipheredPassword, A("c2ln"), A("cHVi"),
                               0x00ABCDEF);
  kcryptor::MetaData_s meta;
  ASSERT_EQ(kcryptor::ParseLogMetaData(header, meta), 1);
  EXPECT_EQ(S(meta.receiverVersion), "V30");
  EXPECT_EQ(S(meta.cipheredPassword), S(kCipheredPassword));
  EXPECT_EQ(S(meta.cipherSignature), "c2ln");
  EXPECT_EQ(S(meta.loggerInfo), "cHVi");
  EXPECT_EQ(meta.fileInfo, 0x00ABCDEFu);

  // Text after "End" inside the header is not read.
  kcryptor::MetaData_s again;
  // The late LoggerInfo line must neither replace the first one nor, with the unfinished line
  // behind it, make the parse fail.
  ASSERT_EQ(kcryptor::ParseLogMetaData(A(S(header) + "LoggerInfo:late\ngarbage"), again), 1);
  EXPECT_EQ(S(again.loggerInfo), "cHVi");
}

TEST(LogHeader, PreviousVersionFileInfoIsReadWithTheWebCipher) {
  CStringA info;
  ASSERT_EQ(kcryptor::EncryptLogFileInfo(77, kCipheredPassword, info, A("V20")), 1);
  // Put together by hand, because ComposeLogMetaInfo writes no FileInfo line for V20.
  const std::string header = "ReceiverVersion:V20\nCipheredPassword:" + S(kCipheredPassword) +
                             "\nCipherSignature:s\nLoggerInfo:l\nFileInfo:" + S(info) + "\nEnd\n";
  kcryptor::MetaData_s meta;
  ASSERT_EQ(kcryptor::ParseLogMetaData(A(header), meta), 1);
  EXPECT_EQ(meta.fileInfo, 77u);

  // "CSV20" outside SDK mode is neither previous nor new-style: its file info is not read.
  kcryptor::MetaData_s other;
  // The 5 must survive. The parse still succeeds, so a file info that is not read does not count
  // as an error.
  other.fileInfo = 5;
  ASSERT_EQ(kcryptor::ParseLogMetaData(
                A("ReceiverVersion:CSV20\nCipheredPassword:" + S(kCipheredPassword) +
                  "\nCipherSignature:s\nLoggerInfo:l\nFileInfo:" + S(info) + "\nEnd\n"),
                other),
            1);
  EXPECT_EQ(other.fileInfo, 5u);
}

TEST(LogHeader, ParseStopsAtTheFirstGap) {
  struct Case {
    const char* name;
    std::string header;
    int result;
    const char* version;
    const char* password;
    const char* signature;
    const char* logger;
  };
  // The keys are searched one after the other, each behind the value found before it, and a value
  // needs its "\n". Fields before the gap are filled, later ones stay empty. With the lines out of
  // order, the version is found in the second line, and the password line in front of it is no
  // longer seen.
  const Case cases[] = {
      {"no logger info", "ReceiverVersion:V9\nCipheredPassword:p\nCipherSignature:s\nEnd\n", 0,
       "V9", "p", "s", ""},
      {"last line unterminated",
       "ReceiverVersion:V9\nCipheredPassword:p\nCipherSignature:s\nLoggerInfo:l", 0, "V9", "p", "s",
       ""},
      // A key right before "\n": the value takes the "\n" and the whole next line, and the
      // search for the signature then starts behind it.
      {"password runs into the next line",
       "ReceiverVersion:V9\nCipheredPassword:\nCipherSignature:s\nLoggerInfo:l\nEnd\n", 0, "V9",
       "\nCipherSignature:s", "", ""},
      {"key at the very end", "ReceiverVersion:", 0, "", "", "", ""},
      {"lines out of order",
       "CipheredPassword:p\nReceiverVersion:V9\nCipherSignature:s\nLoggerInfo:l\n", 0, "V9", "", "",
       ""},
  };
  for (const Case& c : cases) {
    kcryptor::MetaData_s meta;
    EXPECT_EQ(kcryptor::ParseLogMetaData(A(c.header), meta), c.result) << c.name;
    EXPECT_EQ(S(meta.receiverVersion), c.version) << c.name;
    EXPECT_EQ(S(meta.cipheredPassword), c.password) << c.name;
    EXPECT_EQ(S(meta.cipherSignature), c.signature) << c.name;
    EXPECT_EQ(S(meta.loggerInfo), c.logger) << c.name;
  }

  // Fields the parser did not reach keep the caller's values and count for the result; an
  // empty header assigns nothing and fails.
  kcryptor::MetaData_s preset;
  preset.receiverVersion = preset.cipheredPassword = preset.cipherSignature = preset.loggerInfo =
      A("pre");
  EXPECT_EQ(kcryptor::ParseLogMetaData(A(""), preset), 0);
  EXPECT_EQ(S(preset.receiverVersion), "pre");
  // This header holds just the version. The result is 1 because the other three fields already
  // have "pre"; in the table above, a field left empty means 0.
  EXPECT_EQ(kcryptor::ParseLogMetaData(A("ReceiverVersion:V9\nEnd\n"), preset), 1);
  EXPECT_EQ(S(preset.receiverVersion), "V9");
  EXPECT_EQ(S(preset.loggerInfo), "pre");
}

TEST(BlockHead, BytesAndChecks) {
  JvxCompressEncBlockHead head;
  EXPECT_EQ(head.GetMagic(), 0x08130828u);
  EXPECT_EQ(head.GetVersion(), 0xFFFF);
  EXPECT_EQ(head.GetHeadLen(), 12);
  EXPECT_EQ(head.GetDataLen(), 0u);

  // Points at the head itself, so it is not null to begin with. The refused write below has to set
  // it to null rather than leave it alone.
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&head);
  uint32_t cb = 0;
  // A head that was never initialised has version 0xFFFF and cannot be written.
  EXPECT_EQ(head.WriteToBytes(bytes, cb), 0);
  EXPECT_EQ(bytes, nullptr);

  // Version 1 is refused and leaves the head uninitialised; version 0 is accepted below.
  EXPECT_EQ(head.InitWith(1, 5), 0);
  EXPECT_EQ(head.GetVersion(), 0xFFFF);
  ASSERT_EQ(head.InitWith(0, 0x01020304), 1);
  ASSERT_EQ(head.WriteToBytes(bytes, cb), 1);
  ASSERT_EQ(cb, 12u);
  // Copies the bytes before the buffer is given back. The caller owns what WriteToBytes returns
  // and hands it to FreeWrittenBytes with its size; a null pointer is accepted there too.
  const std::string written(reinterpret_cast<char*>(bytes), cb);
  JvxCompressEncBlockHead::FreeWrittenBytes(bytes, cb);
  JvxCompressEncBlockHead::FreeWrittenBytes(nullptr, 0);
  // All fields are little-endian: four bytes of magic, two of version, two of head length (0c is
  // 12) and four of data length, so 0x01020304 ends the head as 04 03 02 01.
  EXPECT_EQ(HexBytes(written), "28 08 13 08 00 00 0c 00 04 03 02 01");

  JvxCompressEncBlockHead copy;
  copy = head;
  EXPECT_EQ(copy.GetDataLen(), 0x01020304u);
  EXPECT_EQ(copy.GetVersion(), 0);

  const auto* p = reinterpret_cast<const unsigned char*>(written.data());
  JvxCompressEncBlockHead fed;
  // One byte short of a full head: the call fails and the version stays at 0xFFFF.
  EXPECT_EQ(fed.FeedWith(p, 11), 0);
  EXPECT_EQ(fed.GetVersion(), 0xFFFF);
  EXPECT_EQ(fed.FeedWith(p, 12), 1);
  EXPECT_EQ(fed.GetDataLen(), 0x01020304u);

  const struct {
    const char* name;
    size_t at;
  } damaged[] = {{"magic", 0}, {"version", 4}, {"head length", 6}};
  for (const auto& d : damaged) {
    std::string bad = written;
    bad[d.at] ^= 0x40;
    // Byte 10 is the third byte of the data length, which starts at 8. The bytes 04 03 77 01 read
    // as 0x01770304, a value that can only come from this damaged input.
    bad[10] = 0x77;
    JvxCompressEncBlockHead h;
    EXPECT_EQ(h.FeedWith(reinterpret_cast<const unsigned char*>(bad.data()), 12), 0) << d.name;
    // The fields hold what was read, valid or not.
    EXPECT_EQ(h.GetDataLen(), 0x01770304u) << d.name;
  }
}
