// Sessions that end the settings window: confirming (the checks that keep it open, the user's
// preferences, the host, and the controls read back into the setting JSON) and cancelling.

#include <dui/Automation.h>

#include "SettingSessionSupport.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/Layout.h"

namespace settingsession {
namespace {

using namespace DuiLib;

// Play runs the steps in the open window and returns the code the window ended with: 2 for cancel
// here, 1 for a confirmed window in the tests below. The box is checked on screen while the member
// stays false, which shows that controls are copied into members only on confirming. The three
// registry values must be absent, not merely zero.
TEST_F(SettingSession, CancelGivesTwoReadsNothingBackAndWritesNoPreference) {
  Load(Host());
  auto pWnd = NewWindow();
  pWnd->m_bMuteOnEntry = false;
  pWnd->m_bShowDurationWarning = true;
  pWnd->m_nDuration = 60;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) { pWnd->m_pChkMuteuponentry->SetCheck(true); }),
                         Click("btn_cancel")}),
            2u);
  EXPECT_FALSE(pWnd->m_bMuteOnEntry);
  EXPECT_FALSE(Value(u"showSetting").has_value());
  EXPECT_FALSE(Value(u"warning_5151").has_value());
  EXPECT_FALSE(Value(u"putInvitationAtTheTop").has_value());
}

// The stored value is the inverse of the box: checked writes 0, so the window is not shown again,
// and unchecked writes 1.
struct ShowSettingCase {
  const char* szWhat;
  bool bChecked;
  DWORD dwWritten;
};
// SCOPED_TRACE streams the case through this operator, so a failure inside the loop names its row.
std::ostream& operator<<(std::ostream& os, const ShowSettingCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, TheSaveAndDoNotShowBoxBecomesTheShowSettingValue) {
  const ShowSettingCase kCases[] = {{"checked", true, 0}, {"unchecked", false, 1}};
  Load(Host());
  // The value is not removed between the cases. They expect 0 and then 1, so a leftover from the
  // first cannot satisfy the second.
  for (const ShowSettingCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow();
    EXPECT_EQ(Play(*pWnd,
                   {Look([&](CSession&) { pWnd->m_pChkSaveandnotshowagain->SetCheck(c.bChecked); }),
                    Click("btn_continue")}),
              1u);
    EXPECT_EQ(Value(u"showSetting"), std::optional<DWORD>(c.dwWritten));
  }
}

// An empty optional means that the value must not exist at all; 0 is what silences the warning.
struct DurationCase {
  const char* szWhat;
  bool bPaid;
  bool bCheck;
  std::optional<DWORD> written;
};
std::ostream& operator<<(std::ostream& os, const DurationCase& c) {
  return os << c.szWhat;
}

TEST_F(SettingSession, TheDurationWarningIsSilencedOnlyFromAVisibleCheckedBox) {
  // The last row checks a box that is not on display, which a user could not do. It shows that the
  // hidden box's state is disregarded, so a paid host does not silence the warning unknowingly.
  const DurationCase kCases[] = {
      {"visible and checked", false, true, 0},
      {"visible, unchecked", false, false, std::nullopt},
      {"hidden on a paid account", true, true, std::nullopt},
  };
  for (const DurationCase& c : kCases) {
    SCOPED_TRACE(c);
    // The first case writes this value and the other two expect it to be absent, so each case has
    // to start without it.
    RegRemoveValue(HKEY_CURRENT_USER, kKey, u"warning_5151");
    // The host is loaded before the window is created; the kind of account decides whether the
    // warning box is visible.
    if (c.bPaid) {
      Load(Host());
    } else {
      LoadBasic(HostProfileBuilder());
    }
    auto pWnd = NewWindow();
    pWnd->m_nDuration = 60;
    bool bVisible = false;
    EXPECT_EQ(Play(*pWnd, {Look([&](CSession& s) {
                             // Visibility has to be sampled while the window is open. The box is
                             // then set through its pointer, which works for the hidden one too.
                             bVisible = s.Query("chk_warningNotShow").bVisible;
                             pWnd->m_chkWarningNotShow->SetCheck(c.bCheck);
                           }),
                           Click("btn_continue")}),
              1u);
    EXPECT_EQ(bVisible, !c.bPaid);
    EXPECT_EQ(Value(u"warning_5151"), c.written);
  }
}

