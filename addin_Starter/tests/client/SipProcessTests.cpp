// sip links end to end: the launcher registered in Lync's place, links opened through the shell
// so that the registered command runs with its quotes, and what the meeting client, the Lync
// companion and Lync saw of them.

#include <gtest/gtest.h>

#include <cstdlib>

#include <win/shell.h>

#include "LauncherProcessFixture.h"
#include "common/PluginImpHelper.h"
#include "common/RegSettings.h"
#include "meetingclient/TestClient.h"

namespace launchertest {
namespace {

using toviclient::testing::EndClientsStartedFrom;
using toviclient::testing::InstallSignedClient;
using toviclient::testing::WaitUntil;

constexpr char16_t kCommandKey[] = u"SOFTWARE\\Classes\\sip\\shell\\open\\command";

class SipProcess : public LauncherProcess {
 protected:
  void SetUp() override {
    LauncherProcess::SetUp();
    if (IsSkipped()) {
      return;
    }
    m_dir = Install(0);
    // Lync as the user's "sip:" handler.
    const fs::path lync = prefix() / "Program Files" / "Microsoft Office" / "Office16";
    fs::create_directories(lync);
    fs::copy_file(JVX_HOSTS_OUT_DIR "/lync/lync.exe", lync / "lync.exe");
    const std::u16string strLync =
        u"\"" + jvxwin::Utf8ToUtf16((lync / "lync.exe").string()) + u"\" \"%1\"";
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, u"SOFTWARE\\Classes\\sip", u"URL Protocol", u""));
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kCommandKey, u"", strLync.c_str()));
    ASSERT_EQ(0, Start(m_dir, u"RegisterSipHandler"));
    m_lync = lync;
  }
  void TearDown() override {
    unsetenv("JVX_DUI_SCRIPT");
    if (!m_client.strProgram.empty()) {
      EndClientsStartedFrom(m_client.strProgram);
    }
    LauncherProcess::TearDown();
  }

  void AddCompanion(bool bSign) {
    const fs::path companion = m_dir / "m_addin_starter.exe";
    fs::copy_file(JVX_HOSTS_OUT_DIR "/lync/m_addin_starter.exe", companion,
                  fs::copy_options::overwrite_existing);
    if (bSign) {
      ASSERT_TRUE(jvxtest::CTestCa::SignFile(companion, m_maker));
    }
  }
  void InstallClient() {
    m_client = InstallSignedClient();
    ASSERT_TRUE(m_client.bOk) << m_client.strError;
  }

  // Opens the link as a browser would hand it to the shell and waits for the handler to end.
  void Open(const std::string& strLink) {
    const std::u16string file = jvxwin::Utf8ToUtf16(strLink);
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS;
    sei.lpFile = file.c_str();
    ASSERT_TRUE(ShellExecuteExW(&sei)) << strLink;
    ASSERT_NE(nullptr, sei.hProcess);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sei.hProcess, 60000));
    DWORD dwCode = 1;
    GetExitCodeProcess(sei.hProcess, &dwCode);
    EXPECT_EQ(0u, dwCode);
    CloseHandle(sei.hProcess);
  }

  std::vector<std::string> ClientJoins() const {
    std::vector<std::string> numbers;
    for (const Json::Value& line : toviclient::testing::TranscriptLines("note")) {
      if (line["note"].asString() == "join") {
        numbers.push_back(line["text"].asString());
      }
    }
    return numbers;
  }

  fs::path m_dir;
  fs::path m_lync;
  toviclient::CInstallResult m_client;
};

TEST_P(SipProcess, RegistrationPutsTheLauncherInLyncsPlace) {
  WString strCommand;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kCommandKey, u"", strCommand));
  EXPECT_EQ("\"" + m_dir.string() + "\\addin_starter.exe\" \"%1\"", Narrow(strCommand));
  WString strBackup;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kCommandKey, u"lyncbak", strBackup));
  EXPECT_NE(std::string::npos, Narrow(strBackup).find("lync.exe"));
  // Lync is no longer the handler: a second registration is refused.
  // -1, of which a POSIX exit status keeps the low 8 bits.
  EXPECT_EQ(0xFF, Start(m_dir, u"RegisterSipHandler") & 0xFF);
}

