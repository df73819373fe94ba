// Sessions with the settings window's reactions: the notes' close buttons and their values, the
// links (only the service's own pages open), the change reminder of the personal meeting, the
// video choices and the alternate-host input.

#include <dui/Automation.h>
#include <win/shell.h>

#include "../settings/src/SettingWndControls.h"
#include "SettingSessionSupport.h"
#include "jvxtest/Layout.h"

namespace settingsession {
namespace {

using namespace DuiLib;

// Sends what a click on the control sends (the close icons are plain controls).
void ClickNotify(CDuiSettingWnd& wnd, CControlUI* p) {
  // In a void helper ASSERT_NE returns from the helper alone, so the calling step goes on; a
  // missing close icon then also shows up as a note that is still visible.
  ASSERT_NE(p, nullptr);
  wnd.GetUiPaintManager()->SendNotify(p, u"click");
}

// The controls are given as functions of the window because each case opens its own window after
// the table is built, so no pointer to a control could be stored here.
struct NoteCase {
  const char* szWhat;
  std::function<CControlUI*(CDuiSettingWnd&)> fnPanel;
  std::function<CControlUI*(CDuiSettingWnd&)> fnClose;
  const char16_t* szValue;
};
// SCOPED_TRACE prints the case through this operator, so a failure inside the loop names the row
// it belongs to.
std::ostream& operator<<(std::ostream& os, const NoteCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, ClosingANoteHidesItAndWritesItsValue) {
  const NoteCase kCases[] = {
      {"disable-PMI note", [](CDuiSettingWnd& w) { return w.m_pPanelDisablepmiWarning; },
       [](CDuiSettingWnd& w) { return w.m_pIconDisablepmiWarningClose; }, u"warning_5280"},
      {"encryption note", [](CDuiSettingWnd& w) { return w.m_pPanelEncryptionNote; },
       [](CDuiSettingWnd& w) { return w.m_pBtnEncryptionNoteClose; }, u"encryption_notes"},
      {"private-mode note", [](CDuiSettingWnd& w) { return w.m_pPanelPrivateModeNote; },
       [](CDuiSettingWnd& w) { return w.m_pBtnPrivateModeNoteClose; }, u"private_mode_note"},
      {"no-JBH warning", [](CDuiSettingWnd& w) { return w.m_pPanelWarningNoJbh; },
       [](CDuiSettingWnd& w) { return w.m_pIconNojbhWarningClose; },
       u"warning_waiting_room_not_show_again"},
      {"using-web-setting warning",
       [](CDuiSettingWnd& w) { return w.m_pPanelUsingwebsettingWarning; },
       [](CDuiSettingWnd& w) { return w.m_pIconUsingWebSettingWarningClose; },
       u"showUsingWebSettingWarning"},
  };
  // Loading once before the loop lets the values written by the earlier windows stay in place; the
  // window opened after the loop depends on them.
  Load(Host());
  for (const NoteCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow();
    // Starts as the failing answer, so a step that does not run cannot pass the check below.
    bool bHidden = false;
    Play(*pWnd, {Look([&](CSession&) {
      // The note is shown first, whatever the loaded host would do with it, so that its being
      // hidden afterwards can come only from the click.
      c.fnPanel(*pWnd)->SetVisible(true);
      ClickNotify(*pWnd, c.fnClose(*pWnd));
      bHidden = !c.fnPanel(*pWnd)->IsVisible();
    })});
    EXPECT_TRUE(bHidden);
    // Comparing with an optional that holds 1 also fails when nothing was written, since an empty
    // optional differs from every stored number.
    EXPECT_EQ(Value(c.szValue), std::optional<DWORD>(1));
  }
  // The next window reads the two values it keeps as flags.
  auto pNext = NewWindow();
  // Closing stored 1 under both names, but the flags have opposite senses: warning_5280 = 1 reads
  // as closed (true), while showUsingWebSettingWarning = 1 reads as do not show (false). The
  // stored 1 therefore means "closed" even under the name that begins with "show".
  EXPECT_TRUE(pNext->m_bWarning5280Closed);
  EXPECT_FALSE(pNext->m_bShowUsingWebSettingWarning);
}

struct LinkCase {
  const char* szWhat;
  const char16_t* szUrl;
  bool bOpened;
};
std::ostream& operator<<(std::ostream& os, const LinkCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, AProfileLinkOpensOnlyOnTheServicesOwnSite) {
  const LinkCase kCases[] = {
      {"the service's page", u"https://tovi.com/profile/setting", true},
      {"another host", u"https://tovi.com.example.net/profile", false},
      {"plain web scheme", u"http://tovi.com/profile", false},
      {"user information", u"https://me@tovi.com/profile", false},
  };
  // A limited user: links go to the shell of this process (run/shell.log).
  jvxwin::SetSettingInt("elevationType", 3);
  Load(Host());
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(c);
    // The shell log keeps growing over the cases, so its length beforehand marks where the entries
    // of this case begin.
    const size_t nBefore = jvxwin::ShellLog().size();
    auto pWnd = NewWindow();
    // ClickLink must succeed in the refused rows too: the link is there and gets clicked, and the
    // refusal is visible only in the log. Setting the text and clicking are separate steps with a
    // pause between them, so the window can process the new text first.
    Play(*pWnd, {Look([&](CSession&) {
                   pWnd->m_pLbChangeSettingLink->SetText(
                       settingwnd::LinkText(W(c.szUrl), W(u"web"), true).c_str());
                 }),
                 Look([](CSession& s) { s.Wait(50); }),
                 [](CSession& s) { EXPECT_TRUE(s.ClickLink("lb_change_setting_link")); }});
    const std::vector<std::string> vecLog = jvxwin::ShellLog();
    bool bFound = false;
    for (size_t i = nBefore; i < vecLog.size(); ++i) {
      bFound = bFound || vecLog[i].find(U8(W(c.szUrl))) != std::string::npos;
    }
    EXPECT_EQ(bFound, c.bOpened);
    // The search above finds the expected address but would miss a different one. The count closes
    // that gap: exactly one new entry for an accepted link, none at all for a refused one.
    EXPECT_EQ(vecLog.size() - nBefore, c.bOpened ? 1u : 0u);
  }
}

// Makes two video changes, one in the host's row and one in the participants' row, and then looks
// where the reminder hangs. With the personal meeting selected it must still be at the host's row,
// with a single child in the panel; with a new meeting there must be none.
TEST_F(SettingSession, OnlyTheFirstChangeOfAPersonalMeetingShowsOneReminder) {
  Load(Host());
  for (const bool bPersonal : {true, false}) {
    SCOPED_TRACE(bPersonal ? "personal meeting" : "new meeting");
    auto pWnd = NewWindow(u"1112223334");
    CControlUI* pUnder = nullptr;
    // -1 is neither of the expected counts (1 and 0), so both rows fail if the last step does not
    // run.
    int nChildren = -1;
    Play(*pWnd, {Look([&](CSession&) {
                   // With false as the second argument the option changes without notifying the
                   // window, so choosing the kind of meeting is not itself counted as a change.
                   // Where a handler is wanted, the tests send the notification themselves or pass
                   // true.
                   pWnd->m_pNewMeetingid->Selected(!bPersonal, false);
                   pWnd->m_pPersonalMeetingId->Selected(bPersonal, false);
                 }),
                 [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_hostvideoon")); },
                 [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_attendeevideoon")); },
                 Look([&](CSession&) {
                   // Without a reminder the pointer is null, which is the expected state for the
                   // new meeting, so it is tested before its option is read.
                   pUnder =
                       pWnd->m_pChangeReminder ? pWnd->m_pChangeReminder->GetOption() : nullptr;
                   nChildren = pWnd->m_pPanelVideoChangeReminder->GetCount();
                 })});
    if (bPersonal) {
      // Under the host's row, whose two options both report the change.
      EXPECT_TRUE(pUnder == pWnd->m_pRadiobtnHostvideoon ||
                  pUnder == pWnd->m_pRadiobtnHostvideooff);
      EXPECT_EQ(nChildren, 1);
    } else {
      EXPECT_EQ(pUnder, nullptr);
      EXPECT_EQ(nChildren, 0);
    }
  }
}

// "12" is shorter than the minimum of 6, so the passcode error appears. The single click on
// btn_more that follows must still expand the options, and the error text must stay visible after
// the expansion.
TEST_F(SettingSession, OneClickOnMoreOptionsAfterABadPasscodeExpands) {
  Load(Host()
           .Bit("IsPasswordOnByDefault")
           .Key("passwordRulesOption", 2)
           .Key("passwordMinLength", 6));
  auto pWnd = NewWindow();
  Play(*pWnd, {[](CSession& s) { EXPECT_TRUE(s.Check("chk_password", true)); },
               [](CSession& s) { EXPECT_TRUE(s.SetText("edit_pwd", "12")); }, Click("btn_more"),
               Look([&](CSession& s) {
                 // The relayout after expanding is deferred, so the controls are queried only
                 // after a short wait.
                 s.Wait(50);
                 EXPECT_TRUE(pWnd->m_bMoreOptionsShown);
                 EXPECT_TRUE(s.Query("btn_less").bVisible);
                 EXPECT_TRUE(s.Query("lb_pwderr_info").bVisible);
               })});
}

// The reminder depends on the difference from the saved passcode, not on the fact of typing: with
// "8642" saved, typing "8642" gives none, while "8643", one digit away, gives one.
TEST_F(SettingSession, TypingTheSavedPasscodeBackShowsNoReminder) {
  Load(Host());
  for (const char* szTyped : {"8642", "8643"}) {
    SCOPED_TRACE(szTyped);
    auto pWnd = NewWindow(u"1112223334");
    // The passcode fields are filled before Play, so they stand for the state the window was
    // opened with, and the typed text is compared with them.
    pWnd->m_bEnablePassword = true;
    pWnd->m_strMeetingPassword = u"8642";
    bool bReminder = false;
    Play(*pWnd, {Look([&](CSession&) {
      pWnd->m_pNewMeetingid->Selected(false, false);
      pWnd->m_pPersonalMeetingId->Selected(true, false);
      pWnd->m_pEditPwd->SetText(Wd(szTyped).c_str());
      // Sending the notification here runs the text handler within this step, before the next line
      // looks for the reminder.
      pWnd->GetUiPaintManager()->SendNotify(pWnd->m_pEditPwd, u"textchanged");
      bReminder = pWnd->m_pChangeReminder != nullptr;
    })});
    EXPECT_EQ(bReminder, std::string(szTyped) != "8642");
  }
}

// Covers two reactions in sequence: turning the host's video off also selects the participants'
// "off" option, and turning the participants' video on again removes the check that blocks it.
// After confirming, the host's video is off and the participants' is on, so the second choice does
// not pull the host's back.
TEST_F(SettingSession, HostVideoOffTurnsTheParticipantsOffAndTheirVideoOnClearsTheBlock) {
  Load(Host());
  auto pWnd = NewWindow(u"1112223334");
  pWnd->m_bEnableHostVideo = true;
  pWnd->m_bEnableParticipantsVideo = true;
  bool bParticipantsOff = false;
  bool bBlockCleared = false;
  // Play returns 1 when the window was confirmed through btn_continue and 0 when it was not, as
  // the expectations in this file show; comparing it proves that the dialog really accepted the
  // input.
  EXPECT_EQ(Play(*pWnd, {[](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_hostvideooff")); },
                         Look([&](CSession& s) {
                           bParticipantsOff = s.Query("radiobtn_attendeevideooff").bChecked;
                           // The block is set without a notification, so the participants' "on"
                           // selection in the next step is the only thing that can clear it.
                           pWnd->m_pChkDisableParticipantVideo->SetCheck(true, false);
                         }),
                         [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_attendeevideoon")); },
                         Look([&](CSession&) {
                           bBlockCleared = !pWnd->m_pChkDisableParticipantVideo->GetCheck();
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_TRUE(bParticipantsOff);
  EXPECT_TRUE(bBlockCleared);
  EXPECT_FALSE(pWnd->m_bEnableHostVideo);
  EXPECT_TRUE(pWnd->m_bEnableParticipantsVideo);
}

TEST_F(SettingSession, AddressesEndedBySemicolonBecomeHostsAndTheRestOnConfirm) {
  Load(Host().Bit("UserOption5Bit2"));
  // vecWhileTyping holds the addresses already turned into chips before confirming, strLeft the
  // text still in the input at that moment, and vecAfterOk the saved hosts. An empty vecAfterOk
  // also marks the row as one that cannot be confirmed.
  struct Typed {
    const char* szText;
    std::vector<std::string> vecWhileTyping;
    std::string strLeft;
    std::vector<std::string> vecAfterOk;
  };
  const Typed kCases[] = {
      {"a@x.test;b@x.test;c@x.test",
       {"a@x.test", "b@x.test"},
       "c@x.test",
       {"a@x.test", "b@x.test", "c@x.test"}},
      {"a@x.test; b@x.test;", {"a@x.test", "b@x.test"}, "", {"a@x.test", "b@x.test"}},
      {"not-an-address;", {}, "not-an-address", {}},
  };
  // An address that is not valid stays text and keeps the window from being confirmed.
  for (const Typed& c : kCases) {
    SCOPED_TRACE(c.szText);
    auto pWnd = NewWindow();
    std::vector<std::string> vecTyping;
    std::string strLeft;
    const bool bValid = !c.vecAfterOk.empty();
    EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                             // The chip box's own input, as the user types into it.
                             CEditUI* pEdit = pWnd->m_pAltHostInput;
                             // ASSERT in a lambda leaves only this step; the later steps and the
                             // checks after Play still run.
                             ASSERT_NE(pEdit, nullptr);
                             ASSERT_NE(pWnd->AlternateHostBox(), nullptr);
                             pEdit->SetText(Wd(c.szText).c_str());
                             pWnd->GetUiPaintManager()->SendNotify(pEdit, u"textchanged");
                             std::vector<W> vecChips;
                             // Collected before confirming, so the result holds finished chips
                             // only: for the first row it has two entries, without the third
                             // address that is still text.
                             pWnd->CollectAlternateHostEmails(vecChips);
                             for (const W& s : vecChips) {
                               vecTyping.push_back(U8(s));
                             }
                             strLeft = U8(W(pEdit->GetText().GetData()));
                           }),
                           [&](CSession& s) {
                             // The button's state is checked in both directions: leftover text
                             // that is a valid address must not disable it, an invalid one must.
                             EXPECT_EQ(s.Query("btn_continue").bEnabled, bValid);
                             if (bValid) {
                               EXPECT_TRUE(s.Click("btn_continue"));
                             } else {
                               // There is nothing to click in this row, because the button is
                               // disabled; Play is then expected to return 0.
                               s.MarkActed();
                             }
                           }}),
              bValid ? 1u : 0u);
    EXPECT_EQ(vecTyping, c.vecWhileTyping);
    EXPECT_EQ(strLeft, c.strLeft);
    std::vector<std::string> vecSaved;
    const Json::Value saved = Saved(*pWnd);
    // saved is const, so looking up a missing key gives a null value and adds nothing; looping
    // over null does no rounds, and the invalid row ends with an empty list.
    for (const Json::Value& v : saved["alternateHosts"]) {
      vecSaved.push_back(v.asString());
    }
    EXPECT_EQ(vecSaved, c.vecAfterOk);
  }
}

TEST_F(SettingSession, TheEditorsResultsReachTheSettingJson) {
  Load(Host()
           .Key("supportFeatureOptions", 1)
           .Proto()
           .SignedInUsersFeature()
           .Auth("auth-1", "Company accounts", 1, true, "old.test"));
  auto pWnd = NewWindow();
  bool bSelectionShown = false;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                           pWnd->m_pChkSignedInUser->SetCheck(true, false);
                           pWnd->m_pComboAuthList->SelectItem(0, false, false);
                           // What the two editors report when their user saves.
                           pWnd->OnDomainsEditDone(u"new.test");
                           pWnd->ShowSelectCountriesWnd();
                           bSelectionShown = pWnd->m_pSelectCountriesWnd &&
                                             pWnd->m_pSelectCountriesWnd->IsWindowVisible();
                           // The result is handed over directly instead of being clicked together
                           // in the country window; that window was opened just before, only to
                           // see that it appears.
                           pWnd->OnCountrySelectionDone({W(u"DE"), W(u"US")}, true);
                           // Reporting the result by hand did not go through the country window,
                           // so it is hidden here before the settings window is confirmed.
                           pWnd->m_pSelectCountriesWnd->ShowWindow(SW_HIDE);
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_TRUE(bSelectionShown);
  const Json::Value saved = Saved(*pWnd);
  EXPECT_EQ(saved["meetingAuth"]["authDomain"].asString(), "new.test") << saved.toStyledString();
  const Json::Value& dial = saved["availableDialinCountry"];
  // Stops the test on a wrong count, so the two elements below are read only when they exist.
  ASSERT_EQ(dial["selectedCountries"].size(), 2u) << saved.toStyledString();
  EXPECT_EQ(dial["selectedCountries"][0].asString(), "DE");
  EXPECT_EQ(dial["selectedCountries"][1].asString(), "US");
  EXPECT_TRUE(dial["includedTollfree"].asBool());
}

// bOnBefore and szSaved describe the window before the user acts, bCheck is what the user does to
// the box, and the remaining fields are what must follow.
struct PasscodeBoxCase {
  const char* szWhat;
  bool bOnBefore;
  const char* szSaved;
  bool bCheck;
  bool bEditShown;
  bool bPasscodeKept;  // false: empty after OK; true with an empty saved one: generated
};
std::ostream& operator<<(std::ostream& os, const PasscodeBoxCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, ThePasscodeBoxDecidesThePasscodeAndItsEdit) {
  const PasscodeBoxCase kCases[] = {
      {"unchecked empties the passcode", true, "8642", false, false, false},
      {"checked without one makes one", false, "", true, true, true},
      {"checked keeps the saved one", false, "8642", true, true, true},
  };
  Load(Host());
  for (const PasscodeBoxCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow();
    pWnd->m_bEnablePassword = c.bOnBefore;
    pWnd->m_strMeetingPassword = Wd(c.szSaved);
    // Starting from the opposite of the expected value makes the check fail if the query is never
    // reached; other loops in this file do the same.
    bool bEditShown = !c.bEditShown;
    std::string strEdit;
    EXPECT_EQ(Play(*pWnd, {[&](CSession& s) { EXPECT_TRUE(s.Check("chk_password", c.bCheck)); },
                           Look([&](CSession& s) {
                             bEditShown = s.Query("edit_pwd").bVisible;
                             // The edit's text is taken before confirming, so that a generated
                             // passcode can be compared with what the user saw: its value is not
                             // known in advance, only that it is not empty and that the saved one
                             // equals it.
                             strEdit = U8(W(pWnd->m_pEditPwd->GetText().GetData()));
                           }),
                           Click("btn_continue")}),
              1u);
    EXPECT_EQ(bEditShown, c.bEditShown);
    EXPECT_EQ(pWnd->m_bEnablePassword, c.bCheck);
    const std::string strSaved = Saved(*pWnd)["meetingPassword"].asString();
    if (!c.bPasscodeKept) {
      EXPECT_EQ(strSaved, "");
      EXPECT_TRUE(pWnd->m_strMeetingPassword.IsEmpty());
    } else if (*c.szSaved) {
      EXPECT_EQ(strSaved, c.szSaved);
    } else {
      EXPECT_FALSE(strSaved.empty());
      EXPECT_EQ(strSaved, strEdit);
    }
  }
}

// An account with signed-in users and two authentication options, the first its default.
HostProfileBuilder TwoAuthOptions(HostProfileBuilder builder) {
  // The order matters to the tests: item 0 of the list is "auth-1" and item 1 is "auth-2". The
  // number after the label comes back as authType, so choosing "auth-2" gives 0.
  return builder.Key("supportFeatureOptions", 1)
      .Proto()
      .SignedInUsersFeature()
      .Auth("auth-1", "Company accounts", 1, true, "corp.test")
      .Auth("auth-2", "Any account", 0, false);
}

// Switches the box on and off again within one window. Turning it off hides the list and both
// watermark boxes and clears the watermark settings, but the chosen authentication stays "auth-1",
// so it is not lost with the box.
TEST_F(SettingSession, SignedInUsersOffKeepsTheAuthenticationAndTurnsBothWatermarksOff) {
  Load(TwoAuthOptions(Host()));
  auto pWnd = NewWindow();
  bool bMarksShownWhileOn = false;
  bool bMarksHiddenWhenOff = false;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                           pWnd->m_bWatermarkSupported = true;
                           pWnd->m_bAudioWatermarkSupported = true;
                           // Cleared without a notification so that the Check in the next step is
                           // a real change and runs the handler.
                           pWnd->m_pChkSignedInUser->SetCheck(false, false);
                           pWnd->m_pComboAuthList->SelectItem(0, false, false);
                         }),
                         [](CSession& s) { EXPECT_TRUE(s.Check("chk_signedinuser", true)); },
                         Look([&](CSession&) {
                           bMarksShownWhileOn = pWnd->m_pChkWatermark->IsVisible() &&
                                                pWnd->m_pChkAudiowatermark->IsVisible() &&
                                                pWnd->m_pComboAuthList->IsVisible();
                           // Both watermarks are checked while visible; otherwise the false values
                           // after confirming would only show that they had never been on.
                           pWnd->m_pChkWatermark->SetCheck(true, false);
                           pWnd->m_pChkAudiowatermark->SetCheck(true, false);
                         }),
                         [](CSession& s) { EXPECT_TRUE(s.Check("chk_signedinuser", false)); },
                         Look([&](CSession&) {
                           bMarksHiddenWhenOff = !pWnd->m_pChkWatermark->IsVisible() &&
                                                 !pWnd->m_pChkAudiowatermark->IsVisible() &&
                                                 !pWnd->m_pComboAuthList->IsVisible();
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_TRUE(bMarksShownWhileOn);
  EXPECT_TRUE(bMarksHiddenWhenOff);
  EXPECT_FALSE(pWnd->m_bSignedInUsersOnly);
  EXPECT_FALSE(pWnd->m_bEnableWatermark);
  EXPECT_FALSE(pWnd->m_bEnableAudioWatermark);
  EXPECT_EQ(U8(pWnd->m_meetingAuth.authId), "auth-1");
}

// Selecting the item is silent, so the choice is taken when the list reports that it has closed.
// The window is never confirmed here, hence the expected 0: the new authentication is in the
// window's state before any OK.
TEST_F(SettingSession, ClosingTheAuthListOnAnotherOptionTakesIt) {
  Load(TwoAuthOptions(Host()));
  auto pWnd = NewWindow();
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
              pWnd->m_pChkSignedInUser->SetCheck(true, false);
              pWnd->m_pComboAuthList->SelectItem(1, false, false);
              pWnd->GetUiPaintManager()->SendNotify(pWnd->m_pComboAuthList, u"cmb_dropdown_closed");
            })}),
            0u);
  EXPECT_EQ(U8(pWnd->m_meetingAuth.authId), "auth-2");
  EXPECT_EQ(pWnd->m_meetingAuth.authType, 0);
}

