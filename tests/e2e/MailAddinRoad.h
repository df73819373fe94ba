#pragma once
// The mail add-in's road through the built modules: the mail client program loads the installed
// calBridge64.dll, which loads the planDesk64.dll beside it, and the meeting-client simulator
// runs in a process of its own. The fixture installs all three, runs scripts of the client and
// reads its output, its store and the simulator's store and transcript.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>
#include <win/module.h>
#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RoadClient.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

extern char** environ;

namespace e2etest {

namespace fs = std::filesystem;
using namespace toviclient::testing;

inline constexpr char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";
inline constexpr char16_t kAddinKey[] =
    u"Software\\Microsoft\\Office\\Outlook\\Addins\\"
    u"CalBridge.OutlookConnector";

// The user of a road waits for the requests' wait dialogs to end. A dialog nobody answers is
// ended by the stand-in after a while with its Cancel, which the product takes as the user's;
// a road where that happens fails on the stand-in's line.
inline constexpr char kWaitForRequests[] = "answer window \"#32770/300\" wait";

inline constexpr useconds_t kRoadTickMicroseconds = 50 * 1000;
inline constexpr int kRoadLimitTicks = 180 * 20;

// Runs the mail client with a script file; its exit code. Its standard output and error go to
// a file: the meeting client the product starts inherits them and outlives the mail client.
inline int RunMailClient(const fs::path& script,
                         const fs::path& output,
                         const std::vector<std::string>& vecFlags = {}) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::string strExe = MAILCLIENT_EXE;
  std::string strFlag = "--script";
  std::string strScript = script.string();
  std::vector<std::string> vecArgs = vecFlags;
  std::vector<char*> argv{strExe.data()};
  for (std::string& flag : vecArgs) {
    argv.push_back(flag.data());
  }
  argv.push_back(strFlag.data());
  argv.push_back(strScript.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, strExe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    return -1;
  }
  // A road that hangs fails its test instead of the whole program: the client is killed after
  // a limit far beyond any road's length.
  int status = 0;
  for (int nTicks = 0; waitpid(pid, &status, WNOHANG) == 0; ++nTicks) {
    if (nTicks == kRoadLimitTicks) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the mail client did not end; killed";
      return -2;
    }
    usleep(kRoadTickMicroseconds);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline Json::Value ReadJsonFile(const fs::path& path) {
  std::ifstream in(path);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string strErrors;
  if (!in || !Json::parseFromStream(builder, in, &root, &strErrors)) {
    return Json::Value(Json::nullValue);
  }
  return root;
}

inline Json::Value ParseJson(const std::string& s) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string strErrors;
  std::istringstream in(s);
  if (!Json::parseFromStream(builder, in, &root, &strErrors)) {
    return Json::Value(Json::nullValue);
  }
  return root;
}

// The text of the output between a line "echo MARK" printed and the next mark.
inline std::string Section(const std::string& strOut, const std::string& strMark) {
  const size_t at = strOut.find("== " + strMark + "\n");
  if (at == std::string::npos) {
    return std::string();
  }
  const size_t from = at + strMark.size() + 4;
  const size_t to = strOut.find("\n== ", from);
  return strOut.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
}

// The rest of the first line of a text that starts with strHead (strHead included).
inline std::string Line(const std::string& strText, const std::string& strHead) {
  std::istringstream in(strText);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(strHead, 0) == 0) {
      return line;
    }
  }
  return std::string();
}

// A named property's value as `show` prints it.
inline std::string NamedValue(const std::string& strShow, const std::string& strName) {
  const std::string strHead = "named property: " + strName + " = ";
  const std::string line = Line(strShow, strHead);
  return line.empty() ? line : line.substr(strHead.size());
}

// A JSON value as `show` prints it: its final line feed as "\\n".
inline std::string Unescape(std::string s) {
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\\n") == 0) {
    s.resize(s.size() - 2);
  }
  return s;
}

