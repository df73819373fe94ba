// The layout check: small windows with and without each fault a person would see in a picture.

#include <UIlib.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ReferenceText.h"
#include "TestWindow.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Layout.h"

namespace duitest {
namespace {

// A label that paints its text in the default font, whatever its own.
class CStrayFontLabelUI : public CLabelUI {
 public:
  LPCTSTR GetClass() const override { return _T("StrayFontLabelUI"); }
  // Draws like a label but gives -1, the default font, where the label's own font belongs. With
  // font="1" in the layout, the font asked for and the font painted differ, which is the fault
  // "font lb_stray".
  void PaintText(HDC hDC) override {
    RECT rc = m_rcItem;
    CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, m_dwTextColor, -1, m_uTextStyle);
  }
};

// A scroll view that paints its children where they lie, past its own edge.
class CUnclippedLayoutUI : public CVerticalLayoutUI {
 public:
  LPCTSTR GetClass() const override { return _T("UnclippedLayoutUI"); }
  // Calls CControlUI's DoPaint and so passes over the one of CVerticalLayoutUI, which would clip
  // the children to the view. In a view 40 high with two labels of 30, the second lies from 30 to
  // 60 and is painted 20 past the edge, over lb_below.
  void DoPaint(HDC hDC, const RECT& rcPaint) override {
    CControlUI::DoPaint(hDC, rcPaint);
    for (int i = 0; i < GetCount(); ++i) {
      // Hidden children are skipped, as they would be in an ordinary paint.
      if (CControlUI* p = GetItemAt(i); p->IsVisible()) {
        // The child's own rectangle is given as the area to paint, not rcPaint, so nothing of the
        // child is cut off at the view's edge.
        p->DoPaint(hDC, p->GetPos());
      }
    }
  }
};

// A test window that takes its layout as a string and knows the two misbehaving controls above, so
// that a case can name them in its XML like built-in ones.
class CCheckWindow : public CTestWindow {
 public:
  // The window class differs from the JvxDuiTestWnd that the file driver's scripts address.
  explicit CCheckWindow(const char16_t* pszLayout)
      : CTestWindow(u"JvxDuiLayoutCheckWnd", pszLayout) {}
  // The names in the XML have no "UI" at the end, unlike those that GetClass returns. Whatever is
  // not one of the two is left to the base class.
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    if (CDuiString(pstrClass) == _T("StrayFontLabel")) {
      return new CStrayFontLabelUI;
    }
    if (CDuiString(pstrClass) == _T("UnclippedLayout")) {
      return new CUnclippedLayoutUI;
    }
    return CTestWindow::CreateControl(pstrClass);
  }
};

// One small window and the faults it must show. Most kinds of fault come as a pair of cases, one
// just past the limit and one just inside it, so that both a missed fault and a false alarm are
// caught.
struct LayoutCase {
  // Used in the test's name and in the picture's file name, so it must be unique and hold only
  // letters, digits and underscores.
  const char* szName;
  std::u16string strBody;  // the children of a 200x100 white root
  // Keys made of the kind of fault and the controls in it, such as "overlap lb_head opt_first", in
  // the order in which CheckLayout returns them. An empty list says that the window must pass
  // without any.
  std::vector<std::string> vecFaults;
  // Pasted into the root's opening tag, so it may hold attributes only, such as an inset or a
  // bkimage.
  std::u16string strRoot = u"";  // more attributes of the root
  POINT ptAt{0, 0};              // where the window lies on the screen
  // Changes what the XML alone cannot set up, such as the row a combo shows or a fill replaced
  // after loading. It may be left empty.
  std::function<void(CPaintManagerUI&)> fnPrepare = nullptr;
};

// Wraps a case's controls in a whole window document. The raw string stops inside the root's
// opening tag, after a space, so that strRoot can follow as further attributes before the ">"
// closes the tag. Font 0 is the default and font 1 is larger and bold, which the font cases rely
// on.
std::u16string WindowOf(const std::u16string& strBody, const std::u16string& strRoot = u"") {
  return uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Segoe UI" size="12" default="true"/>
  <Font id="1" name="Segoe UI" size="14" bold="true"/>
  <VerticalLayout name="root" bkcolor="#FFFFFFFF" )" +
         strRoot + u">" + strBody + u"</VerticalLayout></Window>";
}

