// The Lync invitation in-process on the virtual clock, against the meeting-client simulator in a
// process of its own: the client's answers are waited for (bounded), the timers are stepped.

#include <gtest/gtest.h>

#include <win/message.h>
#include <win/window.h>

#include "LauncherFixture.h"
#include "LauncherRun.h"
#include "LyncInvite.h"
#include "OutlookPluginSetup.h"
#include "common/ClientRequests.h"
#include "common/FileSignature.h"
#include "common/PluginImpHelper.h"
#include "meetingclient/TestClient.h"

namespace launchertest {
namespace {

using namespace toviclient::testing;

// Takes the quit message off the queue, so each call answers for the time since the last one:
// after a true, a second call is false until another quit is posted.
bool QuitPosted() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// Every test gets a launcher folder with a signed companion, a signed client installed but not yet
// running, and an empty message box history. Tests then write the client's scenario, start it, and
// drive a session by advancing the clock.
class LyncInvite : public LauncherPrefixTest {
 protected:
  void SetUp() override {
    LauncherPrefixTest::SetUp();
    ResetVerifiedClientProcesses();
    // Set before any session exists, so that its timers run on the stepped clock from the start.
    jvxwin::UseVirtualClock(true);
    jvxwin::ClearMessageBoxHistory();
    ASSERT_TRUE(StartLauncherResources(u"" LAUNCHER_KOPRC_DIR));
    m_launcher = prefix() / "Tovi Meetings";
    fs::create_directories(m_launcher);
    SetLauncherFolderForTesting(jvxwin::Utf8ToUtf16(m_launcher.string() + "/").c_str());
    AddBesideLauncher("m_addin_starter.exe", true);
    m_install = InstallSignedClient();
    ASSERT_TRUE(m_install.bOk) << m_install.strError;
  }
  void TearDown() override {
    m_client.Stop();
    // Stop ends the client the test started; this ends those the launcher started itself. The path
    // is empty if SetUp failed before the install.
    if (!m_install.strProgram.empty()) {
      EndClientsStartedFrom(m_install.strProgram);
    }
    // The overrides are process-wide and would otherwise reach into the next test.
    SetClientCapabilitiesOverride(nullptr);
    SetLauncherFolderForTesting(nullptr);
    StopLauncherResources();
    jvxwin::UseVirtualClock(false);
    LauncherPrefixTest::TearDown();
  }

  // A program beside the launcher: the Lync stand-in under that name, which records its runs in
  // run/<name>.log.
  void AddBesideLauncher(const std::string& strName, bool bSign) {
    const fs::path path = m_launcher / strName;
    fs::copy_file(JVX_HOSTS_OUT_DIR "/lync/m_addin_starter.exe", path,
                  fs::copy_options::overwrite_existing);
    // A signature file left from an earlier signed copy would stay beside the new one; removing it
    // makes bSign = false leave a truly unsigned program.
    fs::remove(path.string() + ".p7s");
    if (bSign) {
      ASSERT_TRUE(jvxtest::CTestCa::SignFile(path, m_maker));
    }
  }
  // The client in the meeting with the number, its links on the service's host.
  void StartClientInMeeting(const std::string& strNumber, const char* szHost = "tovi.com") {
    Json::Value scenario;
    scenario["joinHost"] = szHost;
    // Written before the start, so that the client comes up with this host.
    WriteScenario(scenario);
    ASSERT_TRUE(
        m_client.Start(m_install.strProgram,
                       {"--url=tovilaunch://win.launch?action=join&confno=" + strNumber + "&"}));
    // The session must find the client in its meeting, so the window is awaited first.
    ASSERT_TRUE(WaitUntil([] { return IsToviClientWindowPresent(); }));
  }
  // Runs this thread's messages until the reply is in; the clock stands still meanwhile.
  static bool WaitForReply(const LyncInviteSession& s, size_t nLongerThan = 0) {
    // Advance(0) handles what has arrived without moving time, so no timer comes nearer while
    // waiting. The length must exceed nLongerThan: 0 accepts any reply, while 5 passes over the
    // "{}" of a client in no meeting.
    return WaitUntil([&] {
      jvxwin::Advance(0);
      return s.GetReply().GetLength() > nLongerThan;
    });
  }
  static std::vector<Json::Value> Sent() { return Transcript("m_addin_starter.exe.log"); }

