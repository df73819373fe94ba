// Loading the add-in as the client does, its ribbons and their callbacks.

#include <win/registry.h>

#include "Fixture.h"

namespace mailclient::test {
namespace {

using AddinLoading = MailClientTest;

// Starts the client with a test add-in and checks what the client loads, when it asks for ribbon
// XML and how ribbon callbacks arrive. The evidence is mostly the log of calls the add-in writes,
// beside the client's own add-in list and open inspectors. The tests call StartClient first, then
// drive a window or a ribbon control, and clear the log before a step whose calls must be told
// apart from earlier ones. Show and Click take the window as context and a ribbon id.
TEST_F(AddinLoading, ConnectsAndAsksForEachRibbonOnceWhenItsWindowComes) {
  StartClient();
  EXPECT_TRUE(LogHas({"OnConnection mode 1 app", "GetCustomUI Microsoft.Outlook.Explorer",
                      "OnRibbonLoaded", "OnStartupComplete"}));
  CComObject<CAppointment>* p = NewMeeting("First");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  // The appointment ribbon is asked for before the add-in hears of the new window.
  EXPECT_TRUE(
      LogHas({"GetCustomUI Microsoft.Outlook.Appointment", "NewInspector First", "Open First"}));
  // Without this the GetCustomUI lines of the start and of the first window would still be in the
  // log and fail the loop below.
  ClearLog();
  CComObject<CAppointment>* q = NewMeeting("Second");
  ASSERT_EQ(Core().OpenInspector(q), S_OK);
  for (const auto& line : Log()) {
    EXPECT_EQ(line.rfind("GetCustomUI", 0), std::string::npos) << "asked twice: " << line;
  }
  StopClient();
  EXPECT_TRUE(LogHas({"OnBeginShutdown", "OnDisconnection"}));
}

struct RegistrationCase {
  std::string name;
  // Bit 0 decides in these cases: 3 (binary 11) loads the module, 2 (binary 10) leaves it alone.
  DWORD nLoadBehavior;
  std::string strPath;  // empty: the real module
  bool bLoaded;
};
std::ostream& operator<<(std::ostream& os, const RegistrationCase& c) {
  return os << c.name;
}

// Takes WithParamInterface, not TestWithParam, because the fixture is a gtest Test already and
// TestWithParam would bring in a second Test base.
class AddinRegistration : public MailClientTest,
                          public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(AddinRegistration, LoadsOnlyWhatIsRegisteredToLoad) {
  const RegistrationCase& c = GetParam();
  // The registration has to be in place before StartClient, since the registered add-ins are
  // loaded at start.
  RegisterTestAddin(c.strPath.empty() ? MAILCLIENT_TEST_ADDIN : c.strPath, c.nLoadBehavior);
  StartClient();
  const auto log = Log();
  const bool bConnected = std::find(log.begin(), log.end(), "OnConnection mode 1 app") != log.end();
  EXPECT_EQ(bConnected, c.bLoaded);
  // A module that fails to load leaves no entry in the list, so its size is 0 for both negative
  // cases.
  EXPECT_EQ(m_pClient->Addins().Addins().size(), c.bLoaded ? 1u : 0u);
  // A message is due only where a load was asked for: missing_module has 3 & 1 = 1 and must be
  // reported, while not_at_start has 2 & 1 = 0 and is not checked for one.
  if (!c.bLoaded && c.nLoadBehavior & 1) {
    EXPECT_NE(m_out.str().find("add-in TestAddin.Connector: cannot load"), std::string::npos)
        << m_out.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         AddinRegistration,
                         ::testing::Values(RegistrationCase{"load_at_start", 3, "", true},
                                           RegistrationCase{"not_at_start", 2, "", false},
                                           RegistrationCase{"missing_module", 3,
                                                            "/nonexistent/testAddin64.dll", false}),
                         jvxtest::CaseName());

using Ribbon = MailClientTest;

TEST_F(Ribbon, CallbacksReachTheAddinByNameWithIdAndContext) {
  StartClient();
  ClearLog();
  CComObject<CExplorer>* pExp = Core().ActiveExplorer();
  ASSERT_NE(pExp, nullptr);
  auto shown = m_pClient->Addins().Show(static_cast<_Explorer*>(pExp), kRibbonIdExplorer);
  ASSERT_EQ(shown.size(), 4u);  // the group and its three buttons
  // Keyed by control id so that the checks below do not depend on the order in which Show returns
  // the controls.
  std::map<std::u16string, RibbonState> byId;
  for (const auto& s : shown) {
    byId[s.control.strId] = s;
  }
  EXPECT_TRUE(byId[u"TestBtn_ScheduleMeeting"].bVisible);
  EXPECT_TRUE(byId[u"TestBtn_ScheduleMeeting"].bImage);  // loadImage gave a picture
  EXPECT_FALSE(byId[u"TestBtn_Hidden"].bVisible);
  EXPECT_TRUE(byId[u"TestBtn_Refresh"].bVisible);  // no callback: shown
  EXPECT_TRUE(LogHas({"OnGetVisible TestBtn_ScheduleMeeting explorer", "OnLoadImage 205",
                      "OnGetVisible TestBtn_Hidden explorer"}));

  CComObject<CAppointment>* p = NewMeeting("Budget");
  ASSERT_EQ(Core().OpenInspector(p), S_OK);
  ClearLog();
  auto inspector =
      m_pClient->Addins().Show(static_cast<_Inspector*>(p->m_pInspector), kRibbonIdAppointment);
  ASSERT_EQ(inspector.size(), 2u);
  EXPECT_TRUE(LogHas({"OnGetVisible TestBtn_Add inspector Budget", "OnLoadImage 206"}));
  ClearLog();
  EXPECT_EQ(m_pClient->Addins().Click(static_cast<_Inspector*>(p->m_pInspector),
                                      kRibbonIdAppointment, u"TestBtn_Add"),
            S_OK);
  EXPECT_TRUE(LogHas({"OnDefaultAction TestBtn_Add inspector Budget"}));
  EXPECT_EQ(m_pClient->Addins().Click(static_cast<_Explorer*>(pExp), kRibbonIdExplorer, u"NoSuch"),
            E_INVALIDARG);
}

TEST_F(Ribbon, AClickCanOpenAMeetingForTheSelectedSlotAndInvalidate) {
  StartClient();
  ASSERT_TRUE(Run("slot \"2026-12-21 10:00\" \"2026-12-21 11:30\""));
  ClearLog();
  CComObject<CExplorer>* pExp = Core().ActiveExplorer();
  ASSERT_EQ(m_pClient->Addins().Click(static_cast<_Explorer*>(pExp), kRibbonIdExplorer,
                                      u"TestBtn_ScheduleMeeting"),
            S_OK);
  EXPECT_TRUE(LogHas({"OnDefaultAction TestBtn_ScheduleMeeting explorer",
                      "NewInspector From the ribbon", "Open From the ribbon"}));
  ASSERT_EQ(Core().m_vecInspectors.size(), 1u);
  const ApptData& d = Core().m_vecInspectors[0]->m_spItem->m_data;
  // The new meeting takes its times from the slot selected above: the same start, and 10:00 to
  // 11:30 is 90 minutes, or 5400 seconds.
  EXPECT_EQ(d.nStartUtc, Core().m_nSlotStart);
  EXPECT_EQ(d.nEndUtc - d.nStartUtc, 90 * 60);

  // Still zero after the first click, so the one counted below comes from the refresh button
  // alone.
  EXPECT_EQ(m_pClient->Addins().Addins()[0]->nInvalidations, 0);
  ASSERT_EQ(m_pClient->Addins().Click(static_cast<_Explorer*>(pExp), kRibbonIdExplorer,
                                      u"TestBtn_Refresh"),
            S_OK);
  EXPECT_EQ(m_pClient->Addins().Addins()[0]->nInvalidations, 1);
}

}  // namespace
}  // namespace mailclient::test