TEST_P(SipProcess, AContactAddressGoesToLyncAsOneArgument) {
  Open("sip:alice@example.com");
  // A gateway address whose number is no number is a contact too.
  Open("sip:12ab@lync.tovi.com");
  ASSERT_TRUE(WaitUntil([] { return Transcript("lync.exe.log").size() == 2; }));
  const std::vector<Json::Value> runs = Transcript("lync.exe.log");
  EXPECT_EQ((std::vector<std::string>{(m_lync / "lync.exe").string(), "sip:alice@example.com"}),
            Args(runs[0]));
  EXPECT_EQ("sip:12ab@lync.tovi.com", Args(runs[1]).back());
  EXPECT_EQ(2u, Args(runs[1]).size());
}

TEST_P(SipProcess, ALinkThatIsNotOneCleanArgumentIsDropped) {
  Open("sip:alice@example.com\" --evil \"x");
  EXPECT_EQ(0, Start(m_dir, u"\"sip:bob@example.com\" /other"));
  // A clean link afterwards is the only one that reached Lync.
  Open("sip:carol@example.com");
  ASSERT_TRUE(WaitUntil([] { return !Transcript("lync.exe.log").empty(); }));
  const std::vector<Json::Value> runs = Transcript("lync.exe.log");
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ("sip:carol@example.com", Args(runs[0]).back());
}

TEST_P(SipProcess, AGatewayMeetingWithoutAClientGoesToTheSignedCompanion) {
  AddCompanion(true);
  Open("sip:123456789@lync.tovi.com");
  ASSERT_TRUE(WaitUntil([] { return !Transcript("m_addin_starter.exe.log").empty(); }));
  const std::vector<Json::Value> runs = Transcript("m_addin_starter.exe.log");
  ASSERT_EQ(1u, runs.size());
  const std::vector<std::string> args = Args(runs[0]);
  ASSERT_EQ(3u, args.size());
  EXPECT_EQ("/SIPCall", args[1]);
  EXPECT_EQ("sip:123456789@lync.tovi.com", args[2]);
  EXPECT_EQ(m_dir.string(), runs[0]["cwd"].asString());
}

TEST_P(SipProcess, AnUnsignedCompanionIsNotStartedAndTheUserIsTold) {
  AddCompanion(false);
  const fs::path script = prefix() / "script.json";
  WriteFile(script, R"({"messageBoxes": ["ok"]})");
  setenv("JVX_DUI_SCRIPT", script.c_str(), 1);
  Open("sip:123456789@lync.tovi.com");
  const std::vector<Json::Value> boxes = WaitForTranscript("duidriver.log");
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("messagebox", boxes[0]["kind"].asString());
  EXPECT_EQ("Tovi Meetings for Lync", boxes[0]["caption"].asString());
  EXPECT_NE(std::string::npos, boxes[0]["text"].asString().find("could not be verified"));
  EXPECT_TRUE(Transcript("m_addin_starter.exe.log").empty());
}

