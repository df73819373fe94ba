#pragma once
// The add-in's global state beside a mail client engine on the same prefix, driven by the
// client's commands, for the appointment service's tests.

#include <office/outlook.h>

#include <memory>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace mailclient {
class CMailClient;
}

namespace calbridgetest {

class ApptHostTest : public GlobalStateTest {
 protected:
  ApptHostTest();
  ~ApptHostTest() override;
  void SetUp() override;
  void TearDown() override;

  void StartClient();
  void StopClient();
  // Runs a client command; fails the test when the client refuses it.
  void Run(const std::string& strLine);
  // A new item ("appointment" or "meeting") with its id.
  int64_t NewItem(const std::string& strKind = "appointment", const std::string& strSubject = "");
  _AppointmentItem* Item(int64_t nId);
  std::string LastOutput();

  std::ostringstream m_out;
  std::unique_ptr<mailclient::CMailClient> m_pClient;
};

}  // namespace calbridgetest
