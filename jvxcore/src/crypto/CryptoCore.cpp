/*
 * Digests, ciphers and small text codecs built on OpenSSL, working on byte strings and reporting
 * failure through a bool or an empty string. CBC runs through one shared routine for both
 * directions; GCM goes through GcmSeal and GcmOpen, which the framed and plain record functions
 * wrap with their own byte layouts. StreamKey derives keys through HmacSha256, and RandomPrefix
 * draws on RandomBytes and Base64Encode. Functions with an output parameter build their result in
 * a local first, so a returned failure leaves the caller's output string as it was. No state is
 * kept between calls.
 */
#include "jvxkit/JvxCryptoCore.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

#include "crypto/CryptoInternal.h"

namespace Jvx::crypto {

// Overwrites the contents with OPENSSL_cleanse, which the compiler may not drop as a dead store
// the way it may a plain memset. The string keeps its length and then holds zero bytes.
void Cleanse(std::string& s) {
  if (!s.empty()) {
    OPENSSL_cleanse(s.data(), s.size());
  }
}

// A request for zero bytes succeeds before the pointer is looked at, so null is accepted there.
// The upper bound exists because RAND_bytes takes its length as an int.
bool RandomBytes(void* pOut, size_t cb) {
  if (cb == 0) {
    return true;
  }
  if (pOut == nullptr || cb > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  return RAND_bytes(static_cast<unsigned char*>(pOut), static_cast<int>(cb)) == 1;
}

bool Sha256(std::string_view data, std::string& out) {
  unsigned char md[kSha256Size];
  unsigned int cb = 0;
  if (EVP_Digest(data.data(), data.size(), md, &cb, EVP_sha256(), nullptr) != 1 ||
      cb != kSha256Size) {
    return false;
  }
  out.assign(reinterpret_cast<const char*>(md), cb);
  OPENSSL_cleanse(md, sizeof(md));
  return true;
}

bool HmacSha256(std::string_view key, std::string_view data, std::string& out) {
  if (key.size() > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int cb = 0;
  // A zero-length key still needs a valid pointer.
  static const unsigned char kNoKey = 0;
  const void* pKey = key.empty() ? &kNoKey : static_cast<const void*>(key.data());
  if (HMAC(EVP_sha256(), pKey, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &cb) == nullptr ||
      cb != kSha256Size) {
    return false;
  }
  out.assign(reinterpret_cast<const char*>(mac), cb);
  OPENSSL_cleanse(mac, sizeof(mac));
  return true;
}

// Hashes the file in pieces, so memory use does not grow with its size, and gives 64 lowercase hex
// digits. A non-zero result from pfnCancel ends the work with false, which the caller cannot tell
// from a read error.
bool Sha256File(const std::string& nativePath,
                std::string& hexOut,
                int (*pfnCancel)(void*),
                void* pUser) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(nativePath.c_str(), "rb"), &std::fclose);
  if (!file) {
    return false;
  }
  constexpr size_t kPiece = 32768;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kPiece]);
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!buffer || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return false;
  }
  for (;;) {
    size_t cb = std::fread(buffer.get(), 1, kPiece, file.get());
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
    // Without that test a failed read would yield the digest of a truncated file.
    if (cb == 0) {
      if (std::ferror(file.get())) {
        return false;
      }
      break;
    }
    // Asked once per piece that was read, before it is hashed; an empty file therefore never calls
    // it.
    if (pfnCancel != nullptr && pfnCancel(pUser) != 0) {
      return false;
    }
    if (EVP_DigestUpdate(ctx.get(), buffer.get(), cb) != 1) {
      return false;
    }
  }
  unsigned char md[kSha256Size];
  unsigned int cbMd = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &cbMd) != 1 || cbMd != kSha256Size) {
    return false;
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * kSha256Size);
  // The high half of the byte goes first: 0xA5 becomes "a5".
  for (unsigned char b : md) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  hexOut = std::move(hex);
  return true;
}

std::string Base64Encode(std::string_view bytes) {
  // The bound keeps the encoded length, four characters for every three bytes begun, within the
  // int that EVP_EncodeBlock returns. Empty input and failure both give an empty string.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX / 4 * 3 - 3)) {
    return std::string();
  }
  // The extra character is for the NUL that EVP_EncodeBlock writes after the text; the resize
  // below removes it. Five bytes need 4 * ((5 + 2) / 3) + 1 = 9, and 8 remain.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int cb = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                           reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<int>(bytes.size()));
  if (cb < 0) {
    return std::string();
  }
  text.resize(static_cast<size_t>(cb));
  return text;
}

