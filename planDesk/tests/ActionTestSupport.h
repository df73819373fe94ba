#pragma once
// What the request actions' tests share: the service's prefix with the resource package, a
// global state, the meeting client installed and running, a user at the wait dialog who waits
// (and cancels only when it never ends), and scripted doubles of the announcer and of
// ShouldShow.

#include <dui/Automation.h>
#include <win/atl.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ServiceTestSupport.h"
#include "TickGetUserProfile.h"
#include "common/JsonText.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"

namespace actiontest {

using W = Jvx::CStringT<char16_t>;
using namespace toviclient::testing;

inline std::string U8(const W& s) {
  return std::string(Jvx::A2BT<65001, char16_t, char>(s).c_str());
}
inline std::string U8(const std::u16string& s) {
  return U8(W(s.c_str()));
}
inline W Wide(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}

struct CAnnouncement {
  std::string strText;
  bool bTopmost;
};

class CAnnouncerDouble : public IAccNotifyCenter {
 public:
  void AccNotify(const W& strText, bool bTopmost) override {
    m_got.push_back({U8(strText), bTopmost});
  }
  void AccUninitNotification() override {}
  std::vector<CAnnouncement> m_got;
};

class ActionTest : public servicetest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_module.SetResourceInstance(m_hRes);
    g_bPacInfoReceived = false;
    m_pGlobal = std::make_unique<CGlobalInfo>();
    // The global state starts the string bank with its own library, which a test has not.
    ASSERT_NE(0, StrbankStartup(m_hRes, 5000));
    AccNotifyCenterStatics statics;
    statics.GetInstance = [this]() -> IAccNotifyCenter* { return &m_announcer; };
    statics.HasInstance = [this] { return m_bAnnouncerExists; };
    statics.DestroyInstance = [] {};
    m_oldStatics = SetAccNotifyCenterStatics(statics);
    m_oldShouldShow = SetWarningShouldShow([this](int nId) {
      m_vecShouldShowAsked.push_back(nId);
      const auto it = m_mapShouldShow.find(nId);
      return it == m_mapShouldShow.end() || it->second;
    });
    DuiLib::Automation::RegisterDriver("#32770/300", PatientUser());
  }
  void TearDown() override {
    DuiLib::Automation::ClearDrivers();
    StopService();
    m_pGlobal.reset();
    SetAccNotifyCenterStatics(m_oldStatics);
    SetWarningShouldShow(m_oldShouldShow);
    g_bPacInfoReceived = false;
    ServiceTest::TearDown();
  }
  // A user who waits for the dialog to end; one that never ends is a failure, and is cancelled.
  static DuiLib::Automation::DriverFn PatientUser() {
    auto pSpent = std::make_shared<uint32_t>(0);
    return [pSpent](DuiLib::Automation::CSession& s) {
      if (*pSpent >= 20000) {
        ADD_FAILURE() << "the wait dialog did not end";
        s.Click("2");
        return;
      }
      *pSpent += 10;
      s.Wait(10);
    };
  }
  // The client of a version installed and running, with the scenario; the service made.
  // Product type 2 has no named channel, so the client's window messages carry everything.
  void RunClient(const char* szVersion = "7.2.0.0",
                 const Json::Value& scenario = Json::Value(),
                 int nProductType = 2) {
    SetPluginProductType(nProductType);
    toviclient::CInstallOptions options;
    options.strClientVersion = szVersion;
    Install(toviclient::testing::kTestSignerName, true, options);
    Json::Value played = scenario.isNull() ? Json::Value(Json::objectValue) : scenario;
    if (!played.isMember("pacAccounts")) {
      Json::Value account(Json::objectValue);
      account["dialInCode"] = "4455667";
      account["invitationEmail"] = "Dial in: +1 555 0100, code 4455667";
      account["location"] = "Conference line";
      played["pacAccounts"].append(account);
    }
    WriteScenario(played);
    ASSERT_TRUE(m_client.Start(m_install.strProgram));
    StartService();
    ASSERT_TRUE(WaitUntil([] {
      const int nChannel = GetWinMsgChannel()->GetChannelType();
      return nChannel == 1 || nChannel == 2;
    }));
  }
  // The requests the client received: the action they came with and their text (a command
  // line's payload percent-decoded).
  static std::vector<std::pair<unsigned, std::string>> Received() {
    std::vector<std::pair<unsigned, std::string>> out;
    for (const Json::Value& line : TranscriptLines("in")) {
      out.emplace_back(line["action"].asUInt(), RequestPayload(line["text"].asString()));
    }
    return out;
  }
  static std::vector<unsigned> ReceivedActions() {
    std::vector<unsigned> out;
    for (const auto& [nAction, strText] : Received()) {
      out.push_back(nAction);
    }
    return out;
  }
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> out;
    for (const jvxwin::MessageBoxRecord& r : jvxwin::MessageBoxHistory()) {
      out.push_back(U8(r.strText));
    }
    return out;
  }
  static std::string Res(UINT nId) { return U8(LoadResStringEx(nId)); }
  // Hands the dialog one answer once it runs (no client needed) and gives its end code.
  static int AnswerDialog(CTickDlg& dlg, int nAction, const char16_t* szText) {
    bool bAnswered = false;
    DuiLib::Automation::DriverFn patient = PatientUser();
    DuiLib::Automation::RegisterDriver("#32770/300", [&](DuiLib::Automation::CSession& s) {
      if (bAnswered) {
        patient(s);
        return;
      }
      bAnswered = true;
      s.MarkActed();
      dlg.ToviFeedback(nAction, szText);
    });
    const int nEnd = dlg.ShowModal(nullptr);
    DuiLib::Automation::RegisterDriver("#32770/300", PatientUser());
    return nEnd;
  }
  // A meeting the client stores, made by a request of its own; its number.
  static std::string CreateMeeting(const std::string& strSubject) {
    servicetest::CRecorder rec;
    const std::string strPayload = std::string(1, '1') + std::string(13, ';') +
                                   "{\"apptInfo\":{\"subject\":\"" + strSubject +
                                   "\",\"startTime\":\"1767225600\",\"duration\":\"30\"},"
                                   "\"setting\":{\"meetingPassword\":\"\"}}";
    g_pToviService->SendRequest(kToviRequestMeeting, Wide(strPayload), &rec);
    EXPECT_TRUE(WaitUntil([&] { return !rec.m_got.empty(); }));
    if (rec.m_got.empty()) {
      return std::string();
    }
    const std::string strAnswer = U8(rec.m_got[0].strText);
    return strAnswer.substr(0, strAnswer.find(';'));
  }

  jvxwin::CComModule m_module;
  std::unique_ptr<CGlobalInfo> m_pGlobal;
  CAnnouncerDouble m_announcer;
  bool m_bAnnouncerExists = true;
  std::map<int, bool> m_mapShouldShow;
  std::vector<int> m_vecShouldShowAsked;
  AccNotifyCenterStatics m_oldStatics;
  WarningShouldShowFunc m_oldShouldShow;
};

}  // namespace actiontest
