// The passcode rule tip under a passcode edit of a test host window, played by the driver: the
// rows it shows, the marks while typing, the edit's frame, the error line on leaving and what
// screen readers hear.

#include <ostream>

#include "ControlHostSupport.h"
#include "DialogTestSupport.h"
#include "dialogs/DialogFactories.h"
#include "dialogs/PluginAccNotifyWnd.h"
#include "dialogs/SchedulerPwdTip.h"

namespace dialogtest {
namespace {

// Focuses, types into and leaves a passcode edit in a small host window, and checks what the tip
// helper does in answer. The base fixture builds the host with its edit, error label and a second
// button; a test then sets a profile and attaches the helper before the first focus, since the
// rules come from the profile. A counting sink shows how often the helper reports a change of the
// error line. Two parameterised fixtures reuse that setup for combinations of rules and for screen
// scales. Teardown drops the helper before the host closes, because the helper works on the host's
// controls.
struct CPwdSink : ISchedulePwdValidateSink {
  void OnPwdValidate() override { ++nCalls; }
  int nCalls = 0;
};

// Frame compares the whole attribute text with these strings, so they must match what the helper
// sets to the last character.
const char kPwdErrorFrame[] = "res='input_box.svg?error' restype='KPIMGRES' corner='10,10,10,10'";
const char kPwdNormalFrame[] = "res='input_box.svg' restype='KPIMGRES' corner='10,10,10,10'";

class PasscodeTip : public DialogTest {
 protected:
  // Builds the controls by hand instead of from a layout file. Once added, they belong to their
  // containers, so m_pEdit and m_pLabel are borrowed pointers that are valid only while the host
  // is open.
  void SetUp() override {
    DialogTest::SetUp();
    InstallDialogFactories();
    ASSERT_NE(m_host.Open(), nullptr);
    ::MoveWindow(m_host.GetHWND(), 200, 100, 600, 400, FALSE);
    auto* pRow = new DuiLib::CVerticalLayoutUI;
    pRow->SetName(u"panel_pwd");
    m_pEdit = new DuiLib::CEditUI;
    m_pEdit->SetName(u"edit_pwd");
    m_pEdit->SetFixedHeight(32);
    m_pLabel = new DuiLib::CLabelUI;
    m_pLabel->SetName(u"lb_pwderr_info");
    m_pLabel->SetText(Res(5266).c_str());
    // A second control that can take the focus, so that a test can leave the passcode edit.
    auto* pOther = new DuiLib::CButtonUI;
    pOther->SetName(u"btn_other");
    pOther->SetText(u"Other");
    pOther->SetFixedHeight(30);
    pRow->Add(m_pEdit);
    pRow->Add(m_pLabel);
    pRow->Add(pOther);
    m_host.Root()->Add(pRow);
    // Lets the pending layout run, so the controls have their positions before a test asks for
    // them.
    Pump();
  }
  void TearDown() override {
    // Goes first, while the edit and label it was attached to still exist.
    m_pHelper.reset();
    DestroyInstance();
    m_host.Close();
    Pump();
    DialogTest::TearDown();
  }
  // Sets the profile before the helper is made, so the rules are already in place at Init. The
  // null first argument means there is no schedule-for combo to take them from.
  void Attach(const std::string& strProfile) {
    SetProfile(strProfile);
    m_pHelper = std::make_unique<CSchedulerPwdTipHelper>();
    m_pHelper->Init(nullptr, m_pEdit, m_pLabel, &m_sink);
  }
  CSession Session() { return CSession(m_host.GetHWND()); }
  std::string Frame() const { return U8(m_pEdit->GetAttribute(u"normalimage").str()); }
  // The tip may not have been made yet, or may be there but hidden, so the pointer, the window and
  // its visibility are checked in that order.
  bool TipShown() const {
    CSchedulerPwdTip* pTip = m_pHelper->GetTip();
    return pTip && pTip->IsWindow() && pTip->IsWindowVisible();
  }
  // Needs an existing tip: GetTip is used unchecked, so a test asserts TipShown before calling
  // this.
  DuiLib::CControlUI* TipControl(const char16_t* szName) const {
    return m_pHelper->GetTip()->GetUiPaintManager()->FindControl(szName);
  }
  // Returns the texts of one kind of screen-reader event, oldest first. The log goes on growing,
  // so a test that counts from a certain moment calls ClearEvents there.
  std::vector<std::string> Announced(DWORD dwEvent) const {
    std::vector<std::string> vec;
    for (const auto& e : DuiLib::CAccessibility::GetEvents()) {
      if (e.sKind == DuiLib::CDuiString(u"event") && e.dwFlags == dwEvent) {
        vec.push_back(U8(e.sText.str()));
      }
    }
    return vec;
  }

