// The scheduling road as the mail add-in drives it, through the built planDesk64.dll: this
// program loads the module by path, makes its objects through DllGetClassObject and commits,
// updates and deletes meetings against the meeting-client simulator in a process of its own.
// Each test loads the module and frees it at the end; run all in one process, they also check
// that a freed module loads again.

#include <dui/Automation.h>
#include <dui/Control.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <win/atl.h>
#include <win/module.h>
#include <win/registry.h>
#include <win/utf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RoadClient.h"
#include "jvxtest/Layout.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"
#include "planDesk/planDesk.h"

namespace {

namespace fs = std::filesystem;
using namespace toviclient::testing;

typedef HRESULT(WINAPI* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(WINAPI* CanUnloadFn)();

constexpr char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";
constexpr char16_t kProfileInit[] = u"{\"customer\":\"outlook\",\"version\":\"16.0.1\"}";
constexpr const char* kHeader13 = ";;;;;;;;;;;;;";

std::u16string ApptInfo(int nDuration) {
  return u"{\"owner\":\"jo@x.com\",\"invitees\":[\"b@x.com\"],"
         u"\"attendees\":[{\"name\":\"B\",\"email\":\"b@x.com\"}],"
         u"\"subject\":\"Design review\",\"startTime\":\"1767225600\",\"duration\":\"" +
         jvxwin::Utf8ToUtf16(std::to_string(nDuration)) + u"\",\"timezone\":\"UTC\"}";
}

// A text of the resource library's base table, as the module shows it.
std::string ResourceText(int nId) {
  std::ifstream in(KOPRC_BASE_STRINGS);
  const std::string strStart = std::to_string(nId) + "=";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(strStart, 0) == 0) {
      return line.substr(strStart.size());
    }
  }
  ADD_FAILURE() << "no string " << nId;
  return std::string();
}

std::string Utf8(const DuiLib::CDuiString& s) {
  const char16_t* sz = s.GetData();
  return sz ? jvxwin::Utf16ToUtf8(sz) : std::string();
}

// What a screen reader heard: the texts of the alerts raised, in order.
std::vector<std::string> Announced() {
  std::vector<std::string> out;
  for (const DuiLib::TAccEvent& e : DuiLib::CAccessibility::GetEvents()) {
    if (e.sKind == DuiLib::CDuiString(u"event") && e.dwFlags == EVENT_SYSTEM_ALERT) {
      out.push_back(Utf8(e.sText));
    }
  }
  return out;
}

std::string Text(const jvxwin::CComBSTR& b) {
  return b.m_str ? jvxwin::Utf16ToUtf8(std::u16string(b.m_str, b.Length())) : std::string();
}

std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, c)) {
    out.push_back(part);
  }
  return out;
}

