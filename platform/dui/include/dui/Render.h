#pragma once
// Text measuring and drawing. Nothing is drawn headless; the measure is a fixed-width model so
// layouts that wrap text get the same heights everywhere:
//   a font of size s (pixels; the default font is 12) has an advance of (s + 1) / 2 per character
//   (one more when bold; two advances for characters of the wide East Asian ranges) and a line
//   height of s + s / 3 + 1. Word-wrapped text (DT_WORDBREAK without DT_SINGLELINE) breaks at
//   blanks, or inside a word longer than the width; "\n" always breaks. Rich markup ("{f 1}",
//   "{a ...}" ...) is not measured.

#include <dui/PaintManager.h>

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
  static SIZE GetTextSize(HDC hDC,
                          CPaintManagerUI* pManager,
                          LPCTSTR pstrText,
                          int iFont,
                          UINT uStyle);
  // The width of one character and of one line for a font.
  static int CharAdvance(const TFontInfo& font, TCHAR ch);
  static int LineHeight(const TFontInfo& font);
  // The text without "{...}" markup and with "{n}" as a line break.
  static CDuiString StripMarkup(LPCTSTR pstrText);

  // Drawing is recorded nowhere; these keep the product's calls valid.
  static bool DrawImage(HDC hDC,
                        CPaintManagerUI* pManager,
                        const RECT& rcItem,
                        const RECT& rcPaint,
                        const TDrawInfo& info);
  static void DrawText(HDC hDC,
                       CPaintManagerUI* pManager,
                       RECT& rc,
                       LPCTSTR pstrText,
                       DWORD dwTextColor,
                       int iFont,
                       UINT uStyle);
};

}  // namespace DuiLib
