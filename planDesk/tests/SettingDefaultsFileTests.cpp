// The saved defaults in "defaultSetting.json": the bytes written, the round trip into a new
// window, a missing file and a write the file system refuses.
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include <win/utf.h>

#include "SettingTestSupport.h"
#include "common/PathApi.h"
#include "common/RegSettings.h"

using namespace settingtest;

namespace {

// Runs the saving and loading of default settings against a real file in the plug-in's data
// folder, and compares exact bytes, restored values and the files left behind. A test typically
// loads a profile, makes a window, then saves and reads the bytes back, or writes the bytes first
// and lets the window load them. The helpers share one path, so the test and the window work on
// the same file.
class SettingDefaultsFileTest : public SettingTest {
 protected:
  static std::string FilePath() {
    char16_t szPath[MAX_PATH] = {0};
    EXPECT_NE(GetPluginAppDataPath(u"defaultSetting.json", szPath), 0);
    return jvxwin::NativePath(szPath);
  }
  // Binary mode keeps the carriage return that the byte comparisons expect. A file that cannot be
  // opened gives an empty string, the same as an empty file.
  static std::string ReadFile() {
    std::ifstream in(FilePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Replaces the whole content. The stream closes on return, so the bytes are on file before a
  // window reads them.
  static void WriteFile(const std::string& strBytes) {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out << strBytes;
  }
};

TEST_F(SettingDefaultsFileTest, GoldenBytes) {
  Load(HostProfileBuilder().Proto().TrackingField("t1", "Cost centre", "A^^^B", true, "B"));
  auto wnd = NewWindow();
  wnd->SetInvitationLanguage(u"fr");
  wnd->SaveDefaultSetting();
  // JsonCpp keeps object members sorted by name, which fixes the order of the keys here. The
  // field's preset "B" comes out as mtValue, while the list of choices keeps its "^^^" separator
  // unsplit.
  EXPECT_EQ(ReadFile(),
            "{\"addJoinUrlToLocation\":true,\"language\":\"fr\",\"trackingFields\":[{\"id\":"
            "\"t1\",\"mtValue\":\"B\",\"required\":true,\"trackingField\":\"Cost centre\","
            "\"trackingValue\":\"A^^^B\"}]}\r\n");
  // Saving emptied the working document before it wrote the model.
  EXPECT_FALSE(wnd->GetWorkingDocument().isMember("trackingFields") &&
               !wnd->GetWorkingDocument().isMember("enableHostVideo"));
}

TEST_F(SettingDefaultsFileTest, NonAsciiTextIsRawUtf8) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  wnd->SetInvitationLanguage(u"\u00e9t\u00e9");
  wnd->SaveDefaultSetting();
  EXPECT_EQ(ReadFile(), "{\"addJoinUrlToLocation\":true,\"language\":\"\xc3\xa9t\xc3\xa9\"}\r\n");
}

struct RoundTripCase {
  const char* szName;
  bool bExisting;
  bool bUsePmi;
  bool bLanguageTaken;
};
std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) {
  return os << c.szName;
}

class SettingRoundTripTest : public SettingDefaultsFileTest,
                             public ::testing::WithParamInterface<RoundTripCase> {};

// The first window is gone before the second is made, so restored values can only come from the
// file. The join link choice returns for new and existing meetings alike, but the language and the
// tracking value return just for new ones.
TEST_P(SettingRoundTripTest, SavedDefaultsComeBack) {
  const RoundTripCase& c = GetParam();
  Load(HostProfileBuilder()
           .Bit("UserOption3Bit8", c.bUsePmi)
           .TrackingField("t1", "Cost centre", "A^^^B", false));
  {
    auto first = NewWindow();
    first->SetInvitationLanguage(u"ja");
    first->m_vecTrackingFields[0].mtValue = u"B";
    first->m_bAddJoinUrlToLocation = false;
    first->SaveDefaultSetting();
  }
  auto wnd = NewWindow(c.bExisting ? W(u"key") : W());
  ASSERT_EQ(wnd->m_bUsePMI, c.bUsePmi);
  // The second window has to start with true, otherwise the false expected after loading would
  // prove nothing.
  ASSERT_TRUE(wnd->m_bAddJoinUrlToLocation);
  wnd->LoadSavedSettings();
  EXPECT_EQ(wnd->GetInvitationLanguage(), W(c.bLanguageTaken ? u"ja" : u"en"));
  EXPECT_EQ(wnd->m_vecTrackingFields[0].mtValue, W(c.bExisting ? u"" : u"B"));
  EXPECT_FALSE(wnd->m_bAddJoinUrlToLocation);
  EXPECT_EQ(wnd->m_bUsePMI, c.bUsePmi);
}

INSTANTIATE_TEST_SUITE_P(Meetings,
                         SettingRoundTripTest,
                         ::testing::Values(RoundTripCase{"New", false, false, true},
                                           RoundTripCase{"Existing", true, false, false},
                                           RoundTripCase{"NewWithPmi", false, true, true},
                                           RoundTripCase{"ExistingWithPmi", true, true, false}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           // GoogleTest builds the test name from this text, so each szName must
                           // be unique and hold only letters, digits or underscores.
                           return std::string(info.param.szName);
                         });

// The account bit overrules the file: false is stored, yet loading ends with true.
TEST_F(SettingDefaultsFileTest, AccountCanForceTheJoinLinkChoice) {
  Load(HostProfileBuilder().Bit("UserOption3Bit60"));
  WriteFile("{\"addJoinUrlToLocation\":false}");
  auto wnd = NewWindow();
  wnd->LoadSavedSettings();
  EXPECT_TRUE(wnd->m_bAddJoinUrlToLocation);
}

TEST_F(SettingDefaultsFileTest, MissingFileReadsAsAnEmptyObject) {
  Load(HostProfileBuilder());
  W strText;
  ReadDefaultSetting(strText);
  EXPECT_EQ(strText, W(u"{}"));
  auto wnd = NewWindow(u"key");
  wnd->GetDataFromJson(u"{\"waitingRoomUserOption\":{\"id\":\"x\",\"label\":\"L\"}}", false);
  ASSERT_TRUE(wnd->GetWorkingDocument().isMember("waitingRoomUserOption"));
  // Loading replaces the working document instead of merging into it, so the waiting room option
  // put there before is gone afterwards.
  wnd->LoadSavedSettings();
  EXPECT_EQ(wnd->GetWorkingDocument(), Json::Value(Json::objectValue));
}

// Covers two kinds of bad content: text that breaks off and does not parse, and valid JSON whose
// root is an array instead of an object.
TEST_F(SettingDefaultsFileTest, BadFileChangesNothing) {
  Load(HostProfileBuilder());
  WriteFile("{\"language\":");
  auto wnd = NewWindow();
  wnd->LoadSavedSettings();
  EXPECT_EQ(wnd->GetInvitationLanguage(), W(u"en"));
  WriteFile("[\"language\"]");
  wnd->LoadSavedSettings();
  EXPECT_EQ(wnd->GetInvitationLanguage(), W(u"en"));
}

TEST_F(SettingDefaultsFileTest, RefusedWriteKeepsTheOldFileAndStillDeletesTheValue) {
  Load(HostProfileBuilder().TrackingField("t1", "Cost centre", "", false));
  WriteFile("{\"language\":\"de\"}");
  // Planted so that its removal can be seen after the save, even though the file write fails.
  ASSERT_TRUE(RegWriteDWORD(HKEY_CURRENT_USER, kKey, u"forceIncludeUrlInLocation", 1));
  auto wnd = NewWindow();
  // A value far larger than the registry's own file.
  wnd->m_vecTrackingFields[0].mtValue = W(std::u16string(64 * 1024, u'x'));
  {
    // Files of this process stay below 16 KiB while the defaults are saved (root ignores a
    // read-only folder, but not a file-size limit): the defaults file cannot be written, the
    // registry still can.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {};
    struct sigaction oldAction {};
    ignore.sa_handler = SIG_IGN;
    // Crossing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error instead, so this has to come before the limit is lowered.
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &oldAction), 0);
    struct rlimit tiny = old;
    // Only the soft limit drops to 16384 bytes, well below the 65536 characters of the tracking
    // value. The hard limit stays, so the old soft limit can be restored without privileges.
    tiny.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    wnd->SaveDefaultSetting();
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &oldAction, nullptr);
  }
  EXPECT_EQ(ReadFile(), "{\"language\":\"de\"}");
  DWORD dwValue = 0;
  EXPECT_FALSE(RegReadDWORD(HKEY_CURRENT_USER, kKey, u"forceIncludeUrlInLocation", &dwValue));
  size_t nFiles = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(FilePath()).parent_path())) {
    // Counts names that begin with the file's name, so a temporary file left behind with an added
    // suffix would raise the count above one.
    nFiles += entry.path().filename().string().rfind("defaultSetting.json", 0) == 0;
  }
  EXPECT_EQ(nFiles, 1u);
}

