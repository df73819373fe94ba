// The warning with do-not-show-again, played through the driver on a temporary prefix.

#include <common/RegSettings.h>
#include <win/registry.h>
#include <win/shell.h>

#include "DialogTestSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/DuiWarningWithNotShowAgain.h"

namespace dialogtest {
namespace {

// Plays the warning dialog as a user would and checks the shown controls, the result code and the
// value left in the registry. Run is the common path: it registers a script for the dialog's
// class, opens the dialog modally and returns its code, and the first scripted step copies the
// controls into m_seen before an answer can change or close them. The profile and any stored value
// must therefore be in place before Run, and m_seen is read after it. SetUp supplies a profile
// with both links; tests that need another one replace it or drop the global information.
const char kClass[] = "CDuiWarningWithNotShowAgain";
const char kUpgradeLink[] = "https://tovi.com/account/upgrade";
const char kTrashLink[] = "https://tovi.com/meeting#/trash";

class WarningDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The std::string around the first link makes the whole chain string concatenation; two plain
    // character arrays could not be added.
    SetProfile(R"({"trashCanLink":")" + std::string(kTrashLink) +
               R"(","upgradeInfo":{"isShowUpgradeLink":1,"upgradeLink":")" + kUpgradeLink +
               R"("}})");
  }
  static bool ReadValue(int nId, DWORD* pValue) {
    return RegReadDWORD(HKEY_CURRENT_USER, kPluginRegKey, WarningValueName(nId).c_str(), pValue);
  }
  // Returns void because ASSERT_TRUE needs it. A failed write leaves only this helper; the calling
  // test is marked failed but goes on.
  static void WriteValue(int nId, DWORD dwValue) {
    ASSERT_TRUE(
        RegWriteDWORD(HKEY_CURRENT_USER, kPluginRegKey, WarningValueName(nId).c_str(), dwValue));
  }
  // Runs the dialog for an id; the first step reads the controls into m_seen.
  int Run(int nId, std::vector<DriverFn> vecAnswers, int nLimit = 0) {
    std::vector<DriverFn> vecSteps;
    // Runs once the dialog's queue is first empty, so the controls are read as the user would
    // first see them. A second Run in the same test overwrites the entries.
    vecSteps.push_back([this](CSession& s) {
      for (const char* szName :
           {"lb_warning", "lb_durationWarning", "btn_ok", "btn_back", "chk_notshowagain"}) {
        m_seen[szName] = s.Query(szName);
      }
      m_strAccTitle = U8(s.GetManager()->GetRoot()->GetAccObject()->GetCustomWindowTitle().str());
      // Queries do not count as actions, and a driver call without one hands the window to its
      // default action. That would press Enter before the answers had their turn.
      s.MarkActed();
    });
    for (auto& fn : vecAnswers) {
      vecSteps.push_back(std::move(fn));
    }
    // A new registration replaces the one for the same class, so a test that loops over Run starts
    // each dialog at the first step of a fresh script.
    RegisterDriver(kClass, Script(std::move(vecSteps)));
    CDuiWarningWithNotShowAgain dlg(nId);
    // Has to precede DoModal, which returns only when the dialog has closed. Messages without a
    // limit get 0.
    dlg.SetMaxOccurrenceNum(nLimit);
    return dlg.DoModal();
  }
  std::map<std::string, ControlState> m_seen;
  std::string m_strAccTitle;
};

// One way to leave the dialog: the box state to set, the button to press, the code DoModal must
// return and the DWORD that must be stored afterwards.
struct AnswerCase {
  int nId;
  const char* szWhat;
  bool bCheck;
  const char* szButton;  // null: the close box
  int nCode;
  int nStored;  // -1: nothing stored
};

