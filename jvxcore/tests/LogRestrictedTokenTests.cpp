// File operations of a log for another process's user run under a restricted copy of that
// process's token.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <win/process.h>
#include <win/security.h>
#include <win/utf.h>

#include "jvxkit/JvxLogFile.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "log/LogFileInternal.h"

// Checks which security token is in force on the working thread while a log's file operations run
// on behalf of another process, chosen by token_process_id. The fixture starts a sleeping child
// whose environment describes an elevated user, and installs ReadThreadToken as a probe. Each
// restricted operation calls the probe, which appends a snapshot of the thread's token to g_seen,
// and the tests compare the snapshots with what a restricted token must look like. Opening the log
// file happens on the log's writer thread, so g_seen has a lock, and tests wait for that thread
// before they look.
extern char** environ;

namespace {

// What the probe saw of the thread's token during one file operation.
struct SeenToken {
  bool bHadToken = false;
  // Zero here could mean either an absent group or one without attributes; bAdminGroupsFound tells
  // the two apart for the Administrators group.
  DWORD dwAdminsAttributes = 0;
  DWORD dwLocalAdminAttributes = 0;
  bool bAdminGroupsFound = false;
  DWORD dwPrivileges = 0;
  DWORD dwIntegrity = 0;
  // Starts as TRUE so that a snapshot whose membership check never ran counts as an administrator
  // and fails the expectations.
  BOOL bAdminMember = TRUE;
};

std::mutex g_seenLock;
std::vector<SeenToken> g_seen;

// The first call has no buffer and serves only to put the needed size in cb; the second builds the
// SID. The result points into buffer, which must therefore outlive it and stay unresized. Returns
// null if the SID can't be built.
PSID WellKnown(WELL_KNOWN_SID_TYPE type, std::vector<unsigned char>& buffer) {
  DWORD cb = 0;
  CreateWellKnownSid(type, nullptr, nullptr, &cb);
  buffer.resize(cb);
  return CreateWellKnownSid(type, nullptr, buffer.data(), &cb) ? buffer.data() : nullptr;
}

// Runs on the thread that does the file operation, since a thread token is visible only there. It
// adds one entry per call even when the thread has no token, so the size of g_seen is also the
// number of restricted operations.
void ReadThreadToken() {
  SeenToken seen;
  HANDLE hToken = nullptr;
  // TRUE has the access check made against the process's own token; otherwise the restricted
  // identity being examined would itself need the right to open the token.
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &hToken)) {
    seen.bHadToken = true;
    std::vector<unsigned char> adminsBuf;
    std::vector<unsigned char> localAdminBuf;
    PSID pAdmins = WellKnown(WinBuiltinAdministratorsSid, adminsBuf);
    PSID pLocalAdmin = WellKnown(WinLocalAccountAndAdministratorSid, localAdminBuf);
    DWORD cb = 0;
    // This call is meant to fail and only leaves the required size in cb. The privileges and the
    // integrity label below are read in the same two steps.
    GetTokenInformation(hToken, TokenGroups, nullptr, 0, &cb);
    std::vector<unsigned char> groups(cb);
    if (GetTokenInformation(hToken, TokenGroups, groups.data(), cb, &cb)) {
      const auto* g = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
      for (DWORD i = 0; i < g->GroupCount; ++i) {
        if (EqualSid(g->Groups[i].Sid, pAdmins)) {
          seen.dwAdminsAttributes = g->Groups[i].Attributes;
          seen.bAdminGroupsFound = true;
        } else if (EqualSid(g->Groups[i].Sid, pLocalAdmin)) {
          seen.dwLocalAdminAttributes = g->Groups[i].Attributes;
        }
      }
    }
    GetTokenInformation(hToken, TokenPrivileges, nullptr, 0, &cb);
    std::vector<unsigned char> privileges(cb);
    if (GetTokenInformation(hToken, TokenPrivileges, privileges.data(), cb, &cb)) {
      seen.dwPrivileges =
          reinterpret_cast<const TOKEN_PRIVILEGES*>(privileges.data())->PrivilegeCount;
    }
    GetTokenInformation(hToken, TokenIntegrityLevel, nullptr, 0, &cb);
    std::vector<unsigned char> label(cb);
    if (GetTokenInformation(hToken, TokenIntegrityLevel, label.data(), cb, &cb)) {
      // The integrity level is the last part of the label's SID. For S-1-16-8192 the count is 1,
      // so index 0 is read and gives 8192, the medium level.
      PSID pLabel = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
      seen.dwIntegrity = *GetSidSubAuthority(pLabel, *GetSidSubAuthorityCount(pLabel) - 1u);
    }
    // A null token stands for the one the calling thread is impersonating. A group that is present
    // for deny only doesn't count as membership, so this can be false although the group was found
    // above.
    CheckTokenMembership(nullptr, pAdmins, &seen.bAdminMember);
    CloseHandle(hToken);
  }
  std::lock_guard<std::mutex> lock(g_seenLock);
  g_seen.push_back(seen);
}

class LogRestrictedTokenTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    // g_seen is global and would otherwise carry entries over from an earlier test in the same
    // process.
    g_seen.clear();
    logging::internal::SetRestrictedFileOperationProbe(&ReadThreadToken);
    StartElevatedHelper();
  }
  void TearDown() override {
    logging::internal::SetRestrictedFileOperationProbe(nullptr);
    // Zero means there is no child left to end. The check matters because kill with pid 0 signals
    // the whole process group, the test runner included.
    if (m_helper > 0) {
      kill(m_helper, SIGKILL);
      int status = 0;
      waitpid(m_helper, &status, 0);
    }
  }

  // A program of this user running elevated, as an installer's helper would.
  void StartElevatedHelper() {
    char16_t szUser[128];
    DWORD cch = 128;
    ASSERT_TRUE(GetUserNameW(szUser, &cch));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // Inherited values of the three variables are left out, so the ones appended below are the
      // only entries with those names.
      if (entry.rfind("JVX_USER=", 0) != 0 && entry.rfind("JVX_ELEVATION=", 0) != 0 &&
          entry.rfind("JVX_ADMIN=", 0) != 0) {
        env.push_back(entry);
      }
    }
    env.push_back("JVX_USER=" + jvxwin::Utf16ToUtf8(std::u16string_view(szUser)));
    env.push_back("JVX_ELEVATION=2");
    env.push_back("JVX_ADMIN=1");
    // These pointers lead into the strings held by env, so env must be complete by now: another
    // push_back could move the strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& entry : env) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char szProgram[] = "/bin/sleep";
    char szSeconds[] = "600";
    char* argv[] = {szProgram, szSeconds, nullptr};
    ASSERT_EQ(posix_spawn(&m_helper, szProgram, nullptr, nullptr, argv, envp.data()), 0);
    // A spawn made of fork and exec (as under the thread sanitizer) returns before the child
    // has its own environment; the token is read from that environment.
    const std::string strEnviron = "/proc/" + std::to_string(m_helper) + "/environ";
    // Waits at least ten seconds in steps of a millisecond before giving up. Entries in the
    // environ file end in a zero byte, and including it in the search matches the whole value, so
    // JVX_ELEVATION=20 would not pass for 2.
    for (int tries = 0; tries < 10000; ++tries) {
      if (jvxtest::ReadFileBytes(strEnviron).find(std::string("JVX_ELEVATION=2") + '\0') !=
          std::string::npos) {
        return;
      }
      usleep(1000);
    }
    // A fatal failure during SetUp keeps the test body from running, but TearDown still runs and
    // ends the child.
    FAIL() << "the helper never started " << szProgram;
  }

  pid_t m_helper = 0;
};

// Establishes what the other tests rest on: the child's token really is elevated, so the missing
// rights they observe come from the restriction and not from a weak helper.
TEST_F(LogRestrictedTokenTest, HelperTokenIsElevated) {
  HANDLE hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(m_helper));
  ASSERT_NE(hProcess, nullptr);
  HANDLE hToken = nullptr;
  ASSERT_TRUE(OpenProcessToken(hProcess, TOKEN_QUERY, &hToken));
  TOKEN_ELEVATION elevation{};
  DWORD cb = 0;
  ASSERT_TRUE(GetTokenInformation(hToken, TokenElevation, &elevation, sizeof elevation, &cb));
  EXPECT_EQ(elevation.TokenIsElevated, 1u);
  CloseHandle(hToken);
  CloseHandle(hProcess);
}