// The first click on continue is refused while the country list is open. The step after it
// confirms that nothing was written and hides the list, so the second click goes through: Play
// returns 1 and showSetting becomes 1.
TEST_F(SettingSession, AnOpenCountrySelectionKeepsTheWindowOpenAndWritesNothing) {
  Load(Host());
  auto pWnd = NewWindow();
  bool bStillOpen = false;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) { pWnd->ShowSelectCountriesWnd(); }),
                         Click("btn_continue"), Look([&](CSession& s) {
                           bStillOpen = IsWindow(s.GetHWND()) && s.Query("btn_continue").bExists;
                           EXPECT_FALSE(Value(u"showSetting").has_value());
                           // A failed ASSERT leaves only this step, not the test. The list would
                           // then stay open and the second click would be refused as well.
                           ASSERT_NE(pWnd->m_pSelectCountriesWnd, nullptr);
                           EXPECT_TRUE(pWnd->m_pSelectCountriesWnd->IsWindowVisible());
                           // Hiding the list is enough to lift the block; the window object itself
                           // stays.
                           pWnd->m_pSelectCountriesWnd->ShowWindow(SW_HIDE);
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_TRUE(bStillOpen);
  EXPECT_EQ(Value(u"showSetting"), std::optional<DWORD>(1));
}

// One row gives the state of the region box, one check box for each region, and the outcome. When
// nEnd is 0 the last two fields are not compared, because the loop moves on before reaching them.
struct RegionCase {
  const char* szWhat;
  bool bBoxChecked;
  std::vector<bool> vecRows;  // the rows' boxes
  UINT nEnd;                  // 0: the window stayed open (then closed by the close box)
  bool bCustomization;
  std::vector<std::string> vecCodes;
};
std::ostream& operator<<(std::ostream& os, const RegionCase& c) {
  return os << c.szWhat;
}

// Rows get the codes R0, R1 and so on by position. With the boxes {false, true} only R1 is read
// back and replaces the saved OLD. With no rows the list becomes empty, though customization stays
// on. With the main box unchecked, customization goes off and OLD survives even though row R0 is
// checked.
TEST_F(SettingSession, TheDataCentreChoiceIsCheckedAndReadBack) {
  const RegionCase kCases[] = {
      {"rows present, none checked: stays open", true, {false, false}, 0, false, {"OLD"}},
      {"rows, the second checked", true, {false, true}, 1, true, {"R1"}},
      {"checked without rows: an empty list", true, {}, 1, true, {}},
      {"unchecked keeps the codes", false, {true}, 1, false, {"OLD"}},
  };
  Load(Host().Bit("UserOption3Bit37"));
  for (const RegionCase& c : kCases) {
    SCOPED_TRACE(c);
    // The announcer and the registry outlive each window. Without this reset, texts or a value
    // left by one case could be taken for the result of the next.
    m_announcer.m_vecTexts.clear();
    RegRemoveValue(HKEY_CURRENT_USER, kKey, u"showSetting");
    auto pWnd = NewWindow();
    // A saved choice: the display keeps the codes only while customisation is on.
    pWnd->m_bEnableRegionCustomization = true;
    pWnd->m_vecAdditionalDCRegions = {u"OLD"};
    bool bNoteShown = false;
    std::string strNote;
    const UINT nEnd = Play(*pWnd, {Look([&](CSession&) {
                                     pWnd->m_pPanelDataCenterRegion->SetVisible(true);
                                     pWnd->m_pChkAdditionalDcRegions->SetCheck(c.bBoxChecked, true);
                                     for (size_t i = 0; i < c.vecRows.size(); ++i) {
                                       auto* pCheck = new CCheckBoxUI;
                                       // The panel owns the new check box, as DuiLib containers
                                       // delete their children; the entry added to
                                       // m_vecDataCenterRows below only refers to it. Both are
                                       // needed: the panel to hold the control, the entry to tie
                                       // it to a code.
                                       pWnd->m_pPanelDcListLeft->Add(pCheck);
                                       pCheck->SetCheck(c.vecRows[i], false);
                                       pWnd->m_vecDataCenterRows.push_back(
                                           {Wd("R" + std::to_string(i)), W(u"Region"), pCheck});
                                     }
                                   }),
                                   Click("btn_continue"), Look([&](CSession&) {
                                     // The note is read in a step of its own after the click,
                                     // because the controls can be inspected only while the window
                                     // exists.
                                     bNoteShown = pWnd->m_pLbCheckDcNote->IsVisible();
                                     strNote = U8(W(pWnd->m_pLbCheckDcNote->GetText().GetData()));
                                   })});
    EXPECT_EQ(nEnd, c.nEnd);
    // For a refused confirmation the note must be visible and announced exactly once with the same
    // text, not as topmost, and no preference may be written.
    if (c.nEnd == 0) {
      EXPECT_TRUE(bNoteShown);
      ASSERT_EQ(m_announcer.m_vecTexts.size(), 1u);
      EXPECT_EQ(m_announcer.m_vecTexts[0], strNote);
      EXPECT_FALSE(m_announcer.m_vecTopmost[0]);
      EXPECT_FALSE(Value(u"showSetting").has_value());
      continue;
    }
    EXPECT_EQ(pWnd->m_bEnableRegionCustomization, c.bCustomization);
    std::vector<std::string> vecCodes;
    for (const W& s : pWnd->m_vecAdditionalDCRegions) {
      vecCodes.push_back(U8(s));
    }
    EXPECT_EQ(vecCodes, c.vecCodes);
  }
}

// The host's list holds only t1 while the selected item stands for t9. Continue then leaves the
// window open, shows the error and disables itself, and showSetting is not written.
TEST_F(SettingSession, ATemplateTheHostNoLongerHasKeepsTheWindowOpen) {
  Load(Host());
  auto pWnd = NewWindow();
  pWnd->m_bMeetingTemplatesSupported = true;
  pWnd->m_vecMeetingTemplates = {MeetingTemplateInfo{W(u"t1"), 1, W(u"Kept")}};
  bool bError = false;
  bool bContinueEnabled = true;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                           CComboUI* pCombo = pWnd->m_pComboMeetingtemplate;
                           auto* pItem = new CListLabelElementUI;
                           pItem->SetText(u"Gone");
                           // The item's tag carries a pointer to its template record, cast to an
                           // integer. The id compared with the host's list comes from here, not
                           // from the label.
                           pItem->SetTag(reinterpret_cast<UINT_PTR>(
                               new MeetingTemplateInfo{W(u"t9"), 1, W(u"Gone")}));
                           pCombo->Add(pItem);
                           // The new item was appended, so it is at the last index.
                           pCombo->SelectItem(pCombo->GetCount() - 1, false, false);
                           pCombo->SetVisible(true);
                           if (pWnd->m_pPanelMeetingtemplate) {
                             pWnd->m_pPanelMeetingtemplate->SetVisible(true);
                           }
                         }),
                         Click("btn_continue"), Look([&](CSession& s) {
                           bError = s.Query("lb_template_error").bVisible;
                           bContinueEnabled = s.Query("btn_continue").bEnabled;
                         })}),
            0u);
  EXPECT_TRUE(bError);
  EXPECT_FALSE(bContinueEnabled);
  EXPECT_FALSE(Value(u"showSetting").has_value());
}

