// The demo's roads (scripts/demo.d) as a person runs them: every stage on a desktop of its own
// through this build's programs, then the page with each road's story and its pictures, each of
// which must exist and be an SVG document. A failing stage stops the run. And scripts/demo's
// options and road names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "jvxtest/Dpi.h"
#include "jvxtest/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RoadsRun {
  int nExit = -1;
  std::string strOut;
};

// Runs bash with ARGS, its output (both streams) in a file of DIR, the environment as this
// program's without JVX_PREFIX and the demo's variables, plus vecAdd.
RoadsRun RunBash(const fs::path& dir,
                 std::vector<std::string> vecArgs,
                 const std::vector<std::string>& vecAdd = {}) {
  const fs::path output = dir / "run.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::string strBash = "/bin/bash";
  std::vector<char*> argv = {strBash.data()};
  for (std::string& s : vecArgs) {
    argv.push_back(s.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> vecEnv;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("JVX_PREFIX=", 0) != 0 && s.rfind("JVX_DEMO_", 0) != 0) {
      vecEnv.push_back(s);
    }
  }
  vecEnv.insert(vecEnv.end(), vecAdd.begin(), vecAdd.end());
  std::vector<char*> envp;
  for (std::string& s : vecEnv) {
    envp.push_back(s.data());
  }
  envp.push_back(nullptr);
  RoadsRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, strBash.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  std::ifstream in(output);
  run.strOut.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

// Runs scripts/demo.d/roads.sh on DIR's prefix and page; strStages names another stage folder,
// strDpi the desktops' dpi.
RoadsRun RunRoads(const fs::path& dir,
                  const std::string& strStages = std::string(),
                  const std::string& strDpi = std::string()) {
  std::vector<std::string> vecAdd;
  if (!strStages.empty()) {
    vecAdd.push_back("JVX_DEMO_STAGES=" + strStages);
  }
  if (!strDpi.empty()) {
    vecAdd.push_back("JVX_DEMO_DPI=" + strDpi);
  }
  return RunBash(dir,
                 {std::string(DEMO_SOURCE_DIR) + "/scripts/demo.d/roads.sh", DEMO_BUILD_DIR,
                  (dir / "prefix").string(), (dir / "demo" / "index.html").string()},
                 vecAdd);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stages of scripts/demo.d, by file name without ".sh", in order.
std::vector<std::string> DemoStages() {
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
  return vecStages;
}

// A stage's title: its "# demo: " line.
std::string StageTitle(const std::string& strStage) {
  std::ifstream in(fs::path(DEMO_SOURCE_DIR) / "scripts" / "demo.d" / (strStage + ".sh"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# demo: ", 0) == 0) {
      return line.substr(8);
    }
  }
  return std::string();
}

// The page's section of one road.
std::string Section(const std::string& strPage, const std::string& strStage) {
  const size_t nAt = strPage.find("<section id=\"" + strStage + "\">");
  if (nAt == std::string::npos) {
    return std::string();
  }
  return strPage.substr(nAt, strPage.find("</section>", nAt) - nAt);
}

// The processes that run on a desktop under DIR: started with JVX_PREFIX inside it.
std::vector<std::string> ProcessesUnder(const fs::path& dir) {
  std::vector<std::string> vec;
  const std::string strWant = "JVX_PREFIX=" + dir.string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string strPid = entry.path().filename().string();
    if (!std::all_of(strPid.begin(), strPid.end(),
                     [](unsigned char c) { return std::isdigit(c); })) {
      continue;
    }
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    for (std::string var; std::getline(in, var, '\0');) {
      if (var.rfind(strWant, 0) == 0) {
        vec.push_back(strPid + " " + fs::path(var.substr(11)).filename().string());
      }
    }
  }
  return vec;
}

size_t Count(const std::string& strText, const std::string& strPart) {
  size_t n = 0;
  for (size_t at = strText.find(strPart); at != std::string::npos;
       at = strText.find(strPart, at + strPart.size())) {
    ++n;
  }
  return n;
}

// At the desktop's own 96 dpi and at 150 %, where every window is drawn half as large again.
class DemoRoadsAtDpi : public ::testing::TestWithParam<int> {};

TEST_P(DemoRoadsAtDpi, EveryRoadRunsAndThePageShowsEachPictureAsSvg) {
  jvxtest::TempDir dir("demo-roads");
  const RoadsRun run = RunRoads(dir.path(), std::string(),
                                GetParam() == 96 ? std::string() : std::to_string(GetParam()));
  ASSERT_EQ(0, run.nExit) << run.strOut;
  const std::string strPage = ReadText(dir.path() / "demo" / "index.html");
  ASSERT_FALSE(strPage.empty()) << run.strOut;
  const fs::path prefix = dir.path() / "prefix";

  // Every process a road started ended with its road.
  EXPECT_EQ(std::vector<std::string>{}, ProcessesUnder(prefix));

  // Every stage of scripts/demo.d ran and has its heading on the page, in order.
  const std::vector<std::string> vecStages = DemoStages();
  ASSERT_GE(vecStages.size(), 2u);
  size_t nAt = 0;
  for (const std::string& strStage : vecStages) {
    const size_t nHeading = strPage.find("<section id=\"" + strStage + "\">");
    ASSERT_NE(std::string::npos, nHeading) << strStage;
    EXPECT_LE(nAt, nHeading) << strStage << " is out of order";
    nAt = nHeading;
  }
  EXPECT_NE(std::string::npos, strPage.find("A road is one thing a user does with the product"));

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
    // A window's picture passed the layout check: its report beside it is empty.
    fs::path report = picture;
    report.replace_extension(".layout.txt");
    if (fs::exists(report)) {
      EXPECT_EQ("", ReadText(report)) << strSrc;
    }
    setRoads.insert(strSrc.substr(0, strSrc.rfind('/')));
    ++nPictures;
  }
  EXPECT_GT(nPictures, 0u);
  for (const char* szRoad : {"pictures/10-schedule-from-calendar", "pictures/50-update-signed"}) {
    EXPECT_EQ(1u, setRoads.count(szRoad)) << szRoad << "\n" << strPage;
  }

  // Windows are named by their part in the road, the class in parentheses at most: on the page
  // and in the terminal, where ribbon commands go by their labels too.
  EXPECT_EQ(std::string::npos, strPage.find("<b>window</b> a window")) << strPage;
  EXPECT_EQ(std::string::npos, run.strOut.find("event window ")) << run.strOut;
  const std::regex bare(
      "(^|[^(A-Za-z_])(DUIMainFrame|CDuiWarningWithNotShowAgain|#32770/300|DuiUpdateConfirm|"
      "tvExp[A-Za-z0-9]*|tvApt[A-Za-z0-9]*|btn_[a-z]+|chk_[a-z]+|radiobtn_[a-z]+)");
  std::smatch m;
  EXPECT_FALSE(std::regex_search(run.strOut, m, bare)) << m.str(0) << "\nin\n" << run.strOut;
  EXPECT_EQ(std::string::npos, run.strOut.find("(no label)")) << run.strOut;
  // The meeting client's stored records are summed up on the terminal, whole in the transcripts;
  // the page's paths are the desktop's, not the run's folders.
  EXPECT_EQ(std::string::npos, run.strOut.find("\"setting\" :")) << run.strOut;
  // What a road printed step by step is beside the page; the terminal has its story.
  const std::string strSteps40 = ReadText(dir.path() / "demo" / "steps" / "40-change-settings.txt");
  EXPECT_NE(std::string::npos,
            strSteps40.find("the update changed its settings: enableHostVideo false -> true"))
      << strSteps40;
  EXPECT_EQ(std::string::npos,
            run.strOut.find("the update changed its settings: enableHostVideo false -> true"))
      << run.strOut;
  EXPECT_EQ(std::string::npos, strPage.find(prefix.string())) << strPage;

  // No picture was saved over another, and no road left a window to the driver's fallback.
  for (const std::string& strStage : vecStages) {
    std::set<std::string> setSaved;
    std::ifstream out(prefix / strStage / "road.out");
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("picture ", 0) == 0) {
        EXPECT_TRUE(setSaved.insert(line).second) << strStage << ": " << line;
      }
    }
    for (const char* szFile : {"road.out", "road.log"}) {
      const std::string strText = ReadText(prefix / strStage / szFile);
      EXPECT_EQ(std::string::npos, strText.find("the driver has nothing more to do"))
          << strStage << "/" << szFile;
      EXPECT_EQ(std::string::npos, strText.find(": no driver: ")) << strStage << "/" << szFile;
    }
  }

  // Each road's story tells what the road checked.
  std::smatch got;
  const std::string str10 = Section(strPage, "10-schedule-from-calendar");
  ASSERT_TRUE(std::regex_search(
      str10, got, std::regex("&quot;Quarterly planning review&quot; is meeting ([0-9]{10})")))
      << str10;
  EXPECT_NE(std::string::npos, str10.find("delete meeting " + got[1].str())) << str10;
  EXPECT_NE(std::string::npos, str10.find("href=\"transcripts/10-schedule-from-calendar.txt\""));
  EXPECT_NE(std::string::npos,
            ReadText(dir.path() / "demo" / "transcripts" / "10-schedule-from-calendar.txt")
                .find("request commit"));

  const std::string str30 = Section(strPage, "30-instant-meetings");
  ASSERT_TRUE(std::regex_search(str30, got,
                                std::regex("both instant meetings: ([0-9]+) \\(video, started by "
                                           "command line\\) and ([0-9]+) \\(screen sharing, "
                                           "started over the channel\\)")))
      << str30;
  EXPECT_NE(got[1].str(), got[2].str());

  const std::string str40 = Section(strPage, "40-change-settings");
  for (const char* szPicture :
       {"window-DUIMainFrame.svg", "window-DUIMainFrame-2.svg", "settings-changed.svg"}) {
    EXPECT_NE(std::string::npos,
              str40.find("pictures/40-change-settings/" + std::string(szPicture)))
        << szPicture << "\n"
        << str40;
  }
  ASSERT_TRUE(std::regex_search(str40, got, std::regex("&quot;Passcode: ([0-9]+)&quot;"))) << str40;
  // The settings window pictured after the user's clicks shows the passcode checked, with its code.
  const std::string strChanged =
      ReadText(dir.path() / "demo" / "pictures" / "40-change-settings" / "settings-changed.svg");
  EXPECT_NE(std::string::npos, strChanged.find("EditUI edit_pwd")) << strChanged;
  EXPECT_NE(std::string::npos, strChanged.find(">" + got[1].str() + "<")) << strChanged;
  EXPECT_EQ(std::string::npos, ReadText(dir.path() / "demo" / "pictures" / "40-change-settings" /
                                        "window-DUIMainFrame-2.svg")
                                   .find("EditUI edit_pwd"));
  // The roads ran at the dpi: the settings window's 560-wide skin is drawn at it.
  tinyxml2::XMLDocument settings;
  ASSERT_EQ(tinyxml2::XML_SUCCESS,
            settings.LoadFile((dir.path() / "demo" / "pictures" / "40-change-settings" /
                               "window-DUIMainFrame.svg")
                                  .c_str()));
  EXPECT_EQ(560 * GetParam() / 96, settings.RootElement()->IntAttribute("width"));

  const std::string str55 = Section(strPage, "55-update-unsigned");
  const std::string strRefusal = "The update package could not be verified";
  EXPECT_EQ(1u, Count(str55, strRefusal)) << str55;
  EXPECT_EQ(1u, Count(ReadText(prefix / "55-update-unsigned" / "run" / "duidriver.log"),
                      "\"kind\":\"messagebox\""));
  EXPECT_NE(std::string::npos, str55.find("It deletes the package")) << str55;
  // The refusal's message box is pictured where the road met it: after the update window opened,
  // at its step.
  // (The update window as it opens is the signed road's again: a line that links it.)
  const size_t nConfirm = str55.find("pictures/55-update-unsigned/update-confirm.svg\"");
  const size_t nBox = str55.find("<img src=\"pictures/55-update-unsigned/messagebox-1.svg\"");
  ASSERT_NE(std::string::npos, nBox) << str55;
  EXPECT_LT(nConfirm, nBox) << str55;
  const std::string strBox = str55.substr(nBox, str55.find("</figure>", nBox) - nBox);
  EXPECT_NE(std::string::npos, strBox.find("the update check: the launcher's message box"))
      << strBox;
  // The update window after the refusal is seen again after the message box, and shown there.
  EXPECT_NE(std::string::npos, str55.find("the update window after the refusal, before Later"))
      << str55;
  EXPECT_LT(nBox, str55.find("<img src=\"pictures/55-update-unsigned/update-refused.svg\""))
      << str55;
  for (const auto& entry : fs::recursive_directory_iterator(prefix / "55-update-unsigned")) {
    EXPECT_NE(".msi", entry.path().extension().string()) << entry.path();
  }

  // A story states what its road found: where the request's picture frames the add-in's bookmark
  // is where the story says its frame starts.
  const std::string str20 = Section(strPage, "20-schedule-audio-conference");
  ASSERT_TRUE(std::regex_search(
      str20, got,
      std::regex("frame starts (at the body's first character|after the body's first ([0-9]+) "
                 "characters)")))
      << str20;
  const std::string strSaidStart = got[2].matched ? got[2].str() : "0";
  std::smatch pictured;
  bool bFramed = false;
  for (const auto& entry :
       fs::directory_iterator(dir.path() / "demo" / "pictures" / "20-schedule-audio-conference")) {
    const std::string strSvg = ReadText(entry.path());
    if (entry.path().filename().string().rfind("inspector-", 0) == 0 &&
        std::regex_search(
            strSvg, pictured,
            std::regex("data-name=\"VerAvBookmark_[^\"]*\" data-start=\"([0-9]+)\""))) {
      EXPECT_EQ(strSaidStart, pictured[1].str()) << entry.path() << "\n" << str20;
      bFramed = true;
    }
  }
  EXPECT_TRUE(bFramed) << "no picture of road 20 frames the bookmark";
  // Every fact a story names was checked by its road; every picture the terminal names is on the
  // page; the page and the terminal say the dpi.
  EXPECT_FALSE(std::regex_search(strPage, got, std::regex("\\{[a-z0-9_]+\\}"))) << got.str(0);
  const std::regex named("\\(([A-Za-z0-9_-]+\\.svg)\\)");
  for (std::sregex_iterator it(run.strOut.begin(), run.strOut.end(), named), end; it != end; ++it) {
    EXPECT_NE(std::string::npos, strPage.find("/" + (*it)[1].str() + "\""))
        << (*it)[1].str() << " is named on the terminal, not on the page";
  }
  const std::string strDpi = "ran at " + std::to_string(GetParam()) + " dpi";
  EXPECT_NE(std::string::npos, strPage.find(strDpi)) << strPage;
  EXPECT_NE(std::string::npos, run.strOut.find("runs at " + std::to_string(GetParam()) + " dpi"))
      << run.strOut;

  const std::string str60 = Section(strPage, "60-sip-link");
  EXPECT_TRUE(std::regex_search(str60, std::regex("Lync was started with: &quot;the desktop's "
                                                  "[^&]*\\\\lync.exe&quot;  "
                                                  "&quot;sip:alice@example.com&quot;")))
      << str60;

  const std::string str70 = Section(strPage, "70-install-remove");
  const size_t nInstall = str70.find("GreenInstallOutlookPlugin(&quot;");
  const size_t nRemove = str70.find("GreenUninstallOutlookPlugin(&quot;");
  ASSERT_NE(std::string::npos, nInstall) << str70;
  EXPECT_LT(nInstall, nRemove) << str70;
}

