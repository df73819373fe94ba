/*
 * Turns a JSON script into functions that play steps on windows by class and answer message boxes
 * from a queue, and logs the outcome as one JSON object per line. ParseFileScript checks the whole
 * script first; InstallFileScript then registers one function per step and sets the message-box
 * hook. When a window's driver runs later, those functions call RunScriptStep and log its result.
 * Steps, boxes and errors all log through WriteTranscriptLine, which consults the per-thread
 * t_vecHeld to keep a step's line ahead of the lines it caused.
 */
#include <dui/FileDriver.h>

#include <fcntl.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include <win/json.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <win/window.h>

namespace DuiLib::Automation {

namespace {

// One whole line per write, appended: lines of several processes never mix.
void AppendTranscriptLine(Json::Value line) {
  line["pid"] = static_cast<Json::Int64>(getpid());
  Json::StreamWriterBuilder b;
  // With no indentation the writer keeps the object on one line; newlines inside strings are
  // escaped, so the one added below is the only raw one.
  b["indentation"] = "";
  b["emitUTF8"] = true;
  const std::string text = Json::writeString(b, line) + "\n";
  // O_CREAT makes a missing file but not a missing directory, so the directory has to be there
  // before the open.
  jvxwin::PrefixPath("run", true);
  const int fd =
      open(DriverTranscriptPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "dui: the driver's transcript cannot be written\n");
    return;
  }
  // A short write is reported, not continued: the rest would need a second write, and another
  // process's line could land between the two.
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::fprintf(stderr, "dui: the driver's transcript line was cut short\n");
  }
  close(fd);
}

// The lines written while a step of this thread runs (a message box its click opened, the steps
// of a window it showed), one list per step: they follow the step's own line, which is known
// only once the step has returned.
thread_local std::vector<std::vector<Json::Value>> t_vecHeld;

// While a step runs on this thread the line goes to the innermost step's list, otherwise straight
// to the file. Other threads have their own, separate lists.
void WriteTranscriptLine(Json::Value line) {
  if (!t_vecHeld.empty()) {
    t_vecHeld.back().push_back(std::move(line));
    return;
  }
  AppendTranscriptLine(std::move(line));
}

void WriteError(const std::string& strError) {
  std::fprintf(stderr, "dui: file driver: %s\n", strError.c_str());
  Json::Value line;
  line["kind"] = "error";
  line["error"] = strError;
  WriteTranscriptLine(line);
}

std::string Narrow(const std::u16string& s) {
  return jvxwin::Utf16ToUtf8(s);
}

struct NamedButton {
  const char* szName;
  int nId;
};
// The names stay in lower case because ParseAnswer lowers the script's word before comparing.
constexpr NamedButton kButtons[] = {
    {"ok", IDOK},       {"cancel", IDCANCEL},     {"abort", IDABORT},
    {"retry", IDRETRY}, {"ignore", IDIGNORE},     {"yes", IDYES},
    {"no", IDNO},       {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE},
};

// Takes a positive number as it is, or a button name in any case: "Yes" gives IDYES. Zero and
// negative numbers are refused; the message-box hook uses 0 for "nothing scripted".
bool ParseAnswer(const Json::Value& v, int& nId) {
  if (v.isInt()) {
    nId = v.asInt();
    return nId > 0;
  }
  if (v.isString()) {
    std::string s = v.asString();
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const NamedButton& b : kButtons) {
      if (s == b.szName) {
        nId = b.nId;
        return true;
      }
    }
  }
  return false;
}

// Keep in step with the branches of RunScriptStep: an action listed only here passes the parser,
// then fails each time it is played; one handled only there is refused by the parser.
constexpr const char* kActions[] = {
    "click",           "doubleClick", "setText", "type",      "check", "select", "selectListItem",
    "chooseComboItem", "focus",       "blur",    "clickLink", "key",   "close",  "wait",
    "picture",
};

bool IsKnownAction(const std::string& s) {
  return std::find_if(std::begin(kActions), std::end(kActions),
                      [&](const char* a) { return s == a; }) != std::end(kActions);
}

// Reads an optional member of a type; false when present with another type.
bool OptString(const Json::Value& o, const char* szKey, std::string& out) {
  if (!o.isMember(szKey)) {
    return true;
  }
  if (!o[szKey].isString()) {
    return false;
  }
  out = o[szKey].asString();
  return true;
}

// Both bounds are inclusive. An absent or refused member leaves out as it was, so the caller's
// default stands.
bool OptInt(const Json::Value& o, const char* szKey, int& out, int nMin, int nMax) {
  if (!o.isMember(szKey)) {
    return true;
  }
  if (!o[szKey].isInt() || o[szKey].asInt() < nMin || o[szKey].asInt() > nMax) {
    return false;
  }
  out = o[szKey].asInt();
  return true;
}

