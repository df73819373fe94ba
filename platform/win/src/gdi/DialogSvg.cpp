// Pictures of windows drawn from their drawing logs: what a person opens to see a headless
// dialog.

#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>
#include <win/window.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include <text/TextEngine.h>

#include "GdiInternal.h"

namespace jvxwin {
namespace gdi {

namespace {

jvxtext::TTextFont TextFontOf(const TFont& f) {
  jvxtext::TTextFont textFont;
  textFont.strFace = f.strFace;
  textFont.nSize = f.nSize;
  textFont.bBold = f.bBold;
  textFont.bItalic = f.bItalic;
  return textFont;
}

}  // namespace

LONG LineHeight(const TFont& f) {
  return jvxtext::CTextEngine::Default().Metrics(TextFontOf(f)).nLineHeight;
}

LONG TextWidth(const TFont& f, std::u16string_view s) {
  return jvxtext::CTextEngine::Default().Width(TextFontOf(f), s);
}

std::vector<std::u16string> WrapLines(const TFont& f, std::u16string_view text, LONG nLimit) {
  std::vector<std::u16string> lines;
  // A limit of nothing still wraps: each piece as narrow as it can be.
  for (const jvxtext::TLine& l :
       jvxtext::CTextEngine::Default().Wrap(TextFontOf(f), text, std::max<LONG>(1, nLimit))) {
    lines.emplace_back(text.substr(l.nStart, l.nEnd - l.nStart));
  }
  return lines;
}

std::string TypeSize(const TFont& f) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.10g", jvxtext::CTextEngine::EmPixels(TextFontOf(f)));
  return buf;
}

}  // namespace gdi

std::string SvgEscape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      continue;  // no XML 1.0 file may hold it, not even as a reference
    }
    // U+FFFE and U+FFFF are no characters of XML either.
    if (u == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
      i += 2;
      continue;
    }
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

namespace {

using gdi::LineHeight;
using gdi::TextWidth;
using gdi::TFont;
using gdi::TypeSize;
using gdi::WrapLines;

std::string Escape(const std::string& s) {
  return SvgEscape(s);
}

std::string Hex(uint32_t argb) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "#%06X", argb & 0xFFFFFFu);
  return buf;
}

std::string Opacity(uint32_t argb) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.3g", static_cast<double>(argb >> 24) / 255.0);
  return buf;
}

std::string N(LONG n) {
  return std::to_string(n);
}

bool IsBlit(const std::string& strOp) {
  return strOp == "BitBlt" || strOp == "StretchBlt" || strOp == "AlphaBlend";
}

// DrawText's styles that place a text.
constexpr int kDtCenter = 0x1;
constexpr int kDtRight = 0x2;
constexpr int kDtVCenter = 0x4;
constexpr int kDtBottom = 0x8;
constexpr int kDtWordBreak = 0x10;
constexpr int kDtSingleLine = 0x20;
constexpr int kDtNoClip = 0x100;

// The baseline of a line that starts at nTop: the line's height less its descent (a quarter of
// the font).
LONG Baseline(const TFont& f, LONG nTop) {
  return nTop + LineHeight(f) - (f.nSize + 3) / 4 - 1;
}

// One run of text where the text engine put it: from x, in the packaged face at the size the
// engine measured it with, so that a viewer with that face draws it as wide as it was measured.
std::string RunText(LONG x,
                    LONG nBaseline,
                    const TFont& f,
                    const std::u16string& strText,
                    const std::string& strFont,
                    const std::string& strFill) {
  return "<text x=\"" + N(x) + "\" y=\"" + N(nBaseline) + "\" xml:space=\"preserve\" " + strFont +
         " font-size=\"" + TypeSize(f) + "\" font-weight=\"" + N(f.bBold ? FW_BOLD : FW_NORMAL) +
         "\" fill=\"" + strFill + "\">" + Escape(Utf16ToUtf8(strText)) + "</text>";
}

