// The window's tool tip: shown for a control on request, placed near it inside the window, read
// back by the driver, listed in the dump and drawn into the picture.

#include <fstream>
#include <sstream>

#include <algorithm>
#include <string>
#include <vector>

#include "ReferenceText.h"
#include "TestWindow.h"
#include "jvxtest/Layout.h"

namespace duitest {
namespace {

// 300 x 200 in the default font: 6 pixels a character, 17 a line; a tip adds 4 on each side.
const char16_t kTipLayout[] =
    uR"(<Window size="300,200">
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">
    <HorizontalLayout name="row_top" height="24">
      <Label name="lb_help" width="20" text="?" tooltip="Use letters and digits"/>
      <Control/>
      <Label name="lb_right" width="20" text="!" tooltip="A tip near the right edge of the window"/>
    </HorizontalLayout>
    <Label name="lb_plain" height="20" text="no tip"/>
    <Label name="lb_hidden" height="20" tooltip="hidden" visible="false"/>
    <Control/>
    <Label name="lb_bottom" height="20" text="bottom" tooltip="A tip at the bottom"/>
  </VerticalLayout>
</Window>)";

// Gives each test a fresh popup with the layout above, so a tip or a changed text does not carry
// over. The tests show and hide tips through the window's manager and read them back from the
// manager, the driver's session, the dump or the SVG picture.
class ToolTipTest : public DuiTest {
 protected:
  void SetUp() override {
    DuiTest::SetUp();
    m_hWnd = m_wnd.CreatePopup();
    ASSERT_NE(m_hWnd, nullptr);
    // Lays the controls out now, as a tip is placed from its control's position.
    m_wnd.m_pm.UpdateLayout();
  }
  // IsWindow skips a window that was never made or is already gone.
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    DuiTest::TearDown();
  }
  CControlUI* Control(const char16_t* szName) { return m_wnd.m_pm.FindControl(szName); }
  // True only when the control's tip is now shown; false for a control that has none to show.
  bool Show(const char16_t* szName) { return m_wnd.m_pm.ShowToolTip(Control(szName)); }
  std::string Picture() { return Automation::DumpSvg(&m_wnd.m_pm); }

  CTestWindow m_wnd{u"JvxDuiTipsWnd", kTipLayout};
  HWND m_hWnd = nullptr;
};

// Follows one tip through every way of reading it while it is shown, then checks that hiding takes
// it out of each.
TEST_F(ToolTipTest, AShownTipIsReadBackListedAndDrawnUntilHidden) {
  ASSERT_TRUE(Show(u"lb_help"));
  Automation::CSession s(m_hWnd);
  // Just below the control, as wide as its text and 8.
  const int nRight = jvxtextref::UiWidth(u"Use letters and digits") + 8;
  const Automation::ToolTipState tip = s.QueryToolTip();
  EXPECT_TRUE(tip.bShown);
  EXPECT_EQ(tip.strControl, "lb_help");
  EXPECT_EQ(tip.strText, "Use letters and digits");
  EXPECT_EQ(tip.rcPos.left, 0);
  // The top row is 24 high and the tip starts 2 below it.
  EXPECT_EQ(tip.rcPos.top, 26);
  EXPECT_EQ(tip.rcPos.right, nRight);
  // One line of 17 and 4 on each side above and below, 25 high in all.
  EXPECT_EQ(tip.rcPos.bottom, 26 + 17 + 8);
  EXPECT_EQ(m_wnd.m_pm.GetToolTipControl(), Control(u"lb_help"));
  const Automation::ControlState help = s.Query("lb_help");
  EXPECT_TRUE(help.bToolTipShown);
  EXPECT_EQ(help.strToolTip, "Use letters and digits");
  EXPECT_FALSE(s.Query("lb_right").bToolTipShown);

  // The dump gives left and top, then width by height, not the right and bottom edges.
  EXPECT_NE(s.Dump().find("  ToolTip \"lb_help\" (0,26 " + std::to_string(nRight) +
                          "x25) \"Use letters and digits\"\n"),
            std::string::npos)
      << s.Dump();
  const std::string svg = Picture();
  const size_t nTip = svg.find("<title>ToolTip lb_help</title>");
  ASSERT_NE(nTip, std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect x=\"0\" y=\"26\" width=\"" + std::to_string(nRight) +
                     "\" height=\"25\" fill=\"#FFFFE1\""),
            std::string::npos);
  // Drawn over the window's controls, with its text.
  EXPECT_GT(nTip, svg.find("<title>LabelUI lb_bottom</title>"));
  EXPECT_NE(svg.find(">Use letters and digits</text>", nTip), std::string::npos);
  ASSERT_TRUE(Automation::SavePicture(m_hWnd, "dui-tooltip"));
  EXPECT_LAYOUT(m_hWnd);
  // Reads the saved file as well, so that the tip is known to be in the picture on disk and not
  // only in the string from DumpSvg.
  std::ifstream f(prefix() / "run/pictures/dui-tooltip.svg");
  std::stringstream saved;
  saved << f.rdbuf();
  EXPECT_NE(saved.str().find("<title>ToolTip lb_help</title>"), std::string::npos);

  // Hiding another control's tip leaves this one; hiding its own or any takes it away.
  m_wnd.m_pm.HideToolTip(Control(u"lb_right"));
  EXPECT_TRUE(s.QueryToolTip().bShown);
  m_wnd.m_pm.HideToolTip(Control(u"lb_help"));
  EXPECT_FALSE(s.QueryToolTip().bShown);
  EXPECT_FALSE(s.Query("lb_help").bToolTipShown);
  EXPECT_EQ(s.Dump().find("ToolTip"), std::string::npos);
  EXPECT_EQ(Picture().find("ToolTip"), std::string::npos);
  ASSERT_TRUE(Show(u"lb_help"));
  m_wnd.m_pm.HideToolTip();
  EXPECT_FALSE(m_wnd.m_pm.IsToolTipShown());
}

