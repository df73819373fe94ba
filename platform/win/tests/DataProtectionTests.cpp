// Per-user data protection: sealed blobs open for the same user and prefix only, with the same
// entropy, and not once changed.
#include <windows.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "win/dpapi.h"
#include "win/folders.h"
#include "win/memory.h"

namespace fs = std::filesystem;

namespace {

// The blob borrows the string's buffer and copies nothing, so the string must outlive it and must
// not be resized meanwhile. The parameter is not const because pbData points to writable bytes.
DATA_BLOB BlobOf(std::string& bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
}

// Takes a blob handed out by the functions under test and frees it.
std::string TakeBlob(DATA_BLOB& blob) {
  // The length is passed explicitly, so zero bytes inside the data survive the copy. The copy has
  // to come before the buffer is freed.
  std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  EXPECT_EQ(nullptr, LocalFree(blob.pbData));
  // The caller's blob is emptied so that it no longer points to the freed buffer.
  blob = DATA_BLOB{0, nullptr};
  return bytes;
}

// Takes the text by value because BlobOf needs a string it may point into. A null pEntropy seals
// without entropy, and blob is written on success only.
bool ProtectBytes(std::string plain, std::string* pEntropy, std::string& blob) {
  DATA_BLOB in = BlobOf(plain);
  DATA_BLOB entropy{};
  if (pEntropy) {
    entropy = BlobOf(*pEntropy);
  }
  DATA_BLOB out{};
  // The description "cache" is five UTF-16 units, ten bytes. ChangedOrForeignBlobsFail counts on
  // that length to find the ciphertext, so changing the word moves its offsets.
  if (!CryptProtectData(&in, u"cache", pEntropy ? &entropy : nullptr, nullptr, nullptr,
                        CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return false;
  }
  blob = TakeBlob(out);
  return true;
}

// FALSE with the last error, or TRUE with the plain bytes.
bool UnprotectBytes(std::string blob, std::string* pEntropy, std::string& plain, DWORD& err) {
  DATA_BLOB in = BlobOf(blob);
  DATA_BLOB entropy{};
  if (pEntropy) {
    entropy = BlobOf(*pEntropy);
  }
  DATA_BLOB out{};
  // Clears what an earlier call left, so the error read after a failure belongs to this call.
  SetLastError(0);
  if (!CryptUnprotectData(&in, nullptr, pEntropy ? &entropy : nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    err = GetLastError();
    return false;
  }
  plain = TakeBlob(out);
  return true;
}

// The path is worked out anew on each call and so follows the prefix in force at that moment. A
// test that needs the first prefix's file later must keep the returned path.
fs::path UserKeyFile() {
  return fs::path(jvxwin::KnownFolderPath(FOLDERID_RoamingAppData, true)) / "DataProtection" /
         "userKey";
}

// An independent opening of a blob by its layout: version, nonce, description length and
// description, ciphertext, tag; the header then the entropy are authenticated.
bool OpenWithKey(const std::string& key, const std::string& blob, std::string& plain) {
  // The shortest possible blob has 1 version byte, 12 nonce bytes, 4 length bytes and a 16-byte
  // tag, 33 in all, with no description and no ciphertext.
  if (blob.size() < 1 + 12 + 4 + 16 || blob[0] != 1) {
    return false;
  }
  // The length is little-endian and counts bytes. The two low bytes are enough for the short
  // descriptions used here.
  const size_t descr = static_cast<unsigned char>(blob[13]) |
                       (static_cast<size_t>(static_cast<unsigned char>(blob[14])) << 8);
  // The fixed part is 1 + 12 + 4 = 17 bytes. With a ten-byte description the header is 27 bytes,
  // so the ciphertext starts at offset 27 and ends 16 bytes before the end of the blob.
  const size_t header = 17 + descr;
  const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
  const size_t cipher = blob.size() - header - 16;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The spare byte keeps data() non-null when the ciphertext is empty; EVP_DecryptUpdate takes a
  // null output to mean additional authenticated data.
  std::vector<unsigned char> out(cipher + 1);
  std::vector<unsigned char> tag(p + header + cipher, p + blob.size());
  int len = 0;
  int total = 0;
  // The cipher is set first, then the key and the nonce at offset 1, whose 12 bytes are the GCM
  // default length. The update with a null output authenticates the header and must precede the
  // ciphertext. No entropy is fed in, so this opens only blobs sealed without it.
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx, nullptr, nullptr,
                               reinterpret_cast<const unsigned char*>(key.data()), p + 1) == 1 &&
            EVP_DecryptUpdate(ctx, nullptr, &len, p, static_cast<int>(header)) == 1 &&
            EVP_DecryptUpdate(ctx, out.data(), &len, p + header, static_cast<int>(cipher)) == 1;
  total = len;
  // The tag has to be set before the final call, which is where GCM checks it. Until that succeeds
  // the decrypted bytes are unverified, so plain is assigned only afterwards.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
       EVP_DecryptFinal_ex(ctx, out.data() + total, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (ok) {
    plain.assign(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(total));
  }
  return ok;
}

class DataProtection : public jvxtest::PrefixTest {};

TEST_F(DataProtection, RoundTripGivesBytesAndDescriptionBack) {
  // The 41 counts 36 characters up to "#", the zero byte and the 4 of "tail". Without it the
  // string would end at the zero byte, and the test would not show that binary data survives.
  std::string plain("dial-in 5550 1000, access code 4711#\0tail", 41);
  std::string entropy = "userSetting";
  DATA_BLOB in = BlobOf(plain);
  DATA_BLOB ent = BlobOf(entropy);
  DATA_BLOB sealed{};
  ASSERT_TRUE(CryptProtectData(&in, u"conf\u00e9rence", &ent, nullptr, nullptr, 0, &sealed));
  std::string blob = TakeBlob(sealed);
  EXPECT_EQ(std::string::npos, blob.find("5550"));
  EXPECT_EQ(std::string::npos, blob.find("4711"));

  DATA_BLOB back = BlobOf(blob);
  DATA_BLOB opened{};
  LPWSTR szDescr = nullptr;
  ASSERT_TRUE(CryptUnprotectData(&back, &szDescr, &ent, nullptr, nullptr, 0, &opened));
  EXPECT_EQ(plain, TakeBlob(opened));
  ASSERT_NE(nullptr, szDescr);
  EXPECT_EQ(std::u16string(u"conf\u00e9rence"), std::u16string(szDescr));
  // The description is an allocation of its own, separate from the plain bytes, and the caller
  // frees it with LocalFree.
  EXPECT_EQ(nullptr, LocalFree(szDescr));

  // Each sealing has its own nonce; empty data is sealed too.
  std::string again;
  ASSERT_TRUE(ProtectBytes(plain, &entropy, again));
  EXPECT_NE(blob, again);
  std::string empty;
  ASSERT_TRUE(ProtectBytes(std::string(), nullptr, empty));
  // Starts non-empty, so the comparison with "" shows that the result was really written.
  std::string out = "x";
  DWORD err = 0;
  ASSERT_TRUE(UnprotectBytes(empty, nullptr, out, err));
  EXPECT_EQ("", out);
}

TEST_F(DataProtection, ChangedOrForeignBlobsFail) {
  std::string entropy = "E1";
  std::string blob;
  ASSERT_TRUE(ProtectBytes("access code 4711#", &entropy, blob));
  const size_t descrAt = 17;  // the UTF-16 description "cache" follows the fixed header
  struct CCase {
    const char* szName;
    std::string blob;
    const char* szEntropy;  // null: none
  };
  // Works on a copy and flips the lowest bit of one byte, so each case differs from the good blob
  // in one place. The version goes from 1 to 0, and a length byte of 10 becomes 11.
  auto flipped = [&](size_t at) {
    std::string b = blob;
    b[at] = static_cast<char>(b[at] ^ 0x01);
    return b;
  };
  const std::vector<CCase> cases = {
      {"version", flipped(0), "E1"},
      {"nonce", flipped(5), "E1"},
      {"description length", flipped(13), "E1"},
      {"description", flipped(descrAt), "E1"},
      {"ciphertext", flipped(descrAt + 10 + 3), "E1"},
      {"tag", flipped(blob.size() - 1), "E1"},
      {"cut short", blob.substr(0, blob.size() - 1), "E1"},
      {"header alone", blob.substr(0, 17), "E1"},
      {"empty", std::string(), "E1"},
      {"other entropy", blob, "E2"},
      {"no entropy", blob, nullptr},
  };
  for (const CCase& c : cases) {
    // BlobOf needs a mutable string, hence the copy. For a null szEntropy the string goes unused
    // and a null pointer is passed, which keeps "no entropy" apart from empty entropy.
    std::string ent = c.szEntropy ? c.szEntropy : "";
    std::string plain = "unchanged";
    DWORD err = 0;
    EXPECT_FALSE(UnprotectBytes(c.blob, c.szEntropy ? &ent : nullptr, plain, err)) << c.szName;
    // Damage, truncation and wrong entropy all give the same error, and the output stays
    // untouched.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), err) << c.szName;
    EXPECT_EQ("unchanged", plain) << c.szName;
  }
  std::string plain;
  DWORD err = 0;
  // The untouched blob still opens, so the failures above come from the changes and not from the
  // blob itself.
  EXPECT_TRUE(UnprotectBytes(blob, &entropy, plain, err));
  EXPECT_EQ("access code 4711#", plain);
}

TEST_F(DataProtection, KeyFileIsPrivateAndBlobsOfAnotherPrefixFail) {
  std::string blob;
  ASSERT_TRUE(ProtectBytes("pin 2468", nullptr, blob));
  const fs::path key = UserKeyFile();
  ASSERT_TRUE(fs::exists(key));
  EXPECT_EQ(32u, fs::file_size(key));
  // Masking with perms::all leaves just the read, write and execute bits. The file must be 0600
  // and its directory 0700.
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(key).permissions() & fs::perms::all);
  EXPECT_EQ(fs::perms::owner_all, fs::status(key.parent_path()).permissions() & fs::perms::all);
  const std::string keyBytes = jvxtest::ReadFileBytes(key);
  {
    jvxtest::TempPrefix other;  // another desktop: another user key
    std::string plain;
    DWORD err = 0;
    EXPECT_FALSE(UnprotectBytes(blob, nullptr, plain, err));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), err);
    // UserKeyFile() now points into the other prefix, while key still holds the path in the first
    // one.
    EXPECT_NE(keyBytes, jvxtest::ReadFileBytes(UserKeyFile()));
  }
  // Back on the first prefix: its key was not replaced and opens the blob.
  EXPECT_EQ(keyBytes, jvxtest::ReadFileBytes(key));
  std::string plain;
  DWORD err = 0;
  EXPECT_TRUE(UnprotectBytes(blob, nullptr, plain, err));
  EXPECT_EQ("pin 2468", plain);
}

