// The bubble pop-up: placement beside its anchor, the bubble bitmap and its painting.

#include "dialogs/PopupWindow.h"

#include <common/AutoFunTrace.h>
#include <common/WLog.h>
#include <win/debug.h>

#include <algorithm>
#include <cmath>

#include "dialogs/KPPicture.h"
#include "dialogs/ScreenUtils.h"

using DuiLib::CHighDpi;
using W = Jvx::CStringT<char16_t>;

namespace {

// Places a bubble pop-up beside an anchor rectangle and paints the bubble with its arrow pointing
// at that anchor. ShowAtRect and ShowForOwner store the anchor, side and arrow ratio, and
// UpdatePosition then runs the chain: ComputePosition picks a side that fits, BuildBubbleBitmap
// turns the picture to match, the content gets its inset and the window is moved. The side, ratio,
// margins and arrow flag settled on that way are shared state which PaintTransparent reads later,
// so the position has to be computed before a paint can match it. AttachContent fills the window
// from its layout.
bool IsEmptyRect(const RECT& rc) {
  return rc.right <= rc.left || rc.bottom <= rc.top;
}

// The unrotated margins (arrow side at the bottom) turned to the side the pop-up takes.
RECT MarginsForSide(const RECT& m, int nSide) {
  // Each case is a further quarter turn clockwise, and the turns must match the RotateFlip calls
  // in BuildBubbleBitmap. Margins of left 1, top 2, right 3, bottom 4 become 4,1,2,3 for kRight,
  // 3,4,1,2 for kBelow and 2,3,4,1 for kLeft, so the arrow's margin of 4 lands on the edge that
  // faces the anchor.
  switch (nSide) {
    case CPopupWindow::kRight:
      return RECT{m.bottom, m.left, m.top, m.right};
    case CPopupWindow::kBelow:
      return RECT{m.right, m.bottom, m.left, m.top};
    case CPopupWindow::kLeft:
      return RECT{m.top, m.right, m.bottom, m.left};
    default:
      return m;
  }
}

}  // namespace

CPopupWindow::CPopupWindow(bool bArrowEnabled, UINT nContentLayoutId)
    : m_bArrowEnabled(bArrowEnabled),
      m_bArrowShown(bArrowEnabled),
      m_nContentLayoutId(nContentLayoutId) {}

CPopupWindow::~CPopupWindow() {
  CAutoFunTrace trace(u"CPopupWindow::~CPopupWindow");
  FreeBubbleBitmap();
}

DuiLib::CControlUI* CPopupWindow::CreateControl(LPCTSTR pstrClass) {
  CAutoFunTrace trace(u"CPopupWindow::CreateControl");
  if (pstrClass && W(pstrClass) == W(u"TransparentContainer")) {
    return new CTransparentBkContainer(this);
  }
  return m_pPaintManager && pstrClass ? DuiLib::CPaintManagerUI::CreateControl(pstrClass) : nullptr;
}

HWND CPopupWindow::CreatePopup(HWND hOwner, LPCTSTR pstrName, UINT nFlags) {
  CAutoFunTrace trace(u"CPopupWindow::CreatePopup");
  return DuiLib::CWindowWnd::Create(hOwner, pstrName, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                    WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE, 0, 0, 0, 0,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nFlags)));
}

