// Memory device contexts, bitmaps and DIB sections, and the layered window's update: every call
// is recorded, no pixel is drawn.

#include <win/gdi.h>
#include <win/gdiplus.h>
#include <win/memory.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "jvxtest/PngFixture.h"
#include "jvxtest/TempDir.h"

namespace {

// The helpers are static and keep nothing between calls: a test destroys each window it gets from
// MakeWindow, and may alter the header Info32 returns before using it.
class MemoryDc : public jvxtest::PrefixTest {
 protected:
  // The class is registered on each call and the result is ignored, because creation finds the
  // class by name even when a repeated registration is refused. WS_POPUP gives a window without
  // frame or caption, so its rectangle is just the 300 by 200 asked for at 10,20.
  static HWND MakeWindow(DWORD dwExStyle) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"JvxLayeredTest";
    RegisterClassExW(&wc);
    return CreateWindowExW(dwExStyle, wc.lpszClassName, u"layered", WS_POPUP, 10, 20, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
  }
  // A positive cy describes rows stored bottom-up. A row of 32-bit pixels needs no padding, so the
  // bits are exactly cx * cy values; biSizeImage may stay 0 for BI_RGB.
  static BITMAPINFO Info32(LONG cx, LONG cy) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = cx;
    bmi.bmiHeader.biHeight = cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    return bmi;
  }
};

TEST_F(MemoryDc, DibSectionBitsAreZeroedAndWritable) {
  // Counted first and compared relatively, so bitmaps that were alive before this test do not
  // matter.
  const size_t nBefore = jvxwin::LiveBitmapCount();
  HDC hdc = CreateCompatibleDC(nullptr);
  ASSERT_NE(hdc, nullptr);
  BITMAPINFO bmi = Info32(4, 3);
  void* pBits = nullptr;
  HBITMAP hBitmap = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
  ASSERT_NE(hBitmap, nullptr);
  ASSERT_NE(pBits, nullptr);
  auto* pPixels = static_cast<uint32_t*>(pBits);
  // 4 by 3 pixels with no row padding: 12 values, the last at index 11.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(pPixels[i], 0u);
  }
  pPixels[11] = 0xFF00FF00u;  // a caller may write them
  SIZE size{};
  ASSERT_TRUE(jvxwin::BitmapInfo(hBitmap, &size, nullptr));
  EXPECT_EQ(size.cx, 4);
  EXPECT_EQ(size.cy, 3);
  EXPECT_EQ(jvxwin::LiveBitmapCount(), nBefore + 1);
  EXPECT_TRUE(DeleteObject(hBitmap));
  // The deleted handle must no longer be found, and the count must fall back to where it started.
  EXPECT_FALSE(jvxwin::BitmapInfo(hBitmap, nullptr, nullptr));
  EXPECT_EQ(jvxwin::LiveBitmapCount(), nBefore);
  EXPECT_TRUE(DeleteDC(hdc));
  EXPECT_FALSE(DeleteDC(hdc));
}

TEST_F(MemoryDc, OnlyThirtyTwoBitBottomUpRgbSections) {
  struct Case {
    WORD nBits;
    DWORD dwCompression;
    LONG cy;
  };
  // Each row breaks one condition and keeps the others: 24 bits, a compression other than BI_RGB,
  // a negative height (rows top-down), and no rows at all.
  for (const Case& c : {Case{24, BI_RGB, 3}, Case{32, 3 /* BI_BITFIELDS */, 3},
                        Case{32, BI_RGB, -3}, Case{32, BI_RGB, 0}}) {
    BITMAPINFO bmi = Info32(4, c.cy);
    bmi.bmiHeader.biBitCount = c.nBits;
    bmi.bmiHeader.biCompression = c.dwCompression;
    // Starts as a non-null value so the check after the call proves that a refused section clears
    // the caller's pointer, and does not merely leave it alone.
    void* pBits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0), nullptr);
    EXPECT_EQ(pBits, nullptr);
  }
  // With no header and nowhere to put the bits, the call must fail without touching either
  // pointer.
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST_F(MemoryDc, DrawingGoesToTheSelectedBitmap) {
  HWND hWnd = MakeWindow(0);
  HDC hdcWnd = GetDC(hWnd);
  HDC hdcMem = CreateCompatibleDC(hdcWnd);
  HBITMAP hBitmap = CreateCompatibleBitmap(hdcWnd, 50, 40);
  ASSERT_NE(hBitmap, nullptr);
  EXPECT_EQ(SelectObject(hdcWnd, hBitmap), nullptr);  // not into a window's context
  // The bitmap that was selected before is kept, because it has to go back into the context before
  // hBitmap is deleted.
  HGDIOBJ hOld = SelectObject(hdcMem, hBitmap);
  ASSERT_NE(hOld, nullptr);
  {
    // The scope ends the Graphics before the bitmap's records are read and before the context is
    // given another bitmap.
    Gdiplus::Graphics graphics(hdcMem);
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, 1, 2, 3));
    graphics.FillRectangle(&brush, 1, 2, 30, 20);
  }
  std::vector<jvxwin::DrawRecord> calls;
  ASSERT_TRUE(jvxwin::BitmapInfo(hBitmap, nullptr, &calls));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].strOp, "FillRectangle");
  // The record holds edges, not sizes: left 1 plus width 30 gives 31.
  EXPECT_EQ(calls[0].rc.right, 31);
  for (const auto& rec : jvxwin::DrawingLog(hWnd)) {
    EXPECT_NE(rec.strOp, "FillRectangle");  // nothing reached the window
  }
  EXPECT_EQ(SelectObject(hdcMem, hOld), hBitmap);
  DeleteObject(hBitmap);
  DeleteDC(hdcMem);
  EXPECT_FALSE(DeleteDC(hdcWnd));  // a window's context is released
  ReleaseDC(hWnd, hdcWnd);
  DestroyWindow(hWnd);
}

