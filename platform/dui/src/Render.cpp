// Text measured by the text engine, and the (headless) drawing calls.

#include <dui/Render.h>
#include <text/TextEngine.h>
#include <win/gdi.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace DuiLib {

namespace {

const TFontInfo& FontOf(CPaintManagerUI* pManager, int iFont, TFontInfo& fallback) {
  if (pManager) {
    if (const TFontInfo* f = pManager->GetFontInfo(iFont)) {
      return *f;
    }
    return pManager->GetDefaultFontInfo();
  }
  return fallback;
}

jvxtext::TTextFont TextFontOf(const TFontInfo& font) {
  jvxtext::TTextFont textFont;
  textFont.strFace = font.sFontName.str();
  textFont.nSize = font.iSize > 0 ? font.iSize : 12;
  textFont.bBold = font.bBold;
  textFont.bItalic = font.bItalic;
  textFont.bUnderline = font.bUnderline;
  return textFont;
}

int Width(const TFontInfo& font, std::u16string_view s) {
  return jvxtext::CTextEngine::Default().Width(TextFontOf(font), s);
}

}  // namespace

std::vector<int> CRenderEngine::CaretStops(const TFontInfo& font, std::u16string_view text) {
  return jvxtext::CTextEngine::Default().CaretStops(TextFontOf(font), text);
}

int CRenderEngine::LineHeight(const TFontInfo& font) {
  return jvxtext::CTextEngine::Default().Metrics(TextFontOf(font)).nLineHeight;
}

namespace {

// Rich text as its plain characters, each with the link it belongs to (-1: none) and the colour
// of the "{c}" around it (0: none). Only the library's own tags are markup: a lone brace is text.
struct TRichText {
  std::u16string strPlain;
  std::vector<int> vecLink;
  std::vector<DWORD> vecColor;
};

TRichText ParseRich(std::u16string_view s) {
  TRichText out;
  std::vector<DWORD> colors;
  int nLink = -1;
  int nLinks = 0;
  auto add = [&](char16_t ch) {
    out.strPlain += ch;
    out.vecLink.push_back(nLink);
    out.vecColor.push_back(colors.empty() ? 0 : colors.back());
  };
  // The next "}" at or after i, found again only once i passes it: a text of many "{" and no
  // "}" is then read in one pass, not once per brace.
  size_t nNextClose = 0;
  bool bCloseKnown = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'{') {
      if (!bCloseKnown || (nNextClose != std::u16string_view::npos && nNextClose < i)) {
        nNextClose = s.find(u'}', i);
        bCloseKnown = true;
      }
      const size_t close = nNextClose;
      if (close != std::u16string_view::npos && close > i + 1) {
        const std::u16string_view tag = s.substr(i + 1, close - i - 1);
        const bool bEnd = tag[0] == u'/' && tag.size() > 1;
        const char16_t t = bEnd ? tag[1] : tag[0];
        if (std::u16string_view(u"abcfinpsux").find(t) != std::u16string_view::npos &&
            (tag.size() == 1 || tag[1] == u' ' || tag[0] == u'/')) {
          if (tag == u"n") {
            add(u'\n');
          } else if (t == u'a') {
            nLink = bEnd ? -1 : nLinks++;
          } else if (t == u'c' && bEnd) {
            if (!colors.empty()) {
              colors.pop_back();
            }
          } else if (t == u'c' && tag.size() > 2) {
            const std::u16string_view rest = tag.substr(2);
            const size_t nFirst = rest.find_first_not_of(u' ');
            const std::u16string value(nFirst == std::u16string_view::npos ? std::u16string_view()
                                                                           : rest.substr(nFirst));
            DWORD c = ParseColor(value.c_str());
            if (value.size() == 7 && (c >> 24) == 0) {
              c |= 0xFF000000u;  // "#RRGGBB" is opaque
            }
            colors.push_back(c);
          }
          i = close;
          continue;
        }
      }
    }
    add(s[i]);
  }
  return out;
}

}  // namespace

CDuiString CRenderEngine::StripMarkup(LPCTSTR pstrText) {
  return CDuiString(
      ParseRich(pstrText ? std::u16string_view(pstrText) : std::u16string_view()).strPlain);
}

