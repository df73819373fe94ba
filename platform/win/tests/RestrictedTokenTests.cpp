/*
 * Checks how restricted tokens are made from an elevated process token and how they act. The
 * fixture sets the elevation, opens the token and prepares the group SIDs; small helpers then read
 * groups, integrity level and privileges back out. The tests disable groups with
 * CreateRestrictedToken, lower the level, and impersonate the result to see membership checks
 * follow the thread. Impersonation is state of the thread, so it must be reverted before the
 * process token counts again.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "jvxtest/TempDir.h"
#include "win/prefix.h"
#include "win/security.h"

namespace {

// Asks twice: the first call, with no buffer, must fail and report the size needed, and the second
// fills a buffer of that size. EXPECT is used because ASSERT cannot return from a function with a
// result. Structures in the buffer hold pointers into it, so callers keep the vector while they
// use them.
std::vector<BYTE> Info(HANDLE token, TOKEN_INFORMATION_CLASS cls) {
  DWORD cb = 0;
  EXPECT_FALSE(GetTokenInformation(token, cls, nullptr, 0, &cb));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(cb);
  EXPECT_TRUE(GetTokenInformation(token, cls, buf.data(), cb, &cb));
  return buf;
}

// Uses the same two-step sizing. The vector owns the SID, so it must outlive any structure that
// points at its data.
std::vector<BYTE> WellKnown(WELL_KNOWN_SID_TYPE type) {
  DWORD cb = 0;
  EXPECT_FALSE(CreateWellKnownSid(type, nullptr, nullptr, &cb));
  std::vector<BYTE> buf(cb);
  EXPECT_TRUE(CreateWellKnownSid(type, nullptr, buf.data(), &cb));
  return buf;
}

// The attributes of a group of the token; 0xFFFFFFFF when the token lacks it.
DWORD GroupAttributes(HANDLE token, PSID sid) {
  std::vector<BYTE> buf = Info(token, TokenGroups);
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buf.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    if (EqualSid(groups->Groups[i].Sid, sid)) {
      return groups->Groups[i].Attributes;
    }
  }
  return 0xFFFFFFFFu;
}

// The level is the last sub-authority of the label SID: S-1-16-12288 yields 12288, the high level.
// GetSidSubAuthorityCount returns a pointer to the count, hence the extra dereference.
DWORD Integrity(HANDLE token) {
  std::vector<BYTE> buf = Info(token, TokenIntegrityLevel);
  PSID label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buf.data())->Label.Sid;
  return *GetSidSubAuthority(label, *GetSidSubAuthorityCount(label) - 1u);
}

DWORD Privileges(HANDLE token) {
  std::vector<BYTE> buf = Info(token, TokenPrivileges);
  return reinterpret_cast<const TOKEN_PRIVILEGES*>(buf.data())->PrivilegeCount;
}

bool SetLevel(HANDLE token, DWORD rid) {
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&authority, 1, rid, 0, 0, 0, 0, 0, 0, 0, &sid));
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Sid = sid;
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  // The length covers the structure plus the SID it points to, as the call expects for a label.
  const BOOL ok =
      SetTokenInformation(token, TokenIntegrityLevel, &label, sizeof label + GetLengthSid(sid));
  FreeSid(sid);
  return ok != FALSE;
}

// The elevation setting is written before the token is opened, so that the token is an elevated
// one. The SID buffers are members because the SID_AND_ATTRIBUTES arrays in the tests only point
// to them.
class RestrictedTokens : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(jvxwin::SetSettingInt("elevationType", 2));
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &m_token));
  }
  void TearDown() override { CloseHandle(m_token); }
  HANDLE m_token = nullptr;
  std::vector<BYTE> m_admins = WellKnown(WinBuiltinAdministratorsSid);
  std::vector<BYTE> m_localAdmin = WellKnown(WinLocalAccountAndAdministratorSid);
  std::vector<BYTE> m_users = WellKnown(WinBuiltinUsersSid);
};

}  // namespace

TEST_F(RestrictedTokens, ElevatedTokenHasAdministratorGroupsPrivilegesAndHighLevel) {
  EXPECT_TRUE(GroupAttributes(m_token, m_admins.data()) & SE_GROUP_ENABLED);
  EXPECT_TRUE(GroupAttributes(m_token, m_localAdmin.data()) & SE_GROUP_ENABLED);
  // More than one privilege is needed here to make the drop to zero in the restricted token
  // meaningful.
  EXPECT_GT(Privileges(m_token), 1u);
  EXPECT_EQ(Integrity(m_token), static_cast<DWORD>(SECURITY_MANDATORY_HIGH_RID));
}

TEST_F(RestrictedTokens, DisabledGroupsAreDenyOnlyAndPrivilegesGone) {
  SID_AND_ATTRIBUTES disable[2] = {{m_admins.data(), 0}, {m_localAdmin.data(), 0}};
  HANDLE restricted = nullptr;
  ASSERT_TRUE(CreateRestrictedToken(m_token, DISABLE_MAX_PRIVILEGE, 2, disable, 0, nullptr, 0,
                                    nullptr, &restricted));
  // Equality, not a bit test: deny-only must replace the enabled bits, so the group can still deny
  // access but no longer grant it.
  EXPECT_EQ(GroupAttributes(restricted, m_admins.data()),
            static_cast<DWORD>(SE_GROUP_USE_FOR_DENY_ONLY));
  EXPECT_EQ(GroupAttributes(restricted, m_localAdmin.data()),
            static_cast<DWORD>(SE_GROUP_USE_FOR_DENY_ONLY));
  EXPECT_TRUE(GroupAttributes(restricted, m_users.data()) & SE_GROUP_ENABLED);  // untouched
  EXPECT_EQ(Privileges(restricted), 0u);
  // Starts as TRUE so that the call has to write the answer. A deny-only group does not count as
  // membership.
  BOOL member = TRUE;
  ASSERT_TRUE(CheckTokenMembership(restricted, m_admins.data(), &member));
  EXPECT_FALSE(member);
  // The source token keeps its rights.
  EXPECT_TRUE(GroupAttributes(m_token, m_admins.data()) & SE_GROUP_ENABLED);

  // The level may be lowered, never raised.
  EXPECT_TRUE(SetLevel(restricted, SECURITY_MANDATORY_MEDIUM_RID));
  EXPECT_EQ(Integrity(restricted), static_cast<DWORD>(SECURITY_MANDATORY_MEDIUM_RID));
  // Having gone down to medium, the token cannot return to high, even though it was derived from a
  // high one.
  EXPECT_FALSE(SetLevel(restricted, SECURITY_MANDATORY_HIGH_RID));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  CloseHandle(restricted);
}

TEST_F(RestrictedTokens, ThreadTokenExistsOnlyWhileImpersonating) {
  HANDLE thread = nullptr;
  // With no impersonation under way a thread has no token of its own, and the call fails instead
  // of handing out the process token.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));

  SID_AND_ATTRIBUTES disable[1] = {{m_admins.data(), 0}};
  HANDLE restricted = nullptr;
  ASSERT_TRUE(CreateRestrictedToken(m_token, DISABLE_MAX_PRIVILEGE, 1, disable, 0, nullptr, 0,
                                    nullptr, &restricted));
  ASSERT_TRUE(ImpersonateLoggedOnUser(restricted));
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread));
  EXPECT_EQ(GroupAttributes(thread, m_admins.data()),
            static_cast<DWORD>(SE_GROUP_USE_FOR_DENY_ONLY));
  BOOL member = TRUE;
  // A null token means the caller's effective one, here the restricted token being impersonated.
  ASSERT_TRUE(CheckTokenMembership(nullptr, m_admins.data(), &member));
  EXPECT_FALSE(member);  // the thread's token decides
  CloseHandle(thread);
  ASSERT_TRUE(RevertToSelf());
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread));
  // The same question gets the opposite answer once the thread is back on the process token.
  ASSERT_TRUE(CheckTokenMembership(nullptr, m_admins.data(), &member));
  EXPECT_TRUE(member);
  CloseHandle(restricted);
}

TEST_F(RestrictedTokens, BadArgumentsAreRefused) {
  HANDLE restricted = nullptr;
  // A token handle is put where a SID pointer belongs, so the SID must be checked before it is
  // used.
  SID_AND_ATTRIBUTES bogus[1] = {{m_token, 0}};  // no SID
  EXPECT_FALSE(CreateRestrictedToken(m_token, 0, 1, bogus, 0, nullptr, 0, nullptr, &restricted));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
  EXPECT_FALSE(CreateRestrictedToken(nullptr, 0, 0, nullptr, 0, nullptr, 0, nullptr, &restricted));
  BYTE tiny[4];
  DWORD cb = sizeof tiny;
  EXPECT_FALSE(CreateWellKnownSid(WinLocalAccountAndAdministratorSid, nullptr, tiny, &cb));
  // On failure the size variable is updated to the length required, which exceeds the 4 bytes
  // offered.
  EXPECT_GT(cb, sizeof tiny);
  EXPECT_FALSE(SetTokenInformation(m_token, TokenGroups, tiny, sizeof tiny));
}
