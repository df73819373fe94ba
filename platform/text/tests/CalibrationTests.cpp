// The size rule keeps the mass of the layouts where it was: over the product's own strings, the
// mean advance of a character at each size is the old fixed model's ((s + 1) / 2) within 3 %.

#include <text/TextEngine.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The UTF-16 of a UTF-8 text (the string table is UTF-8).
std::u16string FromUtf8(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    }
    i += static_cast<size_t>(n);
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// The texts of the base string table, their escapes read; a line break splits a text.
std::vector<std::u16string> ProductStrings() {
  std::ifstream in(JVX_STRING_TABLE);
  std::vector<std::u16string> texts;
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) {
      continue;
    }
    std::string text;
    for (size_t i = eq + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char e = line[++i];
        if (e == 'n' || e == 'r' || e == 't') {
          texts.push_back(FromUtf8(text));
          text.clear();
        } else {
          text += e;
        }
      } else {
        text += line[i];
      }
    }
    texts.push_back(FromUtf8(text));
  }
  return texts;
}

TEST(CalibrationTest, MeanAdvanceIsTheOldModelsAtEverySize) {
  const std::vector<std::u16string> texts = ProductStrings();
  ASSERT_GT(texts.size(), 200u);
  jvxtext::CTextEngine& e = jvxtext::CTextEngine::Default();
  for (int size = 9; size <= 27; ++size) {
    jvxtext::TTextFont font;
    font.strFace = u"Segoe UI";
    font.nSize = size;
    double width = 0;
    double chars = 0;
    for (const std::u16string& t : texts) {
      width += e.Width(font, t);
      chars += static_cast<double>(t.size());
    }
    const double mean = width / chars;
    const double model = (size + 1) / 2;
    std::printf("size %d: em %.2f px, mean advance %.3f px, old model %.1f px (%+.1f %%)\n", size,
                jvxtext::CTextEngine::EmPixels(font), mean, model, (mean / model - 1) * 100);
    EXPECT_NEAR(1.0, mean / model, 0.03) << size;
  }
}

}  // namespace