// Where a line of nWidth starts in a box of nBox as the horizontal alignment puts it.
LONG AlignedX(LONG nBox, LONG nWidth, int nAlign) {
  return nAlign == 1 ? (nBox - nWidth) / 2 : nAlign == 2 ? nBox - nWidth : 0;
}

// A DrawText record as GDI paints it: its lines aligned in the rectangle as its style says
// (DT_SINGLELINE one line, DT_WORDBREAK wrapped at words, else a line per line break), the block
// at the top, the middle or the bottom, clipped to the rectangle unless DT_NOCLIP.
std::string TextElement(const DrawRecord& r) {
  TFont f;
  f.strFace = r.strFont;
  f.nSize = r.nFontHeight > 0 ? r.nFontHeight : 12;
  f.bBold = r.nFontWeight >= FW_BOLD;
  const int nStyle = r.nValue;
  const LONG w = r.rc.right - r.rc.left;
  const LONG h = r.rc.bottom - r.rc.top;
  std::vector<std::u16string> lines;
  if (!(nStyle & kDtSingleLine) && (nStyle & kDtWordBreak)) {
    lines = WrapLines(f, r.strText, w);
  } else {
    // Every blank stays; a line break ends a line, or is nothing in a single line.
    lines.emplace_back();
    for (char16_t c : r.strText) {
      if (c == u'\n' && !(nStyle & kDtSingleLine)) {
        lines.emplace_back();
      } else if (c != u'\r' && c != u'\n') {
        lines.back() += c;
      }
    }
  }
  const LONG lh = LineHeight(f);
  const LONG nFree = h - lh * static_cast<LONG>(lines.size());
  const LONG nTop = nFree <= 0              ? 0
                    : (nStyle & kDtVCenter) ? nFree / 2
                    : (nStyle & kDtBottom)  ? nFree
                                            : 0;
  const int nAlign = (nStyle & kDtCenter) ? 1 : (nStyle & kDtRight) ? 2 : 0;
  const bool bClip = !(nStyle & kDtNoClip);
  // A clipped text is drawn inside a box of the rectangle, in its coordinates.
  const LONG ox = bClip ? 0 : r.rc.left;
  const LONG oy = bClip ? 0 : r.rc.top;
  const std::string strFont = "font-family=\"" + Escape(PictureFontFamily(r.strFont)) + "\"";
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) {
      continue;
    }
    const LONG nWidth = TextWidth(f, lines[i]);
    const LONG x = ox + AlignedX(w, nWidth, nAlign);
    out += RunText(x, oy + Baseline(f, nTop + static_cast<LONG>(i) * lh), f, lines[i], strFont,
                   Hex(r.nColor));
  }
  if (bClip) {
    out = "<svg x=\"" + N(r.rc.left) + "\" y=\"" + N(r.rc.top) + "\" width=\"" +
          N(std::max<LONG>(0, w)) + "\" height=\"" + N(std::max<LONG>(0, h)) +
          "\" overflow=\"hidden\">" + out + "</svg>";
  }
  return out + "\n";
}