namespace {

// One line of laid-out text: the part [nStart, nEnd) of the text.
using TLine = jvxtext::TLine;

// The engine's greedy wrap within nLimit pixels (no limit when 0): breaks at blanks, between
// wide East Asian characters, inside a word wider than the line, and at every "\n"; the blanks at
// a break belong to no line.
std::vector<TLine> BreakLines(const TFontInfo& font, std::u16string_view text, int nLimit) {
  return jvxtext::CTextEngine::Default().Wrap(TextFontOf(font), text, nLimit);
}

bool IsWrapped(UINT uStyle) {
  return (uStyle & DT_WORDBREAK) && !(uStyle & DT_SINGLELINE);
}

}  // namespace

std::vector<CRenderEngine::TTextLine> CRenderEngine::WrapLines(const TFontInfo& font,
                                                               LPCTSTR pstrText,
                                                               int nWidth) {
  std::vector<TTextLine> out;
  for (const TLine& l : BreakLines(font, pstrText ? pstrText : u"", nWidth)) {
    out.push_back(TTextLine{l.nStart, l.nEnd});
  }
  return out;
}

SIZE CRenderEngine::NewGetTextSize(HDC hDC,
                                   CPaintManagerUI* pManager,
                                   const RECT& rc,
                                   LPCTSTR pstrText,
                                   int iFont,
                                   UINT uStyle) {
  (void)hDC;
  TFontInfo fallback;
  return MeasureText(FontOf(pManager, iFont, fallback), rc, pstrText, uStyle);
}

SIZE CRenderEngine::MeasureText(const TFontInfo& font,
                                const RECT& rc,
                                LPCTSTR pstrText,
                                UINT uStyle) {
  const int lh = LineHeight(font);
  const std::u16string_view text = pstrText ? std::u16string_view(pstrText) : std::u16string_view();
  if (text.empty()) {
    return SIZE{0, lh};
  }
  if (!IsWrapped(uStyle)) {
    // A single line: line breaks are drawn as nothing.
    std::u16string one;
    for (char16_t c : text) {
      if (c != u'\n' && c != u'\r') {
        one += c;
      }
    }
    return SIZE{Width(font, one), lh};
  }
  const std::vector<TLine> lines = BreakLines(font, text, rc.right - rc.left);
  int widest = 0;
  for (const TLine& l : lines) {
    widest = std::max(widest, Width(font, text.substr(l.nStart, l.nEnd - l.nStart)));
  }
  return SIZE{widest, static_cast<int>(lines.size()) * lh};
}

SIZE CRenderEngine::GetTextSize(HDC hDC,
                                CPaintManagerUI* pManager,
                                LPCTSTR pstrText,
                                int iFont,
                                UINT uStyle) {
  return NewGetTextSize(hDC, pManager, RECT{0, 0, 9999, 9999}, pstrText, iFont,
                        uStyle | DT_SINGLELINE);
}

namespace {

bool Intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::u16string FaceOf(CPaintManagerUI* pManager, int iFont, LONG* pHeight, LONG* pWeight) {
  TFontInfo fallback;
  const TFontInfo& f = FontOf(pManager, iFont, fallback);
  *pHeight = f.iSize > 0 ? f.iSize : 12;
  *pWeight = f.bBold ? FW_BOLD : FW_NORMAL;
  return f.sFontName.IsEmpty() ? std::u16string(u"Segoe UI") : std::u16string(f.sFontName.str());
}

}  // namespace

namespace {
// The nine-grid corners of an image drawing, kept in its record as "corner l,t,r,b" in the
// image's own pixels, or "corner l,t,r,b at DPI" in its pixels drawn at that dpi (nothing
// without corners).
std::u16string CornerText(const RECT& rc, UINT nDpi = USER_DEFAULT_SCREEN_DPI) {
  if (rc.left <= 0 && rc.top <= 0 && rc.right <= 0 && rc.bottom <= 0) {
    return std::u16string();
  }
  std::string s = "corner " + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
                  std::to_string(rc.right) + "," + std::to_string(rc.bottom);
  if (nDpi != USER_DEFAULT_SCREEN_DPI) {
    s += " at " + std::to_string(nDpi);
  }
  return std::u16string(s.begin(), s.end());
}
}  // namespace

