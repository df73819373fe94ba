// The profile refresh against the meeting client: the dialog's chain of profile, pac and
// schedule-for requests, its error answers and refusals, the silent refresh of the global state,
// and the global state's refreshes on demand.

#include <schema/SchemaSamples.h>

#include <fstream>
#include <map>

#include "ActionTestSupport.h"
#include "SilentUpdateUserProfile.h"
#include "common/PathApi.h"

namespace actiontest {
namespace {

// Bit 37 of the third option word: the data-centre list is asked for.
constexpr int64_t kOption37 = int64_t{1} << 37;

Json::Value Boss(const char* szId, const char* szName, const char* szEmail) {
  Json::Value boss(Json::objectValue);
  boss["hostId"] = szId;
  boss["displayName"] = szName;
  boss["email"] = szEmail;
  return boss;
}

// An account that may schedule for one user, whose profile the client also has.
Json::Value ScheduleForScenario() {
  Json::Value scenario(Json::objectValue);
  scenario["account"]["bosses"].append(Boss("u-jo-lee", "Jo Lee", "jo.lee@example.com"));
  scenario["account"]["userOption3"] = static_cast<Json::Int64>(kOption37);
  scenario["bosses"].append(Boss("u-jo-lee", "Jo Lee", "jo.lee@example.com"));
  scenario["dataCenters"].append("us:United States");
  return scenario;
}

// Below 5.7 the client lacks the schedule-for list of its own (bit 30) and above 5.6.1 it
// offers the data-centre list (bit 29).
constexpr const char* kScheduleForClient = "5.6.5.0";

class ProfileAction : public ActionTest {};

TEST_F(ProfileAction, ADialogRefreshRunsProfilePacAndScheduleForInOneDialog) {
  RunClient(kScheduleForClient, ScheduleForScenario());
  CTickGetUserProfile action;
  EXPECT_EQ(CTickDlg::kEndSucceeded, action.Action(nullptr));
  EXPECT_EQ((std::vector<unsigned>{6, 9, 11}), ReceivedActions());
  const auto in = Received();
  ASSERT_EQ(3u, in.size());
  EXPECT_NE(std::string::npos, in[2].second.find("ScheduleFor,ScheduleDataCenter;en"))
      << in[2].second;
  EXPECT_TRUE(g_bPacInfoReceived);
  EXPECT_FALSE(m_pGlobal->GetProfileText().IsEmpty());
  EXPECT_FALSE(m_pGlobal->GetPacInfo().IsEmpty());
  ASSERT_EQ(1u, m_pGlobal->GetBossProfileMap().count(W(u"u-jo-lee")));
  EXPECT_NE(std::string::npos, U8(m_pGlobal->GetBossSetting()).find("\"datacenterfromweb\""));
  const auto dcs = m_pGlobal->GetUserProfile(W())->GetDataCenterFromWeb();
  ASSERT_EQ(1u, dcs.size());
  EXPECT_EQ("us", U8(dcs[0].first));
  // The dialog's answer switches the data-centre list off for the rest of the process.
  EXPECT_FALSE(m_pGlobal->IsOption37Enabled());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

// The client's account: a plain one, and one whose profile carries a credential that the kept
// profile text leaves out.
struct UnchangedProfileCase {
  const char* szName;
  const char* szScenario;  // JSON, or empty for the client's default
};

std::ostream& operator<<(std::ostream& os, const UnchangedProfileCase& c) {
  return os << c.szName;
}

class UnchangedProfile : public ActionTest,
                         public ::testing::WithParamInterface<UnchangedProfileCase> {};

TEST_P(UnchangedProfile, AnUnchangedProfileWithAKeptPacAfterAPacAnswerSendsNoPacRequest) {
  Json::Value scenario;
  if (*GetParam().szScenario) {
    ASSERT_TRUE(Json::Reader().parse(GetParam().szScenario, scenario));
  }
  RunClient("7.2.0.0", scenario);
  {
    CTickGetUserProfile first;
    ASSERT_EQ(CTickDlg::kEndSucceeded, first.Action(nullptr));
  }
  ASSERT_EQ((std::vector<unsigned>{6, 9}), ReceivedActions());
  ASSERT_FALSE(m_pGlobal->GetPacInfo().IsEmpty());
  CTickGetUserProfile second;
  EXPECT_EQ(CTickDlg::kEndSucceeded, second.Action(nullptr));
  EXPECT_EQ((std::vector<unsigned>{6, 9, 6}), ReceivedActions());
  EXPECT_FALSE(m_pGlobal->GetPacInfo().IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    UnchangedProfile,
    ::testing::Values(UnchangedProfileCase{"Plain", ""},
                      UnchangedProfileCase{"WithCredential", R"({"account":{"accessToken":"x"}})"}),
    [](const ::testing::TestParamInfo<UnchangedProfileCase>& info) { return info.param.szName; });

TEST_F(ProfileAction, AChangedProfileAsksForThePacAgainEvenAfterAPacAnswer) {
  RunClient();
  g_bPacInfoReceived = true;
  m_pGlobal->UpdateProfile(W(u"{\"id\":\"u-someone-else\"}"));
  CTickGetUserProfile action;
  EXPECT_EQ(CTickDlg::kEndSucceeded, action.Action(nullptr));
  EXPECT_EQ((std::vector<unsigned>{6, 9}), ReceivedActions());
}

TEST_F(ProfileAction, AnAccountOfType4EndsWithTwoAfterMessage3161) {
  ::com::vandrel::webapp::proto::UserProfile own;
  own.set_id("u-type-4");
  own.set_value10(4);
  Json::Value scenario(Json::objectValue);
  scenario["account"]["proto"] = jvxtest::schema::ToBase64(own);
  RunClient("7.2.0.0", scenario);
  EXPECT_FALSE(m_pGlobal->RefreshUserProfile(nullptr));
  EXPECT_TRUE(m_pGlobal->GetUserProfile(W())->IsPBAccountType4());
  EXPECT_EQ((std::vector<unsigned>{6}), ReceivedActions());  // no pac request
  EXPECT_EQ((std::vector<std::string>{Res(5459)}), BoxTexts());
}

struct ScheduleForErrorCase {
  const char* name;
  const char* szMessage;
  bool bBox;
};
std::ostream& operator<<(std::ostream& os, const ScheduleForErrorCase& c) {
  return os << c.name;
}

class ScheduleForError : public ActionTest,
                         public ::testing::WithParamInterface<ScheduleForErrorCase> {};

TEST_P(ScheduleForError, EndsWithTwoAndShowsTheClientsMessageOnlyWhenThereIsOne) {
  Json::Value scenario = ScheduleForScenario();
  scenario["scheduleForError"]["errorCode"] = "3701";
  scenario["scheduleForError"]["message"] = GetParam().szMessage;
  RunClient(kScheduleForClient, scenario);
  const W strSettingBefore = m_pGlobal->GetBossSetting();
  CTickGetUserProfile action;
  EXPECT_EQ(CTickDlg::kEndFailed, action.Action(nullptr));
  EXPECT_EQ((std::vector<unsigned>{6, 9, 11}), ReceivedActions());
  const auto boxes = jvxwin::MessageBoxHistory();
  if (GetParam().bBox) {
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(GetParam().szMessage, U8(boxes[0].strText));
    EXPECT_EQ(Res(5426), U8(boxes[0].strCaption));
    EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].uType & 0xF);
  } else {
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_TRUE(m_pGlobal->GetBossProfileMap().empty());
  EXPECT_EQ(strSettingBefore, m_pGlobal->GetBossSetting());
}

INSTANTIATE_TEST_SUITE_P(
    Answers,
    ScheduleForError,
    ::testing::Values(ScheduleForErrorCase{"withMessage", "Your delegation has expired.", true},
                      ScheduleForErrorCase{"withoutMessage", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The schedule-for answers the dialog reads without a client: what ends it and what is kept.
class ScheduleForAnswer : public ActionTest {
 protected:
  static int Answer(CTickGetUserProfile& action, int nAction, const char16_t* szText) {
    return AnswerDialog(action, nAction, szText);
  }
};

TEST_F(ScheduleForAnswer, TextThatIsNoObjectEndsWithTwoAndStoresNothing) {
  m_pGlobal->SetBossSetting(W(u"{\"bosses\":[]}"));
  for (const char16_t* szText : {u"", u"not json", u"[1,2]", u"\"text\""}) {
    CTickGetUserProfile action;
    EXPECT_EQ(CTickDlg::kEndFailed, Answer(action, 11, szText)) << U8(std::u16string(szText));
    EXPECT_EQ("{\"bosses\":[]}", U8(m_pGlobal->GetBossSetting()));
  }
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

TEST_F(ScheduleForAnswer, ABossKeptUnderItsHostIdIsUpdatedInPlace) {
  auto* pKept = new CUserProfile;
  m_pGlobal->SetBossProfile(W(u"u-jo-lee"), pKept);
  CTickGetUserProfile action;
  EXPECT_EQ(CTickDlg::kEndSucceeded,
            Answer(action, 11,
                   u"{\"bosses\":[{\"hostId\":\"u-jo-lee\",\"displayName\":\"Jo Lee\","
                   u"\"email\":\"jo.lee@example.com\"},{\"hostId\":\"u-sam\",\"email\":"
                   u"\"sam@example.com\"}]}"));
  auto& map = m_pGlobal->GetBossProfileMap();
  ASSERT_EQ(2u, map.size());
  EXPECT_EQ(pKept, map[W(u"u-jo-lee")]);
  EXPECT_EQ("u-jo-lee", U8(pKept->GetHostId()));
  EXPECT_EQ("u-sam", U8(map[W(u"u-sam")]->GetHostId()));
}

TEST_F(ScheduleForAnswer, SendFailuresAndTheSignatureCheckEndWithTwo) {
  {
    // A send that failed: nothing else would ever end the dialog.
    CTickGetUserProfile action;
    EXPECT_EQ(CTickDlg::kEndFailed, Answer(action, kToviActionSendFailed, u"999"));
    const auto boxes = jvxwin::MessageBoxHistory();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(Res(CToviService::ErrorStringOf(999)), U8(boxes[0].strText));
  }
  jvxwin::ClearMessageBoxHistory();
  {
    CTickGetUserProfile action;
    EXPECT_EQ(CTickDlg::kEndFailed, Answer(action, kToviActionSignatureFailed, u""));
    EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  }
}

TEST_F(ProfileAction, AClientThatFailsItsSignatureCheckEndsTheRefreshWithTwo) {
  SetPluginProductType(2);
  Install(toviclient::testing::kTestSignerName, false);
  StartService();
  m_pGlobal->UpdateProfile(W(u"{\"id\":\"u-alex-morgan\"}"));
  EXPECT_FALSE(m_pGlobal->RefreshUserProfile(nullptr));
  EXPECT_FALSE(IsToviClientWindowPresent());
}

TEST_F(ProfileAction, APacRequestWhoseSendingFailedEndsTheDialogWithItsMessage) {
  SetPluginProductType(2);
  Install(toviclient::testing::kTestSignerName, false);  // the program fails its check
  StartService();
  EXPECT_FALSE(m_pGlobal->StartGet(nullptr));  // the patient user fails the test on a hang
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(Res(5306), U8(boxes[0].strText));  // the launch's own refusal
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(Res(CToviService::ErrorStringOf(999)), U8(boxes[1].strText));  // the failed send
  EXPECT_EQ(Res(5101), U8(boxes[1].strCaption));
  EXPECT_TRUE(g_pToviService->Requests().empty());
}

TEST_F(ProfileAction, RefusalsBeforeSending) {
  // No client: message 5105 and no dialog.
  StartService();
  {
    CTickGetUserProfile action;
    EXPECT_EQ(CTickDlg::kEndFailed, action.Action(nullptr));
    EXPECT_EQ((std::vector<std::string>{Res(5105)}), BoxTexts());
  }
  jvxwin::ClearMessageBoxHistory();
  // A client of protocol version 1 has nothing to give: 6 without a request.
  SetPluginProductType(2);
  toviclient::CInstallOptions options;
  options.strClientVersion = "3.4.9.0";
  Install(toviclient::testing::kTestSignerName, true, options);
  CTickGetUserProfile action;
  EXPECT_EQ(CTickDlg::kEndSucceeded, action.Action(nullptr));
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  EXPECT_TRUE(g_pToviService->Requests().empty());
}

TEST_F(ProfileAction, StartGetFetchesOnlyThePac) {
  RunClient();
  EXPECT_TRUE(m_pGlobal->StartGet(nullptr));
  EXPECT_EQ((std::vector<unsigned>{9}), ReceivedActions());
  EXPECT_NE(nullptr, m_pGlobal->GetPacAccounts());
  EXPECT_TRUE(m_pGlobal->GetProfileText().IsEmpty());
}

TEST_F(ProfileAction, RefreshUserProfileKeepsTheClientsProfile) {
  Json::Value scenario(Json::objectValue);
  scenario["account"]["email"] = "pat.kim@example.com";
  RunClient("7.2.0.0", scenario);
  EXPECT_TRUE(m_pGlobal->RefreshUserProfile(nullptr));
  EXPECT_EQ("pat.kim@example.com", U8(m_pGlobal->GetUserProfile(W())->GetEmail()));
}

// ---------------------------------------------------------------------------------------------
// The silent refresh.

TEST_F(ProfileAction, LoadUserSettingLoadsTheFileThenRefreshesSilently) {
  RunClient(kScheduleForClient, ScheduleForScenario());
  // The cached file first: its texts are the state until the client answers.
  char16_t szPath[MAX_PATH] = {0};
  ASSERT_NE(0, GetPluginAppDataPath(u"userSetting.json", szPath));
  {
    std::ofstream out(jvxwin::NativePath(szPath), std::ios::binary | std::ios::trunc);
    out << "{\"profile\":\"{\\\"id\\\":\\\"u-cached\\\"}\"}";
    ASSERT_TRUE(out.good()) << jvxwin::NativePath(szPath);
  }
  m_pGlobal->LoadUserSetting();
  EXPECT_NE(std::string::npos, U8(m_pGlobal->GetProfileText()).find("u-cached"));
  ASSERT_TRUE(WaitUntil([&] { return m_pGlobal->GetBossProfileMap().count(W(u"u-jo-lee")) == 1; }));
  EXPECT_EQ((std::vector<unsigned>{6, 9, 11}), ReceivedActions());
  EXPECT_EQ("u-alex-morgan", U8(m_pGlobal->GetUserProfile(W())->GetHostId()));
  EXPECT_NE(nullptr, m_pGlobal->GetPacAccounts());
  // The silent answer leaves the data-centre list on: only the dialog switches it off.
  EXPECT_TRUE(m_pGlobal->IsOption37Enabled());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

TEST_F(ProfileAction, TheSilentRefreshRefusesWithoutAWord) {
  // Not running: nothing is sent.
  SetPluginProductType(2);
  Install();
  StartService();
  m_pGlobal->LoadUserSetting();
  EXPECT_TRUE(g_pToviService->Requests().empty());
  // Each sender refuses a client of protocol version 1 for the profile, and with no state.
  CSilentUpdateUserProfile silent;
  toviclient::CInstallOptions options;
  options.strClientVersion = "3.4.9.0";
  Install(toviclient::testing::kTestSignerName, true, options);
  EXPECT_EQ(CTickGetUserProfile::kNothingToDo, silent.SendGetUserProfileRequest());
  EXPECT_EQ(CTickGetUserProfile::kNothingToDo, silent.SendGetUserPacInfoRequest());  // bit 7
  EXPECT_EQ(CTickGetUserProfile::kNothingToDo, silent.SendProfileRequests());        // bit 18
  EXPECT_TRUE(g_pToviService->Requests().empty());
  // Failures of its sends have no dialog to end and nothing to show.
  silent.ToviFeedback(kToviActionSendFailed, u"999");
  silent.ToviFeedback(kToviActionSignatureFailed, u"");
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
}

}  // namespace
}  // namespace actiontest
