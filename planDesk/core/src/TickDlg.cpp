// The wait dialog: its start, painting, commands and timer.

#include "TickDlg.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>
#include <common/WLog.h>
#include <dui/PaintManager.h>
#include <dui/WindowWnd.h>

#include <cstdint>
#include <cstring>

namespace {

HFONT MakeFont(const LOGFONTW& model, LONG nHeight, LONG nWeight, int nScale) {
  LOGFONTW lf = model;
  lf.lfHeight = nHeight * nScale / 100;
  lf.lfWeight = nWeight;
  std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
  std::memcpy(lf.lfFaceName, u"Segoe UI", sizeof(u"Segoe UI"));
  return CreateFontIndirectW(&lf);
}

// A length in 96-dpi pixels at the window's dpi, rounded toward zero as DuiLib scales.
int ForDpi(int n, HWND hWnd) {
  const UINT uDpi = GetDpiForWindow(hWnd);
  return static_cast<int>(static_cast<int64_t>(n) * (uDpi ? uDpi : USER_DEFAULT_SCREEN_DPI) /
                          USER_DEFAULT_SCREEN_DPI);
}

// The grey band at the bottom that holds Cancel, at 96 dpi.
constexpr int kBandHeight = 36;
// At 96 dpi the animation is drawn at (130, 45), where 302 lies at (131, 45).
constexpr POINT kAnimationFromImage{130 - 131, 45 - 45};

Gdiplus::Color ColorOf(COLORREF c) {
  Gdiplus::Color color;
  color.SetFromCOLORREF(c);
  return color;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CTickDlg::~CTickDlg() {
  CAutoFunTrace trace(u"CTickDlg::~CTickDlg");
  // A dialog that never opened had no OnDestroy: its requests must not outlive it.
  if (g_pToviService) {
    g_pToviService->RemoveRequest(this);
  }
  delete m_pImage;
  if (m_hTextFont) {
    DeleteObject(m_hTextFont);
  }
  if (m_hButtonFont) {
    DeleteObject(m_hButtonFont);
  }
}

int CTickDlg::ShowModal(HWND hWndParent) {
  CAutoFunTrace trace(u"CTickDlg::ShowModal");
  const INT_PTR nEnd = DoModal(hWndParent);
  if (nEnd != -1) {
    return static_cast<int>(nEnd);
  }
  // The dialog could not be made (the desktop is out of window resources): nothing waits for
  // its requests, which have not gone out, and no client can answer. The user is told, as for
  // a client that cannot be reached.
  CONSOLE_LOG(0) << u"CTickDlg::ShowModal the wait dialog was not made, error " << GetLastError();
  if (g_pToviService) {
    g_pToviService->RemoveRequest(this);
  }
  CToviService::PopupError(999);
  return kEndFailed;
}

void CTickDlg::EndDialog(int nCode) {
  CAutoFunTrace trace(u"CTickDlg::EndDialog");
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    ::EndDialog(m_hWnd, nCode);
  }
}

LRESULT CTickDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CAutoFunTrace trace(u"CTickDlg::OnInitDialog");
  const int nScale = DuiLib::CHighDpi::GetScaleFactor();
  SetWindowText(LoadResStringEx(5101).c_str());
  LOGFONTW model{};
  if (HFONT hDialogFont = GetFont()) {
    GetObjectW(hDialogFont, sizeof(model), &model);
  }
  m_hTextFont = MakeFont(model, -15, FW_NORMAL, nScale);
  m_hButtonFont = MakeFont(model, -12, FW_BOLD, nScale);
  if (HWND hImage = GetDlgItem(kImageId)) {
    m_pImage = new ImageEx(u"KPIMGRES", u"WAITING2.GIF");
    m_pImage->SetScalePercent(nScale);
    // 302 is laid out in dialog units, which grow with the font rather than with the dpi: the
    // animation follows 302 so that it stays in its place at every dpi.
    RECT rcImage{};
    ::GetWindowRect(hImage, &rcImage);
    POINT pt{rcImage.left, rcImage.top};
    ::ScreenToClient(m_hWnd, &pt);
    pt.x += ForDpi(kAnimationFromImage.x, m_hWnd);
    pt.y += ForDpi(kAnimationFromImage.y, m_hWnd);
    m_pImage->StartAnimation(m_hWnd, pt);
  }
  m_hText = GetDlgItem(kTextId);
  if (m_hText) {
    ::SetWindowTextW(m_hText, LoadResStringEx(5131).c_str());
    jvxwin::CWindow(m_hText).SetFont(m_hTextFont);
  }
  m_hCancel = GetDlgItem(IDCANCEL);
  if (m_hCancel) {
    ::SetWindowTextW(m_hCancel, LoadResStringEx(5132).c_str());
    jvxwin::CWindow(m_hCancel).SetFont(m_hButtonFont);
  }
  CenterWindow(::GetParent(m_hWnd));
  SetTimer(kTimerId, kTimerMs);
  return TRUE;
}

