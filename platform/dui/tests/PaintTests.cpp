// The paint pass: WM_PAINT paints the visible tree into the window's drawing log, containers
// keep their children inside, and the render engine records what it is given.

#include <UIlib.h>
#include <win/gdi.h>
#include <win/gdiplus.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ReferenceText.h"
#include "TestWindow.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Layout.h"

namespace duitest {
namespace {

// With an inset of 10 the inner rectangle runs from 10 to 90 downwards. lb_a takes 10 to 30, the
// hidden label takes no room, lb_wide 30 to 50, lb_long 50 to 250, and lb_after starts at 250,
// well below the inside. lb_wide is 400 wide in an inner width of 180, so it reaches past the
// right side.
inline const char16_t* kPaintLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root" inset="10,10,10,10" bkcolor="#FF102030">
    <Label name="lb_a" text="Alpha" height="20" textcolor="#FF00FF00" bordersize="2" bordercolor="#FFFF0000"/>
    <Label name="lb_hidden" text="Hidden" height="20" visible="false"/>
    <Label name="lb_wide" text="Wide" height="20" width="400" bkcolor="#FF0000FF"/>
    <Label name="lb_long" text="Long" height="200"/>
    <Label name="lb_after" text="After" height="20"/>
  </VerticalLayout>
</Window>)";

class PaintTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
    // Fixes the size the expected numbers are based on. The layout is then brought up to date,
    // because some tests read positions before they paint.
    SetWindowPos(m_hWnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
    m_wnd.m_pm.UpdateLayout();
    jvxwin::ClearDrawingLog(m_hWnd);
  }
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    DuiTest::TearDown();
  }
  // Clearing first makes the result hold one paint pass and nothing from before. The message is
  // sent, not posted, so the painting is finished when the log is read.
  std::vector<jvxwin::DrawRecord> Paint() {
    jvxwin::ClearDrawingLog(m_hWnd);
    SendMessageW(m_hWnd, WM_PAINT, 0, 0);
    return jvxwin::DrawingLog(m_hWnd);
  }
  // Picks the records of one operation in drawing order. The pointers lead into the log passed in,
  // so the caller has to keep that vector alive in a variable while using them.
  static std::vector<const jvxwin::DrawRecord*> Of(const std::vector<jvxwin::DrawRecord>& log,
                                                   const std::string& op) {
    std::vector<const jvxwin::DrawRecord*> v;
    for (const auto& r : log) {
      if (r.strOp == op) {
        v.push_back(&r);
      }
    }
    return v;
  }
  // Finds the first text record whose whole text matches, or null when that text was not drawn,
  // which tests use to prove absence. The pointer is valid as long as the log is.
  const jvxwin::DrawRecord* TextRecord(const std::vector<jvxwin::DrawRecord>& log,
                                       const std::u16string& text) {
    for (const auto& r : log) {
      if (r.strOp == "DrawText" && r.strText == text) {
        return &r;
      }
    }
    return nullptr;
  }

  CTestWindow m_wnd{u"JvxDuiPaintWnd", kPaintLayout};
  HWND m_hWnd = nullptr;
};

TEST_F(PaintTest, PaintIsBracketedAndGivesItsContextOnlyWhilePainting) {
  const auto log = Paint();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.front().strOp, "BeginPaint");
  EXPECT_EQ(log.back().strOp, "EndPaint");
  // Outside a paint the manager hands out the window's own context, which draws into its log.
  HDC hdc = m_wnd.m_pm.GetPaintDC();
  ASSERT_NE(hdc, nullptr);
  EXPECT_EQ(WindowFromDC(hdc), m_hWnd);
  // Asking again gives the same context, so callers do not pile up new ones.
  EXPECT_EQ(m_wnd.m_pm.GetPaintDC(), hdc);
}

