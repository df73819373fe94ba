/*
 * Tests how log files are named, how the ring moves from one file to the next, and what reaches
 * the disk. The naming tests drive klog_file_props_s directly: it gets folder, base name and
 * limits and picks an index from the index file and the files present. The writing tests use the
 * default log, which the whole process shares, or a record of their own. Lines are written by
 * another thread, so these tests wait or poll before they read a file. Tests that change the
 * shared line format set it back at their end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <win/utf.h>

#include "DefaultLogGuard.h"
#include "LogWriterWait.h"
#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxTime.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::u16string U16(const std::string& s) {
  return jvxwin::Utf8ToUtf16(s);
}

std::string U8(const Jvx::CStringW& s) {
  return jvxwin::Utf16ToUtf8(std::u16string_view(s.c_str(), s.GetLength()));
}

// A file that does not exist yet reads as empty, so a polling test can ask for it before the
// writer thread has created it.
std::string ReadOrEmpty(const fs::path& path) {
  return fs::exists(path) ? jvxtest::ReadFileBytes(path) : std::string();
}

// Waits (generously bounded) for the writer thread to bring a file to the expected state.
bool WaitFor(const std::function<bool()>& done) {
  // A thousand rounds of 10 ms give the writer at least ten seconds. The condition is tried once
  // more after the last sleep.
  for (int i = 0; i < 1000; ++i) {
    if (done()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The search goes on one character behind each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
    ++n;
  }
  return n;
}

class LogRingTest : public jvxtest::PrefixTest {
 protected:
  // The configuration is process-wide. Clearing it keeps the naming rules of the VDI test out of
  // the tests that follow.
  void TearDown() override { logging::SetLogConfig(nullptr); }
  std::u16string Dir() const { return U16(m_dir.str()); }
  fs::path At(const std::string& name) const { return m_dir.path() / name; }
  // The Windows-shaped name the ring builds: folder, '\', file name.
  std::string Named(const std::string& name) const { return m_dir.str() + "\\" + name; }

  jvxtest::TempDir m_dir{"logring"};

  logtest::DefaultLogGuard m_defaultLog;
};

TEST_F(LogRingTest, PlainRingKeepsTheLastFileWhileItHasRoom) {
  logging::klog_file_props_s f;
  f.encrypt_policy = logging::LOG_PLAIN_TEXT;
  Jvx::CStringW path;
  bool bNew = true;
  ASSERT_TRUE(f.PrepareLogFile(path, Dir().c_str(), u"app", 3, 300000, bNew));
  EXPECT_EQ(U8(path), Named("app_0.log"));
  EXPECT_FALSE(bNew);
  EXPECT_EQ(f.file_index, 0);
  EXPECT_FALSE(fs::exists(At("app_last_log_file_id.txt")));

  // The file holds exactly the limit of 300000 bytes. Reaching the limit already counts as full,
  // so the next call goes on to index 1 and reports a new file.
  jvxtest::WriteFileBytes(At("app_0.log"), std::string(300000, 'x'));
  ASSERT_TRUE(f.PrepareLogFile(path, Dir().c_str(), u"app", 3, 300000, bNew));
  EXPECT_EQ(U8(path), Named("app_1.log"));
  EXPECT_TRUE(bNew);
  f.WriteLastLogFileId();
  EXPECT_EQ(jvxtest::ReadFileBytes(At("app_last_log_file_id.txt")), "1");
}

TEST_F(LogRingTest, IndexFileDecidesWhereTheRingGoesOn) {
  // The ring has three files, so 0 to 2 are valid indexes. An encrypted log never goes on in its
  // last file: 2 moves on and wraps to 0. A plain log stays at 2, since that file still has room.
  // The 7 lies outside the ring and is replaced by 0 on disk too, while "x9" is no number and
  // counts as 0.
  const struct {
    const char* name;
    const char* index;  // null: no index file
    int encrypt;
    int expectIndex;
    bool expectNew;
    const char* written;  // what InitLogFileName writes back, null: nothing
  } kCases[] = {
      {"encrypted_wraps", "2", logging::LOG_ENCRYPTED, 0, true, nullptr},
      {"encrypted_no_index", nullptr, logging::LOG_ENCRYPTED, 0, true, nullptr},
      {"beyond_ring_resets", "7", logging::LOG_PLAIN_TEXT, 0, false, "0"},
      {"damaged_restarts", "x9", logging::LOG_PLAIN_TEXT, 0, false, nullptr},
      {"plain_continues", "2", logging::LOG_PLAIN_TEXT, 2, false, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this, the "2" of the first case would still be there for encrypted_no_index.
    fs::remove(At("app_last_log_file_id.txt"));
    if (c.index) {
      jvxtest::WriteFileBytes(At("app_last_log_file_id.txt"), c.index);
    }
    logging::klog_file_props_s f;
    f.encrypt_policy = c.encrypt;
    Jvx::CStringW path;
    bool bNew = false;
    ASSERT_TRUE(f.PrepareLogFile(path, Dir().c_str(), u"app", 3, 0, bNew));
    EXPECT_EQ(f.file_index, c.expectIndex);
    EXPECT_EQ(bNew, c.expectNew);
    EXPECT_EQ(U8(path), Named("app_" + std::to_string(c.expectIndex) + ".log"));
    if (c.written) {
      EXPECT_EQ(jvxtest::ReadFileBytes(At("app_last_log_file_id.txt")), c.written);
    }
  }
}

TEST_F(LogRingTest, LimitsAreBoundedAndMissingNamesFail) {
  logging::klog_file_props_s f;
  Jvx::CStringW path;
  bool bNew = false;
  EXPECT_FALSE(f.PrepareLogFile(path, nullptr, u"app", 3, 0, bNew));
  EXPECT_FALSE(f.PrepareLogFile(path, Dir().c_str(), nullptr, 3, 0, bNew));
  // The two failed calls above left no usable folder and base name, so no name can be built.
  EXPECT_FALSE(f.BuildLogFileName(path));
  f.InitLogFileName(Dir().c_str(), u"app", 0, 1000);
  // Limits that are too low are raised, not refused: a count of 0 becomes 2 and a size of 1000
  // becomes 262144.
  EXPECT_EQ(f.max_file_count, 2);
  EXPECT_EQ(f.max_file_size.load(), 262144);
}

TEST_F(LogRingTest, DailyNamesCarryTheLocalDate) {
  logging::klog_file_props_s f;
  f.encrypt_policy = logging::LOG_PLAIN_TEXT;
  f.suffix_policy = logging::LOG_SUFFIX_DAILY;
  f.InitLogFileName(Dir().c_str(), u"app", 3, 0);
  Jvx::Time::Exploded t{};
  Jvx::Time::Now().LocalExplode(&t);
  char szDate[16];
  // Zero padding keeps the date at eight digits, so March is written as 03. The ring index still
  // follows it in the name.
  std::snprintf(szDate, sizeof(szDate), "%04d%02d%02d", t.year, t.month, t.day_of_month);
  Jvx::CStringW path;
  ASSERT_TRUE(f.BuildLogFileName(path));
  EXPECT_EQ(U8(path), Named(std::string("app_") + szDate + "_0.log"));
}

TEST_F(LogRingTest, VdiProductWordAndSlotCleanup) {
  logging::LogInitConfig config;
  config.product_type = logging::LOG_PRODUCT_VDI;
  logging::SetLogConfig(&config);
  // The word behind the underscore is used for host_Reader, but not for host_12, where it is a
  // number. There "host" is taken and appended, so the name still ends in its word. A citrix base
  // gives "plugin" and keeps its name.
  const struct {
    const char16_t* base;
    const char* word;
    const char* name;
  } kCases[] = {{u"citrix_1.2.3", "plugin", "citrix_1.2.3"},
                {u"host_Reader", "Reader", "host_Reader"},
                {u"host_12", "host", "host_12_host"},
                {u"single", "single", "single"}};
  for (const auto& c : kCases) {
    logging::klog_file_props_s f;
    f.InitLogFileName(Dir().c_str(), c.base, 3, 0);
    EXPECT_EQ(U8(f.product_word), c.word);
    EXPECT_EQ(U8(*f.log_name), c.name);
  }

  // The slot's earlier files go, the files of other slots (also slot 30) stay.
  jvxtest::WriteFileBytes(At("x_20240101_000000_1_plugin_3.log"), "old");
  // Slot 30 begins with the same digit as slot 3, so a cleanup that compared only "_plugin_3"
  // would take this file as well.
  jvxtest::WriteFileBytes(At("x_20240101_000000_1_plugin_30.log"), "other");
  logging::klog_file_props_s f;
  f.suffix_policy = logging::LOG_SUFFIX_DAILY;
  f.InitLogFileName(Dir().c_str(), u"citrix_x", 40, 0);
  // Sets the slot by hand. The ring of 40 makes both 3 and 30 valid slots.
  f.file_index = 3;
  Jvx::CStringW path;
  ASSERT_TRUE(f.BuildLogFileName(path));
  EXPECT_FALSE(fs::exists(At("x_20240101_000000_1_plugin_3.log")));
  EXPECT_TRUE(fs::exists(At("x_20240101_000000_1_plugin_30.log")));
  const std::string name = U8(path);
  // The name contains the process id, so a later process gets another name for the same slot. This
  // is why the earlier files of a slot are found by their ending and not by their full name.
  EXPECT_NE(name.find("_" + std::to_string(getpid()) + "_plugin_3.log"), std::string::npos) << name;
  // The index file is named after the product word "plugin", not after the base name "citrix_x".
  EXPECT_EQ(f.IndexFilePath(), Jvx::CStringW(U16(Named("plugin_last_log_file_id.txt"))));
}

TEST_F(LogRingTest, InitialisedLogWritesPendingLinesFirstThenTheWritersLine) {
  // Turns off the optional parts of the line header, so the file can be compared with a fixed
  // text.
  logging::SetLogItems(false, false, false, false);
  // The writer's own first line goes to the first file of the process only.
  const bool bFirstStart = !logging::DefaultLogProps().log_thread_started.load();
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  if (!bFirstStart) {
    // An earlier test's writer may still hold lines until a file opens (when its open and close
    // ran in one round): they go to a file of their own, not to the one this test reads.
    ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
        Dir().c_str(), u"earlier", 3, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
        logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config));
    logtest::WaitForLogWriter();
  }
  logging::SetLogDestination(logging::LOG_NONE);
  logging::DefaultLogProps().TakePendingLines();  // what earlier tests of this process left
  // No log file is set up for this line, so it has to be kept until the call below opens one, and
  // has to come out there before anything else.
  logging::LogMessage("early.cc", 1).stream() << "before the file";
  ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
      Dir().c_str(), u"app", 3, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
      logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config));
  EXPECT_EQ(U8(logging::GetLogFilePath()), Named("app_0.log"));
  logtest::WaitForLogWriter();
  // The expected text below computes the number of this line as __LINE__ - 4. The distance between
  // the two must stay as it is: a line added or removed between them makes the comparison fail.
  JVX_LOG(logging::LOG_INFO) << "after";

  const std::string kWant = "[INFO:early.cc(1)] before the file\n" +
                            std::string(bFirstStart ? Jvx::CJvxLoggingThread::kFirstLogLine : "") +
                            "[INFO:LogFileTests.cpp(" + std::to_string(__LINE__ - 4) + ")] after\n";
  EXPECT_TRUE(WaitFor([&] { return ReadOrEmpty(At("app_0.log")) == kWant; }))
      << ReadOrEmpty(At("app_0.log"));
  logging::SetLogItems(true, true, true, false);
}

TEST_F(LogRingTest, FullFileMovesTheLogToTheNextFileOfTheRing) {
  logging::SetLogItems(false, false, false, false);
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
      Dir().c_str(), u"app", 3, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
      logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config));
  logtest::WaitForLogWriter();  // the file is open: no line goes to an earlier test's file
  const std::string text(80, 'r');
  int n = 0;
  // Lines until the ring moves on; the size test runs after each batch of the writer thread.
  // The writer is let through every 100 lines: a backlog larger than a file would fill the next
  // one too and hold "last" back until a later line moves the ring on again.
  for (; n < 20000 && !fs::exists(At("app_1.log")); ++n) {
    JVX_LOG(logging::LOG_INFO) << n << text;
    if (n % 100 == 99) {
      logtest::WaitForLogWriter();
    }
  }
  // 20000 lines of more than 80 bytes are over 1.6 MB, about six times the file limit. If
  // app_1.log is missing here, the ring did not move; too little text cannot be the cause.
  ASSERT_TRUE(fs::exists(At("app_1.log"))) << n;
  JVX_LOG(logging::LOG_INFO) << "last";
  EXPECT_TRUE(
      WaitFor([&] { return ReadOrEmpty(At("app_1.log")).find("last\n") != std::string::npos; }));
  const uint64_t size0 = fs::file_size(At("app_0.log"));
  const uint64_t buffer = logging::DefaultLogProps().file_props.log_thread->GetBufferSize();
  // The size test runs after each batch (at most 101 lines), with one buffer to spare.
  EXPECT_GT(size0, 262144u - buffer);
  // 101 lines of 80 + 32 bytes allow 11312 bytes above the limit, the most that one batch may add
  // before the size is tested again.
  EXPECT_LE(size0, 262144u + 101 * (text.size() + 32));
  EXPECT_EQ(jvxtest::ReadFileBytes(At("app_last_log_file_id.txt")), "1");
  EXPECT_EQ(U8(logging::GetLogFilePath()), Named("app_1.log"));
  // Every line is in one of the two files, once, whole.
  const std::string all = ReadOrEmpty(At("app_0.log")) + ReadOrEmpty(At("app_1.log"));
  // The loop wrote n lines and "last" is one more. A line lost or written twice at the change of
  // files would alter this count.
  EXPECT_EQ(CountOf(all, "[INFO:"), static_cast<size_t>(n) + 1);
  logging::SetLogItems(true, true, true, false);
}

TEST_F(LogRingTest, DestinationWithoutFileTouchesNothing) {
  // An earlier test of the process may have set up the lock already, so the state is compared with
  // the one before the call and not with false.
  const bool bLockBefore = logging::IsLogFileLockSetUp();
  ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
      Dir().c_str(), u"app", 3, 0, logging::LOG_TO_SYSTEM_DEBUG_LOG, logging::LOG_PLAIN_TEXT,
      logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, nullptr));
  EXPECT_EQ(logging::IsLogFileLockSetUp(), bLockBefore);
  EXPECT_TRUE(fs::is_empty(m_dir.path()));
  // Once a file is wanted, a missing folder makes the initialisation fail.
  EXPECT_FALSE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
      nullptr, u"app", 3, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
      logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, nullptr));
  logging::SetLogDestination(logging::LOG_NONE);
}

// Records what the log hands to an encrypting stream and writes nothing to the file. The writer
// thread may call in while the test thread reads, so the fields are used under the mutex.
struct RecordingStream : logging::ILogFileStream {
  std::mutex mutex;
  std::string fed;
  int flushes = 0;
  int ends = 0;
  void FeedLogLine(HANDLE, const char* data, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    fed.append(data, length);
  }
  void ForceFlushTarget(HANDLE) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++flushes;
  }
  void EndToDumpLog(HANDLE) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++ends;
  }
};

TEST_F(LogRingTest, EncryptedFilesGoThroughTheInstalledStreamOnly) {
  logging::klog_props_s props;
  props.log_destination = logging::LOG_TO_FILE;
  props.file_props.encrypt_policy = logging::LOG_ENCRYPTED;
  Jvx::CStringW path;
  bool bNew = false;
  ASSERT_TRUE(props.file_props.PrepareLogFile(path, Dir().c_str(), u"enc", 3, 0, bNew));
  EXPECT_TRUE(bNew);
  props.file_props.SetLogFileName(path.c_str(), true);
  props.InitializeLogFileHandle();
  // Sends an empty task through the writer thread's queue; a result of 1 is needed before the test
  // goes on to look at the outcome.
  auto sync = [&] {
    return props.file_props.log_thread->PushPendingTask(
        Jvx::ActionType_Other, [] {}, 5000);
  };
  // No stream installed: nothing reaches the file, in clear or otherwise.
  logging::ILogFileStream* pInstalled = logging::GetEncryptedLogStream();
  logging::SetEncryptedLogStream(nullptr);
  props.PrintLogLine("secret one\n");
  ASSERT_EQ(sync(), 1);
  ASSERT_EQ(sync(), 1);
  // This holds both for an empty file and for one that was never created.
  EXPECT_EQ(ReadOrEmpty(At("enc_0.log")), "");

  RecordingStream stream;
  logging::SetEncryptedLogStream(&stream);
  props.PrintLogLine("secret two\n");
  ASSERT_EQ(sync(), 1);
  ASSERT_EQ(sync(), 1);
  props.ForceFlush();
  // The log is closed and the queue run through while the stream is still installed, so the end
  // call can reach it. The stream is a local object and must be uninstalled before it goes out of
  // scope.
  props.file_props.CloseLogFile();
  ASSERT_EQ(sync(), 1);
  logging::SetEncryptedLogStream(pInstalled);
  EXPECT_EQ(ReadOrEmpty(At("enc_0.log")), "");
  std::lock_guard<std::mutex> lock(stream.mutex);
  // The line written while no stream was installed is dropped. It is not kept back and delivered
  // to the next stream.
  EXPECT_EQ(stream.fed, "secret two\n");
  EXPECT_EQ(stream.flushes, 1);
  EXPECT_EQ(stream.ends, 1);
}

}  // namespace
