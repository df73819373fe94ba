// The installed client as a process of its own, driven over WM_COPYDATA and the IPC channel.
#include <sys/wait.h>
#include <win/prefix.h>
#include <win/trust.h>
#include <win/utf.h>
#include <windows.h>
#include <wqt_ipc/IPCChannelThread.h>
#include <wqt_ipc/OutlookMessages.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "CSingleInstance.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace toviclient {
namespace {

namespace fs = std::filesystem;
using namespace toviclient::testing;

// One WM_COPYDATA as the plug-in window received it, with the process that sent it, so that a test
// can tell the client's answers from those of another process.
struct CGot {
  ULONG_PTR nAction;
  std::string strText;
  DWORD nSenderPid;
};
// Filled by PluginProc in order of arrival. It needs no lock because a window procedure runs on
// the thread that made the window, here the test's own. It outlives a single test, so SetUp clears
// it.
std::vector<CGot> g_got;

LRESULT CALLBACK PluginProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
    // One terminating null is dropped, so that texts compare directly with plain literals whether
    // or not the sender counted it.
    if (!text.empty() && text.back() == '\0') {
      text.pop_back();
    }
    // The data belongs to the sender only for the length of this call, so the text is copied, and
    // the sender's process is asked for while its message is being handled.
    g_got.push_back({cds->dwData, text, jvxwin::CurrentMessageSenderPid()});
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// Installs a signed client for each test and plays the plug-in towards it. SetUp makes neither the
// plug-in window nor the client process, because several tests depend on which of them comes first
// or on one being absent.
class ClientProcess : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    g_got.clear();
    m_install = InstallSignedClient();
    ASSERT_TRUE(m_install.bOk);
  }
  // The client is stopped before the window goes, so it is not left sending answers to a destroyed
  // window.
  void TearDown() override {
    m_client.Stop();
    if (m_hPlugin != nullptr) {
      DestroyWindow(m_hPlugin);
    }
  }
  // The result of the registration is not checked: when an earlier test in this process has
  // registered the class, it fails and the window is made from the existing class. The assertion
  // at the end leaves only this helper, not the test that called it.
  void MakePluginWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PluginProc;
    wc.lpszClassName = u"ToviOutLookPlugin_HostWindow";
    RegisterClassExW(&wc);
    // A window of no size that is not shown. The launch-URL tests do not tell the client its
    // handle, so it has to be found on the desktop.
    m_hPlugin = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, u"", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hPlugin, nullptr);
  }
  // Sends one request and returns what the client's window procedure returned; the answer proper
  // is a separate message to PluginProc. The text is taken by value because the terminating null
  // is added to it and counted in cbData. Without MakePluginWindow the sender handle in wParam is
  // null.
  LRESULT Send(ULONG_PTR nAction, std::string strText) {
    strText.push_back('\0');
    COPYDATASTRUCT cds{nAction, static_cast<DWORD>(strText.size()), strText.data()};
    return SendMessageW(m_client.Window(), WM_COPYDATA, reinterpret_cast<WPARAM>(m_hPlugin),
                        reinterpret_cast<LPARAM>(&cds));
  }
  // The plug-in window's handle in decimal, which the tests send as the text of action 9.
  std::string Sender() const { return jvxwin::HandleToDecimal(m_hPlugin); }

  CInstallResult m_install;
  CClientProcess m_client;
  HWND m_hPlugin = nullptr;
};

