/*
 * Checks which user's hive a current-user read or write reaches for each identity of the host
 * process, and how the registry helpers treat failures, new keys, the two registry views and
 * strings. The identity comes from jvxwin settings and is cached, so BeHost changes the settings
 * and then clears the cache. SetRaw and RawValue go round the helpers and call the registry API
 * under a chosen user, which lets a test seed a hive and see where a helper wrote. Both leave that
 * user in the settings, so BeHost must follow before a helper is tried again. StartShell supplies
 * the explorer.exe whose user is the target of the redirection.
 */
#include "common/RegSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "common/HostInfo.h"
#include "common/ProcessIdentity.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

const char16_t kKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

// The desktop of one test: the host runs as "host_admin", the shell as "alice".
class RegistryTest : public jvxtest::PrefixTest {
 protected:
  // The two names differ so that the hive holding a value tells which user was chosen. The cache
  // is cleared last, so the first lookup already sees both names.
  void SetUp() override {
    jvxwin::SetSettingString("userName", "host_admin");
    jvxwin::SetSettingString("shellUserName", "alice");
    ResetProcessIdentityCache();
  }
  // The shell process would otherwise run on after the test, for up to its sixty seconds, and
  // could be found by the next one.
  void TearDown() override {
    StopShell();
    ResetProcessIdentityCache();
  }

  // A program named explorer.exe in this desktop's session.
  void StartShell() {
    // The shell is looked up by its image name, so a copy of sleep under the name explorer.exe is
    // enough to play it.
    const fs::path exe = m_dir.path() / "explorer.exe";
    fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
    // The 60 is the argument of sleep: the process lasts far longer than the wait below. The text
    // is a non-const string because CreateProcessW takes a writable command line.
    std::u16string cmd = u"explorer.exe 60";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const Jvx::CStringW path = Jvx::CUtf8ToWide(exe.string());
    ASSERT_TRUE(CreateProcessW(path.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi));
    // The thread handle is not needed. The process handle is kept before the id is checked, so
    // that TearDown can end the process even when that check fails.
    CloseHandle(pi.hThread);
    m_hShell = pi.hProcess;
    // The snapshot names the process by its image once exec has happened.
    for (int i = 0; i < 200 && GetExplorerProcessID(true) != pi.dwProcessId; ++i) {
      // At most 200 rounds of 10 ms, about two seconds in all.
      Sleep(10);
    }
    // The loop also ends when its rounds run out, so the id is checked once more here.
    ASSERT_EQ(GetExplorerProcessID(false), pi.dwProcessId);
  }
  // Does nothing without a shell and clears the handle, so a second call is harmless.
  // TerminateProcess only begins the ending; the wait lets the process be gone before another test
  // looks for an explorer.exe.
  void StopShell() {
    if (m_hShell) {
      TerminateProcess(m_hShell, 0);
      WaitForSingleObject(m_hShell, 5000);
      CloseHandle(m_hShell);
      m_hShell = nullptr;
    }
  }

  // Plays one identity of the host process.
  static void BeHost(bool bSystem, int nElevationType, bool bAdmin) {
    jvxwin::SetSettingBool("isSystem", bSystem);
    jvxwin::SetSettingInt("elevationType", nElevationType);
    jvxwin::SetSettingBool("isAdmin", bAdmin);
    // RawValue and SetRaw may have left another user's name in the setting.
    jvxwin::SetSettingString("userName", "host_admin");
    // Must come after the settings: an identity cached under the old ones would otherwise still
    // answer.
    ResetProcessIdentityCache();
  }