TEST_F(PaintTest, BackgroundTextAndBorderOfTheVisibleTree) {
  const auto log = Paint();
  const auto fills = Of(log, "FillRectangle");
  ASSERT_FALSE(fills.empty());
  // The root's background comes first, over its whole position.
  EXPECT_EQ(fills[0]->nColor, 0xFF102030u);
  EXPECT_EQ(fills[0]->rc.left, 0);
  EXPECT_EQ(fills[0]->rc.right, m_wnd.m_pm.GetRoot()->GetPos().right);

  const jvxwin::DrawRecord* alpha = TextRecord(log, u"Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->nColor, 0xFF00FF00u);
  EXPECT_EQ(alpha->strFont, u"Segoe UI");
  EXPECT_EQ(alpha->nFontHeight, 12);
  // A hidden control paints nothing; one entirely below the window's paint area neither.
  EXPECT_EQ(TextRecord(log, u"Hidden"), nullptr);

  // The border: four lines of width 2 inside the label.
  const RECT rcA = m_wnd.m_pm.FindControl(_T("lb_a"))->GetPos();
  // lb_a is the one control in the layout with a border, so its four sides are all the lines of
  // the paint.
  const auto lines = Of(log, "DrawLine");
  ASSERT_EQ(lines.size(), 4u);
  for (const auto* l : lines) {
    EXPECT_EQ(l->nColor, 0xFFFF0000u);
    EXPECT_EQ(l->nValue, 2);
    // A line may be recorded in either direction, so its ends are ordered before comparing. The
    // right and bottom edges of a RECT lie outside it, hence "less than" on those two sides.
    EXPECT_GE(std::min(l->rc.left, l->rc.right), rcA.left);
    EXPECT_LT(std::max(l->rc.left, l->rc.right), rcA.right);
    EXPECT_GE(std::min(l->rc.top, l->rc.bottom), rcA.top);
    EXPECT_LT(std::max(l->rc.top, l->rc.bottom), rcA.bottom);
  }
  // Text comes before the border of the same control.
  const auto itText =
      std::find_if(log.begin(), log.end(), [](const auto& r) { return r.strText == u"Alpha"; });
  const auto itLine =
      std::find_if(log.begin(), log.end(), [](const auto& r) { return r.strOp == "DrawLine"; });
  // Compares places in the log: the later record is painted on top.
  EXPECT_LT(itText - log.begin(), itLine - log.begin());
}

TEST_F(PaintTest, ChildrenOutsideTheInnerRectangleAreNotPainted) {
  // The position is checked before the paint, so a missing text really comes from lying outside
  // and not from a layout that has changed.
  CControlUI* after = m_wnd.m_pm.FindControl(_T("lb_after"));
  ASSERT_NE(after, nullptr);
  const RECT rcRoot = m_wnd.m_pm.GetRoot()->GetPos();
  // Laid out below the root's inner rectangle (its inset is 10).
  ASSERT_GE(after->GetPos().top, rcRoot.bottom - 10);
  const auto log = Paint();
  EXPECT_EQ(TextRecord(log, u"After"), nullptr);
  // A child that reaches past the inner rectangle is painted.
  EXPECT_NE(TextRecord(log, u"Long"), nullptr);
  EXPECT_NE(TextRecord(log, u"Wide"), nullptr);
}

TEST_F(PaintTest, OutlineFocusPaintsTheFocusFrameOnlyWhenFocused) {
  CControlUI* lb = m_wnd.m_pm.FindControl(_T("lb_wide"));
  ASSERT_NE(lb, nullptr);
  // Keeps ordinary border lines out of the picture, leaving the focus frame as what is looked at.
  lb->SetBorderSize(0);
  // Counts lines by pen style: the focus frame is drawn dotted, while the solid borders of other
  // labels do not count.
  auto dotted = [](const std::vector<jvxwin::DrawRecord>& log) {
    return std::count_if(log.begin(), log.end(), [](const auto& r) {
      return r.strOp == "DrawLine" && r.nFrame == static_cast<UINT>(PS_DOT);
    });
  };
  // Setting and focus are both required. The setting alone gives 0 dotted lines, with focus it
  // gives 4, and with the setting off again it gives 0 although the label is still focused.
  lb->SetOutlineFocus(true);
  EXPECT_EQ(dotted(Paint()), 0);
  m_wnd.m_pm.SetFocus(lb);
  ASSERT_TRUE(lb->IsFocused());
  EXPECT_EQ(dotted(Paint()), 4);
  lb->SetOutlineFocus(false);
  EXPECT_EQ(dotted(Paint()), 0);
}

TEST_F(PaintTest, PictureHoldsEveryPaintedText) {
  // The picture includes what was painted, so there has to have been a paint before it is dumped.
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  const std::string svg = Automation::DumpSvg(&m_wnd.m_pm);
  for (const char* text : {"Alpha", "Wide", "Long"}) {
    // The closing bracket before the text and the end tag after it match whole text elements, so a
    // longer text containing the same word is not counted.
    const std::string tail = std::string(">") + text + "</text>";
    size_t n = 0;
    for (size_t i = svg.find(tail); i != std::string::npos; i = svg.find(tail, i + 1)) {
      ++n;
    }
    // The box's text and the painted one.
    EXPECT_EQ(n, 2u) << text << "\n" << svg;
  }
}

// The top byte of the colour is its alpha. A half-transparent colour is recorded with its alpha
// intact, and with alpha 0 the call is expected to leave no record.
struct ColorCase {
  DWORD dwColor;
  bool bDrawn;
};

TEST_F(PaintTest, RenderEngineRecordsWhatItIsGiven) {
  HDC hdc = GetDC(m_hWnd);
  ASSERT_NE(hdc, nullptr);
  jvxwin::ClearDrawingLog(m_hWnd);
  const ColorCase cases[] = {{0xFF112233u, true}, {0x80112233u, true}, {0x00112233u, false}};
  for (const auto& c : cases) {
    // Cleared for each colour, so the log size is the count of that one call.
    jvxwin::ClearDrawingLog(m_hWnd);
    CRenderEngine::DrawColor(hdc, RECT{1, 2, 30, 40}, c.dwColor);
    const auto log = jvxwin::DrawingLog(m_hWnd);
    ASSERT_EQ(log.size(), c.bDrawn ? 1u : 0u) << std::hex << c.dwColor;
    if (c.bDrawn) {
      EXPECT_EQ(log[0].nColor, c.dwColor);
      EXPECT_EQ(log[0].rc.right, 30);
    }
  }
  jvxwin::ClearDrawingLog(m_hWnd);
  RECT rc{0, 0, 100, 20};
  // The link count goes in as the room in the arrays and comes out as the number of links filled
  // in. Without arrays, the 5 has to come back as 0 even though a link was drawn.
  int nLinks = 5;
  CRenderEngine::DrawHtmlText(hdc, &m_wnd.m_pm, rc, u"See {a x}help{/a}", 0xFF000000u, nullptr,
                              nullptr, nLinks, DT_SINGLELINE);
  // The plain run, then the link in the link colour, underlined; no room was given for links.
  const auto log = jvxwin::DrawingLog(m_hWnd);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].strText, u"See ");
  EXPECT_EQ(log[0].nColor, 0xFF000000u);
  EXPECT_EQ(log[1].strText, u"help");
  EXPECT_EQ(log[1].nColor, 0xFF0C63CEu);
  // The link begins exactly where the plain run ends, so the runs are joined without a gap or an
  // overlap.
  EXPECT_EQ(log[1].rc.left, log[0].rc.right);
  EXPECT_EQ(log[2].strOp, "DrawLine");
  EXPECT_EQ(log[2].rc.left, log[1].rc.left);
  EXPECT_EQ(log[2].rc.right, log[1].rc.right);
  EXPECT_EQ(nLinks, 0);
  // With room, the link's place and target come back.
  RECT rcLinks[2]{};
  CDuiString sLinks[2];
  // Room for two links and one in the text, so 1 comes back and the second entries stay unused.
  nLinks = 2;
  CRenderEngine::DrawHtmlText(hdc, &m_wnd.m_pm, rc, u"{c #FF112233}See{/c} {a x}help{/a}",
                              0xFF000000u, rcLinks, sLinks, nLinks, DT_SINGLELINE);
  ASSERT_EQ(nLinks, 1);
  EXPECT_EQ(sLinks[0], CDuiString(u"x"));
  // log is a copy taken after the first call. Both texts read "See help", so the link must start
  // at the same place; the colour tags take up no width.
  EXPECT_EQ(rcLinks[0].left, log[1].rc.left);
  // The log was not cleared between the calls: records 0 to 2 belong to the first text, so the
  // coloured word is record 3.
  EXPECT_EQ(jvxwin::DrawingLog(m_hWnd)[3].nColor, 0xFF112233u);
  // Measuring draws nothing.
  jvxwin::ClearDrawingLog(m_hWnd);
  // With DT_CALCRECT, DrawText sizes the rectangle instead of drawing, so the log stays empty
  // while the rectangle gets its width.
  RECT rcCalc{0, 0, 100, 20};
  CRenderEngine::DrawText(hdc, &m_wnd.m_pm, rcCalc, u"abc", 0xFF000000u, -1, DT_CALCRECT);
  EXPECT_TRUE(jvxwin::DrawingLog(m_hWnd).empty());
  EXPECT_GT(rcCalc.right, 0);
  ReleaseDC(m_hWnd, hdc);
}