// An edit's frame, so that the cases of its text show no other fault.
#define LAYOUT_CASE_FRAMED u" bordersize=\"1\" bordercolor=\"#FF808080\""

// A framed combo "combo_tsp" of one row, shown.
LayoutCase ComboCase(const char* szName,
                     const std::u16string& strAttributes,
                     const std::u16string& strRow,
                     std::vector<std::string> vecFaults) {
  // The combo's name is fixed because the expected keys and the lambda below both use it. The row
  // is pasted into an attribute as it is, so it must hold no quotes or other XML markup. At 6
  // pixels a character, "Telephone service" needs 102 and cannot fit a combo 60 wide, while
  // "Phone" needs 30.
  return LayoutCase{
      szName,
      u"<Combo name=\"combo_tsp\" height=\"24\" " + strAttributes +
          LAYOUT_CASE_FRAMED u"><ListLabelElement text=\"" + strRow + u"\"/></Combo>",
      std::move(vecFaults),
      u"",
      POINT{0, 0},
      [](CPaintManagerUI& pm) {
        // The row has to be selected for the closed combo to show its text; with nothing selected
        // there would be no text to measure. The cast relies on combo_tsp being declared as a
        // Combo above.
        static_cast<CComboUI*>(pm.FindControl(_T("combo_tsp")))->SelectItem(0, false, false);
      }};
}