TEST_F(ClientProcess, TheInstallationIsWhatThePluginLooksFor) {
  const fs::path folder = m_install.strFolder;
  for (const char* szFile : {"Tovi.exe", "kRXApp.dll", "kVideoApp.dll", "Jvxkit.dll"}) {
    EXPECT_TRUE(fs::exists(folder / szFile)) << szFile;
  }
  std::ifstream sidecar(folder / "kVideoApp.dll.version");
  std::string strLine;
  ASSERT_TRUE(std::getline(sidecar, strLine));
  EXPECT_EQ(strLine, "FileVersion=5.17.10.4120");

  // Both registry reads share this buffer. RegGetValueW overwrites cb with the size it returned,
  // so cb has to be set again before the second read.
  char16_t buf[1024];
  DWORD cb = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, u"tovimtg\\shell\\open\\command", nullptr,
                         RRF_RT_REG_SZ, nullptr, buf, &cb),
            ERROR_SUCCESS);
  const std::string strCommand = jvxwin::Utf16ToUtf8(buf);
  EXPECT_EQ(strCommand.front(), '"');
  EXPECT_NE(strCommand.find("Tovi.exe\" \"--url=%1\""), std::string::npos);
  cb = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER,
                         u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ToviUMX",
                         u"InstallLocation", RRF_RT_REG_SZ, nullptr, buf, &cb),
            ERROR_SUCCESS);
  // The registry holds the folder with backslashes, and NativePath turns it back into the form the
  // installation reported.
  EXPECT_EQ(jvxwin::NativePath(buf), m_install.strFolder);

  // The file info keeps only a pointer to these characters, so the string has to live until
  // WinVerifyTrust has returned.
  const std::u16string strProgram = jvxwin::Utf8ToUtf16(m_install.strProgram);
  WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), strProgram.c_str(), nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  // No state is kept between calls, so no second call is needed to release it.
  data.dwStateAction = WTD_STATEACTION_IGNORE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), 0);
}

TEST_F(ClientProcess, CopyDataRequestsAreAnsweredToTheSendersWindow) {
  MakePluginWindow();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  // The 0 is the result of the request message, not the answer. Action 9 carries the window handle
  // as plain text, while the next request is a command line whose uname decodes to "6;;".
  EXPECT_EQ(Send(9, Sender()), 0);
  EXPECT_EQ(Send(6, "Tovi --cid= --uname=6%3b%3b --rtoken="), 0);
  // Two requests, two answers, which are then expected in the order of the requests.
  ASSERT_TRUE(WaitUntil([] { return g_got.size() >= 2; }));
  EXPECT_EQ(g_got[0].nAction, 9u);
  EXPECT_EQ(g_got[0].nSenderPid, static_cast<DWORD>(m_client.Pid()));
  EXPECT_EQ(g_got[1].nAction, 6u);
  EXPECT_NE(g_got[1].strText.find("\"proto\""), std::string::npos);

  const auto in = TranscriptLines("in");
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0]["via"].asString(), "copydata");
  EXPECT_EQ(in[0]["text"].asString(), Sender());
  // The client notes an answer once its send has returned.
  EXPECT_TRUE(WaitUntil([] { return TranscriptLines("out").size() == 2; }));
}

// Collects the answers that come in on a channel. The lock allows the channel to call in from
// another thread than the one on which the test counts and reads.
class CResponses : public wqt_ipc::Channel::Listener {
 public:
  void OnMessageReceived(Jvx::JvxMQ_Msg* pMsg, uint32_t nType) override {
    CWQMBMessage_OutlookResponse response;
    // The type is checked before parsing, so messages of other types are passed over and do not
    // count.
    if (nType == CWQMBMessage_OutlookResponse::kMsgType && response.ParseMsg(pMsg)) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_got.emplace_back(response.GetIPCAction(), response.GetResponseInfo());
    }
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_got.size();
  }
  // Returns a copy, so the caller holds nothing that a later arrival could move. An index not yet
  // filled throws, so tests wait on Count first.
  std::pair<uint32_t, std::string> At(size_t i) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_got.at(i);
  }

 private:
  std::mutex m_lock;
  std::vector<std::pair<uint32_t, std::string>> m_got;
};

