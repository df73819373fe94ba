#include <win/prefix.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

class PrefixSettings : public jvxtest::PrefixTest {};

TEST_F(PrefixSettings, RootFollowsEnvironmentAndIsPrivate) {
  EXPECT_EQ(fs::path(jvxwin::PrefixRoot()), prefix());
  const std::string run = jvxwin::PrefixPath("run/pictures", true);
  EXPECT_EQ(fs::path(run), prefix() / "run" / "pictures");
  struct stat st;
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The desktop's memory is off the prefix's disk, the user's alone, and one per prefix: a prefix
// made again at the same path starts with none of its former memory, and removing the folder
// that held the prefix clears it.
TEST_F(PrefixSettings, TheDesktopsMemoryIsOffThePrefixAndGoesWithIt) {
  const fs::path desktop = jvxwin::DesktopPath("", true);
  ASSERT_FALSE(desktop.empty());
  EXPECT_EQ(desktop, fs::path(jvxwin::DesktopPathAsNamed("")));
  if (access("/dev/shm", W_OK | X_OK) == 0) {
    EXPECT_EQ(desktop.parent_path(), fs::path("/dev/shm")) << desktop;
  } else {
    EXPECT_EQ(desktop, prefix() / "run" / "desktop");  // no memory folder on this machine
  }
  struct stat st;
  ASSERT_EQ(lstat(desktop.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  { std::ofstream(desktop / "clipboard.json") << "{}"; }

  // The same path as the prefix of another test process.
  const fs::path again = prefix() / "again";
  fs::create_directories(again);
  setenv("JVX_PREFIX", again.c_str(), 1);
  const fs::path other = jvxwin::DesktopPath("", true);
  EXPECT_NE(other, desktop);
  { std::ofstream(other / "clipboard.json") << "{}"; }
  fs::remove_all(again);
  fs::create_directories(again);
  EXPECT_EQ(fs::path(jvxwin::DesktopPath("", true)), other);
  EXPECT_FALSE(fs::exists(other / "clipboard.json")) << "a former prefix's memory was kept";

  jvxwin::RemoveDesktopsUnder(again.string() + "/");
  EXPECT_FALSE(fs::exists(other));
  EXPECT_TRUE(fs::exists(desktop / "clipboard.json")) << "only the folder's own desktops go";
  setenv("JVX_PREFIX", prefix().c_str(), 1);
}

// A memory folder that is not this user's own (a link another program put in its place, or one
// that others may enter) is never used through the link, and a loose one is made private.
TEST_F(PrefixSettings, ADesktopMemoryInALinkIsRefused) {
  const fs::path desktop = jvxwin::DesktopPathAsNamed("");
  if (desktop.string().rfind(prefix().string(), 0) == 0) {
    GTEST_SKIP() << "no memory folder on this machine: the desktop's memory is in the prefix";
  }
  const fs::path elsewhere = prefix() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::remove_all(desktop);
  fs::create_directory_symlink(elsewhere, desktop);
  EXPECT_EQ(jvxwin::DesktopPath("windows", true), "");
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove(desktop);

  fs::create_directory(desktop);
  fs::permissions(desktop, fs::perms::all);
  EXPECT_FALSE(jvxwin::DesktopPath("windows", true).empty());
  EXPECT_EQ(fs::status(desktop).permissions(), fs::perms::owner_all);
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

// What a killed writer leaves is removed at the next write of the same file; a temporary file
// another writer holds while it writes is not, nor anything that only looks like one.
TEST(WriteFileAtomic, RemovesTheTemporaryFilesOfKilledWritersOnly) {
  jvxtest::TempDir dir;
  const fs::path file = dir.path() / "state.json";
  const fs::path stale = dir.path() / "state.json.tmp-aB3xY9";
  const fs::path live = dir.path() / "state.json.tmp-live01";
  const fs::path otherTarget = dir.path() / "other.json.tmp-abcdef";
  const fs::path shortTail = dir.path() / "state.json.tmp-abc";
  const fs::path folder = dir.path() / "state.json.tmp-folder";
  const fs::path outside = dir.path() / "outside.txt";
  const fs::path link = dir.path() / "state.json.tmp-Link99";
  for (const fs::path& p : {stale, live, otherTarget, shortTail, outside}) {
    jvxtest::WriteFileBytes(p, "half written");
  }
  fs::create_directory(folder);
  fs::create_symlink(outside, link);
  // A writer at work holds its file locked until the file has its final name.
  const int held = open(live.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ASSERT_TRUE(jvxwin::WriteFileAtomic(file.string(), "new contents"));
  close(held);

  EXPECT_EQ(jvxtest::ReadFileBytes(file), "new contents");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(jvxtest::ReadFileBytes(live), "half written");
  EXPECT_TRUE(fs::exists(otherTarget));
  EXPECT_TRUE(fs::exists(shortTail));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(jvxtest::ReadFileBytes(outside), "half written");
}

TEST(WriteFileAtomic, FolderSweepTakesEveryUnheldTemporaryFile) {
  jvxtest::TempDir dir;
  const fs::path a = dir.path() / "1.json.tmp-abcdef";
  const fs::path b = dir.path() / "2.json.tmp-ABC123";
  const fs::path live = dir.path() / "3.json.tmp-zzzzzz";
  const fs::path bare = dir.path() / ".tmp-abcdef";  // no file name in front
  const fs::path entry = dir.path() / "4.json";
  for (const fs::path& p : {a, b, live, bare, entry}) {
    jvxtest::WriteFileBytes(p, "x");
  }
  const int held = open(live.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  jvxwin::RemoveStaleReplacementFiles(dir.path().string(), std::string());
  close(held);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(bare));
  EXPECT_TRUE(fs::exists(entry));
}