// Font 0 is 12 pixels at 96 dpi: 6 a character, 17 a line (18: 9 and 25 at 144 dpi).
const LayoutCase kLayoutCases[] = {
    {"CleanWindow",
     uR"(<Label name="lb_title" text="Options" height="20" font="1"/>
         <Text name="txt_help" text="Two short lines of help text" width="120" height="34"/>
         <HorizontalLayout name="row" height="24" childpadding="4">
           <Option name="opt_a" group="g" text="On" width="60"/>
           <CheckBox name="chk_b" text="Off" width="60"/>
           <Button name="btn_ok" text="OK" width="60" bkcolor="#FF0C63CE" textcolor="#FFFFFFFF"/>
         </HorizontalLayout>)",
     {}},
    {"SingleLineTooWide",
     uR"(<Label name="lb_long" text="A heading far too long" width="60"/>)",
     {"fit lb_long"}},
    {"SingleLineTooWideEndsWithEllipsis",
     uR"(<Label name="lb_long" text="A heading far too long" width="60" endellipsis="true"/>)",
     {}},
    // The mark's room is 20 at 96 dpi and scales: "Computer" needs 48 of 44 at 96 dpi, 72 of
    // 66 at 144, though the room of the 96-dpi mark (76) would hold it.
    {"OptionTextAfterItsMark",
     uR"(<Option name="opt_long" group="g" text="Computer" width="64" height="20"/>)",
     {"fit opt_long"}},
    {"OptionTextFitsAfterItsMark",
     uR"(<Option name="opt_long" group="g" text="Computer" width="84" height="20"/>)",
     {}},
    {"WrappedTooManyLines",
     uR"(<Text name="txt_long" text="Three lines of text in a narrow box" width="90" height="20"/>)",
     {"fit txt_long"}},
    {"WrappedFits",
     uR"(<Text name="txt_long" text="Three lines of text in a narrow box" width="90" height="60"/>)",
     {}},
    {"SiblingsOverlap",
     uR"(<Label name="lb_head" text="Audio" height="20"/>
         <Option name="opt_first" group="g" text="First" height="20" padding="0,-10,0,0"/>)",
     {"overlap lb_head opt_first"}},
    {"ContainerTextUnderItsChildren",
     uR"(<VerticalLayout name="group" text="Audio" height="40">
           <Option name="opt_first" group="g" text="First" height="30"/>
         </VerticalLayout>)",
     {"overlap group opt_first"}},
    {"ContainerTextBesideItsChildren",
     uR"(<HorizontalLayout name="group" text="Audio" height="20" inset="60,0,0,0">
           <Option name="opt_first" group="g" text="First"/>
         </HorizontalLayout>)",
     {}},
    {"OverlapMeantByTheLayout",
     uR"(<Label name="lb_head" text="Audio" height="20"/>
         <Option name="opt_first" group="g" text="First" height="20" padding="0,-10,0,0"
                 overlap="true"/>)",
     {}},
    {"FloatingOverOthers",
     uR"(<Label name="lb_head" text="Audio" height="20"/>
         <Button name="btn_close" text="x" float="true" pos="5,5,25,25"/>)",
     {}},
    {"OutsideTheClientArea",
     uR"(<Button name="btn_far" text="Go" float="true" pos="170,80,230,110"/>)",
     {"outside btn_far"}},
    {"ChildrenPastTheirParent",
     uR"(<VerticalLayout name="panel" height="30">
           <Label name="lb_one" text="One" height="20"/>
           <Label name="lb_two" text="Two" height="20"/>
         </VerticalLayout>)",
     {"clip lb_two"}},
    {"ChildrenPastAParentThatScrolls",
     uR"(<VerticalLayout name="panel" height="30" vscrollbar="true">
           <Label name="lb_one" text="One" height="20"/>
           <Label name="lb_two" text="Two" height="20"/>
         </VerticalLayout>)",
     {}},
    {"ScrollViewPaintingPastItsEdge",
     uR"(<UnclippedLayout name="view" height="40" vscrollbar="true">
           <Label name="lb_one" text="One" height="30"/>
           <Label name="lb_two" text="Two" height="30"/>
         </UnclippedLayout>
         <Label name="lb_below" text="Below" height="30"/>)",
     {"spill view"}},
    {"ScrollViewKeepingItsChildrenInside",
     uR"(<VerticalLayout name="view" height="40" vscrollbar="true">
           <Label name="lb_one" text="One" height="30"/>
           <Label name="lb_two" text="Two" height="30"/>
         </VerticalLayout>
         <Label name="lb_below" text="Below" height="30"/>)",
     {}},
    {"ContainerWithNoHeight",
     uR"(<Control name="filler" height="100"/>
         <VerticalLayout name="panel">
           <Label name="lb_row" text="Row" height="20"/>
         </VerticalLayout>)",
     {"empty panel"}},
    {"EmptyContainerWithNoHeight",
     uR"(<Control name="filler" height="100"/>
         <VerticalLayout name="panel"/>)",
     {}},
    {"TextInItsBackgroundsColour",
     uR"(<Label name="lb_white" text="White" height="20" textcolor="#FFFFFFFF"/>)",
     {"colour lb_white"}},
    {"TextOnABackgroundOfItsOwn",
     uR"(<Label name="lb_white" text="White" height="20" textcolor="#FFFFFFFF" bkcolor="#FF333333"/>)",
     {}},
    {"PaintedInAnotherFont",
     uR"(<StrayFontLabel name="lb_stray" text="Title" height="20" font="1"/>)",
     {"font lb_stray"}},
    {"ButtonsAndOptionsInTheirOwnFont",
     uR"(<Button name="btn_bold" text="Bold" height="24" width="80" font="1"/>
         <Option name="opt_bold" group="g" text="Bold" height="20" font="1"/>
         <Text name="txt_bold" text="Bold {a x}link{/a}" height="20" font="1"/>)",
     {}},
    {"SingleLineTallerThanItsRoom",
     uR"(<Label name="lb_low" text="Selected" height="9"/>)",
     {"fit lb_low"}},
    {"SingleLineInALineOfRoom", uR"(<Label name="lb_low" text="Selected" height="17"/>)", {}},
    {"MultiLineEditTallerThanItsBox",
     u"<RichEdit name=\"edit_notes\" multiline=\"true\" height=\"20\" text=\"one two three four "
     u"five six seven eight nine ten eleven twelve thirteen\"" LAYOUT_CASE_FRAMED u"/>",
     {"fit edit_notes"}},
    {"MultiLineEditThatScrolls",
     u"<RichEdit name=\"edit_notes\" multiline=\"true\" vscrollbar=\"true\" height=\"20\" "
     u"text=\"one two three four five six seven eight nine ten eleven twelve "
     u"thirteen\"" LAYOUT_CASE_FRAMED u"/>",
     {}},
    {"ReadOnlyLineWiderThanItsEdit",
     u"<Edit name=\"edit_host\" readonly=\"true\" width=\"60\" height=\"24\" "
     u"text=\"host.example.test\"" LAYOUT_CASE_FRAMED u"/>",
     {"fit edit_host"}},
    {"TypedLineWiderThanItsEdit",
     u"<Edit name=\"edit_host\" width=\"60\" height=\"24\" "
     u"text=\"host.example.test\"" LAYOUT_CASE_FRAMED u"/>",
     {}},
    {"PromptWiderThanItsEdit",
     u"<Edit name=\"edit_search\" width=\"60\" height=\"24\" prompttext=\"Search for a "
     u"country\"" LAYOUT_CASE_FRAMED u"/>",
     {"fit edit_search"}},
    {"PromptThatFits",
     u"<Edit name=\"edit_search\" width=\"60\" height=\"24\" "
     u"prompttext=\"Search\"" LAYOUT_CASE_FRAMED u"/>",
     {}},
    ComboCase("ComboRowWiderThanTheCombo",
              u"width=\"60\"",
              u"Telephone service",
              {"fit combo_tsp"}),
    ComboCase("ComboRowThatFits", u"width=\"60\"", u"Phone", {}),
    // The rows' padding scales: "Phone" needs 30 of 28 at 96 dpi, 45 of 42 at 144, though the
    // room inside a 96-dpi padding (58) would hold it.
    ComboCase("ComboRowPastItsItemPadding",
              u"width=\"60\" itemtextpadding=\"16,0,16,0\"",
              u"Phone",
              {"fit combo_tsp"}),
    ComboCase("ComboRowInsideItsItemPadding",
              u"width=\"80\" itemtextpadding=\"16,0,16,0\"",
              u"Phone",
              {}),
    {"ContentOutsideTheBubble",
     uR"(<Label name="lb_rules" text="Rules" height="20"/>)",
     {"bubble lb_rules"},
     uR"(bkimage="res='tip.png' corner='10,10,10,20'" inset="4,4,4,4")"},
    // The corners scale with the image: an inset of 8 lies on a corner of 10, at 144 dpi 12 on
    // 15.
    {"ContentOnTheBubblesCorner",
     uR"(<Label name="lb_rules" text="Rules" height="20"/>)",
     {"bubble lb_rules"},
     uR"(bkimage="res='tip.png' corner='10,10,10,20'" inset="8,8,8,16")"},
    {"ContentInsideTheBubble",
     uR"(<Label name="lb_rules" text="Rules" height="20"/>)",
     {},
     uR"(bkimage="res='tip.png' corner='10,10,10,20'" inset="10,10,10,20")"},
    {"ControlLyingOnAnother",
     uR"(<Label name="lb_panel" height="40" bkcolor="#FFEEEEEE"/>
         <Label name="lb_note" text="Note" height="17" padding="10,-30,10,0"/>)",
     {"overlap lb_panel lb_note"}},
    {"ControlInsideItsParent",
     uR"(<HorizontalLayout name="panel" height="40" bkcolor="#FFEEEEEE" inset="10,10,10,10">
           <Label name="lb_note" text="Note"/>
         </HorizontalLayout>)",
     {}},
    {"TextRunOntoAnotherControl",
     uR"(<HorizontalLayout name="row" height="20">
           <Label name="lb_head" text="A long heading" width="40" textpadding="0,0,-60,0"/>
           <Label name="lb_next" text="B" bkcolor="#FFEEEEEE"/>
         </HorizontalLayout>)",
     {"overlap lb_head lb_next"}},
    {"TextRunKeptToItsControl",
     uR"(<HorizontalLayout name="row" height="20">
           <Label name="lb_head" text="A long heading" width="40" endellipsis="true"/>
           <Label name="lb_next" text="B" bkcolor="#FFEEEEEE"/>
         </HorizontalLayout>)",
     {}},
    {"ClickedOrTippedButPaintsNothing",
     uR"(<Button name="btn_close" width="20" height="20"/>
         <Control name="ctl_help" tooltip="Help" width="20" height="20"/>)",
     {"blank btn_close", "blank ctl_help"}},
    {"ClickedAndTippedControlsThatPaint",
     uR"(<Button name="btn_close" text="x" width="20" height="20"/>
         <Control name="ctl_help" tooltip="Help" width="20" height="20" bkcolor="#FF0C63CE"/>)",
     {}},
    {"EditAndComboWithoutAFrame",
     uR"(<Edit name="edit_audio" height="24"/>
         <Combo name="combo_lang" height="24"/>)",
     {"frame edit_audio", "frame combo_lang"}},
    {"EditFramedByItselfAndComboByItsBox",
     uR"(<Edit name="edit_audio" height="24" bordersize="1" bordercolor="#FF808080"/>
         <HorizontalLayout name="box" height="26" inset="1,1,1,1" bordersize="1"
                           bordercolor="#FF808080">
           <Combo name="combo_lang"/>
         </HorizontalLayout>)",
     {}},
    {"EditInABoxOfChipsWithoutAFrame",
     uR"(<HorizontalLayout name="panel" height="30">
           <ChipBox name="chips"><Edit name="edit_input"/></ChipBox>
         </HorizontalLayout>)",
     {"frame edit_input"}},
    {"EditInABoxOfChipsFramedByTheBoxsBox",
     uR"(<HorizontalLayout name="panel" height="30" inset="1,1,1,1" bordersize="1"
                           bordercolor="#FF808080">
           <ChipBox name="chips"><Edit name="edit_input"/></ChipBox>
         </HorizontalLayout>)",
     {}},
    {"DisabledButtonInItsEnabledFill",
     uR"(<Button name="btn_save" text="Save" enabled="false" height="24" bkcolor="#FF0C63CE"
                 textcolor="#FFFFFFFF" disabledtextcolor="#FFE0E0E0"/>)",
     {"disabled btn_save"}},
    {"DisabledButtonInAFillOfItsOwn",
     uR"(<Button name="btn_save" text="Save" enabled="false" height="24" bkcolor="#FF0C63CE"
                 textcolor="#FFFFFFFF"/>)",
     {},
     u"",
     POINT{0, 0},
     [](CPaintManagerUI& pm) { pm.FindControl(_T("btn_save"))->SetBkColor(0xFF9CC3F5u); }},
    {"DisabledButtonWithItsDisabledImage",
     uR"(<Button name="btn_save" text="Save" enabled="false" height="24"
                 normalimage="file='save.png'" disabledimage="file='save_off.png'"/>)",
     {}},
    {"TextOfLowContrast",
     uR"(<Label name="lb_pale" text="Pale" height="20" textcolor="#FFE0E0E0"/>)",
     {"colour lb_pale"}},
    // A letter no packaged font has is drawn as a missing-glyph box.
    {"ALetterNoFontHas",
     uR"(<Label name="lb_private" text="Room &#xF0001;" height="20"/>)",
     {"glyph lb_private"}},
    // Korean, Thai, Arabic and Hebrew each have a packaged font; marks that draw nothing are no
    // letters.
    {"LettersOfEveryScriptTheProductShows",
     uR"(<Label name="lb_scripts" text="&#xD68C;&#xC758; &#x0E1B;&#x0E23;&#x0E30; &#x2068;&#x0627;&#x062C;&#x2069; &#x05D7;&#x05D3;" height="20"/>)",
     {}},
    {"TextOfEnoughContrast",
     uR"(<Label name="lb_pale" text="Pale" height="20" textcolor="#FF949494"/>)",
     {}},
    {"WindowPastTheWorkArea",
     uR"(<Label name="lb_title" text="Options" height="20"/>)",
     {"screen window"},
     u"",
     POINT{-50, 10}},
    {"WindowInsideTheWorkArea",
     uR"(<Label name="lb_title" text="Options" height="20"/>)",
     {},
     u"",
     POINT{100, 100}},
};
#undef LAYOUT_CASE_FRAMED

