// The fixed-width text model and the (headless) drawing calls.

#include <dui/Render.h>
#include <win/gdi.h>

#include <algorithm>

namespace DuiLib {

namespace {

bool IsWide(char16_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

const TFontInfo& FontOf(CPaintManagerUI* pManager, int iFont, TFontInfo& fallback) {
  if (pManager) {
    if (const TFontInfo* f = pManager->GetFontInfo(iFont)) {
      return *f;
    }
    return pManager->GetDefaultFontInfo();
  }
  return fallback;
}

int Width(const TFontInfo& font, std::u16string_view s) {
  int w = 0;
  for (char16_t c : s) {
    w += CRenderEngine::CharAdvance(font, c);
  }
  return w;
}

}  // namespace

int CRenderEngine::CharAdvance(const TFontInfo& font, TCHAR ch) {
  const int s = font.iSize > 0 ? font.iSize : 12;
  int a = (s + 1) / 2 + (font.bBold ? 1 : 0);
  if (ch >= 0xDC00 && ch <= 0xDFFF) {
    return 0;  // the second half of a pair counts with the first
  }
  if (IsWide(ch)) {
    a *= 2;
  }
  return a;
}

int CRenderEngine::LineHeight(const TFontInfo& font) {
  const int s = font.iSize > 0 ? font.iSize : 12;
  return s + s / 3 + 1;
}

CDuiString CRenderEngine::StripMarkup(LPCTSTR pstrText) {
  const std::u16string_view s = pstrText ? std::u16string_view(pstrText) : std::u16string_view();
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'{') {
      const size_t close = s.find(u'}', i);
      // Only the library's own tags are markup: a lone brace is text.
      if (close != std::u16string_view::npos && close > i + 1) {
        const std::u16string_view tag = s.substr(i + 1, close - i - 1);
        const char16_t t = tag[0] == u'/' && tag.size() > 1 ? tag[1] : tag[0];
        if (std::u16string_view(u"abcfinpsux").find(t) != std::u16string_view::npos &&
            (tag.size() == 1 || tag[1] == u' ' || tag[0] == u'/')) {
          if (tag == u"n") {
            out += u'\n';
          }
          i = close;
          continue;
        }
      }
    }
    out += s[i];
  }
  return CDuiString(out);
}

SIZE CRenderEngine::NewGetTextSize(HDC hDC,
                                   CPaintManagerUI* pManager,
                                   const RECT& rc,
                                   LPCTSTR pstrText,
                                   int iFont,
                                   UINT uStyle) {
  (void)hDC;
  TFontInfo fallback;
  const TFontInfo& font = FontOf(pManager, iFont, fallback);
  const int lh = LineHeight(font);
  const std::u16string_view text = pstrText ? std::u16string_view(pstrText) : std::u16string_view();
  const bool bWrap = (uStyle & DT_WORDBREAK) && !(uStyle & DT_SINGLELINE);
  const int limit = rc.right - rc.left;
  if (text.empty()) {
    return SIZE{0, lh};
  }
  if (!bWrap) {
    // A single line: line breaks are drawn as nothing.
    std::u16string one;
    for (char16_t c : text) {
      if (c != u'\n' && c != u'\r') {
        one += c;
      }
    }
    return SIZE{Width(font, one), lh};
  }
  int lines = 0;
  int widest = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find(u'\n', start);
    if (nl == std::u16string_view::npos) {
      nl = text.size();
    }
    std::u16string_view para = text.substr(start, nl - start);
    if (!para.empty() && para.back() == u'\r') {
      para.remove_suffix(1);
    }
    // Greedy fill of one paragraph.
    int lineW = 0;
    bool bAny = false;
    size_t i = 0;
    while (i < para.size()) {
      size_t j = i;
      while (j < para.size() && para[j] != u' ') {
        ++j;
      }
      const std::u16string_view word = para.substr(i, j - i);
      const int ww = Width(font, word);
      const int sp = bAny ? CharAdvance(font, u' ') : 0;
      if (bAny && limit > 0 && lineW + sp + ww > limit) {
        widest = std::max(widest, lineW);
        ++lines;
        lineW = 0;
        bAny = false;
        continue;  // the word starts the next line
      }
      if (!bAny && limit > 0 && ww > limit) {
        // A word wider than the line is broken where it reaches the edge.
        int w = 0;
        size_t k = 0;
        while (k < word.size() && (w + CharAdvance(font, word[k]) <= limit || k == 0)) {
          w += CharAdvance(font, word[k]);
          ++k;
        }
        widest = std::max(widest, w);
        ++lines;
        i += k;
        continue;
      }
      lineW += sp + ww;
      bAny = true;
      i = j;
      while (i < para.size() && para[i] == u' ') {
        ++i;
      }
    }
    widest = std::max(widest, lineW);
    ++lines;
    start = nl + 1;
    if (nl == text.size()) {
      break;
    }
  }
  return SIZE{widest, lines * lh};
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
  const RECT& d = info.rcDest;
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
  rec.strImage = img->sName.str();
  rec.nValue = info.uFade;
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
  (void)rcCorners, (void)bAlpha, (void)bHole, (void)bTiledX, (void)bTiledY;
  SIZE sz{0, 0};
  if (!jvxwin::BitmapInfo(hBitmap, &sz, nullptr) || !Intersects(rc, rcPaint)) {
    return;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawImage";
  rec.rc = rc;
  rec.rcSource = rcBmpPart;
  rec.strImage = jvxwin::BitmapOrigin(hBitmap);
  rec.nValue = uFade;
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
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawText";
  rec.rc = rc;
  rec.nColor = (dwTextColor >> 24) == 0 ? (dwTextColor | 0xFF000000u) : dwTextColor;
  rec.strText = pstrText;
  rec.strFont = FaceOf(pManager, iFont, &rec.nFontHeight, &rec.nFontWeight);
  rec.nValue = static_cast<int>(uStyle);
  jvxwin::RecordDrawing(hDC, rec);
}

void CRenderEngine::DrawHtmlText(HDC hDC,
                                 CPaintManagerUI* pManager,
                                 RECT& rc,
                                 LPCTSTR pstrText,
                                 DWORD dwTextColor,
                                 RECT* pLinks,
                                 CDuiString* sLinks,
                                 int& nLinkRects,
                                 UINT uStyle) {
  (void)pLinks, (void)sLinks;
  nLinkRects = 0;
  const CDuiString text = StripMarkup(pstrText);
  DrawText(hDC, pManager, rc, text, dwTextColor, -1, uStyle);
}

}  // namespace DuiLib