TEST_P(SipProcess, AGatewayMeetingReachesTheClientOnItsCommandLineOrOverTheChannel) {
  InstallClient();
  // Not running: started with the number.
  Open("sip:123456789@lync.tovi.com");
  ASSERT_TRUE(WaitUntil([&] { return ClientJoins().size() == 1; }));
  EXPECT_EQ("123456789", ClientJoins()[0]);
  const std::vector<Json::Value> in = toviclient::testing::TranscriptLines("in");
  ASSERT_FALSE(in.empty());
  EXPECT_EQ("launch", in[0]["via"].asString());
  EXPECT_NE(std::string::npos, in[0]["text"].asString().find("confno=123456789"));
  // Running now: the next number goes over the channel.
  ASSERT_TRUE(WaitUntil([] { return IsToviClientWindowPresent(); }));
  Open("sip:555000111@lync.tovi.com");
  ASSERT_TRUE(WaitUntil([&] { return ClientJoins().size() == 2; }));
  EXPECT_EQ("555000111", ClientJoins()[1]);
  EXPECT_TRUE(Transcript("lync.exe.log").empty());
  // A later invitation answers the joined meeting's link into the conversation.
  Json::Value scenario;
  scenario["joinHost"] = "tovi.com";
  toviclient::testing::WriteScenario(scenario);
  AddCompanion(true);
  EXPECT_EQ(0, Start(m_dir, u"/Invite Host=alice Contacts=bob"));
  ASSERT_TRUE(WaitUntil([] { return !Transcript("m_addin_starter.exe.log").empty(); }));
  const std::vector<std::string> args = Args(Transcript("m_addin_starter.exe.log")[0]);
  ASSERT_EQ(5u, args.size());
  EXPECT_EQ("/SendLyncMessage", args[1]);
  EXPECT_EQ("Message=Join my Tovi meeting: https://tovi.com/j/555000111", args[2]);
  EXPECT_EQ("Host=alice", args[3]);
  EXPECT_EQ("Contacts=bob", args[4]);
}

// A page can make the shell open any link: words of the launcher's verbs inside it run nothing
// but the link road, so the launcher stays the handler, the add-in stays installed (the
// recording installer library is called by no one) and Lync gets the link.
TEST_P(SipProcess, VerbsInsideALinkRunNoVerb) {
  ASSERT_EQ(m_dir, Install(1));
  WString strBefore;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kCommandKey, u"", strBefore));
  // The handler's own verbs last: had one run, the links after it would not reach the launcher.
  const std::vector<std::string> vecLinks = {
      "sip:OutlookPluginUninstall@example.com", "sip:/OutlookPluginInstall@example.com",
      "sip:UnregisterSipHandler@example.com", "sip:RegisterSipHandler@example.com"};
  for (const std::string& strLink : vecLinks) {
    Open(strLink);
  }
  // Each handler has ended: the library heard all it will.
  EXPECT_EQ(0u, Transcript("setuphooks.log").size());
  ASSERT_TRUE(WaitUntil([&] { return Transcript("lync.exe.log").size() == vecLinks.size(); }));
  const std::vector<Json::Value> runs = Transcript("lync.exe.log");
  for (size_t i = 0; i < vecLinks.size(); ++i) {
    EXPECT_EQ(vecLinks[i], Args(runs[i]).back());
  }
  WString strAfter;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kCommandKey, u"", strAfter));
  EXPECT_EQ(Narrow(strBefore), Narrow(strAfter));
  WString strBackup;
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kCommandKey, u"lyncbak", strBackup));
  EXPECT_NE(std::string::npos, Narrow(strBackup).find("lync.exe"));
  // A look-alike of the gateway host is a contact, not a meeting.
  AddCompanion(true);
  Open("sip:8150000001@lync.tovi.com.evil.example");
  ASSERT_TRUE(WaitUntil([&] { return Transcript("lync.exe.log").size() == vecLinks.size() + 1; }));
  EXPECT_EQ("sip:8150000001@lync.tovi.com.evil.example",
            Args(Transcript("lync.exe.log").back()).back());
  EXPECT_TRUE(Transcript("m_addin_starter.exe.log").empty());
}

