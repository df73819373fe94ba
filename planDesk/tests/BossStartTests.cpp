// The boss-setting action's reading of its answers, and the instant meeting's requests and
// refusals.

#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "TickGetBossSetting.h"

namespace actiontest {
namespace {

// The second boss has no displayName on purpose: it lets the label tests show what takes the place
// of a missing name.
const W kOwnWithBoss(
    u"{\"bosses\":[{\"hostId\":\"u-jo-lee\",\"displayName\":\"Jo Lee\",\"email\":"
    u"\"jo.lee@example.com\"},{\"hostId\":\"u-sam\",\"email\":\"sam@example.com\"}]}");

class BossSetting : public ActionTest {};

// The payload is the action number 13, a semicolon and the ids as given. The label is looked up in
// the stored profile, so the profile has to be set before any label is asked for.
TEST_F(BossSetting, TheLabelIsTheMatchingScheduleForEntry) {
  m_pGlobal->UpdateProfile(kOwnWithBoss);
  CTickGetBossSetting action;
  action.SetBossIds(W(u"u-jo-lee"));
  EXPECT_EQ("13;u-jo-lee", U8(action.GetPayload()));
  EXPECT_EQ("Jo Lee (jo.lee@example.com)", U8(action.GetBossLabel()));
  action.SetBossIds(W(u"u-sam"));
  // Without a displayName the email stands in for it, so the same address appears before and
  // inside the parentheses.
  EXPECT_EQ("sam@example.com (sam@example.com)", U8(action.GetBossLabel()));
  // Two ids joined by a comma match no single entry, and the label stays empty rather than naming
  // one of the two.
  action.SetBossIds(W(u"u-jo-lee,u-sam"));
  EXPECT_TRUE(action.GetBossLabel().IsEmpty());
}

TEST_F(BossSetting, ErrorCode1202ShowsTheBossNoLongerAllowed) {
  RunClient();
  m_pGlobal->UpdateProfile(kOwnWithBoss);
  CTickGetBossSetting action;
  // The box below quotes this boss by name and email. Both come from the profile stored above,
  // because the action itself is given only the id.
  action.SetBossIds(W(u"u-jo-lee"));
  EXPECT_EQ(CTickDlg::kEndFailed, action.Action(nullptr));
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(U8(FormatResString(5449, "s", u"Jo Lee (jo.lee@example.com)")), U8(boxes[0].strText));
  EXPECT_EQ(Res(5101), U8(boxes[0].strCaption));
  // A refusal must leave nothing behind: neither the map of bosses nor the setting text may hold
  // the boss that was turned down.
  EXPECT_TRUE(m_pGlobal->GetBossProfileMap().empty());
  EXPECT_TRUE(m_pGlobal->GetBossSetting().IsEmpty());
}

TEST_F(BossSetting, TheClientsBossesAreStored) {
  Json::Value scenario(Json::objectValue);
  scenario["bosses"].append(Json::Value(Json::objectValue));
  // The scenario's one boss has the id the action asks for below, so this answer is the one that
  // succeeds and is stored in both places.
  scenario["bosses"][0]["hostId"] = "u-jo-lee";
  scenario["bosses"][0]["email"] = "jo.lee@example.com";
  RunClient("7.2.0.0", scenario);
  CTickGetBossSetting action;
  action.SetBossIds(W(u"u-jo-lee"));
  EXPECT_EQ(CTickDlg::kEndSucceeded, action.Action(nullptr));
  ASSERT_EQ(1u, m_pGlobal->GetBossProfileMap().count(W(u"u-jo-lee")));
  EXPECT_NE(std::string::npos, U8(m_pGlobal->GetBossSetting()).find("u-jo-lee"));
}

// One row is an answer, given as the action number it arrives under and its text, together with
// the end code, the message box and the stored state it must lead to.
struct BossAnswer {
  const char* name;
  int nAction;
  const char16_t* szText;  // nullptr: the deep answer
  int nEnd;
  const char* szBox;  // "" none; "@n" string n; else the text shown
  bool bStored;
};
// GoogleTest prints a parameter through this operator; without it a failing row would show as raw
// bytes instead of its name.
std::ostream& operator<<(std::ostream& os, const BossAnswer& c) {
  return os << c.name;
}

class BossFeedback : public ActionTest, public ::testing::WithParamInterface<BossAnswer> {};

// An answer nested 50,000 deep, as a client at fault could send.
const char16_t* DeepBossAnswer() {
  // The string is static, so it is built once and the pointer returned stays valid after the
  // function ends. Each turn opens an array and an object with an empty key, so 50,000 turns leave
  // 100,000 levels open inside the outer object, and none is ever closed.
  static const std::u16string s_strText = [] {
    std::u16string strText = u"{\"bosses\":";
    for (int i = 0; i < 50000; ++i) {
      strText += u"[{\"\":";
    }
    return strText;
  }();
  return s_strText.c_str();
}

// The profile holds the boss before the answer comes, yet the map must be empty afterwards in
// every row: only bosses named in an answer may get there.
TEST_P(BossFeedback, TheFirstRuleThatFitsDecides) {
  const BossAnswer& c = GetParam();
  m_pGlobal->UpdateProfile(kOwnWithBoss);
  CTickGetBossSetting action;
  action.SetBossIds(W(u"u-jo-lee"));
  // The deep answer is built by the one case that sends it, not when every case is registered.
  const char16_t* szText = c.szText != nullptr ? c.szText : DeepBossAnswer();
  EXPECT_EQ(c.nEnd, AnswerDialog(action, c.nAction, szText));
  const std::string strBox(c.szBox);
  const auto boxes = BoxTexts();
  if (strBox.empty()) {
    EXPECT_TRUE(boxes.empty());
  } else {
    ASSERT_EQ(1u, boxes.size());
    // A box text that starts with @ is a string number: "@5109" loses its first character, becomes
    // 5109 and is loaded. Other texts, such as "0;Error 4242 odd", are compared as they stand,
    // with the leading "0;" kept.
    EXPECT_EQ(strBox[0] == '@' ? Res(std::stoi(strBox.substr(1))) : strBox, boxes[0]);
  }
  // In the last row of the table the setting is stored although no boss came with it, so the
  // setting and the map have to be checked apart.
  EXPECT_EQ(c.bStored, !m_pGlobal->GetBossSetting().IsEmpty());
  EXPECT_TRUE(m_pGlobal->GetBossProfileMap().empty());
}

// Known error numbers give a string, unknown ones show the client's text whole, even under another
// action's number. Text that is not strict JSON (a trailing comma, a comment, words after the
// object) ends with 2 and no box. A JSON ErrorCode of 7001 shows just the number. An object with
// neither bosses nor an error counts as success and ends with 6.
INSTANTIATE_TEST_SUITE_P(
    Rules,
    BossFeedback,
    ::testing::Values(
        BossAnswer{"sendFailed", kToviActionSendFailed, u"999", 2, "@5109", false},
        BossAnswer{"notFound", 13, u"0;ERROR 3001", 2, "@5110", false},
        BossAnswer{"notAllowed", 13, u"0;Error 3003", 2, "@5158", false},
        BossAnswer{"unavailable", 13, u"0;Error 5003", 2, "@5119", false},
        BossAnswer{"unknownErrorVerbatim", 13, u"0;Error 4242 odd", 2, "0;Error 4242 odd", false},
        BossAnswer{"errorOfAnotherAction", 9, u"x 0;Error 1", 2, "x 0;Error 1", false},
        BossAnswer{"empty", 13, u"", 2, "", false},
        BossAnswer{"notJson", 13, u"{\"bosses\":", 2, "", false},
        BossAnswer{"nestedTooDeep", 13, nullptr, 2, "", false},
        BossAnswer{"trailingComma", 13, u"{\"status\":\"ok\",}", 2, "", false},
        BossAnswer{"comment", 13, u"{\"status\":\"ok\"} // from the client", 2, "", false},
        BossAnswer{"textAfterTheObject", 13, u"{\"status\":\"ok\"} ok", 2, "", false},
        BossAnswer{"otherErrorCodeVerbatim", 13, u"{\"ErrorCode\":7001}", 2, "7001", false},
        BossAnswer{"neitherBossesNorError", 13, u"{\"status\":\"ok\"}", 6, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BossSetting, AnotherActionWithoutErrorIsIgnored) {
  CTickGetBossSetting action;
  // The driver has to be registered before ShowModal, which returns only once the dialog has
  // ended. The answer for action 6 does not end it, so the click on control 2 (IDCANCEL) does, and
  // its bosses are not stored.
  DuiLib::Automation::RegisterDriver("#32770/300", [&](DuiLib::Automation::CSession& s) {
    action.ToviFeedback(6, u"{\"bosses\":[]}");
    s.Click("2");
  });
  EXPECT_EQ(IDCANCEL, action.ShowModal(nullptr));
  EXPECT_TRUE(m_pGlobal->GetBossSetting().IsEmpty());
}

// A wait dialog that cannot be made ends its action at once; the request it queued goes with it,
// so a later answer finds no record that points at the gone action.
TEST_F(BossSetting, AWaitDialogThatCannotOpenLeavesNoRequestBehind) {
  StartService();
  // Just one creation of a dialog window fails, which is the wait dialog opened by Action below.
  jvxwin::FailNextWindowCreations(u"#32770", 1, ERROR_NOT_ENOUGH_MEMORY);
  {
    // The inner block destroys the action before the late answer is delivered, so a record left in
    // the queue would point at freed memory.
    auto pAction = std::make_unique<CTickGetBossSetting>();
    pAction->SetBossIds(W(u"u-jo-lee"));
    // Nobody can answer a request whose wait is not shown: the user is told, as for a client
    // that cannot be reached.
    EXPECT_EQ(CTickDlg::kEndFailed, pAction->Action(nullptr));
  }
  // A count of 0 ends the forced failures, so none is left over for windows made later.
  jvxwin::FailNextWindowCreations(u"#32770", 0, 0);
  EXPECT_EQ(std::vector<std::string>{Res(5109)}, BoxTexts());
  EXPECT_TRUE(g_pToviService->Requests().empty());
  // The answer is delivered and the timer called by hand, so the service handles it here without
  // waiting for a real tick.
  g_pToviService->IPCActionReceived(13, u"{}");
  BOOL bHandled = TRUE;
  g_pToviService->OnTimer(WM_TIMER, CToviService::kTimerId, 0, bHandled);
  EXPECT_TRUE(g_pToviService->Requests().empty());
}

// ---------------------------------------------------------------------------------------------

class StartMeeting : public ActionTest {};

// Type 5 is neither of the two known types: its payload says "Unknown", but the client is still
// launched with groupVideo.
TEST_F(StartMeeting, EachTypeReachesTheClientWithItsLaunchTypeAndNoFeedback) {
  RunClient("7.2.0.0", Json::Value(), 0);  // the named channel carries the command line
  struct {
    int nType;
    const char* szPayload;
    const char* szLaunch;
  } cases[] = {{3, "groupVideo", "groupVideo"},
               {4, "groupShare", "groupShare"},
               {5, "Unknown", "groupVideo"}};
  // This counts the messages already received, so the entry at this index is the first one that
  // belongs to the current case.
  size_t nSeen = 0;
  for (const auto& c : cases) {
    {
      CTickStartMeeting start;
      start.SetStartType(c.nType);
      EXPECT_EQ(c.szPayload, U8(start.GetPayload()));
      EXPECT_EQ(CTickStartMeeting::kQueued, start.Action(nullptr));
    }  // gone before the request is sent
    ASSERT_TRUE(WaitUntil([&] { return Received().size() > nSeen; })) << c.nType;
    const std::string strText = Received()[nSeen].second;
    EXPECT_NE(std::string::npos, strText.find(std::string("--launchtype=") + c.szLaunch))
        << strText;
    // The count is taken anew from the whole list, so the next case waits for a message of its own
    // and cannot pass on this one's.
    nSeen = Received().size();
  }
  ASSERT_TRUE(WaitUntil([] { return g_pToviService->Requests().empty(); }));
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

// The action is gone when StartInstantMeeting returns; an action-12 message that arrives before
// the next tick must not reach it, and the request is still sent.
TEST_F(StartMeeting, AnAnswerBeforeTheSendNeverReachesTheGoneAction) {
  RunClient("7.2.0.0", Json::Value(), 0);
  // The action is made on the heap so that it can be deleted at an exact point: after its request
  // is queued and before the answer arrives.
  auto* pStart = new CTickStartMeeting;
  pStart->SetStartType(CTickStartMeeting::kVideo);
  ASSERT_EQ(CTickStartMeeting::kQueued, pStart->Action(nullptr));
  delete pStart;
  g_pToviService->IPCActionReceived(12, u"x");
  BOOL bHandled = TRUE;
  g_pToviService->OnTimer(WM_TIMER, CToviService::kTimerId, 0, bHandled);
  // The launch text still arrives, which shows that the early message neither reached the deleted
  // action nor used up its waiting request.
  ASSERT_TRUE(WaitUntil([] { return !Received().empty(); }));
  EXPECT_NE(std::string::npos, Received()[0].second.find("--launchtype=groupVideo"))
      << Received()[0].second;
  ASSERT_TRUE(WaitUntil([] { return g_pToviService->Requests().empty(); }));
}

TEST_F(StartMeeting, RefusalsByProtocolVersion) {
  StartService();
  CTickStartMeeting start;
  start.SetStartType(3);
  EXPECT_EQ(CTickStartMeeting::kRefused, start.Action(nullptr));
  EXPECT_EQ(std::vector<std::string>{Res(5105)}, BoxTexts());
  // The first refusal's box is cleared here, or the later check for no boxes would fail on it.
  jvxwin::ClearMessageBoxHistory();
  toviclient::CInstallOptions options;
  options.strClientVersion = "3.4.9.0";
  Install(toviclient::testing::kTestSignerName, true, options);
  EXPECT_EQ(CTickStartMeeting::kNotPossible, start.Action(nullptr));
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  EXPECT_TRUE(g_pToviService->Requests().empty());
}

}  // namespace
}  // namespace actiontest
