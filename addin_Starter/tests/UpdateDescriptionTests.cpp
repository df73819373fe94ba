/*
 * Checks how the launcher reads version.json, decides whether to offer the package it names, and
 * which files it deletes on the way. The reading tests put packages and a description in the
 * folder, call Read() and then compare the returned fields and the files left. Against the
 * installed 5.17.10 there are three main outcomes: a newer version with its package present is
 * offered and older packages are cleaned, a version that is not newer takes its description and
 * named package away, and a description that can't be accepted deletes nothing. Since reading
 * changes the folder, files must be written again before the next read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LauncherFixture.h"
#include "UpdateSource.h"
#include "common/WLog.h"

namespace launchertest {
namespace {

class UpdateDescription : public LauncherPrefixTest {
 protected:
  // The expected result is 1 for bad descriptions as well, so it says nothing about an offer;
  // callers look at info.newVersion, which is empty when nothing is offered. A failed EXPECT here
  // doesn't stop the test. Each call may delete packages and version.json, so it's not a harmless
  // query.
  UpdateInfo Read() {
    UpdateInfo info;
    EXPECT_EQ(1, ReadVersionJson(COutlookPluginUpdateSource(), info));
    return info;
  }
};

TEST_F(UpdateDescription, TheInstalledVersionComesFromTheConnectorsModule) {
  COutlookPluginUpdateSource source;
  EXPECT_TRUE(source.IsInstalled());
  EXPECT_EQ(u"5.17.10", source.GetInstalledVersion());
}

TEST_F(UpdateDescription, ANewerPackageIsOfferedAndOlderOnesAreCleanedFirst) {
  AddPackage("5.17.11.2345.msi");
  AddPackage("5.17.9.msi");
  // Equal to the installed version, so not older: the cleaning has to leave it.
  AddPackage("5.17.10.msi");
  AddPackage("5.16.0.MSI");
  AddPackage("setup.msi");
  WriteVersionJson(R"({"version":"5.17.11","installer":"5.17.11.2345.msi","minVersion":"5.10.0"})");
  const UpdateInfo info = Read();
  EXPECT_EQ(u"5.17.11", info.newVersion);
  EXPECT_EQ(u"5.10.0", info.minVersion);
  // The description has no forceUpgrade member, and absent reads as 0.
  EXPECT_EQ(0, info.forceUpgrade);
  EXPECT_FALSE(Has("5.17.9.msi"));
  EXPECT_FALSE(Has("5.16.0.MSI"));  // letter case ignored by the cleaning
  EXPECT_TRUE(Has("5.17.10.msi"));
  EXPECT_TRUE(Has("5.17.11.2345.msi"));
  EXPECT_TRUE(Has("setup.msi"));  // not a version name
  EXPECT_TRUE(Has("version.json"));
  EXPECT_TRUE(HasUpdate(COutlookPluginUpdateSource()));
}

// Only the first three numbers are compared: 5.17.10.9999 equals the installed 5.17.10, so it's
// not newer, and both the package and the description are removed.
TEST_F(UpdateDescription, AFourthNumberDoesNotMakeItNewer) {
  AddPackage("5.17.10.9999.msi");
  WriteVersionJson(R"({"version":"5.17.10.9999","installer":"5.17.10.9999.msi"})");
  EXPECT_TRUE(Read().newVersion.IsEmpty());
  EXPECT_FALSE(Has("5.17.10.9999.msi"));
  EXPECT_FALSE(Has("version.json"));
}

// The version is newer but its file is absent, so nothing is offered yet. The description must
// survive for a later read once the package has arrived, and forceUpgrade is filled in even
// without an offer.
TEST_F(UpdateDescription, APackageNotYetDownloadedKeepsTheDescription) {
  WriteVersionJson(R"({"version":"5.17.11","installer":"5.17.11.msi","forceUpgrade":true})");
  const UpdateInfo info = Read();
  EXPECT_TRUE(info.newVersion.IsEmpty());
  EXPECT_EQ(1, info.forceUpgrade);
  EXPECT_TRUE(Has("version.json"));
}

// A member of the wrong type is treated as if it weren't there, not as an error in the whole
// description. Thus forceUpgrade must be a real boolean: the text "true" and the number 1 both
// give 0. A numeric installer leaves no package name, so there is nothing to offer or delete.
TEST_F(UpdateDescription, MembersOfAnotherTypeCountAsAbsent) {
  struct {
    const char* szJson;
    bool bOffered;
    int nForce;
    bool bKeepsPackage;
  } const cases[] = {
      {R"({"version":"5.17.11","installer":"5.17.11.msi","forceUpgrade":"true"})", true, 0, true},
      {R"({"version":"5.17.11","installer":"5.17.11.msi","forceUpgrade":true})", true, 1, true},
      {R"({"version":"5.17.11","installer":"5.17.11.msi","forceUpgrade":1})", true, 0, true},
      // 0.0.0 is not newer: the named package goes with the description.
      {R"({"version":5,"installer":"5.17.11.msi"})", false, 0, false},
      {R"({"version":"5.17.11","installer":7})", false, 0, true},
      {R"([{"version":"5.17.11","installer":"5.17.11.msi"}])", false, 0, true},
      {R"("5.17.11")", false, 0, true},
      {R"({"version":"5.17.11",)", false, 0, true},
      {"", false, 0, true},
  };
  for (const auto& c : cases) {
    // Written anew in each round, because a case such as the numeric version deletes the named
    // package.
    AddPackage("5.17.11.msi");
    AddPackage("5.17.1.msi");
    WriteVersionJson(c.szJson);
    const UpdateInfo info = Read();
    EXPECT_EQ(c.bOffered, !info.newVersion.IsEmpty()) << c.szJson;
    EXPECT_EQ(c.nForce, info.forceUpgrade) << c.szJson;
    EXPECT_EQ(c.bKeepsPackage, Has("5.17.11.msi")) << c.szJson;
  }
}

TEST_F(UpdateDescription, WhatDoesNotParseDeletesNothing) {
  // Older than the installed 5.17.10, so it would be cleaned if one of these texts were taken for
  // a description.
  AddPackage("5.17.1.msi");
  for (const char* szJson : {R"([1,2])", R"(not json)", R"(null)"}) {
    WriteVersionJson(szJson);
    EXPECT_TRUE(Read().newVersion.IsEmpty()) << szJson;
    EXPECT_TRUE(Has("5.17.1.msi")) << szJson;
    EXPECT_TRUE(Has("version.json")) << szJson;
  }
}

TEST_F(UpdateDescription, TextThatIsNotStrictJsonDeletesNothing) {
  AddPackage("5.17.1.msi");
  std::string strDeep;
  // Opens 100000 nested levels, an array and an object per round, and closes none. The parser has
  // to refuse this without running out of stack.
  for (int i = 0; i < 50000; ++i) {
    strDeep += "[{\"\":";
  }
  // Apart from the deep one, each text names 5.17.1.msi without a version, so a lenient parser
  // would read 0.0.0, find it not newer and delete the package. The surviving file proves the text
  // was refused.
  const std::string kTexts[] = {
      R"({"installer":"5.17.1.msi"} trailing text)",
      R"({"installer":"5.17.1.msi"} {})",
      R"({"installer":"5.17.1.msi",})",
      R"(// the description
{"installer":"5.17.1.msi"})",
      R"({"installer":/* here */"5.17.1.msi"})",
      R"({"installer":"5.17.1.msi","installer":"5.17.1.msi"})",
      "{\"installer\":" + strDeep,
  };
  for (const std::string& strJson : kTexts) {
    WriteVersionJson(strJson.c_str());
    EXPECT_TRUE(Read().newVersion.IsEmpty()) << strJson.substr(0, 60);
    EXPECT_TRUE(Has("5.17.1.msi")) << strJson.substr(0, 60);
    EXPECT_TRUE(Has("version.json")) << strJson.substr(0, 60);
  }
  // The same description in strict form is read: no newer version, so the package goes.
  WriteVersionJson(R"({"installer":"5.17.1.msi"})");
  EXPECT_TRUE(Read().newVersion.IsEmpty());
  EXPECT_FALSE(Has("version.json"));
}

