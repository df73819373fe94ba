// The log streams that compress and encipher text block by block into a file and read it back,
// their shared settings, the fixed-size buffer, and the facade's stream factories.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TroubleshootTestUtil.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxEncDecFileStream.h"
#include "jvxkit/KCryptorLogMeta.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

using Jvx::CStringA;
using tstest::A;
using tstest::S;
using tstest::W;

namespace {

// The stream factories refuse passwords of 32 bytes or fewer, as PasswordLengthModeAndTarget
// checks, so this one has to be longer.
const std::string kPassword = "a stream password of more than thirty-two characters";
const std::string kMarker = kJvxLogTailMarker;

// The stream settings without files, to look at what InitWith makes of its arguments.
class SettingsProbe : public JvxDecEncStreamBase {
 public:
  int IsGood() override { return 1; }
  Jvx::EncryptAlg Mode() const { return m_eMode; }
  const CStringA& Iv() const { return m_strIv; }
};

// The members depend on their order: path needs dir, and f needs path. The destructor closes the
// file before dir is destroyed. A writer made on f should be freed while this object is still
// alive.
struct WriterFile {
  jvxtest::TempDir dir{"tslog"};
  std::filesystem::path path = dir.path() / "log.bin";
  FILE* f = std::fopen(path.string().c_str(), "w+b");
  ~WriterFile() {
    if (f != nullptr) {
      std::fclose(f);
    }
  }
  // The file is read back by its path, so whatever stdio still holds for f has to be flushed first
  // or it would be missing.
  std::string Bytes() {
    std::fflush(f);
    return jvxtest::ReadFileBytes(path);
  }
};

// Makes a CBC writer on the caller's FILE. The result goes back through FreeWriter, which also
// writes out the text still pending.
Jvx::IToviEncAndWrite2FileStream* MakeWriter(FILE* f, uint32_t blockSize, int compress = 1) {
  Jvx::FileTargetDescriptor_s target;
  target.pFile = f;
  return Jvx::GetProcessCryptoUtil().MakeEncAndWrite2FileStream(
      target, A(kPassword), blockSize, Jvx::ENCRYPT_ALG_AES256_CBC, compress);
}

void FreeWriter(Jvx::IToviEncAndWrite2FileStream* p) {
  Jvx::GetProcessCryptoUtil().FreeEncAndWrite2FileStream(p);
}

// Splits a file into the text of its blocks with the test helper instead of the library's reader,
// so writer checks do not depend on that reader. The offset skips a raw header in front of the
// first block.
std::vector<std::string> Blocks(const std::string& file, size_t offset = 0) {
  std::vector<std::string> texts;
  std::string why;
  EXPECT_TRUE(tstest::ReadBlocks(file, offset, tstest::FileKeyOf(kPassword), texts, why)) << why;
  return texts;
}

// Reads a whole file with the library's reader: raw prefix, then decrypted pieces of `piece`.
// Returns false when the reader reports an error.
bool ReadBack(const std::filesystem::path& path,
              size_t rawPrefix,
              size_t piece,
              std::string& raw,
              std::string& text,
              uint32_t blockSize = 2048,
              int compressed = 1) {
  // The reader starts with a placeholder password and compression off. Raw bytes need neither, and
  // UpdatePassword sets the real values before the first decrypting read. This is the order for a
  // log whose header must be read before its key is known.
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  Jvx::IToviReadFileAndDecStream* reader =
      util.MakeReadFileAndDecStream(W(path), A("placeholder password, longer than 32 bytes"),
                                    blockSize, Jvx::ENCRYPT_ALG_AES256_CBC, 0);
  EXPECT_NE(reader, nullptr);
  if (reader == nullptr) {
    return false;
  }
  raw.assign(rawPrefix, '\0');
  // Shrinks the string to the count actually read, so a short file shows up as a short prefix and
  // not as trailing zeros.
  raw.resize(reader->Read(raw.data(), rawPrefix, 0));
  reader->UpdatePassword(A(kPassword), compressed);
  text.clear();
  std::vector<char> buf(piece);
  bool ok = true;
  for (;;) {
    const size_t n = reader->Read(buf.data(), buf.size(), 1);
    // The error value has to be tested before n is used as a length. Text from earlier reads stays
    // in place, so callers can check how much came out ahead of the damage.
    if (n == kJvxStreamErrorSize) {
      ok = false;
      break;
    }
    if (n == 0) {
      break;
    }
    text.append(buf.data(), n);
  }
  util.FreeReadFileAndDecStream(reader);
  return ok;
}

}  // namespace