// Each case at each dpi: the window is laid out at its dpi, so it shows the same faults. The
// parameter is the case's index: gtest copies parameters many times over while it registers
// them, and every test process of the program pays for that at its start.
class LayoutCheck : public DuiTest, public ::testing::WithParamInterface<std::tuple<size_t, int>> {
 protected:
  // The first half of the parameter is only an index, so the case itself is read from the table
  // and never copied.
  static const LayoutCase& Case() { return kLayoutCases[std::get<0>(GetParam())]; }
  static int Dpi() { return std::get<1>(GetParam()); }
  // The order matters: the dpi is set before the window exists, so that the window is created at
  // it, and the size, the place and the case's own changes come before the final layout. A failed
  // assertion ends the set-up early; gtest then skips the test's body but still runs TearDown.
  void SetUp() override {
    DuiTest::SetUp();
    // Held as a member, not as a local, because the dpi has to stay in force through the test's
    // body as well.
    m_pDpi = std::make_unique<jvxtest::DpiGuard>(Dpi());
    ASSERT_TRUE(m_pDpi->IsSet());
    // The window is given a pointer into this string, so the string is kept in the fixture for as
    // long as the window.
    m_strLayout = WindowOf(Case().strBody, Case().strRoot);
    m_pWnd = std::make_unique<CCheckWindow>(m_strLayout.c_str());
    m_hWnd = m_pWnd->CreatePopup();
    // A layout that cannot be built shows up here, and the message gives the builder's error.
    ASSERT_NE(m_hWnd, nullptr) << m_pWnd->m_strBuildError;
    // Without this check, a window that had ignored the dpi would pass the 144-dpi cases with its
    // 96-dpi layout.
    ASSERT_EQ(m_pWnd->m_pm.GetDpi(), static_cast<UINT>(Dpi()));
    // The size scales with the dpi, so 200x100 becomes 300x150 at 144 dpi and the controls keep
    // their proportions. The place is in plain screen pixels: at -50 the window's left part is off
    // the screen at either dpi, which gives "screen window".
    SetWindowPos(m_hWnd, nullptr, Case().ptAt.x, Case().ptAt.y, m_pWnd->m_pm.ScaleForDpi(200),
                 m_pWnd->m_pm.ScaleForDpi(100), SWP_NOZORDER);
    // Most cases have nothing to prepare, and calling an empty std::function would throw.
    if (Case().fnPrepare) {
      Case().fnPrepare(m_pWnd->m_pm);
    }
    // Lays the controls out anew, since the size and perhaps a control have changed since the
    // window was created.
    m_pWnd->m_pm.UpdateLayout();
  }
  // Undoes the set-up in reverse. The window goes before the object that handles its messages, and
  // the dpi is given back only when neither is left. It also runs after a set-up that stopped
  // halfway, where the handle is still null and the pointers are empty.
  void TearDown() override {
    if (IsWindow(m_hWnd)) {
      DestroyWindow(m_hWnd);
    }
    m_pWnd.reset();
    m_pDpi.reset();
    DuiTest::TearDown();
  }