INSTANTIATE_TEST_SUITE_P(Dpi, DemoRoadsAtDpi, ::testing::Values(96, 144), jvxtest::DpiName());

// A dpi that is none stops the run before any road, with a reason.
TEST(DemoRoads, ADpiThatIsNoneStopsTheRunBeforeAnyRoad) {
  for (const char* szDpi : {"abc", "0", "1000", "12x", "-96"}) {
    SCOPED_TRACE(szDpi);
    jvxtest::TempDir dir("demo-roads-dpi");
    const RoadsRun run = RunRoads(dir.path(), std::string(), szDpi);
    EXPECT_EQ(2, run.nExit) << run.strOut;
    EXPECT_NE(std::string::npos, run.strOut.find("is no dpi from 48 to 960")) << run.strOut;
    EXPECT_EQ(std::string::npos, run.strOut.find("== road: ")) << run.strOut;
    EXPECT_FALSE(fs::exists(dir.path() / "demo" / "index.html"));
  }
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
  EXPECT_NE(std::string::npos,
            ReadText(dir.path() / "demo" / "steps" / "10-first.txt").find("the first road ran"));
  EXPECT_NE(std::string::npos, run.strOut.find("FAILED: the step broke")) << run.strOut;
  EXPECT_NE(std::string::npos, run.strOut.find("the road \"20-broken\" failed")) << run.strOut;
  EXPECT_EQ(std::string::npos, run.strOut.find("the third road ran")) << run.strOut;
  EXPECT_FALSE(fs::exists(dir.path() / "demo" / "index.html"));
}

