// Special folders, the product's data, certificate and log folders, and temporary files, each
// test on a prefix of its own with the once-per-process values started afresh.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <jvxtest/Cases.h>
#include <jvxtest/Files.h>
#include <jvxtest/TempDir.h>
#include <win/folders.h>
#include <win/registry.h>
#include <win/utf.h>

#include "file/SpecialFolderInternal.h"
#include "jvxkit/JvxCommandLine.h"
#include "jvxkit/JvxFileName.h"
#include "jvxkit/RegistryHelper.h"
#include "registry/MachineInternal.h"

namespace {

namespace fs = std::filesystem;
using Jvx::CFileName;
using Jvx::CStringW;

// The roaming policy is looked up under this key for both the user and the machine, so the
// spelling must match the one in the product code.
constexpr const char16_t* kPolicyKey = u"SOFTWARE\\Policies\\Tovi\\Tovi Meetings\\General";
constexpr const char16_t* kPolicyValue = u"EnableRoamingDataOptimization";

std::string U8(const CStringW& s) {
  return jvxwin::Utf16ToUtf8(s.GetCData());
}

// The expected paths are asked for at run time, because each test runs on a prefix of its own and
// the folder is known only once that exists.
std::string Roaming() {
  return jvxwin::CsidlPath(CSIDL_APPDATA);
}
std::string Local() {
  return jvxwin::CsidlPath(CSIDL_LOCAL_APPDATA);
}

bool g_bAdapterAsked = false;
// Gives one fixed address. Its last three bytes are what UniqueSuffixTest expects at the end of
// the folder name, "-d3e4f5".
bool OneAdapter(std::vector<Jvx::AdapterInfo_s>& adapters) {
  g_bAdapterAsked = true;
  adapters.push_back({"eth0", {0xa0, 0xb1, 0xc2, 0xd3, 0xe4, 0xf5}});
  return true;
}

// The policy, the parsed command line, the adapter source and the folder values kept from a first
// query all belong to the process. They are reset both before and after each test; without that,
// the first data folder name asked for would decide the result of all later tests.
class SpecialFolderTest : public jvxtest::PrefixTest {
 protected:
  SpecialFolderTest() {
    Jvx::SetFileLocationPolicy(Jvx::FileLocationPolicy());
    Jvx::ResetSpecialFolderState();
    Jvx::CommandLine::Reset();
    Jvx::SetAdapterListSource(&OneAdapter);
    g_bAdapterAsked = false;
  }
  ~SpecialFolderTest() override {
    Jvx::SetFileLocationPolicy(Jvx::FileLocationPolicy());
    Jvx::ResetSpecialFolderState();
    Jvx::CommandLine::Reset();
    Jvx::SetAdapterListSource(nullptr);
  }

  // Takes a plain number so that the tables can also pass one outside the enumeration, such as 42.
  // Each call uses a new object, so what carries over between calls is shared state and not part
  // of the name.
  static std::string Special(int folder, int create = 0, bool allowPolicy = true) {
    CFileName name;
    name.GetSpecialDirectory(static_cast<CFileName::SpecialFolder>(folder), create, allowPolicy);
    return U8(name);
  }
  // Each call starts from the default policy, so settings of an earlier call do not carry over.
  // The parameter is a plain function pointer, so a lambda passed here cannot capture anything.
  static void SetPolicy(void (*edit)(Jvx::FileLocationPolicy&)) {
    Jvx::FileLocationPolicy policy;
    edit(policy);
    Jvx::SetFileLocationPolicy(policy);
  }
  static void SetPolicyNumber(HKEY root, DWORD value) {
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(CRegistryHelper::WriteReg(root, kPolicyKey, kPolicyValue, value, 0), 1);
  }
};

struct FolderCase {
  std::string name;
  int folder;
  // A function and not a text, because the table is filled in before the test's prefix exists.
  std::string (*base)();
  std::string tail;
};
std::ostream& operator<<(std::ostream& os, const FolderCase& c) {
  return os << c.name;
}

std::string Documents() {
  return jvxwin::CsidlPath(CSIDL_PERSONAL);
}
std::string Desktop() {
  return jvxwin::CsidlPath(CSIDL_DESKTOP);
}
std::string CommonAppData() {
  return jvxwin::CsidlPath(CSIDL_COMMON_APPDATA);
}
std::string CommonDesktop() {
  return jvxwin::CsidlPath(CSIDL_COMMON_DESKTOPDIRECTORY);
}
std::string ProgramFiles() {
  return jvxwin::CsidlPath(CSIDL_PROGRAM_FILES);
}

// SpecialFolderTest already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DefaultFolderTest : public SpecialFolderTest,
                          public ::testing::WithParamInterface<FolderCase> {};

TEST_P(DefaultFolderTest, FollowsTheTable) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(Special(c.folder), c.base() + c.tail);
}