TEST_F(PaintTest, BitmapImagesAreRecordedWithTheirOriginAndSource) {
  HDC hdc = GetDC(m_hWnd);
  // The name travels with the bitmap handle, which is how a record made from a bare HBITMAP can
  // still say which image it shows.
  HBITMAP hbm = jvxwin::CreateImageBitmap(150, 60, u"POPUP.PNG");
  ASSERT_NE(hbm, nullptr);
  jvxwin::ClearDrawingLog(m_hWnd);
  const RECT rcPaint{0, 0, 200, 100};
  // The source is the right-hand strip of the image, from 125 to 150 of its 150 columns, stretched
  // over a target 50 wide. The last argument, 200, turns up as the record's nValue.
  CRenderEngine::DrawImage(hdc, hbm, RECT{5, 5, 55, 35}, rcPaint, RECT{125, 0, 150, 60},
                           RECT{0, 0, 0, 0}, true, 200);
  // Outside the paint area: nothing.
  CRenderEngine::DrawImage(hdc, hbm, RECT{300, 5, 350, 35}, rcPaint, RECT{0, 0, 10, 10},
                           RECT{0, 0, 0, 0}, true);
  const auto log = jvxwin::DrawingLog(m_hWnd);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].strOp, "DrawImage");
  EXPECT_EQ(log[0].strImage, u"POPUP.PNG");
  EXPECT_EQ(log[0].rcSource.left, 125);
  EXPECT_EQ(log[0].rcSource.right, 150);
  EXPECT_EQ(log[0].rc.right, 55);
  EXPECT_EQ(log[0].nValue, 200);
  // The test created the bitmap and deletes it. The log read above is a separate copy and is no
  // longer needed by then.
  DeleteObject(hbm);
  ReleaseDC(m_hWnd, hdc);
}

// A 4 x 2 PNG, written into the resource folder of the picture test.
const char kTinyPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00"
    "\x00\x02\x08\x06\x00\x00\x00\x7f\xa8\x7d\x63\x00\x00\x00\x16\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\xf0\x1f\x0c\x19\xfe\x03\x01\x94\x85\x2c\x00\x00\x20\x10\x11\xef\x42\x7b\x2c"
    "\xe5\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

// The file is 4 x 2, so the source of img_a is its left half, while img_b shows it whole. The
// third names a file that the test does not write.
inline const char16_t* kImageLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <VerticalLayout name="root">
    <Control name="img_a" height="20" bkimage="file='tiny.png' source='0,0,2,2'"/>
    <Control name="img_b" height="40" bkimage="file='tiny.png'"/>
    <Control name="img_none" height="20" bkimage="file='missing.png'"/>
  </VerticalLayout>
