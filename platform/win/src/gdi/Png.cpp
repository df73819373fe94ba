// Image pixels as PNG files, for the pictures: encoded with libpng.

#include <png.h>
#include <win/gdi.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace jvxwin {

// Expects tightly packed RGBA, four bytes a pixel with no row padding, and returns null for a
// buffer of another size. Both sides stop at 16384, the limit DecodePng and BitmapFilePng keep
// too, so what they accept can be encoded here.
ImagePng EncodePng(int cx, int cy, const std::vector<uint8_t>& rgba) {
  if (cx <= 0 || cy <= 0 || cx > 16384 || cy > 16384 ||
      rgba.size() != static_cast<size_t>(cx) * static_cast<size_t>(cy) * 4) {
    return nullptr;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(cx);
  image.height = static_cast<png_uint_32>(cy);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t nSize = 0;
  // With no memory given, libpng only reports the size the file needs. The row stride of 0 means
  // packed rows, which the size test above has ensured.
  if (!png_image_write_to_memory(&image, nullptr, &nSize, 0, rgba.data(), 0, nullptr) ||
      nSize == 0) {
    png_image_free(&image);
    return nullptr;
  }
  auto out = std::make_shared<std::string>(nSize, '\0');
  if (!png_image_write_to_memory(&image, out->data(), &nSize, 0, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  // The second call takes nSize as the room available and leaves in it the bytes written, so the
  // string is cut to the real length.
  out->resize(nSize);
  return out;
}

// The outputs are written only after the whole image has been decoded; on failure they keep what
// the caller had in them.
bool DecodePng(const std::string& png, int* pcx, int* pcy, std::vector<uint8_t>* pRgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return false;
  }
  // PNG_IMAGE_SIZE depends on the format, so RGBA has to be set before this line; it then gives
  // width x height x 4.
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *pcx = static_cast<int>(image.width);
  *pcy = static_cast<int>(image.height);
  *pRgba = std::move(rgba);
  return true;
}

ImagePng BitmapFilePng(const std::string& bmp) {
  // Reads an n-byte little-endian number from its highest byte down. It checks no bounds, so a
  // caller has to know that the bytes are there.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
      v = (v << 8) | static_cast<uint8_t>(bmp[at + static_cast<size_t>(i)]);
    }
    return v;
  };
  // A 14-byte file header and a 40-byte info header make 54, which covers each fixed field read
  // below, up to the colour count at 46.
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') {
    return nullptr;
  }
  const uint32_t nOffset = le(10, 4);
  const uint32_t nHeader = le(14, 4);
  const auto nWidth = static_cast<int32_t>(le(18, 4));
  const auto nRawHeight = static_cast<int32_t>(le(22, 4));
  const uint32_t nBits = le(28, 2);
  const uint32_t nCompression = le(30, 4);
  // The lower bound on the height also keeps its negation below from overflowing.
  if (nHeader < 40 || nWidth <= 0 || nWidth > 16384 || nRawHeight == 0 || nRawHeight < -16384 ||
      nRawHeight > 16384 ||
      (nBits != 1 && nBits != 4 && nBits != 8 && nBits != 24 && nBits != 32) ||
      !(nCompression == 0 || (nCompression == 3 && nBits == 32))) {
    return nullptr;
  }
  // Bit fields other than the plain order of BI_RGB are not read.
  if (nCompression == 3 &&
      (14ull + nHeader + (nHeader == 40 ? 12 : 0) > bmp.size() || le(54, 4) != 0x00FF0000u ||
       le(58, 4) != 0x0000FF00u || le(62, 4) != 0x000000FFu)) {
    return nullptr;
  }
  // A palette of up to 2^bits colours (B, G, R, unused) after the header.
  std::vector<uint32_t> palette;
  if (nBits <= 8) {
    const uint32_t nUsed = le(46, 4);
    // A count of 0, or one above what the bits can index, means the full palette: 16 colours at 4
    // bits.
    const uint32_t nColours = nUsed > 0 && nUsed <= (1u << nBits) ? nUsed : 1u << nBits;
    const size_t nAt = 14 + static_cast<size_t>(nHeader);
    if (nAt + nColours * 4ull > bmp.size()) {
      return nullptr;
    }
    for (uint32_t i = 0; i < nColours; ++i) {
      palette.push_back(le(nAt + i * 4, 4));
    }
  }
  const size_t cx = static_cast<size_t>(nWidth);
  const size_t cy = static_cast<size_t>(nRawHeight < 0 ? -nRawHeight : nRawHeight);
  // Rows are padded to whole groups of 32 bits: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
  // 3 groups, so 12 bytes.
  const size_t nStride = (cx * nBits + 31) / 32 * 4;
  // The offset is compared first, since the unsigned subtraction would wrap if it lay past the
  // end.
  if (nOffset > bmp.size() || nStride * cy > bmp.size() - nOffset) {
    return nullptr;
  }
  std::vector<uint8_t> rgba(cx * cy * 4);
  bool bAnyAlpha = false;
  for (size_t y = 0; y < cy; ++y) {
    // Rows are bottom-up unless the height is negative.
    const size_t nRow = nRawHeight > 0 ? cy - 1 - y : y;
    const char* src = bmp.data() + nOffset + nRow * nStride;
    for (size_t x = 0; x < cx; ++x) {
      uint8_t* d = &rgba[(y * cx + x) * 4];
      if (nBits <= 8) {
        // Pixels of a palette, the leftmost in the highest bits of a byte.
        const auto byte = static_cast<uint8_t>(src[x * nBits / 8]);
        // At 4 bits, pixel 0 is shifted by 4 and pixel 1 by 0; at 1 bit, pixel 2 is shifted by 5.
        const size_t nShift = 8 - nBits - (x * nBits) % 8;
        const uint32_t nIndex = (byte >> nShift) & ((1u << nBits) - 1);
        // A shortened palette can be smaller than an index; such a pixel becomes opaque black.
        const uint32_t c = nIndex < palette.size() ? palette[nIndex] : 0;
        d[0] = static_cast<uint8_t>(c >> 16);
        d[1] = static_cast<uint8_t>(c >> 8);
        d[2] = static_cast<uint8_t>(c);
        d[3] = 255;
        continue;
      }
      const auto* p = reinterpret_cast<const uint8_t*>(src + x * nBits / 8);
      d[0] = p[2];
      d[1] = p[1];
      d[2] = p[0];
      d[3] = nBits == 32 ? p[3] : 255;
      bAnyAlpha = bAnyAlpha || (nBits == 32 && p[3] != 0);
    }
  }
  // If the fourth byte is zero in all pixels, it is taken as unused rather than as alpha;
  // otherwise the whole picture would be invisible.
  if (nBits == 32 && !bAnyAlpha) {
    for (size_t i = 3; i < rgba.size(); i += 4) {
      rgba[i] = 255;
    }
  }
  return EncodePng(nWidth, static_cast<int>(cy), rgba);
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with '=' for digits that
// have no input. "Ma" gives v = 0x4D6100 and so "TWE="; empty input gives an empty string.
std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (n > 1) {
      v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    }
    if (n > 2) {
      v |= static_cast<uint8_t>(bytes[i + 2]);
    }
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Reads the size from the first 24 bytes without decoding, so true does not mean that the rest of
// the image is sound. A null pSize asks for the test alone.
bool PngSize(const std::string& png, SIZE* pSize) {
  // The signature, then the IHDR chunk: its length, its name, the width and the height.
  static const char kSignature[] = "\x89PNG\r\n\x1A\n";
  if (png.size() < 24 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) {
    return false;
  }
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 3]));
  };
  const uint32_t w = be32(16);
  const uint32_t h = be32(20);
  // The upper bound keeps both values positive once they are cast to the signed LONG.
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
    return false;
  }
  if (pSize) {
    *pSize = SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
  }
  return true;
}

}  // namespace jvxwin