struct PlaceCase {
  const char* szWhat;
  const char16_t* szControl;
  int nToolTipWidth;  // 0: the control's default
  RECT rcTip;
};
std::ostream& operator<<(std::ostream& os, const PlaceCase& c) {
  return os << c.szWhat;
}

// Places tips at the window's edges and with a width limit, and compares all four sides. Widths
// come from the jvxtextref helpers, as they depend on the font.
TEST_F(ToolTipTest, ATipStaysInsideTheWindow) {
  // The tip width of 100 less 4 on each side leaves 92 pixels for the text.
  const std::vector<std::u16string> wrapped =
      jvxtextref::WrapWords(u"one two three four five six seven", 92);
  int nWidest = 0;
  for (const std::u16string& line : wrapped) {
    nWidest = std::max(nWidest, jvxtextref::UiWidth(line));
  }
  const LONG kWrappedRight = nWidest + 8;
  const LONG kWrappedLines = static_cast<LONG>(wrapped.size());
  const PlaceCase kCases[] = {
      // Moved left until its right edge meets the window's.
      {"at the right edge",
       u"lb_right",
       0,
       {300 - jvxtextref::UiWidth(u"A tip near the right edge of the window") - 8, 26, 300, 51}},
      // No room below the last row: above it.
      {"at the bottom",
       u"lb_bottom",
       0,
       {0, 180 - 2 - 25, jvxtextref::UiWidth(u"A tip at the bottom") + 8, 180 - 2}},
      // 92 pixels of text: the words shaped into lines, as wide as the widest.
      {"wrapped", u"lb_help", 100, {0, 26, kWrappedRight, 26 + kWrappedLines * 17 + 8}},
  };
  for (const PlaceCase& c : kCases) {
    SCOPED_TRACE(c);
    CControlUI* p = Control(c.szControl);
    // Changes the control for the rest of the test, so a row added after this one for "lb_help"
    // would see the new width and text.
    if (c.nToolTipWidth > 0) {
      p->SetToolTipWidth(c.nToolTipWidth);
      p->SetToolTip(u"one two three four five six seven");
    }
    ASSERT_TRUE(m_wnd.m_pm.ShowToolTip(p));
    const RECT rc = m_wnd.m_pm.GetToolTipPos();
    EXPECT_EQ(rc.left, c.rcTip.left);
    EXPECT_EQ(rc.top, c.rcTip.top);
    EXPECT_EQ(rc.right, c.rcTip.right);
    EXPECT_EQ(rc.bottom, c.rcTip.bottom);
  }
}

