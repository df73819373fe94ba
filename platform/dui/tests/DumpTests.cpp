// The readable dump of a window's control tree, and its picture.

#include <win/gdi.h>

#include "TestWindow.h"
#include "jvxtest/Golden.h"
#include "jvxtest/Svg.h"

namespace duitest {
namespace {

using DumpTest = DuiTest;

TEST_F(DumpTest, FixtureTreeMatchesTheGoldenFile) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  Automation::CSession s(w.GetHWND());
  ASSERT_TRUE(s.SetText("edit_name", "Design review"));
  ASSERT_TRUE(s.Check("chk_password"));
  ASSERT_TRUE(s.ChooseComboItem("combo_lang", 1));
  w.m_pm.FindControl(u"btn_cancel")->SetEnabled(false);
  EXPECT_TRUE(jvxtest::MatchesGolden(JVX_GOLDEN("fixture_tree.txt"), s.Dump()));
  DestroyWindow(w.GetHWND());
}

TEST_F(DumpTest, PictureHoldsTheVisibleBoxesAndTexts) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  const std::string svg = Automation::DumpSvg(&w.m_pm);
  // The window has a caption: its title bar (31 pixels) is above its 300 of client area.
  EXPECT_EQ(0u, svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"331\""));
  EXPECT_NE(std::string::npos,
            svg.find("<rect x=\"222\" y=\"266\" width=\"80\" height=\"24\" fill=\"none\""));
  EXPECT_NE(std::string::npos, svg.find(">Meeting options</text>"));
  EXPECT_EQ(std::string::npos, svg.find("btn_float"));  // hidden
  EXPECT_EQ(svg.size() - 7, svg.rfind("</svg>\n"));
  DestroyWindow(w.GetHWND());
}

// The runs of a painted text meet where the library measured them, blanks kept, each link
// underlined as far as its text; the picture is titled with the window's text and shows its
// title bar.
TEST_F(DumpTest, PictureRunsMeetAsMeasuredUnderTheWindowsTitleBar) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  w.m_pm.UpdateLayout();
  SendMessageW(w.GetHWND(), WM_PAINT, 0, 0);
  const std::string svg = Automation::DumpSvg(&w.m_pm);
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(svg);
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  EXPECT_EQ("Test window", picture.strTitle);
  const auto bar = picture.All("text", "titlebar");
  ASSERT_EQ(1u, bar.size()) << svg;
  EXPECT_EQ("Test window", bar[0]->strText);
  // "See {a}help{/a} or {a}faq{/a}" in 12 pixels: 6 a character.
  struct Run {
    const char* szText;
    double fLength;
  };
  const Run kRuns[] = {{"See ", 24}, {"help", 24}, {" or ", 24}, {"faq", 18}};
  double x = -1;
  for (const Run& r : kRuns) {
    const auto found = picture.Texts(r.szText);
    ASSERT_EQ(1u, found.size()) << r.szText << "\n" << svg;
    const jvxtest::SvgElement& run = *found[0];
    EXPECT_EQ(r.fLength, run.Number("textLength", -1)) << r.szText;
    EXPECT_EQ("preserve", run.Attr("xml:space")) << r.szText;
    EXPECT_EQ("'Segoe UI', sans-serif", run.Attr("font-family")) << r.szText;
    if (x >= 0) {
      EXPECT_EQ(x, run.PictureX()) << r.szText;  // where the run before it ends
    }
    x = run.PictureX() + r.fLength;
  }
  for (const char* szLink : {"help", "faq"}) {
    const jvxtest::SvgElement& link = *picture.Texts(szLink)[0];
    const double fLeft = link.PictureX();
    const double fRight = fLeft + link.Number("textLength");
    bool bUnderlined = false;
    for (const jvxtest::SvgElement* l : picture.All("line")) {
      bUnderlined = bUnderlined || (l->PictureX("x1") == fLeft && l->PictureX("x2") == fRight &&
                                    l->PictureY("y1") > link.PictureY() - 12 &&
                                    l->PictureY("y1") <= link.PictureY() + 4);
    }
    EXPECT_TRUE(bUnderlined) << szLink << "\n" << svg;
  }
  DestroyWindow(w.GetHWND());
}

