#pragma once
// The modal wait dialog every waiting request action is built on (template 300: text 301, the
// animation's place 302, Cancel 2), and ImageEx, which plays an animated GIF on a thread of its
// own. The dialog is its request's feedback object; its end code tells how the request went.

#include <jvxkit/JvxSync.h>
#include <jvxkit/JvxThread.h>
#include <win/atlwin.h>
#include <win/gdiplus.h>

#include <functional>
#include <vector>

#include "ToviService.h"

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

class CTickDlg : public jvxwin::CDialogImpl<CTickDlg>, public IToviServiceCallback {
 public:
  enum { IDD = 300 };
  enum : int { kTextId = 301, kImageId = 302, kTimerId = 101 };
  enum : UINT { kTimerMs = 10 };

  CTickDlg() = default;
  ~CTickDlg() override;

  JVX_BEGIN_MSG_MAP(CTickDlg)
  JVX_MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  JVX_MESSAGE_HANDLER(WM_PAINT, OnPaint)
  JVX_MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
  JVX_COMMAND_ID_HANDLER(IDOK, OnOk)
  JVX_COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
  JVX_MESSAGE_HANDLER(WM_TIMER, OnTimerDispatch)
  JVX_MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  JVX_END_MSG_MAP()

  void OnFinalMessage(HWND) override {}
  virtual LRESULT OnTimerDispatch(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  // Timer 101's tick; empty unless an action has something to do.
  virtual void OnTimer() {}
  virtual int Action(HWND hWndParent) = 0;

  int ShowModal(HWND hWndParent);
  void EndDialog(int nCode);

  // For tests: the animation (null without control 302) and the dialog's fonts.
  ImageEx* GetImage() const { return m_pImage; }
  HFONT GetTextFont() const { return m_hTextFont; }
  HFONT GetButtonFont() const { return m_hButtonFont; }

 protected:
  LRESULT OnInitDialog(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnCtlColorStatic(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnOk(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnCancel(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  ImageEx* m_pImage = nullptr;
  HWND m_hText = nullptr;
  HWND m_hCancel = nullptr;
  HFONT m_hTextFont = nullptr;
  HFONT m_hButtonFont = nullptr;
};
