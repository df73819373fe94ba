// Resource pictures and their cache, observed through the drawing log of a memory context.

#include <zip.h>

#include "DialogTestSupport.h"
#include "dialogs/KPPicture.h"
#include "jvxtest/PngFixture.h"

namespace dialogtest {
namespace {

// A one-frame GIF89a of 8 x 8.
std::string OneFrameGif() {
  // Both literals hold zero bytes, so their lengths are passed to the string constructor; without
  // them the text would end at the first zero. The counts 19 and 16 have to change with the
  // literals.
  return std::string("GIF89a\x08\x00\x08\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19) +
         std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 16);
}

// The fixture packs its pictures into an archive, loads that as a resource module and selects a
// 400 x 300 bitmap into a memory context. Tests draw into the bitmap and read back what was
// recorded for it.
class Pictures : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The cache is one shared instance and some tests compare its exact size, so it has to start
    // empty.
    PictureCache::Instance().Clear();
    const std::filesystem::path path = m_dir.path() / "pictures.dll";
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    std::string strDamaged = jvxtest::MakePng(20, 20);
    // A PNG ends in a 12-byte IEND chunk. Cutting 20 bytes takes that chunk and the 8 bytes before
    // it, so the resource exists by name but is incomplete.
    strDamaged.resize(strDamaged.size() - 20);
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"KPIMGRES/STRIP.PNG", jvxtest::MakePng(100, 30)},
          {"KPIMGRES/GRID.PNG", jvxtest::MakePng(40, 44)},
          {"KPIMGRES/ONE.GIF", OneFrameGif()},
          {"KPIMGRES/DAMAGED.PNG", strDamaged}}) {
      zip_fileinfo info{};
      // Method and level 0 store the bytes uncompressed. An entry is named by resource type, slash
      // and resource name, and it has to be closed before the next one is opened.
      zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0);
      zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size()));
      zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    m_hPictures = LoadLibraryExW(jvxwin::Utf8ToUtf16(path.string()).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
    // A failure here skips the test body, but TearDown still runs and then finds the drawing
    // handles at their nullptr defaults.
    ASSERT_NE(m_hPictures, nullptr);
    m_hdc = CreateCompatibleDC(nullptr);
    m_hTarget = CreateCompatibleBitmap(m_hdc, 400, 300);
    // The previous bitmap is kept because GDI does not delete a bitmap that is selected into a
    // context; TearDown selects it back before deleting the target.
    m_hOld = SelectObject(m_hdc, m_hTarget);
  }
  void TearDown() override {
    SelectObject(m_hdc, m_hOld);
    DeleteObject(m_hTarget);
    DeleteDC(m_hdc);
    PictureCache::Instance().Clear();
    FreeLibrary(m_hPictures);
    DialogTest::TearDown();
  }
  // The blits drawn into the target so far.
  std::vector<jvxwin::DrawRecord> Blits() const {
    std::vector<jvxwin::DrawRecord> calls;
    jvxwin::BitmapInfo(m_hTarget, nullptr, &calls);
    std::vector<jvxwin::DrawRecord> blits;
    for (auto& rec : calls) {
      // GDI+ drawing of the same target is left out here. The records pile up over several draws,
      // so a test that draws three times finds the blits of all three.
      if (rec.strOp == "BitBlt" || rec.strOp == "StretchBlt" || rec.strOp == "AlphaBlend") {
        blits.push_back(rec);
      }
    }
    return blits;
  }
  // rcCorners is not a position but four sizes: the widths of the left and right corners and the
  // heights of the top and bottom ones.
  CKPPicture* Get(const char16_t* szName, int nStates = 1, RECT rcCorners = {0, 0, 0, 0}) {
    return PictureCache::Instance().GetPicture(m_hPictures, W(szName), nStates, rcCorners.left,
                                               rcCorners.top, rcCorners.right, rcCorners.bottom);
  }

  jvxtest::TempDir m_dir;
  HMODULE m_hPictures = nullptr;
  HDC m_hdc = nullptr;
  HBITMAP m_hTarget = nullptr;
  HGDIOBJ m_hOld = nullptr;
};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Pictures, NineGridKeepsTheCornersAndStretchesEdgesAndCentre) {
  // The source is 40 x 44, so the corners leave a centre from 11 to 40 - 12 = 28 across and from
  // 14 to 44 - 14 = 30 down. The inner rectangle below leaves the same distances in the
  // destination: 200 - 188 = 12 and 100 - 86 = 14.
  CKPPicture* p = Get(u"grid.png", 1, RECT{11, 14, 12, 14});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(
      p->DrawStateWithCorners(0, m_hdc, RECT{0, 0, 200, 100}, RECT{11, 14, 188, 86}, false, false));
  const auto blits = Blits();
  ASSERT_EQ(blits.size(), 9u);
  // Row by row: corners copied at their size, edges stretched one way, the centre both.
  const RECT kDest[9] = {{0, 0, 11, 14},   {11, 0, 188, 14},   {188, 0, 200, 14},
                         {0, 14, 11, 86},  {11, 14, 188, 86},  {188, 14, 200, 86},
                         {0, 86, 11, 100}, {11, 86, 188, 100}, {188, 86, 200, 100}};
  const RECT kSource[9] = {{0, 0, 11, 14},  {11, 0, 28, 14},  {28, 0, 40, 14},
                           {0, 14, 11, 30}, {11, 14, 28, 30}, {28, 14, 40, 30},
                           {0, 30, 11, 44}, {11, 30, 28, 44}, {28, 30, 40, 44}};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Same(blits[i].rc, kDest[i]));
    EXPECT_TRUE(Same(blits[i].rcSource, kSource[i]));
    EXPECT_EQ(blits[i].strOp, (i == 0 || i == 2 || i == 6 || i == 8) ? "BitBlt" : "StretchBlt");
    EXPECT_EQ(blits[i].strImage, u"grid.png");
  }
}

