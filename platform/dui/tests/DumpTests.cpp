// The readable dump of a window's control tree, and its picture.

#include <win/gdi.h>

#include <win/prefix.h>
#include <win/utf.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ReferenceText.h"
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

// A picture named for the high-contrast mode is one drawn in it: under such a name nothing is
// saved while the mode is off.
TEST_F(DumpTest, APictureNamedForHighContrastIsOneDrawnInIt) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  const std::string strDir = jvxwin::PrefixPath("run/pictures", true) + "/";
  for (const bool bOn : {false, true}) {
    ASSERT_TRUE(jvxwin::SetSettingBool("highContrast", bOn));
    for (const char* szName :
         {"window-hc", "cloud-storage-warning-120-dpi-ru-hc", "hc", "a hc b"}) {
      EXPECT_EQ(bOn, Automation::SavePicture(w.GetHWND(), szName)) << szName << " " << bOn;
      EXPECT_EQ(bOn, std::ifstream(strDir + szName + ".svg").good()) << szName;
    }
    for (const char* szName : {"window-hcx", "chc-window", "window"}) {
      EXPECT_TRUE(Automation::SavePicture(w.GetHWND(), szName + std::to_string(bOn)))
          << szName << " " << bOn;
    }
  }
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
  // "See {a}help{/a} or {a}faq{/a}" in 12 pixels: each run starts where the line shaped up to
  // it ends, in the packaged face.
  const char* const kRuns[] = {"See ", "help", " or ", "faq"};
  const jvxtest::SvgElement* pFirst = nullptr;
  std::u16string strBefore;
  for (const char* szRun : kRuns) {
    const auto found = picture.Texts(szRun);
    ASSERT_EQ(1u, found.size()) << szRun << "\n" << svg;
    const jvxtest::SvgElement& run = *found[0];
    EXPECT_FALSE(run.Has("textLength")) << szRun;
    EXPECT_EQ("preserve", run.Attr("xml:space")) << szRun;
    EXPECT_EQ("'Open Sans', sans-serif", run.Attr("font-family")) << szRun;
    if (!pFirst) {
      pFirst = &run;
    }
    EXPECT_EQ(pFirst->PictureX() + jvxtextref::UiWidth(strBefore), run.PictureX()) << szRun;
    strBefore += jvxwin::Utf8ToUtf16(szRun);
  }
  for (const char* szLink : {"help", "faq"}) {
    const jvxtest::SvgElement& link = *picture.Texts(szLink)[0];
    const double fLeft = link.PictureX();
    const double fRight = fLeft + jvxtextref::UiWidth(jvxwin::Utf8ToUtf16(szLink));
    bool bUnderlined = false;
    for (const jvxtest::SvgElement* l : picture.All("line")) {
      // The underline ends where the line shaped through the link does (a pixel off a link
      // shaped alone at the most).
      bUnderlined =
          bUnderlined ||
          (l->PictureX("x1") == fLeft && std::abs(l->PictureX("x2") - fRight) <= 1 &&
           l->PictureY("y1") > link.PictureY() - 12 && l->PictureY("y1") <= link.PictureY() + 4);
    }
    EXPECT_TRUE(bUnderlined) << szLink << "\n" << svg;
  }
  DestroyWindow(w.GetHWND());
}

