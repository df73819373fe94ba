// The add-in's module as the mail client loads it.

#include <gtest/gtest.h>
#include <win/module.h>

#include <win/comreg.h>
#include <win/prefix.h>
#include <win/registry.h>
#include <win/utf.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "MailClient.h"
#include "TestSupport.h"
#include "common/ProductIds.h"

namespace calbridgetest {
namespace {

// Loading alone must leave nothing that holds the module: DllCanUnloadNow is asked before an
// object was created and must already answer S_OK. The prefix is declared first, so it is still
// there when the module is freed at the end.
TEST(AddInModule, LoadsWithItsStateAndUnloads) {
  jvxtest::TempPrefix prefix;
  const std::u16string strPath = Wide(JVX_OUT_DIR "/x64/calBridge64.dll");
  HMODULE h = LoadLibraryW(strPath.c_str());
  ASSERT_NE(h, nullptr);
  using PFN = HRESULT(WINAPI*)();
  const PFN pfnCanUnload = JvxProcAddress<PFN>(h, "DllCanUnloadNow");
  ASSERT_NE(pfnCanUnload, nullptr);
  EXPECT_EQ(pfnCanUnload(), S_OK);
  // Its own global state, not this program's.
  EXPECT_EQ(calbridge::g_Global, nullptr);
  EXPECT_TRUE(FreeLibrary(h));
}

}  // namespace
}  // namespace calbridgetest