TEST_F(Pictures, NineGridDestinationCornersComeFromTheRectanglesAndSourceOnesFromThePicture) {
  // The picture's corners are 11,14,12,14; the rectangles ask for 5,6,7,8 in the destination.
  struct Case {
    // The first inner rectangle leaves 5, 6, 200 - 193 = 7 and 100 - 92 = 8. The one that lies
    // outside the outer rectangle gives the same sizes from -5, -6, 207 - 200 and 108 - 100, so
    // the distances count without their sign.
    bool bAlpha;
    RECT rcInner;
  };
  // An inner rectangle given the other way round measures the same distances.
  for (const Case& c : {Case{false, RECT{5, 6, 193, 92}}, Case{true, RECT{5, 6, 193, 92}},
                        Case{false, RECT{-5, -6, 207, 108}}}) {
    SCOPED_TRACE(std::to_string(c.bAlpha) + " " + std::to_string(c.rcInner.left));
    // Each case gets a new bitmap, because the records belong to the target and the nine blits of
    // the case before would be counted again. The old bitmap is selected out before it is deleted.
    SelectObject(m_hdc, m_hOld);
    DeleteObject(m_hTarget);
    m_hTarget = CreateCompatibleBitmap(m_hdc, 400, 300);
    m_hOld = SelectObject(m_hdc, m_hTarget);
    CKPPicture* p = Get(u"grid.png", 1, RECT{11, 14, 12, 14});
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(
        p->DrawStateWithCorners(0, m_hdc, RECT{0, 0, 200, 100}, c.rcInner, false, c.bAlpha));
    const auto blits = Blits();
    ASSERT_EQ(blits.size(), 9u);
    const RECT kDest[9] = {{0, 0, 5, 6},    {5, 0, 193, 6},    {193, 0, 200, 6},
                           {0, 6, 5, 92},   {5, 6, 193, 92},   {193, 6, 200, 92},
                           {0, 92, 5, 100}, {5, 92, 193, 100}, {193, 92, 200, 100}};
    // Copied corners take the destination's size from the picture's corner without scaling;
    // blended ones are the picture's whole corner scaled down.
    const RECT kCopied[4] = {{0, 0, 5, 6}, {28, 0, 35, 6}, {0, 30, 5, 38}, {28, 30, 35, 38}};
    // The top right corner shows the difference: it starts at 40 - 12 = 28 either way, but a copy
    // takes 7 pixels and ends at 35, while a blend takes the whole corner up to 40.
    const RECT kBlended[4] = {{0, 0, 11, 14}, {28, 0, 40, 14}, {0, 30, 11, 44}, {28, 30, 40, 44}};
    const RECT kStretched[9] = {
        {}, {11, 0, 28, 14},  {}, {0, 14, 11, 30}, {11, 14, 28, 30}, {28, 14, 40, 30},
        {}, {11, 30, 28, 44}, {}};
    for (int i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      const bool bCorner = i == 0 || i == 2 || i == 6 || i == 8;
      // The blit indexes 0, 2, 6 and 8 become 0 to 3 for the corner tables. Other indexes also
      // give 3, but they are looked up in kStretched instead, whose empty entries are the corners.
      const int nCorner = i == 0 ? 0 : i == 2 ? 1 : i == 6 ? 2 : 3;
      EXPECT_TRUE(Same(blits[i].rc, kDest[i]));
      EXPECT_TRUE(Same(blits[i].rcSource, !bCorner   ? kStretched[i]
                                          : c.bAlpha ? kBlended[nCorner]
                                                     : kCopied[nCorner]));
      EXPECT_EQ(blits[i].strOp, c.bAlpha ? "AlphaBlend" : bCorner ? "BitBlt" : "StretchBlt");
    }
  }
}