// The host has an email, a name and a personal number but no id. Confirming clears all of them
// instead of keeping a partial host, and the saved JSON gets no scheduleFor.
TEST_F(SettingSession, AnEmptyHostIdEmptiesTheWholeHost) {
  Load(Host());
  HostInfo host;
  host.email = u"boss@example.com";
  host.displayName = u"Boss";
  host.pmi = u"999";
  // Built directly, because the test has to pass its own host to the constructor.
  CDuiSettingWnd wnd(W(), W(), host, 0);
  EXPECT_EQ(Play(wnd, {Click("btn_continue")}), 1u);
  EXPECT_TRUE(wnd.m_hostInfo.email.IsEmpty());
  EXPECT_TRUE(wnd.m_hostInfo.displayName.IsEmpty());
  EXPECT_TRUE(wnd.m_hostInfo.pmi.IsEmpty());
  EXPECT_FALSE(Saved(wnd).isMember("scheduleFor"));
}

struct TspCase {
  const char* szWhat;
  int nAccounts;
  int nExpected;
};
std::ostream& operator<<(std::ostream& os, const TspCase& c) {
  return os << c.szWhat;
}

// The audio option starts at 1, so 4 or 5 can come only from reading the controls. Choosing both
// kinds of audio gives 4 with one account; with two accounts and the second one picked in the
// combo box it gives 5.
TEST_F(SettingSession, BothAudioWithTheSecondTspAccountGivesFive) {
  const TspCase kCases[] = {{"two accounts", 2, 5}, {"one account", 1, 4}};
  Load(Host());
  for (const TspCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow(u"1112223334");
    pWnd->m_bPstnEnabled = true;
    pWnd->m_bEnableTSP = true;
    pWnd->m_nTspAccountCount = c.nAccounts;
    pWnd->m_strTspServiceProvider = u"Conf";
    pWnd->m_bTspSupportHybirdAudio = true;
    pWnd->m_nTspAudioOption = 1;
    // As a click would (the row's tile layout still overlaps the rows below it).
    std::vector<DriverFn> vecSteps = {
        Look([&](CSession&) { pWnd->m_pRadiobtnAudioBoth->Selected(true, true); })};
    // Index 1 is the second entry, counted from zero. With a single account there is no such
    // entry, so the step is left out.
    if (c.nAccounts == 2) {
      vecSteps.push_back([](CSession& s) { EXPECT_TRUE(s.ChooseComboItem("combo_tsp", 1)); });
    }
    vecSteps.push_back(Click("btn_continue"));
    EXPECT_EQ(Play(*pWnd, vecSteps), 1u);
    EXPECT_EQ(pWnd->m_nTspAudioOption, c.nExpected);
  }
}