namespace calbridgetest {
namespace {

using InstallFn = HRESULT(WINAPI*)(BOOL, LPCWSTR);

// Probes with a read-only open and closes the key at once. A failure of any kind, a missing key as
// well as a denied one, gives false.
bool KeyExists(HKEY hRoot, const std::u16string& strKey) {
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(hRoot, strKey.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(hKey);
  return true;
}

std::u16string TextValue(HKEY hRoot, const std::u16string& strKey, const char16_t* szName) {
  char16_t buf[1024] = {};
  // RegGetValueW counts bytes, not characters: 1024 characters of two bytes make 2048, the closing
  // zero included.
  DWORD cb = sizeof buf;
  if (RegGetValueW(hRoot, strKey.c_str(), szName, RRF_RT_REG_SZ, nullptr, buf, &cb) !=
      ERROR_SUCCESS) {
    return u"<none>";
  }
  return buf;
}

// The paths carry no root key, so that one text serves both HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER. kClasses must stay above the three constants built from it, because they are
// initialised in the order in which they stand here.
const std::u16string kClasses = u"Software\\Classes\\";
const std::u16string kConnector = kClasses + u"CLSID\\{" TOVI_OUTLOOK_CONNECTOR_CLSID u"}";
const std::u16string kAppId = kClasses + u"AppID\\calBridge.DLL";
const std::u16string kLib = kClasses + u"TypeLib\\{7C1B0100-5A2E-4D61-9F3A-0C8E2B6D4A01}";

// Holds one reference to the module for the length of a test. Tests rely on starting with a module
// that has not yet selected per-user registration, as that choice lasts while the module stays
// loaded.
class AddInRegistrationTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    // The base class goes first, so that the module is loaded with the test's prefix in place.
    jvxtest::PrefixTest::SetUp();
    m_hModule = LoadLibraryW(Wide(JVX_OUT_DIR "/x64/calBridge64.dll").c_str());
    ASSERT_NE(m_hModule, nullptr);
    m_pfnInstall = JvxProcAddress<InstallFn>(m_hModule, "DllInstall");
    ASSERT_NE(m_pfnInstall, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after SetUp stopped at a failed assertion, and then the handle may still
    // be null.
    if (m_hModule) {
      FreeLibrary(m_hModule);
    }
    // The base class comes last, after the module has been let go, in the reverse order of SetUp.
    jvxtest::PrefixTest::TearDown();
  }
  HMODULE m_hModule = nullptr;
  InstallFn m_pfnInstall = nullptr;
};

// Registers the module for the user, turns each ProgID into its class id through that
// registration, and asks the module directly for the factory. A class missing from the registry
// fails at CLSIDFromProgID, one missing from the module at DllGetClassObject. The end checks how a
// living object affects unloading.
TEST_F(AddInRegistrationTest, EveryClassOfTheTableHasAFactoryAndNoOtherHas) {
  using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, LPVOID*);
  using CanUnloadFn = HRESULT(WINAPI*)();
  auto pfnGet = JvxProcAddress<GetClassObjectFn>(m_hModule, "DllGetClassObject");
  auto pfnCanUnload = JvxProcAddress<CanUnloadFn>(m_hModule, "DllCanUnloadNow");
  ASSERT_NE(pfnGet, nullptr);
  ASSERT_NE(pfnCanUnload, nullptr);
  ASSERT_TRUE(jvxwin::SetSettingBool("isAdmin", true));
  ASSERT_EQ(m_pfnInstall(TRUE, u"user"), S_OK);
  size_t nClasses = 0;
  for (const char16_t* szProgId :
       {u"CalBridge.OutlookConnector", u"calBridge.ExpEventsMan", u"calBridge.AppService",
        u"calBridge.ExplorerService", u"calBridge.MyMailEvents", u"calBridge.ExpEvents",
        u"calBridge.ToviApp", u"calBridge.MyApptEvents", u"calBridge.ToviAppt",
        u"calBridge.ToviExp", u"calBridge.AppointmentService", u"calBridge.ToviSchedulerProxy",
        u"calBridge.ToviUserProfileProxy"}) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(szProgId, &clsid), S_OK) << jvxwin::Utf16ToUtf8(szProgId);
    IClassFactory* pFactory = nullptr;
    EXPECT_EQ(pfnGet(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
    // A class without factory was already reported by the expectation above; the loop goes on so
    // that the other classes are tried too.
    if (pFactory) {
      ++nClasses;
      pFactory->Release();
    }
  }
  // The list above has 13 ProgIDs, so a single refused factory leaves the count at 12.
  EXPECT_EQ(nClasses, 13u);
  IClassFactory* pFactory = nullptr;
  // An interface id stands in as a class id that the module does not have. The pointer is null
  // before the call and must be null after it.
  EXPECT_EQ(pfnGet(IID_IClassFactory, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(pFactory, nullptr);
  // An object of the module keeps it loaded.
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"calBridge.ToviApp", &clsid), S_OK);
  ASSERT_EQ(pfnGet(clsid, IID_IClassFactory, reinterpret_cast<void**>(&pFactory)), S_OK);
  IUnknown* pApp = nullptr;
  ASSERT_EQ(pFactory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&pApp)), S_OK);
  // The factory goes first, so that the application object alone is left to hold the module.
  // S_FALSE then comes from that object, and S_OK after its release shows that nothing else was
  // still counted.
  pFactory->Release();
  EXPECT_EQ(pfnCanUnload(), S_FALSE);
  pApp->Release();
  EXPECT_EQ(pfnCanUnload(), S_OK);
  EXPECT_EQ(m_pfnInstall(FALSE, u"user"), S_OK);
}

// The text "user1" is not the word "user", so the call aims at the machine, and without
// administrator rights it must fail. What it wrote on the way must be gone again: the ProgID, the
// AppID key and the type library are looked up afterwards.
TEST_F(AddInRegistrationTest, AFailedMachineRegistrationIsUndone) {
  ASSERT_TRUE(jvxwin::SetSettingBool("isAdmin", false));
  // A copy of its own: a module that an earlier test kept loaded may have per-user registration
  // switched on for good.
  const std::filesystem::path fresh = prefix() / "fresh";
  std::filesystem::create_directories(fresh);
  // Under another path the file loads as a module of its own, with global state separate from the
  // one the fixture holds.
  std::filesystem::copy_file(JVX_OUT_DIR "/x64/calBridge64.dll", fresh / "calBridge64.dll");
  HMODULE hFresh = LoadLibraryW(Wide((fresh / "calBridge64.dll").string()).c_str());
  ASSERT_NE(hFresh, nullptr);
  auto pfnInstall = JvxProcAddress<InstallFn>(hFresh, "DllInstall");
  ASSERT_NE(pfnInstall, nullptr);
  EXPECT_TRUE(FAILED(pfnInstall(TRUE, u"user1")));
  FreeLibrary(hFresh);
  CLSID clsid{};
  EXPECT_NE(CLSIDFromProgID(u"CalBridge.OutlookConnector", &clsid), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppId));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kLib));
}