// No plug-in window is made here, which shows that the answer needs only the connection.
TEST_F(ClientProcess, IpcRequestsAreAnsweredOnTheirConnection) {
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  // The channel name is built from the client's process id, so it can be worked out only after
  // Start.
  const std::string strName = jvxwin::Utf16ToUtf8(wqt_ipc::CIPCChannelThread::GenChannelName(
      u"com.tovi.ipc.outlookpluginapp_", static_cast<uint32_t>(m_client.Pid())));
  // Declared before the channel and therefore destroyed after it, so the listener outlives the
  // channel that calls it.
  CResponses responses;
  wqt_ipc::CIPCChannelThread channel(strName.c_str(), wqt_ipc::Channel::kModeClient, &responses,
                                     wqt_ipc::Channel::kFlagAnnounce);
  ASSERT_TRUE(channel.IsServerGood());
  ASSERT_TRUE(channel.Start());
  CWQMBMessage_OutlookRequest request;
  // The action repeats the first field of uname, which decodes to
  // "1;;0;1;30;UTC;;0;0;0;0;0;Sync;".
  request.SetIPCAction(1);
  request.SetRequestInfo(
      "Tovi --cid= --uname=1%3b%3b0%3b1%3b30%3bUTC%3b%3b0%3b0%3b0%3b0%3b0%3bSync%3b --rtoken=");
  ASSERT_NE(channel.SendMessageW(request.MakeMsg()), 0);
  ASSERT_TRUE(WaitUntil([&] { return responses.Count() >= 1; }));
  EXPECT_EQ(responses.At(0).first, 1u);
  // The first field of the answer. Without a ";" find gives npos and the whole answer is taken.
  const std::string strNumber = responses.At(0).second.substr(0, responses.At(0).second.find(';'));
  EXPECT_GT(strNumber.size(), 5u);
  channel.Stop();
}

// The client installed under a prefix of 150 characters: its channel's socket path is far over the
// 108 bytes of a Unix socket address, and it still answers on the channel and by WM_COPYDATA.
class ClientProcessUnderALongPrefix : public ClientProcess {
 protected:
  // JVX_PREFIX has to be changed before the base SetUp runs, since that is what installs the
  // client.
  void SetUp() override {
    std::string strDeep = prefix().string() + "/";
    // Each round adds 17 characters and the cut below brings the path to exactly 150. A prefix of
    // 40 characters gives 41 with its slash, seven rounds make that 160, and the last 10 are cut
    // off.
    while (strDeep.size() < 150) {
      strDeep += "long-folder-name/";
    }
    m_strLong = strDeep.substr(0, 150);
    fs::create_directories(m_strLong);
    setenv("JVX_PREFIX", m_strLong.c_str(), 1);
    ClientProcess::SetUp();
  }
  // The client is stopped while the long prefix is still set; only then does the variable go back
  // to the test's ordinary prefix.
  void TearDown() override {
    ClientProcess::TearDown();
    setenv("JVX_PREFIX", prefix().c_str(), 1);
  }
  std::string m_strLong;
};

TEST_F(ClientProcessUnderALongPrefix, StartsAndAnswersOnBothChannels) {
  ASSERT_EQ(m_strLong.size(), 150u);
  MakePluginWindow();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  const std::string strName = jvxwin::Utf16ToUtf8(wqt_ipc::CIPCChannelThread::GenChannelName(
      u"com.tovi.ipc.outlookpluginapp_", static_cast<uint32_t>(m_client.Pid())));
  // The channel appears under its full name, although the whole path would not fit into a socket
  // address.
  EXPECT_TRUE(fs::exists(fs::path(jvxwin::DesktopPath("ipc")) / strName));
  CResponses responses;
  wqt_ipc::CIPCChannelThread channel(strName.c_str(), wqt_ipc::Channel::kModeClient, &responses,
                                     wqt_ipc::Channel::kFlagAnnounce);
  ASSERT_TRUE(channel.IsServerGood());
  ASSERT_TRUE(channel.Start());
  CWQMBMessage_OutlookRequest request;
  request.SetIPCAction(1);
  request.SetRequestInfo(
      "Tovi --cid= --uname=1%3b%3b0%3b1%3b30%3bUTC%3b%3b0%3b0%3b0%3b0%3b0%3bSync%3b --rtoken=");
  ASSERT_NE(channel.SendMessageW(request.MakeMsg()), 0);
  ASSERT_TRUE(WaitUntil([&] { return responses.Count() >= 1; }));
  EXPECT_EQ(responses.At(0).first, 1u);
  channel.Stop();

  // The channel is closed by now, so this answer can only come through the window.
  EXPECT_EQ(Send(9, Sender()), 0);
  ASSERT_TRUE(WaitUntil([] { return !g_got.empty(); }));
  EXPECT_EQ(g_got[0].nAction, 9u);
  EXPECT_EQ(g_got[0].nSenderPid, static_cast<DWORD>(m_client.Pid()));
}