  CControlHostWnd m_host;
  DuiLib::CEditUI* m_pEdit = nullptr;
  DuiLib::CLabelUI* m_pLabel = nullptr;
  CPwdSink m_sink;
  std::unique_ptr<CSchedulerPwdTipHelper> m_pHelper;
};

// With the rules word at 0 the minimum length of 6 has no effect: no tip, no error line and no
// call to the sink, even for an empty passcode.
TEST_F(PasscodeTip, NoRulesShowNoTipAndLeaveTheEditAlone) {
  Attach(R"({"passwordRulesOption":0,"passwordMinLength":6})");
  EXPECT_FALSE(m_pLabel->IsVisible());
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  EXPECT_EQ(m_pHelper->GetTip(), nullptr);
  ASSERT_TRUE(s.SetText("edit_pwd", ""));
  ASSERT_TRUE(s.Focus("btn_other"));
  EXPECT_EQ(m_pHelper->GetEditState(), CSchedulerPwdTipHelper::kStateEnded);
  EXPECT_FALSE(m_pLabel->IsVisible());
  EXPECT_EQ(Frame(), kPwdNormalFrame);
  EXPECT_EQ(m_sink.nCalls, 0);
  // With no rules the output is left as it was, not emptied, so callers must not take it as
  // cleared.
  W strText(u"kept");
  m_pHelper->GetUnmetRulesText(strText);
  EXPECT_EQ(strText, W(u"kept"));
}

TEST_F(PasscodeTip, FocusPutsTheCaretAtTheEndSoTypingAppends) {
  Attach(R"({"passwordRulesOption":6,"passwordMinLength":8})");
  m_pEdit->SetText(u"abc12");
  // Puts the selection somewhere else first; otherwise a caret that already stood at the end would
  // pass the test without any work by the helper.
  m_pEdit->SetSel(0, 2);  // the caret elsewhere, a part selected
  long nStart = -1;
  long nEnd = -1;
  m_pEdit->GetSel(nStart, nEnd);
  ASSERT_EQ(nStart, 0);
  ASSERT_EQ(nEnd, 2);
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  m_pEdit->GetSel(nStart, nEnd);
  // Both ends at 5, the length of "abc12": the caret is behind the last character and nothing is
  // selected.
  EXPECT_EQ(nStart, 5);
  EXPECT_EQ(nEnd, 5);
  m_pEdit->TypeText(u"x");
  EXPECT_EQ(U8(m_pEdit->GetText().str()), "abc12x");
}

// Follows one passcode from empty to valid. Rules word 6 is 2 + 4, a minimum length and at least
// one letter, which gives the two visible rows.
TEST_F(PasscodeTip, TypingMarksTheRulesAndTheFrame) {
  Attach(R"({"passwordRulesOption":6,"passwordMinLength":8})");
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  ASSERT_TRUE(TipShown());
  CSchedulerPwdTip* pTip = m_pHelper->GetTip();
  HWND hTip = pTip->GetHWND();
  const auto dwExStyle = static_cast<DWORD>(::GetWindowLongPtrW(hTip, GWL_EXSTYLE));
  // 0x08000000 is WS_EX_NOACTIVATE and 0x100 is WS_EX_WINDOWEDGE. Without the first, showing or
  // clicking the tip could take the focus from the edit and end the typing.
  EXPECT_EQ(dwExStyle & 0x08000100u, 0x08000100u);
  EXPECT_EQ(dwExStyle & WS_EX_TOOLWINDOW, 0u);
  EXPECT_EQ(::GetPropW(hTip, CSchedulerPwdTip::kLayeredProp), reinterpret_cast<HANDLE>(hTip));
  EXPECT_TRUE(m_pEdit->IsFocused());

  // Two rows under the must heading, nothing under the must-not one.
  for (const char16_t* szShown : {u"top_panel_must", u"panel_limit_char", u"panel_have_letter"}) {
    EXPECT_TRUE(TipControl(szShown)->IsVisible()) << U8(szShown);
  }
  for (const char16_t* szHidden :
       {u"top_panel_mustnot", u"panel_only_num", u"panel_have_number", u"panel_have_special_char",
        u"panel_both_upperlower", u"panel_consicutive"}) {
    EXPECT_FALSE(TipControl(szHidden)->IsVisible()) << U8(szHidden);
  }
  const int nRow = TipControl(u"panel_limit_char")->GetFixedHeight();
  EXPECT_GT(nRow, 3);
  EXPECT_EQ(pTip->GetContentSizeLogical().cx, 340);
  // The height is the two visible rows plus 24 for the one heading; hidden rows must not leave a
  // gap.
  EXPECT_EQ(pTip->GetContentSizeLogical().cy,
            nRow + TipControl(u"panel_have_letter")->GetFixedHeight() + 24);
  const W strLength = FormatResString(5262, "d", 8);
  EXPECT_EQ(U8(TipControl(u"panel2_lb_text")->GetText().str()), U8(strLength));

  // Below the edit, its arrow 30% along the top edge.
  RECT rcTip{};
  ::GetWindowRect(hTip, &rcTip);
  POINT ptEdit{m_pEdit->GetPos().left, m_pEdit->GetPos().bottom};
  ::ClientToScreen(m_host.GetHWND(), &ptEdit);
  EXPECT_EQ(pTip->GetPlacement(), CPopupWindow::kBelow);
  // The tip overlaps the edit by 5 pixels: with the edit's lower edge at y 180, the tip's window
  // starts at 175.
  EXPECT_EQ(rcTip.top, ptEdit.y - 5);

  // Three characters with a letter among them: the letter rule is met, the length rule of 8 is
  // not, so the two rows must differ in icon and colour.
  ASSERT_TRUE(s.Type("edit_pwd", "abc"));
  EXPECT_EQ(m_pHelper->GetEditState(), CSchedulerPwdTipHelper::kStateTyping);
  EXPECT_TRUE(TipControl(u"panel2_icon_ini")->IsVisible());
  EXPECT_FALSE(TipControl(u"panel2_icon_right")->IsVisible());
  EXPECT_EQ(static_cast<DuiLib::CLabelUI*>(TipControl(u"panel2_lb_text"))->GetTextColor(),
            static_cast<DWORD>(CSchedulerPwdTip::kUnmetColor));
  EXPECT_TRUE(TipControl(u"panel3_icon_right")->IsVisible());
  EXPECT_FALSE(TipControl(u"panel3_icon_ini")->IsVisible());
  EXPECT_EQ(static_cast<DuiLib::CLabelUI*>(TipControl(u"panel3_lb_text"))->GetTextColor(),
            static_cast<DWORD>(CSchedulerPwdTip::kMetColor));
  EXPECT_EQ(Frame(), kPwdErrorFrame);
  // The expected text is a blank, the must heading, the one unmet rule and a full stop. The same
  // text becomes the edit's name for screen readers.
  const W strUnmet = W(u" ") + Res(5267) + strLength + W(u".");
  W strText;
  m_pHelper->GetUnmetRulesText(strText);
  EXPECT_EQ(U8(strText), U8(strUnmet));
  EXPECT_EQ(U8(m_pEdit->GetAccessibleObject()->GetDisplayName().str()), U8(strUnmet));
  ASSERT_TRUE(FreshPicture(hTip, "passcode_tip"));
  EXPECT_LAYOUT(hTip);

  // Typing appends, so the edit now holds "abcdefgh": 8 characters, and both rules are met.
  ASSERT_TRUE(s.Type("edit_pwd", "defgh"));
  EXPECT_EQ(Frame(), kPwdNormalFrame);
  m_pHelper->GetUnmetRulesText(strText);
  EXPECT_TRUE(strText.IsEmpty());

  // Leaving with a good passcode closes the tip and shows no error.
  ASSERT_TRUE(s.Focus("btn_other"));
  EXPECT_FALSE(TipShown());
  EXPECT_FALSE(m_pLabel->IsVisible());
  // The error line was never shown, so there was no change to report.
  EXPECT_EQ(m_sink.nCalls, 0);
}

// Rules word 8 asks for a digit. The error line is shown once, stays while the passcode is still
// bad, and goes away when it is good.
TEST_F(PasscodeTip, LeavingABadOrEmptyPasscodeShowsTheErrorLineOnce) {
  Attach(R"({"passwordRulesOption":8,"passwordMinLength":4})");
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  ASSERT_TRUE(s.Focus("btn_other"));  // empty: invalid without asking the rules
  // The line waits for the messages of the press that moved the focus to be handled.
  EXPECT_FALSE(m_pLabel->IsVisible());
  // Gives the delayed line time to appear; the check just above has to come before this wait.
  s.Wait(10);
  EXPECT_TRUE(m_pLabel->IsVisible());
  EXPECT_EQ(Frame(), kPwdErrorFrame);
  EXPECT_EQ(m_sink.nCalls, 1);
  EXPECT_EQ(Announced(EVENT_SYSTEM_ALERT), std::vector<std::string>{U8(Res(5266))});

  // Long enough but without a digit, so it is the rule that fails here and not the test for an
  // empty edit.
  ASSERT_TRUE(s.SetText("edit_pwd", "abcd"));  // no digit
  ASSERT_TRUE(s.Focus("btn_other"));
  s.Wait(10);
  EXPECT_TRUE(m_pLabel->IsVisible());
  EXPECT_EQ(m_sink.nCalls, 1);  // already shown: nothing to tell

  // Without the blanks this is "ab12", which has its digit.
  ASSERT_TRUE(s.SetText("edit_pwd", "  ab12  "));  // blanks around do not count
  ASSERT_TRUE(s.Focus("btn_other"));
  EXPECT_FALSE(m_pLabel->IsVisible());
  EXPECT_EQ(Frame(), kPwdNormalFrame);
  // Hiding the line counts as a change as well, so the count goes from 1 to 2.
  EXPECT_EQ(m_sink.nCalls, 2);
}

// Rules word 12 is 4 + 8, a letter and a digit. Typing only letters leaves the digit rule unmet
// throughout, so there is something to announce.
TEST_F(PasscodeTip, TheUnmetRulesAreAnnouncedOnceAfterTheFirstBurst) {
  Attach(R"({"passwordRulesOption":12,"passwordMinLength":6})");
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  // Drops what the focus change has logged, so that the counts below concern the typing only.
  DuiLib::CAccessibility::ClearEvents();
  ASSERT_TRUE(s.Type("edit_pwd", "a"));
  s.Wait(1500);
  ASSERT_TRUE(s.Type("edit_pwd", "b"));
  s.Wait(1500);  // each change restarts the wait
  // 3000 ms have passed since "a" but only 1500 since "b". A wait that was not restarted would
  // have ended by now.
  EXPECT_FALSE(m_pHelper->IsAnnounced());
  EXPECT_TRUE(Announced(EVENT_SYSTEM_ALERT).empty());
  // Makes it 2100 ms since the last change, so the announcement must come somewhere between 1500
  // and 2100 ms of quiet.
  s.Wait(600);
  ASSERT_TRUE(m_pHelper->IsAnnounced());
  W strUnmet;
  m_pHelper->GetUnmetRulesText(strUnmet);
  EXPECT_FALSE(strUnmet.IsEmpty());
  EXPECT_EQ(Announced(EVENT_SYSTEM_ALERT), std::vector<std::string>{U8(strUnmet)});

  ASSERT_TRUE(s.Type("edit_pwd", "c"));
  s.Wait(5000);
  // Still one event 5 seconds after another change: the announcement is not made a second time.
  EXPECT_EQ(Announced(EVENT_SYSTEM_ALERT).size(), 1u);
  // Later typing still renames the edit for screen readers.
  m_pHelper->GetUnmetRulesText(strUnmet);
  EXPECT_EQ(U8(m_pEdit->GetAccessibleObject()->GetDisplayName().str()), U8(strUnmet));
}

// Calls the message handler directly with a wheel message, once while the tip is open and once
// after the host has moved.
TEST_F(PasscodeTip, MovingTheWindowClosesTheTipAndTheWheelIsHeldBack) {
  Attach(R"({"passwordRulesOption":2,"passwordMinLength":6})");
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  ASSERT_TRUE(TipShown());
  bool bHandled = false;
  m_pHelper->MessageHandler(WM_MOUSEWHEEL, 0, 0, bHandled);
  EXPECT_TRUE(bHandled);
  ::MoveWindow(m_host.GetHWND(), 260, 140, 600, 400, FALSE);
  // The move takes effect through messages, so they must be handled before focus and tip are
  // checked.
  Pump();
  EXPECT_FALSE(m_pEdit->IsFocused());
  EXPECT_FALSE(TipShown());
  EXPECT_EQ(m_pHelper->GetEditState(), CSchedulerPwdTipHelper::kStateEnded);
  // Reset by hand: the flag is still true from the first call, and the handler need not write it
  // when it lets the message pass.
  bHandled = false;
  m_pHelper->MessageHandler(WM_MOUSEWHEEL, 0, 0, bHandled);
  EXPECT_FALSE(bHandled);
}

// First an Init without an edit, which keeps the old attachment working, then one with another
// edit, which must end it.
TEST_F(PasscodeTip, ReInitialisingDetachesFromTheOldEdit) {
  Attach(R"({"passwordRulesOption":2,"passwordMinLength":6})");
  m_pHelper->Init(nullptr, nullptr, nullptr, nullptr);  // no edit: nothing changes
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  ASSERT_TRUE(TipShown());
  auto* pOther = new DuiLib::CEditUI;
  pOther->SetName(u"edit_other");
  m_host.Root()->Add(pOther);
  Pump();
  m_pHelper->Init(nullptr, pOther, nullptr, &m_sink);
  EXPECT_EQ(m_pHelper->GetTip(), nullptr);  // the old tip went with the old edit
  ASSERT_TRUE(s.Focus("btn_other"));
  ASSERT_TRUE(s.Focus("edit_pwd"));
  // Focusing the old edit makes no tip any more, so the helper no longer listens to it.
  EXPECT_EQ(m_pHelper->GetTip(), nullptr);
  ASSERT_TRUE(s.Focus("edit_other"));
  EXPECT_TRUE(TipShown());
}

// The user's own account has no rules, the other host has one. The rules word 64 with a length of
// 4 limits runs of characters.
TEST_F(PasscodeTip, TheScheduleForHostGivesTheRulesAtTheNextFocus) {
  SetProfile(R"({"passwordRulesOption":0})");
  auto* pBoss = new CUserProfile;
  m_pGlobal->SetBossProfile(W(u"u-boss"), pBoss);
  // Parsed after the hand-over, through the pointer that is still held here.
  pBoss->Parse(u"{\"passwordRulesOption\":64,\"passwordConsecutiveLength\":4}");
  ASSERT_EQ(pBoss->GetPasswordRulesOption(), 64u);
  auto* pCombo = new DuiLib::CComboUI;
  pCombo->SetName(u"combo_schedulefor");
  HostInfo own{W(), W(), W(), W()};
  HostInfo boss{W(u"u-boss"), W(u"boss@corp.test"), W(u"Boss"), W()};
  // Each item's tag carries the address of a HostInfo on this test's stack, with the user's own
  // account as the entry with an empty id. The combo must therefore be gone before these locals
  // are.
  for (HostInfo* pHost : {&own, &boss}) {
    auto* pItem = new DuiLib::CListLabelElementUI;
    pItem->SetText(pHost->displayName.c_str());
    pItem->SetTag(reinterpret_cast<UINT_PTR>(pHost));
    pCombo->Add(pItem);
  }
  m_host.Root()->Add(pCombo);
  pCombo->SelectItem(0, false, false);
  Pump();
  m_pHelper = std::make_unique<CSchedulerPwdTipHelper>();
  m_pHelper->Init(pCombo, m_pEdit, m_pLabel, &m_sink);
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  EXPECT_FALSE(TipShown());  // the user's own account has no rules
  ASSERT_TRUE(s.Focus("btn_other"));
  // The choice is made while the edit has no focus, and the new rules show when the focus comes
  // back.
  pCombo->SelectItem(1, false, false);
  ASSERT_TRUE(s.Focus("edit_pwd"));
  ASSERT_TRUE(TipShown());
  EXPECT_FALSE(TipControl(u"top_panel_must")->IsVisible());
  EXPECT_TRUE(TipControl(u"panel_consicutive")->IsVisible());
  EXPECT_EQ(U8(TipControl(u"panel_consicutive_lb_text")->GetText().str()),
            U8(FormatResString(5291, "d", 4)));
  ASSERT_TRUE(s.Focus("btn_other"));
  // Taken out of the host here because teardown runs after own and boss are gone, and the tags
  // would then point to dead objects.
  m_host.Root()->Remove(pCombo);
  Pump();
}

TEST_F(PasscodeTip, HighContrastFillsAndFramesTheBubble) {
  Attach(R"({"passwordRulesOption":2,"passwordMinLength":6})");
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  ASSERT_TRUE(TipShown());
  HWND hTip = m_pHelper->GetTip()->GetHWND();
  DuiLib::CPaintManagerUI::SetHighContrast(true);
  HDC hDC = ::GetDC(hTip);
  // Called directly on the window's DC, so the check does not depend on when a paint message
  // arrives.
  m_pHelper->GetTip()->PaintTransparent(hDC);
  ::ReleaseDC(hTip, hDC);
  RECT rcClient{};
  ::GetClientRect(hTip, &rcClient);
  bool bFilled = false;
  bool bFramed = false;
  for (const auto& rec : jvxwin::DrawingLog(hTip)) {
    // A fill counts only if it has the right colour and reaches the client area's right and lower
    // edge, so a smaller filled patch does not pass.
    bFilled |= rec.strOp == "FillRectangle" &&
               rec.nColor == DuiLib::CPaintManagerUI::GetHighContrastColor(2) &&
               rec.rc.right == rcClient.right && rec.rc.bottom == rcClient.bottom;
    bFramed |=
        rec.strOp == "DrawLine" && rec.nColor == DuiLib::CPaintManagerUI::GetHighContrastColor(5);
  }
  EXPECT_TRUE(bFilled);
  EXPECT_TRUE(bFramed);
}

// The tip's text of unmet rules for a rules word and a passcode.
struct UnmetCase {
  // Also becomes the name of the test, so it must be unique and made of letters, digits and
  // underscores.
  const char* szName;
  uint32_t nRules;
  int nMinLength;
  int nRunLength;
  const char* szPasscode;
  std::vector<UINT> vecMust;  // unmet rules under the must heading, in order
  bool bRun;                  // the run rule unmet
  bool bMustHeading;
  bool bMustNotHeading;
};
// Lets gtest print a case by its name in failure messages instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const UnmetCase& c) {
  return os << c.szName;
}

class PasscodeTipUnmet : public PasscodeTip, public ::testing::WithParamInterface<UnmetCase> {};

TEST_P(PasscodeTipUnmet, JoinsTheUnmetRulesAfterTheirHeadings) {
  const UnmetCase& c = GetParam();
  Attach("{\"passwordRulesOption\":" + std::to_string(c.nRules) +
         ",\"passwordMinLength\":" + std::to_string(c.nMinLength) +
         ",\"passwordConsecutiveLength\":" + std::to_string(c.nRunLength) + "}");
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  ASSERT_TRUE(TipShown());
  ASSERT_TRUE(s.Type("edit_pwd", c.szPasscode));
  // A heading depends on the rules that are set, not on whether they are met: "DigitsOnlyMet" has
  // its must heading visible although its unmet text is empty.
  EXPECT_EQ(TipControl(u"top_panel_must")->IsVisible(), c.bMustHeading);
  EXPECT_EQ(TipControl(u"top_panel_mustnot")->IsVisible(), c.bMustNotHeading);
  W strWant;
  for (UINT nId : c.vecMust) {
    // Text 5262 has a place for the minimum length and is formatted; the other rule texts are used
    // as they stand.
    strWant += (nId == 5262 ? FormatResString(5262, "d", c.nMinLength) : Res(nId)) + W(u".");
  }
  if (!strWant.IsEmpty()) {
    // The heading goes in front only if a rule under it is unmet, so a passcode that meets them
    // all gives an empty string and not a lone heading.
    strWant = W(u" ") + Res(5267) + strWant;
  }
  // The run rule comes last with its own heading. For "RunAndDigit" the text is the must heading
  // with 5264, then 5290 with the run length of 3.
  if (c.bRun) {
    strWant += W(u" ") + Res(5290) + FormatResString(5291, "d", c.nRunLength) + W(u".");
  }
  W strText;
  m_pHelper->GetUnmetRulesText(strText);
  EXPECT_EQ(U8(strText), U8(strWant));
}

// "12a" under 0x03 breaks both rules, with a letter among the digits and 3 characters instead of
// 6. 0x3C sets four rules, of which "abcd" meets only the letter rule, which leaves three ids.
// "aaa" and "abc" both break a run length of 3, so rising characters count as well as repeated
// ones.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    PasscodeTipUnmet,
    ::testing::Values(
        UnmetCase{"DigitsOnlyBroken", 0x03, 6, 0, "12a", {5261, 5262}, false, true, false},
        UnmetCase{"DigitsOnlyMet", 0x03, 6, 0, "123456", {}, false, true, false},
        UnmetCase{"MixedRules", 0x3C, 4, 0, "abcd", {5264, 5265, 5292}, false, true, false},
        UnmetCase{"RunOnly", 0x40, 0, 3, "aaa", {}, true, false, true},
        UnmetCase{"RunAndDigit", 0x48, 0, 3, "abc", {5264}, true, true, true}),
    [](const ::testing::TestParamInfo<UnmetCase>& info) { return std::string(info.param.szName); });