</Window>)";

// Gives the window a temporary resource folder with one real image in it, so the tests can follow
// the image from the file to the dumped picture.
class PictureTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    {
      // The inner block closes the stream, so the file is complete on disk before a window looks
      // for it.
      std::ofstream f(m_dir.str() + "/tiny.png", std::ios::binary);
      // The data contains zero bytes, so its length has to come from the array. One is taken off
      // for the terminator that the string literal adds.
      f.write(kTinyPng, sizeof(kTinyPng) - 1);
    }
    // The resource path is static and shared by all windows of the process, so the old one is kept
    // and put back in TearDown.
    m_strOldPath = CPaintManagerUI::GetResourcePath();
    // Has to be set before the window is built from a layout that names its images by file name
    // alone.
    CPaintManagerUI::SetResourcePath(CDuiString(jvxwin::Utf8ToUtf16(m_dir.str())));
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
    SetWindowPos(m_hWnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
  }
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    CPaintManagerUI::SetResourcePath(m_strOldPath);
    DuiTest::TearDown();
  }
  // Declared before the window, so it is destroyed after it, and the folder outlives what reads
  // from it.
  jvxtest::TempDir m_dir{"duipic"};
  CDuiString m_strOldPath;
  CTestWindow m_wnd{u"JvxDuiPictureWnd", kImageLayout};
  HWND m_hWnd = nullptr;
};

// Counts the places where a string occurs, going on one character after each hit, so overlapping
// occurrences would count too.
size_t CountOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) {
    ++n;
  }
  return n;
}

TEST_F(PictureTest, ImagesAreEmbeddedOnceAndShowTheirPart) {
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  const std::string svg = Automation::DumpSvg(&m_wnd.m_pm);
  // The image data is stored once and referred to by id. Two controls show the file, which makes
  // one block of data and two references.
  EXPECT_EQ(CountOf(svg, "data:image/png;base64,"), 1u) << svg;
  EXPECT_EQ(CountOf(svg, "<use href=\"#img1\"/>"), 2u) << svg;
  // The first shows the left half of the image over its 200 x 20, the second all of it.
  EXPECT_NE(svg.find("viewBox=\"0 0 2 2\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("viewBox=\"0 0 4 2\""), std::string::npos) << svg;
  // An image that cannot be found is not drawn at all.
  EXPECT_EQ(svg.find("missing.png"), std::string::npos);
  ASSERT_TRUE(Automation::SavePicture(m_hWnd, "dui-paint-images"));
  EXPECT_LAYOUT(m_hWnd);
}

TEST_F(PictureTest, ATextureFillRepeatsItsTile) {
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  HDC hdc = GetDC(m_hWnd);
  {
    // The tile: the left half of the image, copied into a bitmap of its size.
    Gdiplus::Bitmap source(4, 2, Gdiplus::PixelFormat32bppARGB);
    // A bitmap built in memory has no file behind it. The name ties it to tiny.png, so the picture
    // can use the image already stored for the controls.
    source.SetNameForLog(u"tiny.png");
    Gdiplus::Bitmap tile(2, 2, Gdiplus::PixelFormat32bppARGB);
    {
      // This Graphics ends with its block, so the copy is complete before the brush takes the
      // tile.
      Gdiplus::Graphics copy(&tile);
      copy.DrawImage(&source, Gdiplus::Rect(0, 0, 2, 2), 0, 0, 2, 2, Gdiplus::UnitPixel);
    }
    Gdiplus::TextureBrush brush(&tile);
    Gdiplus::Graphics graphics(hdc);
    // The tile is 2 x 2 and the area 30 x 20, so the pattern is repeated 15 times across and 10
    // times down.
    ASSERT_EQ(graphics.FillRectangle(&brush, 10, 60, 30, 20), Gdiplus::Ok);
  }
  // The Graphics working on this context ended with the block above, so the context can be given
  // back.
  ReleaseDC(m_hWnd, hdc);
  const std::string svg = Automation::DumpSvg(&m_wnd.m_pm);
  // The pattern starts at the corner of the filled area and is as large as one tile. Its view box
  // of 0 0 2 2 cuts the left half out of the 4 x 2 image, which shows that the tile's origin was
  // traced back to the file.
  EXPECT_NE(svg.find("<pattern id=\"tex1\" patternUnits=\"userSpaceOnUse\" x=\"10\" y=\"60\" "
                     "width=\"2\" height=\"2\"><svg x=\"0\" y=\"0\" width=\"2\" height=\"2\" "
                     "viewBox=\"0 0 2 2\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect class=\"texture\" x=\"10\" y=\"60\" width=\"30\" height=\"20\" "
                     "fill=\"url(#tex1)\"/>"),
            std::string::npos)
      << svg;
  // The image itself goes in once, shared with the controls that draw it.
  EXPECT_EQ(CountOf(svg, "data:image/png;base64,"), 1u);
  // Without the window library's images, the fill is the labelled area.
  const std::string plain = jvxwin::DialogSvg(m_hWnd);
  EXPECT_NE(plain.find("tile tiny.png 0,0,2,2"), std::string::npos) << plain;
}

