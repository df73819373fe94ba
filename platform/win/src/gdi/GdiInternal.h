#pragma once
// What the GDI sources share inside the stand-in.

#include <win/gdi.h>

namespace jvxwin::gdi {

// Information contexts of the display driver (FontEnum.cpp).
bool IsInformationContext(HDC hdc);
bool ReleaseInformationContext(HDC hdc);

}  // namespace jvxwin::gdi