// With the default policy the data, product and certificate folders lie below the roaming folder,
// while 12 and 13 name their counterparts below the local one. The numbers 7 and 8 and an unknown
// one all end at the documents folder, so a wrong number gives a usable path and no error.
INSTANTIATE_TEST_SUITE_P(SpecialFolder,
                         DefaultFolderTest,
                         ::testing::Values(FolderCase{"roaming", 0, &Roaming, ""},
                                           FolderCase{"common_appdata", 1, &CommonAppData, ""},
                                           FolderCase{"common_desktop", 2, &CommonDesktop, ""},
                                           FolderCase{"local", 3, &Local, ""},
                                           FolderCase{"documents", 4, &Documents, ""},
                                           FolderCase{"data", 5, &Roaming, "\\Tovi\\data"},
                                           FolderCase{"product", 6, &Roaming, "\\Tovi"},
                                           FolderCase{"documents7", 7, &Documents, ""},
                                           FolderCase{"documents8", 8, &Documents, ""},
                                           FolderCase{"desktop", 9, &Desktop, ""},
                                           FolderCase{"cert", 10, &Roaming, "\\Tovi\\cert"},
                                           FolderCase{"program_files", 11, &ProgramFiles, ""},
                                           FolderCase{"local_product", 12, &Local, "\\Tovi"},
                                           FolderCase{"local_data", 13, &Local, "\\Tovi\\data"},
                                           FolderCase{"unknown", 42, &Documents, ""}),
                         jvxtest::CaseName());

TEST_F(SpecialFolderTest, CreateMakesTheProductFolders) {
  const std::string data = Special(5, 1);
  // The path is in Windows form and must be turned into a native one before std::filesystem can
  // look at it.
  EXPECT_TRUE(fs::is_directory(jvxwin::NativePath(jvxwin::Utf8ToUtf16(data))));
  const std::string cert = Special(10, 1);
  EXPECT_TRUE(fs::is_directory(jvxwin::NativePath(jvxwin::Utf8ToUtf16(cert))));
  // Without the create flag only the path is built. The folders made above lie below the roaming
  // folder, so nothing here has made the local one.
  const std::string plain = Special(12, 0);
  EXPECT_FALSE(fs::exists(jvxwin::NativePath(jvxwin::Utf8ToUtf16(plain))));
}

TEST_F(SpecialFolderTest, CertAndLocalModesMoveFolders) {
  // The local mode moves the data and product folders, while the certificate folder has a switch
  // of its own. The product folder name replaces "Tovi" in all three paths.
  SetPolicy([](Jvx::FileLocationPolicy& p) {
    p.localDataMode = 1;
    p.certInLocalAppData = true;
    p.productFolderName = "Other";
  });
  EXPECT_EQ(Special(5), Local() + "\\Other\\data");
  EXPECT_EQ(Special(6), Local() + "\\Other");
  EXPECT_EQ(Special(10), Local() + "\\Other\\cert");
  // Mode 1 is local by itself, so the answer is true even when the registry policy may not be
  // used.
  EXPECT_TRUE(CFileName::ShouldUseVanDrelLocalPath(false));
}