// The anchor is in screen pixels while nGap is in logical units. The request is stored even when
// there is no window yet and false is returned; bNoShow moves the window without showing it.
bool CPopupWindow::ShowAtRect(const RECT& rcAnchor,
                              int nPlacement,
                              float fRatio,
                              int nGap,
                              bool bNoShow) {
  CAutoFunTrace trace(u"CPopupWindow::ShowAtRect");
  m_rcAnchor = rcAnchor;
  m_nPlacement = nPlacement;
  // A ratio that is no number counts as the start of the edge.
  m_fRatio = fRatio >= 0.0f ? std::min(fRatio, 1.0f) : 0.0f;
  m_nGap = CHighDpi::ToPhysical(nGap);
  if (!IsWindow()) {
    return false;
  }
  UpdatePosition();
  if (!bNoShow) {
    // SW_SHOW would activate the pop-up and take the focus from the control it belongs to, so a
    // window created with WS_EX_NOACTIVATE is shown without activation.
    const bool bNoActivate = (GetWindowLongPtr(GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0;
    ShowWindow(bNoActivate ? SW_SHOWNOACTIVATE : SW_SHOW);
  }
  return true;
}

bool CPopupWindow::ShowForOwner(HWND hOwner, bool bNoShow) {
  CAutoFunTrace trace(u"CPopupWindow::ShowForOwner");
  m_rcAnchor = RECT{0, 0, 0, 0};
  m_nPlacement = kAbove;
  m_fRatio = 0.5f;
  if (!IsWindow()) {
    return false;
  }
  // With the empty anchor this gives the window its size at the origin. It must come before the
  // centering, which reads the size back from the window.
  UpdatePosition();
  CenterInOwnerWorkArea(m_hWnd, hOwner);
  if (!bNoShow) {
    ShowWindow(SW_SHOW);
  }
  return true;
}

bool CPopupWindow::Hide() {
  CAutoFunTrace trace(u"CPopupWindow::Hide");
  if (!IsWindow()) {
    return false;
  }
  ShowWindow(SW_HIDE);
  return true;
}

bool CPopupWindow::UpdatePosition() {
  CAutoFunTrace trace(u"CPopupWindow::UpdatePosition");
  if (!IsWindow()) {
    return false;
  }
  RECT rc{};
  // This comes first because it settles the side, the turned margins and whether there is an
  // arrow, and the bitmap and the inset below depend on all three.
  ComputePosition(rc, 0);
  RECT rcInset = GetMarginsPx();
  if (m_bArrowShown) {
    BuildBubbleBitmap();
    rcInset = m_rcPlacementMargins;
  }
  if (m_pContent) {
    // The content's inset is in the layout's units.
    m_pContent->SetInset(CHighDpi::ToLogical(rcInset));
  }
  return ::MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, FALSE);
}

void CPopupWindow::Invalidate() {
  if (m_pContent) {
    m_pContent->NeedUpdate();
  }
}

void CPopupWindow::SetText(LPCTSTR pstrModeImage) {
  m_strModeImage = pstrModeImage ? pstrModeImage : u"";
}

void CPopupWindow::SetMode(int nMode) {
  m_nMode = nMode;
}

RECT CPopupWindow::GetMarginsPx() const {
  return CHighDpi::ToPhysical(m_rcMargins);
}

// The gap may be negative, and then the pop-up overlaps its anchor.
int CPopupWindow::GetAnchorGap() const {
  return m_nGap +
         (DuiLib::CPaintManagerUI::IsHighContrast() ? CHighDpi::ToPhysical(kHighContrastGap) : 0);
}

void CPopupWindow::ComputePosition(RECT& rcOut, int nArg) {
  CAutoFunTrace trace(u"CPopupWindow::ComputePosition");
  const SIZE szContent = GetContentSize(nArg);
  const RECT m = GetMarginsPx();
  const int nW = szContent.cx + m.left + m.right;
  const int nH = szContent.cy + m.top + m.bottom;
  // Without an anchor the size alone is computed; side, ratio and arrow flag stay as they were.
  if (IsEmptyRect(m_rcAnchor)) {
    rcOut = RECT{0, 0, nW, nH};
    return;
  }
  // No monitor leaves the work area empty: then no side fits.
  RECT wa{0, 0, 0, 0};
  GetMonitorRectForRect(m_rcAnchor, wa, true);

  const int nA = CHighDpi::ToPhysical(kArrowWidth);
  const int a = nA / 2;
  const int g = GetAnchorGap();
  const RECT& rcA = m_rcAnchor;
  // The preferred side, then the side across the anchor from it, so that a pop-up that has no
  // room below an edit opens above it rather than beside it, out over its neighbours; then the
  // other two in order.
  int vecSides[4] = {0, 0, 0, 0};
  int nSides = 0;
  if (m_nPlacement >= kRight && m_nPlacement <= kAbove) {
    vecSides[nSides++] = m_nPlacement;
    // The sides run clockwise in number, so two steps further is the opposite one: kBelow gives
    // kAbove, kRight gives kLeft. A placement outside the range adds nothing here, and the loop
    // below then tries the sides from kRight on.
    vecSides[nSides++] = (m_nPlacement + 2) % 4;
  }
  for (int nSide = kRight; nSide <= kAbove; ++nSide) {
    if (std::find(vecSides, vecSides + nSides, nSide) == vecSides + nSides) {
      vecSides[nSides++] = nSide;
    }
  }
  for (int i = 0; i < nSides; ++i) {
    const int nSide = vecSides[i];
    const RECT p = MarginsForSide(m, nSide);
    const bool bAcross = nSide == kBelow || nSide == kAbove;  // arrow on a horizontal edge
    int nFixed = 0;  // the pop-up's left (beside) or top (above, below) edge
    int nMid = 0;
    bool bFits = false;
    if (bAcross) {
      nMid = (rcA.left + rcA.right) / 2;
      nFixed = nSide == kBelow ? rcA.bottom + g : rcA.top - g - nH;
      const bool bRoom = nSide == kBelow ? nFixed + nH <= wa.bottom : nFixed >= wa.top;
      // Along the edge this asks just for room for half the arrow and one margin on either side of
      // the anchor's middle. The full length is not tested, since the bubble can slide along the
      // edge.
      bFits = bRoom && nMid - p.left - a >= wa.left && nMid + p.right + a <= wa.right;
    } else {
      nMid = (rcA.top + rcA.bottom) / 2;
      nFixed = nSide == kRight ? rcA.right + g : rcA.left - g - nW;
      const bool bRoom = nSide == kRight ? wa.right >= nFixed + nW : nFixed >= wa.left;
      bFits = bRoom && nMid - p.top - a >= wa.top && nMid + p.bottom + a <= wa.bottom;
    }
    if (!bFits) {
      // The requested ratio holds for the first side tried; after a miss the arrow starts from the
      // middle of the edge.
      m_fRatio = 0.5f;
      continue;
    }
    const int nL = bAcross ? nW : nH;
    const int nStartMargin = bAcross ? p.left : p.top;
    const int nEndMargin = bAcross ? p.right : p.bottom;
    const int nWaStart = bAcross ? wa.left : wa.top;
    const int nWaEnd = bAcross ? wa.right : wa.bottom;
    // nD is the distance from the bubble's start to the arrow's centre. With nL 200, nA 20 and
    // ratio 0.3 it is 180 * 0.3 + 10 = 64.
    const int nD = static_cast<int>(static_cast<float>(nL - nA) * m_fRatio + static_cast<float>(a));
    int nOffset = std::max(nD, a + nStartMargin);
    nOffset = std::min(nOffset, nL - nEndMargin - a);
    // The later limits win over the earlier ones. With nL 200, the anchor's middle at 950 and a
    // work area from 0 to 1000, an offset of 64 is raised to 950 + 200 - 1000 = 150, so the bubble
    // covers 800 to 1000. The limit at the work area's start comes last, so a bubble too long for
    // the screen keeps its start visible.
    nOffset = std::max(nOffset, nMid + nL - nWaEnd);
    nOffset = std::max(nOffset, 0);
    nOffset = std::min(nOffset, nMid - nWaStart);
    // The ratio is worked back from the moved offset so that PaintTransparent draws the arrow
    // where it still meets the anchor: 150 gives 140 / 180, about 0.78. The nL != nA test keeps
    // the division from being by zero.
    if (nOffset != nD && nL != nA) {
      m_fRatio = static_cast<float>(nOffset - a) / static_cast<float>(nL - nA);
    }
    const int nStart = nMid - nOffset;
    rcOut = bAcross ? RECT{nStart, nFixed, nStart + nW, nFixed + nH}
                    : RECT{nFixed, nStart, nFixed + nW, nStart + nH};
    // The side taken replaces the one asked for, so a later UpdatePosition tries this side first.
    m_nPlacement = nSide;
    m_rcPlacementMargins = p;
    m_bArrowShown = m_bArrowEnabled;
    return;
  }
  // Nowhere beside the anchor: at its corner, kept on the nearest screen, without an arrow.
  RECT rc{rcA.left, rcA.top, rcA.left + nW, rcA.top + nH};
  RECT rcLogical = CHighDpi::ToLogical(rc);
  FitRectToScreen(rcLogical, true, true);
  rcOut = CHighDpi::ToPhysical(rcLogical);
  m_bArrowShown = false;
}

void CPopupWindow::FreeBubbleBitmap() {
  if (m_hBubble) {
    ::DeleteObject(m_hBubble);
    m_hBubble = nullptr;
  }
  m_nBitmapWidth = 0;
  m_nBitmapHeight = 0;
}

void CPopupWindow::BuildBubbleBitmap() {
  CAutoFunTrace trace(u"CPopupWindow::BuildBubbleBitmap");
  if (!m_pPaintManager || !m_bArrowEnabled) {
    return;
  }
  // The old bitmap goes before anything can fail. After a failure m_hBubble is null, and
  // PaintTransparent draws nothing rather than a bubble turned for another side.
  FreeBubbleBitmap();
  ResourceImage image;
  if (!image.LoadFromResource(reinterpret_cast<HMODULE>(DuiLib::CPaintManagerUI::GetResourceDll()),
                              BubbleImage().c_str(), u"KPIMGRES")) {
    CONSOLE_LOG(1) << u"[CPopupWindow::BuildBubbleBitmap] no image " << BubbleImage().c_str();
    return;
  }
  switch (m_nPlacement) {
    case kRight:
      image.RotateFlip(Gdiplus::Rotate90FlipNone);
      break;
    case kBelow:
      image.RotateFlip(Gdiplus::Rotate180FlipNone);
      break;
    case kLeft:
      image.RotateFlip(Gdiplus::Rotate270FlipNone);
      break;
    default:
      break;
  }
  // The turned image's size (height by width for the sides) at the window's dpi, so that its
  // corners meet the margins, which are scaled too.
  const int cx = m_pPaintManager->ScaleForDpi(static_cast<int>(image.GetWidth()));
  const int cy = m_pPaintManager->ScaleForDpi(static_cast<int>(image.GetHeight()));
  HDC hdc = m_pPaintManager->GetPaintDC();
  // The bitmap is made from the paint DC because a new memory DC holds a monochrome bitmap, and
  // one compatible with that would lose the colours.
  HBITMAP hBitmap = ::CreateCompatibleBitmap(hdc, cx, cy);
  if (!hBitmap) {
    return;
  }
  HDC hdcMem = ::CreateCompatibleDC(hdc);
  if (!hdcMem) {
    ::DeleteObject(hBitmap);
    return;
  }
  HGDIOBJ hOld = ::SelectObject(hdcMem, hBitmap);
  DuiLib::CScalable unscaled;  // the bitmap's size is in pixels already
  image.Draw(hdcMem, RECT{0, 0, cx, cy}, &unscaled);
  ::SelectObject(hdcMem, hOld);
  ::DeleteDC(hdcMem);
  m_hBubble = hBitmap;
  m_nBitmapWidth = cx;
  m_nBitmapHeight = cy;
}

void CPopupWindow::PaintTransparent(HDC hDC) {
  CAutoFunTrace trace(u"CPopupWindow::PaintTransparent");
  if (!m_pPaintManager) {
    return;
  }
  RECT rcClient{};
  ::GetClientRect(m_hWnd, &rcClient);
  const int cw = rcClient.right - rcClient.left;
  const int ch = rcClient.bottom - rcClient.top;
  const int nA = CHighDpi::ToPhysical(kArrowWidth);
  int s0 = m_rcArrowBand.left;
  int s1 = m_rcArrowBand.right;
  using DuiLib::CRenderEngine;
  if (m_bArrowShown) {
    if (!m_hBubble) {
      return;
    }
    // The bubble bitmap is drawn at the window's dpi.
    s0 = m_pPaintManager->ScaleForDpi(s0);
    // The arrow slice is as wide in the source as on the window, so the arrow is never stretched;
    // the outer slices take up the difference in length.
    s1 = s0 + nA;
    const RECT& p = m_rcPlacementMargins;
    const int bw = m_nBitmapWidth;
    const int bh = m_nBitmapHeight;
    if (m_nPlacement == kBelow || m_nPlacement == kAbove) {
      // This is the start of the arrow band, half an arrow before the centre that ComputePosition
      // worked with: width 200, arrow 20 and ratio 0.3 give 54, and the centre lies at 64.
      const int x1 = static_cast<int>(static_cast<float>(cw - nA) * m_fRatio);
      // Each outer slice keeps its corners on its outer side and has a zero margin where it meets
      // the arrow slice, so no corner is drawn in the middle of the edge.
      CRenderEngine::DrawImage(hDC, m_hBubble, RECT{0, 0, x1, ch}, rcClient, RECT{0, 0, s0, bh},
                               RECT{p.left, p.top, 0, p.bottom}, true, 255);
      CRenderEngine::DrawImage(hDC, m_hBubble, RECT{x1, 0, x1 + nA, ch}, rcClient,
                               RECT{s0, 0, s1, bh}, RECT{0, p.top, 0, p.bottom}, true, 255);
      CRenderEngine::DrawImage(hDC, m_hBubble, RECT{x1 + nA, 0, cw, ch}, rcClient,
                               RECT{s1, 0, bw, bh}, RECT{0, p.top, p.right, p.bottom}, true, 255);
    } else {
      const int y1 = static_cast<int>(static_cast<float>(ch - nA) * m_fRatio);
      CRenderEngine::DrawImage(hDC, m_hBubble, RECT{0, 0, cw, y1}, rcClient, RECT{0, 0, bw, s0},
                               RECT{p.left, p.top, p.right, 0}, true, 255);
      CRenderEngine::DrawImage(hDC, m_hBubble, RECT{0, y1, cw, y1 + nA}, rcClient,
                               RECT{0, s0, bw, s1}, RECT{p.left, 0, p.right, 0}, true, 255);
      CRenderEngine::DrawImage(hDC, m_hBubble, RECT{0, y1 + nA, cw, ch}, rcClient,
                               RECT{0, s1, bw, bh}, RECT{p.left, 0, p.right, p.bottom}, true, 255);
    }
    return;
  }
  // Without an arrow: the two outer parts of the unturned image, the arrow band left out.
  const DuiLib::TImageInfo* pImage =
      m_pPaintManager->GetImageEx(BubbleImage().c_str(), u"KPIMGRES");
  if (!pImage) {
    return;
  }
  const RECT m = GetMarginsPx();
  DuiLib::TDrawInfo info;
  info.sImageName = BubbleImage().c_str();
  info.sResType = u"KPIMGRES";
  // Here s0 and s1 are still unscaled, as the source is the picture itself and not the bitmap made
  // for the window's dpi. Both halves use cw / 2 as their common edge, so an odd width leaves no
  // gap.
  info.rcSource = RECT{0, 0, s0, pImage->nY};
  info.rcCorner = RECT{m.left, m.top, 0, m.bottom};
  CRenderEngine::DrawImage(hDC, m_pPaintManager, RECT{0, 0, cw / 2, ch}, rcClient, info);
  info.rcSource = RECT{s1, 0, pImage->nX, pImage->nY};
  info.rcCorner = RECT{0, m.top, m.right, m.bottom};
  CRenderEngine::DrawImage(hDC, m_pPaintManager, RECT{cw / 2, 0, cw, ch}, rcClient, info);
}

void CPopupWindow::AttachContent() {
  CAutoFunTrace trace(u"CPopupWindow::AttachContent");
  DuiLib::CControlUI* pAll = m_pPaintManager ? m_pPaintManager->FindControl(u"all") : nullptr;
  m_pContent =
      pAll ? static_cast<DuiLib::CContainerUI*>(pAll->GetInterface(u"Container")) : nullptr;
  if (!m_pContent) {
    OutputDebugStringW(u"Attach UI fails. Check XML please!!!\n");
  } else {
    m_pContent->SetInset(m_rcMargins);
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* pRoot = builder.Create(DuiLib::STRINGorID(m_nContentLayoutId),
                                               DuiLib::STRINGorID(u"xml"), this, m_pPaintManager);
    if (pRoot) {
      m_pContent->Add(pRoot);
    } else {
      CONSOLE_LOG(0) << u"[CPopupWindow::AttachContent] layout " << m_nContentLayoutId
                     << u" gave no control tree: " << builder.GetLastErrorMessage().GetData();
    }
  }
  // This runs even when the container or the layout is missing, so an override has to cope with
  // controls that are not there.
  PrepareContent();
}

bool CenterInOwnerWorkArea(HWND hPopup, HWND hOwner) {
  CAutoFunTrace trace(u"CenterInOwnerWorkArea");
  if (!::IsWindow(hPopup)) {
    return false;
  }
  HMONITOR hMonitor =
      MonitorFromWindow(::IsWindow(hOwner) ? hOwner : GetDesktopWindow(), MONITOR_DEFAULTTONEAREST);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!hMonitor || !GetMonitorInfoW(hMonitor, &info)) {
    return false;
  }
  const RECT& wa = info.rcWork;
  RECT rc{};
  ::GetWindowRect(hPopup, &rc);
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  // A pop-up larger than the work area is pinned to its start and then cut to fit: 1200 wide on
  // 1000 gives -100, raised to 0, and cx becomes 1000.
  const int x =
      std::max(static_cast<int>(wa.left), static_cast<int>(wa.left + (wa.right - wa.left - w) / 2));
  const int y =
      std::max(static_cast<int>(wa.top), static_cast<int>(wa.top + (wa.bottom - wa.top - h) / 2));
  const int cx = std::min(x + w, static_cast<int>(wa.right)) - x;
  const int cy = std::min(y + h, static_cast<int>(wa.bottom)) - y;
  // The move can land on a monitor with another dpi, where a window may resize itself in answer.
  // The second pass then sets the wanted size again; there is no third.
  for (int nTry = 0; nTry < 2; ++nTry) {
    ::SetWindowPos(hPopup, nullptr, x, y, cx, cy, SWP_NOACTIVATE | SWP_NOZORDER);
    RECT rcNow{};
    ::GetWindowRect(hPopup, &rcNow);
    if (rcNow.right - rcNow.left == cx && rcNow.bottom - rcNow.top == cy) {
      break;
    }
  }
  return true;
}