TEST_F(PictureTest, ATurnedBitmapIsDrawnTurned) {
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  HDC hdc = GetDC(m_hWnd);
  // The 4 x 2 image turned a quarter: a 2 x 4 bitmap.
  HBITMAP hbm = jvxwin::CreateImageBitmap(2, 4, u"tiny.png rotate 90");
  HBITMAP hOther = jvxwin::CreateImageBitmap(2, 4, u"tiny.png rotate 45");
  const RECT rcPaint{0, 0, 200, 100};
  CRenderEngine::DrawImage(hdc, hbm, RECT{0, 0, 20, 40}, rcPaint, RECT{0, 0, 2, 4},
                           RECT{0, 0, 0, 0}, true);
  CRenderEngine::DrawImage(hdc, hOther, RECT{50, 0, 70, 40}, rcPaint, RECT{0, 0, 2, 4},
                           RECT{0, 0, 0, 0}, true);
  const std::string svg = Automation::DumpSvg(&m_wnd.m_pm);
  // Turning by 90 degrees takes a point x,y to -y,x, so the 4 x 2 image lands between -2 and 0
  // across. Moving it right by 2 brings it back into the 2 x 4 view box.
  EXPECT_NE(svg.find("viewBox=\"0 0 2 4\" preserveAspectRatio=\"none\"><use href=\"#img1\" "
                     "transform=\"translate(2,0) rotate(90)\"/>"),
            std::string::npos)
      << svg;
  // A turn that is no quarter turn is not guessed at: the labelled rectangle.
  EXPECT_NE(svg.find("tiny.png rotate 45 frame 0"), std::string::npos) << svg;
  // The turned bitmap refers to the same stored data as the two controls, so no second copy goes
  // in.
  EXPECT_EQ(CountOf(svg, "data:image/png;base64,"), 1u);
  DeleteObject(hbm);
  DeleteObject(hOther);
  ReleaseDC(m_hWnd, hdc);
}

}  // namespace
}  // namespace duitest

namespace duitest {
namespace {

// There is no inset, so the controls stack from 0: the wrapped label to 60, the link text to 80,
// the check box to 100, the radio option to 120 and the plain option to 140. Tests pick records by
// these bands, so a changed height here changes their numbers too.
inline const char16_t* kTextLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,160">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root">
    <Label name="lb_wrap" height="60" multiline="true" textcolor="#FF222222"
           text="one two three four five six seven eight nine ten"/>
    <Text name="tx_link" height="20" textcolor="#FF222222" text="Go {a https://x.test/}there{/a} now"/>
    <CheckBox name="chk" height="20" textpadding="20,0,0,0" align="left" text="Box"/>
    <Option name="opt_radio" height="20" width="120" group="g" text="Radio"/>
    <Option name="opt_toggle" height="20" width="120" text="Toggle"/>
  </VerticalLayout>
</Window>)";

class PaintText : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
    SetWindowPos(m_hWnd, nullptr, 0, 0, 200, 160, SWP_NOZORDER | SWP_NOMOVE);
    m_wnd.m_pm.UpdateLayout();
  }
  void TearDown() override {
    DestroyWindow(m_hWnd);
    DuiTest::TearDown();
  }
  // Paints afresh and keeps the records of one operation. The result is a copy of its own, so
  // records from one call stay valid when a test paints again.
  std::vector<jvxwin::DrawRecord> Paint(const char* szOp) {
    jvxwin::ClearDrawingLog(m_hWnd);
    SendMessageW(m_hWnd, WM_PAINT, 0, 0);
    auto log = jvxwin::DrawingLog(m_hWnd);
    std::erase_if(log, [&](const jvxwin::DrawRecord& r) { return r.strOp != szOp; });
    return log;
  }

  CTestWindow m_wnd{u"JvxDuiPaintTextWnd", kTextLayout};
  HWND m_hWnd = nullptr;
};

TEST_F(PaintText, WrappedTextIsDrawnLineByLineInsideItsWidth) {
  const auto texts = Paint("DrawText");
  std::vector<jvxwin::DrawRecord> lines;
  for (const auto& r : texts) {
    // The wrapped label fills the top 60, so a text that ends there belongs to it.
    if (r.rc.bottom <= 60) {
      lines.push_back(r);
    }
  }
  // The first line holds as many words as fit in 200 shaped directly; the rest goes below.
  const std::u16string words[] = {u"one", u"two",   u"three", u"four", u"five",
                                  u"six", u"seven", u"eight", u"nine", u"ten"};
  // Works out the expected break independently of the painted result: words are added one at a
  // time while the joined text still measures at most 200.
  std::u16string strFirst = words[0];
  for (size_t k = 1; k < std::size(words) && jvxtextref::UiWidth(strFirst + u" " + words[k]) <= 200;
       ++k) {
    strFirst += u" " + words[k];
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].strText, strFirst);
  EXPECT_EQ(lines[0].rc.right, jvxtextref::UiWidth(strFirst));
  std::u16string strJoined;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].rc.right, 200);
    EXPECT_EQ(lines[i].rc.left, 0);
    if (i > 0) {
      // Each line starts where the one above ends, so lines neither overlap nor drift apart.
      EXPECT_EQ(lines[i].rc.top, lines[i - 1].rc.bottom);
    }
    // The space at a break is not part of either line, so it is put back here. The joined text
    // then proves that no word was lost or drawn twice.
    strJoined += (i ? u" " : u"") + lines[i].strText;
  }
  EXPECT_EQ(strJoined, u"one two three four five six seven eight nine ten");
}

