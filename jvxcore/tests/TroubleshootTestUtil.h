#pragma once
// Helpers of the troubleshooting-log tests: byte strings, paths, and the private halves of the
// test receiver key pairs whose public halves the build compiles in by default.

#include <filesystem>
#include <string>
#include <vector>

#include "jvxkit/JvxString.h"

namespace tstest {

inline Jvx::CStringA A(const std::string& s) {
  return Jvx::CStringA(s);
}
inline std::string S(const Jvx::CStringA& s) {
  return s.GetCData();
}
inline Jvx::CStringW W(const std::filesystem::path& p) {
  const std::string s = p.string();
  return Jvx::CStringW(std::u16string(s.begin(), s.end()));
}

// The public halves (base64 of the uncompressed points), the build's default receiver keys.
inline constexpr const char* kTestReceiverPublicSdk =
    "BAHWQ+FbUcVoJCI87oK2mzUjzNti3L757PzhO5QjDS4JxzE85rEE/glRKakNuT2PBuzjx5kqltG/+BHUXz/q+1sWkQGP"
    "TIK54kfLu/swI7kXrwpW7oaohZ2X8MBMA1uZDH3/2JF4lXu7Cdq8L8dlER3LvObsnngubNqrRP5Pw8xlw0NcyA==";
inline constexpr const char* kTestReceiverPublic =
    "BABtoJu7+EuRY1jfMiWb7mrx25g7OrmhGOsOCZHDnTe0HhRys3v4j0vK16046X17AyvpyowKbhVWN9PJsRrpEyI9OQGW"
    "GRYUD60NfJ2HcCaD2iCYu92NiRALYYPRzviXP4QuCACguEvW+3oIfPMrrjiln2Ia8xaG3fKPOnFs4LcA1LYskQ==";

// base64 of the SEC1 DER private keys (P-521) of the test receivers.
inline constexpr const char* kTestReceiverPrivateSdk =
    "MIHcAgEBBEIAtVCYjNEB3ZPvUna9eB6nLQomqbS2Y9AHDBsQngebRUZTSXGSX+WwOsmaqH2Ws/ODPnOOdZUyRC+Idqwe"
    "ihkX2f2gBwYFK4EEACOhgYkDgYYABAHWQ+FbUcVoJCI87oK2mzUjzNti3L757PzhO5QjDS4JxzE85rEE/glRKakNuT2P"
    "Buzjx5kqltG/+BHUXz/q+1sWkQGPTIK54kfLu/swI7kXrwpW7oaohZ2X8MBMA1uZDH3/2JF4lXu7Cdq8L8dlER3LvObs"
    "nngubNqrRP5Pw8xlw0NcyA==";
inline constexpr const char* kTestReceiverPrivate =
    "MIHcAgEBBEIBo0D9GSHjS2GtEKNgVKrCGqXC+hakew+EqKMOX/pp7PO4psVgpRRm3JRJ0q+4NqKxqNH6Rvp1KFGmJPEj"
    "QRwyl0qgBwYFK4EEACOhgYkDgYYABABtoJu7+EuRY1jfMiWb7mrx25g7OrmhGOsOCZHDnTe0HhRys3v4j0vK16046X17"
    "AyvpyowKbhVWN9PJsRrpEyI9OQGWGRYUD60NfJ2HcCaD2iCYu92NiRALYYPRzviXP4QuCACguEvW+3oIfPMrrjiln2Ia"
    "8xaG3fKPOnFs4LcA1LYskQ==";

// Log-like text: numbered lines of varying length.
std::string LogText(size_t cb, unsigned seed = 1);
// Bytes that do not compress.
std::string RandomBytes(size_t cb, unsigned seed = 1);

// Reference primitives straight from OpenSSL and zlib, to check the library's bytes against.
std::string Sha256(const std::string& data);
bool CbcEncrypt(const std::string& plain,
                const std::string& key,
                const std::string& iv,
                std::string& out);
bool CbcDecrypt(const std::string& cipher,
                const std::string& key,
                const std::string& iv,
                std::string& out);
bool Gzip(const std::string& plain, std::string& out);
bool Gunzip(const std::string& packed, std::string& out);

// The key and IV of a log file written under a stream password.
struct FileKey {
  std::string key;  // SHA-256 of the password
  std::string iv;   // the first 16 bytes of SHA-256 of the key
};
FileKey FileKeyOf(const std::string& password);

// Walks framed blocks from offset to the end: each head must be valid and each body must
// decipher and decompress. False (with a reason) at the first block that does not.
bool ReadBlocks(const std::string& file,
                size_t offset,
                const FileKey& fk,
                std::vector<std::string>& texts,
                std::string& why);

// One framed block (head + body) of a plain chunk, as the writer makes it.
std::string MakeBlock(const std::string& plain, const FileKey& fk);

}  // namespace tstest
