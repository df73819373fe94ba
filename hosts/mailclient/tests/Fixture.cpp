/*
 * Puts the test add-in in place for a mail client test and gives the test its handles on both.
 * SetUp registers the add-in, loads its module and clears its log, all before a client exists; a
 * test then calls StartClient and drives the client through Run. The log and option calls go
 * straight to functions the module exports, so they need m_hAddin but no running client, whereas
 * Run, Core and NewMeeting need m_pClient.
 */
#include "Fixture.h"

#include <win/comreg.h>
#include <win/module.h>
#include <win/registry.h>

namespace mailclient::test {

void RegisterTestAddin(const std::string& strModulePath, DWORD nLoadBehavior) {
  const std::u16string path = jvxwin::Utf8ToUtf16(strModulePath);
  ASSERT_EQ(jvxwin::RegisterComClass(CLSID_TestConnector, u"TestAddin.Connector.1", kTestProgId,
                                     u"TestConnector Class", u"Apartment", nullptr, true,
                                     path.c_str(), true),
            S_OK);
  const std::u16string key =
      u"Software\\Microsoft\\Office\\Outlook\\Addins\\" + std::u16string(kTestProgId);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), u"LoadBehavior", REG_DWORD,
                            &nLoadBehavior, sizeof nLoadBehavior),
            ERROR_SUCCESS);
}

void MailClientTest::SetUp() {
  RegisterTestAddin(MAILCLIENT_TEST_ADDIN);
  m_hAddin = LoadLibraryW(jvxwin::Utf8ToUtf16(MAILCLIENT_TEST_ADDIN).c_str());
  ASSERT_NE(m_hAddin, nullptr);
  ClearLog();
  AddinOption("cancelFolderSwitch", 0);
}

void MailClientTest::TearDown() {
  StopClient();
}

void MailClientTest::StartClient(bool bAddins) {
  // Stops the previous client before the new one is built, so two never run over the same store.
  StopClient();
  m_pClient = std::make_unique<CMailClient>(&m_out);
  std::string error;
  ASSERT_TRUE(m_pClient->Start(bAddins, &error)) << error;
}

void MailClientTest::StopClient() {
  if (m_pClient) {
    m_pClient->Stop();
    m_pClient.reset();
  }
}

std::vector<std::string> MailClientTest::Log() {
  auto pfn = JvxProcAddress<size_t (*)(char*, size_t)>(m_hAddin, "TestAddinLog");
  if (!pfn) {
    ADD_FAILURE() << "the test add-in has no log";
    return {};
  }
  // The first call only asks for the size; the extra byte leaves room for the terminating NUL.
  std::string buf(pfn(nullptr, 0) + 1, '\0');
  pfn(buf.data(), buf.size());
  std::vector<std::string> lines;
  // Reading through c_str() ends the text at the first NUL, so padding never becomes part of a
  // line.
  std::istringstream in(buf.c_str());
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

void MailClientTest::ClearLog() {
  if (auto pfn = JvxProcAddress<void (*)()>(m_hAddin, "TestAddinClear")) {
    pfn();
  }
}

void MailClientTest::AddinOption(const char* szName, int nValue) {
  if (auto pfn = JvxProcAddress<void (*)(const char*, int)>(m_hAddin, "TestAddinOption")) {
    pfn(szName, nValue);
  }
}

::testing::AssertionResult MailClientTest::LogHas(const std::vector<std::string>& lines) {
  const std::vector<std::string> log = Log();
  size_t at = 0;
  for (const std::string& want : lines) {
    while (at < log.size() && log[at] != want) {
      ++at;
    }
    if (at == log.size()) {
      std::string all;
      for (const auto& l : log) {
        all += "\n  " + l;
      }
      return ::testing::AssertionFailure() << "\"" << want << "\" missing (in order) from:" << all;
    }
    // Steps past the match, so a line wanted twice must be logged twice. With log A, B, C, wanting
    // A, C passes; wanting C, A fails, as the search for A starts after C.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

bool MailClientTest::Run(const std::string& line) {
  std::vector<std::string> words;
  std::string error;
  if (!SplitCommandLine(line, &words, &error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return m_pClient->Run(words);
}

CComObject<CAppointment>* MailClientTest::NewMeeting(const std::string& strSubject) {
  CComPtr<IDispatch> spDisp;
  EXPECT_EQ(Core().m_spApp->CreateItem(olAppointmentItem, &spDisp), S_OK);
  CComQIPtr<_AppointmentItem> spItem(spDisp);
  if (!spItem) {
    return nullptr;
  }
  spItem->put_MeetingStatus(olMeeting);
  spItem->put_Subject(CComBSTR(jvxwin::Utf8ToUtf16(strSubject).c_str()));
  // The pointer carries no reference for the caller: both smart pointers release theirs on return.
  return static_cast<CComObject<CAppointment>*>(static_cast<CAppointment*>(spItem.p));
}

}  // namespace mailclient::test