TEST_F(PaintText, ALinkIsDrawnAsALinkNotAsItsMarkup) {
  const auto texts = Paint("DrawText");
  std::u16string strShown;
  const jvxwin::DrawRecord* pLink = nullptr;
  for (const auto& r : texts) {
    // The band of the link text. Its runs are joined in the order they were drawn, which would
    // reveal leftover markup or a missing space.
    if (r.rc.top >= 60 && r.rc.bottom <= 80) {
      strShown += r.strText;
      if (r.strText == u"there") {
        pLink = &r;
      }
    }
  }
  EXPECT_EQ(strShown, u"Go there now");
  ASSERT_NE(pLink, nullptr);
  EXPECT_EQ(pLink->nColor, 0xFF0C63CEu);
  bool bUnderlined = false;
  // Paints a second time for the lines. Since nothing has changed in between, the underline can be
  // matched with the link's text from the first paint: same left and right, level, and below the
  // top of the text.
  for (const auto& r : Paint("DrawLine")) {
    bUnderlined |= r.rc.left == pLink->rc.left && r.rc.right == pLink->rc.right &&
                   r.rc.top == r.rc.bottom && r.rc.top > pLink->rc.top;
  }
  EXPECT_TRUE(bUnderlined);
}

TEST_F(PaintText, ACheckBoxHasABoxThatIsTickedWhenChecked) {
  auto* pCheck = static_cast<CCheckBoxUI*>(m_wnd.m_pm.FindControl(u"chk"));
  ASSERT_NE(pCheck, nullptr);
  const RECT rcCheck = pCheck->GetPos();
  // Repaints on every call and counts the lines that lie within the first 16 pixels of the
  // control. The tick adds two lines to the four of the frame.
  auto BoxLines = [&] {
    size_t n = 0;
    for (const auto& r : Paint("DrawLine")) {
      n += r.rc.left >= rcCheck.left && r.rc.right <= rcCheck.left + 16 &&
           r.rc.top >= rcCheck.top && r.rc.bottom <= rcCheck.bottom;
    }
    return n;
  };
  EXPECT_EQ(BoxLines(), 4u);  // the frame
  pCheck->SetCheck(true, false);
  EXPECT_EQ(BoxLines(), 6u);  // and the tick
  // The text starts after the box, at its padding.
  for (const auto& r : Paint("DrawText")) {
    if (r.strText == u"Box") {
      // The 20 is the left text padding from the layout, which clears the 16 pixels in which the
      // box is looked for.
      EXPECT_EQ(r.rc.left, rcCheck.left + 20);
    }
  }
}

TEST_F(PaintText, AnOptionOfAGroupIsARadioButtonWithItsTextAfterTheCircle) {
  // The two options differ in the group attribute: the one with a group must get the mark, the one
  // without must stay an ordinary button.
  struct Case {
    const char16_t* szName;
    bool bMark;
  };
  for (const Case& c : {Case{u"opt_radio", true}, Case{u"opt_toggle", false}}) {
    auto* pOption = static_cast<COptionUI*>(m_wnd.m_pm.FindControl(c.szName));
    ASSERT_NE(pOption, nullptr);
    const RECT rc = pOption->GetPos();
    // Counts lines between 2 and 16 pixels from the option's left side, whichever way they were
    // drawn. The selected radio option has 16 for the circle and 7 for the dot, 23 in all.
    auto MarkLines = [&] {
      size_t n = 0;
      for (const auto& r : Paint("DrawLine")) {
        n += std::min(r.rc.left, r.rc.right) >= rc.left + 2 &&
             std::max(r.rc.left, r.rc.right) <= rc.left + 16 && r.rc.top >= rc.top &&
             r.rc.bottom <= rc.bottom && r.rc.top >= rc.top;
      }
      return n;
    };
    const size_t nEmpty = MarkLines();
    pOption->Selected(true, false);
    const size_t nSelected = MarkLines();
    const jvxwin::DrawRecord* pText = nullptr;
    // Kept in a variable because pText points into it.
    const auto texts = Paint("DrawText");
    for (const auto& r : texts) {
      if (r.rc.top >= rc.top && r.rc.bottom <= rc.bottom) {
        pText = &r;
      }
    }
    ASSERT_NE(pText, nullptr) << jvxwin::Utf16ToUtf8(c.szName);
    if (c.bMark) {
      EXPECT_EQ(nEmpty, 16u);          // the circle
      EXPECT_EQ(nSelected, 16u + 7u);  // and the dot's rows
      EXPECT_EQ(pText->rc.left, rc.left + 20);
      // DT_LEFT is 0 and cannot be tested for, so left alignment shows as the absence of the
      // centre and right flags.
      EXPECT_EQ(pText->nValue & (DT_CENTER | DT_RIGHT), 0u);
    } else {
      EXPECT_EQ(nEmpty, 0u);
      EXPECT_EQ(nSelected, 0u);
      EXPECT_NE(pText->nValue & DT_CENTER, 0u);
    }
  }
}

