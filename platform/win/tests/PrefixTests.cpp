#include <win/prefix.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

class PrefixSettings : public jvxtest::PrefixTest {};

TEST_F(PrefixSettings, RootFollowsEnvironmentAndIsPrivate) {
  EXPECT_EQ(fs::path(jvxwin::PrefixRoot()), prefix());
  const std::string run = jvxwin::PrefixPath("run/windows", true);
  EXPECT_EQ(fs::path(run), prefix() / "run" / "windows");
  struct stat st;
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PrefixSettings, DefaultsThenWrittenValues) {
  EXPECT_EQ(jvxwin::SettingInt("ansiCodePage", 1252), 1252);
  EXPECT_TRUE(jvxwin::SettingBool("isAdmin", true));
  EXPECT_EQ(jvxwin::SettingString("timeZone", "UTC"), "UTC");

  ASSERT_TRUE(jvxwin::SetSettingInt("ansiCodePage", 932));
  ASSERT_TRUE(jvxwin::SetSettingBool("isAdmin", false));
  ASSERT_TRUE(jvxwin::SetSettingString("timeZone", "Tokyo Standard Time"));
  EXPECT_EQ(jvxwin::SettingInt("ansiCodePage", 1252), 932);
  EXPECT_FALSE(jvxwin::SettingBool("isAdmin", true));
  EXPECT_EQ(jvxwin::SettingString("timeZone", "UTC"), "Tokyo Standard Time");
  // A value of another type reads as the default.
  EXPECT_EQ(jvxwin::SettingInt("timeZone", 7), 7);
}

TEST_F(PrefixSettings, FollowsOutsideEditsAndSurvivesGarbage) {
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 1033));
  EXPECT_EQ(jvxwin::SettingInt("uiLanguage", 0), 1033);
  jvxtest::WriteFileBytes(prefix() / "settings.json", "{\"uiLanguage\": 1031, \"pad\": \"xx\"}");
  EXPECT_EQ(jvxwin::SettingInt("uiLanguage", 0), 1031);
  jvxtest::WriteFileBytes(prefix() / "settings.json", "not json");
  EXPECT_EQ(jvxwin::SettingInt("uiLanguage", 5), 5);
}

TEST_F(PrefixSettings, EachPrefixHasItsOwnSettings) {
  ASSERT_TRUE(jvxwin::SetSettingInt("ansiCodePage", 1250));
  {
    jvxtest::TempPrefix other;
    EXPECT_EQ(jvxwin::SettingInt("ansiCodePage", 1252), 1252);
  }
  EXPECT_EQ(jvxwin::SettingInt("ansiCodePage", 1252), 1250);
}

TEST(WriteFileAtomic, ReplacesWholeFileAndFailsCleanly) {
  jvxtest::TempDir dir;
  const std::string file = (dir.path() / "state.json").string();
  ASSERT_TRUE(jvxwin::WriteFileAtomic(file, "old"));
  ASSERT_TRUE(jvxwin::WriteFileAtomic(file, "new contents"));
  EXPECT_EQ(jvxtest::ReadFileBytes(file), "new contents");
  EXPECT_FALSE(jvxwin::WriteFileAtomic((dir.path() / "missing" / "x").string(), "y"));
  // No temporary files are left behind.
  int count = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++count;
  }
  EXPECT_EQ(count, 1);
}
