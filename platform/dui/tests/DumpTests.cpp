// The readable dump of a window's control tree, and its picture.

#include "TestWindow.h"
#include "jvxtest/Golden.h"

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
  EXPECT_EQ(0u, svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\""));
  EXPECT_NE(std::string::npos,
            svg.find("<rect x=\"222\" y=\"266\" width=\"80\" height=\"24\" fill=\"none\""));
  EXPECT_NE(std::string::npos, svg.find(">Meeting options</text>"));
  EXPECT_EQ(std::string::npos, svg.find("btn_float"));  // hidden
  EXPECT_EQ(svg.size() - 7, svg.rfind("</svg>\n"));
  DestroyWindow(w.GetHWND());
}

}  // namespace
}  // namespace duitest