// The invitation road with the client running in no meeting: the launcher finds no meeting, has
// the client start a group video meeting, polls for its join link and hands it with the host and
// the contacts to the Lync companion.
TEST_P(SipProcess, TheInvitationStartsAMeetingAndSendsItsLinkIntoTheConversation) {
  InstallClient();
  Json::Value scenario;
  scenario["joinHost"] = "tovi.com";
  toviclient::testing::WriteScenario(scenario);
  toviclient::testing::CClientProcess client;
  ASSERT_TRUE(client.Start(m_client.strProgram));
  ASSERT_TRUE(WaitUntil([] { return IsToviClientWindowPresent(); }));
  AddCompanion(true);

  EXPECT_EQ(0, Start(m_dir, u"/Invite Host=alice Contacts=\"bob;carol\""));

  // The companion is started without a wait for it.
  ASSERT_TRUE(WaitUntil([] { return !Transcript("m_addin_starter.exe.log").empty(); }));
  const std::vector<Json::Value> runs = Transcript("m_addin_starter.exe.log");
  ASSERT_EQ(1u, runs.size());
  const std::vector<std::string> args = Args(runs[0]);
  ASSERT_EQ(5u, args.size());
  EXPECT_EQ("/SendLyncMessage", args[1]);
  const std::string strPrefix = "Message=Join my Tovi meeting: https://tovi.com/j/";
  ASSERT_EQ(0u, args[2].find(strPrefix)) << args[2];
  const std::string strNumber = args[2].substr(strPrefix.size());
  EXPECT_FALSE(strNumber.empty());
  EXPECT_EQ(std::string::npos, strNumber.find_first_not_of("0123456789")) << strNumber;
  EXPECT_EQ("Host=alice", args[3]);
  EXPECT_EQ("Contacts=bob;carol", args[4]);
  // The client was asked for its meeting, then to start one, then again.
  size_t nStarts = 0;
  size_t nLinkRequests = 0;
  for (const Json::Value& line : toviclient::testing::TranscriptLines("in")) {
    const std::string text = line["text"].asString();
    if (text.find("--launchtype=groupVideo") != std::string::npos) {
      ++nStarts;
      EXPECT_GE(nLinkRequests, 1u) << "a meeting started before the client was asked for one";
    } else if (line["action"].asInt() == 8) {
      ++nLinkRequests;
    }
  }
  EXPECT_EQ(1u, nStarts);
  EXPECT_GE(nLinkRequests, 2u);
  EXPECT_TRUE(Transcript("lync.exe.log").empty());
}

// The same road with the client installed but not running: the launcher starts it into a group
// video meeting and sends that meeting's link.
TEST_P(SipProcess, TheInvitationStartsTheClientWhenItIsNotRunning) {
  InstallClient();
  Json::Value scenario;
  scenario["joinHost"] = "tovi.com";
  toviclient::testing::WriteScenario(scenario);
  AddCompanion(true);
  ASSERT_FALSE(IsToviClientWindowPresent());

  EXPECT_EQ(0, Start(m_dir, u"/Invite Host=alice Contacts=bob"));

  ASSERT_TRUE(WaitUntil([] { return !Transcript("m_addin_starter.exe.log").empty(); }));
  const std::vector<std::string> args = Args(Transcript("m_addin_starter.exe.log")[0]);
  ASSERT_EQ(5u, args.size());
  EXPECT_EQ("/SendLyncMessage", args[1]);
  EXPECT_EQ(0u, args[2].find("Message=Join my Tovi meeting: https://tovi.com/j/")) << args[2];
  EXPECT_EQ("Host=alice", args[3]);
  EXPECT_EQ("Contacts=bob", args[4]);
  const std::vector<Json::Value> in = toviclient::testing::TranscriptLines("in");
  ASSERT_FALSE(in.empty());
  EXPECT_EQ("launch", in[0]["via"].asString());
  EXPECT_NE(std::string::npos, in[0]["text"].asString().find("action=start")) << in[0]["text"];
  EXPECT_NE(std::string::npos, in[0]["text"].asString().find("launchtype=groupVideo"))
      << in[0]["text"];
}

INSTANTIATE_TEST_SUITE_P(Builds,
                         SipProcess,
                         ::testing::ValuesIn(LauncherBuilds()),
                         [](const ::testing::TestParamInfo<LauncherBuild>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace launchertest
