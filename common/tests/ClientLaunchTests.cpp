// Starting the installed client: the launch URL it receives, the launcher's form, what the
// debugger output is told (with the credentials masked), and each failure's result and lines.
#include <gtest/gtest.h>
#include <win/utf.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "DebugLines.h"
#include "common/ClientRequests.h"
#include "common/FileSignature.h"
#include "common/HostInfo.h"
#include "common/PluginImpHelper.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

namespace {

namespace fs = std::filesystem;
using namespace toviclient;
using namespace toviclient::testing;

constexpr char kLaunchHead[] =
    "[CPluginImpHelper::LaunchRXApp] To call API ShellExecuteA, program:";

class ClientLaunch : public jvxtest::PrefixTest {
 protected:
  void TearDown() override {
    if (!m_install.strProgram.empty()) {
      EndClientsStartedFrom(m_install.strProgram);
    }
    SetPluginProductType(0);
  }
  void Install(const std::string& strSigner = kTestSignerName) {
    m_install = InstallSignedClient({}, strSigner);
    ASSERT_TRUE(m_install.bOk);
  }
  // The launch lines of the started client's transcript.
  static std::vector<std::string> LaunchUrls() {
    std::vector<std::string> urls;
    for (const Json::Value& line : TranscriptLines("in")) {
      if (line["via"].asString() == "launch") {
        urls.push_back(line["text"].asString());
      }
    }
    return urls;
  }
  // The lines of LaunchRXApp and its signature check, in order.
  static std::vector<std::string> LaunchLines(const commontest::CDebugLines& lines) {
    std::vector<std::string> out;
    for (const std::string& s : lines.Lines()) {
      if (s.find("LaunchRXApp") != std::string::npos || s == "The tovi.exe check failed!") {
        out.push_back(s);
      }
    }
    return out;
  }
  // The program LaunchRXApp starts, as it names it.
  std::string Program() const {
    std::u16string strFolder;
    CPluginImpHelper().GetInstallPath(0, strFolder, false);
    return jvxwin::Utf16ToUtf8(strFolder) + "\\Tovi.exe";
  }

  CInstallResult m_install;
};

struct LaunchCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> params;
  bool bLauncherForm;
  bool bEncodeUname;
  std::string url;       // what the client receives; empty: no URL at all
  std::string cmdShown;  // the parameters as the debugger output shows them
};

std::ostream& operator<<(std::ostream& os, const LaunchCase& c) {
  return os << c.name;
}

class LaunchForms : public ClientLaunch, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchForms, TheClientGetsTheUrlAndTheOutputShowsItMasked) {
  const LaunchCase& c = GetParam();
  Install();
  CPluginImpHelper helper;
  for (const auto& [szName, szValue] : c.params) {
    ASSERT_TRUE(helper.SetParam(szName, szValue));
  }
  const std::string strProgram = Program();  // as found before the client runs
  commontest::CDebugLines lines;
  const int nResult =
      c.bLauncherForm ? helper.LaunchRXApp(0) : helper.LaunchRXApp(0, "", c.bEncodeUname);
  ASSERT_EQ(nResult, 0);
  EXPECT_EQ(helper.ActionCode(), 0);
  EXPECT_EQ(helper.GetParam("action") != nullptr, !c.params.empty());  // the list is kept
  ASSERT_TRUE(WaitUntil([] { return IsToviClientWindowPresent(); }));
  if (!c.url.empty()) {
    ASSERT_TRUE(WaitUntil([] { return !LaunchUrls().empty(); }));
  }
  EXPECT_EQ(LaunchUrls(),
            c.url.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.url});
  EXPECT_EQ(LaunchLines(lines),
            (std::vector<std::string>{kLaunchHead + strProgram + " cmd line:" + c.cmdShown,
                                      "[CPluginImpHelper::LaunchRXApp] success to lauch app"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    LaunchForms,
    ::testing::Values(
        LaunchCase{"LauncherEncodesEveryValue",
                   {{"action", "profile"}, {"uname", "6 ;\xc3\xa9"}, {"from", "a b"}},
                   true,
                   true,
                   "tovilaunch://win.launch?action=profile&uname=6%20%3b%c3%a9&from=a%20b&",
                   "  --url=tovilaunch://win.launch?action=profile&uname=6%20%3b%c3%a9&"
                   "from=a%20b&"},
        LaunchCase{"LauncherWithAnEmptyListGivesNoParameters", {}, true, true, "", ""},
        LaunchCase{"PlugInFormCanKeepUnameRaw",
                   {{"action", "schedule"}, {"uname", "4;8\xc3\xa9"}},
                   false,
                   false,
                   "tovilaunch://win.launch?action=schedule&uname=4;8\xc3\xa9&",
                   "  --url=tovilaunch://win.launch?action=schedule&uname=4;8\xc3\xa9&"},
        LaunchCase{"CredentialsReachTheClientButNotTheOutput",
                   {{"action", "join"},
                    {"confno", "815"},
                    {"pwd", "s3cret"},
                    {"tk", "t0ken"},
                    {"rtoken", "r3fresh"}},
                   true,
                   true,
                   "tovilaunch://win.launch?action=join&confno=815&pwd=s3cret&tk=t0ken&"
                   "rtoken=r3fresh&",
                   "  --url=tovilaunch://win.launch?action=join&confno=815&pwd=***&tk=***&"
                   "rtoken=***&"}),
    jvxtest::CaseName());

TEST_F(ClientLaunch, NoInstallFolder) {
  CPluginImpHelper helper;
  helper.SetParam("action", "profile");
  commontest::CDebugLines lines;
  EXPECT_EQ(helper.LaunchRXApp(0), 1);
  EXPECT_EQ(LaunchLines(lines), (std::vector<std::string>{"[CPluginImpHelper::LaunchRXApp] "
                                                          "Error, failed to get install paht"}));
  EXPECT_EQ(helper.ActionCode(), 5);  // nothing was started: the code stays
}

TEST_F(ClientLaunch, AProgramThatIsNoFile) {
  Install();
  const std::string strProgram = Program();
  fs::remove(m_install.strProgram);
  fs::create_directory(m_install.strProgram);  // still there for the file-set check
  CPluginImpHelper helper;
  commontest::CDebugLines lines;
  EXPECT_EQ(helper.LaunchRXApp(0), 2);
  EXPECT_EQ(LaunchLines(lines),
            (std::vector<std::string>{"[CPluginImpHelper::LaunchRXApp] path does not exist" +
                                      strProgram}));
}

TEST_F(ClientLaunch, ARefusedSignatureTellsTheUserAndStartsNothing) {
  Install("Elsewhere Software Ltd");
  CPluginImpHelper helper;
  helper.SetParam("action", "start");
  helper.SetParam("sid", "fakedsid");
  jvxwin::ClearMessageBoxHistory();
  commontest::CDebugLines lines;
  EXPECT_EQ(helper.LaunchRXApp(0), 4);
  EXPECT_EQ(LaunchLines(lines),
            (std::vector<std::string>{
                kLaunchHead + Program() +
                    " cmd line:  --url=tovilaunch://win.launch?action=start&sid=***&",
                "The tovi.exe check failed!"}));
  const auto boxes = jvxwin::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].vecButtons, std::vector<int>{IDOK});
  EXPECT_FALSE(IsToviClientWindowPresent());
  EXPECT_TRUE(LaunchUrls().empty());
}