TEST_F(SettingSession, ApprovingRegionsWithoutAListWaitsForTheRegionEditor) {
  Load(Host());
  auto pWnd = NewWindow();
  bool bEditorShown = false;
  bool bUncheckedMeanwhile = false;
  bool bCheckedAfterSave = false;
  EXPECT_EQ(
      Play(*pWnd,
           {Look([&](CSession&) {
              // Regions are offered but the saved list is empty, which is the condition for
              // opening the editor; with a saved list the box acts at once.
              pWnd->m_vecOfferedJoinRegions = {W(u"DE"), W(u"FR")};
              pWnd->m_savedRegionPolicy.regionType = 1;
              pWnd->m_savedRegionPolicy.selectedRegions.clear();
              pWnd->m_regionPolicy.defaultRegionCode = u"DE";
              pWnd->m_pChkApproveOrBlock->SetEnabled(true);
              // The true second argument sends the notification, so the handler has run when the
              // call returns: the editor is already open and the box already unchecked again.
              pWnd->m_pChkApproveOrBlock->SetCheck(true, true);
              bEditorShown = pWnd->m_pEditRegionWnd && pWnd->m_pEditRegionWnd->IsWindowVisible();
              bUncheckedMeanwhile = !pWnd->m_pChkApproveOrBlock->GetCheck();
              // Comes after both flags are recorded and before the editor's pointer is used, so a
              // missing editor ends the step without a null access.
              ASSERT_TRUE(bEditorShown);
              // Opened from the settings window, the editor has the product's name.
              char16_t szCaption[128] = {};
              EXPECT_GT(::GetWindowTextW(pWnd->m_pEditRegionWnd->GetHWND(), szCaption, 128), 0);
              EXPECT_EQ(U8(W(szCaption)), U8(LoadResStringEx(5101)));
              EXPECT_TRUE(DuiLib::Automation::SavePicture(pWnd->m_pEditRegionWnd->GetHWND(),
                                                          "settings-region-editor"));
              EXPECT_LAYOUT(pWnd->m_pEditRegionWnd->GetHWND());
              // A second session drives the editor's own window from within a step of the settings
              // window; saving there is what lets the box become checked.
              CSession editor(pWnd->m_pEditRegionWnd->GetHWND());
              EXPECT_TRUE(editor.Click("button_save")) << editor.Dump();
            }),
            Look([&](CSession& s) {
              s.Wait(50);
              bCheckedAfterSave = pWnd->m_pChkApproveOrBlock->GetCheck();
            }),
            Click("btn_more"), Look([&](CSession& s) {
              s.Wait(50);  // the deferred relayout
              EXPECT_TRUE(DuiLib::Automation::SavePicture(s.GetHWND(), "settings-join-regions"));
              EXPECT_LAYOUT(s.GetHWND());
            }),
            Click("btn_continue")}),
      1u);
  EXPECT_TRUE(bEditorShown);
  EXPECT_TRUE(bUncheckedMeanwhile);
  EXPECT_TRUE(bCheckedAfterSave);
  const Json::Value saved = Saved(*pWnd);
  EXPECT_TRUE(saved["enableAllowDenyJoinMeetingRegion"].asBool()) << saved.toStyledString();
  const Json::Value& policy = saved["RegionPolicy"];
  EXPECT_EQ(policy["regionType"].asInt(), 1) << saved.toStyledString();
  // The editor was saved untouched, so the list holds just the default region "DE", although "FR"
  // was offered as well.
  ASSERT_EQ(policy["regionCodes"].size(), 1u) << saved.toStyledString();
  EXPECT_EQ(policy["regionCodes"][0].asString(), "DE");
}