class ScheduleRoad : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    const DWORD dwOff = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, kPluginKey, u"showSetting",
                                             REG_DWORD, &dwOff, sizeof(dwOff)));
    DuiLib::CAccessibility::ClearEvents();
    // With "showSetting" off no road of these tests shows the settings window.
    DuiLib::Automation::RegisterDriver("DUIMainFrame", [this](DuiLib::Automation::CSession& s) {
      ++m_nSettingWindowsRun;
      s.Close(0);
    });
  }
  void TearDown() override {
    DuiLib::Automation::ClearDrivers();
    DuiLib::CAccessibility::ClearEvents();
    m_client.Stop();
    if (!m_install.strProgram.empty()) {
      EndClientsStartedFrom(m_install.strProgram);
    }
  }
  // The client of a version installed with an account that needs no passcode, no tracking
  // field and schedules for nobody; started unless bRun is false.
  void InstallClient(const char* szVersion, bool bRun = true) {
    m_install = e2etest::InstallRoadClient(szVersion);
    ASSERT_TRUE(m_install.bOk) << m_install.strError;
    if (bRun) {
      ASSERT_TRUE(m_client.Start(m_install.strProgram));
    }
  }
  void LoadModule() {
    m_hModule = LoadLibraryW(jvxwin::Utf8ToUtf16(PLANDESK_MODULE_PATH).c_str());
    ASSERT_NE(nullptr, m_hModule);
    m_pfnGetClassObject = JvxProcAddress<GetClassObjectFn>(m_hModule, "DllGetClassObject");
    m_pfnCanUnload = JvxProcAddress<CanUnloadFn>(m_hModule, "DllCanUnloadNow");
    ASSERT_NE(nullptr, m_pfnGetClassObject);
    ASSERT_NE(nullptr, m_pfnCanUnload);
  }
  template <class I>
  jvxwin::CComPtr<I> Create(REFCLSID clsid) {
    jvxwin::CComPtr<I> p;
    IClassFactory* pFactory = nullptr;
    EXPECT_EQ(S_OK,
              m_pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)));
    if (pFactory) {
      EXPECT_EQ(S_OK,
                pFactory->CreateInstance(nullptr, JVX_UUIDOF(I), reinterpret_cast<void**>(&p.p)));
      pFactory->Release();
    }
    return p;
  }
  // A profile initialised as the mail client's add-in does, and a scheduler that holds the
  // new appointment.
  void MakeObjects(int nDuration = 30) {
    m_pProfile = Create<IToviUserProfile>(CLSID_ToviUserProfile);
    ASSERT_TRUE(m_pProfile);
    ASSERT_EQ(S_OK, m_pProfile->Init(jvxwin::CComBSTR(kProfileInit)));
    m_pScheduler = Create<IToviScheduler>(CLSID_ToviScheduler);
    ASSERT_TRUE(m_pScheduler);
    ASSERT_EQ(S_OK, m_pScheduler->SetInvitationLanguage(jvxwin::CComBSTR(u"en")));
    SetAppointment(u"{\"meetingKey\":null}", nDuration);
  }
  void SetAppointment(const std::u16string& strToviInfo, int nDuration) {
    ASSERT_EQ(S_OK, m_pScheduler->SetMeetingInfo(jvxwin::CComBSTR(strToviInfo.c_str()),
                                                 jvxwin::CComBSTR(ApptInfo(nDuration).c_str())));
  }
  // Releases every object, then the module: the detach leaves no module behind.
  void ReleaseAndFree() {
    m_pScheduler.Release();
    m_pProfile.Release();
    ASSERT_EQ(S_OK, m_pfnCanUnload()) << "an object or lock of the module is left";
    ASSERT_TRUE(FreeLibrary(m_hModule));
    EXPECT_EQ(nullptr, GetModuleHandleW(jvxwin::Utf8ToUtf16(PLANDESK_MODULE_PATH).c_str()));
    m_hModule = nullptr;
  }

  // The requests the client received, in order, as the client read them.
  static std::vector<std::string> Received() {
    std::vector<std::string> out;
    for (const Json::Value& line : TranscriptLines("in")) {
      out.push_back(RequestPayload(line["text"].asString()));
    }
    return out;
  }
  static std::vector<std::string> ReceivedStartingWith(const std::string& strStart) {
    std::vector<std::string> out;
    for (const std::string& s : Received()) {
      if (s.rfind(strStart, 0) == 0) {
        out.push_back(s);
      }
    }
    return out;
  }
  // The store's meetings by number.
  Json::Value StoredMeetings() const {
    std::ifstream in(prefix() / "meetingclient" / "meetings.json");
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string strErrors;
    if (!in || !Json::parseFromStream(builder, in, &root, &strErrors)) {
      return Json::Value(Json::objectValue);
    }
    return root["meetings"];
  }
  // Field 15 of the client's answers to the fetches of a meeting.
  static std::vector<std::string> FetchedMeetingTexts(const std::string& strKey) {
    std::vector<std::string> out;
    for (const Json::Value& line : TranscriptLines("out")) {
      const std::vector<std::string> fields = Split(line["text"].asString(), ';');
      if (fields.size() == 15 && fields[0] == strKey) {
        out.push_back(fields[14]);
      }
    }
    return out;
  }
  // The file the profile object leaves in the plug-in's data folder.
  std::string UserSettingFile() const {
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
      if (entry.path().filename() == "userSetting.json") {
        std::ifstream in(entry.path());
        return std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return std::string();
  }

  Json::Value KeptUserSetting() const {
    Json::Value kept;
    Json::CharReaderBuilder builder;
    std::string strErrors;
    std::istringstream file(UserSettingFile());
    EXPECT_TRUE(Json::parseFromStream(builder, file, &kept, &strErrors)) << strErrors;
    return kept;
  }

  // The defaults file the settings model saves in the plug-in's data folder ("" when none).
  fs::path DefaultSettingFile() const {
    for (const auto& entry : fs::recursive_directory_iterator(prefix())) {
      if (entry.path().filename() == "defaultSetting.json") {
        return entry.path();
      }
    }
    return fs::path();
  }
  static std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static DWORD WarningValue(const char16_t* szName) {
    DWORD dwValue = 0xFFFFFFFF;
    DWORD cb = sizeof(dwValue);
    RegGetValueW(HKEY_CURRENT_USER, kPluginKey, szName, RRF_RT_REG_DWORD, nullptr, &dwValue, &cb);
    return dwValue;
  }

  toviclient::CInstallResult m_install;
  CClientProcess m_client;
  int m_nSettingWindowsRun = 0;
  HMODULE m_hModule = nullptr;
  GetClassObjectFn m_pfnGetClassObject = nullptr;
  CanUnloadFn m_pfnCanUnload = nullptr;
  jvxwin::CComPtr<IToviUserProfile> m_pProfile;
  jvxwin::CComPtr<IToviScheduler> m_pScheduler;
};

