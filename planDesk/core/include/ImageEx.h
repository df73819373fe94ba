#pragma once
// An animated GIF of the resource library, played on a thread of its own that draws each frame
// on a window through its own device context.

#include <jvxkit/JvxSync.h>
#include <jvxkit/JvxThread.h>
#include <win/gdiplus.h>
#include <win/window.h>

#include <functional>
#include <mutex>
#include <vector>

class ImageEx : public Gdiplus::Image {
 public:
  // Loads the resource of the module's resource library and reads it as an image.
  ImageEx(const char16_t* szType, const char16_t* szResource);
  ~ImageEx() override;
  ImageEx(const ImageEx&) = delete;
  ImageEx& operator=(const ImageEx&) = delete;

  bool IsLoaded() const { return m_bLoaded; }
  bool IsAnimatedGIF() const { return m_nFrameCount > 1; }
  UINT GetFrameCountOfTime() const { return m_nFrameCount; }
  void SetScalePercent(int nPercent) { m_nScale = nPercent; }
  // Starts the thread (once) when the image is loaded and animated.
  void StartAnimation(HWND hWnd, POINT pt);
  void SetPaused(bool bPause);
  // Ends the thread and waits for it; the image stays readable.
  void StopAnimation();
  bool HasThread() const { return m_bThread; }
  // Draws the animation's selected frame (the one its next tick draws) where it draws its
  // frames: a window that paints over them shows a frame until the next tick.
  void DrawCurrentFrame(HDC hdc);
  // Where the frames are drawn, in the window's pixels, and their scale.
  POINT GetPosition() const { return m_pt; }
  int GetScalePercent() const { return m_nScale; }

  // The wait between two frames: true when the exit event came. Tests replace it to see the
  // waits the thread asks for without letting time pass (null: the real wait).
  using FrameWait = std::function<bool(ImageEx& image, uint32_t nMs)>;
  static void SetFrameWaitForTesting(FrameWait fn);
  bool WaitForExit(uint32_t nMs);

 private:
  class CAnimation : public Jvx::IThread {
   public:
    explicit CAnimation(ImageEx* pOwner) : m_pOwner(pOwner) {}
    uint32_t ThreadProc() override { return m_pOwner->Animate(); }

   private:
    ImageEx* m_pOwner;
  };
  uint32_t Animate();
  void DrawFrameLocked(HDC hdc);
  std::mutex m_frameLock;  // the active frame between the thread and the window's paint
  uint32_t DelayOf(UINT nFrame) const;

  IStream* m_pStream = nullptr;
  CAnimation m_animation{this};
  Jvx::CThread m_thread;
  bool m_bThread = false;
  Jvx::CState m_pause{true};  // signalled: running
  Jvx::CState m_exit{false};
  HMODULE m_hModule = nullptr;
  bool m_bLoaded = false;
  bool m_bPaused = false;
  UINT m_nFrameCount = 0;
  UINT m_nFramePosition = 0;
  std::vector<uint8_t> m_vecDelays;  // the frame-delay property item
  HWND m_hWnd = nullptr;
  POINT m_pt{0, 0};
  int m_nScale = 100;
};