  std::unique_ptr<jvxtest::DpiGuard> m_pDpi;
  // Declared before m_pWnd, so it is destroyed after the window object even if TearDown has not
  // reset that.
  std::u16string m_strLayout;
  std::unique_ptr<CCheckWindow> m_pWnd;
  // Stays null until the window has been created, which is what TearDown tests for through
  // IsWindow.
  HWND m_hWnd = nullptr;
};

// Compares the whole list, so a missing fault, an extra one and a different order all fail.
// EditAndComboWithoutAFrame, for one, must give "frame edit_audio" and then "frame combo_lang",
// and nothing else.
TEST_P(LayoutCheck, FindsExactlyTheFaultsOfTheWindow) {
  std::vector<std::string> vecKeys;
  // The keys hold no sizes or positions, so one expected list serves at every dpi.
  for (const auto& f : Automation::CheckLayout(m_hWnd)) {
    vecKeys.push_back(f.strKey);
  }
  // The full report is made only when the comparison fails; it adds the rectangles and texts that
  // the keys leave out.
  EXPECT_EQ(vecKeys, Case().vecFaults) << Automation::LayoutReport(Automation::CheckLayout(m_hWnd));
  // Runs the same expectation through the macro that other tests use, so the macro is shown to
  // accept a window whose faults are all listed.
  EXPECT_LAYOUT(m_hWnd, Case().vecFaults);
}

