// The text engine: fontconfig over the packaged files only, FreeType for the glyph metrics,
// HarfBuzz for shaping.

#include <text/TextEngine.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace jvxtext {

namespace {

constexpr const char* kUiFamily = "Open Sans";
constexpr const char* kCjkFamily = "Droid Sans Fallback";

// The packaged files, in the order fontconfig is asked to fall back through them: the UI face,
// then faces for the scripts it lacks (Hebrew and more in DejaVu Sans, the Indic and South-East
// Asian scripts in Noto's UI faces), CJK, Hangul, and symbols and emoji.
const std::vector<TFontFile>& Files() {
  static const std::vector<TFontFile> kFiles = {
      {"open-sans/OpenSans-Regular.ttf", "fonts-open-sans", kUiFamily},
      {"open-sans/OpenSans-Bold.ttf", "fonts-open-sans", kUiFamily},
      {"open-sans/OpenSans-Italic.ttf", "fonts-open-sans", kUiFamily},
      {"open-sans/OpenSans-BoldItalic.ttf", "fonts-open-sans", kUiFamily},
      {"dejavu/DejaVuSans.ttf", "fonts-dejavu-core", "DejaVu Sans"},
      {"dejavu/DejaVuSans-Bold.ttf", "fonts-dejavu-core", "DejaVu Sans"},
      {"dejavu/DejaVuSans-Oblique.ttf", "fonts-dejavu-core", "DejaVu Sans"},
      {"dejavu/DejaVuSans-BoldOblique.ttf", "fonts-dejavu-core", "DejaVu Sans"},
      {"noto/NotoSansDevanagariUI-Regular.ttf", "fonts-noto-ui-core", "Noto Sans Devanagari UI"},
      {"noto/NotoSansDevanagariUI-Bold.ttf", "fonts-noto-ui-core", "Noto Sans Devanagari UI"},
      {"noto/NotoSansBengaliUI-Regular.ttf", "fonts-noto-ui-core", "Noto Sans Bengali UI"},
      {"noto/NotoSansTamilUI-Regular.ttf", "fonts-noto-ui-core", "Noto Sans Tamil UI"},
      {"noto/NotoSansThaiUI-Regular.ttf", "fonts-noto-ui-core", "Noto Sans Thai UI"},
      {"noto/NotoSansArabicUI-Regular.ttf", "fonts-noto-ui-core", "Noto Sans Arabic UI"},
      {"droid/DroidSansFallbackFull.ttf", "fonts-droid-fallback", kCjkFamily},
      // Hangul, which the CJK face lacks.
      {"nanum/NanumGothic.ttf", "fonts-nanum", "NanumGothic"},
      {"nanum/NanumGothicBold.ttf", "fonts-nanum", "NanumGothic"},
      {"ancient-scripts/Symbola_hint.ttf", "fonts-symbola", "Symbola"},
  };
  return kFiles;
}

// The faces the product names and the packaged face that stands in for each; any other face is
// the UI face.
std::string StandIn(std::u16string_view face) {
  static const std::pair<std::u16string_view, const char*> kFaces[] = {
      {u"Microsoft YaHei", kCjkFamily}, {u"\u5fae\u8f6f\u96c5\u9ed1", kCjkFamily},
      {u"SimSun", kCjkFamily},          {u"\u5b8b\u4f53", kCjkFamily},
      {u"MS UI Gothic", kCjkFamily},    {u"Meiryo", kCjkFamily},
      {u"Malgun Gothic", kCjkFamily},
  };
  for (const auto& [name, family] : kFaces) {
    if (name == face) {
      return family;
    }
  }
  return kUiFamily;
}

int SizeOf(const TTextFont& font) {
  return font.nSize > 0 ? font.nSize : 12;
}

// The em in 1/64 pixels.
FT_F26Dot6 Em64(const TTextFont& font) {
  return static_cast<FT_F26Dot6>(std::lround((SizeOf(font) + 1) / 2 * kEmPerAdvance * 64));
}

bool IsWideEastAsian(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool IsHigh(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point at i (a lone half of a pair is itself) and its length in units.
std::pair<char32_t, size_t> CodePointAt(std::u16string_view s, size_t i) {
  if (IsHigh(s[i]) && i + 1 < s.size() && IsLow(s[i + 1])) {
    return {0x10000 + ((static_cast<char32_t>(s[i]) - 0xD800) << 10) + (s[i + 1] - 0xDC00), 2};
  }
  return {s[i], 1};
}

// A character that belongs with the one before it whatever font that is drawn in.
bool JoinsPrevious(char32_t c) {
  if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
      (c >= 0xE0100 && c <= 0xE01EF)) {
    return true;
  }
  const hb_unicode_general_category_t g =
      hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
  return g == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         g == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         g == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

}  // namespace

// A shaped text: the caret stops and which units start a cluster (held by the engine, so not
// file-local).
struct TShaped {
  std::vector<int> vecStops;
  std::vector<bool> vecClusterStart;  // text.size() + 1 values; the end is one
};

struct CTextEngine::TImpl {
  struct TCandidate {
    int nFile;
    const FcCharSet* pCharSet;  // owned by the font set
  };
  struct TSized {
    FT_Face pFace = nullptr;
    hb_font_t* pFont = nullptr;
  };

  std::mutex mu;
  std::string strRoot;
  FcConfig* pConfig = nullptr;
  FT_Library pLibrary = nullptr;
  std::vector<FcFontSet*> vecSets;
  // The fallback order of a family and a style.
  std::map<std::tuple<std::string, bool, bool>, std::vector<TCandidate>> orders;
  std::map<std::pair<int, FT_F26Dot6>, TSized> sized;
  std::unordered_map<std::u16string, TShaped> shaped;

  explicit TImpl(std::string root) : strRoot(std::move(root)) {
    if (strRoot.empty()) {
      strRoot = "/usr/share/fonts/truetype";
    }
    // A configuration of our own: no system file is read, only the packaged fonts are known.
    pConfig = FcConfigCreate();
    for (const TFontFile& f : Files()) {
      const std::string path = strRoot + "/" + f.strPath;
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec)) {
        FcConfigAppFontAddFile(pConfig, reinterpret_cast<const FcChar8*>(path.c_str()));
      }
    }
    FT_Init_FreeType(&pLibrary);
  }