// A program file that may not be run is told as a start that failed, not as a client that is not
// running: the caller's result says that reinstalling mends it.
TEST_F(ClientLaunch, AProgramThatCannotBeRunIsToldAsNotStarted) {
  Install();
  fs::permissions(m_install.strProgram, fs::perms::owner_read | fs::perms::owner_write);
  CPluginImpHelper helper;
  helper.SetParam("action", "profile");
  jvxwin::ClearMessageBoxHistory();
  EXPECT_EQ(helper.LaunchRXApp(0), 3);
  EXPECT_TRUE(jvxwin::MessageBoxHistory().empty());  // the caller tells it
  EXPECT_FALSE(IsToviClientWindowPresent());
  EXPECT_TRUE(LaunchUrls().empty());
  EXPECT_EQ(kClientCannotRun, SendProfileRequestToClient(u"6;;", 3));
  EXPECT_EQ(kClientCannotRun, JoinMeetingWithClient("815", 3));
}

// The swap a check by path falls for: the program is opened, its path then names a signed copy
// while the check runs, and the opened (patched) program again before the comparison.
struct CSwap {
  fs::path program;
  int nCalls = 0;
};
CSwap g_swap;

void SwapDuringCheck(bool bChecked) {
  ++g_swap.nCalls;
  const fs::path& p = g_swap.program;
  if (!bChecked) {
    fs::rename(p, p.string() + ".held");
    fs::rename(p.string() + ".signed", p);
  } else {
    fs::rename(p, p.string() + ".signed");
    fs::rename(p.string() + ".held", p);
  }
}

TEST_F(ClientLaunch, AProgramSwappedDuringTheCheckDoesNotStart) {
  Install();
  const fs::path program = m_install.strProgram;
  fs::copy_file(program, program.string() + ".signed");
  // The held program keeps the signature it had, which no longer matches its bytes.
  fs::copy_file(program.string() + ".p7s", program.string() + ".held.p7s");
  std::ofstream(program, std::ios::app | std::ios::binary) << "patched";
  ASSERT_FALSE(VerifyFileSignature(jvxwin::Utf8ToUtf16(program.string()).c_str(), nullptr));
  g_swap = CSwap{program, 0};
  SetSignatureCheckHookForTesting(&SwapDuringCheck);
  CPluginImpHelper helper;
  helper.SetParam("action", "profile");
  jvxwin::ClearMessageBoxHistory();
  const int nResult = helper.LaunchRXApp(0);
  SetSignatureCheckHookForTesting(nullptr);
  EXPECT_EQ(g_swap.nCalls, 2);
  EXPECT_EQ(nResult, 4);
  EXPECT_EQ(jvxwin::MessageBoxHistory().size(), 1u);
  EXPECT_FALSE(IsToviClientWindowPresent());
  EXPECT_TRUE(LaunchUrls().empty());
}

}  // namespace