TEST(FixSizeBuffer, AppendReadMerge) {
  JvxFixSizeBuffer b(8);
  ASSERT_EQ(b.IsGood(), 1);
  EXPECT_EQ(b.Append(nullptr, 3), 0u);
  // Append answers with the free space left, 8 - 3 = 5, while AppendFromData on the next line
  // answers with the number of bytes it took.
  EXPECT_EQ(b.Append("abc", 3), 5u);
  EXPECT_EQ(b.AppendFromData("de", 2), 2u);
  EXPECT_EQ(b.LeftDataSize(), 5u);
  EXPECT_EQ(b.LeftBufferSize(), 3u);
  // Overflow copies what fits and reports 0.
  EXPECT_EQ(b.Append("fghij", 5), 0u);
  EXPECT_EQ(b.LeftBufferSize(), 0u);
  EXPECT_EQ(b.AppendFromData("x", 1), 0u);

  char out[16] = {};
  EXPECT_EQ(b.ReadTo(out, 2), 2u);
  EXPECT_EQ(std::string(out, 2), "ab");
  const char* p = b.InplaceRead(3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 3), "cde");
  // Only "fgh" is still unread, so a request for four bytes in place gives null and consumes
  // nothing.
  EXPECT_EQ(b.InplaceRead(4), nullptr);
  // Room before the read position comes back only with MergeToLeft.
  EXPECT_EQ(b.LeftBufferSize(), 0u);
  b.MergeToLeft();
  EXPECT_EQ(b.LeftDataSize(), 3u);
  EXPECT_EQ(b.LeftBufferSize(), 5u);

  // Exactly the unread count: positions meet; one more: both go back to 0.
  EXPECT_EQ(b.ReadTo(out, 3), 3u);
  EXPECT_EQ(std::string(out, 3), "fgh");
  EXPECT_EQ(b.LeftDataSize(), 0u);
  EXPECT_EQ(b.LeftBufferSize(), 5u);
  b.Append("yz", 2);
  // Two bytes are unread and three are asked for: the call gives two and resets both positions,
  // which makes all 8 bytes free again.
  EXPECT_EQ(b.ReadTo(out, 3), 2u);
  EXPECT_EQ(b.LeftBufferSize(), 8u);
}

TEST(FixSizeBuffer, AppendFromFileFillsTheFreeSpace) {
  jvxtest::TempDir dir;
  jvxtest::WriteFileBytes(dir.path() / "f", "0123456789");
  FILE* f = std::fopen((dir.path() / "f").string().c_str(), "rb");
  ASSERT_NE(f, nullptr);
  JvxFixSizeBuffer b(4);
  EXPECT_EQ(b.AppendFromFile(nullptr), 0u);
  EXPECT_EQ(b.AppendFromFile(f), 4u);
  // The file still holds six bytes. The 0 here means that the buffer is full, not that the file
  // has ended.
  EXPECT_EQ(b.AppendFromFile(f), 0u);
  // The buffer's content has no terminator of its own, so the length is given explicitly.
  EXPECT_EQ(std::string(b.ReadPtr(), 4), "0123");
  std::fclose(f);
}

