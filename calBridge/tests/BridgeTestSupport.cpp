/*
 * Builds the fixture with which a test drives a scheduler bridge between a fake appointment and a
 * fake scheduler. SetUp initialises the global state, creates the fake service with default texts
 * and scripts the meeting the scheduler hands back; a test then adjusts profile, client or meeting
 * and starts a bridge over the service. What the item holds is read from m_pService, and what the
 * scheduler was told from m_pFake. Each of these must be set before the step that reads it, and a
 * bridge is uninitialised before its reference goes.
 */
#include "BridgeTestSupport.h"

#include <win/utf.h>
#include <win/window.h>

#include "meetingclient/TestClient.h"

namespace calbridgetest {

void BridgeTest::SetUp() {
  GlobalStateTest::SetUp();
  m_pGlobal->Init();
  m_pGlobal->GetResDll();
  jvxwin::ClearMessageBoxHistory();
  SetProfile(SProfileOptions{});
  // The raw pointer gives tests the fake's own fields; the smart pointer assigned next holds the
  // reference that keeps the object alive.
  ASSERT_EQ(jvxwin::CComObject<CFakeApptService>::CreateInstance(&m_pService), S_OK);
  m_spService = m_pService;
  m_pService->m_strApptInfo = ApptInfo();
  m_pService->m_strOwner = u"[{\"smtp\":\"dana.whitfield@example.com\"}]";
  m_pService->m_strInvitees = u"[{\"email\":\"lee@example.com\",\"name\":\"Lee\"}]";
  m_pFake->SetSchedulerTexts(U16(sch::ToBase64(Meeting())));
}

void BridgeTest::TearDown() {
  // Uninit comes before the release, because m_pBridge owns nothing and may dangle afterwards. A
  // test whose bridge is already gone has to set it to null first.
  if (m_pBridge) {
    m_pBridge->Uninit();
  }
  m_spBridge.Release();
  m_pBridge = nullptr;
  m_spService.Release();
  m_pService = nullptr;
  jvxwin::SetMessageBoxHook({});
  GlobalStateTest::TearDown();
}

void BridgeTest::SetProfile(const SProfileOptions& o, const std::string& strPac) {
  sch::pb::UserProfile p = sch::SampleProfile();
  p.set_id("user-42");
  p.set_vanityurl("https://tovi.com/my/dana");
  p.set_value10(o.bPaid ? 2 : 1);
  // The bits in options 2 and 3 are inverted: bAnyChangeCommits = true stores 0, and false stores
  // 1 << 32.
  p.set_useroption2(o.bAnyChangeCommits ? 0 : (int64_t{1} << 32));
  p.set_useroption3(o.bAddLinkToLocation ? 0 : (int64_t{1} << 14));
  p.set_useroption4(int64_t{1} << 18);  // the profile's own link setting holds
  p.set_useroption6(o.bRecurrenceSwitch ? (int64_t{1} << 23) : 0);
  p.set_useroption7(o.bNoEndTime ? (int64_t{1} << 38) : 0);
  p.clear_featurescontroloptions();
  if (o.bNoEndTime) {
    auto* option = p.add_featurescontroloptions();
    option->set_name("ops1");
    option->set_value2(1 << 13);
  }
  std::string strProfile = "{\"proto\":\"" + sch::ToBase64(p) + "\"";
  if (o.bFeatureBit3) {
    strProfile += ",\"supportFeatureOptions\":8";
  }
  if (!o.strBosses.empty()) {
    strProfile += ",\"bosses\":" + o.strBosses;
  }
  strProfile += "}";
  // The fake server must hold the new configuration before LoadUserConfig fetches it.
  m_pFake->SetUserConfig(UserConfig(strProfile, strPac));
  m_pGlobal->LoadUserConfig();
}

void BridgeTest::InstallClient(const char* szVersion) {
  toviclient::CInstallOptions options;
  options.strProgram = CALBRIDGE_TEST_LAUNCHER;
  options.strClientVersion = szVersion;
  ASSERT_TRUE(toviclient::testing::InstallSignedClient(options).bOk);
}

std::u16string BridgeTest::ApptInfo(const std::string& strSubject,
                                    const std::string& strStart,
                                    const std::string& strDuration,
                                    const std::string& strAttendees,
                                    const std::string& strState,
                                    const std::string& strZone) {
  std::string s = "{\"GlobalEventID\":\"g1\",\"subject\":\"" + strSubject + "\",\"startTime\":\"" +
                  strStart + "\",\"duration\":\"" + strDuration +
                  "\",\"recurrence\":" + (strState == "notRecurring" ? "false" : "true") +
                  ",\"recurrenceState\":\"" + strState + "\",\"timezone\":\"" + strZone +
                  "\",\"privateFlag\":0,\"attendees\":[" + strAttendees + "]}";
  return U16(s);
}

sch::pb::MeetingProto BridgeTest::Meeting() {
  // The bridge keeps the meeting's start in seconds, as the appointment information has it, and
  // the join link is the service's launch link that the add-in marks as its own.
  sch::pb::MeetingProto m = sch::SampleMeeting();
  m.set_recurringtype(1);
  m.set_starttime(sch::SampleMeetingValues::kStartTimeMs / 1000);
  m.set_joinurl("https://us02web.tovi.com/launch/edl?muid=9384756123");
  return m;
}

void BridgeTest::SetMeeting(const sch::pb::MeetingProto& m) {
  m_pFake->SetSchedulerTexts(U16(sch::ToBase64(m)));
}

jvxwin::CComPtr<IToviSchedulerProxy> BridgeTest::NewBridge(calbridge::CToviSchedulerProxy** pp) {
  jvxwin::CComObject<calbridge::CToviSchedulerProxy>* p = nullptr;
  EXPECT_EQ(jvxwin::CComObject<calbridge::CToviSchedulerProxy>::CreateInstance(&p), S_OK);
  // CreateInstance returns an object with a reference count of zero, so the smart pointer takes
  // its reference before Init runs.
  jvxwin::CComPtr<IToviSchedulerProxy> sp(static_cast<IToviSchedulerProxy*>(p));
  p->Init(m_spService);
  *pp = p;
  return sp;
}

void BridgeTest::StartBridge() {
  // A test may start several bridges over one item; the former one is uninitialised before the
  // assignment releases it.
  if (m_pBridge) {
    m_pBridge->Uninit();
  }
  m_spBridge = NewBridge(&m_pBridge);
}

}  // namespace calbridgetest