// An empty optional means that the value is not written at all, which must be told apart from a
// written 0.
struct PolicyCase {
  std::string name;
  std::optional<DWORD> user;
  std::optional<DWORD> machine;
  bool allowPolicy;
  bool local;
};
std::ostream& operator<<(std::ostream& os, const PolicyCase& c) {
  return os << c.name;
}

class RoamingPolicyTest : public SpecialFolderTest,
                          public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(RoamingPolicyTest, DecidesTheDataFolder) {
  const PolicyCase& c = GetParam();
  // Only this mode leaves the decision to the registry. The values must be written before the
  // first query that may use them, since the answer is then kept.
  SetPolicy([](Jvx::FileLocationPolicy& p) { p.localDataMode = 2; });
  if (c.user) {
    SetPolicyNumber(HKEY_CURRENT_USER, *c.user);
  }
  if (c.machine) {
    SetPolicyNumber(HKEY_LOCAL_MACHINE, *c.machine);
  }
  EXPECT_EQ(CFileName::ShouldUseVanDrelLocalPath(c.allowPolicy), c.local);
  // The data folder has to agree with the plain question above, as both rest on the same decision.
  EXPECT_EQ(Special(5, 0, c.allowPolicy), (c.local ? Local() : Roaming()) + "\\Tovi\\data");
}

// The user's value comes first and a 0 there is a decision too: with user 0 and machine 1 the
// folder stays roaming. The machine's value counts only when the user has none. With neither, or
// when the policy is not allowed, the folder is roaming.
INSTANTIATE_TEST_SUITE_P(
    SpecialFolder,
    RoamingPolicyTest,
    ::testing::Values(PolicyCase{"user_0_decides", 0u, 1u, true, false},
                      PolicyCase{"user_1", 1u, std::nullopt, true, true},
                      PolicyCase{"machine_when_no_user", std::nullopt, 1u, true, true},
                      PolicyCase{"machine_0", std::nullopt, 0u, true, false},
                      PolicyCase{"none", std::nullopt, std::nullopt, true, false},
                      PolicyCase{"not_allowed", 1u, 1u, false, false}),
    jvxtest::CaseName());

TEST_F(SpecialFolderTest, RoamingPolicyIsReadOncePerProcess) {
  SetPolicy([](Jvx::FileLocationPolicy& p) { p.localDataMode = 2; });
  // A query that does not allow the policy does not read it.
  EXPECT_FALSE(CFileName::ShouldUseVanDrelLocalPath(false));
  SetPolicyNumber(HKEY_CURRENT_USER, 1);
  // The earlier query must not have fixed an answer; had it stored its false, this one could not
  // see the new value.
  EXPECT_TRUE(CFileName::ShouldUseVanDrelLocalPath(true));
  SetPolicyNumber(HKEY_CURRENT_USER, 0);
  // The registry now says 0, but the 1 read before is still in force.
  EXPECT_TRUE(CFileName::ShouldUseVanDrelLocalPath(true));
  // Other modes never look at it.
  SetPolicy([](Jvx::FileLocationPolicy& p) { p.localDataMode = 0; });
  // The remembered answer is still true at this point, yet mode 0 does not use it.
  EXPECT_FALSE(CFileName::ShouldUseVanDrelLocalPath(true));
}

TEST_F(SpecialFolderTest, PolicyValueOfAnotherTypeReadsAsMissing) {
  SetPolicy([](Jvx::FileLocationPolicy& p) { p.localDataMode = 2; });
  // The text "0" would mean roaming if it were taken as a number. The true result shows that it
  // was skipped and the machine's 1 was used.
  ASSERT_EQ(
      CRegistryHelper::WriteReg(HKEY_CURRENT_USER, kPolicyKey, kPolicyValue, CStringW(u"0"), 0), 1);
  SetPolicyNumber(HKEY_LOCAL_MACHINE, 1);
  EXPECT_TRUE(CFileName::ShouldUseVanDrelLocalPath(true));
}

