// Per-user data protection: AES-256-GCM under a random key of the user's own, kept in a file of
// the user's profile folder.
//
// Blob: version (1 byte) | nonce (12) | description length in bytes (4, little endian) |
// description (UTF-16LE) | ciphertext | tag (16). The header up to the ciphertext, then the
// optional entropy, are the additional authenticated data.

#include <win/dpapi.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <win/folders.h>
#include <win/memory.h>

namespace jvxwin {
namespace {

// Seals bytes into a blob and opens such blobs again. CryptProtectData and CryptUnprotectData both
// get the key from UserKey, which reads the key file or makes it on first use, pass it to Seal or
// Open, and wipe their copy afterwards. One builds the header and the other parses it, so both
// must agree on its offsets, and a blob opens only with the same key and entropy it was sealed
// with. Results leave through HandOut in LocalAlloc blocks that the caller frees. The key file is
// the shared state: g_keyLock orders the threads of this process, and link settles races between
// processes.
constexpr unsigned char kVersion = 1;
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Version, nonce and description length make 1 + 12 + 4 = 17 bytes; the description starts right
// after them.
constexpr size_t kFixedHeader = 1 + kNonceBytes + 4;

std::mutex g_keyLock;

// Lets CipherPtr free the context on every early return in Seal and Open, which also clears the
// key schedule it holds.
struct CCipherFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CCipherFree>;

// Returns the folder that holds the key, creating it for the user alone, or an empty string on
// failure. A folder that already exists is the normal case after the first call.
std::string KeyFolder() {
  const std::string roaming = KnownFolderPath(FOLDERID_RoamingAppData, true);
  if (roaming.empty()) {
    return {};
  }
  const std::string folder = roaming + "/DataProtection";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return {};
  }
  return folder;
}

// Reads the key file: true with the key, false when it is not there (errno ENOENT) or unusable.
bool ReadKey(const std::string& strPath, std::string& strKey) {
  // Never waits in the open: a pipe in the key's place would hold every sealing caller.
  const int fd = open(strPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // The errno of open is left for UserKey, which makes a new key only on ENOENT. A symbolic link
  // in the key's place fails with ELOOP because of O_NOFOLLOW, and so is not replaced.
  if (fd < 0) {
    return false;
  }
  struct stat st;
  // One byte more than a key, so that a longer file shows itself: it reads as 33 bytes and fails
  // the size check, where a 32-byte buffer would accept its beginning.
  char buf[kKeyBytes + 1];
  ssize_t got = -1;
  // Anything but a regular file is not read; got stays -1 and the size check below turns it away.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    got = read(fd, buf, sizeof buf);
  }
  close(fd);
  if (got != static_cast<ssize_t>(kKeyBytes)) {
    errno = EINVAL;  // a key file of another size is never replaced: blobs sealed with it stay
    return false;
  }
  strKey.assign(buf, kKeyBytes);
  // The stack copy is wiped, as strKey now holds the key.
  OPENSSL_cleanse(buf, sizeof buf);
  return true;
}

// The user's key, made on first use. The new key is written to a private temporary file and
// linked into place, which fails when another process made its key first: then that one is read.
bool UserKey(std::string& strKey) {
  // Held through the whole read-or-create sequence, so two threads of this process never create
  // the key at once.
  std::lock_guard<std::mutex> lock(g_keyLock);
  const std::string folder = KeyFolder();
  if (folder.empty()) {
    return false;
  }
  const std::string path = folder + "/userKey";
  if (ReadKey(path, strKey)) {
    return true;
  }
  // Any other error means that something is there but cannot be used. Making a new key then could
  // cut the user off from blobs already sealed.
  if (errno != ENOENT) {
    return false;
  }
  unsigned char key[kKeyBytes];
  if (RAND_bytes(key, sizeof key) != 1) {
    return false;
  }
  // The temporary file sits in the same folder because a hard link cannot cross file systems.
  // mkstemp replaces the X characters in the string itself, so temp holds the real name
  // afterwards.
  std::string temp = folder + "/.userKey-XXXXXX";
  const int fd = mkstemp(temp.data());  // mode 0600
  if (fd < 0) {
    OPENSSL_cleanse(key, sizeof key);
    return false;
  }
  // A short write counts as a failure. The sync comes before the link so that the final name does
  // not appear ahead of the key bytes on disk.
  const bool bWritten = fchmod(fd, 0600) == 0 &&
                        write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) &&
                        fsync(fd) == 0;
  close(fd);
  OPENSSL_cleanse(key, sizeof key);
  // Unlike rename, link never replaces an existing file, so a key that another process has put
  // there stays.
  const bool bLinked = bWritten && link(temp.c_str(), path.c_str()) == 0;
  // Saved at once, because unlink may change errno.
  const int linkErr = errno;
  unlink(temp.c_str());
  // EEXIST is no failure: another process was faster, and its key is used.
  if (!bWritten || (!bLinked && linkErr != EEXIST)) {
    return false;
  }
  // Reads the file back instead of using the generated bytes, so the winner and the loser of a
  // race end up with the same key.
  return ReadKey(path, strKey);
}