bool ParseStep(const Json::Value& o, ScriptStep& step, std::string& strError) {
  // The object test comes first because looking up a member is valid only on an object or null.
  if (!o.isObject() || !o["action"].isString()) {
    strError = "a step is not an object with an \"action\"";
    return false;
  }
  step.strAction = o["action"].asString();
  if (!IsKnownAction(step.strAction)) {
    strError = "unknown action \"" + step.strAction + "\"";
    return false;
  }
  int nMs = 0;
  // "code" and "vk" fill the same field and "vk" is read last, so a step with code 2 and vk 13
  // ends up with 13.
  if (!OptString(o, "name", step.strName) || !OptString(o, "text", step.strText) ||
      !OptInt(o, "index", step.nIndex, 0, 1 << 20) || !OptInt(o, "code", step.nCode, 0, 1 << 30) ||
      !OptInt(o, "vk", step.nCode, 0, 255) || !OptInt(o, "ms", nMs, 0, 24 * 3600 * 1000)) {
    strError = "a member of the step \"" + step.strAction + "\" has the wrong type or range";
    return false;
  }
  // The cast loses nothing, as the range check keeps the value between 0 and 86,400,000 (one day).
  // A step without "ms" gets 0.
  step.nMs = static_cast<uint32_t>(nMs);
  if (o.isMember("checked")) {
    if (!o["checked"].isBool()) {
      strError = "\"checked\" is not a boolean";
      return false;
    }
    step.bChecked = o["checked"].asBool();
  }
  // These three act without a control; for "picture" the name is the picture's own. An empty name
  // is refused like a missing one.
  const bool bNeedsName =
      step.strAction != "key" && step.strAction != "close" && step.strAction != "wait";
  if (bNeedsName && step.strName.empty()) {
    strError = "the step \"" + step.strAction + "\" names no control or picture";
    return false;
  }
  return true;
}

}  // namespace

std::string DriverTranscriptPath() {
  return jvxwin::PrefixPath("run") + "/duidriver.log";
}

// Both sections are optional, so {} is a valid script with no steps and no answers. On failure
// strError says why and out is left empty.
bool ParseFileScript(const std::string& strJson, FileScript& out, std::string& strError) {
  // Filled aside and handed over whole: a script refused late leaves nothing half-read.
  out = FileScript();
  FileScript script;
  Json::Value root;
  std::string errs;
  if (!jvxwin::ParseJson(strJson, root, jvxwin::JsonMode::Default, &errs)) {
    strError = "the script is not JSON: " + errs;
    return false;
  }
  if (!root.isObject()) {
    strError = "the script is not a JSON object";
    return false;
  }
  if (root.isMember("windows")) {
    const Json::Value& windows = root["windows"];
    if (!windows.isObject()) {
      strError = "\"windows\" is not an object";
      return false;
    }
    // JsonCpp returns member names sorted, so windows come in key order, not the script's. The
    // steps are an array and keep their order.
    for (const std::string& cls : windows.getMemberNames()) {
      const Json::Value& steps = windows[cls];
      if (!steps.isArray()) {
        strError = "the steps of \"" + cls + "\" are not an array";
        return false;
      }
      std::vector<ScriptStep> vec;
      for (const Json::Value& o : steps) {
        ScriptStep step;
        if (!ParseStep(o, step, strError)) {
          // The class is put in front to show where the step is, as in: MainWnd: unknown action
          // "tap".
          strError = cls + ": " + strError;
          return false;
        }
        vec.push_back(std::move(step));
      }
      script.vecWindows.emplace_back(cls, std::move(vec));
    }
  }
  if (root.isMember("messageBoxes")) {
    const Json::Value& answers = root["messageBoxes"];
    if (!answers.isArray()) {
      strError = "\"messageBoxes\" is not an array";
      return false;
    }
    for (const Json::Value& a : answers) {
      int nId = 0;
      if (!ParseAnswer(a, nId)) {
        strError = "a message-box answer is neither a button id nor a button name";
        return false;
      }
      script.vecAnswers.push_back(nId);
    }
  }
  out = std::move(script);
  return true;
}

// Reads only the members the action uses and returns the session's own verdict, except that "wait"
// counts as done once it returns.
bool RunScriptStep(CSession& s, const ScriptStep& step) {
  const std::string& a = step.strAction;
  if (a == "click") {
    return s.Click(step.strName);
  }
  if (a == "doubleClick") {
    return s.DoubleClick(step.strName);
  }
  if (a == "setText") {
    return s.SetText(step.strName, step.strText);
  }
  if (a == "type") {
    return s.Type(step.strName, step.strText);
  }
  if (a == "check") {
    return s.Check(step.strName, step.bChecked);
  }
  if (a == "select") {
    return s.Select(step.strName);
  }
  if (a == "selectListItem") {
    return s.SelectListItem(step.strName, step.nIndex);
  }
  if (a == "chooseComboItem") {
    return s.ChooseComboItem(step.strName, step.nIndex);
  }
  if (a == "focus") {
    return s.Focus(step.strName);
  }
  if (a == "blur") {
    return s.Blur(step.strName);
  }
  if (a == "clickLink") {
    return s.ClickLink(step.strName, step.nIndex);
  }
  if (a == "key") {
    return s.Key(static_cast<WPARAM>(step.nCode));
  }
  if (a == "close") {
    return s.Close(static_cast<UINT>(step.nCode));
  }
  if (a == "wait") {
    s.Wait(step.nMs);
    return true;
  }
  if (a == "picture") {
    return SavePicture(s.GetHWND(), step.strName);
  }
  return false;
}

