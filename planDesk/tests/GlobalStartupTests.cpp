// planDesk64.dll's start-up in a process of its own: the global state its entry point makes
// starts the string bank with the resource library beside the module and loads the table of the
// user's language. The other tests start the bank themselves, and load the module once.

#include <gtest/gtest.h>
#include <strbank/strbank.h>
#include <unistd.h>
#include <win/module.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "jvxkit/JvxZip.h"
#include "jvxtest/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A string table as the resource library keeps it: per string its id, its length and its
// UTF-16 units, each 16-bit value little-endian.
std::string StartupStringTable(const std::vector<std::pair<unsigned, std::u16string>>& strings) {
  std::string out;
  const auto put16 = [&](unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  for (const auto& [nId, text] : strings) {
    put16(nId);
    put16(static_cast<unsigned>(text.size()));
    for (const char16_t c : text) {
      put16(c);
    }
  }
  return out;
}

std::u16string BankString(UINT nId) {
  char16_t szText[256] = {0};
  LoadStringFromRes(nId, szText, 256);
  return szText;
}

// Runs in the child: the module copied beside a resource library of the test's own, loaded for
// the first time in the process. Exits with 0 when the bank holds what the start-up should have
// loaded. FOLDER lies two levels under the child's own prefix, which no destructor removes once
// the child exits.
[[noreturn]] void LoadTheModuleAndReadTheBank(const fs::path& folder) {
  int nCode = 0;
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::copy_file(PLANDESK_MODULE_PATH, folder / "planDesk64.dll", ec);
  const std::vector<std::pair<std::u16string, std::string>> entries = {
      {u"STRBANK/5000", StartupStringTable({{5101, u"Base caption"}, {5102, u"Base only"}})},
      {u"STRBANK/5005", StartupStringTable({{5101, u"Deutscher Titel"}})},
  };
  if (ec || !Jvx::zip::ZipBuffers(entries, jvxwin::Utf8ToUtf16((folder / "koprc.dll").string()))) {
    nCode = 2;
  } else if (BankString(5102) != u"") {
    nCode = 3;  // the bank was started before the module
  } else if (!LoadLibraryW(jvxwin::Utf8ToUtf16((folder / "planDesk64.dll").string()).c_str())) {
    nCode = 4;
  } else if (BankString(5101) != u"Deutscher Titel") {
    nCode = 5;  // the language table was not selected
  } else if (BankString(5102) != u"Base only") {
    nCode = 6;  // the base table was not started
  }
  std::fflush(nullptr);
  fs::remove_all(folder.parent_path().parent_path(), ec);
  _exit(nCode);
}

class GlobalStartup : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    jvxtest::PrefixTest::SetUp();
    m_strOldStyle = GTEST_FLAG_GET(death_test_style);
    // A process started afresh, not a copy of this one, which has the module loaded already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  void TearDown() override {
    GTEST_FLAG_SET(death_test_style, m_strOldStyle);
    jvxtest::PrefixTest::TearDown();
  }
  std::string m_strOldStyle;
};

TEST_F(GlobalStartup, TheModuleStartsTheBankWithItsLibraryAndTheUsersLanguage) {
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x0407));
  const fs::path folder = prefix() / "startup" / "x64";
  EXPECT_EXIT(LoadTheModuleAndReadTheBank(folder), ::testing::ExitedWithCode(0), "");
}

}  // namespace
