// GDI of the stand-in: handles for device contexts, fonts and stock objects, and the drawing log
// of each window. No pixel is ever drawn: an image's own pixels, when known, go with the records
// that draw it.

#include <win/gdi.h>
#include <win/message.h>
#include <win/resource.h>
#include <win/window.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>

#include "GdiInternal.h"
#include "window/WindowState.h"

namespace {

// What SaveDC keeps of a context: its font, colours, background mode and clip.
struct CDcState {
  // These defaults are the state of a fresh context. A null hFont stands for the system font,
  // which SelectObject then reports as the old object.
  int nBkMode = OPAQUE;
  COLORREF crText = 0;
  HGDIOBJ hFont = nullptr;
  // While this is false, rcClip carries no meaning and the context is unclipped.
  bool bClip = false;
  RECT rcClip{};
};

// One open context of three kinds. A window context from GetDC ends in ReleaseDC, one from
// BeginPaint (bPaint) in EndPaint, and a memory context (bMemory, with a null hwnd) in DeleteDC;
// each of these calls refuses the other kinds.
struct CDc {
  HWND hwnd = nullptr;
  bool bPaint = false;
  CDcState st;
  bool bMemory = false;
  HBITMAP hBitmap = nullptr;  // a memory context's selected bitmap
  bool bOtherThread = false;  // a window's context got on a thread not the window's
  std::vector<CDcState> vecSaved;
};

struct CBitmap {
  SIZE size{0, 0};
  std::u16string strOrigin;    // the image it was made from
  jvxwin::ImagePng pPng;       // that image's pixels, when known
  // CreateDIBSection gives the caller a raw pointer into this vector, so it must not be resized
  // while the bitmap exists.
  std::vector<uint32_t> bits;  // a DIB section's pixels, zeroed
  // What was drawn through a memory context while this bitmap was selected. It belongs to the
  // bitmap, so it outlives that context and goes with DeleteObject.
  std::vector<jvxwin::DrawRecord> calls;
};

// The lock guards every member. Functions ending in Locked expect the caller to hold it, and it is
// not recursive, so they must not call the exported functions that take it.
struct CGdi {
  std::mutex lock;
  std::condition_variable drawn;  // a context of some thread drew on a window and let it go
  // Contexts, fonts and bitmaps all draw from this one counter, so a number is a key in at most
  // one of the maps. SelectObject and DeleteObject rely on that to tell the kinds apart.
  uintptr_t nNext = 0x6D000100;
  std::map<HDC, CDc> dcs;
  std::map<HFONT, LOGFONTW> fonts;
  // Grows with each record until ClearDrawingLog or ForgetWindowDrawing erases the window's entry.
  std::map<HWND, std::vector<jvxwin::DrawRecord>> logs;
  std::map<HBITMAP, CBitmap> bitmaps;
};

CGdi& Gdi() {
  static CGdi* g = new CGdi;  // outlives every static that may still release a context
  return *g;
}

// Stock and system handles sit in a range of their own, never handed out for new objects.
constexpr uintptr_t kStockBase = 0x6D000000;
constexpr uintptr_t kSysBrushBase = 0x6D000040;
constexpr uintptr_t kArrowCursor = 0x6D0000F0;
// The 1x1 bitmap every memory context starts with.
constexpr uintptr_t kDefaultBitmap = 0x6D000080;

// Covers 0x6D000000 to 0x6D0000FF, which takes in the system brushes, the arrow cursor and the
// default bitmap. The counter for new objects starts just above, at 0x6D000100.
bool IsStock(HGDIOBJ h) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  return v >= kStockBase && v < kStockBase + 0x100;
}

void RecordLocked(CGdi& g, HWND h, jvxwin::DrawRecord rec) {
  g.logs[h].push_back(std::move(rec));
}