// A key another process made first is the one used; it is not replaced.
TEST_F(DataProtection, KeyMadeByAnotherProcessIsUsed) {
  const std::string key(32, '\x5A');
  // Nothing has been sealed in this prefix yet, so the test makes the directory itself before it
  // plants the key.
  fs::create_directories(UserKeyFile().parent_path());
  jvxtest::WriteFileBytes(UserKeyFile(), key);
  std::string blob;
  ASSERT_TRUE(ProtectBytes("access code 1357#", nullptr, blob));
  std::string plain;
  // Opening with the planted bytes, without CryptUnprotectData, proves that they are the key that
  // sealed the blob. A round trip alone would also pass with a replaced key.
  ASSERT_TRUE(OpenWithKey(key, blob, plain));
  EXPECT_EQ("access code 1357#", plain);
  EXPECT_EQ(key, jvxtest::ReadFileBytes(UserKeyFile()));
  // A key file of another size is never replaced: nothing is sealed with a new key.
  jvxtest::WriteFileBytes(UserKeyFile(), "short");
  DATA_BLOB in{4, reinterpret_cast<BYTE*>(plain.data())};
  DATA_BLOB out{};
  EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
  EXPECT_EQ("short", jvxtest::ReadFileBytes(UserKeyFile()));
}

TEST_F(DataProtection, BadArgumentsAndMachineScopeAreRefused) {
  std::string plain = "x";
  DATA_BLOB in = BlobOf(plain);
  DATA_BLOB out{};
  SetLastError(0);
  EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(
      CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_SUPPORTED), GetLastError());
  // The input is no sealed blob either, so this error code shows that a missing output is reported
  // ahead of bad data.
  EXPECT_FALSE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(nullptr, out.pbData);
}

}  // namespace