TEST_F(ScheduleRoad, ANewMeetingIsCommittedStoredAndReadBack) {
  InstallClient("7.2.0.0");
  LoadModule();
  MakeObjects();
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));

  const std::vector<std::string> commits = ReceivedStartingWith("1;");
  ASSERT_EQ(1u, commits.size());
  const std::string strHeader = std::string("1") + kHeader13;
  ASSERT_EQ(strHeader, commits[0].substr(0, strHeader.size())) << commits[0];
  Json::Value payload;
  std::istringstream in(commits[0].substr(strHeader.size()));
  Json::CharReaderBuilder builder;
  std::string strErrors;
  ASSERT_TRUE(Json::parseFromStream(builder, in, &payload, &strErrors)) << commits[0];
  EXPECT_FALSE(payload["apptInfo"].isMember("owner"));
  EXPECT_FALSE(payload["apptInfo"].isMember("invitees"));
  EXPECT_TRUE(payload["setting"].isMember("meetingPassword")) << commits[0];
  EXPECT_EQ("msOutlook", payload["setting"]["qvSrc"].asString());
  // The settings model's keys, read back from the window made without showing it: the
  // account's defaults, which need no passcode and name no alternate host.
  const Json::Value& setting = payload["setting"];
  const struct {
    const char* szKey;
    Json::ValueType type;
  } kModelKeys[] = {
      {"language", Json::stringValue},           {"usePMI", Json::booleanValue},
      {"audioOption", Json::intValue},           {"muteOnEntry", Json::booleanValue},
      {"enableJBH", Json::booleanValue},         {"jbhPriorTime", Json::intValue},
      {"enableWaitingRoom", Json::booleanValue}, {"waitingRoomScheduleType", Json::intValue},
      {"enableHostVideo", Json::booleanValue},   {"enableParticipantsVideo", Json::booleanValue},
      {"enableE2ee", Json::booleanValue},        {"enableAutoRecordingCloud", Json::booleanValue},
      {"alternateHosts", Json::arrayValue},      {"meetingTemplate", Json::objectValue},
      {"RegionPolicy", Json::objectValue},       {"additionalDCRegions", Json::arrayValue},
  };
  for (const auto& k : kModelKeys) {
    ASSERT_TRUE(setting.isMember(k.szKey)) << k.szKey << " missing: " << commits[0];
    // jsoncpp reads a small non-negative number as either integer kind.
    const Json::ValueType got = setting[k.szKey].type();
    EXPECT_TRUE(got == k.type || (k.type == Json::intValue && got == Json::uintValue))
        << k.szKey << ": " << commits[0];
  }
  EXPECT_EQ("en", setting["language"].asString());
  EXPECT_EQ("", setting["meetingPassword"].asString());
  EXPECT_FALSE(setting["usePMI"].asBool());
  EXPECT_EQ(0u, setting["alternateHosts"].size());
  EXPECT_TRUE(setting["meetingTemplate"].isMember("templateId")) << commits[0];

  const Json::Value meetings = StoredMeetings();
  ASSERT_EQ(1u, meetings.size());
  const std::string strKey = meetings.getMemberNames()[0];
  const Json::Value& stored = meetings[strKey];
  EXPECT_EQ("Design review", stored["topic"].asString());
  EXPECT_EQ("1767225600", stored["startTime"].asString());
  EXPECT_EQ("30", stored["duration"].asString());

  // The profile and pac requests come first, the commit's fetch of the new meeting after it.
  const std::vector<Json::Value> lines = TranscriptLines("in");
  const auto itCommit = std::find_if(lines.begin(), lines.end(), [](const Json::Value& line) {
    return RequestPayload(line["text"].asString()).rfind("1;", 0) == 0;
  });
  ASSERT_NE(lines.end(), itCommit);
  const auto asked = [&](auto first, auto last, unsigned nAction, const std::string& strStart) {
    return std::any_of(first, last, [&](const Json::Value& line) {
      return line["action"].asUInt() == nAction &&
             RequestPayload(line["text"].asString()).rfind(strStart, 0) == 0;
    });
  };
  EXPECT_TRUE(asked(lines.begin(), itCommit, 6, "6;;")) << "no profile request before the commit";
  EXPECT_TRUE(asked(lines.begin(), itCommit, 9, "")) << "no pac request before the commit";
  EXPECT_TRUE(asked(itCommit + 1, lines.end(), 4, "4;" + strKey + ";")) << "no fetch after it";
  EXPECT_FALSE(FetchedMeetingTexts(strKey).empty()) << "the fetch was not answered";

  // The real windows behind the commit: the settings model ran without its window, saved the
  // defaults in the plug-in's folder and the announcer told the user.
  EXPECT_EQ(0, m_nSettingWindowsRun);
  const std::vector<std::string> heard = Announced();
  EXPECT_NE(heard.end(), std::find(heard.begin(), heard.end(), ResourceText(5194)))
      << "not announced: " << ResourceText(5194);
  const fs::path defaults = DefaultSettingFile();
  ASSERT_FALSE(defaults.empty()) << "no defaultSetting.json";
  EXPECT_EQ("Tovi Plugin", defaults.parent_path().filename().string());
  const std::string strDefaults = FileBytes(defaults);
  ASSERT_GE(strDefaults.size(), 2u);
  EXPECT_EQ("\r\n", strDefaults.substr(strDefaults.size() - 2));
  Json::Value saved;
  std::istringstream savedIn(strDefaults);
  ASSERT_TRUE(Json::parseFromStream(builder, savedIn, &saved, &strErrors)) << strDefaults;
  ASSERT_TRUE(saved.isObject()) << strDefaults;
  EXPECT_EQ("en", saved["language"].asString()) << strDefaults;
  EXPECT_TRUE(saved["addJoinUrlToLocation"].isBool()) << strDefaults;
  // Only the user's default choices: no passcode or other value of this meeting.
  for (const std::string& strName : saved.getMemberNames()) {
    EXPECT_TRUE(strName == "language" || strName == "addJoinUrlToLocation" ||
                strName == "trackingFields" || strName == "TSPComboSelect")
        << strName;
  }

  jvxwin::CComBSTR meeting;
  ASSERT_EQ(S_OK, m_pScheduler->GetMeetingInfo(0, &meeting));
  const std::vector<std::string> fetched = FetchedMeetingTexts(strKey);
  ASSERT_FALSE(fetched.empty());
  EXPECT_EQ(fetched.back(), Text(meeting));
  jvxwin::CComBSTR hostId;
  ASSERT_EQ(S_OK, m_pScheduler->GetMeetingHostId(&hostId));
  EXPECT_EQ(stored["hostId"].asString(), Text(hostId));
  jvxwin::CComBSTR error;
  ASSERT_EQ(S_OK, m_pScheduler->GetActionError(&error));
  EXPECT_EQ("", Text(error));

  m_pScheduler.Release();
  m_pProfile.Release();
  const Json::Value kept = KeptUserSetting();
  EXPECT_TRUE(kept["profile"].isString() && !kept["profile"].asString().empty());
  // The audio-conference text is kept sealed for the user, not in the clear.
  EXPECT_EQ("", kept["pac"].asString());
  EXPECT_TRUE(kept["pacProtected"].isString() && !kept["pacProtected"].asString().empty());
  ReleaseAndFree();
}

