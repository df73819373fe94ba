// The wait dialog: its start, painting, commands and timer, and the GIF animation thread.

#include "TickDlg.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>
#include <common/WLog.h>
#include <dui/PaintManager.h>
#include <dui/WindowWnd.h>
#include <win/memory.h>
#include <win/resource.h>

#include <cstring>
#include <mutex>

namespace {

std::mutex g_waitLock;
ImageEx::FrameWait g_fnFrameWait;

HFONT MakeFont(const LOGFONTW& model, LONG nHeight, LONG nWeight, int nScale) {
  LOGFONTW lf = model;
  lf.lfHeight = nHeight * nScale / 100;
  lf.lfWeight = nWeight;
  std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
  std::memcpy(lf.lfFaceName, u"Segoe UI", sizeof(u"Segoe UI"));
  return CreateFontIndirectW(&lf);
}

Gdiplus::Color ColorOf(COLORREF c) {
  Gdiplus::Color color;
  color.SetFromCOLORREF(c);
  return color;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ImageEx::ImageEx(const char16_t* szType, const char16_t* szResource) {
  CAutoFunTrace trace(u"ImageEx::ImageEx");
  m_hModule = jvxwin::ResourceInstance();
  HRSRC hRes = m_hModule ? FindResourceW(m_hModule, szResource, szType) : nullptr;
  const DWORD nSize = hRes ? SizeofResource(m_hModule, hRes) : 0;
  const void* pBytes = hRes ? LockResource(LoadResource(m_hModule, hRes)) : nullptr;
  if (!pBytes || nSize == 0) {
    CONSOLE_LOG(0) << u"ImageEx::ImageEx resource not found";
    return;
  }
  HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, nSize);
  void* pMem = hMem ? GlobalLock(hMem) : nullptr;
  if (!pMem) {
    if (hMem) {
      GlobalFree(hMem);
    }
    return;
  }
  std::memcpy(pMem, pBytes, nSize);
  GlobalUnlock(hMem);
  if (FAILED(CreateStreamOnHGlobal(hMem, TRUE, &m_pStream))) {
    GlobalFree(hMem);
    return;
  }
  m_bLoaded = true;
  if (LoadFromStream(m_pStream) != Gdiplus::Ok) {
    return;
  }
  SetNameForLog(IS_INTRESOURCE(szResource) ? std::u16string() : std::u16string(szResource));
  const UINT nDimensions = GetFrameDimensionsCount();
  if (nDimensions > 0) {
    std::vector<GUID> dims(nDimensions);
    GetFrameDimensionsList(dims.data(), nDimensions);
    m_nFrameCount = GetFrameCount(&dims[0]);
  }
  const UINT nItem = GetPropertyItemSize(Gdiplus::PropertyTagFrameDelay);
  if (nItem > 0) {
    m_vecDelays.resize(nItem);
    GetPropertyItem(Gdiplus::PropertyTagFrameDelay, nItem,
                    reinterpret_cast<Gdiplus::PropertyItem*>(m_vecDelays.data()));
  }
}

ImageEx::~ImageEx() {
  CAutoFunTrace trace(u"ImageEx::~ImageEx");
  StopAnimation();
  if (m_pStream) {
    m_pStream->Release();
  }
}

void ImageEx::SetFrameWaitForTesting(FrameWait fn) {
  std::lock_guard<std::mutex> lk(g_waitLock);
  g_fnFrameWait = std::move(fn);
}

bool ImageEx::WaitForExit(uint32_t nMs) {
  return m_exit.Lock(nMs) == Jvx::SYNC_RET_OK;
}

void ImageEx::StartAnimation(HWND hWnd, POINT pt) {
  CAutoFunTrace trace(u"ImageEx::StartAnimation");
  m_hWnd = hWnd;
  m_pt = pt;
  if (m_bLoaded && IsAnimatedGIF() && !m_bThread) {
    m_bThread = true;
    m_thread.Create(&m_animation);
  }
}

void ImageEx::SetPaused(bool bPause) {
  CAutoFunTrace trace(u"ImageEx::SetPaused");
  if (!IsAnimatedGIF()) {
    return;
  }
  if (bPause) {
    m_pause.Unsignal();
  } else {
    m_pause.Signal();
  }
  m_bPaused = bPause;
}

void ImageEx::StopAnimation() {
  CAutoFunTrace trace(u"ImageEx::StopAnimation");
  if (!m_bThread) {
    return;
  }
  SetPaused(false);
  m_exit.Signal();
  m_thread.Join();
  m_bThread = false;
}

uint32_t ImageEx::DelayOf(UINT nFrame) const {
  if (m_vecDelays.size() < sizeof(Gdiplus::PropertyItem)) {
    return 0;
  }
  const auto* item = reinterpret_cast<const Gdiplus::PropertyItem*>(m_vecDelays.data());
  if (nFrame >= item->length / sizeof(uint32_t)) {
    return 0;
  }
  return static_cast<const uint32_t*>(item->value)[nFrame];
}

uint32_t ImageEx::Animate() {
  m_nFramePosition = 0;
  for (;;) {
    m_pause.Lock();
    if (HDC hdc = GetDC(m_hWnd)) {
      Gdiplus::Graphics graphics(hdc);
      graphics.DrawImage(this, m_pt.x, m_pt.y, static_cast<INT>(GetWidth()) * m_nScale / 100,
                         static_cast<INT>(GetHeight()) * m_nScale / 100);
      ReleaseDC(m_hWnd, hdc);
    }
    SelectActiveFrame(&Gdiplus::FrameDimensionTime, m_nFramePosition);
    m_nFramePosition = (m_nFramePosition + 1) % m_nFrameCount;
    const uint32_t nMs = DelayOf(m_nFramePosition) * 10;
    FrameWait fn;
    {
      std::lock_guard<std::mutex> lk(g_waitLock);
      fn = g_fnFrameWait;
    }
    if (fn ? fn(*this, nMs) : WaitForExit(nMs)) {
      return 0;
    }
  }
}

// ---------------------------------------------------------------------------------------------

CTickDlg::~CTickDlg() {
  CAutoFunTrace trace(u"CTickDlg::~CTickDlg");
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
  return static_cast<int>(DoModal(hWndParent));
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
  if (GetDlgItem(kImageId)) {
    m_pImage = new ImageEx(u"KPIMGRES", u"WAITING2.GIF");
    m_pImage->SetScalePercent(nScale);
    m_pImage->StartAnimation(m_hWnd, DuiLib::CHighDpi::ToPhysical(POINT{130, 45}));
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
    const INT nBandTop = rc.bottom - 36;
    Gdiplus::SolidBrush areaBrush(area);
    graphics.FillRectangle(&areaBrush, rc.left, rc.top, nWidth, rc.bottom - rc.top);
    Gdiplus::SolidBrush bandBrush(band);
    graphics.FillRectangle(&bandBrush, rc.left, nBandTop, nWidth, 36);
    Gdiplus::Pen pen(line, 1.0f);
    graphics.DrawLine(&pen, rc.left, nBandTop, rc.right, nBandTop);
  }
  EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CTickDlg::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL&) {
  CAutoFunTrace trace(u"CTickDlg::OnCtlColorStatic");
  SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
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

LRESULT CTickDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  CAutoFunTrace trace(u"CTickDlg::OnDestroy");
  if (g_pToviService) {
    g_pToviService->RemoveRequest(this);
  }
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
