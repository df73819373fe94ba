// GDI+ drawing records and the GIF reader on fixture GIFs of one and three frames.

#include <gtest/gtest.h>
#include <win/gdiplus.h>
#include <win/memory.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "jvxtest/PngFixture.h"
#include "jvxtest/TempDir.h"

namespace {

// A GIF89a of 1x1-pixel frames on a logical screen of nWidth x nHeight, one frame per delay
// (hundredths of a second).
std::string MakeGif(uint16_t nWidth, uint16_t nHeight, const std::vector<uint16_t>& delays) {
  // GIF stores its 16-bit numbers low byte first, whatever the byte order of the host.
  auto le16 = [](std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  std::string s = "GIF89a";
  le16(s, nWidth);
  le16(s, nHeight);
  // The length is given explicitly because the literal holds zero bytes, at which a plain
  // conversion to std::string would stop.
  s += std::string("\x80\x00\x00", 3);  // a global table of two colours
  s += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
  // Each frame adds 4 + 2 + 2 + 10 + 5 = 23 bytes, so with 19 bytes before the loop and one after
  // it a single-frame file has 43.
  for (uint16_t d : delays) {
    s += std::string("\x21\xF9\x04\x00", 4);  // graphic control: the delay
    le16(s, d);
    s += std::string("\x00\x00", 2);
    s += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // a 1x1 frame at 0,0
    s += std::string("\x02\x02\x44\x01\x00", 5);                       // clear, pixel 0, end
  }
  s.push_back(';');
  return s;
}

// Copies the bytes into movable global memory and wraps it in a stream. TRUE hands the memory to
// the stream, which frees it on its last Release, so the caller releases the stream and never
// touches the handle.
IStream* StreamOf(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  IStream* s = nullptr;
  EXPECT_EQ(S_OK, CreateStreamOnHGlobal(h, TRUE, &s));
  return s;
}

struct GifCase {
  const char* name;
  std::vector<uint16_t> delays;
};
// Makes GoogleTest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const GifCase& c) {
  return os << c.name;
}

class GifReader : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifReader, GivesFramesSizesAndDelays) {
  const auto& delays = GetParam().delays;
  IStream* stream = StreamOf(MakeGif(40, 30, delays));
  Gdiplus::Image image(stream);
  // The test gives up its reference before asking the image anything, so the image must not depend
  // on the caller keeping the stream.
  stream->Release();
  ASSERT_EQ(Gdiplus::Ok, image.GetLastStatus());
  // The size is that of the logical screen, 40 x 30, and not that of the 1x1 frames.
  EXPECT_EQ(40u, image.GetWidth());
  EXPECT_EQ(30u, image.GetHeight());
  ASSERT_EQ(1u, image.GetFrameDimensionsCount());
  GUID dim{};
  ASSERT_EQ(Gdiplus::Ok, image.GetFrameDimensionsList(&dim, 1));
  EXPECT_TRUE(IsEqualGUID(dim, Gdiplus::FrameDimensionTime));
  EXPECT_EQ(delays.size(), image.GetFrameCount(&dim));
  // A property is fetched in two steps: ask for the size, then pass a buffer of that size. It
  // covers the PropertyItem itself and the values behind it, which is why raw bytes are allocated
  // and cast.
  const UINT nSize = image.GetPropertyItemSize(Gdiplus::PropertyTagFrameDelay);
  ASSERT_GT(nSize, 0u);
  std::vector<uint8_t> buf(nSize);
  auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buf.data());
  ASSERT_EQ(Gdiplus::Ok, image.GetPropertyItem(Gdiplus::PropertyTagFrameDelay, nSize, item));
  // The file holds 16-bit delays but the property gives 32-bit ones, four bytes per frame: 12
  // bytes for the three-frame case.
  ASSERT_EQ(delays.size() * 4, item->length);
  for (size_t i = 0; i < delays.size(); ++i) {
    EXPECT_EQ(delays[i], static_cast<const uint32_t*>(item->value)[i]) << i;
  }
  // Even one byte less than the reported size is refused.
  EXPECT_EQ(Gdiplus::InvalidParameter,
            image.GetPropertyItem(Gdiplus::PropertyTagFrameDelay, nSize - 1, item));
  // Frames count from 0, so the last valid index is the count less one, and the count itself is
  // refused below.
  EXPECT_EQ(Gdiplus::Ok, image.SelectActiveFrame(&dim, static_cast<UINT>(delays.size() - 1)));
  EXPECT_EQ(delays.size() - 1, image.ActiveFrame());
  EXPECT_EQ(Gdiplus::InvalidParameter,
            image.SelectActiveFrame(&dim, static_cast<UINT>(delays.size())));
}