// A call on a context: into its window's log, or into a memory context's bitmap.
bool RecordOnDcLocked(CGdi& g, HDC hdc, jvxwin::DrawRecord rec) {
  auto it = g.dcs.find(hdc);
  if (it == g.dcs.end()) {
    return false;
  }
  // The clip is stamped here from the context's present state, replacing whatever the caller put
  // in the record, so each record shows the clip that applied when it was made.
  rec.bClip = it->second.st.bClip;
  rec.rcClip = it->second.st.rcClip;
  if (it->second.bMemory) {
    auto bm = g.bitmaps.find(it->second.hBitmap);
    if (bm != g.bitmaps.end()) {
      // A bitmap of no image that an image is drawn over whole becomes that image's: a blit
      // from it then says which part of the image went where.
      const RECT& rc = rec.rc;
      // On a 100x50 bitmap only a DrawImage with the rectangle 0,0,100,50 counts as whole. The
      // origin must still be empty, so the first such image stays the origin whatever is drawn
      // later.
      if (bm->second.strOrigin.empty() && rec.strOp == "DrawImage" && !rec.strImage.empty() &&
          rc.left == 0 && rc.top == 0 && rc.right == bm->second.size.cx &&
          rc.bottom == bm->second.size.cy) {
        bm->second.strOrigin = rec.strImage;
        bm->second.pPng = rec.pPng;
        // A prefix test: with image "a" and text "rotate 90" the origin becomes "a rotate 90",
        // which keeps a turned copy apart from the plain image. This has to run before the record
        // is moved into calls below.
        if (rec.strText.rfind(u"rotate ", 0) == 0) {
          bm->second.strOrigin += u" " + rec.strText;
        }
      }
      bm->second.calls.push_back(std::move(rec));
    }
    // Also true when the context has no bitmap of its own selected: the drawing call succeeds and
    // its record is dropped.
    return true;
  }
  RecordLocked(g, it->second.hwnd, std::move(rec));
  return true;
}