// bPasscodeOn and bBoxEnabled are opposites in both rows: a forced passcode is checked and cannot
// be unchecked, an unforced one stays off and remains free to change.
struct PmiPasscodeCase {
  const char* szWhat;
  bool bJoinBeforeHost;
  bool bPasscodeOn;
  bool bBoxEnabled;
};
std::ostream& operator<<(std::ostream& os, const PmiPasscodeCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, JoinBeforeHostOnThePersonalMeetingForcesALockedPasscode) {
  const PmiPasscodeCase kCases[] = {
      {"join before host on", true, true, false},
      {"join before host off", false, false, true},
  };
  Load(Host().Bit("UserOption2Bit45"));
  for (const PmiPasscodeCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow(u"1112223334");
    bool bOn = !c.bPasscodeOn;
    bool bEnabled = !c.bBoxEnabled;
    std::string strTip;
    Play(*pWnd, {Look([&](CSession&) {
      pWnd->m_pNewMeetingid->Selected(false, false);
      pWnd->m_pPersonalMeetingId->Selected(true, false);
      // The passcode box starts unchecked and enabled, so a checked and locked box afterwards is
      // the work of the join-before-host handler.
      pWnd->m_pChkPassword->SetCheck(false, false);
      pWnd->m_pChkPassword->SetEnabled(true);
      pWnd->m_pChkJoinBeforeHost->SetCheck(c.bJoinBeforeHost, false);
      pWnd->GetUiPaintManager()->SendNotify(pWnd->m_pChkJoinBeforeHost, u"selectchanged");
      bOn = pWnd->m_pChkPassword->GetCheck();
      bEnabled = pWnd->m_pChkPassword->IsEnabled();
      strTip = U8(W(pWnd->m_pChkPassword->GetToolTip().GetData()));
    })});
    EXPECT_EQ(bOn, c.bPasscodeOn);
    EXPECT_EQ(bEnabled, c.bBoxEnabled);
    // The tooltip accompanies the lock: it must be there when the box is disabled and empty when
    // the user can change it.
    EXPECT_EQ(strTip.empty(), !c.bJoinBeforeHost);
    // The forced box went through its own handler.
    EXPECT_EQ(pWnd->m_bEnablePassword, c.bPasscodeOn);
  }
}

