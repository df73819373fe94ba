// The ring of log files under load: threads of this process and a second process write numbered
// lines into the default log's ring, or a log group's, while the ring moves on several times; and
// the lock those processes share, named after the ring.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <win/utf.h>

#include "DefaultLogGuard.h"
#include "LogWriterWait.h"
#include "jvxkit/JvxFileName.h"
#include "jvxkit/JvxLogGroup.h"
#include "jvxkit/JvxLogging.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "log/LogFileInternal.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 64;  // room for every file of the run: the ring never comes round
constexpr int kThreads = 4;
constexpr int kLinesPerWriter = 3000;
constexpr uintmax_t kMaxFileSize = 262144;  // the smallest limit, which the ring gets
// What the two processes' writer threads can add after a size check let a batch through: a
// batch of 101 lines of about 260 bytes each, and the last buffer.
constexpr uintmax_t kSlack = 2 * (101 * 260 + 4096);

struct FileLines {
  int index;
  std::map<std::string, std::vector<int>> byWriter;  // in file order
};

// A writer's line: "[prefix] <tag> <n> " and 200 x; false for anything else.
bool ParseLine(const std::string& line, std::string* tag, int* n) {
  const size_t start = line.find("] ");
  if (line.empty() || line[0] != '[' || start == std::string::npos) {
    return false;
  }
  std::istringstream fields(line.substr(start + 2));
  std::string fill;
  if (!(fields >> *tag >> *n >> fill) || fill != std::string(200, 'x') || !fields.eof()) {
    return false;
  }
  return *tag == "proc" || (tag->size() == 2 && (*tag)[0] == 't');
}

// Every ring file's lines by writer; a line that is not a writer's counts under "?".
std::vector<FileLines> ReadRing(const fs::path& folder) {
  std::vector<FileLines> ring;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file = folder / ("ring_" + std::to_string(i) + ".log");
    if (!fs::exists(file)) {
      continue;
    }
    FileLines lines{i, {}};
    std::istringstream in(jvxtest::ReadFileBytes(file));
    std::string line;
    while (std::getline(in, line)) {
      std::string tag;
      int n = 0;
      if (ParseLine(line, &tag, &n)) {
        lines.byWriter[tag].push_back(n);
      } else if (line != "CJvxLoggingThread first log line" &&
                 line.find("] flush") == std::string::npos &&
                 line.find("] ready") == std::string::npos) {
        lines.byWriter["?"].push_back(0);
      }
    }
    ring.push_back(std::move(lines));
  }
  return ring;
}

size_t CountOf(const std::vector<FileLines>& ring, const std::string& writer) {
  size_t n = 0;
  for (const FileLines& f : ring) {
    auto it = f.byWriter.find(writer);
    n += it == f.byWriter.end() ? 0 : it->second.size();
  }
  return n;
}

class LogRingLockTest : public jvxtest::PrefixTest {
 protected:
  jvxtest::TempDir m_dir{"logring"};

  logtest::DefaultLogGuard m_defaultLog;
};

// Which ring the writers share: the default log's, or a log group's.
enum class RingKind { kDefaultLog, kLogGroup };
std::ostream& operator<<(std::ostream& os, RingKind kind) {
  return os << (kind == RingKind::kDefaultLog ? "the default log" : "a log group");
}

std::string KindName(const testing::TestParamInfo<RingKind>& info) {
  return info.param == RingKind::kDefaultLog ? "DefaultLog" : "LogGroup";
}

fs::path GroupFolder() {
  Jvx::CFileName folder;
  folder.GetLogPath(1);
  return fs::path(jvxwin::NativePath(folder.GetCData()));
}

class LogRotationLoadTest : public jvxtest::PrefixTest,
                            public testing::WithParamInterface<RingKind> {
 protected:
  bool Group() const { return GetParam() == RingKind::kLogGroup; }

  jvxtest::TempDir m_dir{"logring"};

  logtest::DefaultLogGuard m_defaultLog;
};