// One fault, the value it is given in the scenario, and the number of answers that must result.
// The value is JSON because faults take a flag, a number of milliseconds or a text.
struct FaultCase {
  const char* name;
  const char* fault;  // member of the fault entry
  Json::Value value;
  size_t nExpected;  // answers the plug-in window gets
};
// Lets the test framework print a case by its name.
std::ostream& operator<<(std::ostream& os, const FaultCase& c) {
  return os << c.name;
}

class ClientFaults : public ClientProcess, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ClientFaults, ApplyToTheAnswersOfTheirAction) {
  Json::Value scenario(Json::objectValue);
  // Faults are keyed by action and then by name: the case Twice writes
  // {"faults":{"9":{"twice":true}}}. The scenario is written before the client starts.
  scenario["faults"]["9"][GetParam().fault] = GetParam().value;
  WriteScenario(scenario);
  MakePluginWindow();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  Send(9, Sender());
  // Counts what arrived before Send returned; the inSend case needs this to tell an answer inside
  // the send from a later one.
  const size_t nDuringSend = g_got.size();
  const std::string strFault = GetParam().fault;
  // A crashed client sends nothing to wait for, so this case is settled by its exit status alone:
  // a normal exit with code 70, not death by a signal.
  if (strFault == "crash") {
    int status = 0;
    ASSERT_EQ(waitpid(m_client.Pid(), &status, 0), m_client.Pid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 70);
    return;
  }
  // Whatever was to come has come once the transcript shows it went out (or was withheld).
  ASSERT_TRUE(WaitUntil([&] {
    // Notes count as well as answers, because a withheld answer leaves a note instead of an "out"
    // line. With nExpected 0 this holds at once, and the pause below is what gives an unwanted
    // answer time to show up.
    return TranscriptLines("out").size() + TranscriptLines("note").size() >= GetParam().nExpected &&
           g_got.size() >= GetParam().nExpected;
  }));
  // The condition is never true, so this is a plain wait of 100 ms. A surplus answer arriving in
  // it makes the exact count below fail.
  WaitUntil([] { return false; }, std::chrono::milliseconds(100));
  ASSERT_EQ(g_got.size(), GetParam().nExpected);
  if (strFault == "errorText") {
    EXPECT_EQ(g_got[0].strText, "0;Error 3003");
  } else if (strFault == "forgedSender") {
    EXPECT_NE(g_got[0].nSenderPid, static_cast<DWORD>(m_client.Pid()));
  } else if (strFault == "forgedFirst") {
    // Another program's answer with the text, then the client's own.
    EXPECT_NE(g_got[0].nSenderPid, static_cast<DWORD>(m_client.Pid()));
    EXPECT_EQ(g_got[0].strText, "0;Error 3068");
    EXPECT_EQ(g_got[1].nSenderPid, static_cast<DWORD>(m_client.Pid()));
    EXPECT_NE(g_got[1].strText, "0;Error 3068");
  } else if (strFault == "neverAnswer") {
    EXPECT_EQ(TranscriptLines("note").at(0)["note"].asString(), "withheld");
  } else if (strFault == "inSend") {
    EXPECT_EQ(nDuringSend, 1u);  // it came before the send returned
    EXPECT_EQ(TranscriptLines("note").at(0)["note"].asString(), "answered inside the send");
  } else {
    // Left for Twice and Late, which differ from an ordinary answer only in number or time; the
    // count above has covered the number.
    EXPECT_EQ(g_got[0].nSenderPid, static_cast<DWORD>(m_client.Pid()));
  }
}