// The two spaces on either side of the text must survive the read-back, and audio option 3 must
// stay selected.
TEST_F(SettingSession, TheOutsideProviderTextIsStoredUntrimmed) {
  Load(Host());
  auto pWnd = NewWindow(u"1112223334");
  pWnd->m_bPstnEnabled = true;
  pWnd->m_bThirdPartyAudioEnabled = true;
  pWnd->m_nAudioOption = 3;
  EXPECT_EQ(
      Play(*pWnd, {[](CSession& s) { EXPECT_TRUE(s.SetText("edit_3rdPartyAudio", "  Line 7  ")); },
                   Click("btn_continue")}),
      1u);
  EXPECT_EQ(pWnd->m_nAudioOption, 3);
  EXPECT_EQ(U8(pWnd->m_strThirdPartyAudio), "  Line 7  ");
}

TEST_F(SettingSession, SixLinesOfOutsideProviderTextAreFramedInsetAndScrolledTo) {
  // These are the Windows scales of 100, 125 and 150 percent; rounding and scaled insets can break
  // the layout at one of them and not at another.
  for (const int nDpi : {96, 120, 144}) {
    SCOPED_TRACE(nDpi);
    // Declared before the window, so the DPI is in force while the window is built, and it is
    // restored only after the window has been destroyed at the end of the pass.
    jvxtest::DpiGuard dpi(nDpi);
    Load(Host());
    auto pWnd = NewWindow(u"1112223334");
    pWnd->m_bPstnEnabled = true;
    pWnd->m_bThirdPartyAudioEnabled = true;
    pWnd->m_nAudioOption = 3;
    // Counts completed looks. An ASSERT inside the step leaves only the lambda, so this counter
    // shows that the checks ran to the end.
    int nLooked = 0;
    Play(*pWnd, {[&](CSession& s) {
                   ASSERT_TRUE(s.SetText("edit_3rdPartyAudio",
                                         "Dial 1\nDial 2\nDial 3\nDial 4\nDial 5\nDial 6"));
                   s.Wait(50);  // the deferred relayout
                   DuiLib::CRichEditUI* pEdit = pWnd->m_pEdit3rdPartyAudio;
                   ASSERT_NE(pEdit, nullptr);
                   ASSERT_TRUE(pEdit->IsVisible());
                   // The frame lies whole inside the row its group counts.
                   const RECT rc = pEdit->GetPos();
                   const RECT rcPad = pEdit->GetPadding();
                   const RECT rcParent = pEdit->GetParent()->GetPos();
                   // The padding lies outside the control's own rectangle, so it is added to the
                   // bottom edge before comparing with the parent.
                   EXPECT_LE(rc.bottom + rcPad.bottom, rcParent.bottom);
                   // The text keeps off the frame.
                   const RECT rcText = pEdit->GetTextRect();
                   EXPECT_GT(rcText.left, rc.left);
                   EXPECT_GT(rcText.top, rc.top);
                   EXPECT_LT(rcText.bottom, rc.bottom);
                   // The last line is reached by the bar.
                   DuiLib::CScrollBarUI* pBar = pEdit->GetVerticalScrollBar();
                   ASSERT_NE(pBar, nullptr);
                   EXPECT_TRUE(pBar->IsVisible());
                   // A range above zero means that the six lines are taller than the box, so the
                   // bar really has somewhere to scroll.
                   EXPECT_GT(pBar->GetScrollRange(), 0);
                   // The DPI is part of the name, so the three passes do not overwrite one
                   // another's picture.
                   EXPECT_TRUE(DuiLib::Automation::SavePicture(
                       s.GetHWND(), "settings-outside-provider-" + std::to_string(nDpi)));
                   EXPECT_LAYOUT(s.GetHWND());
                   ++nLooked;
                 },
                 Click("btn_continue")});
    EXPECT_EQ(nLooked, 1);
  }
}