TEST_F(LogRestrictedTokenTest, IndexWriteAndDeletionRunRestrictedAndEndImpersonation) {
  jvxtest::TempDir dir("restricted");
  const std::u16string strDir = jvxwin::Utf8ToUtf16(dir.str());
  logging::klog_file_props_s f;
  f.encrypt_policy = logging::LOG_PLAIN_TEXT;
  f.InitLogFileName(strDir.c_str(), u"app", 3, 0);
  // Set only after InitLogFileName, so the two snapshots expected below belong to the index write
  // and the deletion.
  f.token_process_id = static_cast<DWORD>(m_helper);
  f.file_index = 2;
  f.WriteLastLogFileId();
  const std::string strIndex = jvxwin::NativePath(std::u16string_view(f.IndexFilePath().c_str()));
  std::ifstream index(strIndex);
  std::string text;
  index >> text;
  EXPECT_EQ(text, "2");

  const std::string strOld = dir.str() + "/old.log";
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before it is to be deleted.
  std::ofstream(strOld) << "old\n";
  const std::u16string strOldW = jvxwin::Utf8ToUtf16(strOld);
  f.SetLogFileName(strOldW.c_str(), true);
  struct stat st {};
  EXPECT_NE(stat(strOld.c_str(), &st), 0);  // deleted

  // One snapshot for the index write and one for the deletion. Both ran on this thread and have
  // finished, so g_seen can be read without the lock.
  ASSERT_EQ(g_seen.size(), 2u);
  for (const SeenToken& seen : g_seen) {
    EXPECT_TRUE(seen.bHadToken);
    EXPECT_TRUE(seen.bAdminGroupsFound);
    // Compared for equality, not as a bit test: the enabled flags must be gone too, leaving a
    // group that can only deny access.
    EXPECT_EQ(seen.dwAdminsAttributes, static_cast<DWORD>(SE_GROUP_USE_FOR_DENY_ONLY));
    EXPECT_EQ(seen.dwLocalAdminAttributes, static_cast<DWORD>(SE_GROUP_USE_FOR_DENY_ONLY));
    EXPECT_EQ(seen.dwPrivileges, 0u);
    EXPECT_EQ(seen.dwIntegrity, static_cast<DWORD>(SECURITY_MANDATORY_MEDIUM_RID));
    EXPECT_FALSE(seen.bAdminMember);
  }

  HANDLE hToken = nullptr;
  // The token must be gone from this thread again, or its later work would go on under the
  // restricted identity. The error is read straight after the failed call because other calls may
  // overwrite it.
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &hToken));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
}

void ExpectRestricted(const SeenToken& seen) {
  EXPECT_TRUE(seen.bHadToken);
  EXPECT_TRUE(seen.bAdminGroupsFound);
  EXPECT_EQ(seen.dwAdminsAttributes, static_cast<DWORD>(SE_GROUP_USE_FOR_DENY_ONLY));
  EXPECT_EQ(seen.dwPrivileges, 0u);
  EXPECT_EQ(seen.dwIntegrity, static_cast<DWORD>(SECURITY_MANDATORY_MEDIUM_RID));
  EXPECT_FALSE(seen.bAdminMember);
}

// A log record writing plainly into a fresh ring of the folder, its file not yet opened.
void PrepareRecord(logging::klog_props_s& props,
                   const std::u16string& strDir,
                   Jvx::CStringW& path) {
  props.log_destination = logging::LOG_TO_FILE;
  props.file_props.encrypt_policy = logging::LOG_PLAIN_TEXT;
  bool bNew = false;
  // Chooses the ring file and returns its path through path. Callers set token_process_id
  // afterwards, so this step isn't tied to the helper's user.
  ASSERT_TRUE(props.file_props.PrepareLogFile(path, strDir.c_str(), u"app", 3, 0, bNew));
  props.file_props.SetLogFileName(path.c_str(), false);
}

// Queues an empty task and waits up to five seconds for the writer thread to run it; 1 means it
// ran in time. One call doesn't prove that lines queued earlier are written, so callers make two:
// the second task runs in a later pass.
int SyncWriter(logging::klog_props_s& props) {
  return props.file_props.log_thread->PushPendingTask(
      Jvx::ActionType_Other, [] {}, 5000);
}