TEST_F(Pictures, HollowLeavesTheCentreAndAlphaBlendsEveryPart) {
  CKPPicture* p = Get(u"GRID.PNG", 1, RECT{11, 14, 12, 14});
  ASSERT_NE(p, nullptr);
  // DrawState takes no inner rectangle, so the destination corners are the picture's own: the
  // centre left out is 11, 14, 200 - 12, 100 - 14.
  ASSERT_TRUE(p->DrawState(0, m_hdc, RECT{0, 0, 200, 100}, true, true));
  const auto blits = Blits();
  ASSERT_EQ(blits.size(), 8u);
  for (const auto& b : blits) {
    EXPECT_EQ(b.strOp, "AlphaBlend");
    EXPECT_FALSE(Same(b.rc, RECT{11, 14, 188, 86}));
  }
}

TEST_F(Pictures, InnerEqualToOuterStretchesTheWholeState) {
  CKPPicture* p = Get(u"strip.png", 3, RECT{2, 2, 2, 2});
  ASSERT_NE(p, nullptr);
  const RECT rc{10, 10, 110, 40};
  // An inner rectangle equal to the outer one leaves corners of size 0, so the picture's own
  // 2-pixel corners play no part and one blit is enough.
  ASSERT_TRUE(p->DrawStateWithCorners(1, m_hdc, rc, rc, false, false));
  const auto blits = Blits();
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].strOp, "StretchBlt");
  EXPECT_TRUE(Same(blits[0].rc, rc));
  EXPECT_TRUE(Same(blits[0].rcSource, RECT{33, 0, 66, 30}));
}

TEST_F(Pictures, StatesOutsideTheCountDrawStateZero) {
  CKPPicture* p = Get(u"strip.png", 3);
  ASSERT_NE(p, nullptr);
  // 100 / 3 is rounded down to 33, so the last pixel column of the strip belongs to no state. The
  // valid states are 0 to 2, which makes 3 the first one too high.
  EXPECT_EQ(p->GetStateWidth(), 33);
  EXPECT_EQ(p->GetHeight(), 30);
  for (int nState : {-1, 3, 0}) {
    ASSERT_TRUE(p->DrawStateWithCorners(nState, m_hdc, RECT{0, 0, 50, 50}, RECT{0, 0, 50, 50},
                                        false, false));
  }
  const auto blits = Blits();
  ASSERT_EQ(blits.size(), 3u);
  for (const auto& b : blits) {
    EXPECT_TRUE(Same(b.rcSource, RECT{0, 0, 33, 30}));
  }
}

TEST_F(Pictures, TilesFromTheTopLeftAndCutsTheLastOnes) {
  CKPPicture* p = Get(u"strip.png", 2);  // states of 50 x 30
  ASSERT_NE(p, nullptr);
  // The width 120 is filled by 50 + 50 + 20 and the height 40 by 30 + 10. State 1 starts at 50 in
  // the strip, and a cut tile takes a smaller source instead of being scaled.
  ASSERT_TRUE(p->TileState(1, m_hdc, RECT{0, 0, 120, 40}, false));
  const auto blits = Blits();
  ASSERT_EQ(blits.size(), 6u);  // three columns, two rows
  EXPECT_TRUE(Same(blits[0].rc, RECT{0, 0, 50, 30}));
  EXPECT_TRUE(Same(blits[0].rcSource, RECT{50, 0, 100, 30}));
  EXPECT_TRUE(Same(blits[2].rc, RECT{100, 0, 120, 30}));  // cut to what remains
  EXPECT_TRUE(Same(blits[5].rc, RECT{100, 30, 120, 40}));
  EXPECT_TRUE(Same(blits[5].rcSource, RECT{50, 0, 70, 10}));
}