// A command line and the last component that the data folder should get from it.
struct DataSwitchCase {
  std::string name;
  std::u16string commandLine;
  std::string folder;
};
std::ostream& operator<<(std::ostream& os, const DataSwitchCase& c) {
  return os << c.name;
}

class DataSwitchTest : public SpecialFolderTest,
                       public ::testing::WithParamInterface<DataSwitchCase> {};

TEST_P(DataSwitchTest, NamesTheDataFolder) {
  // Has to come before the first query for a data folder, which settles the name.
  Jvx::CommandLine::Init(GetParam().commandLine);
  EXPECT_EQ(Special(5), Roaming() + "\\Tovi\\" + GetParam().folder);
}

// Only the last component of the switch is used, so the folder stays directly below the product
// folder: "D:\x\mydata" gives "mydata". A last component that is empty, as in "D:\x\" or "..\..\",
// or that is a parent step falls back to "data".
INSTANTIATE_TEST_SUITE_P(
    SpecialFolder,
    DataSwitchTest,
    ::testing::Values(DataSwitchCase{"last_component", u"p.exe --data=D:\\x\\mydata", "mydata"},
                      DataSwitchCase{"plain_name", u"p.exe --data=mine", "mine"},
                      DataSwitchCase{"parent", u"p.exe --data=..", "data"},
                      DataSwitchCase{"trailing_separator", u"p.exe --data=D:\\x\\", "data"},
                      DataSwitchCase{"climbing", u"p.exe --data=..\\..\\", "data"},
                      DataSwitchCase{"absent", u"p.exe --other=1", "data"}),
    jvxtest::CaseName());

TEST_F(SpecialFolderTest, DataFolderNameIsFixedByTheFirstQuery) {
  Jvx::CommandLine::Init(u"p.exe --data=first");
  EXPECT_EQ(Special(13), Local() + "\\Tovi\\first");
  Jvx::CommandLine::Init(u"p.exe --data=second");
  // The name was settled by the query for the local data folder and holds for the roaming one too;
  // the second command line comes too late.
  EXPECT_EQ(Special(5), Roaming() + "\\Tovi\\first");
}

TEST_F(SpecialFolderTest, DataFolderReadsCommandLineOnlyAtFirstQuery) {
  EXPECT_EQ(Special(5), Roaming() + "\\Tovi\\data");
  Jvx::CommandLine::Init(u"p.exe --data=late");
  // The default name is settled in the same way, so a switch parsed after the first query has no
  // effect.
  EXPECT_EQ(Special(5), Roaming() + "\\Tovi\\data");
}

// The flag is the text stored in the registry, and an empty command line means that none is
// parsed.
struct SuffixCase {
  std::string name;
  std::u16string flag;
  std::u16string commandLine;
  std::string folder;
};
std::ostream& operator<<(std::ostream& os, const SuffixCase& c) {
  return os << c.name;
}

class UniqueSuffixTest : public SpecialFolderTest,
                         public ::testing::WithParamInterface<SuffixCase> {};

TEST_P(UniqueSuffixTest, FollowsFlagAndName) {
  const SuffixCase& c = GetParam();
  // The policy only permits the suffix; the registry flag written next must also be on.
  SetPolicy([](Jvx::FileLocationPolicy& p) { p.uniqueDataFolder = true; });
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_LOCAL_MACHINE, u"Software\\ToviUMX\\PerInstall",
                                      u"uniquedatadir", CStringW(c.flag.c_str()), 0),
            1);
  if (!c.commandLine.empty()) {
    Jvx::CommandLine::Init(c.commandLine);
  }
  EXPECT_EQ(Special(5), Roaming() + "\\Tovi\\" + c.folder);
  // Computed once: a later change of the flag is not seen.
  CRegistryHelper::DeleteValue(HKEY_LOCAL_MACHINE, u"Software\\ToviUMX\\PerInstall",
                               u"uniquedatadir", 0);
  EXPECT_EQ(Special(5), Roaming() + "\\Tovi\\" + c.folder);
}

