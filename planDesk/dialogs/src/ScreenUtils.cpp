// The preferred font family and the screen lookups of the small windows.

#include "dialogs/ScreenUtils.h"

#include <common/AutoFunTrace.h>
#include <dui/WindowWnd.h>
#include <win/gdi.h>
#include <win/window.h>

namespace {

// The family asked for, and the name that OnFirstFont compares the found font with.
const char16_t kPreferredFamily[] = u"Segoe UI";
const char16_t kFallbackFamily[] = u"Arial";
// Tells "not looked up yet" from "looked up and absent"; g_bFontInstalled alone is false in both
// cases.
bool g_bFontChecked = false;
bool g_bFontInstalled = false;

// Only the first font given counts: the enumeration stops there.
int CALLBACK OnFirstFont(const LOGFONTW* plf, const TEXTMETRICW*, DWORD, LPARAM) {
  if (!g_bFontInstalled && plf) {
    const auto* pElf = reinterpret_cast<const ENUMLOGFONTW*>(plf);
    // The full name of the first face has to equal the family name, ignoring case. A first face
    // called "Segoe UI Bold" would count as not installed.
    g_bFontInstalled =
        Jvx::CStringT<char16_t>(pElf->elfFullName).CompareNoCase(kPreferredFamily) == 0;
  }
  return 0;
}

// Right and bottom edges are outside: with left 0 and right 1920, x = 1919 is inside and x = 1920
// is not.
bool Contains(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

void Offset(RECT* pRect, LONG dx, LONG dy) {
  pRect->left += dx;
  pRect->right += dx;
  pRect->top += dy;
  pRect->bottom += dy;
}

}  // namespace

Jvx::CStringT<char16_t> GetPreferredFontFamily() {
  CAutoFunTrace trace(u"GetPreferredFontFamily");
  if (!g_bFontChecked) {
    // An information context is enough to enumerate fonts; nothing is drawn on it.
    if (HDC hdc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr)) {
      EnumFontFamiliesW(hdc, kPreferredFamily, OnFirstFont, 0);
      DeleteDC(hdc);
    }
    // Set even when no context could be had, so the lookup runs once and its answer stays until
    // the reset.
    g_bFontChecked = true;
  }
  return Jvx::CStringT<char16_t>(g_bFontInstalled ? kPreferredFamily : kFallbackFamily);
}

// Reads the cached answer and looks nothing up: it is false until GetPreferredFontFamily has run.
bool IsPreferredFontInstalled() {
  return g_bFontInstalled;
}

void ResetPreferredFontCheckForTesting() {
  g_bFontChecked = false;
  g_bFontInstalled = false;
}

// Writes rcOut on success alone; on false the caller's rectangle keeps its old values.
bool GetMonitorRectForRect(const RECT& rc, RECT& rcOut, bool bWorkArea) {
  CAutoFunTrace trace(u"GetMonitorRectForRect");
  HMONITOR hMonitor = MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
  if (!hMonitor) {
    return false;
  }
  MONITORINFOEXW info{};
  // GetMonitorInfoW reads the size to tell the EX structure from the plain one, so it must be set
  // before the call.
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(hMonitor, &info)) {
    return false;
  }
  rcOut = bWorkArea ? info.rcWork : info.rcMonitor;
  return true;
}

// Moves the rectangle and keeps its size. With bWholeRect it is pushed inside one screen; without
// it, just the top-left and bottom-right corners are looked at. An empty or inverted rectangle is
// left as it is.
void FitRectToScreen(RECT& rc, bool bLookup, bool bWholeRect) {
  CAutoFunTrace trace(u"FitRectToScreen");
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    return;
  }
  if (bWholeRect) {
    RECT rcScreen{};
    if (!DuiLib::CHighDpi::GetNearScreenRectByRectHdpi(rc, &rcScreen, bLookup)) {
      return;
    }
    LONG dx = 0;
    LONG dy = 0;
    if (rc.right > rcScreen.right) {
      dx = rcScreen.right - rc.right;
    }
    if (rc.bottom > rcScreen.bottom) {
      dy = rcScreen.bottom - rc.bottom;
    }
    // Left and top are tested last, with the shift so far, so they win when the rectangle is
    // larger than the screen. Screen 0 to 1000, rectangle 200 to 1400: the right edge gives dx =
    // -400, the left would be -200, so dx becomes -200 and the result is 0 to 1200.
    if (rc.left + dx < rcScreen.left) {
      dx = rcScreen.left - rc.left;
    }
    if (rc.top + dy < rcScreen.top) {
      dy = rcScreen.top - rc.top;
    }
    Offset(&rc, dx, dy);
    return;
  }
  const POINT ptTopLeft{rc.left, rc.top};
  // The bottom-right corner is the last pixel inside the rectangle.
  const POINT ptBottomRight{rc.right - 1, rc.bottom - 1};
  RECT rcTopLeft{};
  RECT rcBottomRight{};
  const bool bHaveTopLeft =
      DuiLib::CHighDpi::GetNearScreenRectByPointHdpi(ptTopLeft, &rcTopLeft, bLookup) != FALSE;
  const bool bHaveBottomRight = DuiLib::CHighDpi::GetNearScreenRectByPointHdpi(
                                    ptBottomRight, &rcBottomRight, bLookup) != FALSE;
  const bool bTopLeftOn = bHaveTopLeft && Contains(rcTopLeft, ptTopLeft);
  const bool bBottomRightOn = bHaveBottomRight && Contains(rcBottomRight, ptBottomRight);
  // The corners may lie on two different monitors: a window that straddles them stays where it is.
  if (!bLookup && bTopLeftOn && bBottomRightOn) {
    return;
  }
  // Pulls back an overhang on the right or bottom. With the screen's right edge at 1920, a
  // rectangle from 1800 to 2100 moves by -180 to 1620 to 1920.
  if (bHaveBottomRight && !bBottomRightOn) {
    Offset(&rc, rc.right > rcBottomRight.right ? rcBottomRight.right - rc.right : 0,
           rc.bottom > rcBottomRight.bottom ? rcBottomRight.bottom - rc.bottom : 0);
  }
  // The first shift may have moved the top-left corner, so it is tested again, against the screen
  // found for its old place.
  const POINT ptNow{rc.left, rc.top};
  if (!bHaveTopLeft || Contains(rcTopLeft, ptNow)) {
    return;
  }
  Offset(&rc, rc.left < rcTopLeft.left ? rcTopLeft.left - rc.left : 0,
         rc.top < rcTopLeft.top ? rcTopLeft.top - rc.top : 0);
}

int PixelsToLogical(int nPixels, UINT nDpi) {
  CAutoFunTrace trace(u"PixelsToLogical");
  // An unknown DPI counts as the default one, which leaves the number unchanged.
  if (nDpi == 0) {
    nDpi = USER_DEFAULT_SCREEN_DPI;
  }
  // Rounds up, so a positive length is not cut short: 101 pixels at 144 DPI give (9696 + 143) /
  // 144 = 68, where the exact value is 67.33. The product is formed in 64 bits, as a large pixel
  // count would overflow an int.
  return static_cast<int>(
      (static_cast<int64_t>(nPixels) * USER_DEFAULT_SCREEN_DPI + static_cast<int64_t>(nDpi) - 1) /
      nDpi);
}