TEST_F(Pictures, TheCacheKeysByNameWithoutCaseAndKeepsItsFirstSettings) {
  CKPPicture* p = Get(u"Strip.png", 3, RECT{1, 2, 3, 4});
  ASSERT_NE(p, nullptr);
  // A hit returns the same object and ignores the state count and corners of the later call. Code
  // that needs other settings for the same name does not get them from the cache.
  EXPECT_EQ(Get(u"STRIP.PNG", 5, RECT{9, 9, 9, 9}), p);
  EXPECT_EQ(Get(u"strip.png"), p);
  EXPECT_EQ(p->GetStateCount(), 3);
  EXPECT_EQ(p->GetCorners().bottom, 4);
  EXPECT_EQ(PictureCache::Instance().Size(), 1u);
  EXPECT_EQ(Get(u""), nullptr);
}

TEST_F(Pictures, FailuresCacheNothingAndAOneFrameGifHasNoFrames) {
  EXPECT_EQ(Get(u"damaged.png"), nullptr);
  EXPECT_EQ(Get(u"missing.png"), nullptr);
  // A picture that fails to load leaves no null entry behind; the final size of 2 counts just the
  // two GIFs that loaded.
  EXPECT_EQ(PictureCache::Instance().Size(), 0u);
  CKPPicture* pGif = Get(u"one.gif");
  ASSERT_NE(pGif, nullptr);
  EXPECT_EQ(pGif->GetFrameCount(), 0);
  EXPECT_EQ(pGif->GetFrameDelay(), 0);
  pGif->SelectFrame(3);  // nothing to select
  // The package's animation has its frames and delays.
  CKPPicture* pWait = PictureCache::Instance().GetPicture(
      reinterpret_cast<HMODULE>(DuiLib::CPaintManagerUI::GetResourceDll()), W(u"waiting2.gif"), 1,
      0, 0, 0, 0);
  ASSERT_NE(pWait, nullptr);
  EXPECT_GE(pWait->GetFrameCount(), 2);
  pWait->SelectFrame(99);  // out of range: the first
  EXPECT_GT(pWait->GetFrameDelay(), 0);
  EXPECT_EQ(PictureCache::Instance().Size(), 2u);
}

TEST_F(Pictures, NoBitmapDrawsNothing) {
  // A picture made without the cache has no bitmap. Drawing and tiling report false, and the state
  // width is 0.
  CKPPicture empty;
  EXPECT_FALSE(empty.DrawState(0, m_hdc, RECT{0, 0, 10, 10}, false, false));
  EXPECT_FALSE(empty.TileState(0, m_hdc, RECT{0, 0, 10, 10}, false));
  EXPECT_EQ(empty.GetStateWidth(), 0);
  EXPECT_TRUE(Blits().empty());
}

}  // namespace
}  // namespace dialogtest

namespace dialogtest {
namespace {

// The GDI+ drawing of the target, by operation.
std::vector<jvxwin::DrawRecord> GdiplusCalls(HBITMAP hTarget, const char* szOp) {
  std::vector<jvxwin::DrawRecord> calls;
  jvxwin::BitmapInfo(hTarget, nullptr, &calls);
  // Like Blits, this reads the whole record of the target, so earlier draws of the same test are
  // still in the result.
  std::erase_if(calls, [&](const jvxwin::DrawRecord& r) { return r.strOp != szOp; });
  return calls;
}

TEST_F(Pictures, GdiplusNineGridKeepsTheCornersAndFlipsTheTiles) {
  // GRID.PNG is 40 x 44 with corners 11, 14, 12, 14.
  CKPPicture* p = Get(u"grid.png", 1, RECT{11, 14, 12, 14});
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->DrawStateGdiplus(0, m_hdc, RECT{0, 0, 200, 100}, false));
  const auto parts = GdiplusCalls(m_hTarget, "DrawImage");
  ASSERT_EQ(parts.size(), 9u);
  struct Part {
    RECT rcDest;
    RECT rcSource;
    int nWrap;
  };
  // GDI+ draws in another order than the blits: corners, top and bottom edges, side edges, then
  // the centre. nWrap is the wrap mode: 1 flips across, 2 down and 3 both ways, while corners have
  // -1 for none. The centre's source ends at 27, 29, one pixel before the 28, 30 where the far
  // edges start.
  const Part expected[] = {
      {{0, 0, 11, 14}, {0, 0, 11, 14}, -1},     {{188, 0, 200, 14}, {28, 0, 40, 14}, -1},
      {{0, 86, 11, 100}, {0, 30, 11, 44}, -1},  {{188, 86, 200, 100}, {28, 30, 40, 44}, -1},
      {{11, 0, 188, 14}, {11, 0, 28, 14}, 1},   {{11, 86, 188, 100}, {11, 30, 28, 44}, 1},
      {{0, 14, 11, 86}, {0, 14, 11, 30}, 2},    {{188, 14, 200, 86}, {28, 14, 40, 30}, 2},
      {{11, 14, 188, 86}, {11, 14, 27, 29}, 3},
  };
  for (size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Same(parts[i].rc, expected[i].rcDest));
    EXPECT_TRUE(Same(parts[i].rcSource, expected[i].rcSource));
    EXPECT_EQ(parts[i].nValue, expected[i].nWrap);
  }
  // Hollow: no centre.
  ASSERT_TRUE(p->DrawStateGdiplus(0, m_hdc, RECT{0, 0, 200, 100}, true));
  // The first call's nine parts are still recorded, so the hollow call adds eight to them.
  EXPECT_EQ(GdiplusCalls(m_hTarget, "DrawImage").size(), 9u + 8u);
}