// The flag is compared with fixed spellings: "yes", "1" and "TRUE" turn it on but "Yes" does not.
// The suffix is the end of the adapter address, so a0 b1 c2 d3 e4 f5 gives "data-d3e4f5". A folder
// renamed by the switch keeps its name without a suffix.
INSTANTIATE_TEST_SUITE_P(SpecialFolder,
                         UniqueSuffixTest,
                         ::testing::Values(SuffixCase{"yes", u"yes", u"", "data-d3e4f5"},
                                           SuffixCase{"one", u"1", u"", "data-d3e4f5"},
                                           SuffixCase{"TRUE", u"TRUE", u"", "data-d3e4f5"},
                                           SuffixCase{"Yes_is_not_on", u"Yes", u"", "data"},
                                           SuffixCase{"no", u"no", u"", "data"},
                                           SuffixCase{"renamed", u"yes", u"p.exe --data=other",
                                                      "other"}),
                         jvxtest::CaseName());

TEST_F(SpecialFolderTest, NoAddressLeavesNoSuffix) {
  SetPolicy([](Jvx::FileLocationPolicy& p) { p.uniqueDataFolder = true; });
  // The list is read successfully but holds no adapter, so there is no address to take the suffix
  // from. The folder keeps its plain name, without a dangling dash.
  Jvx::SetAdapterListSource([](std::vector<Jvx::AdapterInfo_s>&) { return true; });
  ASSERT_EQ(CRegistryHelper::WriteReg(HKEY_LOCAL_MACHINE, u"Software\\ToviUMX\\PerInstall",
                                      u"uniquedatadir", CStringW(u"yes"), 0),
            1);
  EXPECT_EQ(Special(5), Roaming() + "\\Tovi\\data");
}

TEST_F(SpecialFolderTest, SubFoldersWrapTheDataFolder) {
  SetPolicy([](Jvx::FileLocationPolicy& p) { p.dataSubFolder = "x"; });
  CFileName name;
  // Sets a value shared by the process and not a part of this object: the object stays empty,
  // while the paths that Special builds with other objects change.
  name.SetSubSpecialDirectory(CStringW(u"y"));
  EXPECT_TRUE(name.IsEmpty());
  const std::string path = Special(5, 1);
  // The policy's folder goes above the data folder and the one set by the call goes below it.
  // Creating the path makes the levels in between as well.
  EXPECT_EQ(path, Roaming() + "\\Tovi\\x\\data\\y");
  EXPECT_TRUE(fs::is_directory(jvxwin::NativePath(jvxwin::Utf8ToUtf16(path))));
  // An empty text takes the lower folder out again; the policy's folder stays.
  name.SetSubSpecialDirectory(CStringW());
  EXPECT_EQ(Special(5), Roaming() + "\\Tovi\\x\\data");
}

TEST_F(SpecialFolderTest, LogFolder) {
  CFileName log;
  log.GetLogPath(1);
  EXPECT_EQ(U8(log), Roaming() + "\\Tovi\\logs");
  EXPECT_TRUE(fs::is_directory(jvxwin::NativePath(log.GetCData())));

  SetPolicy([](Jvx::FileLocationPolicy& p) {
    p.logsInLocalAppData = true;
    p.localDataMode = 2;
  });
  SetPolicyNumber(HKEY_CURRENT_USER, 1);
  log.GetLogPath(0);
  EXPECT_EQ(U8(log), Local() + "\\Tovi\\logs");

  // The log folder never follows the roaming-data policy.
  SetPolicy([](Jvx::FileLocationPolicy& p) { p.localDataMode = 2; });
  // The new policy has the switch for local logs off again. The registry value is still 1 and
  // would move the data folder, yet the logs are back in the roaming folder.
  log.GetLogPath(0);
  EXPECT_EQ(U8(log), Roaming() + "\\Tovi\\logs");
}