void InstallFileScript(const FileScript& script) {
  for (const auto& [cls, steps] : script.vecWindows) {
    std::vector<DriverFn> fns;
    for (const ScriptStep& step : steps) {
      // Step and class are copied because the function outlives the script, which is a local of
      // InstallFileDriver. The class needs an initialiser, since before C++20 a structured binding
      // cannot be captured by plain name.
      fns.push_back([step, cls = cls](CSession& s) {
        t_vecHeld.emplace_back();
        const bool bOk = RunScriptStep(s, step);
        // The list must be taken off before this step's line is written, or the line would land in
        // its own list. If step A shows a window whose step B opens a box, B's line and the box's
        // go to A's list, and the file reads A, B, box.
        std::vector<Json::Value> vecCaused = std::move(t_vecHeld.back());
        t_vecHeld.pop_back();
        Json::Value line;
        line["kind"] = "step";
        line["window"] = cls;
        line["action"] = step.strAction;
        line["name"] = step.strName;
        line["ok"] = bOk;
        WriteTranscriptLine(line);
        for (Json::Value& caused : vecCaused) {
          WriteTranscriptLine(std::move(caused));
        }
      });
    }
    RegisterDriver(cls, Script(std::move(fns)));
  }
  // Shared pointers let copies of the hook draw on one queue under one lock; a mutex itself cannot
  // be copied.
  auto answers =
      std::make_shared<std::deque<int>>(script.vecAnswers.begin(), script.vecAnswers.end());
  auto lock = std::make_shared<std::mutex>();
  jvxwin::SetMessageBoxHook([answers, lock](const jvxwin::MessageBoxRecord& rec) {
    int nScripted = 0;
    {
      std::lock_guard<std::mutex> lk(*lock);
      // An answer is used up even when the box lacks that button. With answers 6 and 1, a first
      // box offering only OK (1) discards the 6 and takes its default, and the next box gets the
      // 1.
      if (!answers->empty()) {
        nScripted = answers->front();
        answers->pop_front();
      }
    }
    // The answer the box takes: the scripted button when the box has it, else its default.
    const bool bHas =
        std::find(rec.vecButtons.begin(), rec.vecButtons.end(), nScripted) != rec.vecButtons.end();
    Json::Value line;
    line["kind"] = "messagebox";
    line["caption"] = Narrow(rec.strCaption);
    line["text"] = Narrow(rec.strText);
    Json::Value buttons(Json::arrayValue);
    for (int n : rec.vecButtons) {
      buttons.append(n);
    }
    line["buttons"] = buttons;
    line["answer"] = bHas ? nScripted : rec.nDefault;
    line["scripted"] = bHas;
    // Each box is pictured as the system lays it out, beside the windows' pictures.
    const std::string strPicture = NextPictureName("messagebox");
    if (SaveMessageBoxPicture(rec, strPicture)) {
      line["picture"] = jvxwin::PrefixPath("run/pictures") + "/" + strPicture + ".svg";
    }
    WriteTranscriptLine(line);
    // Without a fitting answer the hook returns 0, whereas the transcript line names the default
    // button's id.
    return bHas ? nScripted : 0;
  });
}

// Parsing comes before installing, so a script that cannot be read or parsed registers nothing and
// leaves an error line.
bool InstallFileDriver(const std::string& strPath) {
  std::ifstream in(strPath, std::ios::binary);
  if (!in) {
    WriteError("the script " + strPath + " cannot be read");
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  FileScript script;
  std::string strError;
  if (!ParseFileScript(ss.str(), script, strError)) {
    WriteError(strPath + ": " + strError);
    return false;
  }
  InstallFileScript(script);
  return true;
}

namespace {

// A program started with a script plays it from its first window on.
const bool kFileDriverInstalled = [] {
  // Runs while globals are being constructed, so code reached from here cannot count on the
  // globals of other sources being ready. An unset or empty variable installs nothing.
  const char* sz = std::getenv("JVX_DUI_SCRIPT");
  return sz && *sz && InstallFileDriver(sz);
}();

}  // namespace

}  // namespace DuiLib::Automation
