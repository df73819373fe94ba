#pragma once
// Text measuring and drawing. Nothing is drawn headless; text is measured by the text engine
// (text/TextEngine.h), shaped in the packaged face that stands in for the font's face, the same on
// every machine: a font of size s (pixels; the default font is 12) has a line height of
// s + s / 3 + 1. Word-wrapped text (DT_WORDBREAK without DT_SINGLELINE) breaks at blanks, between
// wide East Asian characters, or inside a word longer than the width; "\n" always breaks. Rich
// markup ("{f 1}", "{a ...}" ...) is not measured.

#include <dui/PaintManager.h>

#include <string_view>
#include <vector>

namespace DuiLib {

class JVXDUI_API CRenderEngine {
 public:
  // The size of the text in font iFont of the manager (-1: default) laid into rc (its width is the
  // wrap width when the style wraps).
  static SIZE NewGetTextSize(HDC hDC,
                             CPaintManagerUI* pManager,
                             const RECT& rc,
                             LPCTSTR pstrText,
                             int iFont,
                             UINT uStyle);
  // The same in a font of no manager.
  static SIZE MeasureText(const TFontInfo& font, const RECT& rc, LPCTSTR pstrText, UINT uStyle);
  static SIZE GetTextSize(HDC hDC,
                          CPaintManagerUI* pManager,
                          LPCTSTR pstrText,
                          int iFont,
                          UINT uStyle);
  // The caret's x before each of a text's UTF-16 units in a font and after the last (a unit inside
  // a character stops where the character starts), and a line's height.
  static std::vector<int> CaretStops(const TFontInfo& font, std::u16string_view text);
  static int LineHeight(const TFontInfo& font);
  // The lines of word-wrapped text within nWidth pixels (no limit when 0), as [start, end) of the
  // text; the blanks at a break belong to no line.
  struct TTextLine {
    size_t nStart;
    size_t nEnd;
  };
  static std::vector<TTextLine> WrapLines(const TFontInfo& font, LPCTSTR pstrText, int nWidth);
  // The text without "{...}" markup and with "{n}" as a line break.
  static CDuiString StripMarkup(LPCTSTR pstrText);

  // Drawing goes into the drawing log of the device context's window (<win/gdi.h>): nothing is
  // rasterised. Each call is clipped to nothing more than it is given.
  //
  // An image description drawn into rcItem (its dest= inside rcItem, else all of rcItem), from
  // its source= part (else the whole image); false when the image is not found or the
  // destination lies outside rcPaint. Recorded as "DrawImage" with the image's name.
  static bool DrawImage(HDC hDC,
                        CPaintManagerUI* pManager,
                        const RECT& rcItem,
                        const RECT& rcPaint,
                        const TDrawInfo& info);
  // A part of a bitmap (rcBmpPart) into rc, its nine-grid corners kept (rcCorners), with a
  // constant alpha (uFade). Recorded as "DrawImage" with the bitmap's origin and the source.
  static void DrawImage(HDC hDC,
                        HBITMAP hBitmap,
                        const RECT& rc,
                        const RECT& rcPaint,
                        const RECT& rcBmpPart,
                        const RECT& rcCorners,
                        bool bAlpha,
                        BYTE uFade = 255,
                        bool bHole = false,
                        bool bTiledX = false,
                        bool bTiledY = false);
  // Colours are 0xAARRGGBB; a colour without alpha draws nothing.
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = 0);
  static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = 0);
  // Text in font iFont of the manager; DT_CALCRECT only measures (rc gets the text's size).
  static void DrawText(HDC hDC,
                       CPaintManagerUI* pManager,
                       RECT& rc,
                       LPCTSTR pstrText,
                       DWORD dwTextColor,
                       int iFont,
                       UINT uStyle);
  // Rich text: drawn as its text without markup, in font iFont of the manager (-1: default).
  static void DrawHtmlText(HDC hDC,
                           CPaintManagerUI* pManager,
                           RECT& rc,
                           LPCTSTR pstrText,
                           DWORD dwTextColor,
                           RECT* pLinks,
                           CDuiString* sLinks,
                           int& nLinkRects,
                           UINT uStyle,
                           int iFont = -1);
};

}  // namespace DuiLib