// Saving a picture also writes the layout report next to it, and that report has to say the same
// as a check made directly on the window.
TEST_P(LayoutCheck, ThePictureCarriesTheReport) {
  ShowWindow(m_hWnd, SW_SHOW);
  // The case and the dpi are both in the name, as in dui-layout-CleanWindow-96, so no run reads a
  // report that another case wrote.
  const std::string strName =
      std::string("dui-layout-") + Case().szName + "-" + std::to_string(Dpi());
  ASSERT_TRUE(Automation::SavePicture(m_hWnd, strName));
  std::ifstream f(prefix() / "run/pictures" / (strName + ".layout.txt"));
  // The report file has to exist for a window without faults too. An empty file says that the
  // check ran and found nothing, which a missing file could not.
  ASSERT_TRUE(f.good());
  std::stringstream saved;
  // An empty file puts no characters in and sets the stream's fail bit, but str() still returns
  // the empty string that the comparisons below need.
  saved << f.rdbuf();
  EXPECT_EQ(saved.str(), Automation::LayoutReport(Automation::CheckLayout(m_hWnd)));
  // Ties the report to the table as well: comparing it with a fresh check alone would also pass if
  // both were wrongly empty.
  EXPECT_EQ(saved.str().empty(), Case().vecFaults.empty()) << saved.str();
  // The report's temporary file must be gone once the picture has been saved.
  EXPECT_FALSE(std::filesystem::exists(prefix() / "run/pictures" / (strName + ".layout.txt.tmp")));
}