  // The Lync plug-in installed at 5.17.10, its update folder announcing 5.17.11.
  void AnnounceLyncPluginUpdate(bool bWithPackage) {
    RegisterLyncPlugin(prefix(), "5.17.10.0");
    const fs::path folder =
        jvxwin::NativePath(std::u16string_view(GetLyncPluginUpdateFolder().c_str()));
    if (bWithPackage) {
      WriteFile(folder / "5.17.11.msi", "lync package");
    }
    WriteFile(folder / "version.json", R"({"version":"5.17.11","installer":"5.17.11.msi"})");
  }
  // One invitation while the client is in a meeting, to its end.
  void RunInMeeting() {
    LyncInviteSession s;
    s.SetTarget(WString(u"alice"), WString(u"bob"));
    s.Start();
    ASSERT_TRUE(WaitForReply(s));
    // The reply is only stored when it arrives; the session acts on it at its next tick, 50 ms
    // later.
    jvxwin::Advance(50);
    EXPECT_TRUE(QuitPosted());
  }

  fs::path m_launcher;
  toviclient::CInstallResult m_install;
  CClientProcess m_client;
};

TEST_F(LyncInvite, InAMeetingTheLinkIsSentAtOnceQuoted) {
  StartClientInMeeting("777123");
  RunInMeeting();
  ASSERT_TRUE(WaitUntil([] { return !Sent().empty(); }));
  const std::vector<Json::Value> runs = Sent();
  ASSERT_EQ(1u, runs.size());
  // The program started is the open file that passed its check, in the launcher's folder.
  EXPECT_EQ("m_addin_starter.exe", runs[0]["file"].asString());
  EXPECT_EQ(m_launcher.string(), runs[0]["cwd"].asString());
  std::vector<std::string> args = Args(runs[0]);
  ASSERT_FALSE(args.empty());
  // The first argument is the program itself; the rest must match exactly.
  args.erase(args.begin());
  EXPECT_EQ((std::vector<std::string>{"/SendLyncMessage",
                                      "Message=Join my Tovi meeting: https://tovi.com/j/777123",
                                      "Host=alice", "Contacts=bob"}),
            args);
  // Args has split the line and dropped the quotes, so their presence is checked in the raw
  // command line.
  EXPECT_NE(std::string::npos,
            runs[0]["commandLine"].asString().find(" Host=\"alice\" Contacts=\"bob\""));
}

// The clock moves only after the client's side of each step has been seen, so the order is fixed:
// empty reply, start request, second question, link.
TEST_F(LyncInvite, InNoMeetingOneIsStartedAndPolledForUntilItsLinkArrives) {
  Json::Value scenario;
  scenario["joinHost"] = "tovi.com";
  WriteScenario(scenario);
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  {
    LyncInviteSession s;
    s.SetTarget(WString(u"alice"), WString(u"bob"));
    s.Start();
    ASSERT_TRUE(WaitForReply(s));
    // The client's answer when it is in no meeting; its two characters are below the length taken
    // as a meeting.
    EXPECT_EQ(WString(u"{}"), s.GetReply());
    jvxwin::Advance(50);  // the reply's tick: no meeting, so one is started
    ASSERT_TRUE(WaitUntil([] {
      for (const Json::Value& line : TranscriptLines("in")) {
        if (line["text"].asString().find("--launchtype=groupVideo") != std::string::npos) {
          return true;
        }
      }
      return false;
    }));
    jvxwin::Advance(500);  // the first poll asks again
    // Waits for more than 5 characters, as the earlier "{}" may still be stored and would pass a
    // plain check for a reply.
    ASSERT_TRUE(WaitForReply(s, 5));
    jvxwin::Advance(500);  // the next poll sees the link
    EXPECT_TRUE(QuitPosted());
  }
  ASSERT_TRUE(WaitUntil([] { return !Sent().empty(); }));
  const std::vector<std::string> args = Args(Sent()[0]);
  ASSERT_EQ(5u, args.size());
  // Index 2 follows the program and the verb. The meeting's number is the client's choice, so only
  // the text before it is compared.
  EXPECT_EQ(0u, args[2].find("Message=Join my Tovi meeting: https://tovi.com/j/"));
}

TEST_F(LyncInvite, WithoutAnAnswerTheJobEndsAfterAMinuteWithoutAMessage) {
  Json::Value scenario;
  // The client gets request 8, the one for the meeting link, and withholds its answer.
  scenario["faults"]["8"]["neverAnswer"] = true;
  WriteScenario(scenario);
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  {
    LyncInviteSession s;
    s.SetTarget(WString(u"alice"), WString(u"bob"));
    s.Start();
    // The request must have reached the client first; otherwise the test could pass without a
    // question having been asked.
    ASSERT_TRUE(WaitUntil([] { return !TranscriptLines("note").empty(); }));  // withheld
    // One millisecond short of the limit the job still runs; the next one completes 60000 and ends
    // it.
    jvxwin::Advance(59999);
    EXPECT_FALSE(QuitPosted());
    jvxwin::Advance(1);
    EXPECT_TRUE(QuitPosted());
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(LyncInvite, AReplyOfFiveCharactersCountsAsNoMeeting) {
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  LyncInviteSession s;
  s.SetTarget(WString(u"alice"), WString(u"bob"));
  s.Start();
  ASSERT_TRUE(WaitForReply(s));
  // Handed to the session directly. The text has exactly 5 characters, the longest that still
  // counts as no meeting, so the tick must ask for a new meeting instead of ending the job.
  s.IPCActionReceived(8, u"{ }  ");  // replaces the client's answer before the tick
  jvxwin::Advance(50);
  EXPECT_FALSE(QuitPosted());
  ASSERT_TRUE(WaitUntil([] {
    for (const Json::Value& line : TranscriptLines("in")) {
      if (line["text"].asString().find("--launchtype=groupVideo") != std::string::npos) {
        return true;
      }
    }
    return false;
  }));
}

// The link's host decides over the message alone: the job ends as usual and the update check still
// starts.
TEST_F(LyncInvite, ALinkOnAForeignHostSendsNothingButTheUpdateCheckFollows) {
  AddBesideLauncher("addin_Starter.exe", true);
  AnnounceLyncPluginUpdate(true);
  StartClientInMeeting("777123", "meet.elsewhere.example");
  RunInMeeting();
  ASSERT_TRUE(WaitUntil([] { return !Transcript("addin_Starter.exe.log").empty(); }));
  EXPECT_EQ("/LyncPluginCheckForUpdate", Args(Transcript("addin_Starter.exe.log")[0]).at(1));
  // Asked only after the update check has been recorded, so that a message has had time to show
  // up.
  EXPECT_TRUE(Sent().empty());
}

// Two invitations in one client meeting, each with one of the two conditions missing; the Lync
// message goes out both times.
TEST_F(LyncInvite, TheUpdateCheckNeedsTheAnnouncedPackageAndASignedLauncher) {
  AddBesideLauncher("addin_Starter.exe", true);
  AnnounceLyncPluginUpdate(false);  // the package is not there yet
  StartClientInMeeting("777123");
  RunInMeeting();
  ASSERT_TRUE(WaitUntil([] { return !Sent().empty(); }));
  EXPECT_TRUE(Transcript("addin_Starter.exe.log").empty());
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());
  // With the package, but a launcher that fails its check: the user is told, nothing starts.
  AddBesideLauncher("addin_Starter.exe", false);
  AnnounceLyncPluginUpdate(true);
  RunInMeeting();
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Tovi Meetings for Lync", boxes[0].strCaption);
  EXPECT_NE(std::u16string::npos, boxes[0].strText.find(u"could not be verified"));
  // The log grows over both runs, so the second message makes two.
  ASSERT_TRUE(WaitUntil([] { return Sent().size() == 2; }));
  EXPECT_TRUE(Transcript("addin_Starter.exe.log").empty());
}

TEST_F(LyncInvite, AnAnswerFromAForgedSenderIsRefused) {
  Json::Value scenario;
  scenario["joinHost"] = "tovi.com";
  scenario["faults"]["8"]["forgedSender"] = true;
  WriteScenario(scenario);
  ASSERT_TRUE(m_client.Start(m_install.strProgram,
                             {"--url=tovilaunch://win.launch?action=join&confno=555&"}));
  ASSERT_TRUE(WaitUntil([] { return IsToviClientWindowPresent(); }));
  LyncInviteSession s;
  s.SetTarget(WString(u"alice"), WString(u"bob"));
  s.Start();
  // The client has sent its answer, so what follows tests the refusal and not a slow client.
  ASSERT_TRUE(WaitUntil([] {
    for (const Json::Value& line : TranscriptLines("out")) {
      if (line["action"].asUInt() == 8) {
        return true;
      }
    }
    return false;
  }));
  // The forger's message, given its time to arrive, planted no reply.
  WaitUntil(
      [] {
        jvxwin::Advance(0);
        return false;
      },
      std::chrono::milliseconds(300));
  // With no reply accepted, the job behaves as if unanswered: it runs out after the full minute
  // and sends nothing.
  EXPECT_TRUE(s.GetReply().IsEmpty());
  jvxwin::Advance(60000);
  EXPECT_TRUE(QuitPosted());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(LyncInvite, AClientTooOldForTheInvitationIsTold) {
  // Only the capability the invitation needs is missing. The variable is passed by address, so it
  // has to outlive the session.
  const uint64_t nWord = 0x3F;  // every bit but 0x40
  SetClientCapabilitiesOverride(&nWord);
  LyncInviteSession s;
  s.SetTarget(WString(u"alice"), WString(u"bob"));
  s.Start();
  // No clock step comes before this: Start itself ends the job, and no client has to be running
  // for it.
  EXPECT_TRUE(QuitPosted());
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"Tovi Meetings for Lync", boxes[0].strCaption);
  EXPECT_NE(std::u16string::npos, boxes[0].strText.find(u"too old"));
  EXPECT_EQ(std::vector<int>{IDOK}, boxes[0].vecButtons);
}

}  // namespace
}  // namespace launchertest
