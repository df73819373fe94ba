// The file driver: scripts parsed or refused whole, windows played step by step, message boxes
// answered and every one of them written to the transcript.

#include <dui/FileDriver.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <win/prefix.h>

#include "TestWindow.h"
#include "jvxtest/Layout.h"
#include "jvxtest/Svg.h"

namespace duitest {
namespace {

using namespace DuiLib::Automation;
using FileDriverTest = DuiTest;

// Reads the transcript back as one JSON value per line, in the order written. A line that does not
// parse fails the test but is still added, so an index here stays the line's place in the file. A
// transcript that cannot be opened gives an empty list, which is why the tests assert the size
// before they index.
std::vector<Json::Value> TranscriptLines() {
  std::vector<Json::Value> lines;
  std::ifstream in(DriverTranscriptPath());
  std::string line;
  while (std::getline(in, line)) {
    Json::Value v;
    std::istringstream is(line);
    Json::CharReaderBuilder b;
    std::string errs;
    EXPECT_TRUE(Json::parseFromStream(b, is, &v, &errs)) << line;
    lines.push_back(v);
  }
  return lines;
}

// One script that must be refused. The name becomes the end of the test's name, so it has to be
// unique in the table and hold only letters, digits and underscores.
struct BadScript {
  const char* name;
  const char* json;
  // Compared as a substring, so the parser may word the rest of its message freely.
  const char* reason;  // a part of the error
};
// gtest prints a parameter through this operator; without it a failure would show the struct as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const BadScript& c) {
  return os << c.name;
}

// Each row breaks one rule of the format, from the outermost value inwards. The last row has a
// valid click step and a valid answer 7 before the bad "o$", so it catches a parser that fills the
// script while it is still reading.
const BadScript kBadScripts[] = {
    {"NotJson", "{\"windows\": ", "not JSON"},
    {"TopArray", "[1]", "not a JSON object"},
    {"WindowsArray", R"({"windows": []})", "\"windows\" is not an object"},
    {"StepsObject", R"({"windows": {"W": {}}})", "not an array"},
    {"StepNoAction", R"({"windows": {"W": [{"name": "x"}]}})", "\"action\""},
    {"UnknownAction", R"({"windows": {"W": [{"action": "explode", "name": "x"}]}})",
     "unknown action"},
    {"ClickNoName", R"({"windows": {"W": [{"action": "click"}]}})", "names no control"},
    {"IndexString", R"({"windows": {"W": [{"action": "clickLink", "name": "t", "index": "1"}]}})",
     "wrong type"},
    {"NegativeWait", R"({"windows": {"W": [{"action": "wait", "ms": -5}]}})", "wrong type"},
    {"CheckedNumber", R"({"windows": {"W": [{"action": "check", "name": "c", "checked": 1}]}})",
     "boolean"},
    {"AnswersObject", R"({"messageBoxes": {"a": 1}})", "not an array"},
    {"AnswerUnknownName", R"({"messageBoxes": ["maybe"]})", "neither a button id"},
    {"AnswerZero", R"({"messageBoxes": [0]})", "neither a button id"},
    {"BadAnswerAfterGoodSteps",
     R"({"windows": {"W": [{"action": "click", "name": "btn_ok"}]}, "messageBoxes": [7, "o$"]})",
     "neither a button id"},
};

// Keeps the set-up of DuiTest, which FileDriverTest is an alias of, and adds the table row as the
// parameter.
class BadScriptTest : public FileDriverTest, public ::testing::WithParamInterface<BadScript> {};

// The script starts empty and has to be empty after the refusal. In BadAnswerAfterGoodSteps this
// means that neither the click on btn_ok nor the answer 7 may be left behind when "o$" fails.
TEST_P(BadScriptTest, IsRefusedWholeWithItsReason) {
  FileScript script;
  std::string strError;
  EXPECT_FALSE(ParseFileScript(GetParam().json, script, strError));
  EXPECT_NE(std::string::npos, strError.find(GetParam().reason)) << strError;
  EXPECT_TRUE(script.vecWindows.empty());
  EXPECT_TRUE(script.vecAnswers.empty());
}

// The lambda names each test by its row instead of by its index, as in
// Scripts/BadScriptTest.IsRefusedWholeWithItsReason/NotJson.
INSTANTIATE_TEST_SUITE_P(Scripts,
                         BadScriptTest,
                         ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// JsonCpp throws, rather than returning false, when values nest past its stack limit.
// ParseFileScript has to turn that into an ordinary refusal with a reason.
TEST_F(FileDriverTest, AScriptNestedFiftyThousandDeepIsRefusedNotThrown) {
  std::string strJson = "{\"windows\": {\"W\": ";
  for (int i = 0; i < 50000; ++i) {
    // Each round opens an array and an object and closes neither, so 50000 rounds leave 100000
    // levels open inside the two outer objects.
    strJson += "[{\"action\":";
  }
  FileScript script;
  std::string strError;
  // The inner check looks at the result and the outer one at exceptions, so a single call proves
  // both.
  EXPECT_NO_THROW(EXPECT_FALSE(ParseFileScript(strJson, script, strError)));
  EXPECT_NE(std::string::npos, strError.find("not JSON")) << strError;
  EXPECT_TRUE(script.vecWindows.empty());
}

// A key's "vk" and a close's "code" both end up in nCode, while a wait's "ms" has a field of its
// own. Answers may mix numbers and names, and the names are matched without regard to the case
// used here: 7 gives IDNO and "cancel" gives IDCANCEL.
TEST_F(FileDriverTest, ParsesStepsAndAnswersByIdOrName) {
  FileScript script;
  std::string strError;
  // Asserted, not just expected, since the lines below index into the result.
  ASSERT_TRUE(ParseFileScript(
      R"({"windows": {"W": [{"action": "check", "name": "c", "checked": false},
                            {"action": "key", "vk": 13}, {"action": "close", "code": 2},
                            {"action": "wait", "ms": 250}]},
          "messageBoxes": [7, "Yes", "cancel", "TryAgain"]})",
      script, strError))
      << strError;
  ASSERT_EQ(1u, script.vecWindows.size());
  const std::vector<ScriptStep>& steps = script.vecWindows[0].second;
  ASSERT_EQ(4u, steps.size());
  EXPECT_FALSE(steps[0].bChecked);
  EXPECT_EQ(13, steps[1].nCode);
  EXPECT_EQ(2, steps[2].nCode);
  EXPECT_EQ(250u, steps[3].nMs);
  EXPECT_EQ((std::vector<int>{IDNO, IDYES, IDCANCEL, IDTRYAGAIN}), script.vecAnswers);
}