  ~TImpl() {
    for (auto& [key, s] : sized) {
      hb_font_destroy(s.pFont);
      FT_Done_Face(s.pFace);
    }
    for (FcFontSet* set : vecSets) {
      FcFontSetDestroy(set);
    }
    FT_Done_FreeType(pLibrary);
    FcConfigDestroy(pConfig);
  }

  int FileIndex(const char* path) const {
    const std::string p(path);
    for (size_t i = 0; i < Files().size(); ++i) {
      if (p == strRoot + "/" + Files()[i].strPath) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // The fonts fontconfig falls back through for a face and style, best first.
  const std::vector<TCandidate>& Order(const TTextFont& font) {
    auto key = std::make_tuple(StandIn(font.strFace), font.bBold, font.bItalic);
    auto it = orders.find(key);
    if (it != orders.end()) {
      return it->second;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(std::get<0>(key).c_str()));
    for (const TFontFile& f : Files()) {
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(f.strFamily.c_str()));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, font.bBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.bItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultMatch;
    FcFontSet* set = FcFontSort(pConfig, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    std::vector<TCandidate> order;
    if (set) {
      vecSets.push_back(set);
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        FcCharSet* charset = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch) {
          const int n = FileIndex(reinterpret_cast<const char*>(file));
          if (n >= 0) {
            order.push_back(TCandidate{n, charset});
          }
        }
      }
    }
    return orders.emplace(key, std::move(order)).first->second;
  }

  // The file that draws c: the first of the order that has it; -1 when none does.
  static int FontFor(const std::vector<TCandidate>& order, char32_t c) {
    for (const TCandidate& cand : order) {
      if (FcCharSetHasChar(cand.pCharSet, c)) {
        return cand.nFile;
      }
    }
    return -1;
  }

  static bool Has(const std::vector<TCandidate>& order, int nFile, char32_t c) {
    for (const TCandidate& cand : order) {
      if (cand.nFile == nFile && FcCharSetHasChar(cand.pCharSet, c)) {
        return true;
      }
    }
    return false;
  }

  TSized* Sized(int nFile, FT_F26Dot6 em64) {
    auto it = sized.find({nFile, em64});
    if (it != sized.end()) {
      return it->second.pFont ? &it->second : nullptr;
    }
    TSized s;
    const std::string path = strRoot + "/" + Files()[static_cast<size_t>(nFile)].strPath;
    if (FT_New_Face(pLibrary, path.c_str(), 0, &s.pFace) == 0) {
      if (FT_Set_Char_Size(s.pFace, 0, em64, 72, 72) == 0) {
        s.pFont = hb_ft_font_create_referenced(s.pFace);
        // Unhinted advances: the same at every size on every machine, as viewers lay text out.
        hb_ft_font_set_load_flags(s.pFont, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
      } else {
        FT_Done_Face(s.pFace);
        s.pFace = nullptr;
      }
    }
    auto& slot = sized[{nFile, em64}] = s;
    return slot.pFont ? &slot : nullptr;
  }

  // The text in runs of one font each, every run shaped, each cluster's advance summed.
  TShaped Shape(const TTextFont& font, std::u16string_view text) {
    const std::vector<TCandidate>& order = Order(font);
    const FT_F26Dot6 em64 = Em64(font);
    const int nPrimary = order.empty() ? 0 : order.front().nFile;
    std::vector<int64_t> adv(text.size() + 1, 0);
    TShaped out;
    out.vecClusterStart.assign(text.size() + 1, false);
    out.vecClusterStart[text.size()] = true;
    size_t i = 0;
    while (i < text.size()) {
      const size_t nRunStart = i;
      int nRunFont = -1;
      while (i < text.size()) {
        const auto [c, n] = CodePointAt(text, i);
        int f = FontFor(order, c);
        if (f < 0) {
          f = nPrimary;
        }
        if (i > nRunStart && JoinsPrevious(c) && Has(order, nRunFont, c)) {
          f = nRunFont;  // a mark or joiner stays with its base
        }
        if (nRunFont >= 0 && f != nRunFont) {
          break;
        }
        nRunFont = f;
        i += n;
      }
      TSized* pSized = Sized(nRunFont, em64);
      if (!pSized) {
        continue;
      }
      hb_buffer_t* buf = hb_buffer_create();
      hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()),
                          static_cast<int>(text.size()), static_cast<unsigned>(nRunStart),
                          static_cast<int>(i - nRunStart));
      hb_buffer_guess_segment_properties(buf);
      hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
      hb_shape(pSized->pFont, buf, nullptr, 0);
      unsigned n = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      for (unsigned g = 0; g < n; ++g) {
        const size_t c = std::min<size_t>(info[g].cluster, text.size() - 1);
        adv[c] += pos[g].x_advance;
        out.vecClusterStart[c] = true;
      }
      hb_buffer_destroy(buf);
    }
    out.vecStops.assign(text.size() + 1, 0);
    int64_t sum = 0;
    int nLast = 0;
    for (size_t k = 0; k < text.size(); ++k) {
      out.vecStops[k] = out.vecClusterStart[k] ? static_cast<int>((sum + 32) >> 6) : nLast;
      if (out.vecClusterStart[k]) {
        nLast = out.vecStops[k];
      }
      sum += adv[k];
    }
    out.vecStops[text.size()] = static_cast<int>((sum + 32) >> 6);
    return out;
  }