  // The value as a user's own current-user hive holds it (not through the redirection).
  static DWORD RawValue(const std::string& user, const char16_t* szName) {
    // SYSTEM is picked by the isSystem setting and not by a name, so userName is left alone for
    // it. The identity cache is not cleared here.
    jvxwin::SetSettingBool("isSystem", user == "SYSTEM");
    if (user != "SYSTEM") {
      jvxwin::SetSettingString("userName", user);
    }
    DWORD value = 0;
    DWORD cb = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, szName, RRF_RT_REG_DWORD, nullptr, &value, &cb) !=
        ERROR_SUCCESS) {
      // Marks a value that is absent or not a REG_DWORD, so no test may store 0xDEAD itself.
      value = 0xDEAD;
    }
    return value;
  }

  // Picks the hive by the same rule as RawValue. RegSetKeyValueW creates the key if it is not
  // there yet, so a user's hive may start out empty.
  static void SetRaw(const std::string& user, const char16_t* szName, DWORD value) {
    jvxwin::SetSettingBool("isSystem", user == "SYSTEM");
    if (user != "SYSTEM") {
      jvxwin::SetSettingString("userName", user);
    }
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, szName, REG_DWORD, &value, sizeof(value)),
              ERROR_SUCCESS);
  }

 private:
  // Holds the copied explorer.exe.
  jvxtest::TempDir m_dir;
  // Owned by this class and closed in StopShell; null while no shell runs.
  HANDLE m_hShell = nullptr;
};

// The first three fields after the name are what BeHost plays; the rest is what the helpers must
// then answer.
struct IdentityCase {
  std::string name;
  bool bSystem;
  int nSettingElevation;  // the token's elevation type: 1 default, 2 full, 3 limited
  bool bAdmin;
  int nElevationType;  // as GetElevationType reports it
  // The user whose hive is used when nothing is redirected; "SYSTEM" has its own branch in SetRaw
  // and RawValue.
  std::string strOwnUser;
  bool bRedirectRead;
  bool bRedirectWrite;
};

// gtest finds this by the argument's type; without it a failed row would be printed as raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) {
  *os << c.name;
}

class RedirectionTest : public RegistryTest, public ::testing::WithParamInterface<IdentityCase> {};

// Take "elevated": Probe is 1 for alice and 2 for host_admin. The redirected read gives 1, the
// written 42 turns up in alice's hive, and host_admin's hive has no such value, so RawValue
// returns 0xDEAD. For "limited" the read gives 2 and the two hives change places.
TEST_P(RedirectionTest, CurrentUserGoesToTheShellUserAsTheIdentityRequires) {
  const IdentityCase& c = GetParam();
  StartShell();
  // Each hive starts with its own marker value for the read.
  SetRaw("alice", u"Probe", 1);
  SetRaw(c.strOwnUser, u"Probe", 2);
  // The machine value is written as the same full administrator in every row, so the limited and
  // standard rows only have to read it.
  BeHost(false, 2, true);
  ASSERT_TRUE(RegWriteDWORD(HKEY_LOCAL_MACHINE, kKey, u"Machine", 43));

  BeHost(c.bSystem, c.nSettingElevation, c.bAdmin);
  EXPECT_EQ(GetElevationType(), c.nElevationType);

  DWORD dwRead = 0;
  ASSERT_TRUE(RegReadDWORD(HKEY_CURRENT_USER, kKey, u"Probe", &dwRead));
  EXPECT_EQ(dwRead, c.bRedirectRead ? 1u : 2u);

  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"Written", 42));
  DWORD dwMachine = 0;
  EXPECT_TRUE(RegReadDWORD(HKEY_LOCAL_MACHINE, kKey, u"Machine", &dwMachine));
  EXPECT_EQ(dwMachine, 43u);

  // The hives are inspected last, because RawValue changes the identity that the helper calls
  // above depend on.
  const std::string strTarget = c.bRedirectWrite ? "alice" : c.strOwnUser;
  const std::string strOther = c.bRedirectWrite ? c.strOwnUser : "alice";
  EXPECT_EQ(RawValue(strTarget, u"Written"), 42u);
  EXPECT_EQ(RawValue(strOther, u"Written"), 0xDEADu);
  // The local machine's hive is the same for every user.
  EXPECT_EQ(RawValue("alice", u"Machine"), 0xDEADu);
}