// The images of one picture: each image's PNG goes in once; every drawing of it shows the part it
// takes scaled to where it goes.
class CPngImages {
 public:
  // The element of an image record whose pixels are known; empty otherwise.
  std::string Element(const DrawRecord& r) {
    SIZE size{0, 0};
    if (!r.pPng || !PngSize(*r.pPng, &size)) {
      return std::string();
    }
    std::string out;
    const std::string strId = Define(r.pPng, size, out);
    const RECT& d = r.rc;
    if (r.strOp == "FillTexture") {
      const std::string pid = strId + "t" + std::to_string(++m_nPatterns);
      return out + "<defs><pattern id=\"" + pid + "\" patternUnits=\"userSpaceOnUse\" x=\"" +
             N(d.left) + "\" y=\"" + N(d.top) + "\" width=\"" + N(size.cx) + "\" height=\"" +
             N(size.cy) + "\"><use href=\"#" + strId +
             "\"/></pattern></defs>\n<rect class=\"texture\" x=\"" + N(d.left) + "\" y=\"" +
             N(d.top) + "\" width=\"" + N(d.right - d.left) + "\" height=\"" + N(d.bottom - d.top) +
             "\" fill=\"url(#" + pid + ")\"/>\n";
    }
    RECT src = r.rcSource;
    if (src.right <= src.left || src.bottom <= src.top) {
      src = RECT{0, 0, size.cx, size.cy};
    }
    // AlphaBlend keeps its constant alpha in the high byte of the record's value.
    const int nAlpha = r.strOp == "AlphaBlend" ? (r.nValue >> 8) & 0xFF : 255;
    return out + "<svg class=\"image\" x=\"" + N(d.left) + "\" y=\"" + N(d.top) + "\" width=\"" +
           N(d.right - d.left) + "\" height=\"" + N(d.bottom - d.top) + "\" viewBox=\"" +
           N(src.left) + " " + N(src.top) + " " + N(src.right - src.left) + " " +
           N(src.bottom - src.top) + "\" preserveAspectRatio=\"none\"" +
           (nAlpha < 255 ? " opacity=\"" + Opacity(static_cast<uint32_t>(nAlpha) << 24) + "\""
                         : std::string()) +
           "><title>" + Escape(Utf16ToUtf8(r.strImage) + " frame " + std::to_string(r.nFrame)) +
           "</title><use href=\"#" + strId + "\"/></svg>\n";
  }

 private:
  std::string Define(const ImagePng& png, SIZE size, std::string& out) {
    auto found = m_mapIds.find(png.get());
    if (found != m_mapIds.end()) {
      return found->second;
    }
    const std::string strId = "png" + std::to_string(m_mapIds.size() + 1);
    out += "<defs><image id=\"" + strId + "\" width=\"" + N(size.cx) + "\" height=\"" + N(size.cy) +
           "\" href=\"data:image/png;base64," + jvxwin::Base64(*png) + "\"/></defs>\n";
    // The record holds the image, so its address names no other while the picture is made.
    m_vecKeep.push_back(png);
    return m_mapIds.emplace(png.get(), strId).first->second;
  }

  std::map<const std::string*, std::string> m_mapIds;
  std::vector<ImagePng> m_vecKeep;
  int m_nPatterns = 0;
};

std::string Element(const DrawRecord& r) {
  if (r.strOp == "FillRectangle") {
    return "<rect x=\"" + N(r.rc.left) + "\" y=\"" + N(r.rc.top) + "\" width=\"" +
           N(r.rc.right - r.rc.left) + "\" height=\"" + N(r.rc.bottom - r.rc.top) + "\" fill=\"" +
           Hex(r.nColor) + "\" fill-opacity=\"" + Opacity(r.nColor) + "\"/>\n";
  }
  if (r.strOp == "DrawLine") {
    return "<line x1=\"" + N(r.rc.left) + "\" y1=\"" + N(r.rc.top) + "\" x2=\"" + N(r.rc.right) +
           "\" y2=\"" + N(r.rc.bottom) + "\" stroke=\"" + Hex(r.nColor) + "\" stroke-opacity=\"" +
           Opacity(r.nColor) + "\" stroke-width=\"" + N(r.nValue > 0 ? r.nValue : 1) + "\"" +
           // The pen style (PS_DASH 1, PS_DOT 2) the line was drawn with.
           (r.nFrame == 1   ? " stroke-dasharray=\"4,2\""
            : r.nFrame == 2 ? " stroke-dasharray=\"1,1\""
                            : "") +
           "/>\n";
  }
  if (r.strOp == "DrawText") {
    return TextElement(r);
  }
  if (r.strOp == "FillTexture") {
    // Without the image at hand: the filled area, labelled with the tile.
    return "<g class=\"texture\"><rect x=\"" + N(r.rc.left) + "\" y=\"" + N(r.rc.top) +
           "\" width=\"" + N(r.rc.right - r.rc.left) + "\" height=\"" + N(r.rc.bottom - r.rc.top) +
           "\" fill=\"#F0F0F0\" stroke=\"#808080\" stroke-dasharray=\"1,2\"/><text x=\"" +
           N(r.rc.left) + "\" y=\"" + N(r.rc.bottom + 10) + "\" font-size=\"8\">" +
           Escape(Utf16ToUtf8(r.strText.empty() ? r.strImage : r.strText)) + "</text></g>\n";
  }
  if (r.strOp == "DrawImage") {
    const std::string strLabel = Utf16ToUtf8(r.strImage) + " frame " + std::to_string(r.nFrame);
    return "<g class=\"image\"><rect x=\"" + N(r.rc.left) + "\" y=\"" + N(r.rc.top) +
           "\" width=\"" + N(r.rc.right - r.rc.left) + "\" height=\"" + N(r.rc.bottom - r.rc.top) +
           "\" fill=\"#E8E8E8\" stroke=\"#808080\" stroke-dasharray=\"3,2\"/><text x=\"" +
           N(r.rc.left) + "\" y=\"" + N(r.rc.bottom + 10) + "\" font-size=\"8\">" +
           Escape(strLabel) + "</text></g>\n";
  }
  return std::string();
}