// A step that cannot be done is recorded with "ok" false and does not stop the script: the picture
// and the closing click still follow the click on a control that does not exist.
TEST_F(FileDriverTest, PlaysAWindowAndRecordsEachStep) {
  const std::string path = jvxwin::PrefixPath("script.json");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // InstallFileDriver opens the file.
  std::ofstream(path) << R"({"windows": {"JvxDuiTestWnd": [
      {"action": "setText", "name": "edit_name", "text": "Standup"},
      {"action": "click", "name": "no_such_control"},
      {"action": "picture", "name": "file-driver"},
      {"action": "click", "name": "btn_cancel"}]}})";
  // Installed before the window is created, so that the script is in place when the window named
  // in it appears.
  ASSERT_TRUE(InstallFileDriver(path));
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  ::testing::internal::CaptureStderr();
  // The script's click on btn_cancel is what ends this modal loop, with the result 2. A script
  // without a closing step would leave the test waiting here.
  EXPECT_EQ(2u, w.ShowModal());
  ::testing::internal::GetCapturedStderr();
  const std::vector<Json::Value> lines = TranscriptLines();
  ASSERT_EQ(4u, lines.size());
  // Only the second step, the click on no_such_control, is expected to fail.
  const bool kOk[] = {true, false, true, true};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ("step", lines[i]["kind"].asString());
    EXPECT_EQ("JvxDuiTestWnd", lines[i]["window"].asString());
    EXPECT_EQ(kOk[i], lines[i]["ok"].asBool()) << i;
  }
  EXPECT_EQ("setText", lines[0]["action"].asString());
  EXPECT_TRUE(std::filesystem::exists(jvxwin::PrefixPath("run/pictures/file-driver.svg")));
  EXPECT_EQ("", jvxtest::SavedLayoutReport(jvxwin::PrefixPath("run/pictures/file-driver.svg")));
}

