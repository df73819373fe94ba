/*
 * Runs the log cleanup functions on a temporary folder and compares the names that remain with an
 * exact set. Files get chosen sizes and back-dated write times, so age, total size and filter
 * buckets decide on known numbers. The filter cases are a table run through one parameterized
 * test. The sweep tests leave file times alone and pass in a later "now" instead, together with
 * log records whose file index and name must move on or stay. Where a writer thread is involved,
 * the tests wait for it before they look at its files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <win/utf.h>

#include "DefaultLogGuard.h"
#include "LogWriterWait.h"
#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "log/LogCleanupInternal.h"

namespace fs = std::filesystem;

namespace {

std::u16string U16(const std::string& s) {
  return jvxwin::Utf8ToUtf16(s);
}

class LogCleanupTest : public jvxtest::PrefixTest {
 protected:
  // A file of size bytes last written ageSeconds ago.
  void Make(const std::string& name, size_t size, int64_t ageSeconds) {
    const fs::path path = m_dir.path() / name;
    jvxtest::WriteFileBytes(path, std::string(size, 'z'));
    // The time is set after the write, because writing stamps the file with the current time.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  }
  // Directory iteration has no fixed order, so the names go into a set. Folders are listed too,
  // and a surplus name fails a comparison just as a missing one does.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // The folder as callers pass it, with its trailing separator.
  std::u16string Folder() const { return U16(m_dir.str() + "\\"); }

  jvxtest::TempDir m_dir{"logclean"};

  // Declared after m_dir and therefore destroyed before it, while the folder object still exists.
  logtest::DefaultLogGuard m_defaultLog;
};

constexpr int64_t kDay = 86400;

TEST_F(LogCleanupTest, AgeRemovesOldLogFilesInAnyCaseOnly) {
  Make("old.log", 10, 2 * kDay);
  Make("OLD2.LOG", 10, 3 * kDay);
  Make("fresh.log", 10, 60);
  Make("old.txt", 10, 5 * kDay);
  Make("empty.log", 0, 5 * kDay);  // never counted
  fs::create_directory(m_dir.path() / "folder.log");
  // The size limit of 1 GiB is far above these few bytes, so age alone decides: two and three days
  // exceed kDay, 60 seconds do not.
  logging::CleanLogsByTimeAndSize(Folder().c_str(), kDay, 1u << 30);
  EXPECT_EQ(Names(), (std::set<std::string>{"fresh.log", "old.txt", "empty.log", "folder.log"}));
}

TEST_F(LogCleanupTest, TotalSizeRemovesTheOldestUntilTheRestFit) {
  for (int i = 0; i < 5; ++i) {
    Make("f" + std::to_string(i) + ".log", 300 * 1024, 500 - i * 10);  // f0 oldest
  }
  // Five files of 300 KiB make 1500 KiB against a limit of 1024. Without f0 1200 remain, without
  // f1 900, which fits, so the deletion stops there. The age limit of ten days plays no part.
  logging::CleanLogsByTimeAndSize(Folder().c_str(), 10 * kDay, 1024 * 1024);
  EXPECT_EQ(Names(), (std::set<std::string>{"f2.log", "f3.log", "f4.log"}));
}

TEST_F(LogCleanupTest, FolderWithoutSeparatorIsJoinedNotGlued) {
  const fs::path logs = m_dir.path() / "logs";
  fs::create_directory(logs);
  Make("logsold.log", 10, 5 * kDay);  // beside the folder: a glued path would name it
  jvxtest::WriteFileBytes(logs / "old.log", "x");
  fs::last_write_time(logs / "old.log", fs::file_time_type::clock::now() - std::chrono::hours(72));
  // The folder is passed without its last separator. logsold.log is past the age limit as well, so
  // it survives only if "logs" is taken as a folder and not as the start of a file name.
  logging::CleanLogsByTimeAndSize(U16(logs.string()).c_str(), kDay, 1u << 30);
  EXPECT_TRUE(fs::exists(m_dir.path() / "logsold.log"));
  EXPECT_FALSE(fs::exists(logs / "old.log"));
}

TEST_F(LogCleanupTest, NullEmptyAndLinkedFoldersAreLeftAlone) {
  Make("old.log", 10, 5 * kDay);
  // The link lies beside the folder, not in it, so Names() does not list it.
  const fs::path link = m_dir.path().parent_path() / (m_dir.path().filename().string() + "-link");
  fs::create_directory_symlink(m_dir.path(), link);
  // With limits of 0 the five-day-old file would have to go if a call reached it, so its survival
  // shows that null, the empty text and the link were turned away.
  logging::CleanLogsByTimeAndSize(nullptr, 0, 0);
  logging::CleanLogsByTimeAndSize(u"", 0, 0);
  logging::CleanLogsByTimeAndSize(U16(link.string() + "/").c_str(), 0, 0);
  logging::CleanLogsWithFilters(U16(link.string() + "/").c_str(), {},
                                logging::LogFilterItem_s(u"", u"", 1, 1));
  // Removing a symbolic link takes away the link and not its target, so old.log can still be
  // checked afterwards.
  fs::remove(link);
  EXPECT_EQ(Names(), (std::set<std::string>{"old.log"}));
}

TEST_F(LogCleanupTest, OpenLogOfTheLibrarySurvives) {
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
      U16(m_dir.str()).c_str(), u"app", 3, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
      logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config));
  JVX_LOG(logging::LOG_INFO) << "open";
  logtest::WaitForLogWriter();
  logtest::WaitForLogWriter();
  ASSERT_TRUE(fs::exists(m_dir.path() / "app_0.log"));
  // Thirty days of age, and a size limit of 0 below, give the cleanup every reason to delete this
  // file. That it is the open log is what has to keep it.
  fs::last_write_time(m_dir.path() / "app_0.log",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  Make("closed.log", 10, 30 * kDay);
  logging::CleanLogsByTimeAndSize(Folder().c_str(), kDay, 0);
  logging::CleanLogsWithFilters(Folder().c_str(), {logging::LogFilterItem_s(u"app", u"", 1, 1)},
                                logging::LogFilterItem_s());
  EXPECT_TRUE(fs::exists(m_dir.path() / "app_0.log"));
  // The closed file of the same age is gone, which shows that the cleanup did run and did not
  // simply skip the folder.
  EXPECT_FALSE(fs::exists(m_dir.path() / "closed.log"));
  logging::CloseLogFile();
  logging::SetLogDestination(logging::LOG_NONE);
}

// One folder before and after a filter cleanup. The kept set names the whole remaining content,
// including files that no filter takes.
struct FilterCase {
  std::string name;
  std::vector<std::pair<std::string, int64_t>> files;  // name, age in seconds (size 100)
  std::vector<logging::LogFilterItem_s> filters;
  logging::LogFilterItem_s fallback;
  std::set<std::string> kept;
};
// GoogleTest prints a parameter through this operator, so a failure shows the case name instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const FilterCase& c) {
  return os << c.name;
}

class LogFilterCleanupTest : public LogCleanupTest,
                             public ::testing::WithParamInterface<FilterCase> {};

TEST_P(LogFilterCleanupTest, KeepsWhatTheBucketsAllow) {
  const FilterCase& c = GetParam();
  for (const auto& [name, age] : c.files) {
    // With 100 bytes for each file, a byte limit can be read as a count: 150 leaves room for one
    // file.
    Make(name, 100, age);
  }
  logging::CleanLogsWithFilters(Folder().c_str(), c.filters, c.fallback);
  EXPECT_EQ(Names(), c.kept);
}

using Filter = logging::LogFilterItem_s;
// Ages fall from app_1.log to app_4.log, so the lower numbers go first. app_1.txt is older than
// those four, and other.log is the oldest but lacks the "app" prefix.
const std::vector<std::pair<std::string, int64_t>> kAppFiles = {
    {"app_1.log", 50}, {"app_2.log", 40}, {"app_3.log", 30},
    {"app_4.log", 20}, {"app_1.txt", 60}, {"other.log", 70}};

// A filter holds prefix, suffix, byte limit and file count. 10 << 20 bytes is far above the 600 in
// the folder, so the count decides. In best_score_wins a count of 1 keeps app_4.log out of four,
// while app_1.txt is alone in its bucket and stays. In equal_scores_first_wins the first filter's
// 2 applies to all five files, and the second filter's 100 never comes into play.
INSTANTIATE_TEST_SUITE_P(
    Buckets,
    LogFilterCleanupTest,
    ::testing::Values(
        // app_1.txt (score 2) joins the .log files (score 3): the two oldest of five go.
        FilterCase{"prefix_and_suffix",
                   kAppFiles,
                   {Filter(u"app", u".log", 10 << 20, 3)},
                   Filter(),
                   {"app_2.log", "app_3.log", "app_4.log", "other.log"}},
        // Invalid filters are ignored; a default filter with limits of 0 deletes nothing.
        FilterCase{"invalid_filters_and_empty_default",
                   kAppFiles,
                   {Filter(u"", u".log", 10 << 20, 1), Filter(u"app", u"", 0, 1)},
                   Filter(),
                   {"app_1.log", "app_2.log", "app_3.log", "app_4.log", "app_1.txt", "other.log"}},
        // The better-scoring filter takes app_*.log; app_1.txt stays with the first one.
        FilterCase{"best_score_wins",
                   kAppFiles,
                   {Filter(u"app", u"", 10 << 20, 1), Filter(u"app", u".log", 10 << 20, 1)},
                   Filter(),
                   {"app_4.log", "app_1.txt", "other.log"}},
        // Equal scores: the first filter takes them all.
        FilterCase{"equal_scores_first_wins",
                   kAppFiles,
                   {Filter(u"app", u"", 10 << 20, 2), Filter(u"app", u"", 10 << 20, 100)},
                   Filter(),
                   {"app_3.log", "app_4.log", "other.log"}},
        // A bare default filter only ever takes log files; a total of 150 bytes keeps one.
        FilterCase{"default_takes_logs_only",
                   {{"notes.txt", 900}, {"x.log", 800}, {"y.log", 700}},
                   {},
                   Filter(u"", u"", 150, 10),
                   {"notes.txt", "y.log"}},
        // A default filter with a prefix takes only its own files.
        FilterCase{"default_with_prefix",
                   {{"trace_1.dat", 900}, {"trace_2.dat", 800}, {"keep.dat", 1000}},
                   {},
                   Filter(u"trace", u"", 1 << 20, 1),
                   {"trace_2.dat", "keep.dat"}}),
    jvxtest::CaseName());

TEST(LogFilterItem, ValidityMovesAndReset) {
  logging::LogFilterItem_s item(u"app", u".log", 10, 2);
  EXPECT_TRUE(item.IsValid());
  logging::LogFilterItem_s moved(std::move(item));
  EXPECT_TRUE(moved.IsValid());
  // Reading the moved-from item is intended: the move has to leave both of its strings empty.
  EXPECT_TRUE(item.prefix.IsEmpty());
  EXPECT_TRUE(item.suffix.IsEmpty());
  logging::LogFilterItem_s assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.prefix, Jvx::CStringW(u"app"));
  EXPECT_EQ(assigned.max_file_count, 2u);
  assigned.Reset();
  EXPECT_FALSE(assigned.IsValid());
  EXPECT_FALSE(logging::LogFilterItem_s(u"app", u"", 10, 0).IsValid());
  // A listed filter needs a prefix or a suffix. The fallback is not held to this:
  // default_takes_logs_only uses one with neither.
  EXPECT_FALSE(logging::LogFilterItem_s(u"", u"", 10, 1).IsValid());
}

TEST_F(LogCleanupTest, SweepMovesExpiredLogsOnAndDeletesMatchingOldFiles) {
  logging::klog_props_s props;
  props.log_destination = logging::LOG_TO_FILE;
  props.file_props.encrypt_policy = logging::LOG_PLAIN_TEXT;
  Jvx::CStringW path;
  bool bNew = false;
  ASSERT_TRUE(props.file_props.PrepareLogFile(path, U16(m_dir.str()).c_str(), u"app", 3, 0, bNew));
  props.file_props.SetLogFileName(path.c_str(), false);
  props.InitializeLogFileHandle();
  props.PrintLogLine("a line\n");
  ASSERT_EQ(props.file_props.log_thread->PushPendingTask(
                Jvx::ActionType_Other, [] {}, 5000),
            1);
  Make("other_1.log", 10, 0);
  Make("other_1.txt", 10, 0);

  const int64_t now = static_cast<int64_t>(time(nullptr));
  // The null entry stands for a slot without a record, which the sweep has to pass over.
  logging::klog_props_s* records[] = {&props, nullptr};
  const std::vector<Jvx::CStringW> patterns = {u"other"};
  // At 89 days nothing may change yet; the second call, at 91 days, is past the limit. Moving
  // "now" tests both sides of it on the same files.
  logging::internal::CleanExpiredLogsAt(U16(m_dir.str()), patterns, {records, records + 2},
                                        now + 89 * kDay);
  EXPECT_EQ(*props.file_props.log_file_name, path);
  EXPECT_TRUE(fs::exists(m_dir.path() / "other_1.log"));

  logging::internal::CleanExpiredLogsAt(U16(m_dir.str()), patterns, {records, records + 2},
                                        now + 91 * kDay);
  EXPECT_EQ(props.file_props.file_index, 1);
  EXPECT_EQ(jvxwin::Utf16ToUtf8(props.file_props.log_file_name->c_str()),
            m_dir.str() + "\\app_1.log");
  EXPECT_EQ(jvxtest::ReadFileBytes(m_dir.path() / "app_last_log_file_id.txt"), "1");
  EXPECT_FALSE(fs::exists(m_dir.path() / "other_1.log"));
  EXPECT_TRUE(fs::exists(m_dir.path() / "other_1.txt"));
  EXPECT_TRUE(fs::exists(m_dir.path() / "app_0.log"));  // no pattern of the sweep names it
  // The new name and index are set when the sweep returns. The file itself is looked for only
  // after a task has gone through the writer thread.
  ASSERT_EQ(props.file_props.log_thread->PushPendingTask(
                Jvx::ActionType_Other, [] {}, 5000),
            1);
  EXPECT_TRUE(fs::exists(m_dir.path() / "app_1.log"));
}

TEST_F(LogCleanupTest, SweepKeepsALogWhoseFileAgeCannotBeRead) {
  logging::klog_props_s props;
  props.log_destination = logging::LOG_TO_FILE;
  props.file_props.encrypt_policy = logging::LOG_PLAIN_TEXT;
  props.file_props.InitLogFileName(U16(m_dir.str()).c_str(), u"app", 3, 0);
  // No file of this name exists, so no age can be read. A "now" 400 days ahead would expire any
  // file just written, yet the index must stay at 0.
  props.file_props.SetLogFileName(U16(m_dir.str() + "\\missing_0.log").c_str(), false);
  logging::klog_props_s* records[] = {&props};
  logging::internal::CleanExpiredLogsAt(U16(m_dir.str()), {}, {records, records + 1},
                                        static_cast<int64_t>(time(nullptr)) + 400 * kDay);
  EXPECT_EQ(props.file_props.file_index, 0);
  EXPECT_FALSE(fs::exists(m_dir.path() / "app_last_log_file_id.txt"));
}

}  // namespace