LRESULT CTickDlg::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
  CAutoFunTrace trace(u"CTickDlg::OnPaint");
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(m_hWnd, &ps);
  RECT rc{};
  GetClientRect(&rc);
  {
    Gdiplus::Graphics graphics(hdc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
    Gdiplus::Color area(255, 255, 255, 255);
    Gdiplus::Color band(255, 0xF2, 0xF2, 0xF2);
    Gdiplus::Color line(255, 0xD3, 0xD3, 0xD3);
    if (DuiLib::CPaintManagerUI::IsHighContrast()) {
      area = ColorOf(DuiLib::CPaintManagerUI::GetHighContrastColor(2));
      band = area;
      line = ColorOf(DuiLib::CPaintManagerUI::GetHighContrastColor(0));
    }
    const INT nWidth = rc.right - rc.left;
    const INT nBand = ForDpi(kBandHeight, m_hWnd);
    const INT nBandTop = rc.bottom - nBand;
    Gdiplus::SolidBrush areaBrush(area);
    graphics.FillRectangle(&areaBrush, rc.left, rc.top, nWidth, rc.bottom - rc.top);
    Gdiplus::SolidBrush bandBrush(band);
    graphics.FillRectangle(&bandBrush, rc.left, nBandTop, nWidth, nBand);
    Gdiplus::Pen pen(line, 1.0f);
    graphics.DrawLine(&pen, rc.left, nBandTop, rc.right, nBandTop);
  }
  // The fill covers the animation's area: a frame is drawn in it again until the next tick.
  if (m_pImage) {
    m_pImage->DrawCurrentFrame(hdc);
  }
  EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CTickDlg::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL&) {
  CAutoFunTrace trace(u"CTickDlg::OnCtlColorStatic");
  SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
  // The surface takes the palette's ground in high contrast: the text takes its text colour.
  if (DuiLib::CPaintManagerUI::IsHighContrast()) {
    const DWORD c = DuiLib::CPaintManagerUI::GetHighContrastColor(0);
    SetTextColor(reinterpret_cast<HDC>(wParam), RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
  }
  return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

LRESULT CTickDlg::OnOk(WORD, WORD, HWND, BOOL&) {
  CAutoFunTrace trace(u"CTickDlg::OnOk");
  EndDialog(IDOK);
  return 0;
}

LRESULT CTickDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CAutoFunTrace trace(u"CTickDlg::OnCancel");
  EndDialog(IDCANCEL);
  return 0;
}

LRESULT CTickDlg::OnTimerDispatch(UINT, WPARAM wParam, LPARAM, BOOL&) {
  if (wParam == kTimerId) {
    OnTimer();
  }
  return 0;
}

void CTickDlg::ReleaseRequests() {
  CAutoFunTrace trace(u"CTickDlg::ReleaseRequests");
  if (g_pToviService) {
    g_pToviService->RemoveRequest(this);
  }
}

LRESULT CTickDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  CAutoFunTrace trace(u"CTickDlg::OnDestroy");
  ReleaseRequests();
  // The animation draws on this window: it ends with it, not only with the dialog object.
  if (m_pImage) {
    m_pImage->StopAnimation();
  }
  m_hText = nullptr;
  m_hCancel = nullptr;
  KillTimer(kTimerId);
  bHandled = FALSE;
  return 0;
}
