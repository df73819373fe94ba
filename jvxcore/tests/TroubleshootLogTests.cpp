// Encrypted files of the logging system: lines written with the log statements come back from
// the decoder exactly, in both receiver modes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DefaultLogGuard.h"
#include "LogDecoder.h"
#include "LogWriterWait.h"
#include "TroubleshootTestUtil.h"
#include "jvxkit/JvxEncDecFileStream.h"
#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxLoggingThread.h"
#include "jvxkit/KTroubleshoot.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace {

struct Mode {
  const char* name;
  int32_t productType;
  const char* publicKey;
  const char* privateKey;
  const char* version;
  const char* productLine;
};
std::ostream& operator<<(std::ostream& os, const Mode& c) {
  return os << c.name;
}

class TroubleshootLog : public jvxtest::PrefixTest, public ::testing::WithParamInterface<Mode> {
 protected:
  void TearDown() override {
    C_UninitAll();
    logging::SetLogConfig(nullptr);
    logging::SetLogItems(true, true, true, false);
  }
  jvxtest::TempDir m_dir{"tslogfile"};

  logtest::DefaultLogGuard m_defaultLog;
};

}  // namespace

TEST_P(TroubleshootLog, LinesOfTheDefaultLogComeBackExactly) {
  const Mode& m = GetParam();
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  config.product_type = m.productType;
  logging::SetLogConfig(&config);
  if (std::string(ktroubleshoot::GetReceiverPublicKey()) != m.publicKey) {
    GTEST_SKIP() << "the build enciphers for other receiver keys";
  }
  C_InitWithConfig();
  logging::SetLogItems(false, false, false, false);
  const std::u16string dir = tstest::W(m_dir.path()).GetCData();
  ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
      dir.c_str(), u"ts", 3, 0, logging::LOG_TO_FILE, logging::LOG_ENCRYPTED,
      logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config));
  logtest::WaitForLogWriter();

  std::string expected;
  const std::string filler(60, 'f');
  for (int i = 0; i < 3000; ++i) {
    const int line = __LINE__ + 1;
    JVX_LOG(logging::LOG_INFO) << "line " << i << " " << filler;
    expected += "[INFO:TroubleshootLogTests.cpp(" + std::to_string(line) + ")] line " +
                std::to_string(i) + " " + filler + "\n";
    // The ring moves on at the first line after the writer found the file full: let it keep up,
    // or a burst ends before it looks and every line stays in the first file.
    if (i % 100 == 99) {
      logtest::WaitForLogWriter();
    }
  }
  // The writer thread runs its tasks after each batch of at most 101 lines: enough waits for
  // tasks let every queued line reach the file before it is closed.
  for (int pass = 0; pass < 100; ++pass) {
    logtest::WaitForLogWriter();
  }
  logging::CloseLogFile();
  logtest::WaitForLogWriter();

  // 3000 lines fill more than one file of the ring (262,144 bytes at least): the first file
  // was ended when the log moved on, the second when it was closed.
  std::string text;
  int files = 0;
  for (const char* name : {"ts_0.log", "ts_1.log"}) {
    const auto path = m_dir.path() / name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    const std::string bytes = jvxtest::ReadFileBytes(path);
    jvxlogdecode::DecodedLog log;
    std::string error;
    ASSERT_TRUE(jvxlogdecode::DecodeLog(bytes, m.privateKey, log, error)) << name << error;
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
    EXPECT_EQ(tstest::S(log.meta.receiverVersion), m.version);
    EXPECT_EQ(log.meta.fileInfo, bytes.size()) << name << ": the header was completed";
    EXPECT_NE(log.header.find(m.productLine), std::string::npos) << log.header;
    // A last block of fewer than 16 bytes carries the marker; log lines never contain it.
    const std::string marker = kJvxLogTailMarker;
    if (log.text.size() >= marker.size() &&
        log.text.compare(log.text.size() - marker.size(), marker.size(), marker) == 0) {
      log.text.resize(log.text.size() - marker.size());
    }
    text += log.text;
    ++files;
  }
  EXPECT_EQ(files, 2);
  // The writer thread's first line comes once per process, before the first test's lines.
  const std::string first = Jvx::CJvxLoggingThread::kFirstLogLine;
  if (text.rfind(first, 0) == 0) {
    text.erase(0, first.size());
  }
  EXPECT_EQ(text, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes,
    TroubleshootLog,
    ::testing::Values(Mode{"client", logging::LOG_PRODUCT_CLIENT, tstest::kTestReceiverPublic,
                           tstest::kTestReceiverPrivate, "V30", "\nProductType:WIN_CLINET\n"},
                      Mode{"sdk", logging::LOG_PRODUCT_SDK, tstest::kTestReceiverPublicSdk,
                           tstest::kTestReceiverPrivateSdk, "CSV30", "\nProductType:WIN_SDK\n"}),
    [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });
