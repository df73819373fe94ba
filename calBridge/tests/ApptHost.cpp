/*
 * Runs a mail client engine beside the add-in's global state and drives it with text commands. The
 * client starts after the base fixture's SetUp and stops before its TearDown. Run empties m_out
 * before each command, so NewItem finds the id in that command's output alone.
 */
#include "ApptHost.h"

#include "Addin.h"
#include "Engine.h"
#include "MailClient.h"

namespace calbridgetest {

ApptHostTest::ApptHostTest() = default;
ApptHostTest::~ApptHostTest() = default;

void ApptHostTest::SetUp() {
  GlobalStateTest::SetUp();
  StartClient();
}

void ApptHostTest::TearDown() {
  StopClient();
  GlobalStateTest::TearDown();
}

void ApptHostTest::StartClient() {
  StopClient();
  m_pClient = std::make_unique<mailclient::CMailClient>(&m_out);
  std::string error;
  ASSERT_TRUE(m_pClient->Start(false, &error)) << error;
}

void ApptHostTest::StopClient() {
  if (m_pClient) {
    m_pClient->Stop();
    m_pClient.reset();
  }
}

void ApptHostTest::Run(const std::string& strLine) {
  std::vector<std::string> words;
  std::string error;
  ASSERT_TRUE(mailclient::SplitCommandLine(strLine, &words, &error)) << error;
  m_out.str("");
  ASSERT_TRUE(m_pClient->Run(words)) << strLine << ": " << m_out.str();
}

std::string ApptHostTest::LastOutput() {
  return m_out.str();
}

int64_t ApptHostTest::NewItem(const std::string& strKind, const std::string& strSubject) {
  Run("new " + strKind + (strSubject.empty() ? "" : " \"" + strSubject + "\""));
  const std::string out = m_out.str();
  const size_t at = out.find("item ");
  // A failed ASSERT in Run leaves only Run, so this point is also reached after a refused command.
  if (at == std::string::npos) {
    ADD_FAILURE() << "no item id in: " << out;
    return 0;
  }
  // Skips the five characters of "item ": from "item 12" stoll reads 12.
  return std::stoll(out.substr(at + 5));
}

_AppointmentItem* ApptHostTest::Item(int64_t nId) {
  return m_pClient->Core().ItemFor(nId);
}

}  // namespace calbridgetest