TEST_F(LogRestrictedTokenTest, TheLogFileIsOpenedUnderTheToken) {
  jvxtest::TempDir dir("restricted-open");
  logging::klog_props_s props;
  Jvx::CStringW path;
  PrepareRecord(props, jvxwin::Utf8ToUtf16(dir.str()), path);
  // Drops whatever the preparation may have recorded, so that the count below covers the opening
  // alone.
  g_seen.clear();
  props.file_props.token_process_id = static_cast<DWORD>(m_helper);
  props.InitializeLogFileHandle();
  props.PrintLogLine("under the token\n");
  ASSERT_EQ(SyncWriter(props), 1);
  ASSERT_EQ(SyncWriter(props), 1);
  EXPECT_EQ(jvxtest::ReadFileBytes(jvxwin::NativePath(std::u16string_view(path.c_str()))),
            "CJvxLoggingThread first log line\nunder the token\n");
  {
    std::lock_guard<std::mutex> lock(g_seenLock);
    ASSERT_EQ(g_seen.size(), 1u);  // the opening; the write goes to the open file
    ExpectRestricted(g_seen[0]);
  }
  // The writer thread is itself again once the file is open.
  bool bWriterHasToken = true;
  // A thread token belongs to one thread, so the question has to be asked from a task on the
  // writer thread; asking here would only describe the test's own thread.
  ASSERT_EQ(props.file_props.log_thread->PushPendingTask(
                Jvx::ActionType_Other,
                [&bWriterHasToken] {
                  HANDLE hToken = nullptr;
                  bWriterHasToken =
                      OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &hToken) != FALSE;
                  if (bWriterHasToken) {
                    CloseHandle(hToken);
                  }
                },
                5000),
            1);
  EXPECT_FALSE(bWriterHasToken);
  props.file_props.CloseLogFile();
  // Lets the writer thread get through its queue before the temporary folder is removed at the end
  // of the scope.
  ASSERT_EQ(SyncWriter(props), 1);
}

TEST_F(LogRestrictedTokenTest, WithoutTheTokenTheOperationIsSkipped) {
  // The process whose user the log is for has ended: no token can be had for it.
  const pid_t gone = m_helper;
  kill(m_helper, SIGKILL);
  int status = 0;
  // Reaping is part of the setup: until then the killed child remains as a zombie and its pid
  // still exists.
  waitpid(m_helper, &status, 0);
  // Keeps TearDown from signalling a pid that the system may have given to another process; gone
  // holds the number for the test.
  m_helper = 0;
  jvxtest::TempDir dir("restricted-gone");
  const std::u16string strDir = jvxwin::Utf8ToUtf16(dir.str());

  logging::klog_file_props_s f;
  f.encrypt_policy = logging::LOG_PLAIN_TEXT;
  f.InitLogFileName(strDir.c_str(), u"idx", 3, 0);
  const std::string strIndex = jvxwin::NativePath(std::u16string_view(f.IndexFilePath().c_str()));
  std::error_code ec;
  // Removes an index file the initialisation may have left, so that one found later could only
  // come from WriteLastLogFileId. A missing file is no error here.
  std::filesystem::remove(strIndex, ec);
  f.token_process_id = static_cast<DWORD>(gone);
  f.file_index = 2;
  f.WriteLastLogFileId();
  EXPECT_FALSE(std::filesystem::exists(strIndex));  // not written as the elevated user
  const std::string strOld = dir.str() + "/old.log";
  std::ofstream(strOld) << "old\n";
  f.SetLogFileName(jvxwin::Utf8ToUtf16(strOld).c_str(), true);
  EXPECT_TRUE(std::filesystem::exists(strOld));  // not deleted

  logging::klog_props_s props;
  Jvx::CStringW path;
  PrepareRecord(props, strDir, path);
  const std::string strLog = jvxwin::NativePath(std::u16string_view(path.c_str()));
  std::filesystem::remove(strLog, ec);
  props.file_props.token_process_id = static_cast<DWORD>(gone);
  props.InitializeLogFileHandle();
  props.PrintLogLine("no token\n");
  // The waits are needed although no output is expected: without them the file could be absent
  // merely because the writer thread had not yet tried to open it.
  ASSERT_EQ(SyncWriter(props), 1);
  ASSERT_EQ(SyncWriter(props), 1);
  EXPECT_FALSE(std::filesystem::exists(strLog));  // not opened, not made
  std::lock_guard<std::mutex> lock(g_seenLock);
  EXPECT_TRUE(g_seen.empty());  // nothing ran as anybody
}

// Leaves token_process_id as constructed, and the index write then goes through without a call to
// the probe.
TEST_F(LogRestrictedTokenTest, OwnOperationsTakeNoToken) {
  jvxtest::TempDir dir("unrestricted");
  const std::u16string strDir = jvxwin::Utf8ToUtf16(dir.str());
  logging::klog_file_props_s f;
  f.InitLogFileName(strDir.c_str(), u"app", 3, 0);
  f.file_index = 1;
  f.WriteLastLogFileId();
  EXPECT_TRUE(g_seen.empty());
}

}  // namespace