struct DemoCommandCase {
  const char* name;
  std::vector<std::string> vecArgs;
  int nExit;
  bool bLists;            // the output lists every road and the variables
  const char* szRoadRun;  // a road that ran, its page written; null: none
};
std::ostream& operator<<(std::ostream& os, const DemoCommandCase& c) {
  return os << c.name;
}

class DemoCommand : public ::testing::TestWithParam<DemoCommandCase> {};

// scripts/demo's options and road names: --help and a wrong word list the roads and build
// nothing; a road named runs alone, its page written.
TEST_P(DemoCommand, ListsRunsOrRefusesAndBuildsOnlyWhenItRuns) {
  jvxtest::TempDir dir("demo-command");
  // A cmake or ninja called leaves its mark: nothing here may build.
  const fs::path tools = dir.path() / "tools";
  fs::create_directories(tools);
  for (const char* szTool : {"cmake", "ninja"}) {
    std::ofstream(tools / szTool) << "#!/bin/sh\necho \"$0 $*\" >>'"
                                  << (dir.path() / "built").string() << "'\nexit 1\n";
    fs::permissions(tools / szTool, fs::perms::owner_all);
  }
  std::vector<std::string> vecArgs = {std::string(DEMO_SOURCE_DIR) + "/scripts/demo"};
  vecArgs.insert(vecArgs.end(), GetParam().vecArgs.begin(), GetParam().vecArgs.end());
  const char* szPath = std::getenv("PATH");
  std::vector<std::string> vecEnv = {
      "PATH=" + tools.string() + ":" + (szPath ? szPath : "/usr/bin:/bin"),
      std::string("JVX_DEMO_BUILD_DIR=") + DEMO_BUILD_DIR, "JVX_DEMO_NO_DEPS=1",
      "JVX_DEMO_OUT=" + (dir.path() / "page").string()};
  // A road runs on this build as it is; the other cases would build if they went on.
  if (GetParam().szRoadRun) {
    vecEnv.push_back("JVX_DEMO_NO_BUILD=1");
  }
  const RoadsRun run = RunBash(dir.path(), vecArgs, vecEnv);
  EXPECT_EQ(GetParam().nExit, run.nExit) << run.strOut;
  EXPECT_FALSE(fs::exists(dir.path() / "built")) << ReadText(dir.path() / "built");
  if (GetParam().bLists) {
    for (const std::string& strStage : DemoStages()) {
      const std::string strNumber = strStage.substr(0, strStage.find('-'));
      EXPECT_TRUE(std::regex_search(
          run.strOut,
          std::regex("\n  " + strNumber + " +" + strStage + " +" +
                     std::regex_replace(StageTitle(strStage), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                        R"(\$&)") +
                     "\n")))
          << strStage << "\n"
          << run.strOut;
    }
    for (const char* szWant :
         {"JVX_DEMO_BUILD_DIR", "JVX_DEMO_DPI", "JVX_DEMO_JOBS", "JVX_DEMO_KEEP",
          "JVX_DEMO_NO_DEPS", "JVX_DEMO_NO_BUILD", "demo/index.html", "~/.cache/jvx-demo"}) {
      EXPECT_NE(std::string::npos, run.strOut.find(szWant)) << szWant << "\n" << run.strOut;
    }
    EXPECT_EQ(std::string::npos, run.strOut.find("== road: ")) << run.strOut;
  }
  const std::string strPage = ReadText(dir.path() / "page" / "index.html");
  if (GetParam().szRoadRun) {
    EXPECT_NE(std::string::npos,
              run.strOut.find("== road: " + StageTitle(GetParam().szRoadRun) + "\n"))
        << run.strOut;
    EXPECT_NE(std::string::npos, Section(strPage, GetParam().szRoadRun).find("<h2>"));
    EXPECT_EQ(1u, Count(strPage, "<section id=")) << strPage;
  } else {
    EXPECT_TRUE(strPage.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    DemoCommand,
    ::testing::Values(
        DemoCommandCase{"Help", {"--help"}, 0, true, nullptr},
        DemoCommandCase{"ShortHelp", {"-h"}, 0, true, nullptr},
        DemoCommandCase{"AnOptionItDoesNotHave", {"--fast"}, 2, true, nullptr},
        DemoCommandCase{"ARoadItDoesNotHave", {"99-nowhere"}, 2, true, nullptr},
        DemoCommandCase{"AGoodAndABadRoad", {"70", "nowhere"}, 2, true, nullptr},
        DemoCommandCase{"AWindowlessRoadByNumber", {"70"}, 0, false, "70-install-remove"},
        DemoCommandCase{"AWindowlessRoadByName", {"sip-link"}, 0, false, "60-sip-link"}),
    [](const auto& info) { return std::string(info.param.name); });

// The demo's end clears its own desktops' memory and no other run's, also one whose file
// naming its prefix cannot be read, as when that run removes it while the demo looks.
TEST(DemoRoads, ItsEndClearsItsDesktopsMemoryAndLeavesAnotherRunsEvenOneItCannotRead) {
  if (access("/dev/shm", W_OK | X_OK) != 0) {
    GTEST_SKIP() << "this machine has no /dev/shm to keep a desktop's memory in";
  }
  jvxtest::TempDir dir("demo-end-desktops");
  // Names of their own, so that no other run takes them for its desktop.
  const std::string strBase = "/dev/shm/jvx-desktop-" + std::to_string(getuid()) + "-demo-end-" +
                              dir.path().filename().string() + "-";
  const fs::path unreadable = strBase + "unreadable";
  const fs::path other = strBase + "other";
  const fs::path own = strBase + "own";
  struct Gone {
    std::vector<fs::path> vecDirs;
    ~Gone() {
      for (const fs::path& p : vecDirs) {
        std::error_code ec;
        fs::remove_all(p, ec);
      }
    }
  } gone{{unreadable, other, own}};
  fs::create_directories(unreadable);
  fs::create_directories(other);
  // There but unreadable: reading it fails, whoever reads.
  fs::create_symlink("/proc/self/mem", unreadable / "prefix");
  std::ofstream(other / "prefix") << (dir.path() / "someone-else").string() << "\n";
  // The road's desktop keeps its memory as a desktop does: a folder naming the road's prefix.
  const fs::path stages = dir.path() / "stages";
  fs::create_directories(stages);
  std::ofstream(stages / "10-memory.sh")
      << "# demo: a road whose desktop has a memory\nmkdir -p '" << own.string()
      << "'\nprintf '%s\\n' \"$JVX_PREFIX\" >'" << (own / "prefix").string() << "'\n";
  const char* szPath = std::getenv("PATH");
  const RoadsRun run = RunBash(
      dir.path(), {std::string(DEMO_SOURCE_DIR) + "/scripts/demo"},
      {"PATH=" + std::string(szPath ? szPath : "/usr/bin:/bin"),
       std::string("JVX_DEMO_BUILD_DIR=") + DEMO_BUILD_DIR, "JVX_DEMO_NO_DEPS=1",
       "JVX_DEMO_NO_BUILD=1", "JVX_DEMO_STAGES=" + stages.string(),
       "JVX_DEMO_OUT=" + (dir.path() / "page").string()});
  EXPECT_EQ(0, run.nExit) << run.strOut;
  EXPECT_NE(std::string::npos, run.strOut.find("== demo finished")) << run.strOut;
  EXPECT_NE(std::string::npos, run.strOut.find("== road: a road whose desktop has a memory"))
      << run.strOut;
  EXPECT_FALSE(fs::exists(own)) << run.strOut;
  EXPECT_TRUE(fs::exists(unreadable)) << run.strOut;
  EXPECT_TRUE(fs::exists(other / "prefix")) << run.strOut;
}

// A stage run by itself says how to run it.
TEST(DemoRoads, AStageRunAloneSaysHowToRunIt) {
  jvxtest::TempDir dir("demo-stage-alone");
  const RoadsRun run =
      RunBash(dir.path(), {std::string(DEMO_SOURCE_DIR) + "/scripts/demo.d/70-install-remove.sh"});
  EXPECT_EQ(2, run.nExit) << run.strOut;
  EXPECT_NE(std::string::npos, run.strOut.find("scripts/demo 70-install-remove")) << run.strOut;
  EXPECT_EQ(std::string::npos, run.strOut.find("unbound variable")) << run.strOut;
}

}  // namespace