// A single line drawn through the engine is pictured where its alignment put it, once: the
// record's rectangle is already the line's own extent. Without a manager the font is 12 pixels,
// 6 a character, lines of 17 whose baseline is 13 below their top.
TEST_F(DumpTest, ASingleLineIsPicturedWhereItsAlignmentPutItOnce) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  jvxwin::ClearDrawingLog(w.GetHWND());
  HDC hdc = GetDC(w.GetHWND());
  struct Line {
    const char* szShown;
    const char16_t* szText;
    UINT uStyle;
    RECT rc;
    double x, y, fLength;
  };
  const Line kLines[] = {
      // 42 wide in 200: 79 to the left; 17 high in 40: 11 above.
      {"Centred", u"Centred", DT_SINGLELINE | DT_CENTER | DT_VCENTER, RECT{20, 40, 220, 80}, 99, 64,
       42},
      // 30 wide at the right of 200; 23 above the bottom line.
      {"Right", u"Right", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, RECT{20, 100, 220, 140}, 190, 136,
       30},
      // 126 wide in 60: nine characters and the ellipsis fill it, so centring moves nothing.
      {"An ellips\u2026", u"An ellipsis ends this", DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS,
       RECT{20, 160, 80, 177}, 20, 173, 60},
  };
  for (const Line& l : kLines) {
    RECT rc = l.rc;
    CRenderEngine::DrawText(hdc, nullptr, rc, l.szText, 0xFF000000, 0, l.uStyle);
  }
  ReleaseDC(w.GetHWND(), hdc);
  const std::string svg = jvxwin::DialogSvg(w.GetHWND());
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(svg);
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  // The client area, 300 high, is below the title bar.
  const double fClientTop = picture.fHeight - 300;
  for (const Line& l : kLines) {
    const auto runs = picture.Texts(l.szShown);
    ASSERT_EQ(1u, runs.size()) << l.szShown << "\n" << svg;
    EXPECT_EQ(l.x, runs[0]->PictureX()) << l.szShown;
    EXPECT_EQ(l.y, runs[0]->PictureY() - fClientTop) << l.szShown;
    EXPECT_EQ(l.fLength, runs[0]->Number("textLength", -1)) << l.szShown;
  }
  DestroyWindow(w.GetHWND());
}

// Text wraps at blanks within its control, lines past its height are left out, and background
// and text colours are drawn.
TEST_F(DumpTest, PictureWrapsTextWithinItsControl) {
  static const char16_t kLayout[] =
      uR"(<Window size="200,100"><VerticalLayout name="root">
    <Label name="lb_long" height="40" bkcolor="#FF2D8CFF" textcolor="#FFFFFFFF"
           text="one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen"/>
    <Control/></VerticalLayout></Window>)";
  CTestWindow w(u"JvxDuiWrapWnd", kLayout);
  ASSERT_NE(nullptr, w.CreatePopup());
  const std::string svg = Automation::DumpSvg(&w.m_pm);
  EXPECT_NE(std::string::npos, svg.find("fill=\"#2D8CFF\" stroke"));
  // 200 pixels hold 32 characters a line, 40 pixels three lines of 13.
  EXPECT_NE(std::string::npos, svg.find("fill=\"#FFFFFF\">one two three four five six</text>"));
  EXPECT_NE(std::string::npos, svg.find(">seven eight nine ten eleven</text>"));
  EXPECT_NE(std::string::npos, svg.find(">twelve thirteen fourteen fifteen</text>"));
  EXPECT_EQ(std::string::npos, svg.find("sixteen"));  // a fourth line does not fit
  for (size_t n = svg.find("<text"); n != std::string::npos; n = svg.find("<text", n + 1)) {
    const size_t y = svg.find("y=\"", n) + 3;
    const int nY = std::stoi(svg.substr(y));
    EXPECT_GE(nY, 0);
    EXPECT_LE(nY, 40);
  }
  DestroyWindow(w.GetHWND());
}

// "RoundButton" is a button whose corners are half its height round unless the layout says.
TEST_F(DumpTest, RoundButtonsAreButtonsWithRoundCorners) {
  static const char16_t kLayout[] =
      uR"(<Window size="200,100"><VerticalLayout name="root">
    <RoundButton name="btn_round" height="30" text="Round"/>
    <RoundButton name="btn_fixed" height="30" borderround="6,6" text="Fixed"/>
    <Control/></VerticalLayout></Window>)";
  CTestWindow w(u"JvxDuiRoundWnd", kLayout);
  ASSERT_NE(nullptr, w.CreatePopup());
  Automation::CSession s(w.GetHWND());
  EXPECT_EQ(s.Query("btn_round").strClass, "RoundButtonUI");
  auto* pRound = static_cast<CButtonUI*>(w.m_pm.FindControl(u"btn_round")->GetInterface(u"Button"));
  ASSERT_NE(pRound, nullptr);
  ASSERT_NE(pRound->GetInterface(u"RoundButton"), nullptr);
  w.m_pm.UpdateLayout();
  EXPECT_EQ(pRound->GetBorderRound().cx, 30);
  EXPECT_EQ(w.m_pm.FindControl(u"btn_fixed")->GetBorderRound().cx, 6);
  EXPECT_TRUE(s.Click("btn_round"));
  EXPECT_EQ(w.Notes().back(), "click:btn_round");
  EXPECT_NE(std::string::npos, Automation::DumpSvg(&w.m_pm).find(" rx=\"15\""));
  DestroyWindow(w.GetHWND());
}

}  // namespace
}  // namespace duitest