// Unchecking the passcode box drops the stored text 8642, while unchecking the signed-in box only
// clears its flag and keeps auth-7. The two watermark boxes are checked while the signed-in box is
// not, and neither watermark is stored as enabled.
TEST_F(SettingSession, UncheckedBoxesEmptyThePasscodeAndKeepTheAuthentication) {
  Load(Host());
  auto pWnd = NewWindow(u"1112223334");
  pWnd->m_bEnablePassword = true;
  pWnd->m_strMeetingPassword = u"8642";
  pWnd->m_bSignedInUsersOnly = true;
  pWnd->m_meetingAuth.authId = u"auth-7";
  pWnd->m_bWatermarkSupported = true;
  pWnd->m_bAudioWatermarkSupported = true;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                           // The second argument suppresses the change event, so no handler
                           // adjusts other controls and the read-back sees exactly the states set
                           // here.
                           pWnd->m_pChkPassword->SetCheck(false, false);
                           pWnd->m_pChkSignedInUser->SetCheck(false, false);
                           pWnd->m_pChkWatermark->SetCheck(true, false);
                           pWnd->m_pChkAudiowatermark->SetCheck(true, false);
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_FALSE(pWnd->m_bEnablePassword);
  EXPECT_TRUE(pWnd->m_strMeetingPassword.IsEmpty());
  EXPECT_FALSE(pWnd->m_bSignedInUsersOnly);
  EXPECT_EQ(U8(pWnd->m_meetingAuth.authId), "auth-7");
  EXPECT_FALSE(pWnd->m_bEnableWatermark);
  EXPECT_FALSE(pWnd->m_bEnableAudioWatermark);
}