TEST(StreamSettings, BlockSizesAndReadiness) {
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  const CStringA key = A(std::string(32, 'k'));
  CStringA ivText;
  // For CBC, InitWith expects the IV as encoded text and decodes it to 16 bytes. For GCM it takes
  // 12 raw bytes as they are.
  ASSERT_EQ(util.DoHex(A(std::string(16, 'i')), ivText), 1);
  // The length is passed explicitly because the bytes contain zeros, which would end a plain C
  // string at once. Read as little-endian words they are 1, 2 and 3.
  const CStringA gcmIv = A(std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00", 12));
  // The requested size is rounded up, 100 to 128 and 1 to 32. A CBC chunk may grow by 16 bytes
  // (128 + 16 = 144) and a GCM chunk by 35 (128 + 35 = 163). The sizes are set even where the
  // settings are not ready, as the rows with ready 0 show.
  const struct {
    const char* name;
    Jvx::EncryptAlg mode;
    CStringA iv;
    uint32_t requested;
    int ready;
    uint32_t block;
    uint32_t maxEncoded;
  } cases[] = {
      {"cbc 100", Jvx::ENCRYPT_ALG_AES256_CBC, ivText, 100, 1, 128, 144},
      {"gcm 100", Jvx::ENCRYPT_ALG_AES256_GCM, gcmIv, 100, 1, 128, 163},
      {"cbc 2048", Jvx::ENCRYPT_ALG_AES256_CBC, ivText, 2048, 1, 2048, 2064},
      {"cbc 1", Jvx::ENCRYPT_ALG_AES256_CBC, ivText, 1, 1, 32, 48},
      {"block 0", Jvx::ENCRYPT_ALG_AES256_CBC, ivText, 0, 0, 0, 16},
      {"gcm with 16-byte iv", Jvx::ENCRYPT_ALG_AES256_GCM, A(std::string(16, 'i')), 64, 0, 64, 99},
      {"cbc with empty iv", Jvx::ENCRYPT_ALG_AES256_CBC, CStringA(), 64, 0, 64, 80},
      {"cbc iv not base64", Jvx::ENCRYPT_ALG_AES256_CBC, A("#not base64#"), 64, 0, 64, 80},
      {"mode 3", Jvx::ENCRYPT_ALG_AES256_GCM_3RD, ivText, 64, 0, 64, 80},
  };
  for (const auto& c : cases) {
    SettingsProbe s;
    EXPECT_EQ(s.InitWith(c.mode, key, c.iv, c.requested, &util, W("x"), 0), c.ready) << c.name;
    EXPECT_EQ(s.GetBlockSize(), c.block) << c.name;
    EXPECT_EQ(s.GetMaxEncodedChunk(), c.maxEncoded) << c.name;
  }

  // Without a facade, a key or a path nothing is ready.
  SettingsProbe noUtil, noKey, noPath;
  // Each of these three calls leaves out one thing and keeps the rest valid, so the 0 can be
  // traced to that argument.
  EXPECT_EQ(noUtil.InitWith(Jvx::ENCRYPT_ALG_AES256_CBC, key, ivText, 64, nullptr, W("x"), 0), 0);
  EXPECT_EQ(noKey.InitWith(Jvx::ENCRYPT_ALG_AES256_CBC, CStringA(), ivText, 64, &util, W("x"), 0),
            0);
  EXPECT_EQ(noPath.InitWith(Jvx::ENCRYPT_ALG_AES256_CBC, key, ivText, 64, &util, W(""), 0), 0);

  // CBC keeps the decoded IV bytes; GCM keeps its 12 bytes and loads the counter from them.
  SettingsProbe cbc, gcm;
  ASSERT_EQ(cbc.InitWith(Jvx::ENCRYPT_ALG_AES256_CBC, key, ivText, 64, &util, W("x"), 1), 1);
  EXPECT_EQ(S(cbc.Iv()), std::string(16, 'i'));
  // The compression chunk has its own size: a request of 64 gives 2048 here, while 3000 is kept
  // unrounded below.
  EXPECT_EQ(cbc.GetCompressChunkSize(), 2048u);
  ASSERT_EQ(gcm.InitWith(Jvx::ENCRYPT_ALG_AES256_GCM, key, gcmIv, 3000, &util, W("x"), 1), 1);
  EXPECT_EQ(S(gcm.Iv()), S(gcmIv));
  EXPECT_EQ(gcm.GetCompressChunkSize(), 3000u);
  const uint32_t* w = gcm.GetGcmCounter();
  EXPECT_EQ(w[0], 1u);
  EXPECT_EQ(w[1], 2u);
  EXPECT_EQ(w[2], 3u);
  // The IV fills three words; the fourth starts at zero.
  EXPECT_EQ(w[3], 0u);
}

TEST(StreamSettings, EncodedSizeOfChunkedStreams) {
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  CStringA ivText;
  util.DoHex(A(std::string(16, 'i')), ivText);
  SettingsProbe cbc, gcm;
  // A one-byte key is enough for InitWith. The minimum password length is enforced by the
  // factories, not here.
  ASSERT_EQ(cbc.InitWith(Jvx::ENCRYPT_ALG_AES256_CBC, A("k"), ivText, 32, &util, W("x"), 0), 1);
  ASSERT_EQ(gcm.InitWith(Jvx::ENCRYPT_ALG_AES256_GCM, A("k"), A(std::string(12, 'g')), 32, &util,
                         W("x"), 0),
            1);
  // b = 32: up to 64 bytes one chunk; 65 -> 32 + 33; 96 -> 32 + 64; 100 -> 32 + 32 + 36.
  const struct {
    int64_t length;
    int64_t cbc;
    int64_t gcm;
  } cases[] = {{1, 16, 36},    {16, 32, 51},    {17, 32, 52},    {64, 80, 99},   {65, 96, 135},
               {96, 128, 166}, {100, 144, 205}, {128, 176, 233}, {129, 192, 269}};
  // A 32-byte chunk is split off while more than 64 bytes remain. For 100 that gives 32 + 32 + 36:
  // CBC pads each to 48, in total 144, and GCM adds 35 to each, 100 + 105 = 205. CBC padding is
  // added even to full cipher blocks, which is why 16 bytes become 32.
  for (const auto& c : cases) {
    EXPECT_EQ(cbc.CalcEncodedSizeForInput(c.length), c.cbc) << c.length;
    EXPECT_EQ(gcm.CalcEncodedSizeForInput(c.length), c.gcm) << c.length;
  }
}

TEST(StreamSettings, GcmCounterCarriesAndRunsOut) {
  SettingsProbe s;
  s.SetGcmCounter({0xFFFFFFFF, 0xFFFFFFFF, 5, 9});
  EXPECT_EQ(s.AESGCM_IncCounter(1), 1);
  // The pointer refers to the stream's own counter, so it also shows the values set and
  // incremented further down.
  const uint32_t* w = s.GetGcmCounter();
  // The carry runs through the words from the first: the two full ones wrap to 0 and the third
  // goes from 5 to 6. The fourth is outside this chain and moves on its own, from 9 to 10.
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[1], 0u);
  EXPECT_EQ(w[2], 6u);
  EXPECT_EQ(w[3], 10u);

  s.SetGcmCounter({0xFFFFFFF0, 7, 0, 0});
  // 0xFFFFFFF0 + 0x20 overflows 32 bits and leaves 0x10, with a carry that turns 7 into 8.
  EXPECT_EQ(s.AESGCM_IncCounter(0x20), 1);
  EXPECT_EQ(w[0], 0x10u);
  EXPECT_EQ(w[1], 8u);

  s.SetGcmCounter({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 3});
  // A carry out of the third word means the counter has run out, and the call returns 0. The words
  // have wrapped by then, but the fourth keeps its value.
  EXPECT_EQ(s.AESGCM_IncCounter(1), 0);
  EXPECT_EQ(w[2], 0u);
  EXPECT_EQ(w[3], 3u);
}