TEST_F(ScheduleRoad, ASecondCommitWithNothingChangedSendsNothing) {
  InstallClient("7.2.0.0");
  LoadModule();
  MakeObjects();
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  ASSERT_EQ(1u, ReceivedStartingWith("1;").size());
  const Json::Value before = StoredMeetings();

  const size_t nBefore = Received().size();
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  EXPECT_EQ(nBefore, Received().size()) << "a request went out for an unchanged meeting";
  EXPECT_EQ(before, StoredMeetings());
  ReleaseAndFree();
}

TEST_F(ScheduleRoad, AChangedDurationSendsOneUpdateAndTheStoreFollows) {
  InstallClient("7.2.0.0");
  LoadModule();
  MakeObjects(30);
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  const Json::Value before = StoredMeetings();
  ASSERT_EQ(1u, before.size());
  const std::string strKey = before.getMemberNames()[0];

  SetAppointment(u"{\"meetingKey\":\"" + jvxwin::Utf8ToUtf16(strKey) + u"\"}", 45);
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  const std::vector<std::string> updates = ReceivedStartingWith("2;");
  ASSERT_EQ(1u, updates.size());
  const std::string strHeader = std::string("2") + kHeader13;
  EXPECT_EQ(strHeader, updates[0].substr(0, strHeader.size())) << updates[0];
  EXPECT_NE(std::string::npos, updates[0].find("\"meetingKey\"")) << updates[0];
  const Json::Value after = StoredMeetings();
  ASSERT_EQ(1u, after.size());
  EXPECT_EQ("45", after[strKey]["duration"].asString());
  ReleaseAndFree();
}