// Whether a record may show something outside its clip.
bool PassesClip(const DrawRecord& r) {
  const RECT& c = r.rcClip;
  const bool bLine = r.strOp == "DrawLine";
  const LONG l = bLine ? std::min(r.rc.left, r.rc.right) : r.rc.left;
  const LONG t = bLine ? std::min(r.rc.top, r.rc.bottom) : r.rc.top;
  const LONG rr = bLine ? std::max(r.rc.left, r.rc.right) + 1 : r.rc.right;
  const LONG b = bLine ? std::max(r.rc.top, r.rc.bottom) + 1 : r.rc.bottom;
  const bool bUnbounded = r.strOp == "DrawText" && (r.nValue & kDtNoClip);
  return bUnbounded || l < c.left || t < c.top || rr > c.right || b > c.bottom;
}

}  // namespace

std::string ClippedSvg(const RECT& rc, const std::string& strElements, std::set<std::string>& ids) {
  // An empty clip shows nothing; the elements stay for the definitions they carry.
  const LONG w = std::max<LONG>(0, rc.right - rc.left);
  const LONG h = std::max<LONG>(0, rc.bottom - rc.top);
  const std::string strId =
      "clip_" + N(rc.left) + "_" + N(rc.top) + "_" + N(rc.left + w) + "_" + N(rc.top + h);
  std::string out;
  if (ids.insert(strId).second) {
    out += "<defs><clipPath id=\"" + strId + "\"><rect x=\"" + N(rc.left) + "\" y=\"" + N(rc.top) +
           "\" width=\"" + N(w) + "\" height=\"" + N(h) + "\"/></clipPath></defs>\n";
  }
  return out + "<g clip-path=\"url(#" + strId + ")\">\n" + strElements + "</g>\n";
}

namespace {

// A record's element as its clip lets it show.
std::string ClippedElement(const DrawRecord& r, const std::string& e, std::set<std::string>& ids) {
  if (!r.bClip || e.empty() || !PassesClip(r)) {
    return e;
  }
  return ClippedSvg(r.rcClip, e, ids);
}

// A control's text as shown: "&&" is one "&", a lone "&" only marks the mnemonic.
std::u16string WithoutPrefix(const std::u16string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&' && i + 1 < s.size()) {
      ++i;
    }
    out += s[i];
  }
  return out;
}

std::u16string ClassOf(HWND h) {
  char16_t cls[64];
  const int n = GetClassNameW(h, cls, 64);
  std::u16string out(cls, static_cast<size_t>(std::max(0, n)));
  for (char16_t& ch : out) {
    if (ch >= u'a' && ch <= u'z') {
      ch = static_cast<char16_t>(ch - u'a' + u'A');
    }
  }
  return out;
}

std::string Rect(LONG x, LONG y, LONG w, LONG h, const std::string& strPaint) {
  return "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(w) + "\" height=\"" + N(h) +
         "\" " + strPaint + "/>";
}