// The open context of a handle; null (ERROR_INVALID_HANDLE) for any other.
CDc* OpenDcLocked(CGdi& g, HDC hdc) {
  auto it = g.dcs.find(hdc);
  if (it == g.dcs.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Map nodes do not move when other contexts come and go, but this one can be erased by another
  // thread, so the pointer is good only while the lock is held.
  return &it->second;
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
  // Only fonts are looked up. The handle is checked before pv, so an unknown handle gives 0 even
  // when the caller merely asks for the size.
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
  // Stock objects are shared and have no map entry: deleting one reports success and changes
  // nothing.
  if (IsStock(ho)) {
    return TRUE;
  }
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  // A context that still has the bitmap selected keeps the bare number. Later lookups of it fail,
  // and the context then behaves as if it held the default bitmap.
  if (g.bitmaps.erase(static_cast<HBITMAP>(ho))) {
    return TRUE;
  }
  return g.fonts.erase(static_cast<HFONT>(ho)) ? TRUE : FALSE;
}

HGDIOBJ WINAPI GetStockObject(int i) {
  if (i < 0 || i > 19) {
    return nullptr;
  }
  // The index is the offset from the base, so object 13 is 0x6D00000D and BrushColor can work back
  // from the handle. No lock is taken, which lets SelectObject call this while holding it.
  return reinterpret_cast<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(i));
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex > 30) {
    return nullptr;
  }
  // Index 5 becomes 0x6D000045. The limit of 30 must agree with the range that BrushColor accepts.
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
  // The window is queried before the drawing lock is taken, so that lock is never held across a
  // call into the window code.
  if (!hWnd || !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A context of a thread that is not the window's (an animation's) says so in its records.
  const bool bOtherThread = GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId();
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto h = reinterpret_cast<HDC>(g.nNext++);
  CDc& dc = g.dcs[h];
  dc.hwnd = hWnd;
  dc.bOtherThread = bOtherThread;
  auto rec = Op("GetDC");
  rec.nValue = bOtherThread ? 1 : 0;
  RecordLocked(g, hWnd, rec);
  return h;
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  CGdi& g = Gdi();
  {
    std::lock_guard<std::mutex> lk(g.lock);
    auto it = g.dcs.find(hDC);
    // Paint contexts are refused, as only EndPaint may close them. A wrong window leaves the
    // context open.
    if (it == g.dcs.end() || it->second.hwnd != hWnd || it->second.bPaint) {
      return 0;
    }
    auto rec = Op("ReleaseDC");
    // Read before the erase below destroys the entry. AwaitsThreadDrawingLocked looks for exactly
    // this record with the value 1.
    rec.nValue = it->second.bOtherThread ? 1 : 0;
    g.dcs.erase(it);
    RecordLocked(g, hWnd, rec);
  }
  // Signalled after the lock is released, so a thread in WaitForThreadDrawing can take it at once
  // and test the log again.
  g.drawn.notify_all();
  return 1;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  auto w = jvxwin::detail::Find(hWnd);
  if (!w || !lpPaint) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  {
    // The window state has a lock of its own. This scope gives it up before the drawing lock is
    // taken, so the two are not nested here.
    auto& st = jvxwin::detail::State();
    std::lock_guard<std::mutex> lk(st.lock);
    w->bInvalid = false;
  }
  *lpPaint = PAINTSTRUCT{};
  GetClientRect(hWnd, &lpPaint->rcPaint);
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto h = reinterpret_cast<HDC>(g.nNext++);
  CDc& dc = g.dcs[h];
  dc.hwnd = hWnd;
  dc.bPaint = true;
  // This record marks the paint in the log; AwaitsThreadDrawingLocked searches backwards for it.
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
  // The counterpart of the test in ReleaseDC: only a context from BeginPaint, and only with its
  // own window, is closed here.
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
  const bool bDefaultBitmap = reinterpret_cast<uintptr_t>(h) == kDefaultBitmap;
  // Bitmaps are recognised by their presence in the map or by the default handle. Any other handle
  // goes on to the font slot below.
  if (bDefaultBitmap || g.bitmaps.count(static_cast<HBITMAP>(h))) {
    if (!it->second.bMemory) {
      return nullptr;  // a bitmap goes only into a memory context
    }
    HBITMAP hOld = it->second.hBitmap;
    // The default bitmap is stored as null and reported as kDefaultBitmap, so the usual pattern of
    // selecting the old object back restores the first state.
    it->second.hBitmap = bDefaultBitmap ? nullptr : static_cast<HBITMAP>(h);
    return hOld ? static_cast<HGDIOBJ>(hOld) : reinterpret_cast<HGDIOBJ>(kDefaultBitmap);
  }
  HGDIOBJ old = it->second.st.hFont ? it->second.st.hFont : GetStockObject(13 /* SYSTEM_FONT */);
  it->second.st.hFont = h;
  return old;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hdc);
  if (it == g.dcs.end() || (mode != TRANSPARENT && mode != OPAQUE)) {
    return 0;
  }
  const int old = it->second.st.nBkMode;
  it->second.st.nBkMode = mode;
  // The change of mode is logged as well as stored; RecordOnDcLocked sends it to the window or to
  // the selected bitmap. Zero is free to mean failure, since neither mode has that value.
  auto rec = Op("SetBkMode");
  rec.nValue = mode;
  RecordOnDcLocked(g, hdc, rec);
  return old;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hdc);
  if (it == g.dcs.end()) {
    // This is CLR_INVALID. No real colour has the top byte set, so it cannot be mistaken for an
    // old colour.
    return 0xFFFFFFFFu;
  }
  const COLORREF old = it->second.st.crText;
  it->second.st.crText = color;
  return old;
}

