// Sessions with the settings window's handlers of the meeting-id choice, the schedule-for
// choice, the alternate-host chip box, automatic recording, the assistant and private mode.

#include <dui/Automation.h>

#include <optional>
#include <string>
#include <vector>

#include "SettingSessionSupport.h"

namespace settingsession {
namespace {

using namespace DuiLib;

std::vector<std::string> HostsOf(const Json::Value& saved) {
  std::vector<std::string> out;
  for (const Json::Value& v : saved["alternateHosts"]) {
    out.push_back(v.asString());
  }
  return out;
}

TEST_F(SettingSession, TheMeetingsAlternateHostsShowAsChipsAndStayOnConfirm) {
  Load(Host().Bit("UserOption5Bit2"));
  auto pWnd = NewWindow();
  pWnd->m_vecAlternateHosts = {W(u"a@x.test"), W(u"b@x.test")};
  int nChips = -1;
  std::vector<std::string> vecShown;
  EXPECT_EQ(Play(*pWnd, {Look([&](CSession&) {
                           CBuddySelectBoxUI* pBox = pWnd->AlternateHostBox();
                           ASSERT_NE(pBox, nullptr);
                           nChips = pBox->GetElementCount();
                           for (int i = 0; i < pBox->GetCount(); ++i) {
                             if (auto* pChip =
                                     dynamic_cast<CBuddySelectBoxElementUI*>(pBox->GetItemAt(i))) {
                               vecShown.push_back(U8(pChip->GetValue()));
                             }
                           }
                         }),
                         Click("btn_continue")}),
            1u);
  EXPECT_EQ(nChips, 2);
  EXPECT_EQ(vecShown, (std::vector<std::string>{"a@x.test", "b@x.test"}));
  EXPECT_EQ(HostsOf(Saved(*pWnd)), (std::vector<std::string>{"a@x.test", "b@x.test"}));
}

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
  b.Key("isPaidUser", true).Bit("UserOption6Bit6").Bit("UserOption9Bit19", !bDefaultOn);
  return b;
}

TEST_F(SettingSession, ANewIdAndBackKeepsThePersonalMeetingsChatValues) {
  const ChatCase kCases[] = {
      {"chat on, new meetings without", true, false},
      {"chat off, new meetings with", false, true},
  };
  for (const ChatCase& c : kCases) {
    SCOPED_TRACE(c);
    Load(ChatHost(c.bDefaultOn));
    auto pWnd = NewWindow(u"1112223334");
    std::optional<std::pair<bool, bool>> onNew;
    std::optional<std::pair<bool, bool>> onBack;
    bool bNewChosen = false;
    Play(*pWnd,
         {Look([&](CSession&) {
            pWnd->m_pNewMeetingid->Selected(false, false);
            pWnd->m_pPersonalMeetingId->Selected(true, false);
            pWnd->m_bEnableMeetingCMC = c.bPersonalEnable;
          }),
          [](CSession& s) { EXPECT_TRUE(s.Select("new_meetingid")); }, Look([&](CSession&) {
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
  EXPECT_EQ(onNew, std::optional(std::make_pair(true, true)));
}

// A signed-in user who schedules for one other user, whose profile the window already has.
class ScheduleForSession : public SettingSession {
 protected:
  void SetUp() override {
    SettingSession::SetUp();
    Load(Host().Bit("UserOption5Bit2").ScheduleFor("boss-1", "boss@x.test", "5556667777"));
    HostProfileBuilder boss = Host().Bits({"IsPasswordOnByDefault", "IsHostVideoOnByDefault"});
    boss.Key("hostId", "boss-1").Key("email", "boss@x.test").Key("roomMeetingId", "5556667777");
    AddBoss(W(u"boss-1"), boss);
  }
};

TEST_F(ScheduleForSession, ChoosingTheSameUserAgainChangesNothing) {
  auto pWnd = NewWindow();
  pWnd->m_bEnablePassword = true;
  pWnd->m_strMeetingPassword = u"8642";
  pWnd->m_vecAlternateHosts = {W(u"a@x.test")};
  std::string strPasscode;
  int nChips = -1;
  EXPECT_EQ(Play(*pWnd, {[](CSession& s) {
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
  EXPECT_TRUE(pWnd->m_hostInfo.hostId.IsEmpty());
  EXPECT_FALSE(pWnd->m_bRegeneratePasscode);
  const Json::Value saved = Saved(*pWnd);
  EXPECT_EQ(saved["meetingPassword"].asString(), "8642");
  EXPECT_EQ(HostsOf(saved), std::vector<std::string>{"a@x.test"});
}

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
  EXPECT_FALSE(strPasscode.empty());
  EXPECT_NE(strPasscode, "8642");
  const Json::Value saved = Saved(*pWnd);
  EXPECT_TRUE(saved["enableHostVideo"].asBool()) << saved.toStyledString();
  EXPECT_EQ(saved["meetingPassword"].asString(), strPasscode);
  EXPECT_TRUE(HostsOf(saved).empty());
}

}  // namespace
}  // namespace settingsession