TEST_F(ScheduleRoad, DeleteRemovesTheMeetingFromTheClient) {
  InstallClient("7.2.0.0");
  LoadModule();
  MakeObjects();
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  const Json::Value before = StoredMeetings();
  ASSERT_EQ(1u, before.size());
  const std::string strKey = before.getMemberNames()[0];

  // The client names the trash can: the user reads the warning, asks not to see it again and
  // confirms.
  std::vector<std::string> warnings;
  using DuiLib::Automation::CSession;
  DuiLib::Automation::RegisterDriver(
      "CDuiWarningWithNotShowAgain",
      DuiLib::Automation::Script({[&](CSession& s) {
                                    warnings.push_back(s.Query("lb_durationWarning").strPlain);
                                    DuiLib::Automation::SavePicture(s.GetHWND(),
                                                                    "e2e-delete-warning");
                                    EXPECT_LAYOUT(s.GetHWND());
                                    EXPECT_EQ(ResourceText(5258), s.Query("btn_ok").strText);
                                    EXPECT_TRUE(s.Check("chk_notshowagain"));
                                  },
                                  [](CSession& s) { EXPECT_TRUE(s.Click("btn_ok")); }}));
  ASSERT_EQ(S_OK, m_pScheduler->Delete(0));
  EXPECT_EQ(std::vector<std::string>{"3;" + strKey + ";msOutlook;"}, ReceivedStartingWith("3;"));
  EXPECT_EQ(0u, StoredMeetings().size());
  ASSERT_EQ(1u, warnings.size()) << "the deletion warning was not shown";
  EXPECT_EQ(0u, warnings[0].rfind("The meeting was deleted.", 0)) << warnings[0];
  EXPECT_EQ(0u, WarningValue(u"warning_5257"));

  // Silenced, the next deletion shows nothing and only announces.
  DuiLib::CAccessibility::ClearEvents();
  SetAppointment(u"{\"meetingKey\":null}", 30);
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  ASSERT_EQ(1u, StoredMeetings().size());
  ASSERT_EQ(S_OK, m_pScheduler->Delete(0));
  EXPECT_EQ(0u, StoredMeetings().size());
  EXPECT_EQ(1u, warnings.size()) << "a silenced warning was shown";
  const std::vector<std::string> heard = Announced();
  EXPECT_NE(heard.end(), std::find(heard.begin(), heard.end(), ResourceText(5193)))
      << "not announced: " << ResourceText(5193);
  ReleaseAndFree();
}

