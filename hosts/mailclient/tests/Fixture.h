#pragma once
// A mail client on a fresh prefix with the test add-in registered as the installation would,
// and the add-in's log.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <jvxtest/Cases.h>
#include <jvxtest/TempDir.h>

#include "Addin.h"
#include "Engine.h"
#include "MailClient.h"

namespace mailclient::test {

JVX_DEFINE_GUID(CLSID_TestConnector, "6a7b0400-4f4c-4b00-8000-000000000001");
inline constexpr const char16_t* kTestProgId = u"TestAddin.Connector";

// Registers the test add-in's class (per user) and its add-in entry with the load behaviour.
void RegisterTestAddin(const std::string& strModulePath, DWORD nLoadBehavior = 3);

class MailClientTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a client (a new engine over the same store when one ran before).
  void StartClient(bool bAddins = true);
  void StopClient();

  // The add-in's log since the last ClearLog.
  std::vector<std::string> Log();
  void ClearLog();
  void AddinOption(const char* szName, int nValue);
  // The lines of the log, in this order (others may come between); a message naming the first
  // line that is missing.
  ::testing::AssertionResult LogHas(const std::vector<std::string>& lines);

  bool Run(const std::string& line);
  CCore& Core() { return m_pClient->Core(); }
  CComObject<CAppointment>* NewMeeting(const std::string& strSubject);

  std::ostringstream m_out;
  std::unique_ptr<CMailClient> m_pClient;
  HMODULE m_hAddin = nullptr;
};

}  // namespace mailclient::test
