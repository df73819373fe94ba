// The chunked cipher streams: pull encoders over files and memory, push decoders into files and
// strings, in AES-256-CBC and AES-256-GCM.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TroubleshootTestUtil.h"
#include "jvxkit/JvxCryptoUtil.h"
#include "jvxkit/JvxEncDecFileStream.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

using Jvx::CStringA;
using Jvx::IToviDecFileStream;
using tstest::A;
using tstest::S;
using tstest::W;

namespace {

const std::string kKey = tstest::Sha256("chunked stream key");
const std::string kCbcIv = "0123456789abcdef";
// The explicit length of 12 keeps the zero bytes, at which a plain literal would end. The IV
// counts up with its lowest byte first, so the chunk after this one gets an IV that starts with
// 0x11.
const std::string kChunkIv("\x10\x00\x00\x00\x20\x00\x00\x00\x30\x00\x00\x00", 12);

// The IV argument as the streams take it: base64 text in CBC, the raw bytes in GCM.
CStringA IvArg(Jvx::EncryptAlg mode) {
  if (mode == Jvx::ENCRYPT_ALG_AES256_GCM) {
    return A(kChunkIv);
  }
  CStringA text;
  Jvx::GetProcessCryptoUtil().DoHex(A(kCbcIv), text);
  return text;
}

const char* ModeName(Jvx::EncryptAlg mode) {
  return mode == Jvx::ENCRYPT_ALG_AES256_GCM ? "gcm" : "cbc";
}

std::unique_ptr<JvxEncDataStream> Encoder(const std::string& source,
                                          Jvx::EncryptAlg mode,
                                          uint32_t block) {
  auto enc = std::make_unique<JvxEncDataStream>();
  // EXPECT is used because ASSERT returns without a value and compiles only in void functions.
  // InitWith gets a bare pointer and a length, so callers keep source alive while the encoder is
  // in use; a temporary string within the same full expression lives long enough.
  EXPECT_EQ(enc->InitWith(mode, A(kKey), IvArg(mode), block, &Jvx::GetProcessCryptoUtil(),
                          source.data(), static_cast<int64_t>(source.size()), 0),
            1);
  return enc;
}

std::unique_ptr<JvxDecMemStream> Decoder(Jvx::EncryptAlg mode, uint32_t block, size_t total) {
  auto dec = std::make_unique<JvxDecMemStream>();
  EXPECT_EQ(
      dec->InitWith(mode, A(kKey), IvArg(mode), block, &Jvx::GetProcessCryptoUtil(), W(""), 0), 1);
  // Reset tells the decoder how many encoded bytes the whole stream has. That total decides when
  // it answers DECCODE_FINISHED and which bytes count as extra, so it has to be the encoded size
  // and not the plain one.
  dec->Reset(total);
  return dec;
}

// Reads an encoder dry in pieces; false on the error size.
bool Drain(Jvx::IToviEncFileStream& enc, size_t piece, std::string& out) {
  out.clear();
  std::vector<char> buf(piece);
  for (;;) {
    const size_t n = enc.Read(buf.data(), buf.size());
    // The error size is a size_t like an ordinary count, so it must be tested before n is used as
    // a length. On failure out still holds the pieces read before it.
    if (n == kJvxStreamErrorSize) {
      return false;
    }
    if (n == 0) {
      return true;
    }
    out.append(buf.data(), n);
  }
}

// Deciphers an encoded stream whose chunks have the given plain sizes, chunk by chunk with
// OpenSSL directly; the GCM records are taken apart by hand.
std::vector<std::string> SplitChunks(const std::string& encoded,
                                     Jvx::EncryptAlg mode,
                                     const std::vector<size_t>& plainSizes,
                                     std::vector<std::string>* gcmIvs = nullptr) {
  // Walks the encoded text with at, cutting one encoded chunk for each plain size, so the caller
  // must know the chunk layout beforehand.
  std::vector<std::string> chunks;
  size_t at = 0;
  for (size_t p : plainSizes) {
    // A GCM record adds 35 bytes: 1 for the IV length, 12 for the IV, 2 for the extra length, 4
    // for the cipher length and 16 for the tag. CBC padding adds 1 to 16 bytes, so a plain chunk
    // of 32 becomes 16 * (2 + 1) = 48, and one of 36 becomes 48 as well.
    const size_t e = mode == Jvx::ENCRYPT_ALG_AES256_GCM ? p + 35 : 16 * (p / 16 + 1);
    EXPECT_LE(at + e, encoded.size());
    // EXPECT_LE records the failure but does not stop, and substr would quietly return a short
    // piece, so the loop has to end here.
    if (at + e > encoded.size()) {
      break;
    }
    const std::string piece = encoded.substr(at, e);
    at += e;
    if (mode == Jvx::ENCRYPT_ALG_AES256_CBC) {
      std::string plain;
      // CBC chunks are independent: each one starts again from the stream IV and has its own
      // padding, instead of chaining on from the chunk before.
      EXPECT_TRUE(tstest::CbcDecrypt(piece, kKey, kCbcIv, plain));
      chunks.push_back(plain);
    } else {
      // The record opens with its IV length, and the IV itself follows in bytes 1 to 12.
      EXPECT_EQ(piece[0], 12);
      if (gcmIvs != nullptr) {
        gcmIvs->push_back(piece.substr(1, 12));
      }
      CStringA plain;
      // No IV is handed over here, because the record carries its own.
      EXPECT_EQ(Jvx::GetProcessCryptoUtil().AES256_Decode(A(piece), A(kKey), CStringA(), plain, 0,
                                                          Jvx::ENCRYPT_ALG_AES256_GCM),
                1);
      chunks.push_back(S(plain));
    }
  }
  // With the sizes used up nothing may be left over; this catches an encoder that writes more
  // chunks than the table expects.
  EXPECT_EQ(at, encoded.size());
  return chunks;
}

}  // namespace