  const TShaped& Shaped(const TTextFont& font, std::u16string_view text) {
    std::u16string key = font.strFace;
    key += u'\0';
    key += static_cast<char16_t>(SizeOf(font));
    key += static_cast<char16_t>((font.bBold ? 1 : 0) | (font.bItalic ? 2 : 0));
    key += text;
    auto it = shaped.find(key);
    if (it != shaped.end()) {
      return it->second;
    }
    if (shaped.size() > 50000) {
      shaped.clear();  // a bound on what a long run of many texts keeps
    }
    return shaped.emplace(std::move(key), Shape(font, text)).first->second;
  }

  int Width(const TTextFont& font, std::u16string_view text) {
    return Shaped(font, text).vecStops.back();
  }

  size_t FitPrefix(const TTextFont& font, std::u16string_view text, int nLimit) {
    const TShaped whole = Shaped(font, text);
    size_t k = text.size();
    while (k > 0 && (!whole.vecClusterStart[k] || whole.vecStops[k] > nLimit)) {
      --k;
    }
    // A start shaped alone may differ from its part of the whole by a kerning pair.
    while (k > 0 && Width(font, text.substr(0, k)) > nLimit) {
      do {
        --k;
      } while (k > 0 && !whole.vecClusterStart[k]);
    }
    return k;
  }