TEST_F(UpdateDescription, UTF16WithItsMarkIsRead) {
  AddPackage("5.17.11.msi");
  // The mark U+FEFF comes first and tells the reader that the bytes are UTF-16. The length is
  // given in bytes, two per unit, since the text holds zero bytes that would end a C string.
  const std::u16string text = u"\uFEFF{\"version\":\"5.17.11\",\"installer\":\"5.17.11.msi\"}";
  WriteFile(Folder() / "version.json",
            std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
  EXPECT_EQ(u"5.17.11", Read().newVersion);
}

// Version 5.17.0 is older than the installed one, which is the path that deletes the named
// package. A name with a folder or drive part must come back as no name, so the files beside the
// folder stay while the description itself is still removed.
TEST_F(UpdateDescription, AnInstallerNameThatLeavesTheFolderIsNeverTouched) {
  const fs::path outside = Folder().parent_path() / "x";
  WriteFile(outside, "keep me");
  const fs::path outsideMsi = Folder().parent_path() / "5.17.0.msi";
  WriteFile(outsideMsi, "keep me too");
  // The raw strings keep both backslashes, and the JSON escape turns them into one: the parser
  // sees ..\x.
  for (const char* szName : {R"(..\\x)", "../x", R"(..\\5.17.0.msi)", "..", "C:x"}) {
    WriteVersionJson(std::string(R"({"version":"5.17.0","installer":")") + szName + "\"}");
    EXPECT_TRUE(GetInstallerName(COutlookPluginUpdateSource()).IsEmpty()) << szName;
    Read();  // not newer: the named package would be deleted
    EXPECT_TRUE(fs::exists(outside)) << szName;
    EXPECT_TRUE(fs::exists(outsideMsi)) << szName;
    EXPECT_FALSE(Has("version.json")) << szName;
  }
}

// The console lines the launcher writes while an object lives (they are dropped otherwise).
std::vector<std::u16string>* g_pDescriptionLogLines = nullptr;

class CDescriptionLogLines {
 public:
  // The lambda captures nothing and reaches the lines through the global pointer, which is
  // therefore set before the observer is installed. Objects must not overlap in life, as the
  // destructor sets that pointer to null instead of restoring an earlier one.
  CDescriptionLogLines() : m_fnOld(ConsoleLineObserverForTesting()) {
    g_pDescriptionLogLines = &m_lines;
    SetConsoleLineObserverForTesting(
        [](const std::u16string& s) { g_pDescriptionLogLines->push_back(s); });
  }
  ~CDescriptionLogLines() {
    // The old observer goes back first, so no line can arrive once the pointer is null.
    SetConsoleLineObserverForTesting(m_fnOld);
    g_pDescriptionLogLines = nullptr;
  }
  // A copy would restore the observer a second time, and the global pointer would still lead to
  // the first object's lines.
  CDescriptionLogLines(const CDescriptionLogLines&) = delete;
  CDescriptionLogLines& operator=(const CDescriptionLogLines&) = delete;
  bool Has(std::u16string_view text) const {
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const std::u16string& s) {
      return s.find(text) != std::u16string::npos;
    });
  }

 private:
  ConsoleLineObserver m_fnOld;
  std::vector<std::u16string> m_lines;
};