TEST(StreamFactories, PasswordLengthModeAndTarget) {
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  jvxtest::TempDir dir;
  Jvx::FileTargetDescriptor_s target;
  target.path = W(dir.path() / "made.bin");
  const struct {
    const char* name;
    size_t passwordLength;
    Jvx::EncryptAlg mode;
    bool made;
  } cases[] = {
      {"32-byte password", 32, Jvx::ENCRYPT_ALG_AES256_CBC, false},
      {"33-byte password", 33, Jvx::ENCRYPT_ALG_AES256_CBC, true},
      // The factories hand GCM the IV as text, which is never a 12-byte IV.
      {"gcm", 40, Jvx::ENCRYPT_ALG_AES256_GCM, false},
      {"mode 3", 40, Jvx::ENCRYPT_ALG_AES256_GCM_3RD, false},
  };
  // The writer comes first in each round because the reader in the accepted case needs the file
  // that the writer creates. Refused rows pass null to the free functions, which accept it.
  for (const auto& c : cases) {
    const CStringA password = A(std::string(c.passwordLength, 'p'));
    auto* w = util.MakeEncAndWrite2FileStream(target, password, 2048, c.mode, 1);
    EXPECT_EQ(w != nullptr, c.made) << c.name;
    util.FreeEncAndWrite2FileStream(w);
    auto* r = util.MakeReadFileAndDecStream(target.path, password, 2048, c.mode, 0);
    EXPECT_EQ(r != nullptr, c.made) << c.name;
    util.FreeReadFileAndDecStream(r);
  }
  // A reader needs an existing file, a writer a creatable one.
  EXPECT_EQ(util.MakeReadFileAndDecStream(W(dir.path() / "missing"), A(kPassword), 2048,
                                          Jvx::ENCRYPT_ALG_AES256_CBC, 0),
            nullptr);
  // The parent folders do not exist and the writer does not create them, so the factory returns
  // null.
  target.path = W(dir.path() / "no" / "such" / "folder");
  EXPECT_EQ(
      util.MakeEncAndWrite2FileStream(target, A(kPassword), 2048, Jvx::ENCRYPT_ALG_AES256_CBC, 1),
      nullptr);
  util.FreeEncAndWrite2FileStream(nullptr);
  util.FreeReadFileAndDecStream(nullptr);
}