bool Base64Decode(std::string_view text, std::string& out) {
  // At least one group of four is required, which also makes the look at the last two characters
  // below valid. Empty text is thus a failure, not an empty result.
  if (text.size() < 4 || text.size() > static_cast<size_t>(INT_MAX)) {
    return false;
  }
  std::string bytes(3 * (text.size() / 4), '\0');
  int cb = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                           reinterpret_cast<const unsigned char*>(text.data()),
                           static_cast<int>(text.size()));
  if (cb < 0) {
    return false;
  }
  // The decoder counts every group of four characters as three bytes; padding takes them back.
  size_t len = static_cast<size_t>(cb);
  // For "TQ==" the decoder reports 3, the two '=' take off 2, and the single byte "M" is left.
  if (text.back() == '=' && len > 0) {
    --len;
    if (text[text.size() - 2] == '=' && len > 0) {
      --len;
    }
  }
  bytes.resize(len);
  out = std::move(bytes);
  return true;
}

namespace {

// The key length alone picks the cipher: 16 bytes for AES-128, 32 for AES-256. Null for other
// lengths makes RunCbc fail.
const EVP_CIPHER* CbcFor(size_t keySize) {
  switch (keySize) {
    case 16:
      return EVP_aes_128_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

// Room for the cipher library's int lengths, with space for a padding block.
bool FitsInt(size_t cb) {
  return cb <= static_cast<size_t>(INT_MAX) - 64;
}

// Shared body of both CBC directions. Padding stays at OpenSSL's default, PKCS#7, so encrypting
// adds 1 to 16 bytes: 16 bytes of plain text become 32. On decryption, malformed padding makes the
// final step fail.
bool RunCbc(bool encrypt,
            std::string_view in,
            std::string_view key,
            std::string_view iv,
            std::string& out) {
  const EVP_CIPHER* cipher = CbcFor(key.size());
  if (cipher == nullptr || iv.size() != 16 || !FitsInt(in.size())) {
    return false;
  }
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), cipher, nullptr, Bytes(key), Bytes(iv), encrypt ? 1 : 0) != 1) {
    return false;
  }
  // One spare block holds the padding when encrypting and meets the room EVP_CipherUpdate may need
  // when decrypting.
  std::string result(in.size() + 16, '\0');
  WipeOnExit wipe(result);
  int cb = 0;
  int cbFinal = 0;
  if (EVP_CipherUpdate(ctx.get(), MutableBytes(result), &cb, Bytes(in),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), MutableBytes(result) + cb, &cbFinal) != 1) {
    return false;
  }
  result.resize(static_cast<size_t>(cb) + static_cast<size_t>(cbFinal));
  // The swap comes last, so in may be a view of out itself.
  out.swap(result);
  return true;
}

}  // namespace

bool AesCbcEncrypt(std::string_view plain,
                   std::string_view key,
                   std::string_view iv,
                   std::string& out) {
  return RunCbc(true, plain, key, iv, out);
}

bool AesCbcDecrypt(std::string_view cipher,
                   std::string_view key,
                   std::string_view iv,
                   std::string& out) {
  // CBC output with padding is a whole number of blocks and at least one, so other lengths are
  // refused before a context is made.
  if (cipher.empty() || cipher.size() % 16 != 0) {
    return false;
  }
  return RunCbc(false, cipher, key, iv, out);
}

namespace {

bool GcmInit(EVP_CIPHER_CTX* ctx, bool encrypt, std::string_view key, std::string_view iv) {
  if (key.size() != 32 || iv.size() < kGcmIvSize || iv.size() > 16) {
    return false;
  }
  // The order matters: the cipher is chosen first, then the IV length is set, and only then are
  // key and IV loaded. Loading the IV earlier would read it with the default length of 12 bytes.
  return EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) ==
             1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(iv.size()), nullptr) ==
             1 &&
         EVP_CipherInit_ex(ctx, nullptr, nullptr, Bytes(key), Bytes(iv), encrypt ? 1 : 0) == 1;
}