bool CRenderEngine::DrawImage(HDC hDC,
                              CPaintManagerUI* pManager,
                              const RECT& rcItem,
                              const RECT& rcPaint,
                              const TDrawInfo& info) {
  if (!pManager || info.IsEmpty()) {
    return false;
  }
  const TImageInfo* img = pManager->GetImageEx(info.sImageName, info.sResType, info.dwMask);
  if (!img) {
    return false;
  }
  RECT rcDest = rcItem;
  const RECT d = pManager->ScaleForDpi(info.rcDest);
  if (d.right > d.left && d.bottom > d.top) {
    rcDest = RECT{rcItem.left + d.left, rcItem.top + d.top, rcItem.left + d.right,
                  rcItem.top + d.bottom};
    rcDest.right = std::min(rcDest.right, rcItem.right);
    rcDest.bottom = std::min(rcDest.bottom, rcItem.bottom);
  }
  if (!Intersects(rcDest, rcPaint)) {
    return false;
  }
  RECT rcSource = info.rcSource;
  if (rcSource.right <= rcSource.left || rcSource.bottom <= rcSource.top) {
    rcSource = RECT{0, 0, img->nX, img->nY};
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawImage";
  rec.rc = rcDest;
  rec.rcSource = rcSource;
  // The name as drawn: a vector image's state and scale stay with it.
  rec.strImage = img->sName.str() + info.sModifier.str();
  rec.nValue = info.uFade;
  rec.strText = CornerText(pManager->ScaleForDpi(info.rcCorner), pManager->GetDpi());
  jvxwin::RecordDrawing(hDC, rec);
  return true;
}

void CRenderEngine::DrawImage(HDC hDC,
                              HBITMAP hBitmap,
                              const RECT& rc,
                              const RECT& rcPaint,
                              const RECT& rcBmpPart,
                              const RECT& rcCorners,
                              bool bAlpha,
                              BYTE uFade,
                              bool bHole,
                              bool bTiledX,
                              bool bTiledY) {
  (void)bAlpha, (void)bHole, (void)bTiledX, (void)bTiledY;
  SIZE sz{0, 0};
  std::vector<jvxwin::DrawRecord> vecCalls;
  if (!jvxwin::BitmapInfo(hBitmap, &sz, &vecCalls) || !Intersects(rc, rcPaint)) {
    return;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawImage";
  rec.rc = rc;
  rec.rcSource = rcBmpPart;
  rec.strImage = jvxwin::BitmapOrigin(hBitmap);
  rec.nValue = uFade;
  RECT rcSourceCorners = rcCorners;
  // A bitmap holding its image at another size (drawn at the window's dpi): the part and the
  // corners in the image's own pixels, the scale after the image's name, as a picture reads it.
  SIZE szImage{0, 0};
  if (!rec.strImage.empty() && !vecCalls.empty() && vecCalls[0].pPng &&
      jvxwin::PngSize(*vecCalls[0].pPng, &szImage) && szImage.cx > 0 && sz.cx > 0 &&
      szImage.cx != sz.cx) {
    auto part = [&](LONG n) { return static_cast<LONG>(int64_t{n} * szImage.cx / sz.cx); };
    rec.rcSource = RECT{part(rcBmpPart.left), part(rcBmpPart.top), part(rcBmpPart.right),
                        part(rcBmpPart.bottom)};
    rcSourceCorners = RECT{part(rcCorners.left), part(rcCorners.top), part(rcCorners.right),
                           part(rcCorners.bottom)};
    const double fScale = static_cast<double>(sz.cx) / static_cast<double>(szImage.cx);
    const size_t at = rec.strImage.rfind(u" rotate ");
    const std::u16string strScale = u"|x" + std::u16string(FromUtf8(std::to_string(fScale)).str());
    rec.strImage.insert(at == std::u16string::npos ? rec.strImage.size() : at, strScale);
  }
  rec.strText = CornerText(rcSourceCorners);
  jvxwin::RecordDrawing(hDC, rec);
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  if ((color >> 24) == 0 || rc.right <= rc.left || rc.bottom <= rc.top) {
    return;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "FillRectangle";
  rec.rc = rc;
  rec.nColor = color;
  jvxwin::RecordDrawing(hDC, rec);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  if ((dwPenColor >> 24) == 0 || nSize <= 0) {
    return;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawLine";
  rec.rc = rc;
  rec.nColor = dwPenColor;
  rec.nValue = nSize;
  rec.nFrame = static_cast<UINT>(nStyle);
  jvxwin::RecordDrawing(hDC, rec);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle) {
  if ((dwPenColor >> 24) == 0 || nSize <= 0 || rc.right <= rc.left || rc.bottom <= rc.top) {
    return;
  }
  // The frame lies inside the rectangle, as a pen of its width draws it.
  const int h = nSize / 2;
  const RECT r{rc.left + h, rc.top + h, rc.right - 1 - h, rc.bottom - 1 - h};
  DrawLine(hDC, RECT{r.left, r.top, r.right, r.top}, nSize, dwPenColor, nStyle);
  DrawLine(hDC, RECT{r.right, r.top, r.right, r.bottom}, nSize, dwPenColor, nStyle);
  DrawLine(hDC, RECT{r.right, r.bottom, r.left, r.bottom}, nSize, dwPenColor, nStyle);
  DrawLine(hDC, RECT{r.left, r.bottom, r.left, r.top}, nSize, dwPenColor, nStyle);
}

namespace {

// The default colour of a link without a "{c}" of its own.
constexpr DWORD kLinkColor = 0xFF0C63CE;

void RecordText(HDC hDC,
                CPaintManagerUI* pManager,
                const RECT& rc,
                std::u16string_view text,
                DWORD dwColor,
                int iFont,
                UINT uStyle) {
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawText";
  rec.rc = rc;
  rec.nColor = (dwColor >> 24) == 0 ? (dwColor | 0xFF000000u) : dwColor;
  rec.strText = std::u16string(text);
  rec.strFont = FaceOf(pManager, iFont, &rec.nFontHeight, &rec.nFontWeight);
  rec.nValue = static_cast<int>(uStyle);
  jvxwin::RecordDrawing(hDC, rec);
}

// The top of the first of nLines lines in rc, as the vertical alignment puts them; a block
// taller than rc starts at its top.
int FirstLineTop(const RECT& rc, int nLines, int lh, UINT uStyle) {
  const int nFree = (rc.bottom - rc.top) - nLines * lh;
  if (nFree <= 0) {
    return rc.top;
  }
  if (uStyle & DT_VCENTER) {
    return rc.top + nFree / 2;
  }
  if (uStyle & DT_BOTTOM) {
    return rc.top + nFree;
  }
  return rc.top;
}

// Each laid-out line or run is drawn as a single line of its own whose rectangle is the text's
// own extent (DT_NOCLIP tells a picture so).
constexpr UINT kLineStyle = DT_SINGLELINE | DT_VCENTER | DT_NOCLIP;

int AlignedLeft(const RECT& rc, int nWidth, UINT uStyle) {
  const int nFree = std::max(0, static_cast<int>(rc.right - rc.left) - nWidth);
  return rc.left + ((uStyle & DT_CENTER) ? nFree / 2 : (uStyle & DT_RIGHT) ? nFree : 0);
}

// One line placed in rc as its alignment puts it; under DT_END_ELLIPSIS a line wider than rc
// ends with "…" where it reaches the edge; unless DT_NOCLIP only what lies inside rc is drawn,
// whole characters (the record's rectangle is then the extent of what is drawn).
void DrawSingleLine(HDC hDC,
                    CPaintManagerUI* pManager,
                    const RECT& rc,
                    const TFontInfo& font,
                    std::u16string_view text,
                    DWORD dwTextColor,
                    int iFont,
                    UINT uStyle) {
  std::u16string line;
  for (char16_t c : text) {
    if (c != u'\n' && c != u'\r') {
      line += c;  // line breaks are drawn as nothing
    }
  }
  const int nRoom = static_cast<int>(rc.right - rc.left);
  jvxtext::CTextEngine& engine = jvxtext::CTextEngine::Default();
  const jvxtext::TTextFont textFont = TextFontOf(font);
  if ((uStyle & DT_END_ELLIPSIS) && Width(font, line) > nRoom) {
    // The longest start that leaves room for the "…" (a pair or a mark is kept or cut whole).
    size_t n = engine.FitPrefix(textFont, line, nRoom - Width(font, u"\u2026"));
    while (n > 0 && Width(font, line.substr(0, n) + u"\u2026") > nRoom) {
      n = engine.FitPrefix(textFont, line, Width(font, line.substr(0, n)) - 1);
    }
    line = line.substr(0, n) + u"\u2026";
  }
  const int nWidth = Width(font, line);
  const int nFreeY = static_cast<int>(rc.bottom - rc.top) - CRenderEngine::LineHeight(font);
  int x = static_cast<int>(rc.left);
  if (uStyle & DT_CENTER) {
    x += (nRoom - nWidth) / 2;
  } else if (uStyle & DT_RIGHT) {
    x += nRoom - nWidth;
  }
  const int y = static_cast<int>(rc.top) + ((uStyle & DT_VCENTER)  ? nFreeY / 2
                                            : (uStyle & DT_BOTTOM) ? nFreeY
                                                                   : 0);
  RECT rcText{x, y, x + nWidth, y + CRenderEngine::LineHeight(font)};
  if (!(uStyle & DT_NOCLIP)) {
    // The characters that lie wholly inside rc.
    const std::vector<int> stops = engine.CaretStops(textFont, line);
    const std::vector<bool> starts = engine.ClusterStarts(textFont, line);
    size_t nFirst = 0;
    while (nFirst < line.size() && (!starts[nFirst] || x + stops[nFirst] < rc.left)) {
      ++nFirst;
    }
    size_t nEnd = line.size();
    while (nEnd > nFirst && (!starts[nEnd] || x + stops[nEnd] > rc.right)) {
      --nEnd;
    }
    const int xFirst = x + stops[nFirst];
    const int xEnd = xFirst + Width(font, line.substr(nFirst, nEnd - nFirst));
    line = line.substr(nFirst, nEnd - nFirst);
    rcText = RECT{xFirst, std::max<LONG>(rcText.top, rc.top), xEnd,
                  std::min<LONG>(rcText.bottom, rc.bottom)};
    if (line.empty() || rcText.bottom <= rcText.top) {
      return;
    }
  }
  // The rectangle is the text's own extent: a picture keeps the text to it.
  RecordText(hDC, pManager, rcText, line, dwTextColor, iFont,
             (uStyle & ~static_cast<UINT>(DT_END_ELLIPSIS)) | DT_SINGLELINE | DT_NOCLIP);
}

}  // namespace

void CRenderEngine::DrawText(HDC hDC,
                             CPaintManagerUI* pManager,
                             RECT& rc,
                             LPCTSTR pstrText,
                             DWORD dwTextColor,
                             int iFont,
                             UINT uStyle) {
  if (uStyle & DT_CALCRECT) {
    const SIZE sz = NewGetTextSize(hDC, pManager, rc, pstrText, iFont, uStyle);
    rc.right = rc.left + sz.cx;
    rc.bottom = rc.top + sz.cy;
    return;
  }
  if (!pstrText || !*pstrText) {
    return;
  }
  TFontInfo fallback;
  const TFontInfo& font = FontOf(pManager, iFont, fallback);
  const int lh = LineHeight(font);
  const std::u16string_view text(pstrText);
  if (!IsWrapped(uStyle)) {
    DrawSingleLine(hDC, pManager, rc, font, text, dwTextColor, iFont, uStyle);
    return;
  }
  // Wrapped text: one line after the other inside the rectangle's width.
  const std::vector<TLine> lines = BreakLines(font, text, rc.right - rc.left);
  int y = FirstLineTop(rc, static_cast<int>(lines.size()), lh, uStyle);
  for (size_t i = 0; i < lines.size(); ++i, y += lh) {
    if (i > 0 && y + lh > rc.bottom) {
      break;  // the lines below the rectangle are cut off
    }
    const std::u16string_view line = text.substr(lines[i].nStart, lines[i].nEnd - lines[i].nStart);
    if (!line.empty()) {
      const int nWidth = Width(font, line);
      const int x = AlignedLeft(rc, nWidth, uStyle);
      RecordText(hDC, pManager, RECT{x, y, x + nWidth, y + lh}, line, dwTextColor, iFont,
                 kLineStyle);
    }
  }
}

void CRenderEngine::DrawHtmlText(HDC hDC,
                                 CPaintManagerUI* pManager,
                                 RECT& rc,
                                 LPCTSTR pstrText,
                                 DWORD dwTextColor,
                                 RECT* pLinks,
                                 CDuiString* sLinks,
                                 int& nLinkRects,
                                 UINT uStyle,
                                 int iFont) {
  // nLinkRects comes in as the room of pLinks and sLinks and goes out as what was filled.
  const int nRoom = pLinks ? std::max(0, nLinkRects) : 0;
  nLinkRects = 0;
  if (uStyle & DT_CALCRECT) {
    DrawText(hDC, pManager, rc, StripMarkup(pstrText), dwTextColor, iFont, uStyle);
    return;
  }
  const std::u16string_view source =
      pstrText ? std::u16string_view(pstrText) : std::u16string_view();
  const TRichText rich = ParseRich(source);
  if (rich.strPlain.empty()) {
    return;
  }
  TFontInfo fallback;
  const TFontInfo& font = FontOf(pManager, iFont, fallback);
  const int lh = LineHeight(font);
  const std::u16string_view text(rich.strPlain);
  std::vector<TLine> lines;
  if (IsWrapped(uStyle)) {
    lines = BreakLines(font, text, rc.right - rc.left);
  } else {
    lines.push_back(TLine{0, text.size()});
  }
  std::vector<CDuiString> vecTargets;
  if (sLinks) {
    // The link targets in order, as the markup gives them.
    size_t i = 0;
    while ((i = source.find(u"{a", i)) != std::u16string_view::npos) {
      const size_t close = source.find(u'}', i);
      if (close == std::u16string_view::npos) {
        break;
      }
      if (close == i + 2 || source[i + 2] == u' ') {
        vecTargets.emplace_back(close > i + 3 ? CDuiString(source.substr(i + 3, close - i - 3))
                                              : CDuiString());
      }
      i = close;
    }
  }
  int y = FirstLineTop(rc, static_cast<int>(lines.size()), lh, uStyle);
  for (size_t n = 0; n < lines.size(); ++n, y += lh) {
    if (n > 0 && y + lh > rc.bottom) {
      break;
    }
    const TLine& l = lines[n];
    // The line in runs of one link and one colour, each from where the line shaped up to it
    // ends: the runs meet, and a run starts where the whole line would have it.
    struct TRun {
      size_t nEnd;
      std::u16string strText;
      int nLeft;
      int nRight;
    };
    std::vector<TRun> runs;
    std::u16string strLine;
    for (size_t i = l.nStart; i < l.nEnd;) {
      size_t j = i;
      std::u16string strRun;
      while (j < l.nEnd && rich.vecLink[j] == rich.vecLink[i] &&
             rich.vecColor[j] == rich.vecColor[i]) {
        if (text[j] != u'\n' && text[j] != u'\r') {
          strRun += text[j];
        }
        ++j;
      }
      const int nLeft = Width(font, strLine);
      strLine += strRun;
      runs.push_back(TRun{j, std::move(strRun), nLeft, Width(font, strLine)});
      i = j;
    }
    const int x = AlignedLeft(rc, Width(font, strLine), uStyle);
    size_t i = l.nStart;
    for (const TRun& run : runs) {
      const size_t j = run.nEnd;
      const std::u16string& strRun = run.strText;
      const int nLink = rich.vecLink[i];
      const DWORD dwRunColor = rich.vecColor[i] != 0 ? rich.vecColor[i]
                               : nLink >= 0          ? kLinkColor
                                                     : dwTextColor;
      const RECT rcRun{x + run.nLeft, y, x + run.nRight, y + lh};
      if (!strRun.empty()) {
        RecordText(hDC, pManager, rcRun, strRun, dwRunColor, iFont, kLineStyle);
        if (nLink >= 0) {
          // A link is underlined, and its place is told to the caller.
          DrawLine(hDC, RECT{rcRun.left, rcRun.bottom - 2, rcRun.right, rcRun.bottom - 2}, 1,
                   (dwRunColor >> 24) == 0 ? (dwRunColor | 0xFF000000u) : dwRunColor);
          if (nLinkRects < nRoom) {
            pLinks[nLinkRects] = rcRun;
            if (sLinks) {
              sLinks[nLinkRects] = static_cast<size_t>(nLink) < vecTargets.size()
                                       ? vecTargets[static_cast<size_t>(nLink)]
                                       : CDuiString();
            }
            ++nLinkRects;
          }
        }
      }
      i = j;
    }
  }
}

}  // namespace DuiLib
