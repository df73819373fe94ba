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

// The text model of the window library, so that pictures and laid-out boxes wrap where its
// layouts measure: an advance of (s + 1) / 2 per character of a font of s pixels, one more when
// bold, twice that for wide East Asian characters; a line of s + s / 3 + 1 (DialogSvg.cpp).
struct TFont {
  LONG nSize = 12;
  bool bBold = false;
};
LONG LineHeight(const TFont& f);
LONG TextWidth(const TFont& f, std::u16string_view s);
// Greedy word wrap within nLimit pixels: at blanks, inside a word wider than the line and at
// every line break; the blanks at a break belong to no line.
std::vector<std::u16string> WrapLines(const TFont& f, std::u16string_view text, LONG nLimit);

}  // namespace jvxwin::gdi