TEST_F(PaintText, AResizedWindowIsPaintedAgainAtItsNewSize) {
  // Taller first, then back: the last paint covers the size the window has now.
  ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  SetWindowPos(m_hWnd, nullptr, 0, 0, 200, 400, SWP_NOZORDER | SWP_NOMOVE);
  SendMessageW(m_hWnd, WM_PAINT, 0, 0);
  jvxwin::ClearDrawingLog(m_hWnd);
  SetWindowPos(m_hWnd, nullptr, 0, 0, 200, 160, SWP_NOZORDER | SWP_NOMOVE);
  // Paints just when part of the window is waiting for it. Sending WM_PAINT by hand would paint in
  // any case and would hide a resize that failed to ask for a repaint.
  EXPECT_TRUE(UpdateWindow(m_hWnd));
  const auto log = jvxwin::DrawingLog(m_hWnd);
  const auto begin =
      std::find_if(log.begin(), log.end(), [](const auto& r) { return r.strOp == "BeginPaint"; });
  ASSERT_NE(begin, log.end());
  // 160 is the present height; a 400 here would mean that the size of the earlier paint was kept.
  EXPECT_EQ(begin->rc.bottom, 160);
}

}  // namespace
}  // namespace duitest

namespace duitest {
namespace {

// The expected mode is on when support and the system's setting are both on; one of them is not
// enough.
struct HighContrastCase {
  bool bSupport;
  bool bSystemOn;
  bool bExpected;
};
std::ostream& operator<<(std::ostream& os, const HighContrastCase& c) {
  return os << "support " << c.bSupport << ", system " << c.bSystemOn;
}

class HighContrastSupport : public jvxtest::PrefixTest,
                            public ::testing::WithParamInterface<HighContrastCase> {
 protected:
  // The mode is static and belongs to the whole process, so a guard lives as long as the test that
  // changes it.
  jvxtest::HighContrastGuard m_highContrast;
};

// Support follows the system's mode; it never turns the mode on by itself.
TEST_P(HighContrastSupport, FollowsTheSystemOnlyWhileOn) {
  // The system's setting is put in place first and must be accepted, otherwise the result would
  // say nothing about the pair being tested.
  ASSERT_TRUE(jvxwin::SetSettingBool("highContrast", GetParam().bSystemOn));
  CPaintManagerUI::SetHighContrastSupport(GetParam().bSupport);
  EXPECT_EQ(GetParam().bExpected, CPaintManagerUI::IsHighContrast());
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         HighContrastSupport,
                         ::testing::Values(HighContrastCase{true, false, false},
                                           HighContrastCase{true, true, true},
                                           HighContrastCase{false, true, false}));

}  // namespace
}  // namespace duitest

namespace duitest {
namespace {

using Force = CPaintManagerUI::HighContrastForce;

// bExpected is the mode while eForce holds. What comes after following the system again is not
// listed, because it must equal bSystemOn.
struct ForceCase {
  const char* name;
  Force eForce;
  bool bSystemOn;
  bool bExpected;
};
std::ostream& operator<<(std::ostream& os, const ForceCase& c) {
  return os << c.name;
}

// Separate from the parameterised fixture below, so that a plain test can use the same guard
// without needing a case.
class HighContrastMode : public jvxtest::PrefixTest {
 protected:
  jvxtest::HighContrastGuard m_highContrast;
};

class HighContrastForce : public HighContrastMode,
                          public ::testing::WithParamInterface<ForceCase> {};

// A forced mode holds against the system's; following the system again takes the system's mode,
// also after the mode was forced.
TEST_P(HighContrastForce, ForcedModeHoldsUntilTheSystemIsFollowedAgain) {
  ASSERT_TRUE(jvxwin::SetSettingBool("highContrast", GetParam().bSystemOn));
  CPaintManagerUI::SetHighContrastForce(GetParam().eForce);
  EXPECT_EQ(GetParam().eForce, CPaintManagerUI::GetHighContrastForce());
  EXPECT_EQ(GetParam().bExpected, CPaintManagerUI::IsHighContrast());
  // In the case forced off over a system that is on, the mode is false before this call and true
  // after it. For the two cases that followed all along, the call must change nothing.
  CPaintManagerUI::FollowSystemHighContrast();
  EXPECT_EQ(Force::kFollowSystem, CPaintManagerUI::GetHighContrastForce());
  EXPECT_EQ(GetParam().bSystemOn, CPaintManagerUI::IsHighContrast());
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    HighContrastForce,
    ::testing::Values(ForceCase{"FollowSystemOff", Force::kFollowSystem, false, false},
                      ForceCase{"FollowSystemOn", Force::kFollowSystem, true, true},
                      ForceCase{"ForcedOffOverSystemOn", Force::kOff, true, false},
                      ForceCase{"ForcedOnOverSystemOff", Force::kOn, false, true}),
    jvxtest::CaseName());

// SetHighContrast forces a mode; it is no way back to the system's mode.
TEST_F(HighContrastMode, SetHighContrastForcesAndFollowingEndsIt) {
  // The system is on and stays on through both forced modes, so a false can come from the forcing
  // alone.
  ASSERT_TRUE(jvxwin::SetSettingBool("highContrast", true));
  CPaintManagerUI::SetHighContrast(false);
  EXPECT_EQ(Force::kOff, CPaintManagerUI::GetHighContrastForce());
  EXPECT_FALSE(CPaintManagerUI::IsHighContrast());
  CPaintManagerUI::SetHighContrast(true);
  // The mode now equals the system's, but it is still a forced one. That is why the force is
  // checked and not the mode, which could not tell the two apart.
  EXPECT_EQ(Force::kOn, CPaintManagerUI::GetHighContrastForce());
  CPaintManagerUI::FollowSystemHighContrast();
  EXPECT_TRUE(CPaintManagerUI::IsHighContrast());
  // Once followed, a later change of the system's setting shows at once, without another call to
  // the manager.
  ASSERT_TRUE(jvxwin::SetSettingBool("highContrast", false));
  EXPECT_FALSE(CPaintManagerUI::IsHighContrast());
}

}  // namespace
}  // namespace duitest