// Views the caller's bytes without copying, so the result is valid only as long as the blob's
// buffer. A null or empty blob gives an empty view, which lets the optional entropy be passed
// straight in.
std::string_view BlobView(const DATA_BLOB* p) {
  if (!p || !p->pbData || p->cbData == 0) {
    return {};
  }
  return {reinterpret_cast<const char*>(p->pbData), p->cbData};
}

// Copies the bytes into a LocalAlloc block that the caller must release with LocalFree. Empty data
// still gets a one-byte block, so pbData is not null on success while cbData is 0. On failure pOut
// is not touched.
bool HandOut(std::string_view bytes, DATA_BLOB* pOut) {
  auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes.empty() ? 1 : bytes.size()));
  if (!block) {
    return false;
  }
  if (!bytes.empty()) {
    std::memcpy(block, bytes.data(), bytes.size());
  }
  pOut->pbData = block;
  pOut->cbData = static_cast<DWORD>(bytes.size());
  return true;
}

// Encrypts plain and sets out to header, ciphertext and tag. The header must already carry its
// nonce from offset 1 on. out is assigned only when every step has succeeded.
bool Seal(std::string_view key,
          std::string_view header,
          std::string_view entropy,
          std::string_view plain,
          std::string& out) {
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* nonce = reinterpret_cast<const unsigned char*>(header.data() + 1);
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce set. An update with a null output pointer feeds additional authenticated data, so
  // the header is covered by the tag but not encrypted.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                        reinterpret_cast<const unsigned char*>(header.data()),
                        static_cast<int>(header.size())) != 1) {
    return false;
  }
  // Entropy follows the header as further authenticated data and is not stored in the blob. Open
  // must feed the two in the same order or the tag will not match.
  if (!entropy.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                                            reinterpret_cast<const unsigned char*>(entropy.data()),
                                            static_cast<int>(entropy.size())) != 1) {
    return false;
  }
  // GCM ciphertext is as long as the plaintext, so only the tag is added: 5 bytes of input need 5
  // + 16 = 21.
  std::string cipher(plain.size() + kTagBytes, '\0');
  auto* c = reinterpret_cast<unsigned char*>(cipher.data());
  int total = 0;
  if (!plain.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), c, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1) {
      return false;
    }
    total = len;
  }
  // In GCM this adds no ciphertext but completes the tag, which can be fetched only afterwards.
  if (EVP_EncryptFinal_ex(ctx.get(), c + total, &len) != 1) {
    return false;
  }
  total += len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, c + total) != 1) {
    return false;
  }
  cipher.resize(static_cast<size_t>(total) + kTagBytes);
  out.assign(header);
  out += cipher;
  return true;
}

// The reverse of Seal. sealed is ciphertext plus tag and must be at least kTagBytes long, or the
// size subtraction below would wrap; CryptUnprotectData checks this beforehand.
bool Open(std::string_view key,
          std::string_view header,
          std::string_view entropy,
          std::string_view sealed,
          std::string& plain) {
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* nonce = reinterpret_cast<const unsigned char*>(header.data() + 1);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                        reinterpret_cast<const unsigned char*>(header.data()),
                        static_cast<int>(header.size())) != 1) {
    return false;
  }
  if (!entropy.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                                            reinterpret_cast<const unsigned char*>(entropy.data()),
                                            static_cast<int>(entropy.size())) != 1) {
    return false;
  }
  const size_t cipherBytes = sealed.size() - kTagBytes;
  // Decrypted bytes are unverified until the final step, so they stay in this local string and
  // reach plain only once the tag has matched.
  std::string out(cipherBytes, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  int total = 0;
  if (cipherBytes > 0) {
    if (EVP_DecryptUpdate(ctx.get(), p, &len, reinterpret_cast<const unsigned char*>(sealed.data()),
                          static_cast<int>(cipherBytes)) != 1) {
      return false;
    }
    total = len;
  }
  std::string tag(sealed.substr(cipherBytes));
  // The expected tag must be set before the final call, which compares it and fails if key, nonce,
  // header, entropy or ciphertext differ.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), p + total, &len) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  }
  plain = std::move(out);
  return true;
}

// Needs at least four bytes and takes the highest first: 04 01 00 00 gives 0x0104 = 260. The cast
// to unsigned char keeps bytes from 0x80 up from being sign-extended.
uint32_t ReadLe32(std::string_view bytes) {
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) {
    n = (n << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  }
  return n;
}

}  // namespace
}  // namespace jvxwin

using namespace jvxwin;