// A description of exactly nBytes bytes: the object's members, then blanks before its end.
std::string PaddedDescription(const std::string& strMembers, size_t nBytes) {
  std::string s = "{" + strMembers;
  // Leaves room for the closing brace: with 10 bytes of members and nBytes 20, s holds 11, 8
  // blanks follow and the brace makes 20. nBytes must be at least the members' length plus 2, or
  // the unsigned subtraction wraps.
  s.append(nBytes - s.size() - 1, ' ');
  return s + "}";
}

TEST_F(UpdateDescription, ADescriptionOverOneMegabyteIsRefusedAndDeletesNothing) {
  constexpr size_t kBound = 1024 * 1024;
  AddPackage("5.17.11.msi");
  AddPackage("5.17.9.msi");  // older: the cleaning would delete it
  const std::string strNewer = R"("version":"5.17.11","installer":"5.17.11.msi")";
  WriteVersionJson(PaddedDescription(strNewer, kBound));
  EXPECT_EQ(u"5.17.11", Read().newVersion);  // at the bound: read
  EXPECT_FALSE(Has("5.17.9.msi"));
  // The read at the bound cleaned this package; it's put back to show that the refused read, one
  // byte longer, doesn't.
  AddPackage("5.17.9.msi");
  WriteVersionJson(PaddedDescription(strNewer, kBound + 1));
  {
    CDescriptionLogLines log;
    EXPECT_TRUE(Read().newVersion.IsEmpty());
    EXPECT_TRUE(log.Has(u"version.json is larger than 1048576 bytes")) << "no log line";
  }
  EXPECT_TRUE(GetInstallerName(COutlookPluginUpdateSource()).IsEmpty());
  EXPECT_TRUE(Has("5.17.9.msi"));
  // Not newer: a description that were read would have its package and itself deleted.
  const std::string strSame = R"("version":"5.17.10","installer":"5.17.11.msi")";
  WriteVersionJson(PaddedDescription(strSame, 8 * kBound));
  EXPECT_TRUE(Read().newVersion.IsEmpty());
  EXPECT_TRUE(Has("5.17.11.msi"));
  EXPECT_TRUE(Has("5.17.9.msi"));
  EXPECT_TRUE(Has("version.json"));
}