TEST_F(WarningDialog, AnswersAndTheStoredChoice) {
  // The stored value means "show again", so a checked box gives 0 and a clear one 1: 5472 with OK
  // returns 1 and stores 0, 5474 with Back returns 2 and still stores 1. Each row has its own id,
  // so the close-box row, which expects no value, cannot find one left by an earlier row.
  const AnswerCase kCases[] = {
      {5472, "OK with the box checked", true, "btn_ok", 1, 0},
      {5474, "back with the box unchecked", false, "btn_back", 2, 1},
      {5475, "OK with the box unchecked", false, "btn_ok", 1, 1},
      {5476, "the close box", true, nullptr, 0, -1},
  };
  for (const AnswerCase& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    const int nId = c.nId;
    const int nCode = Run(nId, {[&](CSession& s) {
                            // Check clicks only when the state differs, so a box that is already
                            // clear stays untouched in the rows with bCheck false.
                            EXPECT_TRUE(s.Check("chk_notshowagain", c.bCheck));
                            if (c.szButton) {
                              EXPECT_TRUE(s.Click(c.szButton));
                            } else {
                              EXPECT_TRUE(s.Close(0));
                            }
                          }});
    EXPECT_EQ(nCode, c.nCode);
    // 77 is neither 0 nor 1, so a read that reported success without filling the value would fail
    // the comparison.
    DWORD dwValue = 77;
    if (c.nStored < 0) {
      EXPECT_FALSE(ReadValue(nId, &dwValue));
    } else {
      ASSERT_TRUE(ReadValue(nId, &dwValue));
      EXPECT_EQ(dwValue, static_cast<DWORD>(c.nStored));
    }
  }
}

// Only a stored 0 silences a message; a missing value, 1 and an unexpected 12345 all show it. The
// missing case has to come first, before a write creates the value.
TEST_F(WarningDialog, ShouldShowReadsTheValue) {
  EXPECT_TRUE(ShouldShow(5472));  // missing
  WriteValue(5472, 0);
  EXPECT_FALSE(ShouldShow(5472));
  WriteValue(5472, 1);
  EXPECT_TRUE(ShouldShow(5472));
  WriteValue(5472, 12345);
  EXPECT_TRUE(ShouldShow(5472));
}

// A stored 0 does not keep the dialog itself from opening: DoModal still runs, and the value only
// decides the initial state of the box.
TEST_F(WarningDialog, ASilencedMessageOpensWithTheBoxChecked) {
  WriteValue(5474, 0);
  Run(5474, {[](CSession& s) { s.Click("btn_ok"); }});
  EXPECT_TRUE(m_seen["chk_notshowagain"].bChecked);
  EXPECT_EQ(m_seen["chk_notshowagain"].strText, U8(Res(5157)));
}

// 5473 is left to the next test because its text needs a limit. Of the ids here only 5477 has no
// Back button, so the button's text is compared for the others alone.
TEST_F(WarningDialog, RecurrenceMessagesUseTheLongLabel) {
  for (int nId : {5472, 5474, 5475, 5476, 5477, 5479}) {
    SCOPED_TRACE(nId);
    Run(nId, {[](CSession& s) { s.Click("btn_ok"); }});
    EXPECT_FALSE(m_seen["lb_warning"].bVisible);
    EXPECT_TRUE(m_seen["lb_durationWarning"].bVisible);
    EXPECT_EQ(m_seen["lb_durationWarning"].strText, U8(Res(static_cast<UINT>(nId))));
    EXPECT_EQ(m_seen["btn_ok"].strText, U8(Res(5470)));
    EXPECT_EQ(m_seen["btn_back"].bVisible, nId != 5477);
    if (nId != 5477) {
      EXPECT_EQ(m_seen["btn_back"].strText, U8(Res(5471)));
    }
  }
}

TEST_F(WarningDialog, MaxOccurrenceIsFormattedWithTheLimit) {
  Run(5473, {[](CSession& s) { s.Click("btn_ok"); }}, 50);
  const std::string strText = m_seen["lb_durationWarning"].strText;
  EXPECT_NE(strText.find("first 50 occurrences"), std::string::npos) << strText;
  // This dialog is never opened: the text can be asked for without a window. With the limit 7 it
  // must equal resource 5473 formatted with 7.
  CDuiWarningWithNotShowAgain dlg(5473);
  dlg.SetMaxOccurrenceNum(7);
  EXPECT_EQ(dlg.GetOutOfMaxOccurrenceInfo(), FormatResString(5473, "d", 7));
  // Comes last because the checks above need the global information. The same object now answers
  // with an empty text, so the earlier one was not kept.
  DropGlobal();  // no global information: empty
  EXPECT_TRUE(dlg.GetOutOfMaxOccurrenceInfo().IsEmpty());
}

