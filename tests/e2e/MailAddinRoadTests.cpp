// The mail add-in's road through the built modules: the mail client program loads the installed
// calBridge64.dll, which loads the planDesk64.dll beside it, and the meeting-client simulator
// runs in a process of its own. A script of the client makes an appointment a meeting from its
// window's ribbon (no settings window: "showSetting" is off), moves it and deletes it; the test
// reads the client's output, its store and the simulator's store and transcript.

#include <fcntl.h>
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
#include <vector>

#include "RoadClient.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace toviclient::testing;

constexpr char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";
constexpr char16_t kAddinKey[] =
    u"Software\\Microsoft\\Office\\Outlook\\Addins\\"
    u"CalBridge.OutlookConnector";

// Runs the mail client with a script file; its exit code. Its standard output and error go to
// a file: the meeting client the product starts inherits them and outlives the mail client.
int RunMailClient(const fs::path& script, const fs::path& output) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::string strExe = MAILCLIENT_EXE;
  std::string strFlag = "--script";
  std::string strScript = script.string();
  char* argv[] = {strExe.data(), strFlag.data(), strScript.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, strExe.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Json::Value ReadJsonFile(const fs::path& path) {
  std::ifstream in(path);
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string strErrors;
  if (!in || !Json::parseFromStream(builder, in, &root, &strErrors)) {
    return Json::Value(Json::nullValue);
  }
  return root;
}

Json::Value ParseJson(const std::string& s) {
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
std::string Section(const std::string& strOut, const std::string& strMark) {
  const size_t at = strOut.find("== " + strMark + "\n");
  if (at == std::string::npos) {
    return std::string();
  }
  const size_t from = at + strMark.size() + 4;
  const size_t to = strOut.find("\n== ", from);
  return strOut.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
}

// The rest of the first line of a text that starts with strHead (strHead included).
std::string Line(const std::string& strText, const std::string& strHead) {
  std::istringstream in(strText);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(strHead, 0) == 0) {
      return line;
    }
  }
  return std::string();
}

// A named property's value as `show` prints it.
std::string NamedValue(const std::string& strShow, const std::string& strName) {
  const std::string strHead = "named property: " + strName + " = ";
  const std::string line = Line(strShow, strHead);
  return line.empty() ? line : line.substr(strHead.size());
}

// A JSON value as `show` prints it: its final line feed as "\\n".
std::string Unescape(std::string s) {
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\\n") == 0) {
    s.resize(s.size() - 2);
  }
  return s;
}

