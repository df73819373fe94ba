// The demo's roads (scripts/demo.d) as a person runs them: every stage on a desktop of its own
// through this build's programs, then the page of their pictures, each of which must exist and
// be an SVG document. A failing stage stops the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "jvxtest/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RoadsRun {
  int nExit = -1;
  std::string strOut;
};

// Runs scripts/demo.d/roads.sh with its output in a file; strStages names another stage folder.
RoadsRun RunRoads(const fs::path& dir, const std::string& strStages = std::string()) {
  const fs::path output = dir / "roads.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::string strBash = "/bin/bash";
  std::string strScript = std::string(DEMO_SOURCE_DIR) + "/scripts/demo.d/roads.sh";
  std::string strBuild = DEMO_BUILD_DIR;
  std::string strPrefix = (dir / "prefix").string();
  std::string strPage = (dir / "demo" / "index.html").string();
  char* argv[] = {strBash.data(),   strScript.data(), strBuild.data(),
                  strPrefix.data(), strPage.data(),   nullptr};
  std::vector<std::string> vecEnv;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("JVX_PREFIX=", 0) != 0 && s.rfind("JVX_DEMO_STAGES=", 0) != 0) {
      vecEnv.push_back(s);
    }
  }
  if (!strStages.empty()) {
    vecEnv.push_back("JVX_DEMO_STAGES=" + strStages);
  }
  std::vector<char*> envp;
  for (std::string& s : vecEnv) {
    envp.push_back(s.data());
  }
  envp.push_back(nullptr);
  RoadsRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, strBash.c_str(), &fa, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream in(output);
  run.strOut.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DemoRoads, EveryRoadRunsAndThePageShowsEachPictureAsSvg) {
  jvxtest::TempDir dir("demo-roads");
  const RoadsRun run = RunRoads(dir.path());
  ASSERT_EQ(0, run.nExit) << run.strOut;
  const std::string strPage = ReadText(dir.path() / "demo" / "index.html");
  ASSERT_FALSE(strPage.empty()) << run.strOut;

  // Every stage of scripts/demo.d ran and has its heading on the page, in order.
  std::vector<std::string> vecStages;
  for (const auto& entry :
       fs::directory_iterator(fs::path(DEMO_SOURCE_DIR) / "scripts" / "demo.d")) {
    const std::string strName = entry.path().filename().string();
    if (strName.size() > 3 && std::isdigit(static_cast<unsigned char>(strName[0])) &&
        entry.path().extension() == ".sh") {
      vecStages.push_back(entry.path().stem().string());
    }
  }
  std::sort(vecStages.begin(), vecStages.end());
  ASSERT_GE(vecStages.size(), 2u);
  size_t nAt = 0;
  for (const std::string& strStage : vecStages) {
    const size_t nHeading = strPage.find("<h2 id=\"" + strStage + "\">");
    ASSERT_NE(std::string::npos, nHeading) << strStage;
    EXPECT_LE(nAt, nHeading) << strStage << " is out of order";
    nAt = nHeading;
  }

  // Each picture the page names is beside it and is an SVG document.
  const std::regex img("<img src=\"([^\"]+)\"");
  std::set<std::string> setRoads;
  size_t nPictures = 0;
  for (std::sregex_iterator it(strPage.begin(), strPage.end(), img), end; it != end; ++it) {
    const std::string strSrc = (*it)[1].str();
    const fs::path picture = dir.path() / "demo" / strSrc;
    ASSERT_TRUE(fs::is_regular_file(picture)) << strSrc;
    tinyxml2::XMLDocument svg;
    ASSERT_EQ(tinyxml2::XML_SUCCESS, svg.LoadFile(picture.c_str())) << strSrc;
    ASSERT_NE(nullptr, svg.RootElement()) << strSrc;
    EXPECT_STREQ("svg", svg.RootElement()->Name()) << strSrc;
    setRoads.insert(strSrc.substr(0, strSrc.rfind('/')));
    ++nPictures;
  }
  // The roads through the mail client's windows and the launcher's window show them.
  for (const char* szRoad : {"pictures/10-schedule-from-calendar", "pictures/50-update-signed"}) {
    EXPECT_EQ(1u, setRoads.count(szRoad)) << szRoad << "\n" << strPage;
  }
  EXPECT_NE(std::string::npos,
            strPage.find("pictures/10-schedule-from-calendar/window-DUIMainFrame.svg"));
  EXPECT_NE(std::string::npos, strPage.find("pictures/50-update-signed/update-confirm.svg"));
  EXPECT_GT(nPictures, 0u);
}

TEST(DemoRoads, AFailingRoadStopsTheRunWithItsLastLines) {
  jvxtest::TempDir dir("demo-roads-fail");
  const fs::path stages = dir.path() / "stages";
  fs::create_directories(stages);
  std::ofstream(stages / "10-first.sh") << "# demo: the first road\necho the first road ran\n";
  std::ofstream(stages / "20-broken.sh")
      << "# demo: a road that fails\necho '   FAILED: the step broke'\nexit 1\n";
  std::ofstream(stages / "30-after.sh") << "# demo: a road after it\necho the third road ran\n";
  const RoadsRun run = RunRoads(dir.path(), stages.string());
  EXPECT_EQ(1, run.nExit) << run.strOut;
  EXPECT_NE(std::string::npos, run.strOut.find("the first road ran")) << run.strOut;
  EXPECT_NE(std::string::npos, run.strOut.find("FAILED: the step broke")) << run.strOut;
  EXPECT_NE(std::string::npos, run.strOut.find("the road \"20-broken\" failed")) << run.strOut;
  EXPECT_EQ(std::string::npos, run.strOut.find("the third road ran")) << run.strOut;
  EXPECT_FALSE(fs::exists(dir.path() / "demo" / "index.html"));
}

}  // namespace