// szChoice is both the name by which the option is looked up and the text shown in the trace.
struct AudioChoiceCase {
  const char* szChoice;
  bool bOutsideEditShown;
};
std::ostream& operator<<(std::ostream& os, const AudioChoiceCase& c) {
  return os << c.szChoice;
}

TEST_F(SettingSession, TheOutsideProviderEditFollowsTheAudioChoice) {
  const AudioChoiceCase kCases[] = {
      {"radiobtn_audio_3rd", true},
      {"radiobtn_audio_voip", false},
  };
  Load(Host());
  for (const AudioChoiceCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow();
    bool bShown = !c.bOutsideEditShown;
    Play(*pWnd, {Look([&](CSession&) {
      // The cast is unchecked and the null test below does not notice a wrong type, so szChoice
      // must name an option control.
      auto* pChoice =
          static_cast<COptionUI*>(pWnd->GetUiPaintManager()->FindControl(Wd(c.szChoice).c_str()));
      ASSERT_NE(pChoice, nullptr);
      // A control inside a hidden container does not count as visible, so the group is shown
      // first; the edit's own state then decides the result.
      pWnd->m_pGroupAudioOption->SetVisible(true);
      // The edit is put into the opposite state, so the handler has to act in both rows: show it
      // for the outside provider, hide it for the other choice.
      pWnd->m_pEdit3rdPartyAudio->SetVisible(!c.bOutsideEditShown);
      pChoice->Selected(true, false);
      pWnd->GetUiPaintManager()->SendNotify(pChoice, u"selectchanged");
      bShown = pWnd->m_pEdit3rdPartyAudio->IsVisible() && pWnd->m_pEdit3rdPartyAudio->IsEnabled();
      EXPECT_EQ(pWnd->m_pSelectedAudioOption, pChoice);
    })});
    EXPECT_EQ(bShown, c.bOutsideEditShown);
  }
}