namespace duitest {
namespace {

// The rows have no background of their own; the selected and hot colours are attributes of the
// list. A coloured row therefore shows that it asked its list.
inline const char16_t* kRowPaintLayout =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">
    <List name="rows" itemselectedbkcolor="#FF0E71EB" itemhotbkcolor="#FFE0E0E0">
      <ListContainerElement name="row_a" height="20"><Label text="A"/></ListContainerElement>
      <ListContainerElement name="row_b" height="20"><Label text="B"/></ListContainerElement>
    </List>
  </VerticalLayout>
</Window>)";

class RowPaintTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr) << m_wnd.m_strBuildError;
    SetWindowPos(m_hWnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
    m_wnd.m_pm.UpdateLayout();
  }
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    DuiTest::TearDown();
  }
  // The colour of the last fill over the row's whole rectangle, 0 when there is none.
  DWORD RowFill(const char16_t* szRow) {
    // The row's rectangle is matched exactly, which keeps the larger fill of the root's background
    // out of the answer.
    const RECT rc = m_wnd.m_pm.FindControl(szRow)->GetPos();
    jvxwin::ClearDrawingLog(m_hWnd);
    SendMessageW(m_hWnd, WM_PAINT, 0, 0);
    DWORD dw = 0;
    for (const auto& r : jvxwin::DrawingLog(m_hWnd)) {
      if (r.strOp == "FillRectangle" && r.rc.left == rc.left && r.rc.top == rc.top &&
          r.rc.right == rc.right && r.rc.bottom == rc.bottom) {
        // Goes on to the end of the log instead of stopping at the first match, since a later fill
        // covers an earlier one and is what the user sees.
        dw = r.nColor;
      }
    }
    return dw;
  }
  // The cast is unchecked and relies on row_b being a ListContainerElement in the layout above.
  CListContainerElementUI* RowB() {
    return static_cast<CListContainerElementUI*>(m_wnd.m_pm.FindControl(_T("row_b")));
  }

  // The high-contrast mode a test forces ends with it (DuiTest's guard).
  CTestWindow m_wnd{u"JvxDuiRowPaintWnd", kRowPaintLayout};
  HWND m_hWnd = nullptr;
};

TEST_F(RowPaintTest, SelectedAndHotRowsTakeTheirListsBackgrounds) {
  // Forced off, so the colours do not depend on the setting of the system the test runs on.
  CPaintManagerUI::SetHighContrastForce(CPaintManagerUI::HighContrastForce::kOff);
  EXPECT_EQ(RowFill(u"row_a"), 0u);
  EXPECT_EQ(RowFill(u"row_b"), 0u);
  auto* pList = static_cast<CListUI*>(m_wnd.m_pm.FindControl(_T("rows")));
  // Rows count from 0, so 1 is row_b.
  ASSERT_TRUE(pList->SelectItem(1, false, false));
  EXPECT_EQ(RowFill(u"row_b"), 0xFF0E71EBu);
  EXPECT_EQ(RowFill(u"row_a"), 0u);
  TEventUI enter{};
  enter.Type = UIEVENT_MOUSEENTER;
  // The event goes straight to the row, so it becomes hot without a mouse or a hit test. The rest
  // of the event stays zeroed.
  m_wnd.m_pm.FindControl(_T("row_a"))->DoEvent(enter);
  EXPECT_EQ(RowFill(u"row_a"), 0xFFE0E0E0u);
  EXPECT_EQ(RowFill(u"row_b"), 0xFF0E71EBu);  // selected wins over hot
  // Now row_b is selected and hot at the same time, and its fill must not change.
  RowB()->DoEvent(enter);
  EXPECT_EQ(RowFill(u"row_b"), 0xFF0E71EBu);
}

TEST_F(RowPaintTest, InHighContrastTheSelectedRowIsTheHighlight) {
  CPaintManagerUI::SetHighContrastForce(CPaintManagerUI::HighContrastForce::kOn);
  auto* pList = static_cast<CListUI*>(m_wnd.m_pm.FindControl(_T("rows")));
  ASSERT_TRUE(pList->SelectItem(1, false, false));
  // Compared with the palette entry instead of a fixed number, so the check holds whatever colour
  // that entry has.
  EXPECT_EQ(RowFill(u"row_b"), CPaintManagerUI::GetHighContrastColor(6));
  TEventUI enter{};
  enter.Type = UIEVENT_MOUSEENTER;
  m_wnd.m_pm.FindControl(_T("row_a"))->DoEvent(enter);
  // The same event gives a fill when high contrast is off, so the 0 comes from the mode and not
  // from a row that failed to become hot.
  EXPECT_EQ(RowFill(u"row_a"), 0u);  // the list's own colours are not used
}

}  // namespace
}  // namespace duitest