// A window whose OK refuses with a message box and stays open, as a check that fails does.
class CRefusingTestWindow : public CTestWindow {
 public:
  // Returns without calling the base class for btn_ok, so the window stays open for the script's
  // next step. MessageBoxW does not return until it is answered, which puts the whole life of the
  // box inside the handling of the click.
  void Notify(TNotifyUI& msg) override {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == _T("btn_ok")) {
      MessageBoxW(GetHWND(), u"Refused", u"Tovi", MB_OK);
      return;
    }
    CTestWindow::Notify(msg);
  }
};

// The box opens while the click on btn_ok is still being handled. A driver that wrote a step's
// line only after its click returned would put the box first, and a reader could not tell which
// step had caused it.
TEST_F(FileDriverTest, AStepsLineComesBeforeTheBoxesItCaused) {
  const std::string path = jvxwin::PrefixPath("script.json");
  std::ofstream(path) << R"({"windows": {"JvxDuiTestWnd": [
      {"action": "click", "name": "btn_ok"}, {"action": "click", "name": "btn_cancel"}]},
      "messageBoxes": ["ok"]})";
  ASSERT_TRUE(InstallFileDriver(path));
  CRefusingTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  EXPECT_EQ(2u, w.ShowModal());
  const std::vector<Json::Value> lines = TranscriptLines();
  std::vector<std::string> vecGot;
  // Joins the name and the text because a line here has only one of them: a missing member reads
  // as null, and JsonCpp gives an empty string for it. A step so becomes "step btn_ok" and a box
  // "messagebox Refused".
  for (const Json::Value& line : lines) {
    vecGot.push_back(line["kind"].asString() + " " + line["name"].asString() +
                     line["text"].asString());
  }
  EXPECT_EQ((std::vector<std::string>{"step btn_ok", "messagebox Refused", "step btn_cancel"}),
            vecGot);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("", jvxtest::SavedLayoutReport(lines[1]["picture"].asString()));
}

// An answer is used up even when its box has no such button: "retry" is spent on the OK box, so
// the third box finds the list at its end. Both of those boxes take their default button and are
// recorded as not scripted.
TEST_F(FileDriverTest, AnswersMessageBoxesInOrderAndRecordsEveryBox) {
  FileScript script;
  std::string strError;
  ASSERT_TRUE(ParseFileScript(R"({"messageBoxes": ["no", "retry"]})", script, strError));
  InstallFileScript(script);
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"Load the module?", u"Tovi", MB_YESNO));
  ::testing::internal::CaptureStderr();
  // "retry" is not a button of an OK box: the box takes its default.
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"Sorry", u"Tovi", MB_OK));
  // MB_DEFBUTTON2 makes Cancel the default, which tells the default button apart from simply the
  // first one.
  EXPECT_EQ(IDCANCEL,
            MessageBoxW(nullptr, u"Again?", u"Tovi", MB_OKCANCEL | MB_DEFBUTTON2));  // past the end
  ::testing::internal::GetCapturedStderr();
  const std::vector<Json::Value> lines = TranscriptLines();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("messagebox", lines[0]["kind"].asString());
  EXPECT_EQ("Tovi", lines[0]["caption"].asString());
  EXPECT_EQ("Load the module?", lines[0]["text"].asString());
  // The buttons are recorded in the order in which the box shows them, Yes before No.
  EXPECT_EQ(IDYES, lines[0]["buttons"][0].asInt());
  EXPECT_EQ(IDNO, lines[0]["buttons"][1].asInt());
  EXPECT_EQ(IDNO, lines[0]["answer"].asInt());
  EXPECT_TRUE(lines[0]["scripted"].asBool());
  EXPECT_EQ(IDOK, lines[1]["answer"].asInt());
  EXPECT_FALSE(lines[1]["scripted"].asBool());
  EXPECT_EQ(IDCANCEL, lines[2]["answer"].asInt());
  // The line carries the id of the process that showed the box.
  EXPECT_EQ(static_cast<Json::Int64>(getpid()), lines[2]["pid"].asInt64());
  // Each box is pictured under a name of its own, titled with its caption.
  const std::string strPictures = jvxwin::PrefixPath("run/pictures");
  // The numbers in the picture names start at 1 and follow the order of the boxes, so lines[0]
  // goes with messagebox-1.svg.
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(strPictures + "/messagebox-" + std::to_string(i + 1) + ".svg",
              lines[i]["picture"].asString());
    const jvxtest::SvgPicture picture = jvxtest::ReadSvg(lines[i]["picture"].asString());
    EXPECT_TRUE(picture.bParsed) << picture.strError;
    EXPECT_EQ("Tovi", picture.strTitle);
    // Exactly one match means that the text was drawn whole, neither left out nor painted twice.
    EXPECT_EQ(1u, picture.Texts(lines[i]["text"].asString()).size());
    EXPECT_EQ("", jvxtest::SavedLayoutReport(lines[i]["picture"].asString()));
  }
}

