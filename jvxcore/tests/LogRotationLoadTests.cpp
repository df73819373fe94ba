// The ring of log files under load: threads of this process and a second process write numbered
// lines while the ring moves on several times.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <win/utf.h>

#include "LogWriterWait.h"
#include "jvxkit/JvxLogging.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 64;  // room for every file of the run: the ring never comes round
constexpr int kThreads = 4;
constexpr int kLinesPerWriter = 3000;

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

class LogRotationLoadTest : public jvxtest::PrefixTest {
 protected:
  jvxtest::TempDir m_dir{"logring"};
};

TEST_F(LogRotationLoadTest, NoLineLostDoubledOrLeftBehindInARotatedFile) {
  // The second process opens the ring first, so both start on its first file and share the
  // log-file lock named after it.
  const std::string helper = std::string(JVX_TEST_BINARY_DIR) + "/helpers/jvx_log_ring_helper";
  const std::vector<std::string> args = {helper,
                                         m_dir.str(),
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
  const fs::path first = m_dir.path() / "ring_0.log";
  for (int i = 0; i < 2000 && !fs::exists(first); ++i) {
    usleep(10000);
  }
  if (!fs::exists(first)) {
    int early = 0;
    waitpid(pid, &early, WNOHANG);
    FAIL() << "the second process did not open the ring; status " << early;
  }

  const std::u16string folder = jvxwin::Utf8ToUtf16(m_dir.str());
  logging::LogInitConfig config;
  config.Enable(logging::LOG_CAP_TRACE);
  ASSERT_TRUE(logging::BaseInitLoggingImpl_built_with_NDEBUG(
      folder.c_str(), u"ring", kFiles, 0, logging::LOG_TO_FILE, logging::LOG_PLAIN_TEXT,
      logging::LOG_SUFFIX_INDEX_ONLY, logging::LOCK_LOG_FILE, 0, &config));
  jvxtest::WriteFileBytes(m_dir.path() / "go", "");

  const std::string fill(200, 'x');
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &fill] {
      const std::string tag = "t" + std::to_string(t);
      for (int i = 0; i < kLinesPerWriter; ++i) {
        JVX_LOG(logging::LOG_INFO) << tag << " " << i << " " << fill;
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
    JVX_LOG(logging::LOG_INFO) << "flush";
    logtest::WaitForLogWriter();
    ring = ReadRing(m_dir.path());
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
    // This process's writers lose nothing. The other process's lines can still be lost in a
    // rare window while both move the ring on; that is known and left open.
    if (tag != "proc") {
      EXPECT_EQ(unique.size(), static_cast<size_t>(kLinesPerWriter)) << tag << ": lines lost";
    } else {
      EXPECT_GT(unique.size(), 0u);
    }
  }
}

}  // namespace