// A 60 by 20 picture named "bubble.png" for the log; null when it cannot be read.
std::unique_ptr<Gdiplus::Bitmap> MemoryDcBubbleImage() {
  const std::string png = jvxtest::MakePng(60, 20);
  // Moveable memory is known by a handle, so it must be locked to get an address to copy to and
  // unlocked again afterwards.
  HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, png.size());
  std::memcpy(GlobalLock(hMem), png.data(), png.size());
  GlobalUnlock(hMem);
  IStream* pStream = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last release; that is why nothing
  // here calls GlobalFree after this succeeds.
  if (CreateStreamOnHGlobal(hMem, TRUE, &pStream) != S_OK) {
    return nullptr;
  }
  auto pImage = std::make_unique<Gdiplus::Bitmap>(pStream);
  pStream->Release();
  // A constructor returns nothing, so a picture that could not be decoded shows only in the
  // status.
  if (pImage->GetLastStatus() != Gdiplus::Ok) {
    return nullptr;
  }
  pImage->SetNameForLog(u"bubble.png");
  return pImage;
}

// A bitmap of no image that an image is drawn over whole (a turned one with its turn) names that
// image, so a blit from it says which image it shows; a part drawn into it does not.
TEST_F(MemoryDc, ABitmapDrawnOverWithAnImageTakesItsOrigin) {
  std::unique_ptr<Gdiplus::Bitmap> pImage = MemoryDcBubbleImage();
  ASSERT_NE(pImage, nullptr);
  Gdiplus::Bitmap& image = *pImage;
  // The quarter turn makes the 60 by 20 image 20 by 60, which is the size both bitmaps below are
  // given.
  ASSERT_EQ(image.RotateFlip(Gdiplus::Rotate90FlipNone), Gdiplus::Ok);

  HDC hdcMem = CreateCompatibleDC(nullptr);
  HBITMAP hPart = CreateCompatibleBitmap(hdcMem, 20, 60);
  HBITMAP hWhole = CreateCompatibleBitmap(hdcMem, 20, 60);
  HGDIOBJ hOld = SelectObject(hdcMem, hPart);
  {
    Gdiplus::Graphics graphics(hdcMem);
    // Covers 10 of the 20 columns, so this bitmap must stay without an origin.
    graphics.DrawImage(&image, 0, 0, 10, 60);
  }
  SelectObject(hdcMem, hWhole);
  {
    Gdiplus::Graphics graphics(hdcMem);
    // Covers all of the 20 by 60 bitmap, so the image's name and its turn become the bitmap's
    // origin.
    graphics.DrawImage(&image, 0, 0, 20, 60);
  }
  SelectObject(hdcMem, hOld);
  EXPECT_EQ(jvxwin::BitmapOrigin(hPart), u"");
  EXPECT_EQ(jvxwin::BitmapOrigin(hWhole), u"bubble.png rotate 90");
  std::vector<jvxwin::DrawRecord> calls;
  ASSERT_TRUE(jvxwin::BitmapInfo(hWhole, nullptr, &calls));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].strText, u"rotate 90");
  DeleteObject(hPart);
  DeleteObject(hWhole);
  DeleteDC(hdcMem);
}

