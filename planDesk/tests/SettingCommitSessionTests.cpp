// The core's commit with the settings window shown: the real window, played by the driver, lies
// between the scheduler and the meeting client, which receives what the user chose; cancelling
// the window gives the commit up.

#include <dui/Automation.h>
#include <gtest/gtest.h>
#include <win/atl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "jvxtest/Layout.h"
#include "planDesk/planDesk.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/ToviScheduler.h"
#include "settings/DuiSettingWnd.h"

namespace commitsession {
namespace {

using namespace actiontest;
using DuiLib::Automation::CSession;

// Fixture for a whole commit: a scheduler with meeting info already set, the real settings window
// installed, and the client's messages read back through Commits(). A test registers its driver
// before it calls Commit, because the window opens and ends inside that call; registered later,
// the driver would find no window to play.
class CommitSession : public ActionTest {
 protected:
  // A failed ASSERT here leaves SetUp at once. GoogleTest then skips the test body but still runs
  // TearDown, which therefore has to cope with a half-built fixture.
  void SetUp() override {
    ActionTest::SetUp();
    const std::filesystem::path package(KOPRC_PACKAGE);
    ASSERT_TRUE(m_pGlobal->LoadFromFolder(Wide(package.parent_path().string()), u"koprc.dll"));
    m_pGlobal->InitDuiResource();
    InstallDuiSettingWnd();
    ASSERT_EQ(S_OK, jvxwin::CComObject<CToviScheduler>::CreateInstance(&m_pScheduler));
    // As in ATL, CreateInstance hands the object out with no reference held. This AddRef takes the
    // one reference that TearDown releases; without it, the first balanced AddRef and Release
    // inside the scheduler's own calls would destroy the object.
    m_pScheduler->AddRef();
    ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(
                        nullptr,
                        jvxwin::CComBSTR(u"{\"duration\":\"30\",\"subject\":\"Design review\"}")));
  }
  void TearDown() override {
    // Null when SetUp stopped before the scheduler was created.
    if (m_pScheduler) {
      m_pScheduler->Release();
    }
    // Both hooks are set through free functions, so they outlive the fixture object unless cleared
    // here.
    SetSettingWndFactory(nullptr);
    SetSettingChangedFunc(nullptr);
    ActionTest::TearDown();
  }
  // Keeps the received messages that begin with "1;", in order of arrival. The search is anchored
  // at position 0, so "1;{...}" counts while "11;..." or "2;1;" does not.
  static std::vector<std::string> Commits() {
    std::vector<std::string> out;
    for (const auto& [n, strText] : Received()) {
      if (strText.rfind("1;", 0) == 0) {
        out.push_back(strText);
      }
    }
    return out;
  }

  // Owns one reference from SetUp to TearDown.
  jvxwin::CComObject<CToviScheduler>* m_pScheduler = nullptr;
};

TEST_F(CommitSession, TheOptionsChosenInTheWindowReachTheMeetingClient) {
  RunClient();
  bool bPicture = false;
  DuiLib::Automation::RegisterDriver(
      "DUIMainFrame", DuiLib::Automation::Script({
                          [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_hostvideoon")); },
                          [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_attendeevideoon")); },
                          [](CSession& s) { EXPECT_TRUE(s.Click("btn_more")); },
                          [](CSession& s) {
                            // The revealed options are placed by the deferred relayout: until
                            // it ran the check box is covered and the click is refused.
                            bool bChecked = s.Check("chk_muteuponentry", true);
                            // The first try plus up to 250 more at 20 ms each gives the relayout
                            // about five seconds before the step fails.
                            for (int i = 0; i < 250 && !bChecked; ++i) {
                              s.Wait(20);
                              bChecked = s.Check("chk_muteuponentry", true);
                            }
                            EXPECT_TRUE(bChecked);
                          },
                          [&](CSession& s) {
                            s.Wait(50);  // the deferred relayout
                            bPicture =
                                DuiLib::Automation::SavePicture(s.GetHWND(), "settings-session");
                            EXPECT_LAYOUT(s.GetHWND());
                            s.MarkActed();
                          },
                          [](CSession& s) { EXPECT_TRUE(s.Click("btn_continue")); },
                      }));
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, SHOW_SETTING_ANYWAY));
  EXPECT_TRUE(bPicture);
  const std::vector<std::string> vecCommits = Commits();
  // Fatal on purpose: the lines below index element 0. It also catches a commit that is sent
  // twice.
  ASSERT_EQ(vecCommits.size(), 1u);
  // The payload starts at the first brace; whatever precedes it, the "1;" included, is cut off
  // before parsing.
  const size_t nJson = vecCommits[0].find('{');
  ASSERT_NE(nJson, std::string::npos) << vecCommits[0];
  Json::Value payload;
  ASSERT_TRUE(ParseJsonText(vecCommits[0].substr(nJson), payload)) << vecCommits[0];
  const Json::Value& setting = payload["setting"];
  EXPECT_TRUE(setting["muteOnEntry"].asBool()) << vecCommits[0];
  EXPECT_TRUE(setting["enableHostVideo"].asBool());
  EXPECT_TRUE(setting["enableParticipantsVideo"].asBool());
  // A picture that was never written leaves the stream unopened and the text empty, so the search
  // for the button's name fails as well.
  std::ifstream in(jvxwin::PrefixPath("run/pictures") + "/settings-session.svg");
  const std::string strSvg((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(strSvg.find("btn_continue"), std::string::npos);
}

// An option is selected before the cancel, so there is a choice to discard. The caller sees
// E_ABORT and no message starting with "1;" goes out.
TEST_F(CommitSession, CancellingTheWindowGivesTheCommitUp) {
  RunClient();
  DuiLib::Automation::RegisterDriver(
      "DUIMainFrame", DuiLib::Automation::Script({
                          [](CSession& s) { EXPECT_TRUE(s.Select("radiobtn_hostvideoon")); },
                          [](CSession& s) { EXPECT_TRUE(s.Click("btn_cancel")); },
                      }));
  EXPECT_EQ(E_ABORT, m_pScheduler->Commit(0, SHOW_SETTING_ANYWAY));
  EXPECT_TRUE(Commits().empty());
}

}  // namespace
}  // namespace commitsession
