// Sessions with the features that switch each other off (encryption, recording, private mode,
// meeting chat), the dial-in conflict check and the accessible state of the options.

#include <dui/Automation.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SettingSessionSupport.h"
#include "common/ResourceLoader.h"

namespace settingsession {
namespace {

using namespace DuiLib;
using DuiLib::Automation::ControlState;

// Plays scripted sessions on the settings window and checks how one choice shows, hides, disables
// or resets others. A test loads an account profile, sets the window's model directly, and hands
// Play a list of steps: Click acts on a named control, while Look runs a function that queries
// control states or calls the window. The results are copied into locals and mostly compared after
// Play returns, so the steps must run in the order in which the locals are filled.
struct EncryptionCase {
  const char* szWhat;
  bool bLocked;
  bool bE2ee;
  bool bGroupVisible;
  bool bEnhancedPanelVisible;
  bool bE2eeEnabled;
};
std::ostream& operator<<(std::ostream& os, const EncryptionCase& c) {
  return os << c.szWhat;
}

// The lock makes the difference between the rows: locked off hides the whole group, while locked
// on keeps the group, hides the enhanced panel and disables the option. Without the lock, both
// choices leave everything visible and enabled.
TEST_F(SettingSession, TheEncryptionGroupFollowsTheChoiceAndTheAccountsLock) {
  const EncryptionCase kCases[] = {
      {"free, enhanced", false, false, true, true, true},
      {"free, end to end", false, true, true, true, true},
      {"locked off", true, false, false, true, true},
      {"locked on", true, true, true, false, false},
  };
  for (const EncryptionCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(Host().Bit("UserOption3Bit57").Bit("UserOption4Bit26", c.bLocked));
    auto pWnd = NewWindow();
    pWnd->m_bEnableE2ee = c.bE2ee;
    // Left empty until the look step fills them, so the assertion below stops the test before an
    // unset state is dereferenced.
    std::optional<ControlState> group, panel, e2ee;
    Play(*pWnd, {Look([&](CSession& s) {
      group = s.Query("group_encryptionOption");
      panel = s.Query("panel_enhanced_encryption");
      e2ee = s.Query("end_to_end_encryption");
    })});
    ASSERT_TRUE(group && panel && e2ee);
    EXPECT_EQ(group->bVisible, c.bGroupVisible);
    EXPECT_EQ(e2ee->bChecked, c.bE2ee);
    // The panel is compared only when its group is shown; in the locked-off row the table's value
    // for it is not used.
    if (c.bGroupVisible) {
      EXPECT_EQ(panel->bVisible, c.bEnhancedPanelVisible);
    }
    EXPECT_EQ(e2ee->bEnabled, c.bE2eeEnabled);
  }
}

// The meeting starts with cloud recording and chat switched on, so the click on end-to-end
// encryption has something to take away. With local recording allowed the record row stays, but
// unchecked; with cloud alone the row goes too.
TEST_F(SettingSession, EndToEndEncryptionLeavesOnlyLocalRecordingAndDropsTheChat) {
  struct Case {
    const char* szWhat;
    bool bLocalAllowed;
    bool bRecordRowShown;
  };
  const Case kCases[] = {{"local and cloud", true, true}, {"cloud only", false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    Load(Host()
             .Bit("UserOption3Bit57")
             .Bit("UserOption1Bit28")
             .Bit("UserOption1Bit51", !c.bLocalAllowed));
    auto pWnd = NewWindow();
    pWnd->m_bAutoRecordingCloud = true;
    pWnd->m_bSupportMeetingCMC = true;
    pWnd->m_bEnableMeetingCMC = true;
    // These start as true, so the checks that expect false cannot pass if the look step never
    // runs.
    bool bRecordShown = true, bCloudShown = true, bRecordChecked = true, bChatShown = true;
    Play(*pWnd, {Click("btn_more"), Click("end_to_end_encryption"), Look([&](CSession& s) {
                   bRecordShown = s.Query("chk_auto_record").bVisible;
                   bRecordChecked = s.Query("chk_auto_record").bChecked;
                   bCloudShown = s.Query("radiobtn_cloud_record").bVisible;
                   bChatShown = s.Query("chk_invitees").bVisible;
                 })});
    EXPECT_EQ(bRecordShown, c.bRecordRowShown);
    // The cloud recording the meeting had is not kept under end-to-end encryption.
    EXPECT_FALSE(bRecordChecked);
    EXPECT_FALSE(bCloudShown);
    EXPECT_FALSE(bChatShown);
  }
}

// Turned on during the session, private mode remembers that the summary was on and restores it
// when turned off. If the meeting began private there is nothing to restore: the summary comes
// back enabled but unchecked, although the model began with it on.
TEST_F(SettingSession, PrivateModeSavesTheSummaryAndGivesItBackUnlessTheMeetingStartedPrivate) {
  struct Case {
    const char* szWhat;
    bool bStartedPrivate;
    bool bSummaryAfter;
  };
  const Case kCases[] = {{"turned on here", false, true},
                         {"a new meeting that started private", true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    Load(Host());
    auto pWnd = NewWindow();
    pWnd->m_bPrivateModeSupported = true;
    pWnd->m_bAutoMeetingSummarySupported = true;
    pWnd->m_bEnableAutoMeetingSummary = true;
    pWnd->m_bEnablePrivateMode = c.bStartedPrivate;
    pWnd->m_bPrivateModeStateFlag = !c.bStartedPrivate;
    std::vector<std::pair<bool, bool>> vecSummary;  // checked, enabled
    auto look = [&](CSession& s) {
      const ControlState summary = s.Query("chk_auto_meeting_summary");
      vecSummary.emplace_back(summary.bChecked, summary.bEnabled);
    };
    // The row sits below the visible part of the window: the box is toggled as a click does,
    // with its notification.
    const DriverFn toggle = Look([&](CSession&) {
      pWnd->m_pChkPrivateMode->SetCheck(!pWnd->m_pChkPrivateMode->GetCheck(), true);
    });
    std::vector<DriverFn> vecSteps = {Look(look)};
    // A window that starts private already shows the blocked state at the first look, so it needs
    // a single toggle. The other case toggles on and then off, which gives three looks instead of
    // two.
    if (!c.bStartedPrivate) {
      vecSteps.push_back(toggle);
      vecSteps.push_back(Look(look));
    }
    vecSteps.push_back(toggle);
    vecSteps.push_back(Look(look));
    Play(*pWnd, vecSteps);
    // Guards the indexing below. The second-to-last look is the private state in both cases: index
    // 1 of three, index 0 of two.
    ASSERT_EQ(vecSummary.size(), c.bStartedPrivate ? 2u : 3u);
    // Blocked while private: off and disabled.
    EXPECT_EQ(vecSummary[vecSummary.size() - 2], std::make_pair(false, false));
    EXPECT_EQ(vecSummary.back(), std::make_pair(c.bSummaryAfter, true));
    EXPECT_EQ(pWnd->m_bEnableAutoMeetingSummary, c.bSummaryAfter);
  }
}

// The model is set to false twice, once before the session and once inside it. Opening the window
// corrects the first and the explicit update corrects the second, so both recorded values are
// true.
TEST_F(SettingSession, ALockedMeetingChatFollowsItsDefaultOnEveryUpdate) {
  Load(Host());
  auto pWnd = NewWindow();
  pWnd->m_bSupportMeetingCMC = true;
  pWnd->m_bMeetingCMCLocked = true;
  pWnd->m_bEnableMeetingCMC = false;
  std::vector<bool> vecModel;
  Play(*pWnd, {Look([&](CSession&) {
    vecModel.push_back(pWnd->m_bEnableMeetingCMC);
    pWnd->m_bEnableMeetingCMC = false;
    pWnd->UpdateMeetingChatOptions(pWnd->m_pChkInvitees);
    vecModel.push_back(pWnd->m_bEnableMeetingCMC);
  })});
  // The account's default (on) wins over the model and the user's box alike.
  EXPECT_EQ(vecModel, (std::vector<bool>{true, true}));
}

// A catalogue of three countries: US by the core centre, DE only by the EU centre, FR by both.
CountryCatalog SmallCatalogue() {
  CountryCatalog c;
  c.maximumDialinCountries = {u"US", u"DE", u"FR"};
  // This map and the one below state the same relation from both sides, centre to countries and
  // country to centres. A change to one has to be made in the other, or the catalogue contradicts
  // itself.
  c.pstnDcWithCountries = {{u"CORE", {u"US", u"FR"}}, {u"EU", {u"DE", u"FR"}}};
  c.pstnCountryWithDCs[u"US"] = {{u"CORE"}};
  c.pstnCountryWithDCs[u"DE"] = {{u"EU"}};
  c.pstnCountryWithDCs[u"FR"] = {{u"EU"}, {u"CORE"}};
  return c;
}

struct ConflictCase {
  const char* szWhat;
  bool bApproveChecked;  // chk_approve_or_block
  // 1 blocks the listed regions and 0 admits only those: with US listed, type 0 reduces US, DE and
  // FR to US.
  int nRegionType;
  std::vector<const char16_t*> vecRegionCodes;
  std::vector<const char16_t*> vecSelectedBefore;
  bool bEuChecked;    // the EU row of the data-centre regions
  bool bFromApprove;  // the source control
  std::vector<std::string> vecSelectedAfter;
  bool bRegionConflict;
  bool bDataCenterConflict;
  // Whether the text for an empty selection is expected to be read out.
  bool bAnnounced;
};
std::ostream& operator<<(std::ostream& os, const ConflictCase& c) {
  return os << c.szWhat;
}

// A country goes when the region rule excludes it or when no checked centre serves it. Unchecking
// EU removes DE, while FR survives through CORE. In the last row DE is on the blocked list but
// stays, because the approve box is unchecked and the rule does not apply.
TEST_F(SettingSession, DialInConflictsRemoveCountriesFlagAndShowTheirWarning) {
  const ConflictCase kCases[] = {
      {"blocking a selected country",
       true,
       1,
       {u"DE"},
       {u"US", u"DE", u"FR"},
       true,
       true,
       {"US", "FR"},
       true,
       false,
       false},
      {"admitting only the others",
       true,
       0,
       {u"US"},
       {u"US", u"DE", u"FR"},
       true,
       true,
       {"US"},
       true,
       false,
       false},
      {"unchecking the only centre of DE",
       false,
       1,
       {},
       {u"US", u"DE", u"FR"},
       false,
       false,
       {"US", "FR"},
       false,
       true,
       false},
      {"the last selected country goes",
       false,
       1,
       {},
       {u"DE"},
       false,
       false,
       {},
       false,
       true,
       true},
      {"no conflict",
       false,
       1,
       {u"DE"},
       {u"US", u"DE", u"FR"},
       true,
       false,
       {"US", "DE", "FR"},
       false,
       false,
       false},
  };
  for (const ConflictCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(Host().KeyVal("EU", "Europe"));
    auto pWnd = NewWindow();
    pWnd->m_bPstnEnabled = true;
    pWnd->m_maximumDialinCountry = SmallCatalogue();
    pWnd->m_mapCountryCodeToName = {
        {u"US", u"United States"}, {u"DE", u"Germany"}, {u"FR", u"France"}};
    // The announcer is shared by the rows, so a text left from an earlier row could be taken for
    // an announcement of this one.
    m_announcer.m_vecTexts.clear();
    m_announcer.m_vecTopmost.clear();
    bool bRegionWarning = false, bDcWarning = false, bRegion = false, bDc = false;
    std::vector<std::string> vecSelected;
    std::string strDigest;
    Play(*pWnd, {Click("btn_more"), Look([&](CSession& s) {
                   auto* pEu = new CCheckBoxUI;
                   // The panel takes the new box into the window's control tree, and the row added
                   // below keeps just a raw pointer to it. The box therefore has to stay in the
                   // panel as long as the row is in use.
                   pWnd->m_pPanelDcListLeft->Add(pEu);
                   pEu->SetCheck(c.bEuChecked, false);
                   pWnd->m_vecDataCenterRows.push_back({u"EU", u"Europe", pEu});
                   // The boxes are set without their event, so that the conflict check runs from
                   // the explicit call further down, after the region rule and the countries are
                   // in place.
                   pWnd->m_pChkAdditionalDcRegions->SetCheck(true, false);
                   pWnd->m_pChkApproveOrBlock->SetCheck(c.bApproveChecked, false);
                   pWnd->m_savedRegionPolicy.regionType = c.nRegionType;
                   pWnd->m_savedRegionPolicy.selectedRegions.clear();
                   for (const char16_t* sz : c.vecRegionCodes) {
                     pWnd->m_savedRegionPolicy.selectedRegions.emplace_back(sz);
                   }
                   pWnd->m_dialinCountry.allCountries = {u"US", u"DE", u"FR"};
                   pWnd->m_dialinCountry.selectedCountries.clear();
                   for (const char16_t* sz : c.vecSelectedBefore) {
                     pWnd->m_dialinCountry.selectedCountries.emplace_back(sz);
                   }
                   // The countries were written straight into the model, so the selector is
                   // brought into line with them before the check changes the selection.
                   pWnd->UpdateDialInCountrySelector(true);
                   pWnd->CheckDialInConflicts(
                       c.bFromApprove ? static_cast<CControlUI*>(pWnd->m_pChkApproveOrBlock)
                                      : pWnd->m_pChkAdditionalDcRegions);
                   bRegion = pWnd->m_bRegionConflict;
                   bDc = pWnd->m_bDataCenterConflict;
                   for (const W& code : pWnd->m_dialinCountry.selectedCountries) {
                     vecSelected.push_back(U8(code));
                   }
                   strDigest = s.Query("country_digest").strText;
                   bRegionWarning = s.Query("panel_allowdeny_conflict_warning").bVisible;
                   bDcWarning = s.Query("panel_dc_conflict_warning").bVisible;
                 })});
    EXPECT_EQ(vecSelected, c.vecSelectedAfter);
    EXPECT_EQ(bRegion, c.bRegionConflict);
    EXPECT_EQ(bDc, c.bDataCenterConflict);
    EXPECT_EQ(bRegionWarning, c.bRegionConflict);
    EXPECT_EQ(bDcWarning, c.bDataCenterConflict);
    const std::string strNone = U8(LoadResStringEx(5434));
    // Compared in both directions: the digest must show this text when no country is left, and
    // must not show it while one remains.
    EXPECT_EQ(strDigest == strNone, c.vecSelectedAfter.empty());
    const bool bAnnounced = std::find(m_announcer.m_vecTexts.begin(), m_announcer.m_vecTexts.end(),
                                      strNone) != m_announcer.m_vecTexts.end();
    EXPECT_EQ(bAnnounced, c.bAnnounced);
  }
}

// The check is called directly with the additional regions box ticked and DE selected. With a TSP
// account neither the selection nor the conflict flag may change.
TEST_F(SettingSession, ATspAccountSkipsTheConflictCheck) {
  Load(Host().KeyVal("EU", "Europe").TspAccounts(1));
  auto pWnd = NewWindow();
  pWnd->m_maximumDialinCountry = SmallCatalogue();
  std::vector<W> vecSelected;
  Play(*pWnd, {Look([&](CSession&) {
    pWnd->m_dialinCountry.selectedCountries = {u"DE"};
    pWnd->m_pChkAdditionalDcRegions->SetCheck(true, false);
    pWnd->CheckDialInConflicts(pWnd->m_pChkAdditionalDcRegions);
    vecSelected = pWnd->m_dialinCountry.selectedCountries;
  })});
  EXPECT_EQ(vecSelected, (std::vector<W>{u"DE"}));
  EXPECT_FALSE(pWnd->m_bDataCenterConflict);
}

struct JoinRegionCase {
  const char* szWhat;
  bool bLocked;
  bool bOnByDefault;
  bool bShown;
  bool bChecked;
  bool bEnabled;
};
std::ostream& operator<<(std::ostream& os, const JoinRegionCase& c) {
  return os << c.szWhat;
}

// The lock and the default together decide the row. Locked on shows a ticked box that cannot be
// changed, locked off hides the row, and without a lock the box is shown and can be used.
TEST_F(SettingSession, ResettingTheJoinRegionRuleTakesTheAccountsChoice) {
  const JoinRegionCase kCases[] = {
      {"free, off by default", false, false, true, false, true},
      {"locked on", true, true, true, true, false},
      {"locked off", true, false, false, false, false},
  };
  for (const JoinRegionCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(Host().Bit("UserOption4Bit30", c.bLocked).Bit("UserOption3Bit62", c.bOnByDefault));
    auto pWnd = NewWindow();
    std::optional<ControlState> box, summary;
    bool bConflictAfter = true;
    // Neither -1 nor 99 can equal the account's values, so a session that skipped the look step
    // would fail the comparisons.
    int nSavedType = -1;
    size_t nSavedCodes = 99;
    Play(*pWnd, {Click("btn_more"), Look([&](CSession& s) {
                   // A conflict and a foreign rule are planted first, so the reset has something
                   // to clear.
                   pWnd->m_bRegionConflict = true;
                   pWnd->m_savedRegionPolicy.regionType = 0;
                   pWnd->m_savedRegionPolicy.selectedRegions = {u"DE"};
                   pWnd->ResetJoinRegionPolicy();
                   box = s.Query("chk_approve_or_block");
                   summary = s.Query("lb_approve_or_block");
                   bConflictAfter = pWnd->m_bRegionConflict;
                   nSavedType = pWnd->m_savedRegionPolicy.regionType;
                   nSavedCodes = pWnd->m_savedRegionPolicy.selectedRegions.size();
                 })});
    ASSERT_TRUE(box && summary);
    EXPECT_EQ(box->bVisible, c.bShown);
    EXPECT_EQ(box->bChecked, c.bChecked);
    EXPECT_EQ(box->bEnabled, c.bEnabled);
    // The summary line needs both conditions: in the free row the box is shown but unticked, so
    // its summary stays hidden.
    EXPECT_EQ(summary->bVisible, c.bShown && c.bChecked);
    EXPECT_FALSE(bConflictAfter);
    // The account's rule (these fixtures block, and name no region).
    const RegionPolicySetting policy = m_pGlobal->GetUserProfile(W())->GetRegionPolicy();
    // Pins the account's type to 1. It has to differ from the planted 0, otherwise the next
    // comparison would hold even without a reset.
    EXPECT_EQ(policy.regionType, 1);
    EXPECT_EQ(nSavedType, policy.regionType);
    EXPECT_EQ(nSavedCodes, policy.selectedRegions.size());
  }
}

// A missing value and a stored 0 both mean the note was not closed, and only 1 keeps it away.
// Going back to enhanced encryption hides the note again.
TEST_F(SettingSession, EndToEndEncryptionShowsItsNoteUntilTheNoteWasClosed) {
  const std::pair<std::optional<DWORD>, bool> kCases[] = {
      {std::nullopt, true}, {0u, true}, {1u, false}};
  for (const auto& [stored, bShown] : kCases) {
    SCOPED_TRACE(stored ? std::to_string(*stored) : std::string("missing"));
    // The registry value would carry over from one case to the next, so it is removed before the
    // case's own value, if there is one, is written.
    RegRemoveValue(HKEY_CURRENT_USER, kKey, u"encryption_notes");
    if (stored) {
      RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"encryption_notes", *stored);
    }
    Load(Host().Bit("UserOption3Bit57"));
    auto pWnd = NewWindow();
    // Each flag starts as the opposite of what is expected, so a look that never ran is noticed.
    bool bBefore = true, bAfter = !bShown, bBackOff = true;
    Play(*pWnd, {Look([&](CSession& s) { bBefore = s.Query("panel_encryption_note").bVisible; }),
                 Click("end_to_end_encryption"),
                 Look([&](CSession& s) { bAfter = s.Query("panel_encryption_note").bVisible; }),
                 Click("enhanced_encryption"),
                 Look([&](CSession& s) { bBackOff = s.Query("panel_encryption_note").bVisible; })});
    EXPECT_FALSE(bBefore);
    EXPECT_EQ(bAfter, bShown);
    EXPECT_FALSE(bBackOff);
  }
}

// Three states are recorded for the required field: no text, three blanks, and "4711". Blanks
// count as no value, so the button is enabled only for the last. The closing click then meets an
// enabled button, and Play is expected to return 1.
TEST_F(SettingSession, ARequiredTrackingFieldKeepsContinueDisabledUntilItHasAValue) {
  Load(Host());
  auto pWnd = NewWindow();
  std::vector<bool> vecEnabled;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession& s) {
                           TrackingField field;
                           field.id = u"t1";
                           field.trackField = u"Cost centre";
                           field.required = true;
                           auto pRow = std::make_unique<CTrackingFieldItem>();
                           pRow->Create(pWnd->m_pPanelTracking, field);
                           // Taken before the row is moved into the window's vector. The move
                           // transfers ownership but not the object itself, so the pointer stays
                           // good afterwards.
                           CComboUI* pCombo = pRow->GetCombo();
                           pWnd->m_vecTrackingRows.push_back(std::move(pRow));
                           pWnd->UpdateContinueButton();
                           vecEnabled.push_back(s.Query("btn_continue").bEnabled);
                           // In a lambda this leaves the look step and not the test, so the later
                           // values would be missing from the vector and the final comparison
                           // would fail too.
                           ASSERT_NE(pCombo, nullptr);
                           pCombo->SetText(u"   ");
                           pWnd->UpdateContinueButton();
                           vecEnabled.push_back(s.Query("btn_continue").bEnabled);
                           pCombo->SetText(u"4711");
                           pWnd->UpdateContinueButton();
                           vecEnabled.push_back(s.Query("btn_continue").bEnabled);
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_EQ(vecEnabled, (std::vector<bool>{false, false, true}));
}

TEST_F(SettingSession, WhileTypingAPasscodeTheUnmetRulesAreReadOutAfterTheErrorLine) {
  Load(Host().Key("passwordRulesOption", 6).Key("passwordMinLength", 8));
  auto pWnd = NewWindow();
  std::string strError;
  std::string strUnmet;
  // Here the event is wanted: the check must run the window's handler, which brings up the
  // generated passcode that the next step overwrites.
  Play(*pWnd, {Look([&](CSession&) { pWnd->m_pChkPassword->SetCheck(true, true); }),
               [&](CSession& s) {
                 // The generated passcode is replaced by a short one.
                 EXPECT_TRUE(s.Focus("edit_pwd"));
                 // Three characters against a minimum of eight, so at least the length rule is
                 // unmet.
                 EXPECT_TRUE(s.SetText("edit_pwd", "abc"));
               },
               Look([&](CSession&) {
                 strError = U8(W(pWnd->m_pLbPwderrInfo->GetText().GetData()));
                 ASSERT_NE(pWnd->m_pPwdTipHelper, nullptr);
                 W strText;
                 pWnd->m_pPwdTipHelper->GetUnmetRulesText(strText);
                 strUnmet = U8(strText);
               })});
  // With no unmet rules the search below would look for the error line alone and no longer prove
  // that the rules were read out.
  ASSERT_FALSE(strUnmet.empty());
  // Looks for one announced text that is exactly the error line followed by the rules, so two
  // separate announcements would not satisfy it.
  const auto it =
      std::find(m_announcer.m_vecTexts.begin(), m_announcer.m_vecTexts.end(), strError + strUnmet);
  EXPECT_NE(it, m_announcer.m_vecTexts.end());
}

// Saves a picture into the prefix, as the dialog tests do.
struct AudioPictureKeeper : dialogtest::DialogTest {
  using DialogTest::Picture;
};

// Shared edges count as inside, so a control that fills its row completely passes.
bool Inside(const RECT& rcInner, const RECT& rcOuter) {
  return rcInner.left >= rcOuter.left && rcInner.right <= rcOuter.right &&
         rcInner.top >= rcOuter.top && rcInner.bottom <= rcOuter.bottom;
}

// Checks the geometry after layout: visible choices must lie within the shown audio layout, and
// the country panel, if visible, must begin below it. Which choices appear depends on the account,
// so hidden ones are skipped.
TEST_F(SettingSession, TheAudioChoicesStayInTheirRowAboveTheAccountAndCountryRows) {
  struct Case {
    const char* szWhat;
    int nTspAccounts;
    const char* szPicture;
  };
  const Case kCases[] = {{"two TSP accounts", 2, "settings-tsp-audio"},
                         {"telephone and computer audio", 0, "settings-audio"}};
  const char* const kChoices[] = {"radiobtn_audio_telephony", "radiotsp_audio_telephony",
                                  "radiobtn_audio_voip", "radiobtn_audio_both",
                                  "radiobtn_audio_3rd"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    Load(Host());
    auto pWnd = NewWindow(u"1112223334");
    pWnd->m_bPstnEnabled = true;
    // Follows from the number of accounts: two switch it on and zero switches it off, while the
    // other TSP values are the same in both cases.
    pWnd->m_bEnableTSP = c.nTspAccounts > 0;
    pWnd->m_nTspAccountCount = c.nTspAccounts;
    pWnd->m_strTspServiceProvider = u"Conf";
    pWnd->m_bTspSupportHybirdAudio = true;
    pWnd->m_nTspAudioOption = 5;
    int nShown = 0;
    Play(*pWnd, {Look([&](CSession& s) {
      s.Wait(50);  // the deferred relayout
      EXPECT_TRUE(AudioPictureKeeper::Picture(s.GetHWND(), c.szPicture));
      EXPECT_LAYOUT(s.GetHWND());
      // The choices sit in whichever of the two layouts is shown.
      const ControlState tile = s.Query("audioLayout");
      // Falls back to the simple layout when the tile layout is hidden, so the choices are
      // measured against the rectangle they really occupy.
      const RECT rcTile = tile.bVisible ? tile.rcPos : s.Query("audioSimpleLayout").rcPos;
      for (const char* szName : kChoices) {
        const ControlState choice = s.Query(szName);
        if (choice.bVisible) {
          ++nShown;
          EXPECT_TRUE(Inside(choice.rcPos, rcTile)) << szName;
        }
      }
      for (const char* szBelow : {"panel_country_selector"}) {
        const ControlState below = s.Query(szBelow);
        if (below.bVisible) {
          // The bottom of a RECT is exclusive, so a panel whose top equals it touches the row
          // without overlapping.
          EXPECT_GE(below.rcPos.top, rcTile.bottom) << szBelow;
        }
      }
    })});
    // Hidden choices are skipped, so without a minimum the loop could pass without having tested
    // anything.
    EXPECT_GE(nShown, 2);
  }
}

// Covers two ways to a state text: a real click on the passcode box, and explicit updates of the
// mute box after silent changes. The suffixes are collected in that order, and the expected list
// depends on it.
TEST_F(SettingSession, AnOptionChangedByTheUserCarriesItsStateInItsName) {
  Load(Host());
  auto pWnd = NewWindow();
  std::vector<std::string> vecSuffix;
  auto suffix = [&](CControlUI* p) {
    vecSuffix.push_back(U8(W(p->GetAccObject()->GetSuffix().GetData())));
  };
  Play(*pWnd, {Click("chk_password"), Look([&](CSession&) {
                 suffix(pWnd->m_pChkPassword);
                 pWnd->m_pChkMuteuponentry->SetCheck(true, false);
                 // The silent SetCheck raises no event, so the accessible state is updated by hand
                 // after each change; otherwise the suffix could still describe the earlier state.
                 pWnd->SetOptionAccessibleState(pWnd->m_pChkMuteuponentry);
                 suffix(pWnd->m_pChkMuteuponentry);
                 pWnd->m_pChkMuteuponentry->SetCheck(false, false);
                 pWnd->SetOptionAccessibleState(pWnd->m_pChkMuteuponentry);
                 suffix(pWnd->m_pChkMuteuponentry);
               })});
  EXPECT_EQ(vecSuffix,
            (std::vector<std::string>{U8(LoadResStringEx(5302)), U8(LoadResStringEx(5300)),
                                      U8(LoadResStringEx(5301))}));
}

}  // namespace
}  // namespace settingsession
