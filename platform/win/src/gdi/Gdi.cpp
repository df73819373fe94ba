// GDI of the stand-in: handles for device contexts, fonts and stock objects, and the drawing log
// of each window. No pixel is ever produced.

#include <win/gdi.h>
#include <win/message.h>
#include <win/resource.h>
#include <win/window.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "window/WindowState.h"

namespace {

struct CDc {
  HWND hwnd = nullptr;
  bool bPaint = false;
  int nBkMode = OPAQUE;
  COLORREF crText = 0;
  HGDIOBJ hFont = nullptr;
};

struct CGdi {
  std::mutex lock;
  uintptr_t nNext = 0x6D000100;
  std::map<HDC, CDc> dcs;
  std::map<HFONT, LOGFONTW> fonts;
  std::map<HWND, std::vector<jvxwin::DrawRecord>> logs;
};

CGdi& Gdi() {
  static CGdi* g = new CGdi;  // outlives every static that may still release a context
  return *g;
}

// Stock and system handles sit in a range of their own, never handed out for new objects.
constexpr uintptr_t kStockBase = 0x6D000000;
constexpr uintptr_t kSysBrushBase = 0x6D000040;
constexpr uintptr_t kArrowCursor = 0x6D0000F0;

bool IsStock(HGDIOBJ h) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  return v >= kStockBase && v < kStockBase + 0x100;
}

void RecordLocked(CGdi& g, HWND h, jvxwin::DrawRecord rec) {
  g.logs[h].push_back(std::move(rec));
}

jvxwin::DrawRecord Op(const char* op) {
  jvxwin::DrawRecord r;
  r.strOp = op;
  return r;
}

}  // namespace

extern "C" {

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto h = reinterpret_cast<HFONT>(g.nNext++);
  g.fonts[h] = *lplf;
  return h;
}

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.fonts.find(static_cast<HFONT>(h));
  if (it == g.fonts.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!pv) {
    return static_cast<int>(sizeof(LOGFONTW));
  }
  if (c < static_cast<int>(sizeof(LOGFONTW))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  *static_cast<LOGFONTW*>(pv) = it->second;
  return static_cast<int>(sizeof(LOGFONTW));
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
  if (IsStock(ho)) {
    return TRUE;
  }
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  return g.fonts.erase(static_cast<HFONT>(ho)) ? TRUE : FALSE;
}

HGDIOBJ WINAPI GetStockObject(int i) {
  if (i < 0 || i > 19) {
    return nullptr;
  }
  return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(i));
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex > 30) {
    return nullptr;
  }
  return reinterpret_cast<HBRUSH>(kSysBrushBase + static_cast<uintptr_t>(nIndex));
}

DWORD WINAPI GetSysColor(int nIndex) {
  switch (nIndex) {
    case COLOR_WINDOWTEXT:
      return RGB(0, 0, 0);
    case COLOR_MENU:
      return RGB(0xF0, 0xF0, 0xF0);
    default:
      return RGB(0xFF, 0xFF, 0xFF);
  }
}

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  // Only the system's arrow exists.
  if (hInstance || lpCursorName != IDC_ARROW) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(kArrowCursor);
}

HDC WINAPI GetDC(HWND hWnd) {
  if (!hWnd || !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto h = reinterpret_cast<HDC>(g.nNext++);
  g.dcs[h] = CDc{hWnd, false};
  RecordLocked(g, hWnd, Op("GetDC"));
  return h;
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hDC);
  if (it == g.dcs.end() || it->second.hwnd != hWnd || it->second.bPaint) {
    return 0;
  }
  g.dcs.erase(it);
  RecordLocked(g, hWnd, Op("ReleaseDC"));
  return 1;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  auto w = jvxwin::detail::Find(hWnd);
  if (!w || !lpPaint) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  {
    auto& st = jvxwin::detail::State();
    std::lock_guard<std::mutex> lk(st.lock);
    w->bInvalid = false;
  }
  *lpPaint = PAINTSTRUCT{};
  GetClientRect(hWnd, &lpPaint->rcPaint);
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto h = reinterpret_cast<HDC>(g.nNext++);
  g.dcs[h] = CDc{hWnd, true};
  auto rec = Op("BeginPaint");
  rec.rc = lpPaint->rcPaint;
  RecordLocked(g, hWnd, rec);
  lpPaint->hdc = h;
  return h;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (!lpPaint) {
    return FALSE;
  }
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(lpPaint->hdc);
  if (it == g.dcs.end() || it->second.hwnd != hWnd || !it->second.bPaint) {
    return FALSE;
  }
  g.dcs.erase(it);
  RecordLocked(g, hWnd, Op("EndPaint"));
  return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hdc);
  if (it == g.dcs.end() || !h) {
    return nullptr;
  }
  HGDIOBJ old = it->second.hFont ? it->second.hFont : GetStockObject(13 /* SYSTEM_FONT */);
  it->second.hFont = h;
  return old;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hdc);
  if (it == g.dcs.end() || (mode != TRANSPARENT && mode != OPAQUE)) {
    return 0;
  }
  const int old = it->second.nBkMode;
  it->second.nBkMode = mode;
  auto rec = Op("SetBkMode");
  rec.nValue = mode;
  RecordLocked(g, it->second.hwnd, rec);
  return old;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hdc);
  if (it == g.dcs.end()) {
    return 0xFFFFFFFFu;
  }
  const COLORREF old = it->second.crText;
  it->second.crText = color;
  return old;
}

HWND WINAPI WindowFromDC(HDC hDC) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hDC);
  return it == g.dcs.end() ? nullptr : it->second.hwnd;
}

}  // extern "C"

namespace jvxwin {

std::vector<DrawRecord> DrawingLog(HWND hWnd) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.logs.find(hWnd);
  return it == g.logs.end() ? std::vector<DrawRecord>{} : it->second;
}

void ClearDrawingLog(HWND hWnd) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  g.logs.erase(hWnd);
}

bool RecordDrawing(HDC hdc, const DrawRecord& rec) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hdc);
  if (it == g.dcs.end()) {
    return false;
  }
  RecordLocked(g, it->second.hwnd, rec);
  return true;
}

bool FontOf(HFONT h, LOGFONTW* out) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.fonts.find(h);
  if (it == g.fonts.end() || !out) {
    return false;
  }
  *out = it->second;
  return true;
}

}  // namespace jvxwin