// Lines of text inside a box, clipped to it as a control clips its text: from the top, or
// centred as a whole when bMiddle; each line at the left, the centre or the right.
std::string TextLines(LONG x,
                      LONG y,
                      LONG w,
                      LONG h,
                      const std::vector<std::u16string>& lines,
                      const TFont& f,
                      const std::string& strFont,
                      int nAlign,
                      bool bMiddle,
                      const std::string& strFill = "#000000") {
  const LONG lh = LineHeight(f);
  const LONG nTop = bMiddle ? (h - lh * static_cast<LONG>(lines.size())) / 2 : 0;
  std::string out = "<svg x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"" + N(w) + "\" height=\"" +
                    N(h) + "\" overflow=\"hidden\">";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) {
      out += RunText(AlignedX(w, TextWidth(f, lines[i]), nAlign),
                     Baseline(f, nTop + static_cast<LONG>(i) * lh), f, lines[i], strFont, strFill);
    }
  }
  return out + "</svg>";
}

// A system icon of an SS_ICON static by its resource name, drawn in its box: the hand (a red
// disc with a white cross), the question (a blue disc with "?"), the exclamation (a yellow
// triangle with "!") and the asterisk (a blue disc with "i"); any other icon as a grey square.
std::string IconSvg(LONG x, LONG y, LONG w, LONG h, const std::u16string& strName) {
  const LONG s = std::min(w, h);
  const LONG cx = x + w / 2;
  const LONG cy = y + h / 2;
  const LONG r = s / 2;
  const auto disc = [&](const char* szFill) {
    return "<circle cx=\"" + N(cx) + "\" cy=\"" + N(cy) + "\" r=\"" + N(r) + "\" fill=\"" + szFill +
           "\"/>";
  };
  const auto glyph = [&](const char* szText, const char* szFill, LONG nBaseline) {
    return "<text x=\"" + N(cx) + "\" y=\"" + N(nBaseline) +
           "\" text-anchor=\"middle\" font-size=\"" + N(s * 3 / 4) +
           "\" font-weight=\"700\" fill=\"" + szFill + "\">" + szText + "</text>";
  };
  std::string out = "<g class=\"icon\"><title>" + Escape(Utf16ToUtf8(strName)) + "</title>";
  if (strName == u"#32513") {
    const LONG d = s / 5;
    out += disc("#E81123") + "<path d=\"M" + N(cx - d) + " " + N(cy - d) + "L" + N(cx + d) + " " +
           N(cy + d) + "M" + N(cx + d) + " " + N(cy - d) + "L" + N(cx - d) + " " + N(cy + d) +
           "\" stroke=\"#FFFFFF\" stroke-width=\"" + N(std::max<LONG>(1, s / 12)) + "\"/>";
  } else if (strName == u"#32514") {
    out += disc("#0063B1") + glyph("?", "#FFFFFF", cy + s / 4);
  } else if (strName == u"#32515") {
    out += "<path d=\"M" + N(cx) + " " + N(y + (h - s) / 2) + "L" + N(cx + r) + " " +
           N(y + (h + s) / 2) + "L" + N(cx - r) + " " + N(y + (h + s) / 2) +
           "Z\" fill=\"#FFB900\"/>" + glyph("!", "#000000", cy + s * 3 / 8);
  } else if (strName == u"#32516") {
    out += disc("#0063B1") + glyph("i", "#FFFFFF", cy + s / 4);
  } else {
    out += Rect(x, y, w, h, "fill=\"#E8E8E8\" stroke=\"#808080\"");
  }
  return out + "</g>";
}

