#pragma once
// The add-in's shell on a mail client engine in this process: the connector is made here (from
// the linked add-in code, not the module) and handed to the client as a loaded add-in, so that
// the client's ribbons, clicks and events reach it as they reach the module.

#include <office/addin.h>

#include <string>

#include "ApptHost.h"

namespace calbridge {
class COutlookConnector;
}

namespace calbridgetest {

class ShellTest : public ApptHostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A connector connected to the client's application, its explorer ribbon asked for.
  calbridge::COutlookConnector* Connect();
  // The output of a client command.
  std::string Output(const std::string& strLine);
  // The id of the item the client reported last as "new meeting request ID" or "item ID".
  int64_t LastNewItem(const std::string& strOutput);
  // "visible" or "hidden" of one control as the explorer's ribbon shows it.
  std::string ExplorerControl(const std::string& strId);
  std::string FakeCalls();
  void ResetFakeCalls();

  calbridge::COutlookConnector* m_pConnector = nullptr;
};

}  // namespace calbridgetest
