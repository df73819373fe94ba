// Sessions with the settings window's handlers of the meeting-id choice, the schedule-for
// choice, the alternate-host chip box, automatic recording, the assistant and private mode.

#include <dui/Automation.h>

#include <optional>
#include <string>
#include <vector>

#include "SettingSessionSupport.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Layout.h"

namespace settingsession {
namespace {

using namespace DuiLib;

// Gives the saved alternate hosts in their stored order. Reading a missing key from a const
// Json::Value yields a null value, which iterates as empty, so a JSON without the key and one with
// an empty array both give an empty vector.
std::vector<std::string> HostsOf(const Json::Value& saved) {
  std::vector<std::string> out;
  for (const Json::Value& v : saved["alternateHosts"]) {
    out.push_back(v.asString());
  }
  return out;
}

// The chips are compared at both ends of a session: as the box shows them when the window opens,
// and as the setting JSON holds them after the confirm button. A chip that is shown but not saved,
// or saved under another text, fails one of the two comparisons.
TEST_F(SettingSession, TheMeetingsAlternateHostsShowAsChipsAndStayOnConfirm) {
  Load(Host().Bit("UserOption5Bit2"));
  auto pWnd = NewWindow();
  pWnd->m_vecAlternateHosts = {W(u"a@x.test"), W(u"b@x.test")};
  // No box can hold -1 chips, so the check after Play also fails when the step that counts them
  // did not run.
  int nChips = -1;
  std::vector<std::string> vecShown;
  EXPECT_EQ(
      Play(*pWnd,
           {Look([&](CSession&) {
              CBuddySelectBoxUI* pBox = pWnd->AlternateHostBox();
              ASSERT_NE(pBox, nullptr);
              nChips = pBox->GetElementCount();
              for (int i = 0; i < pBox->GetCount(); ++i) {
                // GetCount covers every child of the box, and the text input is a child too. The
                // cast picks out the chips, so two hosts give two texts however many other items
                // lie between them.
                if (auto* pChip = dynamic_cast<CBuddySelectBoxElementUI*>(pBox->GetItemAt(i))) {
                  vecShown.push_back(U8(pChip->GetValue()));
                }
              }
            }),
            Click("btn_more"), Look([&](CSession& s) {
              s.Wait(50);  // the deferred relayout
              EXPECT_TRUE(DuiLib::Automation::SavePicture(s.GetHWND(), "settings-alternate-hosts"));
              EXPECT_LAYOUT(s.GetHWND());
            }),
            Click("btn_continue")}),
      1u);
  EXPECT_EQ(nChips, 2);
  EXPECT_EQ(vecShown, (std::vector<std::string>{"a@x.test", "b@x.test"}));
  EXPECT_EQ(HostsOf(Saved(*pWnd)), (std::vector<std::string>{"a@x.test", "b@x.test"}));
}

// Checks the geometry of a crowded box. An item may not pass the right inner edge, and it may pass
// the bottom inner edge only as far as the scroll bar can bring it back.
TEST_F(SettingSession, TwelveLongAlternateHostsAndTheInputAreInTheBoxOrScrolledTo) {
  struct Case {
    int nLanguage;
    int nDpi;
    const char* szDomain;
  };
  // The language ids are Windows ones, 0x0419 for Russian and 0x0409 for US English. The scales
  // 96, 120 and 144 dpi stand for 100, 125 and 150 percent, so text width and control size both
  // vary between the cases.
  for (const Case& c : {Case{0x0419, 96, "co.example"}, Case{0x0419, 120, "co.example"},
                        Case{0x0409, 96, "co.example"}, Case{0x0409, 144, "co.example"}}) {
    SCOPED_TRACE(std::to_string(c.nLanguage) + " at " + std::to_string(c.nDpi));
    // The guard is declared before the window and so is destroyed after it at the end of the pass.
    // The scale therefore holds for the window's whole life.
    jvxtest::DpiGuard dpi(c.nDpi);
    // The language is written before the profile is loaded and the window built, because the
    // window picks its language up from this setting.
    ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", c.nLanguage));
    Load(Host().Bit("UserOption5Bit2"));
    auto pWnd = NewWindow();
    for (int i = 1; i <= 12; ++i) {
      pWnd->m_vecAlternateHosts.push_back(Wd(
          "alternate.host.number" + std::string(1, static_cast<char>('a' + i)) + "@" + c.szDomain));
    }
    // An ASSERT inside a step leaves just that lambda, and the test body goes on. The counter
    // reaches 1 only when the step ran through to its end.
    int nLooked = 0;
    Play(*pWnd, {Click("btn_more"), Look([&](CSession& s) {
                   s.Wait(50);  // the deferred relayout
                   CBuddySelectBoxUI* pBox = pWnd->AlternateHostBox();
                   ASSERT_NE(pBox, nullptr);
                   ASSERT_EQ(pBox->GetElementCount(), 12);
                   const RECT rcBox = pBox->GetPos();
                   const RECT rcInset = pBox->GetInset();
                   CScrollBarUI* pV = pBox->GetVerticalScrollBar();
                   // A bar that exists but is hidden, or that has no range, does not help the user
                   // reach an item. Such a box is held to the stricter rule that its items end
                   // inside it.
                   const bool bScrolls = pV && pV->IsVisible() && pBox->GetScrollRange().cy > 0;
                   for (int i = 0; i < pBox->GetCount(); ++i) {
                     SCOPED_TRACE(i);
                     const RECT rc = pBox->GetItemAt(i)->GetPos();
                     EXPECT_LE(rc.right, rcBox.right - rcInset.right);
                     // Below the box only where its scroll bar reaches it.
                     if (!bScrolls) {
                       EXPECT_LE(rc.bottom, rcBox.bottom - rcInset.bottom);
                     } else {
                       // Item positions move up as the box scrolls. Adding the scroll position
                       // undoes that, and subtracting the range gives the place at full scroll.
                       // With an inner bottom of 100, a range of 40 and position 0, an item ending
                       // at 140 counts as 100 and fits.
                       EXPECT_LE(rc.bottom - pBox->GetScrollRange().cy + pBox->GetScrollPos().cy,
                                 rcBox.bottom - rcInset.bottom);
                     }
                   }
                   ++nLooked;
                 })});
    EXPECT_EQ(nLooked, 1);
  }
}

// Pressing the mouse on the input is the hard case for closing the results: the focus does not
// move, so a handler that waits for the focus to leave would keep the list open.
TEST_F(SettingSession, AClickOnTheWindowClosesTheAlternateHostSearchResults) {
  Load(Host().Bit("UserOption5Bit2"));
  auto pWnd = NewWindow();
  // Both candidates start with "an" in name and address, so the two letters typed below have
  // something to find.
  pWnd->LoadAlternateHosts(
      u"[{\"displayName\":\"Anna\",\"email\":\"anna@x.test\"},"
      u"{\"displayName\":\"Andy\",\"email\":\"andy@x.test\"}]");
  bool bShownBefore = false;
  // Starts at the failing value, so a session that stops before the press cannot pass as one that
  // closed the results.
  bool bLeftAfter = true;
  Play(*pWnd, {Click("btn_more"), Look([&](CSession& s) {
                 s.Wait(50);
                 ASSERT_TRUE(s.Focus("edit_alternatehost_input"));
                 ASSERT_TRUE(s.SetText("edit_alternatehost_input", "an"));
                 bShownBefore = pWnd->m_pBuddyHandler && pWnd->m_pBuddyHandler->GetResultsWnd();
                 // A press on the input itself, which keeps the focus there.
                 const RECT rc = s.Query("edit_alternatehost_input").rcPos;
                 // Mouse messages carry y in the high word and x in the low word. For a rectangle
                 // from (100, 40) to (300, 60) the centre is (200, 50), and the value is 50 *
                 // 65536 + 200 = 3277000.
                 const LPARAM lPoint = static_cast<LPARAM>(((rc.top + rc.bottom) / 2) << 16 |
                                                           ((rc.left + rc.right) / 2));
                 // SendMessageW returns after the window procedure has handled the press, so the
                 // next line already reads the state after it. The value 0x0001 is MK_LBUTTON, the
                 // left button held down.
                 SendMessageW(s.GetHWND(), WM_LBUTTONDOWN, 0x0001, lPoint);
                 bLeftAfter = pWnd->m_pBuddyHandler->GetResultsWnd() != nullptr;
               })});
  EXPECT_TRUE(bShownBefore);
  EXPECT_FALSE(bLeftAfter);
}

// The window is given two hosts and loses one in the box. The saved list must follow the box and
// not the vector set at the start, which would still give two.
TEST_F(SettingSession, ARemovedChipLeavesTheAlternateHosts) {
  Load(Host().Bit("UserOption5Bit2"));
  auto pWnd = NewWindow();
  pWnd->m_vecAlternateHosts = {W(u"a@x.test"), W(u"b@x.test")};
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                           CBuddySelectBoxUI* pBox = pWnd->AlternateHostBox();
                           ASSERT_NE(pBox, nullptr);
                           // Removing a chip, as a click on it does.
                           ASSERT_TRUE(pBox->Remove(pBox->GetItemAt(1)));
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_EQ(HostsOf(Saved(*pWnd)).size(), 1u);
}

TEST_F(SettingSession, ChipsTypedOnANewMeetingStayWhenThePersonalMeetingBringsNoHosts) {
  Load(Host().Bit("UserOption5Bit2"));
  auto pWnd = NewWindow();
  int nChips = -1;
  Play(*pWnd, {Look([&](CSession&) {
                 // The closing semicolon ends the address and turns the typed text into a chip.
                 // The notification is sent by hand, so the step does not depend on SetText
                 // reporting the change itself.
                 pWnd->m_pAltHostInput->SetText(u"c@x.test;");
                 pWnd->GetUiPaintManager()->SendNotify(pWnd->m_pAltHostInput, u"textchanged");
               }),
               // The personal meeting's settings cannot be fetched here.
               [](CSession& s) { EXPECT_TRUE(s.Select("personal_meetingid")); },
               Look([&](CSession&) { nChips = pWnd->AlternateHostBox()->GetElementCount(); })});
  EXPECT_EQ(nChips, 1);
}

struct ChatCase {
  const char* szWhat;
  // The personal meeting's chat while it is shown, and the account's default for new meetings.
  bool bPersonalEnable;
  bool bDefaultOn;
};
std::ostream& operator<<(std::ostream& os, const ChatCase& c) {
  return os << c.szWhat;
}

// An account that offers the meeting chat, on or off by default.
HostProfileBuilder ChatHost(bool bDefaultOn) {
  HostProfileBuilder b;
  // The second bit works the other way round: it is set when the chat is off by default.
  // ChatHost(false) sets it, and ChatHost(true) passes false for it.
  b.Key("isPaidUser", true).Bit("UserOption6Bit6").Bit("UserOption9Bit19", !bDefaultOn);
  return b;
}

// In both cases the personal meeting's chat value is the opposite of the account's default. If
// switching to a new id took the default, the enable flag would flip and the comparison would
// fail.
TEST_F(SettingSession, ANewIdAndBackKeepsThePersonalMeetingsChatValues) {
  const ChatCase kCases[] = {
      {"chat on, new meetings without", true, false},
      {"chat off, new meetings with", false, true},
  };
  for (const ChatCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(ChatHost(c.bDefaultOn));
    auto pWnd = NewWindow(u"1112223334");
    // The pairs hold whether the chat is supported and whether it is enabled. An optional left
    // empty by a step that did not run is unequal to any expected pair.
    std::optional<std::pair<bool, bool>> onNew;
    std::optional<std::pair<bool, bool>> onBack;
    bool bNewChosen = false;
    Play(*pWnd,
         {Look([&](CSession&) {
            // False as the second argument changes the radio button without reporting it. The
            // personal meeting is thus set up as the starting point, and the handlers under test
            // first run at the Select below.
            pWnd->m_pNewMeetingid->Selected(false, false);
            pWnd->m_pPersonalMeetingId->Selected(true, false);
            pWnd->m_bEnableMeetingCMC = c.bPersonalEnable;
          }),
          [](CSession& s) { EXPECT_TRUE(s.Select("new_meetingid")); }, Look([&](CSession&) {
            // Unchanged chat values would also appear if the click had done nothing. The radio
            // button and m_bUsePMI are checked together to show that the switch to the new id
            // really happened.
            bNewChosen = pWnd->m_pNewMeetingid->IsSelected() && !pWnd->m_bUsePMI;
            onNew = std::make_pair(pWnd->m_bSupportMeetingCMC, pWnd->m_bEnableMeetingCMC);
          }),
          [](CSession& s) { EXPECT_TRUE(s.Select("personal_meetingid")); }, Look([&](CSession&) {
            onBack = std::make_pair(pWnd->m_bSupportMeetingCMC, pWnd->m_bEnableMeetingCMC);
          })});
    EXPECT_TRUE(bNewChosen);
    const std::pair<bool, bool> personal(true, c.bPersonalEnable);
    EXPECT_EQ(onNew, std::optional(personal));
    EXPECT_EQ(onBack, std::optional(personal));
  }
}

TEST_F(SettingSession, ANewIdTakesTheChatValuesKeptWhenThePersonalMeetingHadNoChat) {
  // The signed-in user's profile does not allow the chat on the personal meeting: the new
  // meeting's values are kept while the personal meeting shows its own.
  Load(ChatHost(false));
  auto pWnd = NewWindow();
  std::optional<std::pair<bool, bool>> onNew;
  Play(*pWnd,
       {Look([&](CSession&) { pWnd->m_bEnableMeetingCMC = true; }),
        [](CSession& s) { EXPECT_TRUE(s.Select("personal_meetingid")); }, Look([&](CSession&) {
          // The personal meeting's own values.
          pWnd->m_bSupportMeetingCMC = false;
          pWnd->m_bEnableMeetingCMC = false;
        }),
        [](CSession& s) { EXPECT_TRUE(s.Select("new_meetingid")); }, Look([&](CSession&) {
          onNew = std::make_pair(pWnd->m_bSupportMeetingCMC, pWnd->m_bEnableMeetingCMC);
        })});
  // The step before overwrote both members with false. A result of true for both can therefore
  // come neither from those members nor from the account's default for the enable flag.
  EXPECT_EQ(onNew, std::optional(std::make_pair(true, true)));
}

// A signed-in user who schedules for one other user, whose profile the window already has.
class ScheduleForSession : public SettingSession {
 protected:
  void SetUp() override {
    SettingSession::SetUp();
    Load(Host().Bit("UserOption5Bit2").ScheduleFor("boss-1", "boss@x.test", "5556667777"));
    // The boss's profile has passcode and host video on by default, which the signed-in user's
    // profile is not given here. A change of user is then visible in the options.
    HostProfileBuilder boss = Host().Bits({"IsPasswordOnByDefault", "IsHostVideoOnByDefault"});
    // Id, e-mail and personal meeting id repeat those of the ScheduleFor entry, so that the entry
    // in the combo and the profile describe the same user.
    boss.Key("hostId", "boss-1").Key("email", "boss@x.test").Key("roomMeetingId", "5556667777");
    AddBoss(W(u"boss-1"), boss);
  }
};

TEST_F(ScheduleForSession, ChoosingTheSameUserAgainChangesNothing) {
  auto pWnd = NewWindow();
  // The passcode is set by hand to a value the test can recognise. If the handler made a new one
  // or reloaded the defaults, 8642 would be gone from the edit and from the saved JSON.
  pWnd->m_bEnablePassword = true;
  pWnd->m_strMeetingPassword = u"8642";
  pWnd->m_vecAlternateHosts = {W(u"a@x.test")};
  std::string strPasscode;
  int nChips = -1;
  EXPECT_EQ(Play(*pWnd, {[](CSession& s) {
                           // Item 0 is the signed-in user, who is already chosen when the window
                           // opens. The handler has to notice that the user is the same, because
                           // the full change would clear the chips and replace the passcode.
                           EXPECT_TRUE(s.ChooseComboItem("combo_schedulefor", 0)) << s.Dump();
                         },
                         Look([&](CSession&) {
                           strPasscode = U8(W(pWnd->m_pEditPwd->GetText().GetData()));
                           nChips = pWnd->AlternateHostBox()->GetElementCount();
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_EQ(strPasscode, "8642");
  EXPECT_EQ(nChips, 1);
  // An empty host id stands for the signed-in user. An id here would mean that the meeting is
  // scheduled for somebody else.
  EXPECT_TRUE(pWnd->m_hostInfo.hostId.IsEmpty());
  EXPECT_FALSE(pWnd->m_bRegeneratePasscode);
  const Json::Value saved = Saved(*pWnd);
  EXPECT_EQ(saved["meetingPassword"].asString(), "8642");
  EXPECT_EQ(HostsOf(saved), std::vector<std::string>{"a@x.test"});
}

// The counterpart of the test above, with the same starting values but item 1 of the combo. What
// was kept there must go here: the chips are dropped, the passcode is replaced and the boss's host
// video default applies.
TEST_F(ScheduleForSession, AnotherUserBringsThatUsersDefaultsAndANewPasscode) {
  auto pWnd = NewWindow();
  pWnd->m_bEnablePassword = true;
  pWnd->m_strMeetingPassword = u"8642";
  pWnd->m_vecAlternateHosts = {W(u"a@x.test")};
  bool bHostVideoShown = false;
  int nChips = -1;
  std::string strPasscode;
  EXPECT_EQ(Play(*pWnd, {[](CSession& s) {
                           EXPECT_TRUE(s.ChooseComboItem("combo_schedulefor", 1)) << s.Dump();
                         },
                         Look([&](CSession& s) {
                           bHostVideoShown = s.Query("radiobtn_hostvideoon").bChecked;
                           nChips = pWnd->AlternateHostBox()->GetElementCount();
                           strPasscode = U8(W(pWnd->m_pEditPwd->GetText().GetData()));
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_EQ(U8(pWnd->m_hostInfo.hostId), "boss-1");
  EXPECT_EQ(U8(pWnd->m_hostInfo.email), "boss@x.test");
  EXPECT_TRUE(bHostVideoShown);
  EXPECT_EQ(nChips, 0);
  EXPECT_FALSE(pWnd->m_bRegeneratePasscode);
  // Both comparisons are needed. An empty passcode also differs from 8642, so the second check
  // alone would accept a passcode that was merely removed.
  EXPECT_FALSE(strPasscode.empty());
  EXPECT_NE(strPasscode, "8642");
  const Json::Value saved = Saved(*pWnd);
  EXPECT_TRUE(saved["enableHostVideo"].asBool()) << saved.toStyledString();
  // The passcode read from the edit during the session must be the one saved. This rules out that
  // another one is made on confirm, after the user has seen the first.
  EXPECT_EQ(saved["meetingPassword"].asString(), strPasscode);
  EXPECT_TRUE(HostsOf(saved).empty());
}

struct RecordingCase {
  const char* szWhat;
  bool bCloudAllowed;
  bool bCloudFull;  // the account's cloud storage is used up
  bool bCheck;
  bool bCloudChosen;
  // The choice between local and cloud is shown only while recording is on and both kinds are
  // allowed. With local recording alone there is nothing to choose.
  bool bChoicesShown;
  bool bWarningShown;
};
std::ostream& operator<<(std::ostream& os, const RecordingCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, AutomaticRecordingShowsItsChoicesAndTheStorageWarning) {
  // The last two rows differ only in the chosen kind. Storage is full in both, yet the warning
  // belongs to the cloud choice alone, so the handler has to look at the radio buttons and not
  // just at the account.
  const RecordingCase kCases[] = {
      {"both kinds, checked", true, false, true, false, true, false},
      {"both kinds, unchecked", true, false, false, false, false, false},
      {"local only, checked", false, false, true, false, false, false},
      {"cloud chosen, storage full", true, true, true, true, true, true},
      {"local chosen, storage full", true, true, true, false, true, false},
  };
  for (const RecordingCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(Host().Bit("UserOption1Bit28", c.bCloudAllowed).Bit("UserOption5Bit55", c.bCloudFull));
    auto pWnd = NewWindow();
    // Both results start as the opposite of what the case expects, so a step that did not run
    // fails the case instead of passing it by chance.
    bool bChoices = !c.bChoicesShown;
    bool bWarning = !c.bWarningShown;
    Play(*pWnd, {Click("btn_more"), Look([&](CSession&) {
                   pWnd->m_pChkAutoRecord->SetVisible(true);
                   // The radio buttons are set silently before the box is checked. The handler of
                   // the box reads them, so setting them afterwards would show the warning for the
                   // previous choice.
                   pWnd->m_pRadiobtnCloudRecord->Selected(c.bCloudChosen, false);
                   pWnd->m_pRadiobtnLocalRecord->Selected(!c.bCloudChosen, false);
                   // As the user's click does: the change is reported.
                   pWnd->m_pChkAutoRecord->SetCheck(c.bCheck, true);
                   bChoices = pWnd->m_pPanelAutoRecord->IsVisible() &&
                              pWnd->m_pRadiobtnLocalRecord->IsVisible() &&
                              pWnd->m_pRadiobtnCloudRecord->IsVisible();
                   bWarning = pWnd->m_pPanelWarningCmrOverused->IsVisible();
                 })});
    EXPECT_EQ(bChoices, c.bChoicesShown);
    EXPECT_EQ(bWarning, c.bWarningShown);
  }
}

// The master box and its two options work in both directions. Checking the master checks both
// options, and a change of one option makes the master on exactly when both are on.
TEST_F(SettingSession, TheAssistantsMasterBoxChecksBothOptionsAndFollowsThem) {
  Load(Host());
  auto pWnd = NewWindow();
  bool bBothOn = false;
  bool bMasterOffWithOne = true;
  bool bMasterOnWithBoth = false;
  Play(*pWnd, {Look([&](CSession&) {
    // The casts give the list one element type, as the container and the check boxes are of
    // different classes. They are shown by hand because the plain profile does not have to offer
    // the assistant.
    for (CControlUI* p : {static_cast<CControlUI*>(pWnd->m_pVlAihm),
                          static_cast<CControlUI*>(pWnd->m_pChkAutoMeetingSummary),
                          static_cast<CControlUI*>(pWnd->m_pChkAutoMeetingQuery)}) {
      p->SetVisible(true);
    }
    pWnd->m_pChkAutoMeetingSummary->SetCheck(false, false);
    pWnd->m_pChkAutoMeetingQuery->SetCheck(false, false);
    // The master follows the boxes shown just now: off, so that checking it is a change.
    pWnd->m_pChkAutoMeetingAihm->SetCheck(false, false);
    pWnd->m_pChkAutoMeetingAihm->SetCheck(true, true);
    bBothOn =
        pWnd->m_pChkAutoMeetingSummary->GetCheck() && pWnd->m_pChkAutoMeetingQuery->GetCheck();
    // From here the reported changes come from an option. One option off takes the master off, and
    // the summary stays checked, so putting the query back makes both on again.
    pWnd->m_pChkAutoMeetingQuery->SetCheck(false, true);
    bMasterOffWithOne = pWnd->m_pChkAutoMeetingAihm->GetCheck();
    pWnd->m_pChkAutoMeetingQuery->SetCheck(true, true);
    bMasterOnWithBoth = pWnd->m_pChkAutoMeetingAihm->GetCheck();
  })});
  EXPECT_TRUE(bBothOn);
  EXPECT_FALSE(bMasterOffWithOne);
  EXPECT_TRUE(bMasterOnWithBoth);
}

TEST_F(SettingSession, PrivateModeBlocksTheQueryButNotAnAllowedSummaryAndGivesItBack) {
  // Private mode offered; the summary is allowed in private mode, the query is not.
  Load(Host().Bit("UserOption6Bit42").Bit("UserOption10Bit5"));
  auto pWnd = NewWindow();
  bool bNoteShown = false;
  std::string strNote;
  bool bSummaryKept = false;
  bool bQueryBlocked = false;
  bool bQueryBack = false;
  Play(*pWnd,
       {Look([&](CSession&) {
          pWnd->m_bEnablePrivateMode = false;
          // Brings the note in line with private mode off, so that a visible note later is the
          // work of the click on the box.
          pWnd->UpdatePrivateModeNote(nullptr);
          for (CCheckBoxUI* p : {pWnd->m_pChkAutoMeetingSummary, pWnd->m_pChkAutoMeetingQuery}) {
            p->SetVisible(true);
            p->SetEnabled(true);
            p->SetCheck(true, false);
          }
          // The boxes were checked silently, so no handler has copied their state. The members are
          // set by hand to make model and controls agree before private mode is turned on.
          pWnd->m_bEnableAutoMeetingSummary = true;
          pWnd->m_bEnableAutoMeetingQuery = true;
        }),
        [](CSession& s) { EXPECT_TRUE(s.Check("chk_private_mode", true)) << s.Dump(); },
        Look([&](CSession&) {
          bNoteShown = pWnd->m_pPanelPrivateModeNote->IsVisible();
          strNote = U8(W(pWnd->m_pTextPrivateModeNote->GetText().GetData()));
          bSummaryKept = pWnd->m_pChkAutoMeetingSummary->GetCheck() &&
                         pWnd->m_pChkAutoMeetingSummary->IsEnabled();
          // A blocked option is off in three places. If the member stayed true, the query would
          // still be written to the setting JSON although its box looks unchecked.
          bQueryBlocked = !pWnd->m_pChkAutoMeetingQuery->GetCheck() &&
                          !pWnd->m_pChkAutoMeetingQuery->IsEnabled() &&
                          !pWnd->m_bEnableAutoMeetingQuery;
        }),
        [](CSession& s) { EXPECT_TRUE(s.Check("chk_private_mode", false)); }, Look([&](CSession&) {
          // Private mode had unchecked the box, so its earlier state must have been remembered to
          // come back here. Enabling the box alone would leave it unchecked.
          bQueryBack =
              pWnd->m_pChkAutoMeetingQuery->GetCheck() && pWnd->m_pChkAutoMeetingQuery->IsEnabled();
        })});
  EXPECT_FALSE(pWnd->m_bEnablePrivateMode);
  EXPECT_TRUE(bNoteShown);
  EXPECT_EQ(strNote, U8(LoadResStringEx(5509)));
  EXPECT_TRUE(bSummaryKept);
  EXPECT_TRUE(bQueryBlocked);
  EXPECT_TRUE(bQueryBack);
}

TEST_F(SettingSession, AChosenTemplatesDefaultsReachTheOptionsTheAccountLeavesUnlocked) {
  struct Case {
    const char* szWhat;
    bool bHostVideoLocked;
    bool bHostVideoOnAfter;
  };
  // A lock on host video shields that one option. Host video stays off in the second row, while
  // mute on entry, which is not locked, is taken from the template in both.
  const Case kCases[] = {{"unlocked", false, true}, {"host video locked", true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    // The template turns host video (word 1, bit 36) and mute on entry (word 3, bit 6) on.
    Json::Value templ(Json::objectValue);
    templ["templateId"] = "t-9";
    templ["templateName"] = "Video on";
    templ["templateType"] = 1;
    // The shift needs a 64-bit operand, since 1 << 36 does not fit an int. The value written is
    // 68719476736.
    templ["templateOption"] = Json::Int64(int64_t{1} << 36);
    templ["templateOption3"] = Json::Int64(int64_t{1} << 6);
    Json::Value templates(Json::arrayValue);
    templates.append(templ);
    Load(Host().Bit("IsHostVideoLocked", c.bHostVideoLocked).Key("meetingTemplates", templates));
    auto pWnd = NewWindow();
    int nItem = -1;
    bool bHostVideoOn = !c.bHostVideoOnAfter;
    bool bMuted = false;
    Play(*pWnd, {Look([&](CSession&) {
                   auto* pItem = new CListLabelElementUI;
                   pItem->SetText(u"Video on");
                   // The combo item carries its template as a pointer stored in the numeric tag,
                   // so the object has to be on the heap and outlive this step.
                   pItem->SetTag(reinterpret_cast<UINT_PTR>(
                       new MeetingTemplateInfo{W(u"t-9"), 1, W(u"Video on")}));
                   pWnd->m_pComboMeetingtemplate->Add(pItem);
                   // The new item is the last one. The index is found while the session runs,
                   // which is why the next step captures nItem by reference and not by value.
                   nItem = pWnd->m_pComboMeetingtemplate->GetCount() - 1;
                   pWnd->m_pPanelMeetingtemplate->SetVisible(true);
                 }),
                 [&](CSession& s) {
                   EXPECT_TRUE(s.ChooseComboItem("combo_meetingtemplate", nItem)) << s.Dump();
                 },
                 Look([&](CSession&) {
                   bHostVideoOn = pWnd->m_pRadiobtnHostvideoon->IsSelected() &&
                                  !pWnd->m_pRadiobtnHostvideooff->IsSelected();
                   bMuted = pWnd->m_pChkMuteuponentry->GetCheck();
                 })});
    EXPECT_EQ(bHostVideoOn, c.bHostVideoOnAfter);
    EXPECT_TRUE(bMuted);
    EXPECT_EQ(U8(pWnd->m_strTemplateId), "t-9");
  }
}

TEST_F(SettingSession, TemplateDefaultsComeFromTheTemplateOrANewMeetingsAccount) {
  struct Case {
    const char* szWhat;
    const char* szTemplateId;  // "" for no template
    bool bExistingMeeting;     // the window edits a meeting that has a key
    bool bCloudAllowed;        // the account may record in the cloud
    bool bHostVideoOnAfter;
    bool bRecordingOnAfter;
  };
  // The account's own defaults: host video on, no recording. The template's: host video on,
  // cloud recording on.
  const Case kCases[] = {
      {"no template, new meeting: the account's defaults", "", false, true, true, false},
      {"no template, existing meeting: kept", "", true, true, false, false},
      {"template with cloud recording allowed", "t-rec", false, true, true, true},
      {"template asks for cloud, only local allowed: recording kept", "t-rec", false, false, true,
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    Json::Value templ(Json::objectValue);
    templ["templateId"] = "t-rec";
    templ["templateName"] = "Recorded";
    templ["templateType"] = 1;
    // Bit 36 turns host video on, as in the test above, and bits 5 and 30 ask for the cloud
    // recording. Together they make 69793218592.
    templ["templateOption"] =
        Json::Int64((int64_t{1} << 36) | (int64_t{1} << 5) | (int64_t{1} << 30));
    Json::Value templates(Json::arrayValue);
    templates.append(templ);
    Load(Host()
             .Bit("IsHostVideoOnByDefault")
             .Bit("UserOption1Bit28", c.bCloudAllowed)
             .Key("meetingTemplates", templates));
    auto pWnd = NewWindow();
    bool bHostVideoOn = !c.bHostVideoOnAfter;
    bool bRecordingOn = !c.bRecordingOnAfter;
    Play(*pWnd, {Look([&](CSession&) {
      // Start from host video off and no recording, as a user's earlier choice.
      pWnd->m_pRadiobtnHostvideooff->Selected(true, false);
      pWnd->m_pRadiobtnHostvideoon->Selected(false, false);
      pWnd->m_pChkAutoRecord->SetCheck(false, false);
      // The key is what marks the meeting as existing. It is set before ApplyTemplateDefaults,
      // which with an empty template id must then leave host video off as the user chose it.
      if (c.bExistingMeeting) {
        pWnd->m_strMeetingKey = u"94512345678";
      }
      pWnd->ApplyTemplateDefaults(W(Wd(c.szTemplateId).c_str()));
      bHostVideoOn = pWnd->m_pRadiobtnHostvideoon->IsSelected();
      bRecordingOn = pWnd->m_pChkAutoRecord->GetCheck();
    })});
    EXPECT_EQ(bHostVideoOn, c.bHostVideoOnAfter);
    EXPECT_EQ(bRecordingOn, c.bRecordingOnAfter);
  }
}

TEST_F(SettingSession, ChoosingAMeetingTemplateTakesItOnceAndShowsItsLink) {
  Load(Host());
  auto pWnd = NewWindow();
  std::string strChosen;
  bool bLinkShown = false;
  // An index of -1 means that no template is chosen, and nItem starts at -1 too. Starting at -2
  // keeps the two unequal if the session ends before they are read.
  int nIndex = -2;
  int nItem = -1;
  EXPECT_EQ(
      Play(*pWnd,
           {Look([&](CSession&) {
              // What the template filler puts into the combo.
              auto* pItem = new CListLabelElementUI;
              pItem->SetText(u"Town hall");
              pItem->SetTag(reinterpret_cast<UINT_PTR>(
                  new MeetingTemplateInfo{W(u"t-1"), 2, W(u"Town hall")}));
              pWnd->m_pComboMeetingtemplate->Add(pItem);
              // After the combo's fixed items.
              nItem = pWnd->m_pComboMeetingtemplate->GetCount() - 1;
              pWnd->m_pPanelMeetingtemplate->SetVisible(true);
              // The account has the template.
              pWnd->m_vecMeetingTemplates = {MeetingTemplateInfo{W(u"t-1"), 2, W(u"Town hall")}};
              pWnd->m_bMeetingTemplatesSupported = true;
            }),
            [&](CSession& s) {
              EXPECT_TRUE(s.ChooseComboItem("combo_meetingtemplate", nItem)) << s.Dump();
            },
            Look([&](CSession&) {
              strChosen = U8(pWnd->m_strTemplateId);
              bLinkShown = pWnd->m_pPanelViewtemplate->IsVisible();
              nIndex = pWnd->m_nTemplateComboIndex;
              // The same entry again changes nothing.
              pWnd->m_strTemplateId = u"changed";
              pWnd->GetUiPaintManager()->SendNotify(pWnd->m_pComboMeetingtemplate,
                                                    u"cmb_dropdown_closed");
            }),
            Click("btn_continue")}),
      1u);
  EXPECT_EQ(strChosen, "t-1");
  EXPECT_TRUE(bLinkShown);
  EXPECT_EQ(nIndex, nItem);
  EXPECT_EQ(U8(pWnd->m_strTemplateName), "Town hall");
  EXPECT_EQ(Saved(*pWnd)["meetingTemplate"]["templateId"].asString(), "t-1")
      << Saved(*pWnd).toStyledString();
}

struct TrackingTextCase {
  const char* szWhat;
  bool bPersonal;
  const char* szTyped;
  bool bErrorFrame;
  bool bReminder;
};
std::ostream& operator<<(std::ostream& os, const TrackingTextCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, TypingInARequiredTrackingFieldMarksItAndRemindsOnThePersonalMeeting) {
  // The error frame depends on the text alone: a required field left empty has it. The reminder
  // depends on the meeting, and appears when a field of the personal meeting is changed.
  const TrackingTextCase kCases[] = {
      {"new meeting, text typed", false, "Sales", false, false},
      {"new meeting, text removed", false, "", true, false},
      {"personal meeting, text typed", true, "Sales", false, true},
  };
  Load(Host());
  for (const TrackingTextCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow(u"1112223334");
    std::string strFrame;
    bool bReminder = !c.bReminder;
    int nGrowth = -1;
    Play(*pWnd, {Look([&](CSession&) {
      if (c.bPersonal) {
        pWnd->m_pNewMeetingid->Selected(false, false);
        pWnd->m_pPersonalMeetingId->Selected(true, false);
      }
      // A row as the tracking-field filler makes it.
      TrackingField field;
      field.id = u"f-1";
      field.trackField = u"Department";
      field.trackValue = u"Sales;Support";
      field.mtValue = u"Support";
      field.required = true;
      auto pRow = std::make_unique<CTrackingFieldItem>();
      pRow->Create(pWnd->m_pPanelTracking, field);
      // The raw pointer is taken before ownership moves to the window. Moving the unique_ptr does
      // not move the row itself, so pItem stays valid while the window keeps the row.
      CTrackingFieldItem* pItem = pRow.get();
      pWnd->m_vecTrackingRows.push_back(std::move(pRow));
      // The height is taken after Create and before the notification, so the difference measures
      // just what the handler adds.
      const int nBefore = pItem->GetRow()->GetFixedHeight();
      CRichEditUI* pEdit = pItem->GetCombo()->GetEdit();
      ASSERT_NE(pEdit, nullptr);
      pEdit->SetText(Wd(c.szTyped).c_str());
      pWnd->GetUiPaintManager()->SendNotify(pEdit, u"textchanged");
      strFrame = U8(W(pItem->GetCombo()->GetAttribute(u"normalimage").GetData()));
      bReminder = pWnd->m_pChangeReminder != nullptr;
      nGrowth = pItem->GetRow()->GetFixedHeight() - nBefore;
    })});
    EXPECT_EQ(strFrame.find("error") != std::string::npos, c.bErrorFrame) << strFrame;
    EXPECT_EQ(bReminder, c.bReminder);
    // The reminder takes its room inside the row, which grows by 57 when it appears and keeps its
    // height otherwise. The starting value -1 matches neither.
    EXPECT_EQ(nGrowth, c.bReminder ? 57 : 0);
  }
}

}  // namespace
}  // namespace settingsession