INSTANTIATE_TEST_SUITE_P(Fixtures,
                         GifReader,
                         ::testing::Values(GifCase{"oneFrame", {0}},
                                           GifCase{"threeFrames", {10, 25, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifReaderRefuses, BytesThatAreNoGif) {
  // A wrong signature, a right one that breaks off inside the header, and no bytes at all.
  // Afterwards the image must answer its queries with zero.
  for (const std::string& bytes :
       {std::string("PNG....."), std::string("GIF89a\x01"), std::string()}) {
    IStream* stream = StreamOf(bytes);
    Gdiplus::Image image(stream);
    stream->Release();
    EXPECT_NE(Gdiplus::Ok, image.GetLastStatus());
    EXPECT_EQ(0u, image.GetFrameDimensionsCount());
    EXPECT_EQ(0u, image.GetPropertyItemSize(Gdiplus::PropertyTagFrameDelay));
  }
}

TEST(PngReader, KeepsTheSizeOfAWholeImage) {
  IStream* stream = StreamOf(jvxtest::MakePng(100, 30));
  Gdiplus::Image image(stream);
  stream->Release();
  ASSERT_EQ(Gdiplus::Ok, image.GetLastStatus());
  EXPECT_EQ(100u, image.GetWidth());
  EXPECT_EQ(30u, image.GetHeight());
}

TEST(PngReader, RefusesADamagedImage) {
  std::string png = jvxtest::MakePng(20, 20);
  // A PNG ends with a 12-byte end chunk, so taking 20 bytes off also damages the chunk before it.
  const std::string strCut = png.substr(0, png.size() - 20);  // the data cut short
  std::string strFlipped = png;
  // XOR with a nonzero value is sure to change the byte, and the length stays the same, so only
  // the content can give the damage away.
  strFlipped[40] = static_cast<char>(strFlipped[40] ^ 0x5A);  // a byte of the data changed
  for (const std::string& bytes : {strCut, strFlipped}) {
    IStream* stream = StreamOf(bytes);
    Gdiplus::Image image(stream);
    stream->Release();
    EXPECT_NE(Gdiplus::Ok, image.GetLastStatus());
  }
}

class GdiplusDraw : public jvxtest::PrefixTest {};

TEST_F(GdiplusDraw, EachCallIsARecordOfTheWindowsLog) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"JvxGdiplusDraw";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  IStream* stream = StreamOf(MakeGif(40, 40, {10, 10, 10}));
  Gdiplus::Image image(stream);
  stream->Release();
  // The name is what identifies the image in the drawing record, as a stream brings no file name.
  image.SetNameForLog(u"FIXTURE.GIF");
  GUID dim = Gdiplus::FrameDimensionTime;
  image.SelectActiveFrame(&dim, 2);
  // Cleared before GetDC, so that call is logged too. The six records are GetDC, the four calls on
  // the Graphics and ReleaseDC, which is why the checks start at index 1.
  jvxwin::ClearDrawingLog(h);
  HDC dc = GetDC(h);
  {
    // The inner block ends the Graphics before its device context is released.
    Gdiplus::Graphics g(dc);
    ASSERT_EQ(Gdiplus::Ok, g.GetLastStatus());
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::SolidBrush white(Gdiplus::Color(255, 255, 255, 255));
    EXPECT_EQ(Gdiplus::Ok, g.FillRectangle(&white, 0, 0, 100, 50));
    Gdiplus::Pen line(Gdiplus::Color(255, 0xD3, 0xD3, 0xD3));
    EXPECT_EQ(Gdiplus::Ok, g.DrawLine(&line, 0, 14, 100, 14));
    EXPECT_EQ(Gdiplus::Ok, g.DrawImage(&image, 130, 45, 40, 40));
  }
  ReleaseDC(h, dc);
  const auto log = jvxwin::DrawingLog(h);
  ASSERT_EQ(6u, log.size());
  EXPECT_EQ("SetSmoothingMode", log[1].strOp);
  EXPECT_EQ("FillRectangle", log[2].strOp);
  EXPECT_EQ(0xFFFFFFFFu, log[2].nColor);
  EXPECT_EQ(100, log[2].rc.right);
  EXPECT_EQ("DrawLine", log[3].strOp);
  EXPECT_EQ(0xFFD3D3D3u, log[3].nColor);
  EXPECT_EQ(14, log[3].rc.bottom);
  EXPECT_EQ("DrawImage", log[4].strOp);
  EXPECT_EQ(u"FIXTURE.GIF", log[4].strImage);
  // The record keeps the frame that was active when the image was drawn, here the one chosen by
  // SelectActiveFrame.
  EXPECT_EQ(2u, log[4].nFrame);
  // 130 + 40 = 170, although the window is only 100 wide: the record holds the rectangle as
  // requested, without clipping.
  EXPECT_EQ(170, log[4].rc.right);
  // A context that is closed draws nothing.
  Gdiplus::Graphics closed(dc);
  EXPECT_NE(Gdiplus::Ok, closed.GetLastStatus());
  DestroyWindow(h);
}

// The size and the total turn expected after applying type to an image of 100 x 30.
struct TurnCase {
  Gdiplus::RotateFlipType type;
  UINT nWidth;
  UINT nHeight;
  int nDegrees;
};

TEST(ImageTurn, QuarterTurnsSwapTheSidesAndAddUp) {
  const TurnCase cases[] = {{Gdiplus::RotateNoneFlipNone, 100, 30, 0},
                            {Gdiplus::Rotate90FlipNone, 30, 100, 90},
                            {Gdiplus::Rotate180FlipNone, 100, 30, 180},
                            {Gdiplus::Rotate270FlipNone, 30, 100, 270}};
  for (const auto& c : cases) {
    IStream* stream = StreamOf(jvxtest::MakePng(100, 30));
    Gdiplus::Image image(stream);
    stream->Release();
    ASSERT_EQ(Gdiplus::Ok, image.RotateFlip(c.type));
    EXPECT_EQ(c.nWidth, image.GetWidth()) << c.nDegrees;
    EXPECT_EQ(c.nHeight, image.GetHeight()) << c.nDegrees;
    EXPECT_EQ(c.nDegrees, image.RotationForLog());
    // Another turn of 270 degrees adds up modulo a whole turn.
    ASSERT_EQ(Gdiplus::Ok, image.RotateFlip(Gdiplus::Rotate270FlipNone));
    // For the last case 270 + 270 = 540, which leaves 180.
    EXPECT_EQ((c.nDegrees + 270) % 360, image.RotationForLog());
  }
  IStream* stream = StreamOf(jvxtest::MakePng(10, 10));
  Gdiplus::Image image(stream);
  stream->Release();
  // The rotate and flip values run from 0 to 7, so 9 is out of range.
  EXPECT_EQ(Gdiplus::InvalidParameter, image.RotateFlip(static_cast<Gdiplus::RotateFlipType>(9)));
}

TEST_F(GdiplusDraw, SourcePartsWithWrapModesAndInterpolation) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"JvxGdiplusParts";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(nullptr, h);
  IStream* stream = StreamOf(jvxtest::MakePng(150, 60));
  Gdiplus::Image image(stream);
  stream->Release();
  image.SetNameForLog(u"POPUP.PNG");
  ASSERT_EQ(Gdiplus::Ok, image.RotateFlip(Gdiplus::Rotate180FlipNone));
  HDC dc = GetDC(h);
  // Cleared after GetDC this time, so the log begins with the first call on the Graphics.
  jvxwin::ClearDrawingLog(h);
  {
    Gdiplus::Graphics g(dc);
    EXPECT_EQ(Gdiplus::Ok, g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic));
    // The highest mode is 7. The refused call leaves no record, as log[1] is already the first
    // image.
    EXPECT_EQ(Gdiplus::InvalidParameter,
              g.SetInterpolationMode(static_cast<Gdiplus::InterpolationMode>(8)));
    for (Gdiplus::WrapMode wrap :
         {Gdiplus::WrapModeTileFlipX, Gdiplus::WrapModeTileFlipY, Gdiplus::WrapModeTileFlipXY}) {
      Gdiplus::ImageAttributes attr;
      ASSERT_EQ(Gdiplus::Ok, attr.SetWrapMode(wrap));
      // Takes the last 25 columns of the 150-pixel image, from x = 125, and draws them at their
      // own size.
      EXPECT_EQ(Gdiplus::Ok, g.DrawImage(&image, Gdiplus::Rect(10, 20, 25, 60), 125, 0, 25, 60,
                                         Gdiplus::UnitPixel, &attr));
    }
    EXPECT_EQ(Gdiplus::Ok,
              g.DrawImage(&image, Gdiplus::Rect(0, 0, 5, 5), 0, 0, 5, 5, Gdiplus::UnitPixel));
    // Only pixels are known; nothing is recorded for another unit.
    EXPECT_EQ(Gdiplus::InvalidParameter,
              g.DrawImage(&image, Gdiplus::Rect(0, 0, 5, 5), 0, 0, 5, 5, Gdiplus::UnitWorld));
    // Wrap modes run from 0 to 4, so 7 is refused.
    Gdiplus::ImageAttributes bad;
    EXPECT_EQ(Gdiplus::InvalidParameter, bad.SetWrapMode(static_cast<Gdiplus::WrapMode>(7)));
  }
  ReleaseDC(h, dc);
  const auto log = jvxwin::DrawingLog(h);
  ASSERT_EQ(6u, log.size());  // the mode, four images, ReleaseDC
  EXPECT_EQ("SetInterpolationMode", log[0].strOp);
  EXPECT_EQ(7, log[0].nValue);
  // The three flip modes have the values 1, 2 and 3 and were drawn in that order, hence i + 1.
  // Both rectangles are kept as edges and not as sizes: the source ends at 125 + 25 = 150, the
  // target at 10 + 25 = 35 and 20 + 60 = 80.
  for (int i = 0; i < 3; ++i) {
    const auto& r = log[1 + i];
    EXPECT_EQ("DrawImage", r.strOp);
    EXPECT_EQ(u"POPUP.PNG", r.strImage);
    EXPECT_EQ(i + 1, r.nValue);
    EXPECT_EQ(125, r.rcSource.left);
    EXPECT_EQ(150, r.rcSource.right);
    EXPECT_EQ(60, r.rcSource.bottom);
    EXPECT_EQ(35, r.rc.right);
    EXPECT_EQ(80, r.rc.bottom);
    // The turn is noted next to the name, which itself stays unchanged.
    EXPECT_EQ(u"rotate 180", r.strText);
  }
  // Drawn without attributes: -1 marks that no wrap mode was given, since 0 is itself a valid
  // mode.
  EXPECT_EQ(-1, log[4].nValue);
  EXPECT_EQ("ReleaseDC", log[5].strOp);
  DestroyWindow(h);
}

