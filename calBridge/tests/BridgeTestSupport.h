#pragma once
// The scheduler bridge and the appointment ribbon object over an in-memory appointment, with the
// scripted scheduler objects of the fake scheduling server and a global state that reads the
// user's configuration through it.

#include <schema/SchemaSamples.h>
#include <win/atl.h>

#include <string>

#include "FakeApptService.h"
#include "TestSupport.h"
#include "bridge/ToviSchedulerProxy.h"

namespace calbridgetest {

namespace sch = jvxtest::schema;

// The options of the signed-in user's profile the bridge asks for.
struct SProfileOptions {
  bool bPaid = true;
  bool bAnyChangeCommits = false;  // the profile flag behind GetUserOption2Flag
  bool bRecurrenceSwitch = false;
  bool bAddLinkToLocation = true;
  bool bNoEndTime = false;
  bool bFeatureBit3 = false;
  std::string strBosses;
};

class BridgeTest : public GlobalStateTest {
 public:
  // The appointment information the fake service answers.
  static std::u16string ApptInfo(const std::string& strSubject = "Review",
                                 const std::string& strStart = "1767603600",
                                 const std::string& strDuration = "45",
                                 const std::string& strAttendees = "",
                                 const std::string& strState = "notRecurring",
                                 const std::string& strZone = "W. Europe Standard Time");

 protected:
  void SetUp() override;
  void TearDown() override;

  void SetProfile(const SProfileOptions& options, const std::string& strPac = "");
  // Installs a meeting client of that version, for the capability bits.
  void InstallClient(const char* szVersion);
  static sch::pb::MeetingProto Meeting();
  void SetMeeting(const sch::pb::MeetingProto& m);
  // A bridge over the service, initialised.
  jvxwin::CComPtr<IToviSchedulerProxy> NewBridge(calbridge::CToviSchedulerProxy** ppBridge);
  void StartBridge();

  jvxwin::CComObject<CFakeApptService>* m_pService = nullptr;
  jvxwin::CComPtr<IAppointmentService> m_spService;
  calbridge::CToviSchedulerProxy* m_pBridge = nullptr;
  jvxwin::CComPtr<IToviSchedulerProxy> m_spBridge;
};

// The sample meeting's join link as the bridge writes it into the location.
inline const std::u16string kJoinUrl =
    u"https://us02web.tovi.com/launch/edl?muid=9384756123&from=plugin";

}  // namespace calbridgetest
