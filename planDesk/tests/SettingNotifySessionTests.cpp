// Sessions with the settings window's reactions: the notes' close buttons and their values, the
// links (only the service's own pages open), the change reminder of the personal meeting, the
// video choices and the alternate-host input.

#include <dui/Automation.h>
#include <win/shell.h>

#include "../settings/src/SettingWndControls.h"
#include "SettingSessionSupport.h"

namespace settingsession {
namespace {

using namespace DuiLib;

// Sends what a click on the control sends (the close icons are plain controls).
void ClickNotify(CDuiSettingWnd& wnd, CControlUI* p) {
  ASSERT_NE(p, nullptr);
  wnd.GetUiPaintManager()->SendNotify(p, u"click");
}

struct NoteCase {
  const char* szWhat;
  std::function<CControlUI*(CDuiSettingWnd&)> fnPanel;
  std::function<CControlUI*(CDuiSettingWnd&)> fnClose;
  const char16_t* szValue;
};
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
  Load(Host());
  for (const NoteCase& c : kCases) {
    SCOPED_TRACE(c);
    auto pWnd = NewWindow();
    bool bHidden = false;
    Play(*pWnd, {Look([&](CSession&) {
      c.fnPanel(*pWnd)->SetVisible(true);
      ClickNotify(*pWnd, c.fnClose(*pWnd));
      bHidden = !c.fnPanel(*pWnd)->IsVisible();
    })});
    EXPECT_TRUE(bHidden);
    EXPECT_EQ(Value(c.szValue), std::optional<DWORD>(1));
  }
  // The next window reads the two values it keeps as flags.
  auto pNext = NewWindow();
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
    const size_t nBefore = jvxwin::ShellLog().size();
    auto pWnd = NewWindow();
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
    EXPECT_EQ(vecLog.size() - nBefore, c.bOpened ? 1u : 0u);
  }
}

TEST_F(SettingSession, OnlyTheFirstChangeOfAPersonalMeetingShowsOneReminder) {
  Load(Host());
  for (const bool bPersonal : {true, false}) {
    SCOPED_TRACE(bPersonal ? "personal meeting" : "new meeting");
    auto pWnd = NewWindow(u"1112223334");
    CControlUI* pUnder = nullptr;
    int nChildren = -1;
    Play(*pWnd, {Look([&](CSession&) {
                   pWnd->m_pNewMeetingid->Selected(!bPersonal, false);
                   pWnd->m_pPersonalMeetingId->Selected(bPersonal, false);
                 }),
                 [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_hostvideoon")); },
                 [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_attendeevideoon")); },
                 Look([&](CSession&) {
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

TEST_F(SettingSession, TypingTheSavedPasscodeBackShowsNoReminder) {
  Load(Host());
  for (const char* szTyped : {"8642", "8643"}) {
    SCOPED_TRACE(szTyped);
    auto pWnd = NewWindow(u"1112223334");
    pWnd->m_bEnablePassword = true;
    pWnd->m_strMeetingPassword = u"8642";
    bool bReminder = false;
    Play(*pWnd, {Look([&](CSession&) {
      pWnd->m_pNewMeetingid->Selected(false, false);
      pWnd->m_pPersonalMeetingId->Selected(true, false);
      pWnd->m_pEditPwd->SetText(Wd(szTyped).c_str());
      pWnd->GetUiPaintManager()->SendNotify(pWnd->m_pEditPwd, u"textchanged");
      bReminder = pWnd->m_pChangeReminder != nullptr;
    })});
    EXPECT_EQ(bReminder, std::string(szTyped) != "8642");
  }
}

TEST_F(SettingSession, HostVideoOffTurnsTheParticipantsOffAndTheirVideoOnClearsTheBlock) {
  Load(Host());
  auto pWnd = NewWindow(u"1112223334");
  pWnd->m_bEnableHostVideo = true;
  pWnd->m_bEnableParticipantsVideo = true;
  bool bParticipantsOff = false;
  bool bBlockCleared = false;
  EXPECT_EQ(Play(*pWnd, {[](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_hostvideooff")); },
                         Look([&](CSession& s) {
                           bParticipantsOff = s.Query("radiobtn_attendeevideooff").bChecked;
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
  for (const Typed& c : kCases) {
    SCOPED_TRACE(c.szText);
    auto pWnd = NewWindow();
    std::vector<std::string> vecTyping;
    std::string strLeft;
    EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                             // The box's input, as the chip box holds it.
                             auto* pEdit = new CEditUI;
                             pWnd->m_pSelectedboxAlternatehost->Add(pEdit);
                             pWnd->m_pAltHostInput = pEdit;
                             pEdit->SetText(Wd(c.szText).c_str());
                             pWnd->GetUiPaintManager()->SendNotify(pEdit, u"textchanged");
                             for (const W& s : pWnd->m_vecAlternateHosts) {
                               vecTyping.push_back(U8(s));
                             }
                             strLeft = U8(W(pEdit->GetText().GetData()));
                           }),
                           Click("btn_continue")}),
              1u);
    EXPECT_EQ(vecTyping, c.vecWhileTyping);
    EXPECT_EQ(strLeft, c.strLeft);
    std::vector<std::string> vecSaved;
    const Json::Value saved = Saved(*pWnd);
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
                           pWnd->OnCountrySelectionDone({W(u"DE"), W(u"US")}, true);
                           pWnd->m_pSelectCountriesWnd->ShowWindow(SW_HIDE);
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_TRUE(bSelectionShown);
  const Json::Value saved = Saved(*pWnd);
  EXPECT_EQ(saved["meetingAuth"]["authDomain"].asString(), "new.test") << saved.toStyledString();
  const Json::Value& dial = saved["availableDialinCountry"];
  ASSERT_EQ(dial["selectedCountries"].size(), 2u) << saved.toStyledString();
  EXPECT_EQ(dial["selectedCountries"][0].asString(), "DE");
  EXPECT_EQ(dial["selectedCountries"][1].asString(), "US");
  EXPECT_TRUE(dial["includedTollfree"].asBool());
}

}  // namespace
}  // namespace settingsession