// A chunk of 32 is cut off while more than 64 bytes remain, and the last chunk takes the rest. So
// 64 bytes stay whole, while 65 become 32 and 33. The lengths sit on and just past these borders.
TEST(ChunkedEncoder, ChunkTablesForBlockSize32) {
  const struct {
    size_t length;
    std::vector<size_t> chunks;
  } cases[] = {{17, {17}},          {64, {64}},
               {65, {32, 33}},      {96, {32, 64}},
               {97, {32, 32, 33}},  {100, {32, 32, 36}},
               {128, {32, 32, 64}}, {1000, std::vector<size_t>(31, 32)}};
  for (Jvx::EncryptAlg mode : {Jvx::ENCRYPT_ALG_AES256_CBC, Jvx::ENCRYPT_ALG_AES256_GCM}) {
    for (const auto& c : cases) {
      std::vector<size_t> chunks = c.chunks;
      if (c.length == 1000) {
        // The table gives 31 entries of 32 for this length; the last is corrected to what remains
        // after 30 full chunks, 1000 - 960 = 40.
        chunks.back() = 1000 - 30 * 32;
      }
      const std::string source = tstest::LogText(c.length, static_cast<unsigned>(c.length));
      auto enc = Encoder(source, mode, 32);
      std::string encoded;
      // None of the encoded chunk sizes here is a multiple of 7, so the encoder has to keep the
      // rest of a chunk between two reads.
      ASSERT_TRUE(Drain(*enc, 7, encoded)) << ModeName(mode) << c.length;
      EXPECT_EQ(static_cast<int64_t>(encoded.size()), enc->GetTotalSize())
          << ModeName(mode) << c.length;
      std::string joined;
      size_t i = 0;
      for (const std::string& chunk : SplitChunks(encoded, mode, chunks)) {
        EXPECT_EQ(chunk.size(), chunks[i++]) << ModeName(mode) << c.length;
        joined += chunk;
      }
      EXPECT_EQ(joined, source) << ModeName(mode) << c.length;
    }
  }
  // The numbers of the layout: 100 bytes in CBC are 144 encoded bytes, 65 bytes 96.
  EXPECT_EQ(Encoder(std::string(100, 'x'), Jvx::ENCRYPT_ALG_AES256_CBC, 32)->GetTotalSize(), 144);
  EXPECT_EQ(Encoder(std::string(65, 'x'), Jvx::ENCRYPT_ALG_AES256_CBC, 32)->GetTotalSize(), 96);
}

TEST(ChunkedEncoder, CbcNeedsMoreThanSixteenBytes) {
  std::string out;
  // Sixteen bytes are refused in CBC although padding could carry them. Seventeen are the first
  // length that works and pad to 32; GCM has no such floor and turns 16 bytes into 51.
  EXPECT_FALSE(Drain(*Encoder(std::string(16, 's'), Jvx::ENCRYPT_ALG_AES256_CBC, 32), 64, out));
  ASSERT_TRUE(Drain(*Encoder(std::string(17, 's'), Jvx::ENCRYPT_ALG_AES256_CBC, 32), 64, out));
  EXPECT_EQ(out.size(), 32u);
  ASSERT_TRUE(Drain(*Encoder(std::string(16, 's'), Jvx::ENCRYPT_ALG_AES256_GCM, 32), 64, out));
  EXPECT_EQ(out.size(), 16u + 35);
}

