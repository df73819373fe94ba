#pragma once
// What the GDI sources share inside the stand-in.

#include <win/gdi.h>

namespace jvxwin::gdi {

// Information contexts of the display driver (FontEnum.cpp).
bool IsInformationContext(HDC hdc);
bool ReleaseInformationContext(HDC hdc);

// A window's end (DestroyWindow): its drawing log and its device contexts go with it, so a later
// window that gets the same handle starts with a log of its own.
void ForgetWindowDrawing(HWND hWnd);

}  // namespace jvxwin::gdi