class MailAddinRoad : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    Install();
    ASSERT_FALSE(HasFailure());
    m_install = e2etest::InstallRoadClient("7.2.0.0");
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

  // Runs the script (its lines joined) through the mail client program; the output.
  std::string Road(const std::vector<std::string>& vecLines) {
    const fs::path script = prefix() / "road.mc";
    {
      std::ofstream out(script);
      for (const std::string& line : vecLines) {
        out << line << "\n";
      }
    }
    const fs::path output = prefix() / "road.out";
    const int rc = RunMailClient(script, output);
    std::ifstream in(output);
    const std::string strOut((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(0, rc) << strOut;
    EXPECT_EQ(std::string::npos, strOut.find("ERROR: AddressSanitizer")) << strOut;
    EXPECT_EQ(std::string::npos, strOut.find("runtime error:")) << strOut;
    return strOut;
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

  toviclient::CInstallResult m_install;
  Json::Value m_scenario;
  fs::path m_addin;
};

TEST_F(MailAddinRoad, AMeetingIsScheduledFromTheWindowMovedAndDeleted) {
  // 10:00 in W. Europe in March is 09:00 UTC; 14:00 is four hours later.
  const std::string strStart = "1898931600";
  const std::string strMoved = "1898946000";
  const std::string strOut = ScheduleInWindow();
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(std::string::npos, strOut.find("CalBridge.OutlookConnector: connected")) << strOut;
  EXPECT_NE(std::string::npos, Section(strOut, "ribbon").find("tvAptCmdAdd visible"))
      << Section(strOut, "ribbon");

  // The client the product started: its launch carried no request and came before the profile
  // request; one commit, and the fetch of the new meeting after it.
  const std::vector<Json::Value> lines = TranscriptLines("in");
  const auto itLaunch = std::find_if(lines.begin(), lines.end(), [](const Json::Value& line) {
    return line["via"].asString() == "launch";
  });
  ASSERT_NE(lines.end(), itLaunch) << "the product did not start the client";
  EXPECT_EQ(std::string::npos, (*itLaunch)["text"].asString().find("uname="));
  const auto itProfile = std::find_if(lines.begin(), lines.end(), [](const Json::Value& line) {
    return RequestPayload(line["text"].asString()).rfind("6;", 0) == 0;
  });
  ASSERT_NE(lines.end(), itProfile);
  EXPECT_LT(itLaunch - lines.begin(), itProfile - lines.begin());
  ASSERT_EQ(1u, Received("1;").size());

  // The meeting in the client's store, its number stored on the item.
  const std::string strScheduled = Section(strOut, "scheduled");
  const Json::Value before = StoredMeetings();
  ASSERT_EQ(1u, before.size()) << strOut;
  const std::string strKey = before.getMemberNames()[0];
  EXPECT_EQ(strStart, before[strKey]["startTime"].asString());
  EXPECT_EQ("Design review", before[strKey]["topic"].asString());
  EXPECT_EQ(1u, Received("4;" + strKey + ";").size()) << "one fetch after the commit";
  EXPECT_EQ(NamedValue(strScheduled, "mapi_toviMeetingKey"), strKey) << strScheduled;

  // The location ends in the join link the item also stores; the invitation stands inside the
  // bookmark the stored segment names.
  const std::string strLink = NamedValue(strScheduled, "mapi_toviMeeingLink");
  EXPECT_NE(std::string::npos, strLink.find("&from=plugin")) << strScheduled;
  EXPECT_EQ("location: " + strLink, Line(strScheduled, "location: "));
  const Json::Value info = ParseJson(Unescape(NamedValue(strScheduled, "mapi_toviInfo")));
  ASSERT_TRUE(info.isObject()) << strScheduled;
  EXPECT_EQ(strStart, info["meetingStartTime"].asString());
  const std::string strBookmark = info["bookmark"].asString();
  ASSERT_EQ(0u, strBookmark.rfind("VerAvBookmark_", 0)) << strScheduled;
  const std::string strMark = Line(strScheduled, "bookmark: " + strBookmark + " ");
  ASSERT_FALSE(strMark.empty()) << strScheduled;
  const std::string strRange = strMark.substr(strMark.rfind(' ') + 1);
  const size_t nFrom = std::stoul(strRange);
  const size_t nTo = std::stoul(strRange.substr(strRange.find('-') + 1));
  // `show` prints each paragraph mark as a backslash and an r.
  std::string strBody = Line(strScheduled, "body: ").substr(6);
  for (size_t at = 0; (at = strBody.find("\\r", at)) != std::string::npos; ++at) {
    strBody.replace(at, 2, "\r");
  }
  ASSERT_LE(nTo, strBody.size()) << strScheduled;
  const std::string strInside = strBody.substr(nFrom, nTo - nFrom);
  EXPECT_NE(std::string::npos, strInside.find("Topic: Design review")) << strInside;
  EXPECT_NE(std::string::npos, strInside.find(strLink)) << strInside;
  EXPECT_NE(std::string::npos, strInside.find("Meeting ID: " + strKey)) << strInside;
  EXPECT_FALSE(NamedValue(strScheduled, "mapi_qvMeetingUnifyID").empty()) << strScheduled;
  EXPECT_NE(std::string::npos, strScheduled.find("user property: UCCapabilities = "));
  EXPECT_NE(std::string::npos, strScheduled.find("tvAptCmdCancel visible")) << strScheduled;

  // The main window's picture shows the add-in's controls.
  tinyxml2::XMLDocument explorer;
  ASSERT_EQ(tinyxml2::XML_SUCCESS,
            explorer.LoadFile((prefix() / "run" / "pictures" / "explorer.svg").c_str()));
  tinyxml2::XMLPrinter explorerText;
  explorer.Print(&explorerText);
  EXPECT_NE(std::string::npos, std::string(explorerText.CStr())
                                   .find("data-id=\"tvExpCmdScheduleMeeting\" data-visible=\"1\""));

  // The window's picture shows the segment between its bookmarks.
  tinyxml2::XMLDocument svg;
  ASSERT_EQ(tinyxml2::XML_SUCCESS,
            svg.LoadFile((prefix() / "run" / "pictures" / "inspector-1.svg").c_str()));
  tinyxml2::XMLPrinter printer;
  svg.Print(&printer);
  EXPECT_NE(std::string::npos, std::string(printer.CStr()).find(strBookmark));

  // The move, in a client started again: one update, the store and the item's segment carry
  // the new start.
  const std::string strMovedShow = Road({
      "open 1",
      "set 1 start \"2030-03-05 14:00\"",
      "set 1 end \"2030-03-05 15:00\"",
      "save 1",
      "show 1",
      "close 1",
      "new appointment \"Second\"",
      "open 2",
      "echo == second",
      "ribbon inspector 2",
      "close 2 discard",
      "echo == end",
  });
  // The configuration planDesk fetched and kept in the first run: both accounts offered on a
  // new appointment.
  const std::string strSecond = Section(strMovedShow, "second");
  for (const char* szLine : {"tvAptCmdAdd visible", "tvAptCmdPAC visible", "tvAptCmdpac1 visible",
                             "tvAptCmdpac2 visible"}) {
    EXPECT_NE(std::string::npos, strSecond.find(szLine)) << szLine << "\n" << strSecond;
  }
  EXPECT_EQ(1u, Received("2;").size());
  const Json::Value after = StoredMeetings();
  ASSERT_TRUE(after.isMember(strKey));
  EXPECT_EQ(strMoved, after[strKey]["startTime"].asString());
  EXPECT_EQ(
      strMoved,
      ParseJson(Unescape(NamedValue(strMovedShow, "mapi_toviInfo")))["meetingStartTime"].asString())
      << strMovedShow;
  EXPECT_EQ(1u, Received("1;").size());

  // The deletion, of the item unopened: one delete request, no meeting left, the item in
  // Deleted Items keyless.
  const std::string strDeleted = Road({"delete 1", "list \"Deleted Items\""});
  EXPECT_EQ(std::vector<std::string>{"3;" + strKey + ";msOutlook;"}, Received("3;"));
  EXPECT_EQ(0u, StoredMeetings().size());
  EXPECT_NE(std::string::npos, strDeleted.find("Design review")) << strDeleted;
  const Json::Value deleted = StoreItem("Deleted Items", "Design review");
  ASSERT_TRUE(deleted.isObject());
  for (const Json::Value& named : deleted["named"]) {
    if (named["name"].asString() == "mapi_toviMeetingKey") {
      EXPECT_EQ("", named["value"]["text"].asString());
    }
  }
}

// An update the client refuses is shown to the user and changes nothing on the item.
TEST_F(MailAddinRoad, ARefusedUpdateIsShownAndChangesNothing) {
  const std::string strScheduled = Section(ScheduleInWindow(), "scheduled");
  ASSERT_EQ(1u, StoredMeetings().size());
  ASSERT_FALSE(NamedValue(strScheduled, "mapi_toviInfo").empty()) << strScheduled;
  Json::Value scenario = m_scenario;
  scenario["faults"]["2"]["errorText"] = "0;Error 9999 the meeting is locked";
  WriteScenario(scenario);

  const std::string strOut = Road({
      "open 1",
      "set 1 start \"2030-03-05 14:00\"",
      "set 1 end \"2030-03-05 15:00\"",
      "echo == saving",
      "save 1",
      "echo == shown",
      "show 1",
      "close 1 discard",
      "echo == end",
  });
  EXPECT_EQ(1u, Received("2;").size());
  // Message boxes are reported on standard error, which is not buffered: anywhere in the output.
  EXPECT_NE(std::string::npos,
            strOut.find("message box \"Tovi Meetings\": Error 9999 the meeting is locked"))
      << strOut;
  EXPECT_NE(std::string::npos, Section(strOut, "saving").find("save cancelled"));
  const std::string strShown = Section(strOut, "shown");
  EXPECT_EQ(NamedValue(strScheduled, "mapi_toviInfo"), NamedValue(strShown, "mapi_toviInfo"));
  EXPECT_EQ(NamedValue(strScheduled, "mapi_toviMeetingKey"),
            NamedValue(strShown, "mapi_toviMeetingKey"));
  EXPECT_EQ(Line(strScheduled, "location: "), Line(strShown, "location: "));
}

// The appointment information the add-in writes reaches the client in the commit: the series'
// times and both attendees, the directory one by its SMTP address.
TEST_F(MailAddinRoad, TheCommitCarriesTheSeriesAndItsAttendees) {
  Road({
      "directory add \"Carl Jones\" carl.jones@example.com ex=/o=Example/cn=carl",
      "new meeting \"Weekly sync\"",
      "set 1 start \"2030-03-04 09:00\"",
      "set 1 end \"2030-03-04 09:45\"",
      "recur 1 weekly days=mo,we count=6",
      "recipient 1 \"Bea <bea@example.com>\" required",
      "recipient 1 \"/o=Example/cn=carl\" required",
      "open 1",
      "click inspector 1 tvAptCmdAdd",
      "close 1 save",
  });
  const std::vector<std::string> commits = Received("1;");
  ASSERT_EQ(1u, commits.size());
  const std::string strHeader = "1;;;;;;;;;;;;;";
  ASSERT_EQ(0u, commits[0].rfind(strHeader, 0)) << commits[0];
  const Json::Value payload = ParseJson(commits[0].substr(strHeader.size()));
  ASSERT_TRUE(payload.isObject()) << commits[0];
  const Json::Value& appt = payload["apptInfo"];
  // 09:00 in W. Europe in March is 08:00 UTC.
  EXPECT_EQ("1898841600", appt["startTime"].asString()) << commits[0];
  EXPECT_EQ("45", appt["duration"].asString());
  EXPECT_EQ("W. Europe Standard Time", appt["timezone"].asString());
  EXPECT_TRUE(appt["recurrence"].asBool());
  std::vector<std::string> vecEmails;
  for (const Json::Value& attendee : appt["attendees"]) {
    vecEmails.push_back(attendee["email"].asString());
  }
  EXPECT_EQ((std::vector<std::string>{"bea@example.com", "carl.jones@example.com"}), vecEmails)
      << commits[0];
}

}  // namespace