std::string ControlSvg(HWND hDlg, HWND c) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE));
  if (!(style & WS_VISIBLE)) {
    return std::string();
  }
  RECT rcChild{};
  GetWindowRect(c, &rcChild);
  POINT tl{rcChild.left, rcChild.top};
  ScreenToClient(hDlg, &tl);
  const LONG w = rcChild.right - rcChild.left;
  const LONG h = rcChild.bottom - rcChild.top;
  std::u16string strText(static_cast<size_t>(GetWindowTextLengthW(c)) + 1, u'\0');
  strText.resize(
      static_cast<size_t>(GetWindowTextW(c, strText.data(), static_cast<int>(strText.size()))));
  LOGFONTW lf{};
  TFont font;
  std::string strFont = "font-family=\"" + Escape(PictureFontFamily(std::u16string())) + "\"";
  if (FontOf(reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)), &lf)) {
    font.nSize = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    if (font.nSize == 0) {
      font.nSize = 12;
    }
    font.bBold = lf.lfWeight >= FW_BOLD;
    font.bItalic = lf.lfItalic != 0;
    font.strFace = lf.lfFaceName;
    strFont = "font-family=\"" + Escape(PictureFontFamily(lf.lfFaceName)) + "\"";
  }
  const std::u16string strClass = ClassOf(c);
  std::string out = "<g class=\"control\" id=\"c" + N(GetDlgCtrlID(c)) + "\">";
  if (strClass == u"STATIC") {
    const DWORD type = style & SS_TYPEMASK;
    static const char* const kPaint[] = {
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "fill=\"#000000\"",                  // SS_BLACKRECT
        "fill=\"#808080\"",                  // SS_GRAYRECT
        "fill=\"#FFFFFF\"",                  // SS_WHITERECT
        "fill=\"none\" stroke=\"#000000\"",  // SS_BLACKFRAME
        "fill=\"none\" stroke=\"#808080\"",  // SS_GRAYFRAME
        "fill=\"none\" stroke=\"#FFFFFF\"",  // SS_WHITEFRAME
    };
    const bool bText = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT ||
                       type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
    // A text is painted in the colours its parent gives it, on its brush's ground.
    const StaticColors colors = bText ? StaticColorsOf(c) : StaticColors();
    if (colors.bGround) {
      out += Rect(tl.x, tl.y, w, h, "fill=\"" + Hex(colors.nGround) + "\"");
    }
    if (type < std::size(kPaint) && kPaint[type]) {
      out += Rect(tl.x, tl.y, w, h, kPaint[type]);
    } else if (type == SS_ETCHEDFRAME || (style & SS_SUNKEN)) {
      out += Rect(tl.x, tl.y, w, h, "fill=\"none\" stroke=\"#A0A0A0\"");
    } else if (type == SS_ICON && !strText.empty()) {
      out += IconSvg(tl.x, tl.y, w, h, strText);
    }
    if (bText && !strText.empty()) {
      const std::u16string shown = (style & SS_NOPREFIX) ? strText : WithoutPrefix(strText);
      const bool bWrap = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
      std::vector<std::u16string> lines;
      if (bWrap) {
        lines = WrapLines(font, shown, w);
      } else {
        // One line: a line break shows as nothing more, the rest is clipped at the edge.
        std::u16string one = shown.substr(0, shown.find_first_of(u"\r\n"));
        lines.push_back(one);
      }
      const int nAlign = type == SS_CENTER ? 1 : type == SS_RIGHT ? 2 : 0;
      out += TextLines(tl.x, tl.y, w, h, lines, font, strFont, nAlign, false, Hex(colors.nText));
    }
  } else if (strClass == u"BUTTON") {
    const bool bDefault = (style & 0x0F) == BS_DEFPUSHBUTTON;
    out +=
        Rect(tl.x, tl.y, w, h,
             std::string("fill=\"#E1E1E1\" stroke=\"") + (bDefault ? "#0078D7" : "#ADADAD") + "\"");
    if (!strText.empty()) {
      out += TextLines(tl.x, tl.y, w, h, {WithoutPrefix(strText)}, font, strFont, 1, true);
    }
  } else if (strClass == u"EDIT") {
    out += Rect(tl.x, tl.y, w, h, "fill=\"#FFFFFF\" stroke=\"#7A7A7A\"");
    if (!strText.empty()) {
      out += TextLines(tl.x + 2, tl.y, w - 4, h, {strText}, font, strFont, 0, true);
    }
  } else {
    out += Rect(tl.x, tl.y, w, h, "fill=\"none\" stroke=\"#B0B0B0\"");
    if (!strText.empty()) {
      out += TextLines(tl.x + 2, tl.y, w - 4, h, {strText}, font, strFont, 0, true);
    }
  }
  return out + "</g>\n";
}

}  // namespace

