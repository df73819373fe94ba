// The scheduling road for a person to watch, on the desktop $JVX_PREFIX names: installs the
// meeting client, loads planDesk64.dll as the mail add-in does, schedules a meeting without the
// settings window, reads it back and deletes it, and prints what each side saw. The windows the
// road shows are saved as pictures in the prefix's run/pictures/.
//   e2e_demo_road <path of planDesk64.dll>

#include <dui/Automation.h>
#include <json/json.h>
#include <win/atl.h>
#include <win/module.h>
#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "meetingclient/TestClient.h"
#include "planDesk/planDesk.h"

namespace {

namespace fs = std::filesystem;
using namespace toviclient::testing;
using DuiLib::Automation::CSession;

// The module is loaded at run time and not linked, so its two exports are called through these
// signatures, which must match theirs in arguments and calling convention.
typedef HRESULT(WINAPI* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(WINAPI* CanUnloadFn)();

constexpr char16_t kApptInfo[] =
    u"{\"owner\":\"jo@x.com\",\"invitees\":[\"b@x.com\"],"
    u"\"attendees\":[{\"name\":\"B\",\"email\":\"b@x.com\"}],\"subject\":\"Design review\","
    u"\"startTime\":\"1767225600\",\"duration\":\"30\",\"timezone\":\"UTC\"}";

// Returns 1 so that a caller can write "return Fail(...)"; through Run and main the value becomes
// the exit code.
int Fail(const std::string& strWhat) {
  std::cerr << "demo road: " << strWhat << "\n";
  return 1;
}

// The text takes 11 bytes with its terminator, so it fits the buffer. The cast prints a failure,
// which is a negative HRESULT, as its bit pattern: E_FAIL gives 0x80004005.
std::string Hr(HRESULT hr) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// A null BSTR, as an out parameter that was never filled leaves it, becomes an empty string. The
// length is passed on, so the text does not end at an embedded null.
std::string Text(const jvxwin::CComBSTR& b) {
  return b.m_str ? jvxwin::Utf16ToUtf8(std::u16string(b.m_str, b.Length())) : std::string();
}

// The requests the client read since the last call, one line each.
void PrintRequests(size_t& nSeen) {
  // The whole transcript is read again on each call, and nSeen, which the caller keeps, is the
  // index of the first line not yet printed. If the commit left two lines, the call after the
  // deletion starts at index 2.
  const std::vector<Json::Value> lines = TranscriptLines("in");
  for (; nSeen < lines.size(); ++nSeen) {
    const std::string strText = RequestPayload(lines[nSeen]["text"].asString());
    std::cout << "   client read (action " << lines[nSeen]["action"].asUInt() << ", "
              << lines[nSeen]["via"].asString() << "): " << strText.substr(0, 160)
              << (strText.size() > 160 ? "..." : "") << "\n";
  }
}

void PrintStore() {
  std::ifstream in(jvxwin::PrefixPath("meetingclient/meetings.json"));
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string strErrors;
  // A store that cannot be opened and one that does not parse both end here; the parse is tried
  // only on an open file.
  if (!in || !Json::parseFromStream(builder, in, &root, &strErrors)) {
    std::cout << "   the client's store is empty\n";
    return;
  }
  // A root object without this member yields a null value, whose size is 0 and whose list of names
  // is empty, so the count prints as 0 and the loop does nothing.
  const Json::Value& meetings = root["meetings"];
  std::cout << "   the client's store holds " << meetings.size() << " meeting(s)\n";
  for (const std::string& strKey : meetings.getMemberNames()) {
    const Json::Value& m = meetings[strKey];
    std::cout << "     " << strKey << ": \"" << m["topic"].asString() << "\" at "
              << m["startTime"].asString() << " for " << m["duration"].asString()
              << " minutes, host " << m["hostId"].asString() << "\n";
  }
}

// Every file the plug-in keeps in its data folders.
void PrintPluginFiles() {
  const fs::path prefix(jvxwin::PrefixPath(""));
  std::error_code ec;
  // With the error code, a folder that cannot be opened ends the walk instead of throwing.
  for (auto it = fs::recursive_directory_iterator(prefix, ec); it != fs::end(it);
       it.increment(ec)) {
    const fs::path& path = it->path();
    // Only the direct parent's name counts: the folder is found at any depth of the prefix, but
    // files in its subfolders are not listed.
    if (it->is_regular_file() && path.parent_path().filename() == "Tovi Plugin") {
      std::cout << "   " << fs::relative(path, prefix).string() << " (" << fs::file_size(path, ec)
                << " bytes)\n";
    }
  }
}

// The wait dialog of a request: once it has been up for a moment (the client is told to answer
// late) its picture is taken, then the road waits for the answer.
void WatchWaitDialog(const std::string& strPicture) {
  // The driver is copied for each call: its count lives beside it.
  auto pnCalls = std::make_shared<int>(0);
  // Each registration has a counter of its own that starts at 0, so the deletion's dialog is
  // pictured as the commit's was. Call 1 only waits 300, call 2 takes the picture and waits 50,
  // and later calls just wait 50 more.
  DuiLib::Automation::RegisterDriver("#32770/300", [strPicture, pnCalls](CSession& s) {
    if (++*pnCalls == 2) {
      DuiLib::Automation::SavePicture(s.GetHWND(), strPicture);
    }
    s.Wait(*pnCalls == 1 ? 300 : 50);
    s.MarkActed();
  });
}

// Setup steps that fail return 1 at once. From the commit on, failures are only noted, so the road
// still prints both sides and cleans up.
int Run(const std::string& strModule) {
  std::cout << "== planDesk: installing the meeting client 7.2 on this desktop\n";
  toviclient::CInstallOptions options;
  options.strClientVersion = "7.2.0.0";
  const toviclient::CInstallResult install = InstallSignedClient(options);
  if (!install.bOk) {
    return Fail(install.strError);
  }
  Json::Value scenario(Json::objectValue);
  Json::Value account(Json::objectValue);
  account["dialInCode"] = "4455667";
  account["invitationEmail"] = "Dial in: +1 555 0100, code 4455667";
  account["location"] = "Conference line";
  scenario["pacAccounts"].append(account);
  // The commit and the deletion are answered after a while, so their wait dialogs are seen.
  scenario["faults"]["1"]["delayMs"] = 800;
  scenario["faults"]["3"]["delayMs"] = 800;
  // The scenario and the registry value below are written before the client starts and the module
  // loads, so both are in place for whatever reads them at start.
  WriteScenario(scenario);
  const DWORD dwOff = 0;
  RegSetKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Tovi\\OutlookPlugin", u"showSetting", REG_DWORD,
                  &dwOff, sizeof(dwOff));
  CClientProcess client;
  if (!client.Start(install.strProgram)) {
    return Fail("the meeting client did not start");
  }

  std::cout << "== planDesk: loading " << strModule << "\n";
  HMODULE hModule = LoadLibraryW(jvxwin::Utf8ToUtf16(strModule).c_str());
  if (!hModule) {
    return Fail("the module did not load");
  }
  const auto pfnGetClassObject = JvxProcAddress<GetClassObjectFn>(hModule, "DllGetClassObject");
  const auto pfnCanUnload = JvxProcAddress<CanUnloadFn>(hModule, "DllCanUnloadNow");
  if (!pfnGetClassObject || !pfnCanUnload) {
    return Fail("the module lacks its entry points");
  }
  // Makes an object through the module's own class factory, so the class needs no registration on
  // the desktop. The factory is released here whether or not the creation worked; on success the
  // caller owns the reference in ppv.
  const auto create = [&](REFCLSID clsid, REFIID iid, void** ppv) {
    IClassFactory* pFactory = nullptr;
    HRESULT hr = pfnGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory));
    if (SUCCEEDED(hr)) {
      hr = pFactory->CreateInstance(nullptr, iid, ppv);
      pFactory->Release();
    }
    return hr;
  };
  size_t nSeen = 0;
  int nResult = 0;
  {
    // Both pointers live in this inner scope so that they release their objects before
    // DllCanUnloadNow is asked and the module is freed. Released later, they would call into
    // unloaded code.
    jvxwin::CComPtr<IToviUserProfile> pProfile;
    jvxwin::CComPtr<IToviScheduler> pScheduler;
    // The address of the raw member is passed, so the smart pointer takes over the reference it
    // receives without adding another.
    if (FAILED(create(CLSID_ToviUserProfile, IID_IToviUserProfile,
                      reinterpret_cast<void**>(&pProfile.p))) ||
        FAILED(create(CLSID_ToviScheduler, IID_IToviScheduler,
                      reinterpret_cast<void**>(&pScheduler.p)))) {
      return Fail("the objects could not be made");
    }
    pProfile->Init(jvxwin::CComBSTR(u"{\"customer\":\"outlook\",\"version\":\"16.0.1\"}"));
    pScheduler->SetInvitationLanguage(jvxwin::CComBSTR(u"en"));
    pScheduler->SetMeetingInfo(jvxwin::CComBSTR(u"{\"meetingKey\":null}"),
                               jvxwin::CComBSTR(kApptInfo));

    std::cout << "== planDesk: committing \"Design review\" without the settings window\n";
    // Registered before the call, because the dialog comes and goes while Commit is still running.
    WatchWaitDialog("demo-commit-wait");
    const HRESULT hrCommit = pScheduler->Commit(0, NOT_SHOW_SETTING);
    std::cout << "   Commit answered " << Hr(hrCommit) << "\n";
    PrintRequests(nSeen);
    PrintStore();
    jvxwin::CComBSTR meeting;
    pScheduler->GetMeetingInfo(0, &meeting);
    // Base64 is plain ASCII, so the UTF-8 size below is also the number of characters. An empty
    // answer is fine too, as substr at 0 is valid on an empty string.
    const std::string strMeeting = Text(meeting);
    std::cout << "   GetMeetingInfo: " << strMeeting.size() << " characters of base64, \""
              << strMeeting.substr(0, 48) << "...\"\n";
    jvxwin::CComBSTR hostId;
    pScheduler->GetMeetingHostId(&hostId);
    std::cout << "   GetMeetingHostId: " << Text(hostId) << "\n";

    std::cout << "== planDesk: deleting it; the user confirms the trash-can warning\n";
    // The first step only reads and pictures the warning, and the second clicks; the picture has
    // to come before the click that answers the window.
    DuiLib::Automation::RegisterDriver(
        "CDuiWarningWithNotShowAgain",
        DuiLib::Automation::Script({[](CSession& s) {
                                      std::cout << "   warning shown: \""
                                                << s.Query("lb_durationWarning").strPlain << "\"\n";
                                      DuiLib::Automation::SavePicture(s.GetHWND(),
                                                                      "demo-delete-warning");
                                      s.MarkActed();
                                    },
                                    [](CSession& s) { s.Click("btn_ok"); }}));
    WatchWaitDialog("demo-delete-wait");
    const HRESULT hrDelete = pScheduler->Delete(0);
    std::cout << "   Delete answered " << Hr(hrDelete) << "\n";
    PrintRequests(nSeen);
    PrintStore();
    // Sets the result instead of returning, so the cleanup below runs after a failure too.
    if (FAILED(hrCommit) || FAILED(hrDelete)) {
      nResult = 1;
    }
  }
  std::cout << "== planDesk: files the plug-in wrote\n";
  PrintPluginFiles();
  DuiLib::Automation::ClearDrivers();
  // Asked while the module is still loaded, since the function lies in it. S_OK prints as
  // 0x00000000 and S_FALSE, still in use, as 0x00000001; the answer does not change the exit code.
  std::cout << "   DllCanUnloadNow answered " << Hr(pfnCanUnload()) << "\n";
  FreeLibrary(hModule);
  client.Stop();
  EndClientsStartedFrom(install.strProgram);
  return nResult;
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program's name too, so 2 means exactly one argument.
  if (argc != 2) {
    return Fail("usage: e2e_demo_road <path of planDesk64.dll>");
  }
  return Run(argv[1]);
}