// The token's elevation type alone does not decide: default_token_admin and standard_user both
// have type 1, and only isAdmin makes the first count as full and the second as standard.
INSTANTIATE_TEST_SUITE_P(
    Identities,
    RedirectionTest,
    ::testing::Values(
        IdentityCase{"system_account", true, 1, true, kElevationSystem, "SYSTEM", true, true},
        IdentityCase{"elevated", false, 2, true, kElevationFull, "host_admin", true, true},
        IdentityCase{"default_token_admin", false, 1, true, kElevationFull, "host_admin", true,
                     true},
        IdentityCase{"limited", false, 3, true, kElevationLimited, "host_admin", false, false},
        IdentityCase{"standard_user", false, 1, false, kElevationStandard, "host_admin", false,
                     false}),
    jvxtest::CaseName());

TEST_F(RegistryTest, ElevatedWithoutShellFallsBackToItsOwnHive) {
  // The same identity as the "elevated" row, but no shell was started, so there is no other user
  // to redirect to.
  BeHost(false, 2, true);
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"Written", 5));
  EXPECT_EQ(RawValue("host_admin", u"Written"), 5u);
}

TEST_F(RegistryTest, ReadKeepsTheCallersValueOnEveryFailure) {
  // A limited host is not redirected, so the direct RegSetKeyValueW calls and the helpers work on
  // the same hive.
  BeHost(false, 3, true);
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"Text", u"abc"));  // 8 bytes
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"Short", u"a"));   // 4 bytes, still a string
  // Taking just the first four bytes would give 1, so a cut value would be noticed.
  const BYTE bytes[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"Long", REG_BINARY, bytes, 8), ERROR_SUCCESS);
  // The right size but another type: four bytes alone do not make a DWORD.
  const DWORD dwBig = 9;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"Big", REG_DWORD_BIG_ENDIAN, &dwBig, 4),
            ERROR_SUCCESS);
  for (const char16_t* szName : {u"Text", u"Short", u"Long", u"Big", u"Missing"}) {
    DWORD value = 77;
    EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, kKey, szName, &value));
    EXPECT_EQ(value, 77u);
  }
  DWORD value = 77;
  EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Tovi\\NoSuchKey", u"x", &value));
  EXPECT_FALSE(RegReadDWORD(nullptr, kKey, u"Text", &value));
  EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, nullptr, u"Text", &value));
  EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, kKey, nullptr, &value));
  EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, kKey, u"Text", nullptr));
  EXPECT_EQ(value, 77u);
}

TEST_F(RegistryTest, WriteCreatesTheKeyAndRemoveDeletesOneValue) {
  BeHost(false, 3, true);
  // Two levels below Tovi, so the first write has to create the whole path and the second finds it
  // there.
  const char16_t kNew[] = u"SOFTWARE\\Tovi\\Fresh\\Deep";
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kNew, u"A", 1));
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kNew, u"B", 2));
  EXPECT_TRUE(RegRemoveValue(HKEY_CURRENT_USER, kNew, u"A"));
  // A value that is already gone counts as a failure, as does a missing key below.
  EXPECT_FALSE(RegRemoveValue(HKEY_CURRENT_USER, kNew, u"A"));
  EXPECT_FALSE(RegRemoveValue(HKEY_CURRENT_USER, u"SOFTWARE\\Tovi\\None", u"A"));
  DWORD value = 0;
  EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, kNew, u"A", &value));
  EXPECT_TRUE(RegReadDWORD(HKEY_CURRENT_USER, kNew, u"B", &value));
  EXPECT_EQ(value, 2u);
  EXPECT_FALSE(RegWriteDWORD(HKEY_CURRENT_USER, nullptr, u"A", 1));

  HKEY hKey = RegCreateKeyAll(HKEY_CURRENT_USER, u"SOFTWARE\\Tovi\\Made");
  ASSERT_NE(hKey, nullptr);
  // The returned key belongs to the caller, who has to close it.
  RegCloseKey(hKey);
  EXPECT_EQ(RegCreateSubKey(HKEY_CURRENT_USER, nullptr), nullptr);
}