TEST_P(LogRotationLoadTest, NoLineLostDoubledOrLeftBehindInARotatedFile) {
  const fs::path folder = Group() ? GroupFolder() : m_dir.path();
  // The second process opens the ring first; the lock both share is named after the ring.
  const std::string helper = std::string(JVX_TEST_BINARY_DIR) + "/helpers/jvx_log_ring_helper";
  const std::vector<std::string> args = {helper,
                                         Group() ? "group" : m_dir.str(),
                                         "ring",
                                         std::to_string(kFiles),
                                         "proc",
                                         std::to_string(kLinesPerWriter),
                                         m_dir.str() + "/go"};
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  const fs::path first = folder / "ring_0.log";
  for (int i = 0; i < 2000 && !fs::exists(first); ++i) {
    usleep(10000);
  }
  if (!fs::exists(first)) {
    int early = 0;
    waitpid(pid, &early, WNOHANG);
    FAIL() << "the second process did not open the ring; status " << early;
  }

  std::unique_ptr<Jvx::CLogGroup> group;
  if (Group()) {
    group = std::make_unique<Jvx::CLogGroup>(1, u"ring", kFiles, 0, logging::LOG_PLAIN_TEXT);
  } else {
    const std::u16string strFolder = jvxwin::Utf8ToUtf16(m_dir.str());
    logging::LogInitConfig config;
    config.Enable(logging::LOG_CAP_TRACE);
    ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
        strFolder.c_str(), u"ring", kFiles, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
        logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config));
  }
  auto emit = [&group](const std::string& text) {
    if (group) {
      group->PrintLog("[g] " + text + "\n");
    } else {
      JVX_LOG(logging::LOG_INFO) << text;
    }
  };
  jvxtest::WriteFileBytes(m_dir.path() / "go", "");

  const std::string fill(200, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &fill, &emit] {
      const std::string tag = "t" + std::to_string(t);
      for (int i = 0; i < kLinesPerWriter; ++i) {
        emit(tag + " " + std::to_string(i) + " " + fill);
      }
    });
  }
  for (std::thread& w : writers) {
    w.join();
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The writer thread takes the last lines in its own time: wait for them, boundedly.
  std::vector<FileLines> ring;
  // A full file holds lines back until the next emission moves the ring on: emit one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    emit("flush");
    if (group) {
      ASSERT_EQ(group->GetLogProps()->file_props.log_thread->PushPendingTask(
                    Jvx::ActionType_Other, [] {}, 60000),
                1);
    } else {
      logtest::WaitForLogWriter();
    }
    ring = ReadRing(folder);
    size_t n = 0;
    for (int t = 0; t < kThreads; ++t) {
      n += CountOf(ring, "t" + std::to_string(t));
    }
    if (n >= static_cast<size_t>(kThreads * kLinesPerWriter)) {
      break;
    }
    usleep(50000);
  }

  EXPECT_GT(ring.size(), 3u) << "the ring should have moved on several times";
  EXPECT_EQ(CountOf(ring, "?"), 0u);
  // A file the ring has left takes no more lines: past its limit it holds at most what each
  // writer thread had taken in one batch before its next size check.
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const fs::path file = folder / ("ring_" + std::to_string(ring[i].index) + ".log");
    std::string counts;
    for (const auto& [tag, numbers] : ring[i].byWriter) {
      counts += " " + tag + ":" + std::to_string(numbers.size()) + "(" +
                std::to_string(numbers.front()) + "-" + std::to_string(numbers.back()) + ")";
    }
    EXPECT_LE(fs::file_size(file), static_cast<uintmax_t>(kMaxFileSize + kSlack))
        << file << ", lines of" << counts;
  }
  std::vector<std::string> tags = {"proc"};
  for (int t = 0; t < kThreads; ++t) {
    tags.push_back("t" + std::to_string(t));
  }
  for (const std::string& tag : tags) {
    std::vector<int> all;
    int last = -1;  // the writer's last number in the files before
    for (const FileLines& f : ring) {
      auto it = f.byWriter.find(tag);
      if (it == f.byWriter.end()) {
        continue;
      }
      for (const int n : it->second) {
        // In order within the file, and after every line of the files before it.
        EXPECT_GT(n, last) << tag << " in ring_" << f.index << ".log";
        last = std::max(last, n);
        all.push_back(n);
      }
    }
    const std::set<int> unique(all.begin(), all.end());
    EXPECT_EQ(all.size(), unique.size()) << tag << ": lines doubled";
    std::string missing;  // the first few numbers that no file holds
    for (int n = 0; n < kLinesPerWriter && missing.size() < 200; ++n) {
      if (unique.count(n) == 0) {
        missing += " " + std::to_string(n);
      }
    }
    EXPECT_EQ(unique.size(), static_cast<size_t>(kLinesPerWriter))
        << tag << ": lines lost:" << missing;
  }
  group.reset();
}

INSTANTIATE_TEST_SUITE_P(Rings,
                         LogRotationLoadTest,
                         testing::Values(RingKind::kDefaultLog, RingKind::kLogGroup),
                         KindName);

// The lock is named after the ring's first file, whichever file of the ring an initialisation
// starts on, and a later initialisation for another ring names it after that one.
TEST_F(LogRingLockTest, NamedAfterTheRingWhereverItStands) {
  jvxtest::TempDir second{"logring2"};
  jvxtest::WriteFileBytes(m_dir.path() / "ring_last_log_file_id.txt", "3");
  jvxtest::WriteFileBytes(m_dir.path() / "ring_3.log", std::string(300000, 'x'));  // full
  auto lockOf = [](const fs::path& folder) {
    const std::u16string name = jvxwin::Utf8ToUtf16(folder.string() + "/ring_0.log");
    return fs::path(logging::internal::LockFilePath(name));
  };
  ASSERT_FALSE(fs::exists(lockOf(m_dir.path())));
  for (const fs::path& folder : {m_dir.path(), second.path()}) {
    const std::u16string strFolder = jvxwin::Utf8ToUtf16(folder.string());
    ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
        strFolder.c_str(), u"ring", 8, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
        logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, nullptr));
    EXPECT_TRUE(fs::exists(lockOf(folder))) << folder;
  }
  // The first ring moved on to its file 4; no lock was named after that file.
  EXPECT_EQ(logging::GetLogFilePath(),
            Jvx::CStringW(jvxwin::Utf8ToUtf16(second.str() + "\\ring_0.log")));
  EXPECT_FALSE(fs::exists(
      logging::internal::LockFilePath(jvxwin::Utf8ToUtf16(m_dir.str() + "/ring_4.log"))));
  logging::CloseLogFile();
}

}  // namespace