TEST_F(ScheduleRoad, AProtocolOneClientGetsTheVersionOneRecordAndNoProfileRequest) {
  // A profile kept from an earlier run, whose commit fetched it from a protocol-2 client: a
  // protocol-1 client is never asked for one.
  InstallClient("7.2.0.0");
  LoadModule();
  MakeObjects();
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  m_pScheduler.Release();
  m_pProfile.Release();
  const Json::Value kept = KeptUserSetting();
  ASSERT_TRUE(kept["profile"].isString() && !kept["profile"].asString().empty())
      << "no profile was kept for the next run";
  ReleaseAndFree();
  m_client.Stop();
  EndClientsStartedFrom(m_install.strProgram);

  InstallClient("3.4.9.0");
  const size_t nBefore = Received().size();
  const Json::Value first = StoredMeetings();
  LoadModule();
  MakeObjects();
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  const std::vector<std::string> all = Received();
  ASSERT_LT(nBefore, all.size());
  const std::vector<std::string> now(all.begin() + static_cast<long>(nBefore), all.end());
  std::vector<std::string> commits;
  for (const std::string& s : now) {
    EXPECT_NE(0u, s.rfind("6;", 0)) << "a protocol-1 client was asked for the profile";
    if (s.rfind("1;", 0) == 0) {
      commits.push_back(s);
    }
  }
  ASSERT_EQ(1u, commits.size()) << "requests: " << now.size();
  EXPECT_EQ("1;;0;1767225600;30;UTC;", commits[0].substr(0, 23)) << commits[0];
  EXPECT_EQ(";Design review;", commits[0].substr(commits[0].size() - 15)) << commits[0];
  EXPECT_EQ(std::string::npos, commits[0].find('{')) << "a JSON payload reached a 3.4 client";

  const Json::Value meetings = StoredMeetings();
  ASSERT_EQ(first.size() + 1, meetings.size());
  for (const std::string& strKey : meetings.getMemberNames()) {
    if (!first.isMember(strKey)) {
      EXPECT_EQ("Design review", meetings[strKey]["topic"].asString());
      EXPECT_EQ("30", meetings[strKey]["duration"].asString());
    }
  }
  ReleaseAndFree();
}