// A box's picture goes with its layout check's report, which finds nothing in a box the system
// lays out; the window made for it is gone after.
TEST_F(FileDriverTest, EveryKindOfBoxIsPicturedWithACleanReport) {
  // The button sets run from one button to three. The first four have an icon and the last two
  // have none, so the text is laid out both beside an icon and without one.
  const UINT kTypes[] = {MB_OK | MB_ICONHAND,
                         MB_OKCANCEL | MB_ICONQUESTION,
                         MB_YESNOCANCEL | MB_ICONWARNING,
                         MB_CANCELTRYCONTINUE | MB_ICONASTERISK,
                         MB_ABORTRETRYIGNORE,
                         MB_RETRYCANCEL | MB_DEFBUTTON2};
  // Long enough to need wrapping, and with an "&", which has to be escaped in the SVG for the
  // picture to parse.
  const std::u16string strLong =
      u"The update package is not signed by the publisher, so it is not installed. The version "
      u"you have stays in use; ask your administrator for a signed package & try again later.";
  for (UINT uType : kTypes) {
    for (const std::u16string& strText : {std::u16string(u"Done."), strLong}) {
      // The hook sees each box in place of a script. Every round saves under the same name "box",
      // so the checks below must read the picture before the next round replaces it.
      jvxwin::SetMessageBoxHook([](const jvxwin::MessageBoxRecord& rec) {
        EXPECT_TRUE(SaveMessageBoxPicture(rec, "box"));
        return 0;
      });
      ::testing::internal::CaptureStderr();
      MessageBoxW(nullptr, strText.c_str(), u"Tovi Meetings", uType);
      ::testing::internal::GetCapturedStderr();
      // Taken out again after each box, so that no later MessageBoxW call reaches this lambda.
      jvxwin::SetMessageBoxHook(nullptr);
      const std::string strBase = jvxwin::PrefixPath("run/pictures") + "/box";
      EXPECT_EQ("", jvxtest::SavedLayoutReport(strBase + ".svg")) << uType;
      EXPECT_TRUE(jvxtest::ReadSvg(strBase + ".svg").bParsed) << uType;
      // With the variable set to a directory, the pictures are kept there for a person to look at.
      // The name holds the type and the text's length, so MB_OK | MB_ICONHAND with "Done." gives
      // messagebox-16-5.svg.
      if (const char* szKeep = std::getenv("JVX_KEEP_PICTURES")) {
        // Takes the error of a failed copy, which then neither throws nor fails the test.
        std::error_code ec;
        std::filesystem::copy_file(
            strBase + ".svg",
            std::filesystem::path(szKeep) / ("messagebox-" + std::to_string(uType) + "-" +
                                             std::to_string(strText.size()) + ".svg"),
            std::filesystem::copy_options::overwrite_existing, ec);
      }
      // #32770 is the system's window class for dialogs; a window found here would be one that the
      // picture left behind.
      EXPECT_EQ(nullptr, FindWindowW(u"#32770", u"Tovi Meetings")) << uType;
    }
  }
}

// Both ways to fail, a file that is not there and a file that is refused, return false and add one
// "error" line each. The transcript therefore explains a run in which no step was played.
TEST_F(FileDriverTest, AScriptThatCannotBeUsedSaysSoInTheTranscript) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(InstallFileDriver(jvxwin::PrefixPath("missing.json")));
  const std::string path = jvxwin::PrefixPath("bad.json");
  std::ofstream(path) << R"({"messageBoxes": "yes"})";
  EXPECT_FALSE(InstallFileDriver(path));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("cannot be read")) << err;
  const std::vector<Json::Value> lines = TranscriptLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("error", lines[0]["kind"].asString());
  // The parser's own reason is passed on into the transcript line.
  EXPECT_NE(std::string::npos, lines[1]["error"].asString().find("not an array"));
  // A refused script leaves no driver installed for the window.
  EXPECT_FALSE(HasDriver("JvxDuiTestWnd"));
}

}  // namespace
}  // namespace duitest
