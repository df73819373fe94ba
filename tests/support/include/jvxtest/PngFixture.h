#pragma once
// Fixture PNGs for the image tests: RGBA pixels of a given size (transparent, or given),
// compressed with zlib (the test program links it).

#include <zlib.h>

#include <cstdint>
#include <string>

namespace jvxtest {

// strRgba: the pixels, 4 bytes each, rows top first; empty for transparent ones.
inline std::string MakePng(uint32_t nWidth, uint32_t nHeight, const std::string& strRgba = "") {
  auto be32 = [](std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      s.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  };
  auto chunk = [&](std::string& out, const char* szType, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(szType, 4) + data;
    out += body;
    be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                          static_cast<uInt>(body.size()))));
  };
  std::string header;
  be32(header, nWidth);
  be32(header, nHeight);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  // Each row: filter type 0 (none), then its pixels.
  std::string raw(static_cast<size_t>(nHeight) * (1 + nWidth * 4), '\0');
  if (strRgba.size() == static_cast<size_t>(nWidth) * nHeight * 4) {
    for (uint32_t y = 0; y < nHeight; ++y) {
      raw.replace(static_cast<size_t>(y) * (1 + nWidth * 4) + 1, nWidth * 4,
                  strRgba.substr(static_cast<size_t>(y) * nWidth * 4, nWidth * 4));
    }
  }
  uLongf nPacked = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(nPacked, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &nPacked,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(nPacked);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace jvxtest
