#pragma once
// What the GDI sources share inside the stand-in.

#include <win/gdi.h>

#include <string>
#include <string_view>
#include <vector>

namespace jvxwin::gdi {

// Information contexts of the display driver (FontEnum.cpp).
bool IsInformationContext(HDC hdc);
bool ReleaseInformationContext(HDC hdc);

// A window's end (DestroyWindow): its drawing log and its device contexts go with it, so a later
// window that gets the same handle starts with a log of its own.
void ForgetWindowDrawing(HWND hWnd);

// Text as the text engine (text/TextEngine.h) measures it, the window library's layouts too: a
// font of s pixels in the packaged face that stands in for its face; a line of s + s / 3 + 1
// (DialogSvg.cpp).
struct TFont {
  std::u16string strFace;  // empty: the UI face
  LONG nSize = 12;
  bool bBold = false;
  bool bItalic = false;
};
LONG LineHeight(const TFont& f);
LONG TextWidth(const TFont& f, std::u16string_view s);
// Greedy word wrap within nLimit pixels: at blanks, inside a word wider than the line and at
// every line break; the blanks at a break belong to no line.
std::vector<std::u16string> WrapLines(const TFont& f, std::u16string_view text, LONG nLimit);
// The font-size of a picture's text: the em the engine measured it at, in pixels.
std::string TypeSize(const TFont& f);

}  // namespace jvxwin::gdi