TEST(ChunkedEncoder, GcmIvsCountUpFromTheStreamIv) {
  const struct {
    const char* name;
    std::string iv;
    std::string second;
    std::string third;
  } cases[] = {
      {"plain", kChunkIv, std::string("\x11\x00\x00\x00\x20\x00\x00\x00\x30\x00\x00\x00", 12),
       std::string("\x12\x00\x00\x00\x20\x00\x00\x00\x30\x00\x00\x00", 12)},
      {"carry", std::string("\xFF\xFF\xFF\xFF\x07\x00\x00\x00\x00\x00\x00\x00", 12),
       std::string("\x00\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00", 12),
       std::string("\x01\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00", 12)},
  };
  for (const auto& c : cases) {
    // These 106 bytes make three chunks of 32, 32 and 42, enough to see two steps of the IV. In
    // the carry case the first four bytes go from FF FF FF FF to zero and the fifth from 07 to 08.
    const std::string source = tstest::LogText(32 * 3 + 10, 2);
    JvxEncDataStream enc;
    ASSERT_EQ(enc.InitWith(Jvx::ENCRYPT_ALG_AES256_GCM, A(kKey), A(c.iv), 32,
                           &Jvx::GetProcessCryptoUtil(), source.data(),
                           static_cast<int64_t>(source.size()), 0),
              1);
    std::string encoded;
    ASSERT_TRUE(Drain(enc, 1000, encoded));
    std::vector<std::string> ivs;
    SplitChunks(encoded, Jvx::ENCRYPT_ALG_AES256_GCM, {32, 32, 42}, &ivs);
    ASSERT_EQ(ivs.size(), 3u) << c.name;
    EXPECT_EQ(ivs[0], c.iv) << c.name;
    EXPECT_EQ(ivs[1], c.second) << c.name;
    EXPECT_EQ(ivs[2], c.third) << c.name;
    // The fourth counter word holds the number of chunks sealed so far, whatever IV the stream
    // began with.
    EXPECT_EQ(enc.GetGcmCounter()[3], 3u);
  }
}

TEST(ChunkedEncoder, GcmCounterLimits) {
  jvxtest::TempDir dir;
  const auto path = dir.path() / "src";
  jvxtest::WriteFileBytes(path, std::string(32 * 3, 'c'));
  const struct {
    const char* name;
    // The first three words form a number with the lowest word first, and the fourth counts
    // chunks. From 3999997 two chunks end at 3999999, which is allowed; from 3999998 they would
    // end at 4000000, which is refused. The wrap case starts one below the largest 96-bit value,
    // so its second step passes the end.
    uint32_t words[4];
    bool ok;
  } cases[] = {
      // The source is two chunks (32 and 64 bytes).
      {"up to the last allowed chunk", {0, 0, 0, 3999997}, true},
      {"one chunk too many", {0, 0, 0, 3999998}, false},
      {"counter wraps", {0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, 0}, false},
  };
  for (const auto& c : cases) {
    JvxEncFileStream enc;
    ASSERT_EQ(enc.InitWith(Jvx::ENCRYPT_ALG_AES256_GCM, A(kKey), A(kChunkIv), 32,
                           &Jvx::GetProcessCryptoUtil(), W(path), 0),
              1);
    enc.SetGcmCounter(c.words);
    // Called for its side effect: the file encoder learns the source size here. Without it the GCM
    // encoder would give an empty stream and report success, and the limits would not be reached.
    enc.GetTotalSize();
    std::string out;
    EXPECT_EQ(Drain(enc, 4096, out), c.ok) << c.name;
  }
}

