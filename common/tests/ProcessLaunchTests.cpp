// Binary registry values and the launching helpers the plug-ins share.

#include "common/ProcessLaunch.h"

#include <gtest/gtest.h>
#include <win/process.h>

#include <filesystem>

#include <windows.h>

#include "common/ProcessIdentity.h"
#include "common/RegSettings.h"
#include "jvxtest/TempDir.h"

namespace {

const char16_t kPluginKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

class RegBinaryTest : public jvxtest::PrefixTest {
 protected:
  // Clears the cached identity before and after, so nothing settled by another test in this
  // process decides how these registry calls behave.
  void SetUp() override { ResetProcessIdentityCache(); }
  void TearDown() override { ResetProcessIdentityCache(); }
};

TEST_F(RegBinaryTest, ReadsOnlyAnExistingBinaryThatFits) {
  BYTE buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), BYTE{0xAA});
  EXPECT_FALSE(RegReadBinary(HKEY_CURRENT_USER, kPluginKey, u"missing", buffer, 8));
  EXPECT_EQ(buffer[0], 0);  // zeroed even when nothing was read

  // Exactly as many bytes as the buffer holds: the size limit is inclusive.
  const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(RegWriteBinary(HKEY_CURRENT_USER, kPluginKey, u"eight", eight, 8));
  ASSERT_TRUE(RegReadBinary(HKEY_CURRENT_USER, kPluginKey, u"eight", buffer, 8));
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 8), std::vector<BYTE>(eight, eight + 8));

  // One byte too many: the read must fail rather than hand over the first eight. The buffer still
  // holds 1 to 8 from the read above, so the zeros show that the refused call cleared it.
  const BYTE nine[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(RegWriteBinary(HKEY_CURRENT_USER, kPluginKey, u"nine", nine, 9));
  EXPECT_FALSE(RegReadBinary(HKEY_CURRENT_USER, kPluginKey, u"nine", buffer, 8));
  EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 8), std::vector<BYTE>(8, 0));

  // Four bytes would fit into eight, so only the value's type can be the ground for refusing it.
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kPluginKey, u"dword", 5));
  EXPECT_FALSE(RegReadBinary(HKEY_CURRENT_USER, kPluginKey, u"dword", buffer, 8));
  EXPECT_EQ(buffer[0], 0);
}

TEST(ProcessLaunch, WaitsAndReadsTheExitCode) {
  DWORD dwExit = 0;
  // The quotes keep "exit 3" one argument of -c; split in two, sh would run a bare "exit" and
  // return 0.
  ASSERT_TRUE(LaunchProcess(u"/bin", u"sh", u"-c \"exit 3\"", true, &dwExit));
  EXPECT_EQ(dwExit, 3u);
}

TEST(ProcessLaunch, RefusesNullArgumentsAndMissingFiles) {
  EXPECT_FALSE(LaunchProcess(nullptr, u"sh", u"", false));
  EXPECT_FALSE(LaunchProcess(u"/bin", nullptr, u"", false));
  EXPECT_FALSE(LaunchProcess(u"/bin", u"sh", nullptr, false));
  EXPECT_FALSE(LaunchProcess(u"/bin", u"no-such-program-here", u"", false));
  // A missing program is missing, not refused.
  EVerifiedStart eStart = EVerifiedStart::kStarted;
  EXPECT_FALSE(
      LaunchVerifiedProcess(u"/bin", u"no-such-program-here", u"", false, nullptr, &eStart));
  EXPECT_EQ(EVerifiedStart::kMissing, eStart);
  EXPECT_FALSE(LaunchVerifiedProcess(u"/no-such-folder-here", u"sh", u"", false, nullptr, &eStart));
  EXPECT_EQ(EVerifiedStart::kMissing, eStart);
  // A null argument is reported apart from a missing file. eStart still held kMissing from the
  // call before, so kNotStarted was written by this one.
  EXPECT_FALSE(LaunchVerifiedProcess(nullptr, u"sh", u"", false, nullptr, &eStart));
  EXPECT_EQ(EVerifiedStart::kNotStarted, eStart);
  // Null and INVALID_HANDLE_VALUE are both ways in which Win32 says "no handle", so both are
  // tried.
  EXPECT_FALSE(WaitForProcess(nullptr, true, nullptr));
  EXPECT_FALSE(WaitForProcess(INVALID_HANDLE_VALUE, true, nullptr));
}

TEST(ProcessLaunch, AnUnsignedProgramOrAFolderIsRefused) {
  jvxtest::TempPrefix prefix;
  EVerifiedStart eStart = EVerifiedStart::kStarted;
  // /bin/sh exists, so the answer has to be kRefused and not kMissing.
  EXPECT_FALSE(LaunchVerifiedProcess(u"/bin", u"sh", u"-c true", true, nullptr, &eStart));
  EXPECT_EQ(EVerifiedStart::kRefused, eStart);
  // Set back so that the second kRefused cannot be left over from the first call.
  eStart = EVerifiedStart::kStarted;
  EXPECT_FALSE(LaunchVerifiedProcess(u"/", u"bin", u"", true, nullptr, &eStart));
  EXPECT_EQ(EVerifiedStart::kRefused, eStart);
}

}  // namespace