  // A word wider than the line broken where it reaches the edge, piece after piece from its
  // stops shaped once; returns where the rest starts.
  size_t BreakWord(const TTextFont& font,
                   std::u16string_view word,
                   size_t nOffset,
                   int nLimit,
                   std::vector<TLine>& lines) {
    const TShaped whole = Shaped(font, word);
    size_t k = 0;
    while (whole.vecStops[word.size()] - whole.vecStops[k] > nLimit) {
      // The piece from k by the word's own stops, scanning no further than its end: shaping
      // or scanning the whole rest for each piece would cost the word's length squared.
      size_t e = k;
      for (size_t j = k + 1; j <= word.size(); ++j) {
        if (whole.vecClusterStart[j]) {
          if (whole.vecStops[j] - whole.vecStops[k] > nLimit) {
            break;
          }
          e = j;
        }
      }
      // Shaped alone, a piece may differ from its part of the whole by a kerning pair.
      while (e > k && Width(font, word.substr(k, e - k)) > nLimit) {
        do {
          --e;
        } while (e > k && !whole.vecClusterStart[e]);
      }
      size_t n = e - k;
      if (n == 0) {
        n = 1;  // not one cluster fits: the first cluster alone
        while (k + n < word.size() && !whole.vecClusterStart[k + n]) {
          ++n;
        }
      }
      lines.push_back(TLine{nOffset + k, nOffset + k + n});
      k += n;
    }
    return nOffset + k;
  }

  std::vector<TLine> Wrap(const TTextFont& font, std::u16string_view text, int nLimit);
};

CTextEngine::CTextEngine(std::string strFontRoot)
    : m_pImpl(std::make_unique<TImpl>(std::move(strFontRoot))) {}

CTextEngine::~CTextEngine() = default;

CTextEngine& CTextEngine::Default() {
  // Ended at exit: fontconfig keeps its patterns as offsets, which a leak checker cannot follow
  // from a pointer that stays.
  static CTextEngine engine;
  return engine;
}

int CTextEngine::Width(const TTextFont& font, std::u16string_view text) {
  std::lock_guard lock(m_pImpl->mu);
  return m_pImpl->Width(font, text);
}

std::vector<int> CTextEngine::CaretStops(const TTextFont& font, std::u16string_view text) {
  std::lock_guard lock(m_pImpl->mu);
  return m_pImpl->Shaped(font, text).vecStops;
}

std::vector<bool> CTextEngine::ClusterStarts(const TTextFont& font, std::u16string_view text) {
  std::lock_guard lock(m_pImpl->mu);
  return m_pImpl->Shaped(font, text).vecClusterStart;
}

TLineMetrics CTextEngine::Metrics(const TTextFont& font) {
  std::lock_guard lock(m_pImpl->mu);
  TLineMetrics m;
  const int s = SizeOf(font);
  m.nLineHeight = s + s / 3 + 1;
  const auto& order = m_pImpl->Order(font);
  if (!order.empty()) {
    if (TImpl::TSized* p = m_pImpl->Sized(order.front().nFile, Em64(font))) {
      m.nAscent = static_cast<int>((p->pFace->size->metrics.ascender + 63) >> 6);
      m.nDescent = static_cast<int>((-p->pFace->size->metrics.descender + 63) >> 6);
    }
  }
  return m;
}