// Only a regular file is a description: a link to an endless device or a pipe nobody writes
// is refused at once and deletes nothing; a link to a description file is read.
TEST_F(UpdateDescription, ADescriptionThatIsNoRegularFileIsRefusedAtOnce) {
  AddPackage("5.17.11.msi");
  AddPackage("5.17.9.msi");  // older: a description that were read would delete it
  // Lies outside the update folder, so only the link stands there as version.json.
  const fs::path real = Folder().parent_path() / "real.json";
  WriteFile(real, R"({"version":"5.17.11","installer":"5.17.11.msi"})");
  const struct {
    const char* szName;
    bool bRead;
  } cases[] = {{"endlessDevice", false}, {"pipe", false}, {"linkToAFile", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    const fs::path path = Folder() / "version.json";
    // Removes the link or pipe itself, not what a link points to. Without it, creating the next
    // one would fail because the name exists.
    fs::remove(path);
    const std::string strCase = c.szName;
    if (strCase == "endlessDevice") {
      fs::create_symlink("/dev/zero", path);
    } else if (strCase == "pipe") {
      // Opening a pipe for reading normally waits for a writer, so a reader that didn't check the
      // file type would hang here.
      ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    } else {
      fs::create_symlink(real, path);
    }
    EXPECT_EQ(c.bRead, !Read().newVersion.IsEmpty());
    EXPECT_EQ(c.bRead, !GetInstallerName(COutlookPluginUpdateSource()).IsEmpty());
    EXPECT_EQ(!c.bRead, Has("5.17.9.msi"));
    EXPECT_TRUE(Has("5.17.11.msi"));
    AddPackage("5.17.9.msi");
  }
}

// A version or minimum whose numbers do not fit the version type, or a package name with a
// null inside, makes a bad description: nothing is offered and nothing deleted.
TEST_F(UpdateDescription, AVersionPastItsTypeOrANameWithANullIsABadDescription) {
  const std::string str300(300, '7');
  const struct {
    const char* szName;
    std::string strJson;
    bool bRead;
  } cases[] = {
      {"twentyDigitVersion", R"({"version":"12345678901234567890","installer":"5.17.11.msi"})",
       false},
      {"longMinor", R"({"version":"5.4294967296.0","installer":"5.17.11.msi"})", false},
      {"longMinimum",
       R"({"version":"5.17.11","installer":"5.17.11.msi","forceUpgrade":true,"minVersion":")" +
           str300 + R"("})",
       false},
      {"nullInTheName", R"({"version":"5.17.11","installer":"5.17.11.msi\u0000.txt"})", false},
      {"largestVersion", R"({"version":"4294967295.0.0","installer":"5.17.11.msi"})", true},
      {"largestMinimum",
       R"({"version":"5.17.11","installer":"5.17.11.msi","minVersion":"4294967295.1"})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    AddPackage("5.17.11.msi");
    AddPackage("5.17.9.msi");
    WriteVersionJson(c.strJson);
    const UpdateInfo info = Read();
    EXPECT_EQ(c.bRead, !info.newVersion.IsEmpty());
    EXPECT_EQ(c.bRead, !GetInstallerName(COutlookPluginUpdateSource()).IsEmpty());
    EXPECT_EQ(!c.bRead, Has("5.17.9.msi"));
    EXPECT_TRUE(Has("version.json"));
    // One bad member voids the whole description: longMinimum sets forceUpgrade to true, yet 0 is
    // expected.
    if (!c.bRead) {
      EXPECT_TRUE(info.minVersion.IsEmpty());
      EXPECT_EQ(0, info.forceUpgrade);
    }
  }
}

TEST_F(UpdateDescription, ANotInstalledAddinTakesAnyAnnouncedVersion) {
  // Registered in the 64-bit view, where both builds look.
  HKEY hClsid = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0,
                                         KEY_ALL_ACCESS | KEY_WOW64_64KEY, &hClsid));
  const std::u16string strClass = std::u16string(u"{") + TOVI_OUTLOOK_CONNECTOR_CLSID + u"}";
  // Deletes the class key with its subkeys, which is what makes the connector count as not
  // installed.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(hClsid, strClass.c_str()));
  RegCloseKey(hClsid);
  COutlookPluginUpdateSource source;
  EXPECT_FALSE(source.IsInstalled());
  EXPECT_TRUE(source.GetInstalledVersion().IsEmpty());
  AddPackage("0.0.1.msi");
  // Far below 5.17.10, so the offer shows that no installed version is being compared against.
  WriteVersionJson(R"({"version":"0.0.1","installer":"0.0.1.msi"})");
  EXPECT_EQ(u"0.0.1", Read().newVersion);
}

}  // namespace
}  // namespace launchertest
