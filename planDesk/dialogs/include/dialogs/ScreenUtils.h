#pragma once
// The font family that replaces the skins' "Segoe UI", the screen a rectangle lies on, and
// measured pixels as the logical sizes the window library's setters take.

#include <win/types.h>

#include "jvxkit/JvxString.h"

// "Segoe UI" when that family is installed, else "Arial"; checked once per process.
Jvx::CStringT<char16_t> GetPreferredFontFamily();
// What the last check found (false before the first GetPreferredFontFamily).
bool IsPreferredFontInstalled();
// Forgets the check, so the next GetPreferredFontFamily looks again (tests).
void ResetPreferredFontCheckForTesting();

// Moves a screen rectangle (logical units) onto the nearest screen: with bWholeRect all of it,
// top-left winning when it is larger than the screen; otherwise its corners are checked one by
// one (bLookup is handed to the library's screen lookups).
void FitRectToScreen(RECT& rc, bool bLookup, bool bWholeRect);
// The monitor nearest to rc: its work area with bWorkArea, else its full area. False, with
// rcOut unchanged, when there is no monitor.
bool GetMonitorRectForRect(const RECT& rc, RECT& rcOut, bool bWorkArea);

// Pixels of a window at nDpi as the logical (96-dpi) size its layout setters take, rounded up
// so that scaled back by the library it covers them.
int PixelsToLogical(int nPixels, UINT nDpi);