TEST_F(WarningDialog, LongMeetingWithTheUpgradeLink) {
  Run(5151, {[](CSession& s) {
        // The picture and layout checks belong inside the step, while the window still exists; the
        // click that closes it follows them.
        EXPECT_TRUE(Picture(s.GetHWND(), "warning-5151"));
        EXPECT_LAYOUT(s.GetHWND());
        s.Click("btn_ok");
      }});
  EXPECT_TRUE(m_seen["lb_durationWarning"].bVisible);
  EXPECT_FALSE(m_seen["lb_warning"].bVisible);
  EXPECT_NE(m_seen["lb_durationWarning"].strText.find(kUpgradeLink), std::string::npos);
  EXPECT_EQ(m_seen["btn_ok"].strText, U8(Res(5156)));
  EXPECT_TRUE(m_seen["btn_back"].bVisible);
  EXPECT_EQ(m_seen["btn_back"].strText, U8(Res(5155)));
  EXPECT_TRUE(std::filesystem::exists(jvxwin::PrefixPath("run/pictures/warning-5151.svg")));
}

TEST_F(WarningDialog, LongMeetingWithoutAnOfferedLinkShowsTheTextBeforeTheLink) {
  // The link is present but the flag is 0, so this shows that the flag decides and not the mere
  // presence of a link.
  SetProfile(R"({"upgradeInfo":{"isShowUpgradeLink":0,"upgradeLink":"https://tovi.com/u"}})");
  Run(5151, {[](CSession& s) { s.Click("btn_back"); }});
  const std::u16string strFull = Res(5151).c_str();
  // Keeps what precedes the first "{a": "Too long. {a}Upgrade" would become "Too long. ". Without
  // that mark find returns npos and substr keeps the whole text.
  const std::string strExpected = U8(strFull.substr(0, strFull.find(u"{a")));
  EXPECT_EQ(m_seen["lb_durationWarning"].strText, strExpected);
}

TEST_F(WarningDialog, DeletedMeetingCarriesTheTrashLinkAndItsTitle) {
  Run(5257, {[](CSession& s) { s.Click("btn_ok"); }});
  EXPECT_EQ(m_strAccTitle, U8(Res(5193)));
  EXPECT_TRUE(m_seen["lb_durationWarning"].bVisible);
  EXPECT_NE(m_seen["lb_durationWarning"].strText.find(kTrashLink), std::string::npos);
  EXPECT_FALSE(m_seen["lb_warning"].bVisible);
  EXPECT_FALSE(m_seen["btn_back"].bVisible);
  EXPECT_EQ(m_seen["btn_ok"].strText, U8(Res(5258)));
}

// 5158 stands for the ids without a layout of their own. The width may reach 502 but not pass it,
// and a height above 0 shows that the label was given room for its text.
TEST_F(WarningDialog, AnyOtherIdUsesTheShortLabelSizedToItsText) {
  Run(5158, {[](CSession& s) { s.Click("btn_ok"); }});
  EXPECT_TRUE(m_seen["lb_warning"].bVisible);
  EXPECT_EQ(m_seen["lb_warning"].strText, U8(Res(5158)));
  EXPECT_LE(m_seen["lb_warning"].rcPos.right - m_seen["lb_warning"].rcPos.left, 502);
  EXPECT_GT(m_seen["lb_warning"].rcPos.bottom - m_seen["lb_warning"].rcPos.top, 0);
  EXPECT_FALSE(m_seen["lb_durationWarning"].bVisible);
  EXPECT_FALSE(m_seen["btn_back"].bVisible);
}

// The box is checked and OK still returns 1, yet no value may appear: without the global
// information the choice is not kept.
TEST_F(WarningDialog, NoProfileShowsNoTextAndStoresNothing) {
  DropGlobal();
  const int nCode = Run(5472, {[](CSession& s) {
                          s.Check("chk_notshowagain", true);
                          s.Click("btn_ok");
                        }});
  EXPECT_EQ(nCode, 1);
  EXPECT_TRUE(m_seen["lb_durationWarning"].strText.empty());
  DWORD dwValue = 0;
  EXPECT_FALSE(ReadValue(5472, &dwValue));
}

TEST_F(WarningDialog, LinksOpenOnlyWhenTheProfileRulesAcceptThem) {
  Run(5257, {[](CSession& s) {
        EXPECT_TRUE(s.ClickLink("lb_durationWarning"));
        s.Click("btn_ok");
      }});
  const std::vector<std::string> vecLog = jvxwin::ShellLog();
  // Stops the test here on a wrong count, since the next line reads the first entry.
  ASSERT_EQ(vecLog.size(), 1u);
  EXPECT_NE(vecLog[0].find(kTrashLink), std::string::npos) << vecLog[0];

  // Same message, but the link now points to another host. ClickLink still succeeds because the
  // click reaches the text; the refusal shows only in the log, which stays at the one entry from
  // the first run.
  SetProfile(R"({"trashCanLink":"https://phish.example/trash"})");
  Run(5257, {[](CSession& s) {
        EXPECT_TRUE(s.ClickLink("lb_durationWarning"));
        s.Click("btn_ok");
      }});
  EXPECT_EQ(jvxwin::ShellLog().size(), 1u);  // refused: nothing new opened
}

TEST_F(WarningDialog, TheCoreRunsTheRealDialogThroughItsSeam) {
  // Must run before CreateWarningDialog, which then hands out the real dialog. Run is not used
  // here because it constructs the dialog itself and would bypass the factory.
  InstallDialogFactories();
  RegisterDriver(kClass, Script({[](CSession& s) {
                   s.Check("chk_notshowagain", true);
                   s.Click("btn_ok");
                 }}));
  EXPECT_TRUE(WarningShouldShow(5472));
  std::unique_ptr<IWarningDialog> pDlg = CreateWarningDialog(5472);
  // The cast gives null both for a missing dialog and for one of another class; the assertion ends
  // the test before pDlg is used.
  ASSERT_NE(dynamic_cast<CDuiWarningWithNotShowAgain*>(pDlg.get()), nullptr);
  EXPECT_EQ(pDlg->DoModal(), 1);
  EXPECT_FALSE(WarningShouldShow(5472));  // silenced by the box
}

// Pictures at each dpi: the message with the upgrade link, the occurrence limit, the deleted
// meeting with its trash link, one without Back, and a short one.
const std::vector<KnownLayoutFault> kWarningPictureFaults = {};

class WarningDialogDpi : public WarningDialog, public ::testing::WithParamInterface<ShapeAtDpi> {};

// The shape's name is the message id as text, so "5473" becomes 5473. The limit 50 is passed for
// all ids, though it is there for the occurrence message. The dpi is set before Run so that the
// window is created under it.
TEST_P(WarningDialogDpi, ThePictureOfTheMessageIsClean) {
  const ShapeAtDpi& c = GetParam();
  jvxtest::DpiGuard dpi(c.nDpi);
  ASSERT_TRUE(dpi.IsSet());
  // Set inside the step, so the test cannot pass when the dialog closed without its picture being
  // checked.
  bool bLooked = false;
  Run(std::stoi(c.szShape), {[&](CSession& s) {
        ExpectPictureAtDpi(s.GetHWND(), "warning", c, SIZE{}, kWarningPictureFaults, false);
        bLooked = true;
        s.Click("btn_ok");
      }},
      50);
  EXPECT_TRUE(bLooked);
}

INSTANTIATE_TEST_SUITE_P(Pictures,
                         WarningDialogDpi,
                         ::testing::ValuesIn(ShapesAtDpis({"5151", "5473", "5257", "5477",
                                                           "5158"})),
                         ShapeAtDpiName());

}  // namespace
}  // namespace dialogtest