TEST_F(ScheduleRoad, AClientNotRunningIsStartedByTheFirstRequest) {
  InstallClient("7.2.0.0", false);
  LoadModule();
  MakeObjects();
  ASSERT_EQ(S_OK, m_pScheduler->Commit(0, NOT_SHOW_SETTING));
  EXPECT_EQ(1u, ReceivedStartingWith("1;").size());
  EXPECT_EQ(1u, StoredMeetings().size());
  // The start itself carried no request: its command line has no payload.
  for (const Json::Value& line : TranscriptLines("in")) {
    if (line["via"].asString() == "launch") {
      EXPECT_EQ(std::string::npos, line["text"].asString().find("--uname=1"))
          << line["text"].asString();
    }
  }
  ReleaseAndFree();
}

// The ribbon's instant meeting: the object made through the module, called directly and as a
// script calls it (IDispatch::Invoke by DISPID), starts a meeting of each kind in the client.
TEST_F(ScheduleRoad, AnInstantMeetingStartsInTheClientAsVideoOrSharing) {
  InstallClient("7.2.0.0");
  LoadModule();
  // As the add-in does: the profile object first, which owns the request service.
  m_pProfile = Create<IToviUserProfile>(CLSID_ToviUserProfile);
  ASSERT_TRUE(m_pProfile);
  ASSERT_EQ(S_OK, m_pProfile->Init(jvxwin::CComBSTR(kProfileInit)));
  jvxwin::CComPtr<IToviInstantMeeting> pMeeting =
      Create<IToviInstantMeeting>(CLSID_ToviInstantMeeting);
  ASSERT_TRUE(pMeeting);
  jvxwin::CComPtr<IDispatch> pDisp;
  ASSERT_EQ(S_OK, pMeeting->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pDisp.p)));
  const struct {
    bool bInvoke;
    int32_t nType;
    const char* szLaunchType;
  } cases[] = {{false, 3, "groupVideo"},
               {false, 4, "groupShare"},
               {true, 3, "groupVideo"},
               {true, 4, "groupShare"}};
  // The numbers of the instant meetings the client holds.
  const auto instants = [this] {
    std::vector<std::string> out;
    const Json::Value meetings = StoredMeetings();
    for (const std::string& strKey : meetings.getMemberNames()) {
      if (meetings[strKey]["instant"].asBool()) {
        out.push_back(strKey);
      }
    }
    return out;
  };
  for (const auto& c : cases) {
    const std::vector<std::string> before = instants();
    if (c.bInvoke) {
      // Arguments last first: the call type, then the parent window.
      VARIANT args[2];
      VariantInit(&args[0]);
      VariantInit(&args[1]);
      args[0].vt = VT_I4;
      args[0].lVal = c.nType;
      args[1].vt = VT_I8;
      args[1].llVal = 0;
      DISPPARAMS params{args, nullptr, 2, 0};
      ASSERT_EQ(S_OK, pDisp->Invoke(DISPID_ToviInstantMeeting_StartInstantMeeting, IID_NULL, 1033,
                                    DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    } else {
      ASSERT_EQ(S_OK, pMeeting->StartInstantMeeting(0, c.nType));
    }
    ASSERT_TRUE(WaitUntil([&] { return instants().size() > before.size(); }))
        << c.szLaunchType << (c.bInvoke ? " through Invoke" : "");
    const std::vector<std::string> after = instants();
    ASSERT_EQ(before.size() + 1, after.size());
    for (const std::string& strKey : after) {
      if (std::find(before.begin(), before.end(), strKey) == before.end()) {
        EXPECT_EQ(c.szLaunchType, StoredMeetings()[strKey]["launchType"].asString())
            << (c.bInvoke ? "through Invoke" : "directly");
      }
    }
  }
  // Each start was one request that carried its kind.
  size_t nStarts = 0;
  for (const std::string& s : Received()) {
    if (s.find("launchtype=") != std::string::npos) {
      ++nStarts;
    }
  }
  EXPECT_EQ(std::size(cases), nStarts);
  pDisp.Release();
  pMeeting.Release();
  ReleaseAndFree();
}

}  // namespace
