/*
 * Tests the helpers that other tests lean on: restoring values, temporary folders and prefixes,
 * hex and golden files, and case names. Several of them change environment variables, which the
 * whole process shares, so each of those puts back or clears what it set. Inner scopes matter
 * here: the work under test often happens in a destructor, and the checks after the closing brace
 * look at what it left.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/Golden.h"
#include "jvxtest/Restore.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

// An unset variable gives nullopt, so it stays distinct from one set to an empty string.
std::optional<std::string> PrefixVariable() {
  const char* p = std::getenv("JVX_PREFIX");
  return p ? std::optional<std::string>(p) : std::nullopt;
}

void SetPrefixVariable(const std::optional<std::string>& value) {
  if (value) {
    setenv("JVX_PREFIX", value->c_str(), 1);
  } else {
    unsetenv("JVX_PREFIX");
  }
}

}  // namespace

TEST(ScopedRestore, SetsTheValueBackAsItWasWhenMade) {
  int nValue = 3;
  std::vector<int> set;
  auto get = [&] { return nValue; };
  // Records each call, so the test sees the guard's own write as well as the final value.
  auto put = [&](int n) {
    nValue = n;
    set.push_back(n);
  };
  {
    jvxtest::ScopedRestore guard(get, put);
    EXPECT_EQ(3, guard.old());
    put(7);
    put(9);
  }
  EXPECT_EQ(3, nValue);
  // 7 and 9 come from the test, and 3 from the guard as its scope ends.
  EXPECT_EQ((std::vector<int>{7, 9, 3}), set);
  { jvxtest::ScopedRestore untouched(get, put); }
  EXPECT_EQ((std::vector<int>{7, 9, 3, 3}), set);  // set back even when nothing changed it
}

// Every picture under a folder that goes, a desktop's or one of a road's, is kept where
// JVX_KEEP_PICTURES says, under the running test's name; nothing else is.
TEST(KeepPictures, CopiesEveryPictureFolderOfATempDirBeforeItGoes) {
  // Declared outside the inner scope, so the copies outlive the folder they came from.
  jvxtest::TempDir keep("kept");
  const char* szOld = std::getenv("JVX_KEEP_PICTURES");
  const std::optional<std::string> old = szOld ? std::optional<std::string>(szOld) : std::nullopt;
  setenv("JVX_KEEP_PICTURES", keep.str().c_str(), 1);
  {
    // Goes at the inner brace while JVX_KEEP_PICTURES is still set, which is what triggers the
    // copying.
    jvxtest::TempDir dir("pictured");
    for (const char* szFile : {"run/pictures/window.svg", "run/pictures/window.layout.txt",
                               "road/run/pictures/explorer.svg", "run/other.svg"}) {
      std::filesystem::create_directories((dir.path() / szFile).parent_path());
      std::ofstream(dir.path() / szFile) << "<svg/>";
    }
  }
  if (old) {
    setenv("JVX_KEEP_PICTURES", old->c_str(), 1);
  } else {
    unsetenv("JVX_KEEP_PICTURES");
  }
  // The folder is the suite and test name joined by a dot, which SanitizeCaseName turns into an
  // underscore. Renaming this test means changing this string too.
  const std::filesystem::path kept =
      keep.path() / "KeepPictures_CopiesEveryPictureFolderOfATempDirBeforeItGoes";
  // The run/pictures part is dropped and what stands above it stays:
  // road/run/pictures/explorer.svg ends up as road/explorer.svg.
  for (const char* szFile : {"window.svg", "window.layout.txt", "road/explorer.svg"}) {
    EXPECT_TRUE(std::filesystem::exists(kept / szFile)) << szFile;
  }
  // other.svg lay directly in run, not in its pictures folder, so it must not be copied.
  EXPECT_FALSE(std::filesystem::exists(kept / "other.svg"));
  EXPECT_FALSE(std::filesystem::exists(kept / "run"));
}

TEST(TempPrefix, SetsFreshPrefixAndRestoresOldValue) {
  // Puts the variable back as it was before the test, even when the ASSERT below returns early.
  jvxtest::ScopedRestore environment(&PrefixVariable, &SetPrefixVariable);
  setenv("JVX_PREFIX", "/old/prefix", 1);
  fs::path seen;
  {
    jvxtest::TempPrefix prefix;
    const char* now = std::getenv("JVX_PREFIX");
    ASSERT_NE(now, nullptr);
    seen = now;
    EXPECT_EQ(seen, prefix.path());
    EXPECT_TRUE(fs::is_directory(seen));
    EXPECT_TRUE(fs::is_empty(seen));
    // Leave something behind, including a folder without write access.
    fs::create_directories(seen / "registry" / "locked");
    jvxtest::WriteFileBytes(seen / "registry" / "locked" / "HKCU.json", "{}");
    // Without write access to the folder, an ordinary user can't delete the file in it, so removal
    // works only if the destructor adds the permission first.
    fs::permissions(seen / "registry" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_STREQ(std::getenv("JVX_PREFIX"), "/old/prefix");
  // The second case: a variable that was unset before must be unset afterwards, not empty.
  unsetenv("JVX_PREFIX");
  { jvxtest::TempPrefix prefix; }
  EXPECT_EQ(std::getenv("JVX_PREFIX"), nullptr);
}

TEST(TempPrefix, TwoPrefixesAreDistinct) {
  // Both use the same default tag, so only the random part of the name keeps them apart.
  jvxtest::TempDir a, b;
  EXPECT_NE(a.path(), b.path());
}

TEST(Files, HexRoundTrip) {
  // The length is given because the first byte is zero and would end a C string. The literal is
  // split so that the "a" isn't read as another digit of \xff.
  const std::string bytes(
      "\x00\x7f\x80\xff"
      "a",
      5);
  EXPECT_EQ(jvxtest::HexBytes(bytes), "00 7f 80 ff 61");
  // Upper-case digits and a line break between bytes are accepted as well.
  EXPECT_EQ(jvxtest::FromHex("00 7F 80 ff\n61"), bytes);
}

TEST(Golden, MatchesReportsFirstDifferenceAndUpdates) {
  jvxtest::TempDir dir;
  const fs::path golden = dir.path() / "g.txt";
  // The file is not there yet, and update mode must be off for this to fail.
  EXPECT_FALSE(jvxtest::MatchesGolden(golden, "x"));  // missing file is a failure

  jvxtest::WriteFileBytes(golden, "one\ntwo\nthree\n");
  EXPECT_TRUE(jvxtest::MatchesGolden(golden, "one\ntwo\nthree\n"));
  const auto diff = jvxtest::MatchesGolden(golden, "one\nTWO\nthree\n");
  ASSERT_FALSE(diff);
  EXPECT_NE(std::string(diff.message()).find("line 2"), std::string::npos) << diff.message();
  EXPECT_FALSE(jvxtest::MatchesGolden(golden, "one\ntwo\nthree"));  // final newline matters

  // In this mode a differing text is written to the golden file and counts as a match. It is unset
  // right after the call, or later tests in this process would overwrite their files instead of
  // comparing.
  setenv("JVX_UPDATE_GOLDEN", "1", 1);
  EXPECT_TRUE(jvxtest::MatchesGolden(golden, "new\n"));
  unsetenv("JVX_UPDATE_GOLDEN");
  EXPECT_EQ(jvxtest::ReadFileBytes(golden), "new\n");
}

TEST(Golden, CheckedInFile) {
  EXPECT_TRUE(
      jvxtest::MatchesGolden(JVX_GOLDEN("sample.txt"), "golden files live beside the test\n"));
}

struct NameCase {
  std::string name;
  std::string expected;
  // Lets GoogleTest print a case by its name.
  friend std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name; }
};

class CaseNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CaseNames, Sanitized) {
  EXPECT_EQ(jvxtest::SanitizeCaseName(GetParam().name), GetParam().expected);
}

// The last case is one accented letter in UTF-8, two bytes long, and each byte becomes an
// underscore.
INSTANTIATE_TEST_SUITE_P(Table,
                         CaseNames,
                         ::testing::Values(NameCase{"plain", "plain"},
                                           NameCase{"with space-and.dot", "with_space_and_dot"},
                                           NameCase{"\xc3\xa9", "__"}),
                         jvxtest::CaseName());
