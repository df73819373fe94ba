// Log groups: their own ring of files in the log folder, plain or through the troubleshooting
// targets.

#include <gtest/gtest.h>

#include <win/utf.h>

#include <memory>
#include <string>

#include "LogDecoder.h"
#include "TroubleshootTestUtil.h"
#include "jvxkit/JvxFileName.h"
#include "jvxkit/JvxLogGroup.h"
#include "jvxkit/KTroubleshoot.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace {

// Resolves the folder anew on each call and turns its wide path into a native one, so that
// std::filesystem can open what the group wrote.
std::filesystem::path LogFolder() {
  Jvx::CFileName folder;
  folder.GetLogPath(0);
  return std::filesystem::path(jvxwin::NativePath(folder.GetCData()));
}

class LogGroupTest : public jvxtest::PrefixTest {
 protected:
  // Runs after the plain test and after a skipped one too, where C_InitWithConfig was never
  // called.
  void TearDown() override { C_UninitAll(); }
};

}  // namespace

TEST_F(LogGroupTest, PlainGroupWritesItsOwnFiles) {
  auto group = std::make_unique<Jvx::CLogGroup>(7, u"grp", 2, 0, logging::LOG_PLAIN_TEXT);
  EXPECT_EQ(group->GetGroupId(), 7u);
  ASSERT_NE(group->GetLogProps(), nullptr);
  group->PrintLog("first group line\n");
  group->PrintLog("second group line\n");
  // The group goes before the file is read, since its lines pass through a writer thread.
  group.reset();
  const std::string text = jvxtest::ReadFileBytes(LogFolder() / "grp_0.log");
  // Both lines are sought as one string, which proves their order and that nothing stands between
  // them, while other text may surround them.
  EXPECT_NE(text.find("first group line\nsecond group line\n"), std::string::npos) << text;
}

TEST_F(LogGroupTest, EncryptedGroupGoesThroughTheTargets) {
  // The test can decode only what was enciphered for its own key pair, so with another receiver
  // key there is nothing it could check.
  if (std::string(ktroubleshoot::GetReceiverPublicKey()) != tstest::kTestReceiverPublic) {
    GTEST_SKIP() << "the build enciphers for other receiver keys";
  }
  C_InitWithConfig();
  auto group = std::make_unique<Jvx::CLogGroup>(8, u"sec", 2, 0, logging::LOG_ENCRYPTED);
  ASSERT_NE(group->GetLogProps(), nullptr);
  for (int i = 0; i < 50; ++i) {
    group->PrintLog("secret group line " + std::to_string(i) + "\n");
  }
  // Destroying the group ends the file's encrypted stream once its lines are written.
  group.reset();
  const std::string bytes = jvxtest::ReadFileBytes(LogFolder() / "sec_0.log");
  EXPECT_EQ(bytes.find("secret group line"), std::string::npos) << "nothing in clear";
  jvxlogdecode::DecodedLog log;
  std::string error;
  ASSERT_TRUE(jvxlogdecode::DecodeLog(bytes, tstest::kTestReceiverPrivate, log, error)) << error;
  std::string lines;
  for (int i = 0; i < 50; ++i) {
    lines += "secret group line " + std::to_string(i) + "\n";
  }
  // Finding the fifty lines as one block shows that none is lost, repeated or out of order.
  EXPECT_NE(log.text.find(lines), std::string::npos) << log.text;
}