struct WrUserOptionCase {
  int nItem;
  const char* szId;
  const char* szNote;
};
std::ostream& operator<<(std::ostream& os, const WrUserOptionCase& c) {
  return os << c.szId;
}

TEST_F(SettingSession, ChoosingAWaitingRoomUserOptionTakesItWithItsNote) {
  const WrUserOptionCase kCases[] = {
      {0, "wr-1", "Guests wait for a host"},
      {1, "wr-2", ""},
  };
  Load(Host());
  for (const WrUserOptionCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow();
    // The second row expects an empty note, so an empty start value would pass even if the label
    // were never read.
    std::string strNote = "unchanged";
    Play(*pWnd, {Look([&](CSession&) {
      WaitingRoomOptionItem first;
      first.id = u"wr-1";
      first.label = u"Guests";
      first.ext = u"Guests wait for a host";
      WaitingRoomOptionItem second;
      second.id = u"wr-2";
      second.label = u"Everyone";
      pWnd->m_vecWaitingRoomOptions = {first, second};
      // Builds the list from the options assigned just above, so it has to come after them and
      // before an item is selected; item 0 is "wr-1" and item 1 is "wr-2".
      pWnd->InitWaitingRoomOptions();
      pWnd->m_pComboWrUserOptions->SelectItem(c.nItem, false, false);
      pWnd->GetUiPaintManager()->SendNotify(pWnd->m_pComboWrUserOptions, u"cmb_dropdown_closed");
      // The second option has no ext text, so choosing it must leave the label empty.
      strNote = U8(W(pWnd->m_pLbWrUserOptionExt->GetText().GetData()));
    })});
    EXPECT_EQ(U8(pWnd->m_waitingRoomUserOption.id), c.szId);
    // The choice is held twice, as the whole item and as its id alone, and both must follow the
    // selection.
    EXPECT_EQ(U8(pWnd->m_strWaitingRoomUserOptionId), c.szId);
    EXPECT_EQ(strNote, c.szNote);
  }
}