TEST_F(RegistryTest, AnyViewPrefersTheSixtyFourBitKey) {
  // Writes straight into one registry view. Under the machine's SOFTWARE key the 32-bit and 64-bit
  // views are separate keys, so the same path can hold two different values.
  auto put = [](REGSAM view, const char16_t* szKey, const char16_t* szName, DWORD value) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, szKey, 0, nullptr, 0, KEY_ALL_ACCESS | view,
                              nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(hKey, szName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
  };
  put(KEY_WOW64_64KEY, u"SOFTWARE\\Tovi\\Both", u"V", 64);
  put(KEY_WOW64_32KEY, u"SOFTWARE\\Tovi\\Both", u"V", 32);
  put(KEY_WOW64_32KEY, u"SOFTWARE\\Tovi\\Both", u"Only32", 1);
  put(KEY_WOW64_32KEY, u"SOFTWARE\\Tovi\\Wow", u"V", 33);

  DWORD value = 0;
  EXPECT_TRUE(RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tovi\\Both", u"V", &value));
  EXPECT_EQ(value, 64u);
  value = 5;
  // The fallback goes by key and not by value: "Both" exists in the 64-bit view, so the 32-bit
  // view is not consulted although Only32 is there. "Wow" below has no 64-bit key and is read from
  // the 32-bit one.
  EXPECT_FALSE(RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tovi\\Both", u"Only32", &value));
  EXPECT_EQ(value, 5u);
  EXPECT_TRUE(RegReadDWORDAnyView(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tovi\\Wow", u"V", &value));
  EXPECT_EQ(value, 33u);
}

TEST_F(RegistryTest, StringValuesKeepTheirTypeAndAreNeverCut) {
  BeHost(false, 3, true);
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"Path", u"C:\\Tovi\\Tovi.exe"));
  Jvx::CStringW text(u"preset");
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kKey, u"Path", text));
  EXPECT_EQ(text, u"C:\\Tovi\\Tovi.exe");

  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"Number", 3));
  text = u"preset";
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, kKey, u"Number", text));
  EXPECT_EQ(text, u"preset");

  const std::u16string strLong(3000, u'x');  // 6002 bytes with the terminator
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"Long", strLong.c_str()));
  // Too long a string is refused whole, and the caller's text stays instead of receiving a first
  // part.
  EXPECT_FALSE(RegReadString(HKEY_CURRENT_USER, kKey, u"Long", text));
  EXPECT_EQ(text, u"preset");

  // 2047 characters and the terminator make 2048 units of two bytes, which is still read in full.
  const std::u16string strFits(2047, u'y');  // 4096 bytes with the terminator
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, u"Fits", strFits.c_str()));
  ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kKey, u"Fits", text));
  EXPECT_EQ(text.GetLength(), 2047u);
}

TEST_F(RegistryTest, UserNameAndSystemAccount) {
  BeHost(false, 3, true);
  EXPECT_EQ(GetProcessUserName(), u"host_admin");
  EXPECT_FALSE(IsSystemAccount());
  // BeHost leaves userName at "host_admin" here too, so the system account is recognised by
  // something other than that name.
  BeHost(true, 1, true);
  EXPECT_TRUE(IsSystemAccount());
}

TEST(PluginRegistryKey, FollowsTheHost) {
  EXPECT_EQ(std::u16string(PluginRegistryKey()), u"SOFTWARE\\Tovi\\OutlookPlugin");
  SetPluginProductType(1);
  EXPECT_EQ(std::u16string(PluginRegistryKey()), u"SOFTWARE\\Tovi\\NotesPlugin");
  // The product type is process-wide and outlasts the test, so it is put back for the tests that
  // follow.
  SetPluginProductType(0);
}

}  // namespace