StaticColors StaticColorsOf(HWND hStatic) {
  StaticColors out;
  HWND hParent = GetParent(hStatic);
  HDC hdc = CreateCompatibleDC(nullptr);
  if (!hParent || !hdc) {
    DeleteDC(hdc);
    return out;
  }
  const auto hBrush = reinterpret_cast<HBRUSH>(SendMessageW(hParent, WM_CTLCOLORSTATIC,
                                                            reinterpret_cast<WPARAM>(hdc),
                                                            reinterpret_cast<LPARAM>(hStatic)));
  if (hBrush) {
    const COLORREF c = GetTextColor(hdc);
    out.nText = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    out.bGround = BrushColor(hBrush, &out.nGround);
  }
  DeleteDC(hdc);
  return out;
}

std::string DrawingSvg(HWND hWnd) {
  return DrawingSvg(hWnd, ImageSvgFn());
}

std::string DrawingSvg(HWND hWnd, const ImageSvgFn& fnImage) {
  // A frame an animation drew before the paint is covered by it: the picture shows the next.
  constexpr DWORD kThreadDrawingWaitMs = 2000;
  WaitForThreadDrawing(hWnd, kThreadDrawingWaitMs);
  const std::vector<DrawRecord> log = DrawingLog(hWnd);
  size_t nStart = 0;
  for (size_t i = log.size(); i-- > 0;) {
    if (log[i].strOp == "BeginPaint") {
      nStart = i;
      break;
    }
  }
  // Of the drawing on a context after the paint, only the last image per place counts: an
  // animation draws each frame over the one before.
  std::vector<const DrawRecord*> keep;
  for (size_t i = nStart; i < log.size(); ++i) {
    const DrawRecord& r = log[i];
    if (r.strOp == "DrawImage") {
      std::erase_if(keep, [&](const DrawRecord* k) {
        return k->strOp == "DrawImage" && k->rc.left == r.rc.left && k->rc.top == r.rc.top &&
               k->rc.right == r.rc.right && k->rc.bottom == r.rc.bottom;
      });
    }
    keep.push_back(&r);
  }
  std::string out;
  CPngImages images;
  std::set<std::string> clips;
  for (const DrawRecord* r : keep) {
    std::string e;
    const bool bImage = r->strOp == "DrawImage" || r->strOp == "FillTexture";
    if (fnImage && bImage) {
      e = fnImage(*r);
    }
    if (e.empty() && (bImage || IsBlit(r->strOp))) {
      e = images.Element(*r);
    }
    if (e.empty()) {
      e = Element(*r);
    }
    out += ClippedElement(*r, e, clips);
  }
  return out;
}

std::string PictureFontFamily(const std::u16string& strFace) {
  jvxtext::TTextFont textFont;
  textFont.strFace = strFace;
  return jvxtext::CTextEngine::PictureFamily(textFont);
}