TEST(ChunkedEncoder, SeekStartsOverAndGcmMovesOn) {
  for (Jvx::EncryptAlg mode : {Jvx::ENCRYPT_ALG_AES256_CBC, Jvx::ENCRYPT_ALG_AES256_GCM}) {
    const std::string source = tstest::LogText(500, 6);
    auto enc = Encoder(source, mode, 64);
    std::string first, second;
    ASSERT_TRUE(Drain(*enc, 33, first));
    // Only a seek to offset 0 with origin 0 is accepted and returns 0. The two refused calls
    // return 1.
    EXPECT_EQ(enc->Seek(1, 0), 1);
    EXPECT_EQ(enc->Seek(0, 1), 1);
    EXPECT_EQ(enc->Seek(0, 0), 0);
    ASSERT_TRUE(Drain(*enc, 33, second));
    ASSERT_EQ(second.size(), first.size());
    // After the rewind CBC repeats the same bytes, as it starts from the same IV. GCM goes on
    // counting instead, because using an IV twice under one key breaks its protection; only the
    // length stays the same.
    EXPECT_EQ(second == first, mode == Jvx::ENCRYPT_ALG_AES256_CBC) << ModeName(mode);

    auto dec = Decoder(mode, 64, second.size());
    CStringA plain;
    // The second GCM run still decodes with a decoder set up from the stream IV, since each record
    // brings the IV it was sealed with.
    EXPECT_EQ(dec->DecryptData(second.data(), second.size(), plain),
              IToviDecFileStream::DECCODE_FINISHED);
    EXPECT_EQ(S(plain), source);
  }
}

TEST(ChunkedEncoder, FileEncoderLearnsItsSizeFromGetTotalSize) {
  jvxtest::TempDir dir;
  const auto path = dir.path() / "plain.txt";
  const std::string source = tstest::LogText(300000, 12);
  jvxtest::WriteFileBytes(path, source);
  for (Jvx::EncryptAlg mode : {Jvx::ENCRYPT_ALG_AES256_CBC, Jvx::ENCRYPT_ALG_AES256_GCM}) {
    JvxEncFileStream unsized;
    ASSERT_EQ(unsized.InitWith(mode, A(kKey), IvArg(mode), 4096, &Jvx::GetProcessCryptoUtil(),
                               W(path), 0),
              1);
    std::string out;
    // Without the size the CBC encoder refuses, the GCM one gives nothing.
    EXPECT_EQ(Drain(unsized, 1000, out), mode == Jvx::ENCRYPT_ALG_AES256_GCM);
    EXPECT_EQ(out, "");

    JvxEncFileStream enc;
    ASSERT_EQ(
        enc.InitWith(mode, A(kKey), IvArg(mode), 4096, &Jvx::GetProcessCryptoUtil(), W(path), 0),
        1);
    // This must come before the first Read, as the unsized encoder above shows.
    const int64_t total = enc.GetTotalSize();
    ASSERT_TRUE(Drain(enc, 10000, out));
    EXPECT_EQ(static_cast<int64_t>(out.size()), total);

    // Back through the file decoder in uneven pieces.
    const auto outPath = dir.path() / (std::string("back-") + ModeName(mode));
    JvxDecFileStream dec;
    ASSERT_EQ(
        dec.InitWith(mode, A(kKey), IvArg(mode), 4096, &Jvx::GetProcessCryptoUtil(), W(outPath), 0),
        1);
    // Takes the encoded size, which GetTotalDataSize then reports.
    dec.Reset(out.size());
    EXPECT_EQ(dec.GetTotalDataSize(), out.size());
    // The pieces run 1, 4, 13, 40, 121 and so on; the remainder keeps them at 9001 or less and the
    // added 1 keeps them above zero, so the loop moves on. The step uses the old piece before the
    // next is worked out, and n trims the last one to the bytes left.
    for (size_t at = 0, piece = 1; at < out.size(); at += piece, piece = piece * 3 % 9001 + 1) {
      const size_t n = std::min(piece, out.size() - at);
      EXPECT_EQ(dec.Write(out.data() + at, n), n);
    }
    // Close before reading back, so that the whole output is on file.
    dec.CloseFile();
    EXPECT_EQ(jvxtest::ReadFileBytes(outPath), source) << ModeName(mode);
  }
  JvxEncFileStream missing;
  // A missing source already fails in InitWith, not at the first Read.
  EXPECT_EQ(
      missing.InitWith(Jvx::ENCRYPT_ALG_AES256_CBC, A(kKey), IvArg(Jvx::ENCRYPT_ALG_AES256_CBC), 64,
                       &Jvx::GetProcessCryptoUtil(), W(dir.path() / "none"), 0),
      0);
}