TEST_F(SpecialFolderTest, LogFolderFromSwitch) {
  jvxtest::TempDir dir("jvxlogdir");
  const std::u16string logs = jvxwin::Utf8ToUtf16(dir.str()) + u"\\logs";
  // The switch is given from here on; what changes over the next steps is the policy and the state
  // of the folder.
  Jvx::CommandLine::Init(u"p.exe --logdir=" + logs);
  CFileName log;
  log.GetLogPath(1);
  EXPECT_EQ(U8(log), Roaming() + "\\Tovi\\logs") << "the switch counts only when allowed";

  SetPolicy([](Jvx::FileLocationPolicy& p) { p.useLogDirSwitch = true; });
  log.GetLogPath(1);
  EXPECT_EQ(U8(log), Roaming() + "\\Tovi\\logs") << "a folder that does not exist is refused";
  // The create flag was set, but it applies to the product's own folder and not to one named on
  // the command line.
  EXPECT_FALSE(fs::exists(dir.path() / "logs"));

  fs::create_directory(dir.path() / "logs");
  log.GetLogPath(1);
  // The same switch is now accepted, so the log folder is worked out anew by each call and not
  // kept like the data folder name. The path is used as given, with no product folder added.
  EXPECT_EQ(log.GetCData(), logs);

  // The link leads to the very folder accepted above, so the refusal below can only be due to the
  // link.
  fs::create_directory_symlink(dir.path() / "logs", dir.path() / "link");
  Jvx::CommandLine::Init(u"p.exe --logdir=" + jvxwin::Utf8ToUtf16(dir.str()) + u"\\link");
  log.GetLogPath(0);
  EXPECT_EQ(U8(log), Roaming() + "\\Tovi\\logs") << "a link is refused";

  Jvx::CommandLine::Init(u"p.exe --other=1");
  log.GetLogPath(0);
  EXPECT_EQ(U8(log), Roaming() + "\\Tovi\\logs");
}

TEST_F(SpecialFolderTest, TemporaryNames) {
  CFileName name;
  name = u"kept";
  // Without a folder the call fails and the object keeps its old text.
  EXPECT_EQ(name.GenTmpFileName(nullptr, u"p"), 0);
  EXPECT_EQ(name.GetCData(), u"kept");

  // No such folder is set up here; the call only builds a name. A missing prefix becomes "KDEF",
  // and a separator is put in where the folder has none.
  ASSERT_EQ(name.GenTmpFileName(u"D:\\t", nullptr), 1);
  const std::u16string text = name.GetCData();
  // The last 38 characters are a GUID in braces: 32 digits, four dashes and two braces.
  ASSERT_EQ(text.size(), std::u16string(u"D:\\t\\KDEF").size() + 38);
  EXPECT_EQ(text.substr(0, 9), u"D:\\t\\KDEF");
  EXPECT_EQ(text[9], u'{');
  EXPECT_EQ(text.back(), u'}');

  ASSERT_EQ(name.GenTmpFileName(u"D:\\t\\", u"pre"), 1);
  // The folder already ends in a separator and gets no second one.
  EXPECT_EQ(name.GetCData().substr(0, 8), u"D:\\t\\pre");
  CFileName other;
  other.GenTmpFileName(u"D:\\t\\", u"pre");
  // The same folder and prefix still give a new name, because the GUID differs each time.
  EXPECT_NE(other.GetCData(), name.GetCData());
}

