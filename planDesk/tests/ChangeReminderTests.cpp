// The change reminder under an option: its text and its height by language.

#include <jvxtest/Layout.h>

#include <string>

#include "DialogTestSupport.h"
#include "dialogs/KUIWindowBaseImpl.h"
#include "dialogs/PMIChangeReminder.h"

namespace dialogtest {
namespace {

// A window on the warning's skin whose root plays the settings window's panel.
class CPanelWnd : public CKUIWindowBaseImpl {
 public:
  // The tests find the controls root, chk_notshowagain and btn_ok by name in this skin, so a
  // change to its names breaks them before any reminder is made.
  LPCTSTR GetWindowClassName() const override { return u"JvxReminderPanelWnd"; }
  UINT GetSkinResourceId() const override { return 411; }
};

class ChangeReminder : public DialogTest {};

TEST_F(ChangeReminder, HeightFollowsTheInterfaceLanguage) {
  struct Case {
    int nLanguage;
    int nHeight;
  };
  // English, Simplified Chinese and German get 57, Japanese 65, Polish and Russian 73.
  for (const Case& c : {Case{0x0409, 57}, Case{0x0411, 65}, Case{0x0415, 73}, Case{0x0419, 73},
                        Case{0x0804, 57}, Case{0x0407, 57}}) {
    SCOPED_TRACE(c.nLanguage);
    // The language must be set before the reminder joins the panel, because that is when its
    // height changes to the language's own.
    ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", c.nLanguage));
    CPanelWnd wnd;
    ASSERT_NE(wnd.Create(nullptr, W(u"panel"), WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    DuiLib::CPaintManagerUI* pm = wnd.GetUiPaintManager();
    auto* pPanel =
        static_cast<DuiLib::CContainerUI*>(pm->FindControl(u"root")->GetInterface(u"Container"));
    ASSERT_NE(pPanel, nullptr);
    DuiLib::CControlUI* pOption = pm->FindControl(u"chk_notshowagain");
    // The panel is hidden first so that the visibility check below proves that the reminder's
    // constructor shows it.
    pPanel->SetVisible(false);
    auto* pReminder = new CPMIChangeReminder(pm, &wnd, pPanel, pOption);
    EXPECT_TRUE(pPanel->IsVisible());
    // Until it joins the tree the reminder has the height 57 in each language, so for Russian the
    // change to 73 can only come from the Add that follows.
    EXPECT_EQ(pReminder->GetFixedHeight(), 57);
    pPanel->Add(pReminder);  // initialised as it joins the tree
    ASSERT_NE(pReminder->GetTextLabel(), nullptr);
    EXPECT_EQ(pReminder->GetTextLabel()->GetName(), DuiLib::CDuiString(u"text_change_reminder"));
    EXPECT_EQ(pReminder->GetTextLabel()->GetText(), DuiLib::CDuiString(Res(5243).c_str()));
    EXPECT_EQ(pReminder->GetFixedHeight(), c.nHeight);
    EXPECT_EQ(pReminder->GetTextLabel()->GetFixedHeight(), c.nHeight);
    // The panel takes the reminder's height too; if it kept another one, the taller texts would be
    // cut off or leave a gap.
    EXPECT_EQ(pPanel->GetFixedHeight(), c.nHeight);
    EXPECT_EQ(pReminder->GetPanel(), pPanel);
    EXPECT_EQ(pReminder->GetOption(), pOption);
    wnd.DestroyWindow();
  }
}

// With a null panel the label is still created, but it gets no text. The reminder is added to the
// root here, since it is initialised only on joining a tree.
TEST_F(ChangeReminder, WithoutAPanelNothingIsSet) {
  CPanelWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, W(u"panel"), WS_POPUP, 0, 0, 0, 0, 0), nullptr);
  DuiLib::CPaintManagerUI* pm = wnd.GetUiPaintManager();
  auto* pRoot =
      static_cast<DuiLib::CContainerUI*>(pm->FindControl(u"root")->GetInterface(u"Container"));
  auto* pReminder = new CPMIChangeReminder(pm, &wnd, nullptr, nullptr);
  pRoot->Add(pReminder);
  ASSERT_NE(pReminder->GetTextLabel(), nullptr);
  EXPECT_TRUE(pReminder->GetTextLabel()->GetText().IsEmpty());
  wnd.DestroyWindow();
}

// At each dpi, in English, Japanese and Russian, the text lies whole in the reminder at its
// language's height (scaled once), and the reminder in its panel.
const std::vector<KnownLayoutFault> kReminderPictureFaults = {};

class ChangeReminderDpi : public ChangeReminder,
                          public ::testing::WithParamInterface<ShapeAtDpi> {};

TEST_P(ChangeReminderDpi, ItsTextLiesWholeInsideItAtEachHeight) {
  const ShapeAtDpi& c = GetParam();
  // The dpi is set before the window is made, so that the whole layout is done at that one scale.
  jvxtest::DpiGuard dpi(c.nDpi);
  ASSERT_TRUE(dpi.IsSet());
  // The shape's name is the language id in hexadecimal: "0411" is read in base 16 as 0x0411, which
  // is Japanese.
  const int nLanguage = std::stoi(c.szShape, nullptr, 16);
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", nLanguage));
  CPanelWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, W(u"panel"), WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0), nullptr);
  // Room for the panel above the rest.
  ::MoveWindow(wnd.GetHWND(), 0, 0, AtDpi(550, c.nDpi), AtDpi(300, c.nDpi), FALSE);
  DuiLib::CPaintManagerUI* pm = wnd.GetUiPaintManager();
  auto* pRoot =
      static_cast<DuiLib::CContainerUI*>(pm->FindControl(u"root")->GetInterface(u"Container"));
  ASSERT_NE(pRoot, nullptr);
  // Unlike the tests above, this one puts a panel of its own at the top of the root, so the skin's
  // other controls stay below it in the picture.
  auto* pPanel = new DuiLib::CHorizontalLayoutUI;
  pPanel->SetVisible(false);
  pRoot->AddAt(pPanel, 0);
  auto* pReminder = new CPMIChangeReminder(pm, &wnd, pPanel, pm->FindControl(u"btn_ok"));
  pPanel->Add(pReminder);
  ASSERT_NE(pReminder->GetTextLabel(), nullptr);
  ExpectPictureAtDpi(wnd.GetHWND(), "change-reminder", c, SIZE{}, kReminderPictureFaults);
  // HeightForLanguage gives the height at 96 dpi and AtDpi scales it once. For Russian at 192 dpi
  // 73 becomes 146; a reminder that scaled itself again would be 292 high and fail.
  const int nHeight =
      AtDpi(CPMIChangeReminder::HeightForLanguage(static_cast<LANGID>(nLanguage)), c.nDpi);
  const RECT rcReminder = pReminder->GetPos();
  const RECT rcLabel = pReminder->GetTextLabel()->GetPos();
  EXPECT_EQ(rcReminder.bottom - rcReminder.top, nHeight);
  EXPECT_EQ(rcLabel.bottom - rcLabel.top, nHeight);
  EXPECT_GE(rcLabel.top, rcReminder.top);
  EXPECT_LE(rcLabel.bottom, rcReminder.bottom);
  wnd.DestroyWindow();
}

// One language stands for each of the three heights: 0409 for 57, 0411 for 65 and 0419 for 73.
INSTANTIATE_TEST_SUITE_P(Pictures,
                         ChangeReminderDpi,
                         ::testing::ValuesIn(ShapesAtDpis({"0409", "0411", "0419"})),
                         ShapeAtDpiName());

}  // namespace
}  // namespace dialogtest
