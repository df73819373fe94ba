// The shadow window: its place beside the owner and its layered picture.

#include <common/AutoFunTrace.h>
#include <dui/PaintManager.h>

#include "dialogs/KPPicture.h"

#include "dialogs/ShadowImpl.h"

// Shows a shadow around an owner window by means of a separate layered window. Init keeps the
// picture and the extents, GetShadowRect widens the owner's rectangle by those extents, and
// UpdatePosition moves the window there. UpdateLayered has Paint fill a 32-bit bitmap and hands it
// to the system, which keeps showing it until the next call, so a change of size needs a new
// picture while a plain move does not.
void CShadowFrame::Init(const Jvx::CStringT<char16_t>& strImage,
                        const RECT& rcNineGrid,
                        const RECT& rcExtent) {
  CAutoFunTrace trace(u"CShadowFrame::Init");
  // The picture is fetched once: a later call with another image or grid changes only the extents,
  // unless the first fetch gave null.
  if (!m_pPicture) {
    m_strImage = strImage;
    m_rcNineGrid = rcNineGrid;
    m_pPicture = PictureCache::Instance().GetPicture(
        reinterpret_cast<HMODULE>(DuiLib::CPaintManagerUI::GetResourceDll()), strImage, 1,
        rcNineGrid.left, rcNineGrid.top, rcNineGrid.right, rcNineGrid.bottom);
  }
  m_rcExtent = rcExtent;
}

RECT CShadowFrame::GetShadowRect() const {
  RECT rc{0, 0, 0, 0};
  if (!m_hOwner || !::IsWindow(m_hOwner) || !::GetWindowRect(m_hOwner, &rc)) {
    return RECT{0, 0, 0, 0};
  }
  // An owner at 100,100–500,400 with extents of 10 on each side gives 90,90–510,410.
  return RECT{rc.left - m_rcExtent.left, rc.top - m_rcExtent.top, rc.right + m_rcExtent.right,
              rc.bottom + m_rcExtent.bottom};
}

// False means that the shadow window or its owner no longer exists; having no owner set, or an
// empty rectangle, is answered with true and nothing moves.
bool CShadowFrame::UpdatePosition(UINT nOwnerFlags) {
  CAutoFunTrace trace(u"CShadowFrame::UpdatePosition");
  if (!IsWindow()) {
    return false;
  }
  if (!m_hOwner) {
    return true;
  }
  if (!::IsWindow(m_hOwner)) {
    return false;
  }
  const RECT rc = GetShadowRect();
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    return true;
  }
  RECT rcOld{};
  ::GetWindowRect(m_hWnd, &rcOld);
  // The sizes are compared before SetWindowPos, which overwrites the old one.
  const bool bResized = rcOld.right - rcOld.left != rc.right - rc.left ||
                        rcOld.bottom - rcOld.top != rc.bottom - rc.top;
  ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
  if (bResized && !(nOwnerFlags & SWP_NOSIZE)) {
    UpdateLayered();
  }
  return true;
}

void CShadowFrame::UpdateLayered() {
  CAutoFunTrace trace(u"CShadowFrame::UpdateLayered");
  if (!IsWindow()) {
    return;
  }
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  const LONG cx = rc.right - rc.left;
  const LONG cy = rc.bottom - rc.top;
  if (cx <= 0 || cy <= 0) {
    return;  // nothing to show before the owner has a size
  }
  HDC hdcScreen = ::GetDC(m_hWnd);
  HDC hdcMem = ::CreateCompatibleDC(hdcScreen);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = cx;
  bmi.bmiHeader.biHeight = cy;  // bottom-up
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* pBits = nullptr;
  HBITMAP hBitmap = ::CreateDIBSection(hdcMem, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
  if (hdcMem && hBitmap) {
    // The former bitmap is selected back afterwards, because a bitmap still selected into a device
    // context cannot be deleted.
    HGDIOBJ hOld = ::SelectObject(hdcMem, hBitmap);
    Paint(hdcMem);
    POINT ptDst{rc.left, rc.top};
    SIZE size{cx, cy};
    POINT ptSrc{0, 0};
    // The constant alpha of 255 leaves the bitmap's own per-pixel alpha in charge.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ::UpdateLayeredWindow(m_hWnd, hdcScreen, &ptDst, &size, hdcMem, &ptSrc, 0, &blend, ULW_ALPHA);
    ::SelectObject(hdcMem, hOld);
  }
  if (hBitmap) {
    ::DeleteObject(hBitmap);
  }
  if (hdcMem) {
    ::DeleteDC(hdcMem);
  }
  if (hdcScreen) {
    ::ReleaseDC(m_hWnd, hdcScreen);
  }
}

void CShadowFrame::Paint(HDC hdc) {
  RECT rcOwner{};
  if (!m_pPicture || !m_hOwner || !::GetWindowRect(m_hOwner, &rcOwner) ||
      rcOwner.right <= rcOwner.left || rcOwner.bottom <= rcOwner.top) {
    return;
  }
  RECT rcShadow{};
  ::GetWindowRect(m_hWnd, &rcShadow);
  // Both rectangles count from the shadow window's corner: with the owner at 100,100–500,400 and
  // extents of 10, the area is 0,0–420,320 and the inner part 10,10–410,310.
  const RECT rcArea{0, 0, rcShadow.right - rcShadow.left, rcShadow.bottom - rcShadow.top};
  // The owner's place, in the same coordinates, is left out.
  const RECT rcInner{rcOwner.left - rcShadow.left, rcOwner.top - rcShadow.top,
                     rcOwner.right - rcShadow.left, rcOwner.bottom - rcShadow.top};
  m_pPicture->DrawStateWithCorners(0, hdc, rcArea, rcInner, true, true);
}

LRESULT CShadowFrame::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  UpdateLayered();
  // FALSE lets the creation message go on to further handling.
  bHandled = FALSE;
  return 0;
}

LRESULT CShadowFrame::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  // The shadow goes with its owner, never by itself.
  return 0;
}