TEST(ChunkedDecoder, SplitAtAnyByteGivesTheSameText) {
  for (Jvx::EncryptAlg mode : {Jvx::ENCRYPT_ALG_AES256_CBC, Jvx::ENCRYPT_ALG_AES256_GCM}) {
    const std::string source = tstest::LogText(230, 4);
    std::string encoded;
    ASSERT_TRUE(Drain(*Encoder(source, mode, 32), 4096, encoded));
    // Both ends are included, so one of the two calls gets no bytes at all. An empty first call
    // has to ask for more data, and an empty call after the end has to stay finished.
    for (size_t split = 0; split <= encoded.size(); ++split) {
      auto dec = Decoder(mode, 32, encoded.size());
      CStringA plain;
      const IToviDecFileStream::DECCode first = dec->DecryptData(encoded.data(), split, plain);
      EXPECT_EQ(first, split == encoded.size() ? IToviDecFileStream::DECCODE_FINISHED
                                               : IToviDecFileStream::DECCODE_NEED_MORE_DATA)
          << ModeName(mode) << split;
      // The second call adds to the same string: plain gathers the chunks of both calls and is
      // compared only after them.
      EXPECT_EQ(dec->DecryptData(encoded.data() + split, encoded.size() - split, plain),
                IToviDecFileStream::DECCODE_FINISHED)
          << ModeName(mode) << split;
      ASSERT_EQ(S(plain), source) << ModeName(mode) << split;
    }
  }
}

TEST(ChunkedDecoder, ExtraBytesAreIgnoredAndDamageIsReported) {
  for (Jvx::EncryptAlg mode : {Jvx::ENCRYPT_ALG_AES256_CBC, Jvx::ENCRYPT_ALG_AES256_GCM}) {
    const std::string source = tstest::LogText(200, 5);
    std::string encoded;
    ASSERT_TRUE(Drain(*Encoder(source, mode, 64), 4096, encoded));

    auto dec = Decoder(mode, 64, encoded.size());
    CStringA plain;
    const std::string padded = encoded + "trailing bytes";
    EXPECT_EQ(dec->DecryptData(const_cast<char*>(padded.data()), padded.size(), plain),
              IToviDecFileStream::DECCODE_FINISHED);
    EXPECT_EQ(S(plain), source);
    EXPECT_EQ(dec->DecryptData(const_cast<char*>(padded.data()), 10, plain),
              IToviDecFileStream::DECCODE_FINISHED);
    EXPECT_EQ(S(plain), source) << "a finished decoder takes nothing more";

    // Damage in the last chunk (the GCM tag, the CBC padding).
    std::string damaged = encoded;
    // In GCM this is the last byte of the tag. In CBC it is the last byte of the block before the
    // final one, and a flip there flips the same bit in the last plain byte. The final chunk has
    // 72 bytes and so 8 bytes of padding: 0x08 becomes 0x88, which is no valid padding length.
    damaged[damaged.size() - (mode == Jvx::ENCRYPT_ALG_AES256_GCM ? 1 : 17)] ^= 0x80;
    auto bad = Decoder(mode, 64, damaged.size());
    CStringA partial;
    EXPECT_EQ(bad->DecryptData(damaged.data(), damaged.size(), partial),
              IToviDecFileStream::DECCODE_DECRYPT_FAILED)
        << ModeName(mode);
    // With a block size of 64 the 200 bytes split into 64, 64 and 72, so two whole chunks, 128
    // bytes, come out before the failure.
    EXPECT_EQ(S(partial), source.substr(0, 128)) << "chunks before the damage stay";

    jvxtest::TempDir dir;
    JvxDecFileStream fileDec;
    ASSERT_EQ(fileDec.InitWith(mode, A(kKey), IvArg(mode), 64, &Jvx::GetProcessCryptoUtil(),
                               W(dir.path() / "out"), 0),
              1);
    fileDec.Reset(damaged.size());
    // A failure returns 0 for the whole call, even though the first two chunks were sound.
    EXPECT_EQ(fileDec.Write(damaged.data(), damaged.size()), 0u);
    // Reset rewinds; a sound stream then writes from the start again.
    fileDec.Reset(encoded.size());
    EXPECT_EQ(fileDec.Write(encoded.data(), encoded.size()), encoded.size());
    fileDec.CloseFile();
    EXPECT_EQ(jvxtest::ReadFileBytes(dir.path() / "out"), source);
  }
}

TEST(ChunkedDecoder, MemoryDecoderDoesNotWrite) {
  auto dec = Decoder(Jvx::ENCRYPT_ALG_AES256_CBC, 32, 48);
  char bytes[48] = {};
  // The decoder is sized for one CBC chunk of 32 plain bytes, 48 encoded, yet Write takes none of
  // them. Only DecryptData gives output in this class, while the total from Reset can still be
  // read.
  EXPECT_EQ(dec->Write(bytes, sizeof(bytes)), 0u);
  EXPECT_EQ(dec->Write(nullptr, 0), 0u);
  EXPECT_EQ(dec->GetTotalDataSize(), 48u);
}