COLORREF WINAPI GetTextColor(HDC hdc) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hdc);
  return it == g.dcs.end() ? 0xFFFFFFFFu : it->second.st.crText;
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  CDc* dc = OpenDcLocked(g, hdc);
  if (!dc) {
    return 0;
  }
  // A rectangle given the wrong way round collapses to an empty one at its left or top edge.
  RECT rc{left, top, std::max(left, right), std::max(top, bottom)};
  if (dc->st.bClip) {
    const RECT& c = dc->st.rcClip;
    rc = RECT{std::max(rc.left, c.left), std::max(rc.top, c.top), std::min(rc.right, c.right),
              std::min(rc.bottom, c.bottom)};
    // Rectangles that do not meet would come out inverted: 0 to 10 cut with 20 to 30 gives left 20
    // and right 10. Raising right to 20 leaves a proper empty clip, reported as NULLREGION.
    rc.right = std::max(rc.left, rc.right);
    rc.bottom = std::max(rc.top, rc.bottom);
  }
  dc->st.bClip = true;
  dc->st.rcClip = rc;
  return rc.left < rc.right && rc.top < rc.bottom ? SIMPLEREGION : NULLREGION;
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
  if (!lprect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  CGdi& g = Gdi();
  // Stays null when the box is settled under the lock, by a clip or a bitmap; only a window
  // context without a clip needs the query further down.
  HWND hwnd = nullptr;
  RECT rc{};
  {
    std::lock_guard<std::mutex> lk(g.lock);
    const CDc* dc = OpenDcLocked(g, hdc);
    if (!dc) {
      return 0;
    }
    if (dc->st.bClip) {
      rc = dc->st.rcClip;
    } else if (dc->bMemory) {
      auto bm = g.bitmaps.find(dc->hBitmap);
      // No entry means the default bitmap, which is 1x1.
      const SIZE sz = bm == g.bitmaps.end() ? SIZE{1, 1} : bm->second.size;
      rc = RECT{0, 0, sz.cx, sz.cy};
    } else {
      hwnd = dc->hwnd;
    }
  }
  // The window's client area, asked outside the lock of the drawing.
  if (hwnd && !GetClientRect(hwnd, &rc)) {
    return 0;
  }
  *lprect = rc;
  return rc.left < rc.right && rc.top < rc.bottom ? SIMPLEREGION : NULLREGION;
}