// A bitmap that holds its image scaled (drawn over whole at twice its size): a blit from it
// names the part it takes in the image's own pixels, so a picture shows the same part.
TEST_F(MemoryDc, ABlitFromAScaledImagesBitmapTakesThePartInTheImagesPixels) {
  std::unique_ptr<Gdiplus::Bitmap> pImage = MemoryDcBubbleImage();
  ASSERT_NE(pImage, nullptr);
  Gdiplus::Bitmap& image = *pImage;
  HDC hdcMem = CreateCompatibleDC(nullptr);
  // Twice the image's 60 by 20 in both directions, so one image pixel is two bitmap pixels.
  HBITMAP hScaled = CreateCompatibleBitmap(hdcMem, 120, 40);
  HGDIOBJ hOld = SelectObject(hdcMem, hScaled);
  {
    Gdiplus::Graphics graphics(hdcMem);
    graphics.DrawImage(&image, 0, 0, 120, 40);
  }
  ASSERT_EQ(jvxwin::BitmapOrigin(hScaled), u"bubble.png");
  HWND hWnd = MakeWindow(0);
  HDC hdcWnd = GetDC(hWnd);
  // Takes 40 by 20 bitmap pixels from 20,10. At a scale of two that is 20 by 10 image pixels from
  // 10,5, hence the source edges 10, 5, 30 and 15 below, while the target keeps its width of 40 in
  // window pixels.
  ASSERT_TRUE(BitBlt(hdcWnd, 0, 0, 40, 20, hdcMem, 20, 10, SRCCOPY));
  ReleaseDC(hWnd, hdcWnd);
  const std::vector<jvxwin::DrawRecord> log = jvxwin::DrawingLog(hWnd);
  // Searched by operation, so the test does not depend on what else the window's log holds or
  // where the blit stands in it.
  auto it = std::find_if(log.begin(), log.end(),
                         [](const jvxwin::DrawRecord& r) { return r.strOp == "BitBlt"; });
  ASSERT_NE(it, log.end());
  EXPECT_EQ(it->strImage, u"bubble.png");
  EXPECT_EQ(it->rc.right, 40);
  EXPECT_EQ(it->rcSource.left, 10);
  EXPECT_EQ(it->rcSource.top, 5);
  EXPECT_EQ(it->rcSource.right, 30);
  EXPECT_EQ(it->rcSource.bottom, 15);
  SelectObject(hdcMem, hOld);
  DeleteObject(hScaled);
  DeleteDC(hdcMem);
  DestroyWindow(hWnd);
}

TEST_F(MemoryDc, LayeredWindowTakesTheBitmapsPicture) {
  HWND hWnd = MakeWindow(WS_EX_LAYERED);
  HDC hdcMem = CreateCompatibleDC(nullptr);
  BITMAPINFO bmi = Info32(300, 200);
  // The address of the bits may be left out; this test fills the section through Graphics only.
  HBITMAP hBitmap = CreateDIBSection(hdcMem, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
  SelectObject(hdcMem, hBitmap);
  {
    Gdiplus::Graphics graphics(hdcMem);
    Gdiplus::SolidBrush brush(Gdiplus::Color(128, 0, 0, 0));
    graphics.FillRectangle(&brush, 0, 0, 300, 200);
  }
  POINT ptDst{10, 20};
  SIZE size{300, 200};
  POINT ptSrc{0, 0};
  // Two alphas apply together: 200 for the whole picture, and each pixel's own through
  // AC_SRC_ALPHA.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA};
  ASSERT_TRUE(
      UpdateLayeredWindow(hWnd, nullptr, &ptDst, &size, hdcMem, &ptSrc, 0, &blend, ULW_ALPHA));
  const std::vector<jvxwin::DrawRecord> log = jvxwin::DrawingLog(hWnd);
  // The update is logged first, followed by the drawing held by the bitmap it showed, so the
  // window's log tells what is on it.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].strOp, "UpdateLayeredWindow");
  EXPECT_EQ(log[0].rc.left, 10);
  // The rectangle is the target point plus the size: 20 + 200 = 220. The source point goes into
  // the text and the constant alpha into the value.
  EXPECT_EQ(log[0].rc.bottom, 220);
  EXPECT_EQ(log[0].strText, u"0,0");
  EXPECT_EQ(log[0].nValue, 200);
  EXPECT_EQ(log[1].strOp, "FillRectangle");
  // Only layered windows take it.
  HWND hPlain = MakeWindow(0);
  EXPECT_FALSE(
      UpdateLayeredWindow(hPlain, nullptr, &ptDst, &size, hdcMem, &ptSrc, 0, &blend, ULW_ALPHA));
  // The bitmap is still selected here, so the context goes first; a bitmap cannot be deleted while
  // a context holds it.
  DeleteDC(hdcMem);
  DeleteObject(hBitmap);
  DestroyWindow(hPlain);
  DestroyWindow(hWnd);
}

}  // namespace