TEST(EncLogWriter, ChunksAreCutAtTheChunkSize) {
  WriterFile file;
  auto* w = MakeWriter(file.f, 2048);
  ASSERT_NE(w, nullptr);
  const std::string text = tstest::LogText(2048 + 5000);
  // The return value counts the bytes accepted, not the bytes written: 2047 are taken while the
  // file stays empty. The single byte after them completes the chunk and brings out the first
  // block.
  EXPECT_EQ(w->Write(text.data(), 2047, 1, 0), 2047u);
  EXPECT_EQ(file.Bytes(), "");
  EXPECT_EQ(w->Write(text.data() + 2047, 1, 1, 0), 1u);
  EXPECT_EQ(Blocks(file.Bytes()), std::vector<std::string>{text.substr(0, 2048)});
  // One large write is cut as well: 5000 = 2 * 2048 + 904, so two more blocks appear at once.
  EXPECT_EQ(w->Write(text.data() + 2048, 5000, 1, 0), 5000u);
  EXPECT_EQ(Blocks(file.Bytes()),
            (std::vector<std::string>{text.substr(0, 2048), text.substr(2048, 2048),
                                      text.substr(4096, 2048)}));
  // 904 bytes wait for the next chunk or the last block.
  FreeWriter(w);
  const std::vector<std::string> blocks = Blocks(file.Bytes());
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[3], text.substr(6144));
  EXPECT_EQ(blocks[3].size(), 904u);
}

TEST(EncLogWriter, LastBlockGetsTheMarkerWhenShort) {
  // The limit lies between 15 and 16 pending bytes: a shorter last block gets the marker appended,
  // while one of 16 or more is written as it is.
  const struct {
    size_t pending;
    bool marker;
  } cases[] = {{1, true}, {10, true}, {15, true}, {16, false}, {100, false}};
  for (const auto& c : cases) {
    WriterFile file;
    auto* w = MakeWriter(file.f, 2048);
    ASSERT_NE(w, nullptr);
    const std::string text = tstest::LogText(c.pending, 3);
    w->Write(text.data(), text.size(), 1, 0);
    // A flush writes the pending bytes as a final block with the marker decision already made.
    // Nothing is left for the second flush or for freeing the writer, so the marker cannot appear
    // twice.
    w->ForceFlush();
    const std::string once = file.Bytes();
    w->ForceFlush();
    EXPECT_EQ(file.Bytes(), once) << "a second flush writes nothing";
    FreeWriter(w);
    EXPECT_EQ(file.Bytes(), once) << "nothing is pending at the end";
    EXPECT_EQ(Blocks(once), std::vector<std::string>{c.marker ? text + kMarker : text})
        << c.pending;
  }
  // Nothing pending, no block.
  WriterFile file;
  FreeWriter(MakeWriter(file.f, 2048));
  EXPECT_EQ(file.Bytes(), "");
  EXPECT_EQ(kMarker.size(), 52u);
  EXPECT_EQ(kMarker.rfind("==> Powered by ", 0), 0u);
}

TEST(EncLogWriter, RawBytesGoWhereAsked) {
  WriterFile file;
  std::fputs("0123456789", file.f);
  auto* w = MakeWriter(file.f, 2048);
  ASSERT_NE(w, nullptr);
  // The last argument sends raw bytes to the start of the file, although the position stood at its
  // end after fputs. With 0, as in the next write, they go to the current position, here 2.
  EXPECT_EQ(w->Write("AB", 2, 0, 1), 2u);
  EXPECT_EQ(file.Bytes(), "AB23456789");
  EXPECT_EQ(std::ftell(file.f), 2);
  EXPECT_EQ(w->Write("cd", 2, 0, 0), 2u);
  EXPECT_EQ(file.Bytes(), "ABcd456789");
  // Nothing to write still flushes and answers the length.
  EXPECT_EQ(w->Write(nullptr, 5, 0, 0), 5u);
  EXPECT_EQ(w->Write(nullptr, 5, 1, 0), 5u);
  FreeWriter(w);
}

