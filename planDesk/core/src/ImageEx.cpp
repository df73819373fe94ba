// The GIF animation: the resource read into a stream on movable memory, and the thread that
// draws frame after frame with the GIF's delays until it is told to end.

#include "ImageEx.h"

#include <common/AutoFunTrace.h>
#include <common/WLog.h>
#include <win/atlwin.h>
#include <win/memory.h>
#include <win/resource.h>

#include <cstring>
#include <mutex>

namespace {

// Copies a GIF resource into a stream that GDI+ decodes, then draws its frames on a window from a
// worker thread. StartAnimation sets the window and position before the thread is created, and
// Animate loops until its wait reports an exit. The worker and DrawCurrentFrame share the image's
// active frame, so both draw under m_frameLock. StopAnimation must finish before the window or the
// object goes.
std::mutex g_waitLock;
ImageEx::FrameWait g_fnFrameWait;

}  // namespace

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
  // CreateStreamOnHGlobal needs movable global memory, which a locked resource is not, so the
  // bytes are copied.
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
  // TRUE hands the memory to the stream, which frees it on its last release; only a failed call
  // leaves it to be freed here.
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
  // The size covers the PropertyItem header and the delays behind it. The item's value pointer
  // points into this same buffer, so the buffer must stay where it is once filled.
  const UINT nItem = GetPropertyItemSize(Gdiplus::PropertyTagFrameDelay);
  if (nItem > 0) {
    m_vecDelays.resize(nItem);
    GetPropertyItem(Gdiplus::PropertyTagFrameDelay, nItem,
                    reinterpret_cast<Gdiplus::PropertyItem*>(m_vecDelays.data()));
  }
}

ImageEx::~ImageEx() {
  CAutoFunTrace trace(u"ImageEx::~ImageEx");
  // The worker uses this object's members, so it is joined before any of them is released.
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
  // While a thread runs, a second call only changes the window and position.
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
  // A paused worker blocks on m_pause without a timeout; unless it is released first, it would not
  // see the exit signal and Join would hang.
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
  // The length is in bytes: 12 bytes hold three delays, so frame 3 gets 0.
  if (nFrame >= item->length / sizeof(uint32_t)) {
    return 0;
  }
  return static_cast<const uint32_t*>(item->value)[nFrame];
}

void ImageEx::DrawFrameLocked(HDC hdc) {
  Gdiplus::Graphics graphics(hdc);
  // The scale is a percentage in integer arithmetic: a width of 45 at 150 gives 67.
  graphics.DrawImage(this, m_pt.x, m_pt.y, static_cast<INT>(GetWidth()) * m_nScale / 100,
                     static_cast<INT>(GetHeight()) * m_nScale / 100);
}

void ImageEx::DrawCurrentFrame(HDC hdc) {
  CAutoFunTrace trace(u"ImageEx::DrawCurrentFrame");
  if (!m_bLoaded || !m_hWnd || !hdc) {
    return;
  }
  std::lock_guard<std::mutex> lk(m_frameLock);
  DrawFrameLocked(hdc);
}

uint32_t ImageEx::Animate() {
  m_nFramePosition = 0;
  for (;;) {
    m_pause.Lock();
    {
      std::lock_guard<std::mutex> lk(m_frameLock);
      if (HDC hdc = GetDC(m_hWnd)) {
        DrawFrameLocked(hdc);
        ReleaseDC(m_hWnd, hdc);
      }
      SelectActiveFrame(&Gdiplus::FrameDimensionTime, m_nFramePosition);
      m_nFramePosition = (m_nFramePosition + 1) % m_nFrameCount;
    }
    // GIF delays are in hundredths of a second: a stored 7 waits 70 ms.
    const uint32_t nMs = DelayOf(m_nFramePosition) * 10;
    FrameWait fn;
    {
      std::lock_guard<std::mutex> lk(g_waitLock);
      // The hook is copied under the lock and called outside it, so a hook that replaces itself
      // does not deadlock.
      fn = g_fnFrameWait;
    }
    // The default wait is on the exit event, so StopAnimation cuts a frame's delay short.
    if (fn ? fn(*this, nMs) : WaitForExit(nMs)) {
      return 0;
    }
  }
}
