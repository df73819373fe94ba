// Sessions with the tool tips the settings window shows on focus: the passcode help while it has
// the focus, and the explanations of the two encryption choices.

#include <dui/Automation.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SettingSessionSupport.h"
#include "common/ResourceLoader.h"

namespace settingsession {
namespace {

using DuiLib::Automation::ControlState;
using DuiLib::Automation::ToolTipState;

// Saves a picture into the prefix, as the dialog tests do.
struct TipPictureKeeper : dialogtest::DialogTest {
  using DialogTest::Picture;
};

// The tip lies beside the control: below or above it, overlapping it sideways.
void ExpectNextTo(const ToolTipState& tip, const ControlState& control) {
  EXPECT_TRUE(tip.rcPos.top >= control.rcPos.bottom || tip.rcPos.bottom <= control.rcPos.top);
  EXPECT_LT(tip.rcPos.left, control.rcPos.right);
  EXPECT_GT(tip.rcPos.right, control.rcPos.left);
}

TEST_F(SettingSession, ThePasscodeHelpShowsItsTipWhileItHasTheFocus) {
  Load(Host());
  auto pWnd = NewWindow();
  ToolTipState focused, left;
  ControlState help;
  Play(*pWnd, {[](CSession& s) { EXPECT_TRUE(s.Check("chk_password")); },
               [](CSession& s) { EXPECT_TRUE(s.SetText("edit_pwd", "12a4")); },
               Look([&](CSession& s) { EXPECT_FALSE(s.QueryToolTip().bShown); }),
               [](CSession& s) { EXPECT_TRUE(s.Focus("lb_passwordhelp")); }, Look([&](CSession& s) {
                 focused = s.QueryToolTip();
                 help = s.Query("lb_passwordhelp");
                 EXPECT_TRUE(TipPictureKeeper::Picture(s.GetHWND(), "settings-passcode-tip"));
                 EXPECT_LAYOUT(s.GetHWND());
               }),
               // The user goes back to the passcode.
               [](CSession& s) { EXPECT_TRUE(s.Focus("edit_pwd")); },
               Look([&](CSession& s) { left = s.QueryToolTip(); })});
  ASSERT_TRUE(help.bVisible);
  EXPECT_TRUE(focused.bShown);
  EXPECT_EQ(focused.strControl, "lb_passwordhelp");
  // The help for a passcode with a character other than a digit.
  EXPECT_EQ(focused.strText, U8(LoadResStringEx(5413)));
  EXPECT_TRUE(help.bToolTipShown);
  ExpectNextTo(focused, help);
  EXPECT_FALSE(left.bShown);
}

struct EncryptionTipCase {
  const char* szControl;
  UINT nText;
  const char* szPicture;
};

TEST_F(SettingSession, TheEncryptionExplanationsShowTheirTipsOnFocus) {
  const EncryptionTipCase kCases[] = {
      {"tooltip_enhanced_encryption", 5312, "settings-enhanced-encryption-tip"},
      {"tooltip_end_to_end_encryption", 5313, "settings-end-to-end-encryption-tip"},
  };
  Load(Host().Bit("UserOption3Bit57"));
  auto pWnd = NewWindow();
  std::vector<ToolTipState> vecTips;
  std::vector<ControlState> vecControls;
  std::vector<DriverFn> vecSteps = {Click("btn_more")};
  for (const EncryptionTipCase& c : kCases) {
    vecSteps.push_back([&c](CSession& s) { EXPECT_TRUE(s.Focus(c.szControl)) << c.szControl; });
    vecSteps.push_back(Look([&](CSession& s) {
      vecTips.push_back(s.QueryToolTip());
      vecControls.push_back(s.Query(c.szControl));
      EXPECT_TRUE(TipPictureKeeper::Picture(s.GetHWND(), c.szPicture));
      EXPECT_LAYOUT(s.GetHWND());
    }));
  }
  Play(*pWnd, vecSteps);
  ASSERT_EQ(vecTips.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].szControl);
    EXPECT_TRUE(vecTips[i].bShown);
    EXPECT_EQ(vecTips[i].strControl, kCases[i].szControl);
    EXPECT_FALSE(vecTips[i].strText.empty());
    EXPECT_EQ(vecTips[i].strText, U8(LoadResStringEx(kCases[i].nText)));
    ExpectNextTo(vecTips[i], vecControls[i]);
  }
}

}  // namespace
}  // namespace settingsession