void PutLe16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

// Reads cb bytes, lowest first; 10 01 gives 0x0110. The caller must have checked that off + cb
// lies inside s, and cb may be at most 4. The cast to unsigned char stops a byte such as 0x80 from
// being sign-extended over the higher bits.
uint32_t GetLe(std::string_view s, size_t off, size_t cb) {
  uint32_t v = 0;
  for (size_t i = 0; i < cb; ++i) {
    v |= static_cast<uint32_t>(static_cast<unsigned char>(s[off + i])) << (8 * i);
  }
  return v;
}

}  // namespace

// GCM does not pad, so cipher ends up as long as plain. The caller must never use the same IV
// twice with one key, since that breaks both the secrecy and the tag.
bool GcmSeal(std::string_view plain,
             std::string_view key,
             std::string_view iv,
             std::string& cipher,
             std::string& tag) {
  if (!FitsInt(plain.size())) {
    return false;
  }
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !GcmInit(ctx.get(), true, key, iv)) {
    return false;
  }
  std::string c(plain.size() + 16, '\0');
  std::string t(kGcmTagSize, '\0');
  int cb = 0;
  int cbFinal = 0;
  if (EVP_EncryptUpdate(ctx.get(), MutableBytes(c), &cb, Bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), MutableBytes(c) + cb, &cbFinal) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kGcmTagSize),
                          t.data()) != 1) {
    return false;
  }
  c.resize(static_cast<size_t>(cb) + static_cast<size_t>(cbFinal));
  cipher.swap(c);
  tag.swap(t);
  return true;
}

bool GcmOpen(std::string_view cipher,
             std::string_view key,
             std::string_view iv,
             std::string_view tag,
             std::string& plain) {
  if (tag.size() != kGcmTagSize || !FitsInt(cipher.size())) {
    return false;
  }
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !GcmInit(ctx.get(), false, key, iv)) {
    return false;
  }
  std::string p(cipher.size() + 16, '\0');
  WipeOnExit wipe(p);
  // The control call takes a non-const pointer, hence a copy of the tag.
  std::string t(tag);
  int cb = 0;
  int cbFinal = 0;
  // Update already produces plain text, but the tag is only compared in the final step. The text
  // therefore stays in p until that step succeeds, and a wrong key, IV, tag or altered cipher text
  // leaves plain untouched.
  if (EVP_DecryptUpdate(ctx.get(), MutableBytes(p), &cb, Bytes(cipher),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kGcmTagSize),
                          t.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), MutableBytes(p) + cb, &cbFinal) != 1) {
    return false;
  }
  p.resize(static_cast<size_t>(cb) + static_cast<size_t>(cbFinal));
  plain.swap(p);
  return true;
}

// Record layout: IV length (1 byte), IV, extra length (2 bytes, written as 0), cipher length (4
// bytes), cipher text, tag; the numbers are little-endian. Empty text is refused, matching the
// reader, which rejects a zero cipher length.
bool GcmFramedWrite(std::string_view plain,
                    std::string_view key,
                    std::string_view iv,
                    std::string& record) {
  if (iv.size() != kGcmIvSize || plain.empty() || plain.size() > UINT32_MAX) {
    return false;
  }
  std::string cipher;
  std::string tag;
  if (!GcmSeal(plain, key, iv, cipher, tag)) {
    return false;
  }
  std::string r;
  r.reserve(kGcmFramedOverhead + cipher.size());
  r.push_back(static_cast<char>(kGcmIvSize));
  r.append(iv);
  PutLe16(r, 0);
  PutLe32(r, static_cast<uint32_t>(cipher.size()));
  r.append(cipher);
  r.append(tag);
  record.swap(r);
  return true;
}