// The counterpart of the test with the empty list: with "FR" already saved there is nothing to ask
// for, so the box shows or hides the rule directly.
TEST_F(SettingSession, WithASavedRegionListTheBoxShowsTheRuleWithoutTheEditor) {
  Load(Host());
  for (const bool bCheck : {true, false}) {
    SCOPED_TRACE(bCheck ? "checked" : "unchecked");
    auto pWnd = NewWindow();
    bool bRuleShown = !bCheck;
    Play(*pWnd, {Look([&](CSession&) {
      pWnd->m_savedRegionPolicy.regionType = 0;
      pWnd->m_savedRegionPolicy.selectedRegions = {W(u"FR")};
      pWnd->m_pChkApproveOrBlock->SetCheck(bCheck, false);
      pWnd->GetUiPaintManager()->SendNotify(pWnd->m_pChkApproveOrBlock, u"selectchanged");
      bRuleShown =
          pWnd->m_pPanelRegionEditor->IsVisible() && pWnd->m_pLbApproveOrBlock->IsVisible();
    })});
    // A null pointer shows that the region editor was not even created, which is stronger than its
    // being hidden.
    EXPECT_EQ(pWnd->m_pEditRegionWnd, nullptr);
    EXPECT_EQ(bRuleShown, bCheck);
  }
}

}  // namespace
}  // namespace settingsession