// The three features start as true and the boxes for the invitees, the poll and Q&A are checked,
// so each false at the end comes from the read-back. End-to-end encryption turns off the first
// two, and private mode turns off Q&A.
TEST_F(SettingSession, EncryptionAndPrivateModeTurnTheirFeaturesOff) {
  Load(Host());
  auto pWnd = NewWindow(u"1112223334");
  pWnd->m_bSupportMeetingCMC = true;
  pWnd->m_bEnableMeetingCMC = true;
  pWnd->m_bEnableAltHostLaunchPoll = true;
  pWnd->m_bEnableMeetingQA = true;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                           pWnd->m_pEndToEndEncryption->Selected(true, false);
                           pWnd->m_pChkInvitees->SetCheck(true, false);
                           pWnd->m_pChkCohostLaunchPoll->SetCheck(true, false);
                           pWnd->m_pChkQa->SetCheck(true, false);
                           // Private mode blocks Q&A whatever its box shows.
                           pWnd->m_bPrivateModeSupported = true;
                           pWnd->m_bEnablePrivateMode = true;
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_TRUE(pWnd->m_bEnableE2ee);
  EXPECT_FALSE(pWnd->m_bEnableMeetingCMC);
  EXPECT_FALSE(pWnd->m_bEnableAltHostLaunchPoll);
  EXPECT_FALSE(pWnd->m_bEnableMeetingQA);
}

// The window starts with template t1 of type 2, and a matching item is selected in the combo box.
// Confirming as a personal meeting still empties the id and resets the type to 0. The tracking
// list is rebuilt from the rows on display, so the field holding 42 is gone once there are no
// rows.
TEST_F(SettingSession, APersonalMeetingStoresNoTemplateAndNoRowsGiveNoTrackingFields) {
  Load(Host());
  auto pWnd = NewWindow(u"1112223334");
  pWnd->m_strTemplateId = u"t1";
  pWnd->m_nTemplateType = 2;
  pWnd->m_vecTrackingFields = {TrackingField{W(u"f1"), W(u"Cost centre"), W(), W(u"42"), false}};
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                           CComboUI* pCombo = pWnd->m_pComboMeetingtemplate;
                           auto* pItem = new CListLabelElementUI;
                           pItem->SetTag(reinterpret_cast<UINT_PTR>(
                               new MeetingTemplateInfo{W(u"t1"), 2, W(u"Shown")}));
                           pCombo->Add(pItem);
                           pCombo->SelectItem(pCombo->GetCount() - 1, false, false);
                           // With events suppressed, the new-meeting button is cleared explicitly
                           // before the personal one is set, so exactly one of the two is selected
                           // when the controls are read.
                           pWnd->m_pNewMeetingid->Selected(false, false);
                           pWnd->m_pPersonalMeetingId->Selected(true, false);
                           // The personal meeting shows no template row; and no tracking rows.
                           pWnd->m_pPanelMeetingtemplate->SetVisible(false);
                           pWnd->ClearTrackingFieldRows();
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_TRUE(pWnd->m_bUsePMI);
  EXPECT_TRUE(pWnd->m_strTemplateId.IsEmpty());
  EXPECT_EQ(pWnd->m_nTemplateType, 0);
  EXPECT_TRUE(pWnd->m_vecTrackingFields.empty());
}

}  // namespace
}  // namespace settingsession
