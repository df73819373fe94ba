// Image pixels as PNG files, for the pictures: encoded with libpng.

#include <png.h>
#include <win/gdi.h>

namespace jvxwin {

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
  out->resize(nSize);
  return out;
}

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
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
    return false;
  }
  if (pSize) {
    *pSize = SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
  }
  return true;
}

}  // namespace jvxwin