// The body as `show` prints it, its paragraph marks and line feeds restored.
inline std::string ShownBody(const std::string& strShow) {
  const std::string line = Line(strShow, "body: ");
  std::string out;
  for (size_t i = line.empty() ? 0 : 6; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'r' || line[i + 1] == 'n')) {
      out += line[i + 1] == 'r' ? '\r' : '\n';
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

// The span of a bookmark as `show` prints it; {0, 0} when the item has none of that name.
inline std::pair<size_t, size_t> BookmarkSpan(const std::string& strShow,
                                              const std::string& strName) {
  const std::string line = Line(strShow, "bookmark: " + strName + " ");
  if (line.empty()) {
    return {0, 0};
  }
  const std::string range = line.substr(line.rfind(' ') + 1);
  return {std::stoul(range), std::stoul(range.substr(range.find('-') + 1))};
}

inline Json::Value ShownToviInfo(const std::string& strShow) {
  return ParseJson(Unescape(NamedValue(strShow, "mapi_toviInfo")));
}

// A named property of a stored item, and whether the item has it at all.
inline std::pair<bool, std::string> StoredNamed(const Json::Value& item,
                                                const std::string& strName) {
  for (const Json::Value& named : item["named"]) {
    if (named["name"].asString() == strName) {
      return {true, named["value"]["text"].asString()};
    }
  }
  return {false, std::string()};
}

// A text as the store keeps a body: one "\r" for each line break.
inline std::string AsStored(std::string s) {
  for (size_t at = 0; (at = s.find("\r\n", at)) != std::string::npos; ++at) {
    s.erase(at + 1, 1);
  }
  return s;
}

inline size_t CountOf(const std::string& strText, const std::string& strPart) {
  size_t n = 0;
  for (size_t at = strText.find(strPart); at != std::string::npos;
       at = strText.find(strPart, at + strPart.size())) {
    ++n;
  }
  return n;
}

// The lines of a body, split at each "\r" or "\n" ("\r\n" is one break).
inline std::vector<std::string> BodyLines(const std::string& strBody) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < strBody.size(); ++i) {
    if (strBody[i] == '\r' || strBody[i] == '\n') {
      if (strBody[i] == '\r' && i + 1 < strBody.size() && strBody[i + 1] == '\n') {
        ++i;
      }
      out.emplace_back();
    } else {
      out.back() += strBody[i];
    }
  }
  return out;
}

// Empty when every one of the lines stands in the body as a whole line, in this order; else the
// first one that does not.
inline std::string MissingLine(const std::string& strBody, const std::vector<std::string>& lines) {
  const std::vector<std::string> body = BodyLines(strBody);
  size_t at = 0;
  for (const std::string& line : lines) {
    while (at < body.size() && body[at] != line) {
      ++at;
    }
    if (at == body.size()) {
      return line;
    }
    ++at;
  }
  return std::string();
}

inline size_t RequestsStartingWith(const std::string& strStart) {
  size_t n = 0;
  for (const Json::Value& line : TranscriptLines("in")) {
    if (RequestPayload(line["text"].asString()).rfind(strStart, 0) == 0) {
      ++n;
    }
  }
  return n;
}

class MailAddinRoad : public jvxtest::PrefixTest {
 protected:
  // The version of the meeting client installed for the road.
  virtual const char* ClientVersion() const { return "7.2.0.0"; }
  void SetUp() override {
    Install();
    ASSERT_FALSE(HasFailure());
    m_install = InstallRoadClient(ClientVersion());
    ASSERT_TRUE(m_install.bOk) << m_install.strError;
    // A second audio-conference account.
    Json::Value scenario(Json::objectValue);
    for (const char* szCode : {"4455667", "7788990"}) {
      Json::Value account(Json::objectValue);
      account["dialInCode"] = szCode;
      account["invitationEmail"] = std::string("Dial in: +1 555 0100, code ") + szCode;
      account["location"] = "Conference line";
      scenario["pacAccounts"].append(account);
    }
    WriteScenario(scenario);
    m_scenario = scenario;
  }
  void TearDown() override {
    if (!m_install.strProgram.empty()) {
      EndClientsStartedFrom(m_install.strProgram);
    }
  }