TEST(ImageTurn, TheBitmapOfATurnedImageNamesTheTurn) {
  // An unturned image gives its plain name as the origin; a turned one has the angle appended.
  for (const auto& [type, origin] :
       {std::pair{Gdiplus::RotateNoneFlipNone, std::u16string(u"POPUP.PNG")},
        std::pair{Gdiplus::Rotate270FlipNone, std::u16string(u"POPUP.PNG rotate 270")}}) {
    IStream* stream = StreamOf(jvxtest::MakePng(150, 60));
    Gdiplus::Bitmap bitmap(stream);
    stream->Release();
    bitmap.SetNameForLog(u"POPUP.PNG");
    ASSERT_EQ(Gdiplus::Ok, bitmap.RotateFlip(type));
    HBITMAP h = nullptr;
    ASSERT_EQ(Gdiplus::Ok, bitmap.GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &h));
    SIZE sz{};
    ASSERT_TRUE(jvxwin::BitmapInfo(h, &sz, nullptr));
    EXPECT_EQ(origin, jvxwin::BitmapOrigin(h));
    // A turn of 270 degrees swaps the sides of 150 x 60, so the width becomes 60.
    EXPECT_EQ(type == Gdiplus::Rotate270FlipNone ? 60 : 150, sz.cx);
    // GetHBITMAP makes a bitmap that belongs to the caller, so each pass deletes its own.
    DeleteObject(h);
  }
}

}  // namespace

