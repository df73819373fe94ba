// The wait dialog's animation under ThreadSanitizer: its thread draws on a window while the
// user-interface thread reads the drawing log, pauses and resumes it, and ends it.

#include <gtest/gtest.h>
#include <win/atl.h>
#include <win/gdi.h>
#include <win/utf.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ImageEx.h"
#include "jvxtest/TempDir.h"

namespace {

class ImageExThread : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    m_hRes = LoadLibraryExW(jvxwin::Utf8ToUtf16(KOPRC_PACKAGE).c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, m_hRes);
    m_module.SetResourceInstance(m_hRes);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"JvxAnimationTarget";
    RegisterClassExW(&wc);
    m_hWnd = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 340, 170, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(nullptr, m_hWnd);
  }
  void TearDown() override {
    ImageEx::SetFrameWaitForTesting(nullptr);
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    FreeLibrary(m_hRes);
  }
  static size_t Images(HWND h) {
    size_t n = 0;
    for (const auto& r : jvxwin::DrawingLog(h)) {
      n += r.strOp == "DrawImage" ? 1 : 0;
    }
    return n;
  }
  // Waits (bounded) until the log holds n images.
  bool WaitForImages(size_t n) {
    for (int i = 0; i < 2000; ++i) {
      if (Images(m_hWnd) >= n) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  jvxwin::CComModule m_module;
  HMODULE m_hRes = nullptr;
  HWND m_hWnd = nullptr;
};

TEST_F(ImageExThread, DrawsWhileTheLogIsReadPausesAndIsJoined) {
  std::atomic<int> nWaits{0};
  // No real delays: the thread goes on at once, a short real wait keeps it from spinning.
  ImageEx::SetFrameWaitForTesting([&](ImageEx& image, uint32_t) {
    ++nWaits;
    return image.WaitForExit(1);
  });
  ImageEx image(u"KPIMGRES", u"WAITING2.GIF");
  ASSERT_TRUE(image.IsAnimatedGIF());
  image.SetScalePercent(150);
  image.StartAnimation(m_hWnd, POINT{195, 67});
  ASSERT_TRUE(image.HasThread());
  ASSERT_TRUE(WaitForImages(10));
  image.SetPaused(true);
  image.SetPaused(false);
  ASSERT_TRUE(WaitForImages(20));
  for (const auto& r : jvxwin::DrawingLog(m_hWnd)) {
    if (r.strOp == "DrawImage") {
      EXPECT_EQ(195 + 60, r.rc.right);  // 40 pixels at 150 %
      EXPECT_LT(r.nFrame, 8u);
    }
  }
  image.StopAnimation();
  EXPECT_FALSE(image.HasThread());
  const size_t nDrawn = Images(m_hWnd);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(nDrawn, Images(m_hWnd));  // nothing draws after the join
  EXPECT_GE(nWaits.load(), 19);
}

TEST_F(ImageExThread, AWindowThatGoesLeavesTheThreadDrawingNothingUntilItEnds) {
  ImageEx::SetFrameWaitForTesting([](ImageEx& image, uint32_t) { return image.WaitForExit(1); });
  ImageEx image(u"KPIMGRES", u"WAITING2.GIF");
  image.StartAnimation(m_hWnd, POINT{130, 45});
  ASSERT_TRUE(WaitForImages(3));
  DestroyWindow(m_hWnd);  // GetDC fails from now on; the thread keeps its pace
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  image.StopAnimation();
  EXPECT_FALSE(image.HasThread());
}

}  // namespace
