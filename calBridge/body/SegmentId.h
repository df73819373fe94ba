#pragma once
// What names a segment: the MD5 digest its id carries and the random names of bookmarks and
// temporary files.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Quelt {

// The RFC 1321 digest, computed by OpenSSL.
class MD5 {
 public:
  MD5();
  ~MD5();
  MD5(const MD5&) = delete;
  MD5& operator=(const MD5&) = delete;

  void Update(const std::string& strBytes);
  void UpdateBytes(const unsigned char* pBytes, size_t nLength);
  // Ends the digest; a second call does nothing.
  void Finalize();
  // 32 lower-case hexadecimal digits, in digest order.
  std::string HexDigest();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace Quelt