// Input that does not parse, or is empty, leaves the output argument as it was. From valid input
// usePMI is dropped, and the capital T sorts before the lower-case keys.
TEST_F(SettingDefaultsFileTest, ExtractKeepsOnlyTheDefaultsKeys) {
  W out = u"unchanged";
  CDuiSettingWnd::ExtractDefaultSettingJson(u"{\"language\":", out);
  EXPECT_EQ(out, W(u"unchanged"));
  CDuiSettingWnd::ExtractDefaultSettingJson(W(), out);
  EXPECT_EQ(out, W(u"unchanged"));
  CDuiSettingWnd::ExtractDefaultSettingJson(
      u"{\"language\":\"fr\",\"usePMI\":true,\"TSPComboSelect\":1,\"trackingFields\":[]}", out);
  EXPECT_EQ(U8(out), "{\"TSPComboSelect\":1,\"language\":\"fr\",\"trackingFields\":[]}\n");
}

TEST_F(SettingDefaultsFileTest, WarningFlags) {
  Load(HostProfileBuilder());
  auto wnd = NewWindow();
  // Checking for false before each call also shows that suppressing one kind does not suppress the
  // next. Kind 4 is outside the known range and stays unsuppressed.
  for (int nKind : {1, 2, 3}) {
    EXPECT_FALSE(wnd->IsWarningSuppressed(nKind));
    wnd->SuppressWarning(nKind);
    EXPECT_TRUE(wnd->IsWarningSuppressed(nKind));
  }
  wnd->SuppressWarning(4);
  EXPECT_FALSE(wnd->IsWarningSuppressed(4));
  DWORD dwValue = 0;
  EXPECT_TRUE(RegReadDWORD(HKEY_CURRENT_USER, kKey, u"warning_passcode", &dwValue));
  EXPECT_EQ(dwValue, 1u);
}

}  // namespace