TEST(EncLogWriter, CallersHandleIsUsedAndLeftOpen) {
  jvxtest::TempDir dir;
  const auto path = dir.path() / "handle.bin";
  const int fd = ::open(path.string().c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  Jvx::FileTargetDescriptor_s target;
  // On this platform the HANDLE carries the file descriptor's number, so the cast goes through
  // intptr_t to match the pointer's width.
  target.hFile = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  auto* w =
      util.MakeEncAndWrite2FileStream(target, A(kPassword), 2048, Jvx::ENCRYPT_ALG_AES256_CBC, 1);
  ASSERT_NE(w, nullptr);
  w->Write("HDR!", 4, 0, 1);
  const std::string text = tstest::LogText(3000, 5);
  // 3000 bytes make one full chunk of 2048 and a rest of 952, which is written when the writer is
  // freed. The rest is long enough to go without the marker.
  w->Write(text.data(), text.size(), 1, 0);
  util.FreeEncAndWrite2FileStream(w);
  // F_GETFD fails on a closed descriptor, so any other answer proves that freeing the writer did
  // not close it.
  EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the caller's handle stays open";
  ::close(fd);
  const std::string bytes = jvxtest::ReadFileBytes(path);
  ASSERT_EQ(bytes.substr(0, 4), "HDR!");
  EXPECT_EQ(Blocks(bytes, 4), (std::vector<std::string>{text.substr(0, 2048), text.substr(2048)}));
  // Only this file exists: the writer opened nothing of its own.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(EncLogWriter, EncryptOnlyChunksAreUnframed) {
  WriterFile file;
  // With compression off the chunk is the block size of 64, and no head is written in front of it.
  auto* w = MakeWriter(file.f, 64, 0);
  ASSERT_NE(w, nullptr);
  const std::string text = tstest::LogText(64 * 3 + 20, 8);
  w->Write(text.data(), text.size(), 1, 0);
  FreeWriter(w);
  const std::string bytes = file.Bytes();
  // Three full chunks of 64 + 16 bytes, then 20 bytes as 32.
  ASSERT_EQ(bytes.size(), 3u * 80 + 32);
  const tstest::FileKey fk = tstest::FileKeyOf(kPassword);
  std::string all;
  // Each chunk is enciphered separately from the same IV, so the pieces have to be deciphered one
  // at a time. The last step asks for 80 bytes and substr gives the 32 that remain.
  for (size_t at = 0; at < bytes.size(); at += 80) {
    std::string plain;
    ASSERT_TRUE(tstest::CbcDecrypt(bytes.substr(at, 80), fk.key, fk.iv, plain)) << at;
    all += plain;
  }
  EXPECT_EQ(all, text);

  std::string raw, back;
  // The file holds no lengths, so the reader has to be given the writer's block size to find the
  // chunk borders.
  ASSERT_TRUE(ReadBack(file.path, 0, 50, raw, back, 64, 0));
  EXPECT_EQ(back, text);
}

TEST(EncLogReader, RoundTripsAtAnySizeAndPiece) {
  // The sizes lie on both sides of the 16-byte marker limit and of the 2048-byte chunk. The pieces
  // run from single bytes to more than the whole text, so reads end inside blocks as well as
  // across them.
  const size_t sizes[] = {1, 15, 16, 2047, 2048, 2049, 5000, 40000, 70001};
  const size_t pieces[] = {1, 7, 4096, 100000};
  for (size_t size : sizes) {
    WriterFile file;
    auto* w = MakeWriter(file.f, 2048);
    ASSERT_NE(w, nullptr);
    w->Write("\x05\x00\x00\x00head!", 9, 0, 1);
    const std::string text = tstest::LogText(size, static_cast<unsigned>(size));
    // Fed in uneven pieces.
    for (size_t at = 0; at < text.size(); at += 777) {
      w->Write(text.data() + at, std::min<size_t>(777, text.size() - at), 1, 0);
    }
    FreeWriter(w);
    // Only the rest after the last full chunk decides about the marker. 2049 leaves 1 byte and
    // gets it; 2048 leaves none and 5000 leaves 904, so both go without.
    const std::string expected = size % 2048 != 0 && size % 2048 < 16 ? text + kMarker : text;
    for (size_t piece : pieces) {
      std::string raw, back;
      ASSERT_TRUE(ReadBack(file.path, 9, piece, raw, back)) << size << "/" << piece;
      EXPECT_EQ(raw, std::string("\x05\x00\x00\x00head!", 9));
      EXPECT_EQ(back, expected) << size << "/" << piece;
    }
  }
}

TEST(EncLogReader, IncompressibleChunksReadBack) {
  WriterFile file;
  auto* w = MakeWriter(file.f, 32768);
  ASSERT_NE(w, nullptr);
  // Random bytes do not shrink under gzip and come out slightly longer than they went in, so the
  // buffers on both sides need room beyond the chunk size.
  const std::string data = tstest::RandomBytes(32768 * 3 + 100, 11);
  w->Write(data.data(), data.size(), 1, 0);
  FreeWriter(w);
  std::string raw, back;
  ASSERT_TRUE(ReadBack(file.path, 0, 5000, raw, back, 32768));
  EXPECT_EQ(back, data);
}

TEST(EncLogReader, DamageIsReportedNotPassedOn) {
  WriterFile file;
  auto* w = MakeWriter(file.f, 2048);
  ASSERT_NE(w, nullptr);
  // Exactly three full chunks, so no short last block and no marker get into the expected texts.
  const std::string text = tstest::LogText(3 * 2048, 21);
  w->Write(text.data(), text.size(), 1, 0);
  FreeWriter(w);
  const std::string good = file.Bytes();
  // A block starts with a 12-byte head whose length field begins at byte 8. Its two low bytes are
  // enough for a chunk of 2048.
  const uint32_t firstLen =
      static_cast<unsigned char>(good[8]) | (static_cast<unsigned char>(good[9]) << 8);
  const size_t second = 12 + firstLen;

  const tstest::FileKey fk = tstest::FileKeyOf(kPassword);
  std::string notGzip;
  // Builds a block with a valid head and a body that deciphers properly but holds no gzip data.
  // The 40 bytes become 48 with padding, so the length fits in the single byte set below.
  ASSERT_TRUE(tstest::CbcEncrypt(std::string(40, 'z'), fk.key, fk.iv, notGzip));
  std::string notGzipBlock("\x28\x08\x13\x08\x00\x00\x0c\x00", 8);
  notGzipBlock += std::string(1, static_cast<char>(notGzip.size())) + std::string(3, '\0');
  notGzipBlock += notGzip;

  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string text;
  };
  std::string badPadding = good;
  // This is the last byte of the next-to-last cipher block. In CBC, flipping its top bit flips the
  // same bit in the last plain byte, the padding length. A value of 1 to 16 becomes at least 129,
  // which is not valid padding.
  badPadding[12 + firstLen - 17] ^= static_cast<char>(0x80);
  std::string badMagic = good;
  badMagic[second] ^= 1;
  std::string badVersion = good;
  badVersion[second + 4] = 1;
  std::string hugeLength = good;
  // Sets the highest byte of the length field, which claims a body of more than two billion bytes.
  hugeLength[second + 11] = 0x7F;
  // Damage to a head, a length or the padding ends the reading with an error, but the text of the
  // blocks before it is still delivered. Damage in the second block therefore leaves the first
  // 2048 bytes.
  const Case cases[] = {
      {"sound", good, true, text},
      {"body does not decipher", badPadding, false, ""},
      {"second head magic", badMagic, false, text.substr(0, 2048)},
      {"second head version", badVersion, false, text.substr(0, 2048)},
      {"length beyond any block", hugeLength, false, text.substr(0, 2048)},
      {"cut inside the second body", good.substr(0, second + 40), false, text.substr(0, 2048)},
      {"cut inside the second head", good.substr(0, second + 5), false, text.substr(0, 2048)},
      // A block that deciphers but does not decompress gives no text and reading goes on.
      {"last block not gzip", good + notGzipBlock, true, text},
      {"middle block not gzip", good.substr(0, second) + notGzipBlock + good.substr(second), true,
       text},
  };
  for (const Case& c : cases) {
    jvxtest::WriteFileBytes(file.path, c.bytes);
    std::string raw, back;
    EXPECT_EQ(ReadBack(file.path, 0, 3000, raw, back), c.ok) << c.name;
    EXPECT_EQ(back, c.text) << c.name;
  }
}

