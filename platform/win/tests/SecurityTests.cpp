/*
 * Checks that process tokens, group membership, user names and the per-user registry hive follow
 * the settings of the test prefix. Each test writes settings first and then opens a token or calls
 * the API, since the point is what the calls report afterwards. The second test also shows that a
 * token keeps the user it was opened for when the setting changes later.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "jvxtest/TempDir.h"
#include "win/prefix.h"
#include "win/registry.h"
#include "win/security.h"
#include "win/utf.h"

namespace {

// Opens a new token on every call, so the answer reflects the setting as it is now.
DWORD ElevationOfSelf() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD type = 0;
  DWORD len = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenElevationType, &type, sizeof type, &len));
  CloseHandle(token);
  return type;
}

// Builds the SID S-1-5-32-544 and tests it against the effective token, which a null handle
// selects.
bool InAdministrators() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                       0, 0, 0, 0, 0, 0, &admins));
  BOOL member = FALSE;
  EXPECT_TRUE(CheckTokenMembership(nullptr, admins, &member));
  FreeSid(admins);
  return member != FALSE;
}

}  // namespace

class Tokens : public jvxtest::PrefixTest {};

TEST_F(Tokens, ElevationAndMembershipFollowTheSettings) {
  // The values are those of TOKEN_ELEVATION_TYPE: 3 is limited, 2 is full and 1 is default. A
  // limited token does not count as an administrator, a full one does, and for the default type
  // isAdmin is set to false to rule membership out.
  ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 3));
  EXPECT_EQ(ElevationOfSelf(), 3u);
  EXPECT_FALSE(InAdministrators());
  EXPECT_FALSE(IsUserAnAdmin());
  ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 2));
  EXPECT_EQ(ElevationOfSelf(), 2u);
  EXPECT_TRUE(InAdministrators());
  ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 1));
  ASSERT_TRUE(jvxwin::SetSettingBool("isAdmin", false));
  EXPECT_FALSE(InAdministrators());

  ASSERT_TRUE(jvxwin::SetSettingString("userName", "carol"));
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // The buffer receives a TOKEN_USER followed by the SID it points to, so it needs pointer
  // alignment and must stay alive until the lookup is done.
  alignas(8) BYTE buf[512];
  DWORD len = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buf, sizeof buf, &len));
  char16_t name[64];
  char16_t domain[64];
  DWORD cchName = 64;
  DWORD cchDomain = 64;
  SID_NAME_USE use{};
  ASSERT_TRUE(LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, name,
                                &cchName, domain, &cchDomain, &use));
  EXPECT_EQ(jvxwin::Utf16ToUtf8(name), "carol");
  CloseHandle(token);

  // The system flag takes precedence over the user name set above, which is still in place.
  ASSERT_TRUE(jvxwin::SetSettingBool("isSystem", true));
  DWORD size = 64;
  ASSERT_TRUE(GetUserNameW(name, &size));
  EXPECT_EQ(jvxwin::Utf16ToUtf8(name), "SYSTEM");
}

TEST_F(Tokens, ImpersonatingTheShellUserOpensTheirHive) {
  ASSERT_TRUE(jvxwin::SetSettingString("userName", "admin"));
  ASSERT_TRUE(jvxwin::SetSettingString("shellUserName", "dave"));
  ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 2));
  const DWORD v = 5;
  // Written while the first user is current, so the key lands in that user's hive only.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, u"Software\\Jvx", u"who", REG_DWORD, &v, 4),
            ERROR_SUCCESS);

  // A token of another user (as the shell's would be): the thread acts as that user.
  HANDLE self = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &self));
  // Switching the name makes the next token belong to the second user.
  ASSERT_TRUE(jvxwin::SetSettingString("userName", "dave"));
  HANDLE dave = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &dave));
  HANDLE dup = nullptr;
  ASSERT_TRUE(
      DuplicateTokenEx(dave, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &dup));
  // The setting goes back before impersonation starts, which leaves the thread token as the only
  // thing that can select the other hive.
  ASSERT_TRUE(jvxwin::SetSettingString("userName", "admin"));
  ASSERT_TRUE(ImpersonateLoggedOnUser(dup));
  HKEY user = nullptr;
  ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &user), ERROR_SUCCESS);
  HKEY probe = nullptr;
  // The key is absent here because the hive opened is that of the impersonated user.
  EXPECT_EQ(RegOpenKeyExW(user, u"Software\\Jvx", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
  RegCloseKey(user);
  ASSERT_TRUE(RevertToSelf());
  ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &user), ERROR_SUCCESS);
  // After the revert the same path opens, which proves that the earlier miss came from the hive
  // and not from a lost write.
  ASSERT_EQ(RegOpenKeyExW(user, u"Software\\Jvx", 0, KEY_READ, &probe), ERROR_SUCCESS);
  RegCloseKey(probe);
  RegCloseKey(user);
  CloseHandle(dup);
  CloseHandle(dave);
  CloseHandle(self);
}