namespace {

TEST(ArgbBitmap, IsDrawnIntoAndRefusesABadSizeOrFormat) {
  Gdiplus::Bitmap bitmap(33, 30, Gdiplus::PixelFormat32bppARGB);
  ASSERT_EQ(Gdiplus::Ok, bitmap.GetLastStatus());
  EXPECT_EQ(33u, bitmap.GetWidth());
  EXPECT_EQ(30u, bitmap.GetHeight());
  // A bitmap made in memory gets a name built from its size until another one is set.
  EXPECT_EQ(bitmap.NameForLog(), u"argb 33x30");
  IStream* stream = StreamOf(jvxtest::MakePng(100, 30));
  Gdiplus::Bitmap source(stream);
  stream->Release();
  source.SetNameForLog(u"strip.png");
  {
    Gdiplus::Graphics graphics(&bitmap);
    ASSERT_EQ(Gdiplus::Ok, graphics.GetLastStatus());
    // Copies the second 33-pixel cell of the strip, x from 33 to 66, over the whole bitmap.
    EXPECT_EQ(Gdiplus::Ok, graphics.DrawImage(&source, Gdiplus::Rect(0, 0, 33, 30), 33, 0, 33, 30,
                                              Gdiplus::UnitPixel));
  }
  // Drawing into a bitmap is recorded on the bitmap itself, so no window is needed.
  ASSERT_EQ(bitmap.CallsForLog().size(), 1u);
  EXPECT_EQ(bitmap.CallsForLog()[0].strImage, u"strip.png");
  EXPECT_EQ(bitmap.CallsForLog()[0].rcSource.left, 33);
  // A zero width, a negative height and a format that is not accepted. Each failure must also
  // carry over to a Graphics made on the bad bitmap.
  for (const auto& [cx, cy, format] :
       {std::tuple<INT, INT, Gdiplus::PixelFormat>{0, 10, Gdiplus::PixelFormat32bppARGB},
        {10, -1, Gdiplus::PixelFormat32bppARGB},
        {10, 10, 0x00021808}}) {
    Gdiplus::Bitmap bad(cx, cy, format);
    EXPECT_EQ(Gdiplus::InvalidParameter, bad.GetLastStatus());
    Gdiplus::Graphics graphics(&bad);
    EXPECT_EQ(Gdiplus::InvalidParameter, graphics.GetLastStatus());
  }
}

TEST(TextureBrush, FillsWithItsImageAndWrapMode) {
  HDC hdc = CreateCompatibleDC(nullptr);
  HBITMAP hTarget = CreateCompatibleBitmap(hdc, 200, 100);
  // A memory context draws into its selected bitmap, so the calls end up in the record of hTarget.
  // The previous object is kept to be put back at the end.
  HGDIOBJ hOld = SelectObject(hdc, hTarget);
  Gdiplus::Bitmap tile(20, 10, Gdiplus::PixelFormat32bppARGB);
  {
    Gdiplus::TextureBrush brush(&tile, Gdiplus::WrapModeTileFlipXY);
    ASSERT_EQ(Gdiplus::Ok, brush.GetLastStatus());
    Gdiplus::Graphics graphics(hdc);
    EXPECT_EQ(Gdiplus::Ok, graphics.FillRectangle(&brush, 5, 5, 150, 70));
  }
  std::vector<jvxwin::DrawRecord> calls;
  ASSERT_TRUE(jvxwin::BitmapInfo(hTarget, nullptr, &calls));
  ASSERT_EQ(calls.size(), 1u);
  // A fill with a texture is logged under an operation of its own, although it goes through
  // FillRectangle.
  EXPECT_EQ(calls[0].strOp, "FillTexture");
  EXPECT_EQ(calls[0].strImage, u"argb 20x10");
  EXPECT_EQ(calls[0].nValue, Gdiplus::WrapModeTileFlipXY);
  // 5 + 150 = 155 is the right edge of the area filled, while the source is the whole tile, 20
  // wide, however often it repeats.
  EXPECT_EQ(calls[0].rc.right, 155);
  EXPECT_EQ(calls[0].rcSource.right, 20);
  Gdiplus::Bitmap bad(0, 0, Gdiplus::PixelFormat32bppARGB);
  // A brush takes over the failure of a bad bitmap, and a null image is refused in the same way.
  EXPECT_EQ(Gdiplus::InvalidParameter, Gdiplus::TextureBrush(&bad).GetLastStatus());
  EXPECT_EQ(Gdiplus::InvalidParameter, Gdiplus::TextureBrush(nullptr).GetLastStatus());
  // A bitmap cannot be deleted properly while it is selected into a context, so the old one goes
  // back first.
  SelectObject(hdc, hOld);
  DeleteObject(hTarget);
  DeleteDC(hdc);
}

}  // namespace
