/*
 * Puts a connector into the running mail client as a loaded add-in and lets tests run commands and
 * read what they print. SetUp has the base class build the client and then calls Connect, whose
 * add-in entry holds the references; m_pConnector is a plain pointer that lives as long as that
 * entry. TearDown must disconnect the add-ins and release the shell while the client still exists,
 * so the base class comes after them.
 */
#include "ShellHost.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Addin.h"
#include "Engine.h"
#include "MailClient.h"
#include "addin/OutlookConnector.h"

namespace calbridgetest {

void ShellTest::SetUp() {
  ApptHostTest::SetUp();
  ASSERT_NE(Connect(), nullptr);
}

void ShellTest::TearDown() {
  // The client's stop would quit into the connectors: each test ends its own session.
  for (auto& addin : m_pClient->Addins().Addins()) {
    SAFEARRAY* custom = nullptr;
    addin->spExtensibility->OnDisconnection(ext_dm_HostShutdown, &custom);
  }
  calbridge::ReleaseShellForTesting();
  ApptHostTest::TearDown();
  m_pConnector = nullptr;
}

calbridge::COutlookConnector* ShellTest::Connect() {
  jvxwin::CComObject<calbridge::COutlookConnector>* p = nullptr;
  if (FAILED(jvxwin::CComObject<calbridge::COutlookConnector>::CreateInstance(&p)) || !p) {
    return nullptr;
  }
  auto addin = std::make_unique<mailclient::LoadedAddin>();
  addin->strProgId = u"CalBridge.OutlookConnector";
  p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&addin->spObject));
  addin->spObject->QueryInterface(&addin->spExtensibility);
  addin->spObject->QueryInterface(&addin->spRibbon);
  addin->spObject->QueryInterface(&addin->spDispatch);
  mailclient::CCore& core = m_pClient->Core();
  core.m_pAddins = &m_pClient->Addins();
  SAFEARRAY* custom = nullptr;
  if (FAILED(addin->spExtensibility->OnConnection(static_cast<_Application*>(core.m_spApp.p),
                                                  ext_cm_Startup, nullptr, &custom))) {
    return nullptr;
  }
  m_pClient->Addins().Addins().push_back(std::move(addin));
  m_pClient->Addins().EnsureRibbon(kRibbonIdExplorer);
  m_pConnector = p;
  return p;
}

std::string ShellTest::Output(const std::string& strLine) {
  Run(strLine);
  return LastOutput();
}

int64_t ShellTest::LastNewItem(const std::string& strOutput) {
  // The longer heading is tried first, and the last match counts. Without a match the result is 0.
  for (const char* szHead : {"new meeting request ", "item "}) {
    const size_t at = strOutput.rfind(szHead);
    if (at != std::string::npos) {
      return std::stoll(strOutput.substr(at + std::string(szHead).size()));
    }
  }
  return 0;
}

std::string ShellTest::ExplorerControl(const std::string& strId) {
  std::istringstream in(Output("ribbon explorer"));
  std::string line;
  while (std::getline(in, line)) {
    // The blank after the id keeps "tvExpCmdSchedulePAC" from matching the line of
    // "tvExpCmdSchedulePAC1". Of "ID visible image" the word "visible" is returned.
    if (line.rfind(strId + " ", 0) == 0) {
      return line.substr(strId.size() + 1, line.find(' ', strId.size() + 1) - strId.size() - 1);
    }
  }
  return "missing";
}

std::string ShellTest::FakeCalls() {
  return m_pFake->Calls();
}

void ShellTest::ResetFakeCalls() {
  m_pFake->Reset();
}

}  // namespace calbridgetest
