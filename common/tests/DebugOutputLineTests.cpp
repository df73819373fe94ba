// The lines the common services write to the debugger output.
#include <gtest/gtest.h>
#include <windows.h>

#include "DebugLines.h"
#include "common/DebugOutput.h"
#include "common/HostInfo.h"
#include "common/PathApi.h"
#include "common/ProcessIdentity.h"
#include "jvxtest/TempDir.h"

namespace {

// Each statement builds one temporary, and the text goes out as one call when that temporary ends,
// so three statements give three recorded strings. UTF-16 pieces arrive as UTF-8: u00e9 is
// recorded as the bytes c3 a9. The last statement has no pieces and still records an empty string.
TEST(DebugOutputLine, OneCallPerStatementWithItsPieces) {
  commontest::CDebugLines lines;
  CDebugOutputLine() << u"[X] path:" << std::u16string(u"C:\\a b\\Tovi.exe") << u" n=" << 42;
  CDebugOutputLine() << u"caf\u00e9 " << std::string("ascii");
  CDebugOutputLine();
  EXPECT_EQ(lines.Lines(),
            (std::vector<std::string>{"[X] path:C:\\a b\\Tovi.exe n=42", "caf\xc3\xa9 ascii", ""}));
}

// The log level never holds the debugger output back.
TEST(DebugOutputLine, WrittenWhateverTheLogLevel) {
  // The level outlives this test, so it is put back before the check.
  const int nOld = LogReportingLevel();
  SetLogReportingLevel(0);
  commontest::CDebugLines lines;
  CDebugOutputLine() << u"still written";
  SetLogReportingLevel(nOld);
  EXPECT_EQ(lines.Lines(), std::vector<std::string>{"still written"});
}

class ServiceDebugLines : public jvxtest::PrefixTest {
 protected:
  // The product type and the cached process identity outlive a test object; resetting both keeps
  // the cases independent of their order.
  void TearDown() override {
    SetPluginProductType(0);
    ResetProcessIdentityCache();
  }
};

TEST_F(ServiceDebugLines, PluginAppDataPathByHostType) {
  struct {
    int nType;
    bool bTold;
  } cases[] = {{0, false}, {1, false}, {2, true}, {-1, true}};
  for (const auto& c : cases) {
    SetPluginProductType(c.nType);
    // Made anew on each pass and after the type is set, so only what GetPluginAppDataPath writes
    // for this type is compared.
    commontest::CDebugLines lines;
    char16_t buffer[MAX_PATH] = {};
    GetPluginAppDataPath(u"userSetting.json", buffer);
    EXPECT_EQ(lines.Lines(), c.bTold ? std::vector<std::string>{"Unknown product type"}
                                     : std::vector<std::string>{})
        << c.nType;
  }
}

TEST_F(ServiceDebugLines, ExplorerProcessIdOnlyWhenItIsLookedFor) {
  commontest::CDebugLines lines;
  GetExplorerProcessID(true);
  EXPECT_EQ(lines.Lines(), std::vector<std::string>{"---GetExplorerProcessID---"});
  // Without this the second call's line would be compared together with the first one's.
  lines.Clear();
  GetExplorerProcessID(true);  // nothing cached: each call looks again
  EXPECT_EQ(lines.Lines(), std::vector<std::string>{"---GetExplorerProcessID---"});
}

}  // namespace