// Two keys describe the application: one named by its id, whose default value is the name, and one
// named by the module's file, whose AppID value leads back to that id. Both must appear with the
// registration and go with the unregistration.
TEST_F(AddInRegistrationTest, UnregistrationRemovesBothApplicationKeys) {
  const std::u16string strIdKey = kClasses + u"AppID\\{7C1B0100-5A2E-4D61-9F3A-0C8E2B6D4B01}";
  ASSERT_EQ(m_pfnInstall(TRUE, u"user"), S_OK);
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, strIdKey, nullptr), u"calBridge");
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, kAppId, u"AppID"),
            u"{7C1B0100-5A2E-4D61-9F3A-0C8E2B6D4B01}");
  ASSERT_EQ(m_pfnInstall(FALSE, u"user"), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, strIdKey));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kAppId));
}

// One test: the per-user switch stays on once a call selected it, as the module keeps it while
// it is loaded.
TEST_F(AddInRegistrationTest, OnlyTheWholeWordUserRegistersForTheUser) {
  // Needed by the first half of the test, which writes below HKEY_LOCAL_MACHINE.
  ASSERT_TRUE(jvxwin::SetSettingBool("isAdmin", true));
  // "userx" starts with the word but is longer, so the registration goes to the machine and leaves
  // the user's keys alone.
  ASSERT_EQ(m_pfnInstall(TRUE, u"userx"), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kConnector + u"\\InprocServer32"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kConnector));
  ASSERT_EQ(m_pfnInstall(FALSE, u"userx"), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kConnector));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAppId));

  // Case does not matter, so "USER" selects the user's keys. From here on the module keeps to
  // them.
  ASSERT_EQ(m_pfnInstall(TRUE, u"USER"), S_OK);
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, kConnector, nullptr), u"OutlookConnector Class");
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, kConnector + u"\\InprocServer32", u"ThreadingModel"),
            u"Apartment");
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, kConnector + u"\\ProgID", nullptr),
            u"CalBridge.OutlookConnector.1");
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kConnector + u"\\Programmable"));
  // An id in text form has 38 characters: 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, kAppId, u"AppID").size(), 38u);
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, kLib + u"\\1.0", nullptr), u"calBridge 1.0 Type Library");
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"CalBridge.OutlookConnector", &clsid), S_OK);
  // What the mail client does with the entry: the connector through the registry.
  IUnknown* pConnector = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&pConnector)),
            S_OK);
  pConnector->Release();
  // The reference CoCreateInstance kept: the module unloads at the test's end and the next test
  // loads it afresh, without the per-user switch.
  EXPECT_TRUE(FreeLibrary(m_hModule));
  // The application service writes no threading model; the proxies are not programmable.
  ASSERT_EQ(CLSIDFromProgID(u"calBridge.AppService", &clsid), S_OK);
  // Room for the 38 characters of an id and its closing zero.
  char16_t szClsid[40] = {};
  StringFromGUID2(clsid, szClsid, 40);
  EXPECT_EQ(TextValue(HKEY_CURRENT_USER, kClasses + u"CLSID\\" + szClsid + u"\\InprocServer32",
                      u"ThreadingModel"),
            u"<none>");
  ASSERT_EQ(CLSIDFromProgID(u"calBridge.ToviSchedulerProxy", &clsid), S_OK);
  StringFromGUID2(clsid, szClsid, 40);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kClasses + u"CLSID\\" + szClsid + u"\\Programmable"));
  // For the rest of the classes it is enough that the ProgID leads to a class id.
  for (const char16_t* szProgId :
       {u"calBridge.ExpEventsMan", u"calBridge.ExplorerService", u"calBridge.MyMailEvents",
        u"calBridge.ExpEvents", u"calBridge.ToviApp", u"calBridge.MyApptEvents",
        u"calBridge.ToviAppt", u"calBridge.ToviExp", u"calBridge.AppointmentService",
        u"calBridge.ToviUserProfileProxy"}) {
    EXPECT_EQ(CLSIDFromProgID(szProgId, &clsid), S_OK) << jvxwin::Utf16ToUtf8(szProgId);
  }
  // No command line at all: the switch set by "USER" still holds, so this call removes the user's
  // keys and not the machine's.
  ASSERT_EQ(m_pfnInstall(FALSE, nullptr), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kConnector));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLib));
}

}  // namespace
}  // namespace calbridgetest