int WINAPI SaveDC(HDC hdc) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  CDc* dc = OpenDcLocked(g, hdc);
  if (!dc) {
    return 0;
  }
  // The window and the selected bitmap are not part of the saved state, so RestoreDC leaves them
  // as they are. The value returned is the level, counted from 1.
  dc->vecSaved.push_back(dc->st);
  return static_cast<int>(dc->vecSaved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  CDc* dc = OpenDcLocked(g, hdc);
  if (!dc) {
    return FALSE;
  }
  const int nCount = static_cast<int>(dc->vecSaved.size());
  // A negative number counts back from the newest level: with three saved, -1 gives 3 and -3 gives
  // 1. Zero is refused separately, since here it would merely look like level 0.
  const int n = nSavedDC < 0 ? nCount + 1 + nSavedDC : nSavedDC;
  if (nSavedDC == 0 || n < 1 || n > nCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  dc->st = dc->vecSaved[static_cast<size_t>(n - 1)];
  // The restored level and all above it are dropped: restoring level 2 of 3 leaves one saved
  // state.
  dc->vecSaved.resize(static_cast<size_t>(n - 1));
  return TRUE;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  // A null hdc is allowed. The check for an information context takes g_icLock inside the drawing
  // lock; code holding g_icLock must therefore never take the drawing lock, or two threads could
  // block each other.
  if (hdc && !g.dcs.count(hdc) && !jvxwin::gdi::IsInformationContext(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto h = reinterpret_cast<HDC>(g.nNext++);
  CDc dc;
  dc.bMemory = true;
  g.dcs[h] = dc;
  return h;
}

BOOL WINAPI DeleteDC(HDC hdc) {
  {
    CGdi& g = Gdi();
    std::lock_guard<std::mutex> lk(g.lock);
    auto it = g.dcs.find(hdc);
    if (it != g.dcs.end()) {
      if (!it->second.bMemory) {
        return FALSE;  // window contexts are released, not deleted
      }
      g.dcs.erase(it);
      return TRUE;
    }
  }
  // Not one of the drawing contexts, so it may come from CreateICW. The scope above has already
  // released the drawing lock.
  return jvxwin::gdi::ReleaseInformationContext(hdc) ? TRUE : FALSE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  // A window or memory context is required here, and null is not accepted. A width or height of 0
  // is allowed.
  if (!g.dcs.count(hdc) || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto h = reinterpret_cast<HBITMAP>(g.nNext++);
  CBitmap& bm = g.bitmaps[h];
  bm.size = SIZE{cx, cy};
  return h;
}

HBITMAP WINAPI CreateDIBSection(HDC hdc,
                                const BITMAPINFO* pbmi,
                                UINT usage,
                                void** ppvBits,
                                HANDLE hSection,
                                DWORD) {
  // Cleared before any check, so the caller finds null here after each kind of failure.
  if (ppvBits) {
    *ppvBits = nullptr;
  }
  // Only what the product makes: 32-bit BI_RGB, bottom-up, in memory.
  if (!pbmi || usage != DIB_RGB_COLORS || hSection || pbmi->bmiHeader.biBitCount != 32 ||
      pbmi->bmiHeader.biCompression != BI_RGB || pbmi->bmiHeader.biWidth <= 0 ||
      pbmi->bmiHeader.biHeight <= 0 || pbmi->bmiHeader.biWidth > 16384 ||
      pbmi->bmiHeader.biHeight > 16384) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  if (hdc && !g.dcs.count(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto h = reinterpret_cast<HBITMAP>(g.nNext++);
  CBitmap& bm = g.bitmaps[h];
  bm.size = SIZE{pbmi->bmiHeader.biWidth, pbmi->bmiHeader.biHeight};
  // One uint32_t for each pixel with no padding, as 32-bit rows are already DWORD aligned: 100x50
  // gives 5000 entries. The limit of 16384 a side caps this at 268435456 pixels, or 1 GiB.
  bm.bits.assign(static_cast<size_t>(bm.size.cx) * static_cast<size_t>(bm.size.cy), 0);
  if (ppvBits) {
    *ppvBits = bm.bits.data();
  }
  return h;
}

namespace {

// One blit: recorded on the destination with the source bitmap's origin.
BOOL Blit(const char* szOp, HDC hdcDest, RECT rcDest, HDC hdcSrc, RECT rcSrc, int nValue) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto src = g.dcs.find(hdcSrc);
  // Both contexts must be open, but the source need not hold a bitmap: a window context as source
  // gives a record without an image.
  if (src == g.dcs.end() || !g.dcs.count(hdcDest)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto rec = Op(szOp);
  rec.rc = rcDest;
  rec.rcSource = rcSrc;
  rec.nValue = nValue;
  auto bm = g.bitmaps.find(src->second.hBitmap);
  if (bm != g.bitmaps.end()) {
    rec.strImage = bm->second.strOrigin;
    rec.pPng = bm->second.pPng;
    // A bitmap holding its image at another size: the part taken in the image's own pixels.
    const SIZE szBitmap = bm->second.size;
    SIZE szPng{0, 0};
    // Scaling needs a readable image size and no zero on either side, since the bitmap's size is
    // the divisor below. With equal sizes the rectangle is already right.
    if (rec.pPng && jvxwin::PngSize(*rec.pPng, &szPng) && szPng.cx > 0 && szPng.cy > 0 &&
        szBitmap.cx > 0 && szBitmap.cy > 0 &&
        (szPng.cx != szBitmap.cx || szPng.cy != szBitmap.cy)) {
      // A 200x100 image held in a 100x50 bitmap turns the source 10,10,20,20 into 20,20,40,40. The
      // product is formed in 64 bits so that large coordinates do not overflow, and the division
      // drops fractions.
      auto x = [&](LONG n) { return static_cast<LONG>(int64_t{n} * szPng.cx / szBitmap.cx); };
      auto y = [&](LONG n) { return static_cast<LONG>(int64_t{n} * szPng.cy / szBitmap.cy); };
      rec.rcSource = RECT{x(rcSrc.left), y(rcSrc.top), x(rcSrc.right), y(rcSrc.bottom)};
    }
  }
  // When the destination is a memory context, the record joins its bitmap's calls. It does not
  // give that bitmap an origin, because only a DrawImage does.
  RecordOnDcLocked(g, hdcDest, rec);
  return TRUE;
}

}  // namespace

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  // The record keeps edges rather than sizes, hence the sums. The raster operation is only noted
  // in nValue and changes nothing else.
  return Blit("BitBlt", hdc, RECT{x, y, x + cx, y + cy}, hdcSrc, RECT{x1, y1, x1 + cx, y1 + cy},
              static_cast<int>(rop));
}

BOOL WINAPI StretchBlt(HDC hdcDest,
                       int xDest,
                       int yDest,
                       int wDest,
                       int hDest,
                       HDC hdcSrc,
                       int xSrc,
                       int ySrc,
                       int wSrc,
                       int hSrc,
                       DWORD rop) {
  return Blit("StretchBlt", hdcDest, RECT{xDest, yDest, xDest + wDest, yDest + hDest}, hdcSrc,
              RECT{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc}, static_cast<int>(rop));
}

BOOL WINAPI AlphaBlend(HDC hdcDest,
                       int xDest,
                       int yDest,
                       int wDest,
                       int hDest,
                       HDC hdcSrc,
                       int xSrc,
                       int ySrc,
                       int wSrc,
                       int hSrc,
                       BLENDFUNCTION ftn) {
  // Negative extents are refused here, while StretchBlt passes them on and records a rectangle
  // with its edges reversed.
  if (ftn.BlendOp != AC_SRC_OVER || wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The constant alpha goes above the low byte and the format into it: alpha 255 with format 1
  // gives 0xFF01, or 65281.
  return Blit("AlphaBlend", hdcDest, RECT{xDest, yDest, xDest + wDest, yDest + hDest}, hdcSrc,
              RECT{xSrc, ySrc, xSrc + wSrc, ySrc + hSrc},
              (ftn.SourceConstantAlpha << 8) | ftn.AlphaFormat);
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  if (!g.dcs.count(hdc) || mode < 1 || mode > 4) {
    return 0;
  }
  auto rec = Op("SetStretchBltMode");
  rec.nValue = mode;
  RecordOnDcLocked(g, hdc, rec);
  return 3;  // COLORONCOLOR, the default
}

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, POINT* lppt) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  if (!g.dcs.count(hdc)) {
    return FALSE;
  }
  if (lppt) {
    *lppt = POINT{0, 0};
  }
  auto rec = Op("SetBrushOrgEx");
  // The point is stored as an empty rectangle, with the same x and y in both corners.
  rec.rc = RECT{x, y, x, y};
  RecordOnDcLocked(g, hdc, rec);
  return TRUE;
}

BOOL WINAPI UpdateLayeredWindow(HWND hWnd,
                                HDC,
                                POINT* pptDst,
                                SIZE* psize,
                                HDC hdcSrc,
                                POINT* pptSrc,
                                COLORREF,
                                BLENDFUNCTION* pblend,
                                DWORD dwFlags) {
  // The window must carry WS_EX_LAYERED. Its style and rectangle are read before the drawing lock
  // is taken.
  if (!hWnd || !IsWindow(hWnd) ||
      !(static_cast<DWORD>(GetWindowLongPtrW(hWnd, GWL_EXSTYLE)) & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT rcWnd{};
  GetWindowRect(hWnd, &rcWnd);
  // A null position or size means the window keeps its present one, so the record always holds a
  // full rectangle in screen coordinates.
  const POINT pt = pptDst ? *pptDst : POINT{rcWnd.left, rcWnd.top};
  const SIZE sz = psize ? *psize : SIZE{rcWnd.right - rcWnd.left, rcWnd.bottom - rcWnd.top};
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  // A null source is allowed and gives a record with no picture after it; a handle that is given
  // must be open.
  auto src = hdcSrc ? g.dcs.find(hdcSrc) : g.dcs.end();
  if (hdcSrc && src == g.dcs.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto rec = Op("UpdateLayeredWindow");
  rec.rc = RECT{pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy};
  const POINT ptSrc = pptSrc ? *pptSrc : POINT{0, 0};
  // The source point is kept as text such as "12,-3". Digits, comma and minus are ASCII, so
  // widening the characters one by one is correct.
  const std::string strSrc = std::to_string(ptSrc.x) + "," + std::to_string(ptSrc.y);
  rec.strText.assign(strSrc.begin(), strSrc.end());
  // Without a blend function the window counts as fully opaque, 255.
  rec.nValue = pblend ? pblend->SourceConstantAlpha : 255;
  rec.nFrame = dwFlags;
  std::vector<jvxwin::DrawRecord> picture;
  if (src != g.dcs.end() && src->second.bMemory) {
    auto bm = g.bitmaps.find(src->second.hBitmap);
    if (bm != g.bitmaps.end()) {
      // A copy, so the bitmap keeps its calls and can be shown again by a later update.
      picture = bm->second.calls;
    }
  }
  // The window's picture is the bitmap's now: what it drew before is replaced.
  std::vector<jvxwin::DrawRecord>& log = g.logs[hWnd];
  log.push_back(rec);
  for (auto& r : picture) {
    log.push_back(std::move(r));
  }
  return TRUE;
}

HWND WINAPI WindowFromDC(HDC hDC) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.dcs.find(hDC);
  // Memory contexts have a null hwnd, so they give the same answer as an unknown handle.
  return it == g.dcs.end() ? nullptr : it->second.hwnd;
}

}  // extern "C"

namespace jvxwin {

bool BrushColor(HBRUSH h, uint32_t* pArgb) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  COLORREF c = 0;
  // WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH and BLACK_BRUSH; NULL_BRUSH fills nothing.
  static const COLORREF kStock[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64), RGB(0, 0, 0)};
  // The offset from the base is the index into kStock, so only the first five stock handles match.
  if (v >= kStockBase && v < kStockBase + std::size(kStock)) {
    c = kStock[v - kStockBase];
  } else if (v >= kSysBrushBase && v <= kSysBrushBase + 30) {
    // GetSysColor gives white for the indexes it does not name, so each system brush in range has
    // a colour. The result is then reordered, since a COLORREF keeps red in its low byte and ARGB
    // keeps blue there.
    c = GetSysColor(static_cast<int>(v - kSysBrushBase));
  } else {
    return false;
  }
  if (pArgb) {
    *pArgb = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  return true;
}

std::vector<DrawRecord> DrawingLog(HWND hWnd) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.logs.find(hWnd);
  // Returned as a copy taken under the lock, so the caller can walk it while other threads go on
  // drawing. A window without a log gives an empty list.
  return it == g.logs.end() ? std::vector<DrawRecord>{} : it->second;
}

void ClearDrawingLog(HWND hWnd) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  g.logs.erase(hWnd);
}

namespace {

// Whether a thread not the window's drew on it before its last paint and not since: the drawing
// the paint covered comes again only from that thread (an animation's next frame).
bool AwaitsThreadDrawingLocked(const CGdi& g, HWND hWnd) {
  auto it = g.logs.find(hWnd);
  if (it == g.logs.end()) {
    return false;
  }
  const std::vector<DrawRecord>& log = it->second;
  size_t nPaint = log.size();
  // Counts down without letting the unsigned index pass below 0: the test comes before the
  // decrement, so entry 0 is still visited and an empty log is skipped.
  for (size_t i = log.size(); i-- > 0;) {
    if (log[i].strOp == "BeginPaint") {
      nPaint = i;
      break;
    }
  }
  // nPaint still at the end means no paint was found, so nothing has been covered.
  if (nPaint == log.size()) {
    return false;
  }
  const auto byThread = [](const DrawRecord& r) { return r.strOp == "ReleaseDC" && r.nValue == 1; };
  // With a ReleaseDC of value 1 followed by BeginPaint and EndPaint the answer is true. Once the
  // other thread draws again, its new ReleaseDC stands after the paint and the answer turns false.
  return std::any_of(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(nPaint), byThread) &&
         std::none_of(log.begin() + static_cast<std::ptrdiff_t>(nPaint), log.end(), byThread);
}

}  // namespace

bool WaitForThreadDrawing(HWND hWnd, DWORD nTimeoutMs) {
  CGdi& g = Gdi();
  std::unique_lock<std::mutex> lk(g.lock);
  // The wait gives up the lock while it sleeps, so the other thread can record its drawing, and
  // holds it again for each test. It returns true at once when nothing is awaited, and false if
  // the time runs out first.
  return g.drawn.wait_for(lk, std::chrono::milliseconds(nTimeoutMs),
                          [&] { return !AwaitsThreadDrawingLocked(g, hWnd); });
}

namespace gdi {

void ForgetWindowDrawing(HWND hWnd) {
  CGdi& g = Gdi();
  {
    std::lock_guard<std::mutex> lk(g.lock);
    g.logs.erase(hWnd);
    // Contexts still open on the window go too, so a later ReleaseDC on one of them returns 0.
    // Memory contexts belong to no window and stay.
    std::erase_if(g.dcs,
                  [hWnd](const auto& dc) { return !dc.second.bMemory && dc.second.hwnd == hWnd; });
  }
  g.drawn.notify_all();  // a picture that waited for the window's drawing waits no more
}

}  // namespace gdi

bool RecordDrawing(HDC hdc, const DrawRecord& rec) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  // False means that the context is not open, in which case nothing was recorded.
  return RecordOnDcLocked(g, hdc, rec);
}

HBITMAP CreateImageBitmap(int cx, int cy, const std::u16string& strOrigin, ImagePng pPng) {
  if (cx < 0 || cy < 0) {
    return nullptr;
  }
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto h = reinterpret_cast<HBITMAP>(g.nNext++);
  CBitmap& bm = g.bitmaps[h];
  bm.size = SIZE{cx, cy};
  // With an origin set from the start, later drawing cannot replace it. The size may differ from
  // that of the pixels in pPng; Blit then converts the source rectangle.
  bm.strOrigin = strOrigin;
  bm.pPng = std::move(pPng);
  return h;
}

bool IsDrawingContext(HDC hdc) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  // Information contexts are kept elsewhere and give false here.
  return g.dcs.count(hdc) != 0;
}

bool BitmapInfo(HBITMAP h, SIZE* pSize, std::vector<DrawRecord>* pCalls) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.bitmaps.find(h);
  // Both outputs are optional, so passing null for each simply tests whether the bitmap exists.
  // The default bitmap has no entry and gives false.
  if (it == g.bitmaps.end()) {
    return false;
  }
  if (pSize) {
    *pSize = it->second.size;
  }
  if (pCalls) {
    *pCalls = it->second.calls;
  }
  return true;
}

std::u16string BitmapOrigin(HBITMAP h) {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  auto it = g.bitmaps.find(h);
  // Empty for an unknown handle as well as for a bitmap that has no image.
  return it == g.bitmaps.end() ? std::u16string() : it->second.strOrigin;
}

size_t LiveBitmapCount() {
  CGdi& g = Gdi();
  std::lock_guard<std::mutex> lk(g.lock);
  // Counts every kind of created bitmap, DIB sections included, until DeleteObject removes it. The
  // default bitmap is not among them.
  return g.bitmaps.size();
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