// A refused request has two outcomes: a control of this window with nothing to show takes the
// current tip away, while null or a foreign control leaves it.
TEST_F(ToolTipTest, AControlWithoutATipToShowHidesTheShownOne) {
  // The first has no tip text; the second has one but is not visible.
  const char16_t* const kControls[] = {u"lb_plain", u"lb_hidden"};
  for (const char16_t* szName : kControls) {
    SCOPED_TRACE(ToUtf8(szName));
    // Shown anew in each round, so that there is a tip for the refused request to take away.
    ASSERT_TRUE(Show(u"lb_help"));
    EXPECT_FALSE(Show(szName));
    EXPECT_FALSE(m_wnd.m_pm.IsToolTipShown());
  }
  // Null and a control of another window change nothing.
  CTestWindow other{u"JvxDuiTipsOtherWnd", kTipLayout};
  ASSERT_NE(other.CreatePopup(), nullptr);
  ASSERT_TRUE(Show(u"lb_help"));
  EXPECT_FALSE(m_wnd.m_pm.ShowToolTip(nullptr));
  EXPECT_FALSE(m_wnd.m_pm.ShowToolTip(other.m_pm.FindControl(u"lb_right")));
  EXPECT_EQ(m_wnd.m_pm.GetToolTipControl(), Control(u"lb_help"));
  EXPECT_FALSE(other.m_pm.IsToolTipShown());
  // Destroyed here, before the local window object goes out of scope.
  DestroyWindow(other.GetHWND());
}

// The manager holds a single tip: showing another replaces it without a call to hide. Its text is
// the one taken when it was shown, so a later change on the control appears only after the next
// Show.
TEST_F(ToolTipTest, OneTipAtATimeWithTheTextItHadWhenShown) {
  ASSERT_TRUE(Show(u"lb_help"));
  Control(u"lb_help")->SetToolTip(u"Changed later");
  EXPECT_EQ(ToUtf8(m_wnd.m_pm.GetToolTipText().str()), "Use letters and digits");
  ASSERT_TRUE(Show(u"lb_right"));
  EXPECT_EQ(m_wnd.m_pm.GetToolTipControl(), Control(u"lb_right"));
  EXPECT_EQ(Picture().find("ToolTip lb_help"), std::string::npos);
  // Shown again, the tip reads the control's text anew.
  ASSERT_TRUE(Show(u"lb_help"));
  EXPECT_EQ(ToUtf8(m_wnd.m_pm.GetToolTipText().str()), "Changed later");
}

// A tip must not outlast its control in the window, whether the control is only taken out or
// deleted as well; otherwise the manager would be left with a tip for a control that is gone.
TEST_F(ToolTipTest, TheTipGoesWithItsControl) {
  struct Case {
    const char* szWhat;
    bool bDestroy;
  };
  const Case kCases[] = {{"taken out of the tree", false}, {"destroyed", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    auto* pRow = static_cast<CContainerUI*>(Control(u"row_top")->GetInterface(u"Container"));
    ASSERT_NE(pRow, nullptr);
    // Added at run time so that it can be removed again; once added it belongs to the row.
    CControlUI* pHelp = new CLabelUI;
    pHelp->SetName(u"lb_added");
    pHelp->SetToolTip(u"Added");
    pHelp->SetFixedWidth(20);
    ASSERT_TRUE(pRow->Add(pHelp));
    // The new label has no position until the layout has run again.
    m_wnd.m_pm.UpdateLayout();
    ASSERT_TRUE(Show(u"lb_added"));
    // The second argument tells the row to leave the control alive. When it is false the row
    // deletes the control, and pHelp must not be used afterwards.
    ASSERT_TRUE(pRow->Remove(pHelp, !c.bDestroy));
    EXPECT_FALSE(m_wnd.m_pm.IsToolTipShown());
    EXPECT_EQ(Picture().find("ToolTip"), std::string::npos);
    // A control taken out alive belongs to the test again; deleting it in the other case would
    // free it twice.
    if (!c.bDestroy) {
      delete pHelp;
    }
  }
}

}  // namespace
}  // namespace duitest
