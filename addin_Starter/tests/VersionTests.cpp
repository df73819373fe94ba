/*
 * Fixes how the launcher reads and orders version texts, and which file names it takes for update
 * packages. Parsing and comparing are tested on the same kinds of text, since a package name such
 * as "5.17.9.msi" is compared as a version too. The package names are held against three separate
 * rules, for cleaning, for installing and for being a bare file name, which differ on purpose in
 * the tables.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <win/utf.h>

#include "LauncherVersion.h"
#include "UpdateSource.h"
#include "jvxtest/Cases.h"

namespace {

struct VersionCase {
  const char* name;
  const char16_t* szText;
  uint32_t nMajor, nMinor, nBuild;
  // gtest prints a parameter through this operator, so a failure shows the case's name instead of
  // its raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const VersionCase& c) { return os << c.name; }
};

class ParseVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ParseVersionTest, TakesTheFirstThreeNumbers) {
  const VersionCase& c = GetParam();
  // The 99s make an output that ParseVersion left untouched visible: even an empty text must set
  // all three to 0.
  uint32_t a = 99, b = 99, d = 99;
  ParseVersion(WString(c.szText), a, b, d);
  EXPECT_EQ(c.nMajor, a);
  EXPECT_EQ(c.nMinor, b);
  EXPECT_EQ(c.nBuild, d);
}

// Each part counts up to its first character that is no digit: "17b" is 17, and "msi" or an empty
// part is 0. So "5.17.msi" reads as 5.17.0 and "..7" as 0.0.7. A number beyond 32 bits stops at
// the largest value instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Texts,
    ParseVersionTest,
    ::testing::Values(VersionCase{"three", u"5.17.10", 5, 17, 10},
                      VersionCase{"fourth_ignored", u"5.17.10.9999", 5, 17, 10},
                      VersionCase{"empty", u"", 0, 0, 0},
                      VersionCase{"one_part", u"6", 6, 0, 0},
                      VersionCase{"two_parts", u"6.1", 6, 1, 0},
                      VersionCase{"package_name", u"5.17.9.msi", 5, 17, 9},
                      VersionCase{"short_package_name", u"5.17.msi", 5, 17, 0},
                      VersionCase{"leading_digits", u"5a.17b.3c", 5, 17, 3},
                      VersionCase{"no_digits", u"x.y.z", 0, 0, 0},
                      VersionCase{"too_large_stays_largest", u"99999999999.1.1", 0xFFFFFFFFu, 1, 1},
                      VersionCase{"empty_parts", u"..7", 0, 0, 7}),
    jvxtest::CaseName());

struct CompareCase {
  const char16_t* a;
  const char16_t* b;
  int nExpected;
};

TEST(CompareVersion, OrdersByMajorMinorBuild) {
  // Parts compare as numbers: 5.9.0 is below 5.17.0, though as text it would sort above. A fourth
  // part or a trailing ".msi" doesn't change the order, and a missing part equals 0.
  const CompareCase cases[] = {
      {u"5.17.11", u"5.17.10", 1},
      {u"5.17.10", u"5.17.11", -1},
      {u"5.17.10.9999", u"5.17.10", 0},
      {u"5.9.0", u"5.17.0", -1},
      {u"6.0.0", u"5.99.99", 1},
      {u"", u"0.0.0", 0},
      {u"0.0.1", u"", 1},
      {u"5.17.9.msi", u"5.17.10", -1},
      {u"5.17.10.msi", u"5.17.10", 0},
      {u"4294967295.0.0", u"4294967294.0.0", 1},
  };
  for (const CompareCase& c : cases) {
    // The result must be exactly -1, 0 or 1, not just have the right sign.
    EXPECT_EQ(c.nExpected, CompareVersion(WString(c.a), WString(c.b)))
        << jvxwin::Utf16ToUtf8(c.a) << " vs " << jvxwin::Utf16ToUtf8(c.b);
  }
}

struct NameCase {
  const char16_t* szName;
  bool bVersionPackage;  // the cleaning rule
  bool bValidPackage;    // the installer's rule
  bool bBare;
};

TEST(PackageNames, CleaningIgnoresCaseInstallingDoesNot) {
  // Neither package rule includes the other: "5.17.11.MSI" passes only the cleaning rule,
  // "5..17.msi" and ".msi" only the installer's. Names with a path, a drive or dots alone fail all
  // three, so none of them can lead out of the folder.
  const NameCase cases[] = {
      {u"5.17.11.msi", true, true, true},
      {u"5.17.11.MSI", true, false, true},
      {u"5.17.11.2345.msi", true, true, true},
      {u"setup.msi", false, false, true},
      {u"5..17.msi", false, true, true},
      {u".msi", false, true, true},
      {u"5.17.11.msi.exe", false, false, true},
      {u"..\\x", false, false, false},
      {u"../5.17.11.msi", false, false, false},
      {u"C:5.17.11.msi", false, false, false},
      {u"..", false, false, false},
      {u".", false, false, false},
      {u"", false, false, false},
  };
  for (const NameCase& c : cases) {
    const WString s(c.szName);
    const std::string strName = jvxwin::Utf16ToUtf8(c.szName);
    EXPECT_EQ(c.bVersionPackage, IsVersionPackageName(s)) << strName;
    EXPECT_EQ(c.bValidPackage, IsValidPackageName(s)) << strName;
    EXPECT_EQ(c.bBare, IsBareFileName(s)) << strName;
  }
}

TEST(PackageNames, ANameLongerThanAFileNameIsRefusedWithoutDepth) {
  // At most 259 characters, as a file name in a MAX_PATH buffer; a matcher that went one level
  // deeper per character would end the launcher on the long ones.
  struct {
    size_t nDigits;
    const char16_t* szTail;
    bool bVersionPackage;
    bool bValidPackage;
  } const cases[] = {
      {255, u".msi", true, true},    // 259 characters
      {256, u".msi", false, false},  // 260
      {256, u"msi", false, true},    // 259, the installer's rule takes no dot before "msi"
      {257, u"msi", false, false},   // 260
      {100000, u".msi", false, false},  {100000, u"msi", false, false},
      {1000000, u".MSI", false, false},
  };
  for (const auto& c : cases) {
    // The count is the number of sevens; the tail comes on top, so 255 + 4 = 259 is the last
    // length that passes with ".msi".
    const WString s((std::u16string(c.nDigits, u'7') + c.szTail).c_str());
    EXPECT_EQ(c.bVersionPackage, IsVersionPackageName(s)) << c.nDigits;
    EXPECT_EQ(c.bValidPackage, IsValidPackageName(s)) << c.nDigits;
  }
  // The dots of a long version count as well.
  std::u16string strDotted;
  // Grows by two characters at a time and stops at 300, which makes 303 with "msi".
  while (strDotted.size() < 300) {
    strDotted += u"1.";
  }
  EXPECT_FALSE(IsVersionPackageName(WString((strDotted + u"msi").c_str())));
  EXPECT_FALSE(IsValidPackageName(WString((strDotted + u"msi").c_str())));
  // The first 254 characters end in a dot, so adding "0.msi" gives a well-formed name of exactly
  // 259 characters, the longest allowed.
  EXPECT_TRUE(IsVersionPackageName(WString((strDotted.substr(0, 254) + u"0.msi").c_str())));
}

}  // namespace
