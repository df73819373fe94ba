#pragma once
// The text engine of the stand-ins: how wide a text is, where a line of it may break and where
// its caret stops, measured with real fonts. Text is shaped with HarfBuzz over FreeType's glyph
// metrics; a character the asked face lacks is drawn from the first packaged font fontconfig
// finds that has it. Only the font files of Debian's packages listed here are read, by path,
// through a fontconfig configuration of our own (no system configuration, no other font), with
// hinting off: a width is the same on every machine that has the packages.
// A line of a font of s pixels is s + s / 3 + 1 pixels high.

#include <jvxtext_export.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jvxtext {

// The em of a font of size s (pixels, as the layouts and LOGFONT heights name it) is
// kEmPerAdvance * ((s + 1) / 2) pixels: (s + 1) / 2 was every character's advance in the fixed
// model the layouts were drawn around, so the product's strings stay as wide on average
// (calibration: docs/DESIGN.md).
inline constexpr double kEmPerAdvance = 2.12;

struct TTextFont {
  std::u16string strFace;  // the face the product asks for ("Segoe UI"); empty: the UI face
  int nSize = 12;          // the product's size in pixels; 0 or less: 12
  bool bBold = false;
  bool bItalic = false;
  bool bUnderline = false;  // drawn, not measured
};

struct TLineMetrics {
  int nAscent = 0;      // of the face, rounded up
  int nDescent = 0;     // of the face, rounded up
  int nLineHeight = 0;  // the line pitch: s + s / 3 + 1
};

// One line of a wrapped text: [nStart, nEnd) of the text.
struct TLine {
  size_t nStart = 0;
  size_t nEnd = 0;
};

// A packaged font file: its path, the Debian package it comes from, and the family name
// pictures ask for it by.
struct TFontFile {
  std::string strPath;
  std::string strPackage;
  std::string strFamily;
};

class JVXTEXT_API CTextEngine {
 public:
  // An engine over the packaged fonts found under strFontRoot (Debian's /usr/share/fonts/truetype
  // unless given). A font file that is not one of the packaged ones is never read.
  explicit CTextEngine(std::string strFontRoot = {});
  ~CTextEngine();
  CTextEngine(const CTextEngine&) = delete;
  CTextEngine& operator=(const CTextEngine&) = delete;

  // The engine of the process, over Debian's fonts.
  static CTextEngine& Default();

  // The advance width of the shaped text, in whole pixels.
  int Width(const TTextFont& font, std::u16string_view text);
  // The x of the caret before each UTF-16 unit and after the last (text.size() + 1 values): a
  // unit inside a cluster (the second half of a pair, a combining mark) stops where its cluster
  // starts.
  std::vector<int> CaretStops(const TTextFont& font, std::u16string_view text);
  // Whether each UTF-16 unit starts a cluster, and the end (text.size() + 1 values): where a
  // text may be cut without cutting a character.
  std::vector<bool> ClusterStarts(const TTextFont& font, std::u16string_view text);
  TLineMetrics Metrics(const TTextFont& font);
  // The em in pixels the font is set at.
  static double EmPixels(const TTextFont& font);
  // The path of the font file that draws the character c (a code point) of the font; empty when
  // no packaged font has it.
  std::string FileFor(const TTextFont& font, char32_t c);

  // The longest start of the text, ending between clusters, that is at most nLimit wide.
  size_t FitPrefix(const TTextFont& font, std::u16string_view text, int nLimit);
  // Greedy wrap within nLimit pixels (no limit when 0 or less): breaks at blanks, between wide
  // East Asian characters, inside a word wider than the line, and at every "\n"; the blanks and
  // the "\r\n" at a break belong to no line. A line is wider than nLimit only when it is one
  // cluster.
  std::vector<TLine> Wrap(const TTextFont& font, std::u16string_view text, int nLimit);

  // The family pictures name the font by, with a generic fallback ("'Open Sans', sans-serif").
  static std::string PictureFamily(const TTextFont& font);
  // The packaged font files the engine reads, in its fallback order.
  static const std::vector<TFontFile>& PackagedFiles();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> m_pImpl;
};

// Where a line may start after position i of the text (i > 0): after a blank that ends a run of
// blanks, before and after a wide East Asian character.
JVXTEXT_API bool IsBreakBefore(std::u16string_view text, size_t i);

}  // namespace jvxtext