// Runs every index with every dpi. The range leaves out its end, so the last index is that of the
// last row, and a case added to the table is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Cases,
                         LayoutCheck,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kLayoutCases)),
                                            jvxtest::DpiValues()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, int>>& info) {
                           // Gives names such as CleanWindow_Dpi96; without the dpi, two tests
                           // would have the same name, which gtest does not allow.
                           return std::string(kLayoutCases[std::get<0>(info.param)].szName) +
                                  "_Dpi" + std::to_string(std::get<1>(info.param));
                         });

// What a person reads in the report: the controls, where they are and what they show.
class LayoutReportText : public DuiTest {};

// One window with two faults. The heading ends at 20 and the option's padding of -10 starts it at
// 10, so they share the strip (0,10 200x10). The last label follows at 30 and is too narrow for
// its text. It has no name, so the report gives its path from the root instead.
TEST_F(LayoutReportText, NamesTheControlsTheirRectanglesAndTexts) {
  const std::u16string strLayout = WindowOf(
      uR"(<Label name="lb_head" text="Audio" height="20"/>
          <Option name="opt_first" group="g" text="First" height="20" padding="0,-10,0,0"/>
          <Label text="A heading far too long" width="60" height="20"/>)");
  CCheckWindow wnd(strLayout.c_str());
  HWND hWnd = wnd.CreatePopup();
  ASSERT_NE(hWnd, nullptr) << wnd.m_strBuildError;
  // The size is not scaled here, and the numbers expected below are those of a layout at 96 dpi.
  // SWP_NOMOVE makes the two zeros before the size count for nothing.
  SetWindowPos(hWnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
  const std::string strReport = Automation::LayoutReport(Automation::CheckLayout(hWnd));
  // The report is compared whole, line breaks included. The needed width comes from UiWidth rather
  // than a fixed number, so it follows the font's real measure. The "fit" line comes first
  // although its label is the last control, so the lines do not follow the order of the controls.
  EXPECT_EQ(strReport,
            "fit: Label \"root/Label[2]\" (0,30 60x20) \"A heading far too long\" needs " +
                std::to_string(jvxtextref::UiWidth(u"A heading far too long")) +
                " wide, "
                "its text has 60\n"
                "overlap: Label \"lb_head\" (0,0 200x20) \"Audio\" and Option \"opt_first\" (0,10 "
                "200x20) \"First\" overlap in (0,10 200x10)\n");
  // Destroyed while wnd is still alive, since the window's last messages go to that object.
  DestroyWindow(hWnd);
}

// Null gives an empty list through both overloads, so a caller need not test for a window first.
// The casts choose the overload; a bare nullptr would fit both and not compile.
TEST_F(LayoutReportText, AWindowWithoutPaintManagerHasNoFaults) {
  EXPECT_TRUE(Automation::CheckLayout(static_cast<HWND>(nullptr)).empty());
  EXPECT_TRUE(Automation::CheckLayout(static_cast<CPaintManagerUI*>(nullptr)).empty());
}

}  // namespace
}  // namespace duitest