// The tip with every rule at each dpi: its content in logical units as at 96 dpi, its window
// that size scaled once, its headings inside its bubble, and a relayout leaves it where it is.
class PasscodeTipDpi : public PasscodeTip, public ::testing::WithParamInterface<int> {};

TEST_P(PasscodeTipDpi, ItsSizesAreScaledOnceAndARelayoutLeavesItInPlace) {
  const int nDpi = GetParam();
  // Set before the helper and its tip are made, so the tip is laid out at this dpi from the start.
  jvxtest::DpiGuard dpi(nDpi);
  ASSERT_TRUE(dpi.IsSet());
  // 127 sets the seven lowest bits, one for each of the seven rows measured below.
  Attach(R"({"passwordRulesOption":127,"passwordMinLength":8,"passwordConsecutiveLength":4})");
  CSession s = Session();
  ASSERT_TRUE(s.Focus("edit_pwd"));
  ASSERT_TRUE(TipShown());
  CSchedulerPwdTip* pTip = m_pHelper->GetTip();
  const HWND hTip = pTip->GetHWND();
  ASSERT_EQ(pTip->GetUiPaintManager()->GetDpi(), static_cast<UINT>(nDpi));
  RECT rcTip{};
  ::GetWindowRect(hTip, &rcTip);
  // Seven rows of one line (17 and 3) under two headings of 24, 340 wide; the bubble's margins
  // 20, 15, 20 and 25 around, each scaled on its own.
  EXPECT_EQ(pTip->GetContentSizeLogical().cx, 340);
  // 140 for the rows and 48 for the headings make 188, the same at every dpi, because this size is
  // in logical units.
  EXPECT_EQ(pTip->GetContentSizeLogical().cy, 7 * 20 + 2 * 24);
  // At 96 dpi this is 340 + 40 = 380, at 192 dpi 680 + 80 = 760. A size scaled twice would come
  // out far larger.
  EXPECT_EQ(rcTip.right - rcTip.left, AtDpi(340, nDpi) + 2 * AtDpi(20, nDpi));
  EXPECT_EQ(rcTip.bottom - rcTip.top, AtDpi(188, nDpi) + AtDpi(15, nDpi) + AtDpi(25, nDpi));
  // The bubble (popup.png, 275 by 80, turned) is drawn at the dpi, its corners as the margins.
  EXPECT_TRUE(pTip->IsArrowShown());
  EXPECT_EQ(pTip->GetBubbleSize().cx, AtDpi(275, nDpi));
  EXPECT_EQ(pTip->GetBubbleSize().cy, AtDpi(80, nDpi));
  EXPECT_TRUE(FreshPicture(hTip, "passcode-tip-dpi" + std::to_string(nDpi)));
  // The picture takes each slice of the bubble from within the image's own 275 by 80 pixels.
  const std::string strSvg = DumpSvg(pTip->GetUiPaintManager());
  // Captures x, y, width and height of each viewBox; x plus width and y plus height then give the
  // slice's right and lower edge.
  static const std::regex kViewBox(R"re(viewBox="(-?[0-9]+) (-?[0-9]+) ([0-9]+) ([0-9]+)")re");
  int nSlices = 0;
  for (std::sregex_iterator it(strSvg.begin(), strSvg.end(), kViewBox), end; it != end; ++it) {
    ++nSlices;
    EXPECT_LE(std::stoi((*it)[1].str()) + std::stoi((*it)[3].str()), 275) << (*it)[0].str();
    EXPECT_LE(std::stoi((*it)[2].str()) + std::stoi((*it)[4].str()), 80) << (*it)[0].str();
  }
  // Without this, a picture with no slices at all would pass, since the loop would check nothing.
  EXPECT_GE(nSlices, 3);
  EXPECT_LAYOUT(hTip);
  // Relayouts as typing and a new focus make them.
  for (int i = 0; i < 3; ++i) {
    // The same two calls again with unchanged rules: a position worked out from the tip's current
    // place instead of the edit's would drift a little each time.
    pTip->LayoutRules();
    pTip->UpdatePosition();
    RECT rcAfter{};
    ::GetWindowRect(hTip, &rcAfter);
    EXPECT_EQ(rcAfter.left, rcTip.left);
    EXPECT_EQ(rcAfter.top, rcTip.top);
    EXPECT_EQ(rcAfter.right, rcTip.right);
    EXPECT_EQ(rcAfter.bottom, rcTip.bottom);
  }
  ASSERT_TRUE(s.Focus("btn_other"));
  ASSERT_TRUE(s.Focus("edit_pwd"));
  RECT rcAgain{};
  ::GetWindowRect(hTip, &rcAgain);
  // Read from the same window handle after leaving and coming back, so the tip's window is used
  // again and returns to its place.
  EXPECT_EQ(rcAgain.left, rcTip.left);
  EXPECT_EQ(rcAgain.top, rcTip.top);
}

// These are the scales of 100, 125, 150 and 200 per cent. At 125 per cent a margin of 15 becomes
// 18.75, so rounding matters there.
INSTANTIATE_TEST_SUITE_P(Dpi,
                         PasscodeTipDpi,
                         ::testing::Values(96, 120, 144, 192),
                         jvxtest::DpiName());

}  // namespace
}  // namespace dialogtest