TEST_F(SpecialFolderTest, MakeTempInGivenAndTemporaryFolders) {
  jvxtest::TempDir dir("jvxmaketemp");
  const std::u16string folder = jvxwin::Utf8ToUtf16(dir.str());
  CFileName name;
  // The prefix comes first and the folder second, the reverse of GenTmpFileName.
  name.MakeTemp(u"zz", folder.c_str());
  ASSERT_FALSE(name.IsEmpty());
  // Three more characters than the folder: the separator and the two of the prefix.
  EXPECT_EQ(name.GetCData().substr(0, folder.size() + 3), folder + u"\\zz");
  const fs::path made = jvxwin::NativePath(name.GetCData());
  ASSERT_TRUE(fs::is_regular_file(made));
  // The call makes the file as well as the name, so the name is already taken on return.
  EXPECT_EQ(fs::file_size(made), 0u);

  CFileName temp;
  temp.MakeTemp(nullptr, nullptr);
  ASSERT_FALSE(temp.IsEmpty());
  CFileName tempFolder;
  tempFolder.GetTempPathW();
  // Only four characters are added, since the temporary path already ends in a separator.
  EXPECT_EQ(temp.GetCData().substr(0, tempFolder.GetLength() + 4), tempFolder.GetCData() + u"KDEF");
  EXPECT_TRUE(fs::is_regular_file(jvxwin::NativePath(temp.GetCData())));
}

TEST_F(SpecialFolderTest, MakeTempFallsBack) {
  // A folder below a file can never be written.
  jvxtest::TempDir dir("jvxmaketemp");
  jvxtest::WriteFileBytes(dir.path() / "file", "x");
  // The parent is a regular file, so this folder neither exists nor can be made.
  const std::u16string bad = jvxwin::Utf8ToUtf16(dir.str()) + u"\\file\\below";

  CFileName name;
  name.MakeTemp(nullptr, bad.c_str());
  const std::string cache = jvxwin::CsidlPath(CSIDL_INTERNET_CACHE);
  ASSERT_FALSE(name.IsEmpty());
  // The next place tried is the internet cache folder; the five extra characters are the separator
  // and "KDEF".
  EXPECT_EQ(U8(name).substr(0, cache.size() + 5), cache + "\\KDEF");
  EXPECT_TRUE(fs::is_regular_file(jvxwin::NativePath(name.GetCData())));

  // With the cache unusable too, the product's data folder takes the file.
  fs::remove_all(cache);
  // A file now stands where the cache folder was, so the folder cannot simply be made again.
  jvxtest::WriteFileBytes(cache, "not a folder");
  name.MakeTemp(nullptr, bad.c_str());
  ASSERT_FALSE(name.IsEmpty());
  // The 15 extra characters are "\Tovi", "\data" and "\KDEF", five each. The data folder has not
  // been made in this test before, so the call has to create it.
  EXPECT_EQ(U8(name).substr(0, Roaming().size() + 15), Roaming() + "\\Tovi\\data\\KDEF");
  EXPECT_TRUE(fs::is_regular_file(jvxwin::NativePath(name.GetCData())));
}

TEST_F(SpecialFolderTest, MakeTempGivesUpOnTooLongNames) {
  jvxtest::TempDir dir("jvxmaketemp");
  const fs::path deep = dir.path() / std::string(200, 'a');
  fs::create_directory(deep);
  const std::u16string folder = jvxwin::Utf8ToUtf16(deep.string());
  const std::u16string prefix(100, u'p');
  // Makes sure that the case is long enough: 200 for the deep folder, a separator, 100 for the
  // prefix and 38 for the GUID already come to 339, whatever the temporary directory adds. The
  // file name alone has 138 characters, which file systems commonly accept, so it is the whole
  // path that is too long.
  ASSERT_GT(folder.size() + 1 + prefix.size() + 38, 292u);
  CFileName name;
  name.MakeTemp(prefix.c_str(), folder.c_str());
  // An empty name is the only sign of failure, as the call returns nothing that is checked here.
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_TRUE(fs::is_empty(deep)) << "the file made for a refused name is removed";
}

}  // namespace