// A single line drawn through the engine is pictured where its alignment put it, once: the
// record's rectangle is already the line's own extent. Without a manager the font is 12 pixels,
// lines of 17 whose baseline is 13 below their top.
TEST_F(DumpTest, ASingleLineIsPicturedWhereItsAlignmentPutItOnce) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  jvxwin::ClearDrawingLog(w.GetHWND());
  HDC hdc = GetDC(w.GetHWND());
  struct Line {
    std::u16string strShown;
    const char16_t* szText;
    UINT uStyle;
    RECT rc;
    double y;
  };
  const Line kLines[] = {
      // 17 high in 40: 11 above.
      {u"Centred", u"Centred", DT_SINGLELINE | DT_CENTER | DT_VCENTER, RECT{20, 40, 220, 80}, 64},
      // 23 above the bottom line.
      {u"Right", u"Right", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, RECT{20, 100, 220, 140}, 136},
      // Too wide for 60: as many letters as leave room for the ellipsis, centred.
      {jvxtextref::Ellipsized(u"An ellipsis ends this", 60), u"An ellipsis ends this",
       DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS, RECT{20, 160, 80, 177}, 173},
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
    const std::string strShown = jvxwin::Utf16ToUtf8(l.strShown);
    const auto runs = picture.Texts(strShown);
    ASSERT_EQ(1u, runs.size()) << strShown << "\n" << svg;
    const LONG nWidth = jvxtextref::UiWidth(l.strShown);
    const LONG nRoom = l.rc.right - l.rc.left;
    const LONG x = l.rc.left + ((l.uStyle & DT_CENTER) ? (nRoom - nWidth) / 2 : nRoom - nWidth);
    EXPECT_EQ(x, runs[0]->PictureX()) << strShown;
    EXPECT_EQ(l.y, runs[0]->PictureY() - fClientTop) << strShown;
    EXPECT_FALSE(runs[0]->Has("textLength")) << strShown;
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
  // The text is inset 2 on each side: 196 pixels a line, shaped; 40 pixels hold two lines of 17.
  const std::vector<std::u16string> lines = jvxtextref::WrapWords(
      u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
      u"sixteen seventeen",
      196);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_NE(std::string::npos,
            svg.find("fill=\"#FFFFFF\">" + jvxwin::Utf16ToUtf8(lines[0]) + "</text>"))
      << svg;
  EXPECT_NE(std::string::npos, svg.find(">" + jvxwin::Utf16ToUtf8(lines[1]) + "</text>")) << svg;
  EXPECT_EQ(std::string::npos, svg.find(jvxwin::Utf16ToUtf8(lines[2])));  // a third does not fit
  for (size_t n = svg.find("<text"); n != std::string::npos; n = svg.find("<text", n + 1)) {
    const size_t y = svg.find("y=\"", n) + 3;
    const int nY = std::stoi(svg.substr(y));
    EXPECT_GE(nY, 0);
    EXPECT_LE(nY, 40);
  }
  DestroyWindow(w.GetHWND());
}

// Whether every character of a UTF-8 file is one XML 1.0 allows (its Char production): tab, line
// feed, carriage return, U+0020..U+D7FF, U+E000..U+FFFD and U+10000 up. A viewer's parser
// refuses a file with any other, even written as a character reference.
bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool OnlyXmlCharacters(const std::string& strXml, std::string& strFirstBad) {
  const std::u16string str = jvxwin::Utf8ToUtf16(strXml);
  for (size_t i = 0; i < str.size(); ++i) {
    char32_t c = str[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < str.size() && str[i + 1] >= 0xDC00 &&
        str[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (str[i + 1] - 0xDC00);
      ++i;
    }
    if (!IsXmlChar(c)) {
      strFirstBad = "code " + std::to_string(static_cast<uint32_t>(c)) + " at " + std::to_string(i);
      return false;
    }
  }
  // A reference names a character too: "&#1;" is refused as the character itself.
  for (size_t n = strXml.find("&#"); n != std::string::npos; n = strXml.find("&#", n + 2)) {
    const bool bHex = n + 2 < strXml.size() && strXml[n + 2] == 'x';
    const unsigned long nCode =
        std::stoul(strXml.substr(n + (bHex ? 3 : 2)), nullptr, bHex ? 16 : 10);
    if (!IsXmlChar(static_cast<char32_t>(nCode))) {
      strFirstBad = "reference " + strXml.substr(n, 8);
      return false;
    }
  }
  return true;
}

// A text from outside may hold control characters (a pasted name, a subject): the window's
// picture still opens in a viewer, with the text's letters in it.
TEST_F(DumpTest, APictureOfTextsWithControlCharactersOpensInAViewer) {
  static const char16_t kLayout[] =
      uR"(<Window size="300,80"><VerticalLayout name="root">
    <Label name="lb_name" height="30"/><Control/></VerticalLayout></Window>)";
  CTestWindow w(u"JvxDuiControlCharsWnd", kLayout);
  ASSERT_NE(nullptr, w.CreatePopup());
  const std::u16string strText = u"Budget\u0001review\u0008\u000b\u000c\u001b[0mend\ufffe\uffff!";
  w.m_pm.FindControl(u"lb_name")->SetText(strText.c_str());
  SetWindowTextW(w.GetHWND(), u"Title\u0007\u001f with bells");
  w.m_pm.UpdateLayout();
  SendMessageW(w.GetHWND(), WM_PAINT, 0, 0);
  const std::string svg = Automation::DumpSvg(&w.m_pm);
  std::string strBad;
  EXPECT_TRUE(OnlyXmlCharacters(svg, strBad)) << strBad << "\n" << svg;
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(svg);
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  bool bLetters = false;
  for (const jvxtest::SvgElement* p : picture.All("text")) {
    bLetters = bLetters || p->strText.find("Budget") != std::string::npos;
  }
  EXPECT_TRUE(bLetters) << svg;
  EXPECT_NE(picture.strTitle.find("with bells"), std::string::npos) << svg;
  EXPECT_TRUE(Automation::SavePicture(w.GetHWND(), "control-characters"));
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