  // As an installation does: the three files in the "x64" folder of a program folder, the
  // add-in registered for the user by its own DllInstall and listed to load at start.
  void Install() {
    const fs::path folder = prefix() / "Program Files" / "Tovi" / "x64";
    fs::create_directories(folder);
    for (const char* szFile : {"calBridge64.dll", "planDesk64.dll", "koprc.dll"}) {
      fs::copy_file(fs::path(JVX_OUT_X64_DIR) / szFile, folder / szFile);
    }
    m_addin = folder / "calBridge64.dll";
    HMODULE h = LoadLibraryW(jvxwin::Utf8ToUtf16(m_addin.string()).c_str());
    ASSERT_NE(h, nullptr);
    using InstallFn = HRESULT(WINAPI*)(BOOL, LPCWSTR);
    const InstallFn pfnInstall = JvxProcAddress<InstallFn>(h, "DllInstall");
    ASSERT_NE(pfnInstall, nullptr);
    EXPECT_EQ(S_OK, pfnInstall(TRUE, u"user"));
    FreeLibrary(h);
    const DWORD dwLoad = 3;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, kAddinKey, u"LoadBehavior",
                                             REG_DWORD, &dwLoad, sizeof(dwLoad)));
    ASSERT_TRUE(jvxwin::SetSettingString("timeZone", "W. Europe Standard Time"));
    // The commit takes the settings the user left, without showing the window.
    const DWORD dwOff = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, kPluginKey, u"showSetting",
                                             REG_DWORD, &dwOff, sizeof(dwOff)));
    // The launcher is no part of this road: the daily check is not due.
    const uint64_t nNow = static_cast<uint64_t>(time(nullptr));
    BYTE bytes[8] = {};
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<BYTE>(nNow >> (8 * i));
    }
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, kPluginKey, u"lastCheckVersionTime",
                                             REG_BINARY, bytes, 8));
  }

  // Runs the script (its lines joined) through the mail client program, its user waiting for
  // the requests unless m_bUserWaits is off; the output.
  std::string Road(const std::vector<std::string>& vecLines) {
    const fs::path script = prefix() / "road.mc";
    {
      std::ofstream out(script);
      if (m_bUserWaits) {
        out << kWaitForRequests << "\n";
      }
      for (const std::string& line : vecLines) {
        out << line << "\n";
      }
    }
    const fs::path output = prefix() / "road.out";
    const int rc = RunMailClient(script, output, m_vecFlags);
    std::ifstream in(output);
    const std::string strOut((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(0, rc) << strOut;
    EXPECT_EQ(std::string::npos, strOut.find("ERROR: AddressSanitizer")) << strOut;
    EXPECT_EQ(std::string::npos, strOut.find("runtime error:")) << strOut;
    if (m_bUserWaits) {
      EXPECT_EQ(std::string::npos, strOut.find("nobody answers")) << strOut;
    }
    ExpectPicturedWindowsClean();
    return strOut;
  }

  // Every window the road pictured passed the layout check: its report beside the picture is
  // empty. Pictures the mail client draws of its own views have no report.
  void ExpectPicturedWindowsClean() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(prefix() / "run" / "pictures", ec)) {
      const fs::path& picture = entry.path();
      if (picture.extension() != ".svg") {
        continue;
      }
      fs::path report = picture;
      report.replace_extension(".layout.txt");
      std::ifstream in(report);
      if (in) {
        EXPECT_EQ("", std::string(std::istreambuf_iterator<char>(in), {})) << picture.filename();
      }
    }
  }

  Json::Value StoredMeetings() const {
    const Json::Value root = ReadJsonFile(prefix() / "meetingclient" / "meetings.json");
    return root.isObject() ? root["meetings"] : Json::Value(Json::objectValue);
  }
  // The mail client's item of a folder with that subject.
  Json::Value StoreItem(const std::string& strFolder, const std::string& strSubject) const {
    const Json::Value root = ReadJsonFile(prefix() / "mailclient" / "store.json");
    const Json::Value items = root.isObject() ? root["items"] : Json::Value();
    for (const Json::Value& item : items) {
      if (item["folder"].asString() == strFolder && item["subject"].asString() == strSubject) {
        return item;
      }
    }
    return Json::Value(Json::nullValue);
  }

  static std::vector<std::string> Received(const std::string& strStart) {
    std::vector<std::string> out;
    for (const Json::Value& line : TranscriptLines("in")) {
      const std::string s = RequestPayload(line["text"].asString());
      if (s.rfind(strStart, 0) == 0) {
        out.push_back(s);
      }
    }
    return out;
  }

  // The appointment made a meeting from its window at 10:00 and saved.
  std::string ScheduleInWindow() {
    return Road({
        "slot \"2030-03-05 10:00\" \"2030-03-05 11:00\"",
        "picture explorer",
        "new meeting \"Design review\"",
        "set 1 start \"2030-03-05 10:00\"",
        "set 1 end \"2030-03-05 11:00\"",
        "recipient 1 \"Bea <bea@example.com>\" required",
        "open 1",
        "echo == ribbon",
        "ribbon inspector 1",
        "click inspector 1 tvAptCmdAdd",
        "echo == scheduled",
        "show 1",
        "ribbon inspector 1",
        "picture inspector 1",
        "close 1 save",
        "echo == end",
    });
  }

  // The item 1 opened, changed by the lines, saved and shown, its changes then discarded: the
  // output, with the save under "saving" and the item after it under "shown".
  std::string ChangeAndSave(const std::vector<std::string>& vecChange) {
    std::vector<std::string> vecLines = {"open 1"};
    vecLines.insert(vecLines.end(), vecChange.begin(), vecChange.end());
    for (const char* szLine : {"echo == saving", "save 1", "echo == shown", "show 1",
                               "close 1 discard", "echo == end"}) {
      vecLines.emplace_back(szLine);
    }
    return Road(vecLines);
  }
  // The meeting moved to 14:00 and saved.
  std::string MoveAndSave() {
    return ChangeAndSave({"set 1 start \"2030-03-05 14:00\"", "set 1 end \"2030-03-05 15:00\""});
  }

  // Whether the user waits for each wait dialog; otherwise each is left to its patience, after
  // which the stand-in presses its default button, Cancel.
  bool m_bUserWaits = true;
  // Options of the mail client program for every run (e.g. "--plain-editor").
  std::vector<std::string> m_vecFlags;
  toviclient::CInstallResult m_install;
  Json::Value m_scenario;
  fs::path m_addin;
};

}  // namespace e2etest