namespace {

std::u16string WindowTextOf(HWND hWnd) {
  std::u16string s(static_cast<size_t>(GetWindowTextLengthW(hWnd)) + 1, u'\0');
  s.resize(static_cast<size_t>(GetWindowTextW(hWnd, s.data(), static_cast<int>(s.size()))));
  return s;
}

// The title bar the system draws above a captioned window's client area, nHeight high: the
// window's text at its left in the caption font, cut with "…" where it would reach the close box
// of a window with a system menu, which sits at the right end.
std::string TitleBarSvg(HWND hWnd, LONG nWidth, LONG nHeight, UINT dpi, bool bCloseBox) {
  const auto scaled = [dpi](LONG n) { return static_cast<LONG>(n * static_cast<LONG>(dpi) / 96); };
  TFont f;
  f.nSize = scaled(12);
  const LONG nClose = bCloseBox ? scaled(46) : 0;
  const LONG nLeft = scaled(8);
  const LONG nRoom = std::max<LONG>(0, nWidth - nClose - 2 * nLeft);
  std::u16string strText = WindowTextOf(hWnd);
  if (TextWidth(f, strText) > nRoom) {
    while (!strText.empty() && TextWidth(f, strText + u"\u2026") > nRoom) {
      strText.pop_back();
    }
    strText += u"\u2026";
  }
  std::string out = "<g class=\"titlebar\"><rect x=\"0\" y=\"0\" width=\"" + N(nWidth) +
                    "\" height=\"" + N(nHeight) + "\" fill=\"#FFFFFF\"/>";
  if (!strText.empty()) {
    out += "<text x=\"" + N(nLeft) + "\" y=\"" + N(Baseline(f, (nHeight - LineHeight(f)) / 2)) +
           "\" xml:space=\"preserve\" font-size=\"" + TypeSize(f) + "\" fill=\"#000000\">" +
           Escape(Utf16ToUtf8(strText)) + "</text>";
  }
  if (bCloseBox) {
    // The close box: a cross of ten pixels in the middle of its button.
    const LONG cx = nWidth - nClose / 2;
    const LONG cy = nHeight / 2;
    const LONG d = scaled(5);
    out += "<g class=\"closebox\"><rect x=\"" + N(nWidth - nClose) + "\" y=\"0\" width=\"" +
           N(nClose) + "\" height=\"" + N(nHeight) + "\" fill=\"#FFFFFF\"/><line x1=\"" +
           N(cx - d) + "\" y1=\"" + N(cy - d) + "\" x2=\"" + N(cx + d) + "\" y2=\"" + N(cy + d) +
           "\" stroke=\"#000000\"/><line x1=\"" + N(cx + d) + "\" y1=\"" + N(cy - d) + "\" x2=\"" +
           N(cx - d) + "\" y2=\"" + N(cy + d) + "\" stroke=\"#000000\"/></g>";
  }
  return out + "</g>\n";
}

}  // namespace

std::string WindowPictureSvg(HWND hWnd, const std::string& strClient) {
  RECT rc{0, 0, 0, 0};
  if (!GetClientRect(hWnd, &rc)) {
    return std::string();
  }
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hWnd, GWL_STYLE));
  const bool bCaption = (style & WS_CAPTION) == WS_CAPTION;
  const UINT dpi = GetDpiForWindow(hWnd) ? GetDpiForWindow(hWnd) : 96;
  // The title bar: 31 pixels at 96 dpi.
  const LONG nBar = bCaption ? static_cast<LONG>(31 * dpi / 96) : 0;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + N(rc.right) +
                    "\" height=\"" + N(rc.bottom + nBar) + "\" font-family=\"" +
                    Escape(PictureFontFamily(std::u16string())) + "\">\n<title>" +
                    Escape(Utf16ToUtf8(WindowTextOf(hWnd))) + "</title>\n";
  if (!bCaption) {
    return out + strClient + "</svg>\n";
  }
  out += TitleBarSvg(hWnd, rc.right, nBar, dpi, (style & WS_SYSMENU) != 0);
  out += "<g class=\"client\" transform=\"translate(0," + N(nBar) + ")\">\n" + strClient + "</g>\n";
  // The window's border around its title bar and client area.
  return out + "<rect x=\"0\" y=\"0\" width=\"" + N(rc.right) + "\" height=\"" +
         N(rc.bottom + nBar) + "\" fill=\"none\" stroke=\"#707070\"/>\n</svg>\n";
}

std::string DialogSvg(HWND hWnd) {
  RECT rc{0, 0, 0, 0};
  if (!GetClientRect(hWnd, &rc)) {
    return std::string();
  }
  std::string out = "<rect x=\"0\" y=\"0\" width=\"" + N(rc.right) + "\" height=\"" + N(rc.bottom) +
                    "\" fill=\"none\" stroke=\"#404040\"/>\n";
  out += DrawingSvg(hWnd);
  for (HWND c = GetWindow(hWnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    out += ControlSvg(hWnd, c);
  }
  return WindowPictureSvg(hWnd, out);
}

}  // namespace jvxwin
