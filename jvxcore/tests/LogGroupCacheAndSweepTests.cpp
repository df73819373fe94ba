// A log group's lines written while its own PrintLog runs on the same thread, and the daily sweep
// over the groups' logs.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <win/debug.h>
#include <win/utf.h>

#include "jvxkit/JvxFileName.h"
#include "jvxkit/JvxLogGroup.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "log/LogCleanupInternal.h"

namespace fs = std::filesystem;

namespace {

fs::path LogFolder() {
  Jvx::CFileName folder;
  folder.GetLogPath(0);
  return fs::path(jvxwin::NativePath(folder.GetCData()));
}

// Lets the group's writer thread take every line handed to it so far.
void Drain(Jvx::CLogGroup& group) {
  ASSERT_EQ(group.GetLogProps()->file_props.log_thread->PushPendingTask(
                Jvx::ActionType_Other, [] {}, 5000),
            1);
}

Jvx::CLogGroup* g_pGroup = nullptr;
int g_nCurrentLine = -1;
int g_nLineAtNesting = -1;

class LogGroupNestingTest : public jvxtest::PrefixTest {
 protected:
  void TearDown() override {
    jvxwin::SetDebugOutputSink({});
    g_pGroup = nullptr;
    g_nCurrentLine = -1;
    g_nLineAtNesting = -1;
  }
};

TEST_F(LogGroupNestingTest, LineOfANestedCallFollowsTheOuterLine) {
  auto group = std::make_unique<Jvx::CLogGroup>(3, u"nest", 2, 0, logging::LOG_PLAIN_TEXT);
  ASSERT_NE(group->GetLogProps(), nullptr);
  g_pGroup = group.get();
  // Moving to the next file of the ring deletes it first; it does not exist yet, so the failure
  // goes to the debugger output, on the emitting thread, inside the group's PrintLog.
  jvxwin::SetDebugOutputSink([](std::string_view text) {
    if (text.find("DeleteFilePath failed") != std::string_view::npos && g_nLineAtNesting < 0) {
      g_nLineAtNesting = g_nCurrentLine;
      g_pGroup->PrintLog("nested line\n");
    }
  });
  const std::string padding(1000, 'p');
  char szLine[32];
  for (int i = 0; i < 4000 && g_nLineAtNesting < 0; ++i) {
    g_nCurrentLine = i;
    std::snprintf(szLine, sizeof szLine, "line %05d ", i);
    group->PrintLog(szLine + padding + "\n");
    if (i % 50 == 49) {
      Drain(*group);  // the writer thread tells of a full file once it wrote it
    }
  }
  ASSERT_GE(g_nLineAtNesting, 0) << "the ring never moved on";
  group->PrintLog("after\n");
  Drain(*group);
  group.reset();

  const std::string text = jvxtest::ReadFileBytes(LogFolder() / "nest_1.log");
  std::snprintf(szLine, sizeof szLine, "line %05d ", g_nLineAtNesting);
  const size_t outer = text.find(szLine);
  const size_t nested = text.find("nested line\n");
  const size_t after = text.find("after\n");
  ASSERT_NE(outer, std::string::npos);
  ASSERT_NE(nested, std::string::npos);
  ASSERT_NE(after, std::string::npos);
  EXPECT_LT(outer, nested);
  EXPECT_LT(nested, after);
  EXPECT_EQ(text.find("nested line\n", nested + 1), std::string::npos);  // written once
}

int64_t g_llNow = 0;
int64_t SweepClock() {
  return g_llNow;
}

class DailySweepTest : public jvxtest::PrefixTest {
 protected:
  void TearDown() override { logging::internal::SetCleanupClock(nullptr); }
};

TEST_F(DailySweepTest, ExpiredGroupLogsMoveOnAndMatchingOldFilesGo) {
  auto group = std::make_unique<Jvx::CLogGroup>(5, u"sweep", 3, 0, logging::LOG_PLAIN_TEXT);
  ASSERT_NE(group->GetLogProps(), nullptr);
  group->PrintLog("a line\n");
  Drain(*group);
  const fs::path folder = LogFolder();
  jvxtest::WriteFileBytes(folder / "other_1.log", "old");
  jvxtest::WriteFileBytes(folder / "kept_1.log", "old");
  const Jvx::CStringW strFolder(jvxwin::Utf8ToUtf16(folder.string()).c_str());
  logging::internal::SetCleanupClock(&SweepClock);

  // Within 90 days nothing moves.
  g_llNow = static_cast<int64_t>(time(nullptr)) + 89 * 86400;
  Jvx::DailyCleanExpiredLogs({group.get(), nullptr}, strFolder, {u"other"});
  EXPECT_EQ(group->GetLogProps()->file_props.file_index, 0);
  EXPECT_TRUE(fs::exists(folder / "other_1.log"));

  // An empty folder: no sweep, whatever the age.
  g_llNow += 2 * 86400;
  Jvx::DailyCleanExpiredLogs({group.get()}, Jvx::CStringW(), {u"other"});
  EXPECT_EQ(group->GetLogProps()->file_props.file_index, 0);

  Jvx::DailyCleanExpiredLogs({nullptr, group.get()}, strFolder, {u"other"});
  EXPECT_EQ(group->GetLogProps()->file_props.file_index, 1);
  EXPECT_FALSE(fs::exists(folder / "other_1.log"));
  EXPECT_TRUE(fs::exists(folder / "kept_1.log"));  // no pattern names it
  // The sweep posts the move without waiting; lines after it is done go to the next file.
  Drain(*group);
  group->PrintLog("on the next file\n");
  Drain(*group);
  group.reset();
  EXPECT_NE(jvxtest::ReadFileBytes(folder / "sweep_1.log").find("on the next file\n"),
            std::string::npos);
}

}  // namespace