double CTextEngine::EmPixels(const TTextFont& font) {
  return static_cast<double>(Em64(font)) / 64.0;
}

std::string CTextEngine::FileFor(const TTextFont& font, char32_t c) {
  std::lock_guard lock(m_pImpl->mu);
  const int n = m_pImpl->FontFor(m_pImpl->Order(font), c);
  return n < 0 ? std::string() : m_pImpl->strRoot + "/" + Files()[static_cast<size_t>(n)].strPath;
}

size_t CTextEngine::FitPrefix(const TTextFont& font, std::u16string_view text, int nLimit) {
  std::lock_guard lock(m_pImpl->mu);
  return m_pImpl->FitPrefix(font, text, nLimit);
}

std::vector<TLine> CTextEngine::Wrap(const TTextFont& font, std::u16string_view text, int nLimit) {
  std::lock_guard lock(m_pImpl->mu);
  return m_pImpl->Wrap(font, text, nLimit);
}

bool IsBreakBefore(std::u16string_view text, size_t i) {
  if (i == 0 || i >= text.size()) {
    return false;
  }
  if (text[i] != u' ' && text[i - 1] == u' ') {
    return true;
  }
  if (IsLow(text[i])) {
    return false;
  }
  size_t p = i - 1;
  if (IsLow(text[p]) && p > 0 && IsHigh(text[p - 1])) {
    --p;
  }
  const char32_t before = CodePointAt(text, p).first;
  const char32_t after = CodePointAt(text, i).first;
  if (JoinsPrevious(after) || text[i] == u' ') {
    return false;
  }
  return IsWideEastAsian(before) || IsWideEastAsian(after);
}

std::vector<TLine> CTextEngine::TImpl::Wrap(const TTextFont& font,
                                            std::u16string_view text,
                                            int nLimit) {
  std::vector<TLine> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find(u'\n', start);
    if (nl == std::u16string_view::npos) {
      nl = text.size();
    }
    size_t paraEnd = nl;
    if (paraEnd > start && text[paraEnd - 1] == u'\r') {
      --paraEnd;
    }
    const std::u16string_view para = text.substr(0, paraEnd);
    const bool bLimit = nLimit > 0;
    size_t lineStart = start;
    size_t lineEnd = start;  // the end of the line's last word
    bool bAny = false;
    size_t i = start;
    while (i < paraEnd) {
      // The word from i: to the next blank or break.
      size_t j = i;
      while (j < paraEnd && para[j] == u' ') {
        ++j;  // the blanks that start a paragraph are its own
      }
      do {
        ++j;
      } while (j < paraEnd && para[j] != u' ' && !IsBreakBefore(para, j));
      j = std::min(j, paraEnd);
      const size_t from = bAny ? lineStart : i;
      const int w = bLimit ? Width(font, para.substr(from, j - from)) : 0;
      if (bLimit && bAny && w > nLimit) {
        lines.push_back(TLine{lineStart, lineEnd});
        lineStart = i;
        lineEnd = i;
        bAny = false;
        continue;  // the word starts the next line
      }
      if (bLimit && !bAny && w > nLimit) {
        i = BreakWord(font, para.substr(i, j - i), i, nLimit, lines);
        if (i < j) {
          lineStart = i;
          lineEnd = i;
          continue;  // the rest that fits starts the next line
        }
        // Its last piece is wider than the line alone: it stays the line so far, so that the
        // blanks after it fall to the break as after any word.
        lineStart = lines.back().nStart;
        lines.pop_back();
      } else {
        lineStart = from;
      }
      lineEnd = j;
      bAny = true;
      i = j;
      while (i < paraEnd && para[i] == u' ') {
        ++i;
      }
    }
    lines.push_back(TLine{lineStart, bAny ? lineEnd : lineStart});
    if (nl == text.size()) {
      break;
    }
    start = nl + 1;
  }
  return lines;
}

std::string CTextEngine::PictureFamily(const TTextFont& font) {
  return "'" + StandIn(font.strFace) + "', sans-serif";
}

const std::vector<TFontFile>& CTextEngine::PackagedFiles() {
  return Files();
}

}  // namespace jvxtext