// ForgedFirst expects 2 because the forged answer comes in addition to the client's own, while
// ForgedSender expects 1 because it comes instead of it.
INSTANTIATE_TEST_SUITE_P(Cases,
                         ClientFaults,
                         ::testing::Values(FaultCase{"ErrorText", "errorText", "0;Error 3003", 1},
                                           FaultCase{"Twice", "twice", true, 2},
                                           FaultCase{"Late", "delayMs", 300, 1},
                                           FaultCase{"NeverAnswer", "neverAnswer", true, 0},
                                           FaultCase{"ForgedSender", "forgedSender", true, 1},
                                           FaultCase{"ForgedFirst", "forgedFirst", "0;Error 3068",
                                                     2},
                                           FaultCase{"Crash", "crash", true, 0},
                                           FaultCase{"InSend", "inSend", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fault with "times" holds for that many requests of its action; the later ones are answered.
TEST_F(ClientProcess, AFaultWithTimesHoldsOnlyForThatManyRequests) {
  Json::Value scenario(Json::objectValue);
  scenario["faults"]["9"]["neverAnswer"] = true;
  // The first request uses up the fault, so the second must get an ordinary answer.
  scenario["faults"]["9"]["times"] = 1;
  WriteScenario(scenario);
  MakePluginWindow();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  Send(9, Sender());
  // Waiting for the note makes sure that the fault was spent on the first request before the
  // second is sent.
  ASSERT_TRUE(WaitUntil([] { return TranscriptLines("note").size() >= 1; }));
  Send(9, Sender());
  ASSERT_TRUE(WaitUntil([] { return !g_got.empty(); }));
  EXPECT_EQ(g_got[0].nAction, 9u);
  ASSERT_EQ(1u, TranscriptLines("note").size());
  EXPECT_EQ("withheld", TranscriptLines("note")[0]["note"].asString());
  EXPECT_EQ(2u, TranscriptLines("in").size());
}

// The request comes with the command line, before there is a window to answer to. The client has
// to hold the answer back and send it when the plug-in window appears.
TEST_F(ClientProcess, ARequestOnTheLaunchUrlIsAnsweredOnceThePluginIsThere) {
  ASSERT_TRUE(m_client.Start(m_install.strProgram,
                             {"--url=tovilaunch://win.launch?action=profile&uname=6%3b%3b&"}));
  // Gives the client 150 ms in which it could wrongly act; the window is made only afterwards.
  WaitUntil([] { return false; }, std::chrono::milliseconds(150));
  EXPECT_TRUE(g_got.empty());
  MakePluginWindow();
  ASSERT_TRUE(WaitUntil([] { return !g_got.empty(); }));
  EXPECT_EQ(g_got[0].nAction, 6u);
  EXPECT_EQ(TranscriptLines("in").at(0)["via"].asString(), "launch");
}

// A launch URL and the one member of the store that shows the client has acted on it.
struct LaunchActCase {
  const char* name;
  const char* szUrl;
  const char* szMember;  // of the store's "instant" once the client has acted
  const char* szValue;
};
std::ostream& operator<<(std::ostream& os, const LaunchActCase& c) {
  return os << c.name;
}

class ClientLaunchActs : public ClientProcess,
                         public ::testing::WithParamInterface<LaunchActCase> {};

// A join or a start has nothing to answer: the client acts on it with no plug-in there.
TEST_P(ClientLaunchActs, AtOnceWithoutAPlugin) {
  ASSERT_TRUE(m_client.Start(m_install.strProgram, {GetParam().szUrl}));
  const fs::path store = fs::path(jvxwin::PrefixPath("meetingclient")) / "meetings.json";
  std::string strGot;
  // The store may be absent or half written at the moment it is read, so a failed open or parse
  // only means another try. strGot keeps the last value seen for the failure message.
  EXPECT_TRUE(WaitUntil([&] {
    std::ifstream in(store);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string strErrors;
    if (!in || !Json::parseFromStream(builder, in, &root, &strErrors)) {
      return false;
    }
    strGot = root["instant"][GetParam().szMember].asString();
    return strGot == GetParam().szValue;
  })) << strGot;
  // Having acted, the client must not have sent an answer.
  EXPECT_TRUE(TranscriptLines("out").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    ClientLaunchActs,
    ::testing::Values(
        LaunchActCase{"Start", "--url=tovilaunch://win.launch?action=start&launchtype=groupVideo&",
                      "launchType", "groupVideo"},
        LaunchActCase{"Join", "--url=tovilaunch://win.launch?action=join&confno=8150000042&",
                      "number", "8150000042"}),
    [](const auto& info) { return std::string(info.param.name); });

// The option as it stands on a command line. Tests that need the bare URL cut off the six
// characters of "--url=".
constexpr char kProfileUrl[] = "--url=tovilaunch://win.launch?action=profile&uname=6%3b%3b&";

// The requests that reached a client by a launch URL, whether its own or one handed over; the
// "forwarded" member tells the two apart.
std::vector<Json::Value> LaunchLines() {
  std::vector<Json::Value> out;
  for (const Json::Value& line : TranscriptLines("in")) {
    if (line["via"].asString() == "launch") {
      out.push_back(line);
    }
  }
  return out;
}

TEST_F(ClientProcess, ASecondStartHandsItsLaunchUrlToTheRunningClient) {
  MakePluginWindow();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  // A second process beside m_client. It is launched without expecting it to become ready, and
  // Await then reports how it ended.
  CClientProcess second;
  ASSERT_TRUE(second.Launch(m_install.strProgram, {kProfileUrl}));
  const CClientOutcome outcome = second.Await();
  EXPECT_FALSE(outcome.bReady);
  EXPECT_EQ(outcome.nExitCode, kExitHandedOver);
  EXPECT_EQ(outcome.strLine, "handed over " + jvxwin::HandleToDecimal(m_client.Window()));

  // Answered by the running client, exactly as a launch URL of its own command line.
  ASSERT_TRUE(WaitUntil([] { return !g_got.empty(); }));
  EXPECT_EQ(g_got[0].nAction, 6u);
  EXPECT_EQ(g_got[0].nSenderPid, static_cast<DWORD>(m_client.Pid()));
  EXPECT_NE(g_got[0].strText.find("\"proto\""), std::string::npos);
  const auto in = LaunchLines();
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0]["text"].asString(), std::string(kProfileUrl).substr(6));
  // The process id is that of the running client: it took the request over, and the second process
  // did not act on it itself.
  EXPECT_EQ(in[0]["pid"].asInt(), m_client.Pid());
  EXPECT_TRUE(in[0]["forwarded"].asBool());
  ASSERT_TRUE(WaitUntil([] { return TranscriptLines("out").size() == 1; }));
  EXPECT_TRUE(TranscriptLines("out")[0]["forwarded"].asBool());
  EXPECT_TRUE(IsWindow(m_client.Window()));
}

// With no URL there is nothing to pass on, yet the second start still ends with the hand-over
// code. The empty transcript shows that the running client recorded no request for it.
TEST_F(ClientProcess, ASecondStartWithoutUrlEndsAndLeavesTheClientAlone) {
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  CClientProcess second;
  ASSERT_TRUE(second.Launch(m_install.strProgram));
  const CClientOutcome outcome = second.Await();
  EXPECT_FALSE(outcome.bReady);
  EXPECT_EQ(outcome.nExitCode, kExitHandedOver);
  EXPECT_TRUE(ReadTranscript().empty());
  EXPECT_TRUE(IsWindow(m_client.Window()));
  EXPECT_EQ(FindWindowW(kHostWindowClass, nullptr), m_client.Window());
}

TEST_F(ClientProcess, AHandOverFromAnotherProgramIsRefused) {
  MakePluginWindow();
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  // The same bytes at another path are another program.
  const fs::path copy = prefix() / "elsewhere" / "Tovi.exe";
  // The copy goes outside the installation folder but stays under the prefix, so it meets the same
  // desktop and the same lock.
  fs::create_directories(copy.parent_path());
  fs::copy_file(m_install.strProgram, copy);
  fs::permissions(copy, fs::perms::owner_all);
  // Neither side takes the other for its own: the copy hands its URL to no window it does not
  // recognise, and gives up once the lock's holder never shows a window of its program.
  CClientProcess impostor;
  ASSERT_TRUE(impostor.Launch(copy.string(), {kProfileUrl}));
  const CClientOutcome outcome = impostor.Await();
  EXPECT_EQ(outcome.nExitCode, kExitNoClient);

  // A sender that is no client program is refused by the client.
  std::string strUrl = std::string(kProfileUrl).substr(6);
  strUrl.push_back('\0');
  COPYDATASTRUCT cds{kHandOverLaunch, static_cast<DWORD>(strUrl.size()), strUrl.data()};
  // Sent from the test process itself, with the right action and a well-formed URL, so only the
  // sender can be the reason for the refusal.
  EXPECT_EQ(SendMessageW(m_client.Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
            kHandOverRefused);

  const auto notes = TranscriptLines("note");
  // Exactly one note, from the message just sent: the impostor got as far as neither a hand-over
  // nor a refusal.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0]["note"].asString().find("refused"), std::string::npos) << notes[0];
  EXPECT_EQ(notes[0]["text"].asString(), "");  // nothing of the refused URL is kept
  // The note names the refused sender by its process id, here that of the test.
  EXPECT_NE(notes[0]["note"].asString().find(std::to_string(getpid())), std::string::npos);
  WaitUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(LaunchLines().empty());
  EXPECT_TRUE(g_got.empty());
}

TEST_F(ClientProcess, RacingStartsEndWithOneClientThatAnswersThemAll) {
  constexpr size_t kStarts = 4;
  CClientProcess starts[kStarts];
  // All four are launched before the first is awaited, so that they really compete for the lock.
  for (CClientProcess& start : starts) {
    ASSERT_TRUE(start.Launch(m_install.strProgram, {kProfileUrl}));
  }
  CClientOutcome outcomes[kStarts];
  for (size_t i = 0; i < kStarts; ++i) {
    outcomes[i] = starts[i].Await();
  }
  const CClientProcess* pClient = nullptr;
  size_t nHandedOver = 0;
  for (size_t i = 0; i < kStarts; ++i) {
    if (outcomes[i].bReady) {
      // pClient is still null when the first ready client is met, so a second one fails here.
      EXPECT_EQ(pClient, nullptr) << "a second client came up";
      pClient = &starts[i];
    } else if (outcomes[i].nExitCode == kExitHandedOver) {
      ++nHandedOver;
    }
  }
  ASSERT_NE(pClient, nullptr);
  EXPECT_EQ(nHandedOver, kStarts - 1);
  for (const CClientOutcome& outcome : outcomes) {
    if (!outcome.bReady) {
      EXPECT_EQ(outcome.strLine, "handed over " + jvxwin::HandleToDecimal(pClient->Window()));
    }
  }

  // Only now is there a window to answer to, so the requests of all four starts have been waiting
  // in the one client.
  MakePluginWindow();
  ASSERT_TRUE(WaitUntil([] { return g_got.size() >= kStarts; }));
  for (const CGot& got : g_got) {
    EXPECT_EQ(got.nAction, 6u);
    EXPECT_EQ(got.nSenderPid, static_cast<DWORD>(pClient->Pid()));
  }
  const auto in = LaunchLines();
  ASSERT_EQ(in.size(), kStarts);
  size_t nForwarded = 0;
  for (const Json::Value& line : in) {
    EXPECT_EQ(line["pid"].asInt(), pClient->Pid());
    nForwarded += line["forwarded"].asBool() ? 1 : 0;
  }
  EXPECT_EQ(nForwarded, kStarts - 1);
}

// Whatever a killed client leaves behind must neither keep the next one from starting nor be taken
// for a running client.
TEST_F(ClientProcess, AClientThatDiedLeavesTheDesktopToTheNextStart) {
  ASSERT_TRUE(m_client.Start(m_install.strProgram));
  const HWND hGone = m_client.Window();
  m_client.Stop();  // killed: no chance to clean up its lock or its window entry
  ASSERT_TRUE(m_client.Start(m_install.strProgram, {kProfileUrl}));
  EXPECT_NE(m_client.Window(), hGone);
  // The search by class has to find the new window and not an entry of the dead process.
  EXPECT_EQ(FindWindowW(kHostWindowClass, nullptr), m_client.Window());
  const auto in = LaunchLines();
  ASSERT_EQ(in.size(), 1u);
  // The new client took the URL from its own command line, so the member is missing altogether
  // rather than false.
  EXPECT_FALSE(in[0].isMember("forwarded"));
}

}  // namespace
}  // namespace toviclient