extern "C" {

BOOL WINAPI CryptProtectData(DATA_BLOB* pDataIn,
                             LPCWSTR szDataDescr,
                             DATA_BLOB* pOptionalEntropy,
                             PVOID /*pvReserved*/,
                             CRYPTPROTECT_PROMPTSTRUCT* /*pPromptStruct*/,
                             DWORD dwFlags,
                             DATA_BLOB* pDataOut) {
  if (!pDataIn || !pDataOut || (pDataIn->cbData > 0 && !pDataIn->pbData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The key belongs to one user, so protection for the whole machine cannot be offered.
  if (dwFlags & CRYPTPROTECT_LOCAL_MACHINE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::string key;
  if (!UserKey(key)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string header(1, static_cast<char>(kVersion));
  header.resize(1 + kNonceBytes);
  // A fresh nonce for each call: GCM loses its protection when a nonce repeats under the same key.
  // The bytes land behind the version byte, where Seal and Open look for them.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(header.data() + 1), kNonceBytes) != 1) {
    OPENSSL_cleanse(key.data(), key.size());
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const std::u16string_view descr = szDataDescr ? std::u16string_view(szDataDescr) : u"";
  // Counted in bytes and without a terminator; a null description is stored like an empty one.
  // "Hi" gives 4, written as 04 00 00 00 and followed by 48 00 69 00.
  const uint32_t descrBytes = static_cast<uint32_t>(descr.size() * 2);
  for (int i = 0; i < 4; ++i) {
    header += static_cast<char>((descrBytes >> (8 * i)) & 0xFF);
  }
  for (char16_t ch : descr) {
    header += static_cast<char>(ch & 0xFF);
    header += static_cast<char>(ch >> 8);
  }
  std::string blob;
  const bool bSealed = Seal(key, header, BlobView(pOptionalEntropy), BlobView(pDataIn), blob);
  // Wiped before the result is looked at, so success and failure are both covered.
  OPENSSL_cleanse(key.data(), key.size());
  if (!bSealed || !HandOut(blob, pDataOut)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CryptUnprotectData(DATA_BLOB* pDataIn,
                               LPWSTR* ppszDataDescr,
                               DATA_BLOB* pOptionalEntropy,
                               PVOID /*pvReserved*/,
                               CRYPTPROTECT_PROMPTSTRUCT* /*pPromptStruct*/,
                               DWORD /*dwFlags*/,
                               DATA_BLOB* pDataOut) {
  if (!pDataIn || !pDataOut || (pDataIn->cbData > 0 && !pDataIn->pbData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string_view blob = BlobView(pDataIn);
  // The smallest valid blob has no description and no data: 17 + 16 = 33 bytes. The size test
  // comes first, so the version byte is known to exist.
  if (blob.size() < kFixedHeader + kTagBytes || static_cast<unsigned char>(blob[0]) != kVersion) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const uint32_t descrBytes = ReadLe32(blob.substr(1 + kNonceBytes, 4));
  // The length is not yet authenticated, so it is checked before it is used as an offset. The
  // subtraction cannot wrap after the size test above: a 43-byte blob allows at most 43 - 33 = 10
  // bytes of description. An odd count cannot be UTF-16.
  if (descrBytes % 2 != 0 || descrBytes > blob.size() - kFixedHeader - kTagBytes) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const size_t headerBytes = kFixedHeader + descrBytes;
  std::string key;
  if (!UserKey(key)) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  std::string plain;
  const bool bOpened = Open(key, blob.substr(0, headerBytes), BlobView(pOptionalEntropy),
                            blob.substr(headerBytes), plain);
  OPENSSL_cleanse(key.data(), key.size());
  if (!bOpened) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  LPWSTR szDescr = nullptr;
  // Built only if asked for, and only after Open has authenticated the header it is read from. It
  // is handed to the caller at the very end, so a failure on the way leaves *ppszDataDescr unset.
  if (ppszDataDescr) {
    const size_t units = descrBytes / 2;
    szDescr = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, (units + 1) * sizeof(WCHAR)));
    if (!szDescr) {
      OPENSSL_cleanse(plain.data(), plain.size());
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    for (size_t i = 0; i < units; ++i) {
      const auto lo = static_cast<unsigned char>(blob[kFixedHeader + 2 * i]);
      const auto hi = static_cast<unsigned char>(blob[kFixedHeader + 2 * i + 1]);
      // Joins the low and the high byte whatever the host's byte order: AC 20 becomes 0x20AC.
      szDescr[i] = static_cast<WCHAR>(lo | (hi << 8));
    }
    szDescr[units] = 0;
  }
  const bool bHanded = HandOut(plain, pDataOut);
  // The caller has its own copy by now, or the copy failed; either way this one is no longer
  // needed.
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!bHanded) {
    LocalFree(szDescr);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (ppszDataDescr) {
    *ppszDataDescr = szDescr;
  }
  return TRUE;
}

}  // extern "C"