TEST(EncLogReader, OversizedTextIsAnError) {
  // Blocks of 65536 bytes of text do not fit a reader set up for 32768.
  WriterFile file;
  auto* w = MakeWriter(file.f, 65536);
  ASSERT_NE(w, nullptr);
  // The ten bytes past the first chunk form a short last block, which is why the marker is
  // expected at the end.
  const std::string text = tstest::LogText(65536 + 10, 4);
  w->Write(text.data(), text.size(), 1, 0);
  FreeWriter(w);
  std::string raw, back;
  EXPECT_FALSE(ReadBack(file.path, 0, 4096, raw, back, 2048));
  EXPECT_TRUE(ReadBack(file.path, 0, 4096, raw, back, 65536));
  EXPECT_EQ(back, text + kMarker);
}

TEST(EncLogReader, RawReadAfterDecryptingReadsTheFilePosition) {
  WriterFile file;
  auto* w = MakeWriter(file.f, 2048);
  ASSERT_NE(w, nullptr);
  // Long enough for the file to go well beyond the reader's first fill; otherwise nothing would be
  // left for the raw read below.
  const std::string text = tstest::LogText(200000, 9);
  w->Write(text.data(), text.size(), 1, 0);
  FreeWriter(w);
  const std::string bytes = file.Bytes();
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  auto* r = util.MakeReadFileAndDecStream(W(file.path), A(kPassword), 2048,
                                          Jvx::ENCRYPT_ALG_AES256_CBC, 0);
  ASSERT_NE(r, nullptr);
  r->UpdatePassword(A(kPassword), 1);
  char buf[100];
  ASSERT_EQ(r->Read(buf, sizeof(buf), 1), sizeof(buf));
  EXPECT_EQ(std::string(buf, sizeof(buf)), text.substr(0, 100));
  // The reader filled its input buffer (32 KiB and a little) from the file's start.
  const size_t n = r->Read(buf, 10, 0);
  ASSERT_EQ(n, 10u);
  // Looks the ten bytes up in the file's content to learn which offset they came from.
  const size_t at = bytes.find(std::string(buf, 10));
  EXPECT_GT(at, 32768u);
  util.FreeReadFileAndDecStream(r);
}