namespace calbridgetest {
namespace {

// The installed module as the mail client loads it: registered per user, listed with
// LoadBehavior 3, beside the scripted scheduling server.
void LoadTheInstalledAddIn() {
  // Declared first and so destroyed last: the registry entries made below and the client that
  // reads them live within this prefix.
  jvxtest::TempPrefix prefix;
  // An install of its own: the module the mail client loads stays, with objects of its scheduling
  // server, until the process ends.
  CFakePlanDesk fake(CALBRIDGE_MAIL_INSTALL);
  HMODULE h = LoadLibraryW(Wide(CALBRIDGE_MAIL_INSTALL "/calBridge64.dll").c_str());
  ASSERT_NE(h, nullptr);
  auto pfnInstall = JvxProcAddress<InstallFn>(h, "DllInstall");
  ASSERT_NE(pfnInstall, nullptr);
  ASSERT_EQ(pfnInstall(TRUE, u"user"), S_OK);
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                            u"Software\\Microsoft\\Office\\Outlook\\Addins\\"
                            u"CalBridge.OutlookConnector",
                            0, nullptr, 0, KEY_WRITE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  const DWORD dwLoad = 3;
  RegSetValueExW(hKey, u"LoadBehavior", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLoad),
                 sizeof dwLoad);
  RegCloseKey(hKey);
  {
    // The client has a scope of its own, so that it is gone before the registration is taken back.
    std::ostringstream out;
    mailclient::CMailClient client(&out);
    std::string error;
    ASSERT_TRUE(client.Start(true, &error)) << error;
    EXPECT_NE(out.str().find("CalBridge.OutlookConnector: connected"), std::string::npos)
        << out.str();
    // Runs one command line and returns its output. The stream is emptied after the split and
    // before the run, so the text holds nothing of earlier commands.
    const auto run = [&](const std::string& strLine) {
      std::vector<std::string> words;
      EXPECT_TRUE(mailclient::SplitCommandLine(strLine, &words, &error));
      out.str("");
      EXPECT_TRUE(client.Run(words)) << strLine << ": " << out.str();
      return out.str();
    };
    const std::string strRibbon = run("ribbon explorer");
    EXPECT_NE(strRibbon.find("tvExpCmdScheduleMeeting visible image"), std::string::npos)
        << strRibbon;
    EXPECT_NE(strRibbon.find("tvExpCmdOpenLogFolder hidden"), std::string::npos) << strRibbon;
    // Forgets the calls made while the client started, because the comparison below is with the
    // whole list of calls.
    fake.Reset();
    run("click explorer tvExpCmdStartVideoMeeting");
    run("click explorer tvExpCmdAbout");
    EXPECT_EQ(fake.Calls(), "Start:3,About");
    const std::string strClick = run("click explorer tvExpCmdScheduleMeeting");
    // The click opens an appointment window, and the client then asks the add-in for that window's
    // ribbon, which shows in the output.
    EXPECT_NE(strClick.find("GetCustomUI Microsoft.Outlook.Appointment"), std::string::npos)
        << strClick;
    client.Stop();
  }
  EXPECT_EQ(pfnInstall(FALSE, u"user"), S_OK);
  FreeLibrary(h);
}

// In a process of its own: the loaded module keeps its singletons, their timers and the objects
// they made of the scheduling server until its process ends, and would answer other tests' events.
TEST(InstalledAddIn, TheMailClientLoadsItAndItsRibbonAnswers) {
  const std::string strStyle = GTEST_FLAG_GET(death_test_style);
  // In this style the child process starts the test program anew for this one test, instead of
  // going on from a copy of the parent with what earlier tests left in it. The old style is put
  // back at the end for other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failed expectations in the child do not reach the parent by themselves. The exit code carries
  // them: 1 when something failed, 0 otherwise.
  EXPECT_EXIT(
      {
        LoadTheInstalledAddIn();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, strStyle);
}

}  // namespace
}  // namespace calbridgetest
