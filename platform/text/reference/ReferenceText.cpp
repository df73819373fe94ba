// FreeType and HarfBuzz, called as their manuals show, on one file at a time.

#include "ReferenceText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>
#include <cstdint>

namespace jvxtextref {

// Measures text straight from a font file. UiWidth and FileWidth turn a size into an em and a name
// into a path for ShapedWidth, and WrapWords and Ellipsized measure through UiWidth. Nothing is
// kept between calls: each measurement opens and releases its own FreeType library and face.
long Em64(int nSize) {
  // The integer division comes first, so sizes pair up: 11 and 12 both give 6, then 6 * 2.12 * 64
  // = 814.08, rounded to 814.
  return std::lround((nSize + 1) / 2 * 2.12 * 64);
}

int ShapedWidth(const std::string& strFile, long nEm64, std::u16string_view text) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    return -1;
  }
  FT_Face face = nullptr;
  int width = -1;
  if (FT_New_Face(lib, strFile.c_str(), 0, &face) == 0) {
    // With both resolutions 0 FreeType takes 72 dpi, where a point is a pixel, so nEm64 counts
    // 1/64 pixels.
    FT_Set_Char_Size(face, 0, nEm64, 0, 0);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    int64_t sum = 0;
    for (unsigned i = 0; i < n; ++i) {
      sum += pos[i].x_advance;
    }
    // Rounds half up: a sum of 95 gives 1 pixel, 96 gives 2.
    width = static_cast<int>((sum + 32) / 64);
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return width;
}

bool HasGlyphs(const std::string& strFile, std::u16string_view text) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    return false;
  }
  FT_Face face = nullptr;
  bool bAll = false;
  if (FT_New_Face(lib, strFile.c_str(), 0, &face) == 0) {
    bAll = true;
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      }
      // Index 0 is the missing glyph; one miss settles the answer, and an empty text passes once
      // the file opens.
      bAll = bAll && FT_Get_Char_Index(face, c) != 0;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return bAll;
}

std::string UiFile(bool bBold, bool bItalic) {
  const char* name = bBold ? (bItalic ? "OpenSans-BoldItalic" : "OpenSans-Bold")
                           : (bItalic ? "OpenSans-Italic" : "OpenSans-Regular");
  return std::string(kFontRoot) + "/open-sans/" + name + ".ttf";
}

int UiWidth(std::u16string_view text, int nSize, bool bBold) {
  return ShapedWidth(UiFile(bBold), Em64(nSize), text);
}

int FileWidth(const char* szRelative, std::u16string_view text, int nSize) {
  return ShapedWidth(std::string(kFontRoot) + "/" + szRelative, Em64(nSize), text);
}

std::vector<std::u16string> WrapWords(std::u16string_view text, int nLimit, int nSize) {
  std::vector<std::u16string> lines;
  size_t i = 0;
  // Reaching text.size() still yields a word, so an empty text gives one empty line.
  while (i <= text.size()) {
    size_t j = text.find(u' ', i);
    if (j == std::u16string_view::npos) {
      j = text.size();
    }
    const std::u16string word(text.substr(i, j - i));
    // The joined line is shaped anew, not summed from word widths; a word wider than nLimit stays
    // whole on its own line.
    if (!lines.empty() && UiWidth(lines.back() + u" " + word, nSize) <= nLimit) {
      lines.back() += u" " + word;
    } else {
      lines.push_back(word);
    }
    i = j + 1;
  }
  return lines;
}

std::u16string Ellipsized(std::u16string_view text, int nLimit, int nSize) {
  size_t n = text.size();
  // At n = 0 the "…" is returned alone, even if wider than nLimit.
  while (n > 0 && UiWidth(std::u16string(text.substr(0, n)) + u"\u2026", nSize) > nLimit) {
    --n;
  }
  return std::u16string(text.substr(0, n)) + u"\u2026";
}

int LineHeight(int nSize) {
  // Size 12 gives 12 + 4 + 1 = 17.
  return nSize + nSize / 3 + 1;
}

}  // namespace jvxtextref