TEST_F(Pictures, GdiplusWithoutCornersStretchesTheStateBicubic) {
  CKPPicture* p = Get(u"strip.png", 3);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->DrawStateGdiplus(2, m_hdc, RECT{5, 5, 105, 65}, false));
  const auto modes = GdiplusCalls(m_hTarget, "SetInterpolationMode");
  ASSERT_EQ(modes.size(), 1u);
  // 7 is InterpolationModeHighQualityBicubic in GDI+.
  EXPECT_EQ(modes[0].nValue, 7);
  const auto parts = GdiplusCalls(m_hTarget, "DrawImage");
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(Same(parts[0].rc, RECT{5, 5, 105, 65}));
  // State 2 starts at 2 x 33 = 66 and ends at 99, not at the strip's full width of 100.
  EXPECT_TRUE(Same(parts[0].rcSource, RECT{66, 0, 99, 30}));
  // An empty rectangle draws nothing.
  EXPECT_FALSE(p->DrawStateGdiplus(0, m_hdc, RECT{5, 5, 5, 65}, false));
}

TEST_F(Pictures, GdiplusTilingFillsWithTheStateAsATexture) {
  CKPPicture* p = Get(u"strip.png", 3);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->TileStateGdiplus(1, m_hdc, RECT{0, 0, 150, 70}));
  const auto fills = GdiplusCalls(m_hTarget, "FillTexture");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_TRUE(Same(fills[0].rc, RECT{0, 0, 150, 70}));
  // One tile is the 33 x 30 state, copied into an ARGB bitmap of its size.
  EXPECT_EQ(fills[0].strImage, u"argb 33x30");
  // The source is measured in the tile bitmap, so it starts at 0 although state 1 starts at 33 in
  // the strip.
  EXPECT_TRUE(Same(fills[0].rcSource, RECT{0, 0, 33, 30}));
  EXPECT_EQ(fills[0].nValue, Gdiplus::WrapModeTile);
}

TEST_F(Pictures, AResourceImageTurnsAndDrawsWhole) {
  ResourceImage image;
  EXPECT_FALSE(image.RotateFlip(Gdiplus::Rotate90FlipNone));  // nothing loaded
  EXPECT_FALSE(image.Draw(m_hdc, RECT{0, 0, 10, 10}, nullptr));
  ASSERT_TRUE(image.LoadFromResource(m_hPictures, u"STRIP.PNG", u"KPIMGRES"));
  // A quarter turn swaps the sides of the 100 x 30 strip, and the size methods report the turned
  // image.
  ASSERT_TRUE(image.RotateFlip(Gdiplus::Rotate90FlipNone));
  EXPECT_EQ(image.GetWidth(), 30u);
  EXPECT_EQ(image.GetHeight(), 100u);
  EXPECT_FALSE(image.Draw(nullptr, RECT{0, 0, 10, 10}, nullptr));
  // A rectangle without area takes the image's size; a scale of 150% makes pixels of it.
  DuiLib::CScalable scale;
  scale.SetScaleFactor(150);
  // The empty rectangle becomes 10, 20, 40, 120 with the turned size of 30 x 100. Times 1.5 that
  // is 15, 30, 60, 180, so the position is scaled as well as the size.
  ASSERT_TRUE(image.Draw(m_hdc, RECT{10, 20, 10, 20}, &scale));
  ASSERT_TRUE(image.Draw(m_hdc, RECT{0, 0, 40, 40}, nullptr));
  const auto draws = GdiplusCalls(m_hTarget, "DrawImage");
  // The two refused calls left no record. Without a scale the rectangle is used as given, and the
  // image is stretched to it without keeping its proportions.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_TRUE(Same(draws[0].rc, RECT{15, 30, 60, 180}));
  EXPECT_EQ(draws[0].strText, u"rotate 90");
  EXPECT_TRUE(Same(draws[1].rc, RECT{0, 0, 40, 40}));
}

}  // namespace
}  // namespace dialogtest
