/*
 * Makes repeatable input for the log tests and builds and opens framed log blocks with OpenSSL and
 * zlib alone. A block is made by gzip, then AES-256-CBC, then a 12-byte head; the walker undoes
 * these steps in reverse and stops at the first block that does not fit. Both directions take one
 * key and IV pair, which is derived from the password by hashing. Nothing is kept between calls,
 * and the generators depend only on size and seed.
 */
#include "TroubleshootTestUtil.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <random>

namespace tstest {

std::string LogText(size_t cb, unsigned seed) {
  static const char* const kWords[] = {"connect", "meeting", "schedule", "profile", "retry",
                                       "timeout", "request", "answer",   "queue",   "window"};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(cb + 128);
  char prefix[96];
  for (unsigned line = 0; out.size() < cb; ++line) {
    std::snprintf(prefix, sizeof(prefix), "[2026-12-16 23:%02u:%02u.%03u][%5u][INFO] ",
                  line / 3600 % 60, line / 60 % 60, line % 1000,
                  static_cast<unsigned>(1000 + rng() % 9000));
    out += prefix;
    const unsigned words = static_cast<unsigned>(3 + rng() % 12);
    for (unsigned w = 0; w < words; ++w) {
      out += kWords[rng() % 10];
      out += ' ';
      out += std::to_string(rng() % 100000);
      out += ' ';
    }
    out += '\n';
  }
  // The loop ends once cb is reached or passed, so the last line may be cut in the middle and lack
  // its newline.
  out.resize(cb);
  return out;
}

std::string RandomBytes(size_t cb, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(cb, '\0');
  for (char& ch : s) {
    ch = static_cast<char>(rng() & 0xFF);
  }
  return s;
}

// Returns the 32 raw digest bytes, not hex text, so the result can serve directly as an AES-256
// key.
std::string Sha256(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(md), n);
}

namespace {

// The key must hold 32 bytes and the IV 16, because OpenSSL gets bare pointers without lengths.
// Padding stays on, so 20 plain bytes become 32, and deciphering fails when the padding does not
// fit. out changes only on success.
bool Cbc(bool encrypt,
         const std::string& in,
         const std::string& key,
         const std::string& iv,
         std::string& out) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) {
    return false;
  }
  std::string buf(in.size() + 32, '\0');
  int n1 = 0, n2 = 0;
  auto* o = reinterpret_cast<unsigned char*>(buf.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) {
    return false;
  }
  buf.resize(static_cast<size_t>(n1 + n2));
  out.swap(buf);
  return true;
}

}  // namespace

bool CbcEncrypt(const std::string& plain,
                const std::string& key,
                const std::string& iv,
                std::string& out) {
  return Cbc(true, plain, key, iv, out);
}

bool CbcDecrypt(const std::string& cipher,
                const std::string& key,
                const std::string& iv,
                std::string& out) {
  return Cbc(false, cipher, key, iv, out);
}

bool Gzip(const std::string& plain, std::string& out) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  // deflateBound covers the worst case, so a single deflate call with Z_FINISH has room to end the
  // stream.
  std::string buf(deflateBound(&zs, plain.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  zs.avail_in = static_cast<uInt>(plain.size());
  zs.next_out = reinterpret_cast<Bytef*>(buf.data());
  zs.avail_out = static_cast<uInt>(buf.size());
  const int rc = deflate(&zs, Z_FINISH);
  buf.resize(zs.total_out);
  deflateEnd(&zs);
  out.swap(buf);
  return rc == Z_STREAM_END;
}

bool Gunzip(const std::string& packed, std::string& out) {
  z_stream zs{};
  if (inflateInit2(&zs, 47) != Z_OK) {
    return false;
  }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  std::string result;
  char chunk[16384];
  int rc = Z_OK;
  // Truncated input leaves the loop with Z_BUF_ERROR instead of Z_STREAM_END, so it is refused
  // below and out stays as it was.
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof(chunk);
    rc = inflate(&zs, Z_NO_FLUSH);
    result.append(chunk, sizeof(chunk) - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      break;
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    return false;
  }
  out.swap(result);
  return true;
}

// The IV depends on the password alone, so each block of a file starts from the same pair and can
// be deciphered without the blocks before it.
FileKey FileKeyOf(const std::string& password) {
  FileKey fk;
  fk.key = Sha256(password);
  fk.iv = Sha256(fk.key).substr(0, 16);
  return fk;
}

namespace {

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) {
    v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  }
  return v;
}

}  // namespace

bool ReadBlocks(const std::string& file,
                size_t offset,
                const FileKey& fk,
                std::vector<std::string>& texts,
                std::string& why) {
  texts.clear();
  const std::string head("\x28\x08\x13\x08\x00\x00\x0c\x00", 8);
  while (offset < file.size()) {
    if (file.size() - offset < 12 || file.compare(offset, 8, head) != 0) {
      why = "bad head at " + std::to_string(offset);
      return false;
    }
    const uint32_t len = Le32(file, offset + 8);
    // At least 12 bytes are known to remain here, so the subtraction cannot wrap. The multiple of
    // 16 is the AES block size.
    if (len % 16 != 0 || len > file.size() - offset - 12) {
      why = "bad length at " + std::to_string(offset);
      return false;
    }
    std::string packed, text;
    if (!CbcDecrypt(file.substr(offset + 12, len), fk.key, fk.iv, packed) ||
        !Gunzip(packed, text)) {
      why = "bad body at " + std::to_string(offset);
      return false;
    }
    texts.push_back(text);
    offset += 12 + size_t{len};
  }
  return true;
}

std::string MakeBlock(const std::string& plain, const FileKey& fk) {
  std::string packed, cipher;
  if (!Gzip(plain, packed) || !CbcEncrypt(packed, fk.key, fk.iv, cipher)) {
    return "";
  }
  std::string block("\x28\x08\x13\x08\x00\x00\x0c\x00", 8);
  // Lowest byte first, counting the ciphertext without the head: 528 is stored as hex 10 02 00 00,
  // which Le32 turns back.
  for (int i = 0; i < 4; ++i) {
    block.push_back(static_cast<char>((cipher.size() >> (8 * i)) & 0xFF));
  }
  return block + cipher;
}

}  // namespace tstest