TEST(EncLogReader, ReadsAFileMadeWithOtherTools) {
  // Written with Python's gzip and the openssl command line under the fuzz target's password.
  const auto path = std::filesystem::path(JVX_TEST_SOURCE_DIR) / ".." / "fuzz" / "corpus" /
                    "fuzz_log_reader" / "two_blocks.log";
  std::string lines;
  char line[96];
  for (int i = 0; i < 60; ++i) {
    std::snprintf(line, sizeof(line), "[2026-12-16 23:%02d:00.000][1234][INFO] request %d queued\n",
                  i % 60, i);
    lines += line;
  }
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  auto* r = util.MakeReadFileAndDecStream(W(path), A("placeholder password, longer than 32 bytes"),
                                          2048, Jvx::ENCRYPT_ALG_AES256_CBC, 0);
  ASSERT_NE(r, nullptr);
  char len[4];
  ASSERT_EQ(r->Read(len, 4, 0), 4u);
  // The file starts with a four-byte header length, of which the first byte is used here, so this
  // works for headers shorter than 256 bytes. The metadata text follows, and then the blocks.
  std::string header(static_cast<unsigned char>(len[0]), '\0');
  ASSERT_EQ(r->Read(header.data(), header.size(), 0), header.size());
  kcryptor::MetaData_s meta;
  EXPECT_EQ(kcryptor::ParseLogMetaData(A(header), meta), 1);
  // The key is changed after the raw header has been read and before the first decrypting read,
  // the same order as in ReadBack.
  r->UpdatePassword(A("password of the fuzzed log reader, 44 chars!"), 1);
  std::string text;
  char buf[700];
  for (size_t n; (n = r->Read(buf, sizeof(buf), 1)) != 0;) {
    ASSERT_NE(n, kJvxStreamErrorSize);
    text.append(buf, n);
  }
  util.FreeReadFileAndDecStream(r);
  // The file's last block carries the marker, and the reader hands it on as ordinary text without
  // removing it.
  EXPECT_EQ(text, lines + kMarker);
}

TEST(EncLogWriter, BlockBodiesAreTheFacadesGzipMembers) {
  WriterFile file;
  auto* w = MakeWriter(file.f, 2048);
  ASSERT_NE(w, nullptr);
  const std::string text = tstest::LogText(2048 * 3, 17);
  w->Write(text.data(), text.size(), 1, 0);
  FreeWriter(w);
  const std::string bytes = file.Bytes();
  const tstest::FileKey fk = tstest::FileKeyOf(kPassword);
  JvxCryptoUtil& util = Jvx::GetProcessCryptoUtil();
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // Makes sure that the whole head is there before its length bytes are used as an index into
    // the file.
    ASSERT_LE(at + 12, bytes.size());
    const uint32_t len = static_cast<unsigned char>(bytes[at + 8]) |
                         (static_cast<unsigned char>(bytes[at + 9]) << 8);
    std::string packed;
    ASSERT_TRUE(tstest::CbcDecrypt(bytes.substr(at + 12, len), fk.key, fk.iv, packed));
    unsigned char* p = nullptr;
    uint32_t cb = 0;
    // Compresses the same 2048 bytes again through the facade. The comparison is byte for byte, so
    // the gzip output must not vary from one call to the next.
    ASSERT_EQ(util.GZIP_Compress(reinterpret_cast<const unsigned char*>(text.data()) + 2048 * i,
                                 2048, p, cb),
              1);
    EXPECT_EQ(packed, std::string(reinterpret_cast<char*>(p), cb)) << "block " << i;
    // The facade allocated this buffer, so it goes back through the facade's own function in each
    // round.
    util.GZIP_FreeBuff(p, cb);
    at += 12 + len;
  }
  // Three full chunks leave nothing pending, so the third body has to end exactly at the end of
  // the file.
  EXPECT_EQ(at, bytes.size());
}