// Walks the layout of GcmFramedWrite, checking each field's bounds before reading it. With a
// 12-byte IV and no extra bytes, the extra length is at offset 13, the cipher length at 15 and the
// cipher text at 19.
bool GcmFramedRead(std::string_view record, std::string_view key, std::string& plain) {
  if (record.size() < kGcmFramedOverhead) {
    return false;
  }
  const size_t cbIv = static_cast<unsigned char>(record[0]);
  if (cbIv < 12 || cbIv > 16) {
    return false;
  }
  // Every offset below stays far from overflow: cbIv <= 16, cbExtra <= 32, cbCipher < 2^32.
  size_t off = 1 + cbIv;
  if (off + 2 > record.size()) {
    return false;
  }
  const size_t cbExtra = GetLe(record, off, 2);
  if (cbExtra > 32) {
    return false;
  }
  // Extra bytes, up to 32, are skipped and not handed to the caller.
  off += 2 + cbExtra;
  if (off + 4 > record.size()) {
    return false;
  }
  const uint64_t cbCipher = GetLe(record, off, 4);
  off += 4;
  // The sum is done in 64 bits, so a large claimed length cannot wrap past the check. Bytes after
  // the tag are not looked at.
  if (cbCipher == 0 || off + cbCipher + kGcmTagSize > record.size()) {
    return false;
  }
  return GcmOpen(record.substr(off, cbCipher), key, record.substr(1, cbIv),
                 record.substr(off + cbCipher, kGcmTagSize), plain);
}

// Layout without length fields: IV, cipher text, tag. The reader finds the cipher length by
// subtracting the fixed overhead from the record's size, so the record must be passed with its
// exact length.
bool GcmPlainWrite(std::string_view plain,
                   std::string_view key,
                   std::string_view iv,
                   std::string& record) {
  if (iv.size() != kGcmIvSize || plain.empty()) {
    return false;
  }
  std::string cipher;
  std::string tag;
  if (!GcmSeal(plain, key, iv, cipher, tag)) {
    return false;
  }
  std::string r;
  r.reserve(kGcmPlainOverhead + cipher.size());
  r.append(iv);
  r.append(cipher);
  r.append(tag);
  record.swap(r);
  return true;
}

bool GcmPlainRead(std::string_view record, std::string_view key, std::string& plain) {
  // The added 1 demands at least one byte of cipher text, as the writer never produces an empty
  // one.
  if (record.size() < kGcmPlainOverhead + 1) {
    return false;
  }
  return GcmOpen(record.substr(kGcmIvSize, record.size() - kGcmPlainOverhead), key,
                 record.substr(0, kGcmIvSize), record.substr(record.size() - kGcmTagSize), plain);
}

bool RandomPrefix(std::string& out) {
  unsigned char raw[kPrefixSize];
  if (!RandomBytes(raw, sizeof(raw))) {
    return false;
  }
  std::string text = Base64Encode(std::string_view(reinterpret_cast<char*>(raw), sizeof(raw)));
  OPENSSL_cleanse(raw, sizeof(raw));
  // Base64 text is longer than its input, so this cuts and never extends; the '=' padding falls
  // beyond the part that is kept.
  text.resize(kPrefixSize);
  out.swap(text);
  return true;
}

// Derives a key as HMAC-SHA256 over the label followed by index + 9 in four little-endian bytes;
// index 0 appends 09 00 00 00. Both sides must use the same label and index. Under one label,
// distinct indexes give distinct messages, even where the sum wraps.
bool StreamKey(std::string_view key, std::string_view label, uint32_t index, std::string& out) {
  if (key.size() != 32 || label.empty() || label.size() > 128) {
    return false;
  }
  std::string message(label);
  PutLe32(message, index + 9);
  return HmacSha256(key, message, out);
}

std::u16string MaskSensitiveInfo(std::u16string_view text) {
  std::u16string s;
  s.reserve(text.size());
  for (char16_t ch : text) {
    if (ch != u'\t' && ch != u'\n' && ch != u'\r' && ch != u' ') {
      s.push_back(ch);
    }
  }
  if (s.empty()) {
    return s;
  }
  const size_t at = s.find(u'@');
  if (at != std::u16string::npos && at >= 1) {
    return s.substr(0, std::min<size_t>(3, at)) + u"***" + s.substr(at);
  }
  // Shorter text is returned unmasked; with 2 or 3 characters n would be 1 and n - 2 below would
  // wrap around.
  if (s.size() < 4) {
    return s;
  }
  const size_t n = s.size() / 2;
  // Replaces n characters around the middle by five stars whatever n is: "abcdefgh" has n = 4,
  // loses positions 2 to 5 and becomes "ab*****gh".
  s.replace(n - 2, n, u"*****");
  return s;
}

}  // namespace Jvx::crypto
