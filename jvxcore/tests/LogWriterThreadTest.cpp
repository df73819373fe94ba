/*
 * Tests the thread that collects log lines and tasks from other threads and hands the lines to a
 * write callback in order. Lines queue up until a task of the opened type says a file is ready; a
 * closed task, or a size check that reports a full file, holds them back again. The fixture's
 * callbacks record each write in a Recorder instead of touching files. Tests either use Sync to
 * wait for the writer's passes or destroy the writer, whose destructor writes out what is left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jvxkit/JvxLoggingThread.h"

using Jvx::ActionType_ClosedLogFile;
using Jvx::ActionType_OpenedLogFile;
using Jvx::ActionType_Other;
using Jvx::CJvxLoggingThread;

namespace {

const std::string kFirst = CJvxLoggingThread::kFirstLogLine;

// Records what the writer callback receives, one entry per call.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> writes;
  // Set by the test and read by the size check on the writer thread, hence atomic.
  std::atomic<bool> bNeedNewFile{false};

  // Returns a copy taken under the lock, so a test can examine it while the writer thread goes on
  // recording.
  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> lock(mutex);
    return writes;
  }
  // Joins the writes and so hides where one buffer ended, for tests that care only about content
  // and order.
  std::string All() {
    std::string all;
    for (const auto& w : Writes()) {
      all += w;
    }
    return all;
  }
};

class LogWriterThreadTest : public ::testing::Test {
 protected:
  // Starting is left to each test, because some set the queue limit first or examine the writer
  // before it runs.
  void SetUp() override { m_pWriter = std::make_unique<CJvxLoggingThread>(); }

  void StartWork() {
    m_pWriter->StartWork(
        [this](const std::string& text) {
          std::lock_guard<std::mutex> lock(m_recorder.mutex);
          m_recorder.writes.push_back(text);
        },
        [this](uint64_t) { return m_recorder.bNeedNewFile.load(); });
  }
  // Waits for two tasks in turn: the second runs in a later loop pass than the first, so that
  // pass took its batch after everything pushed before Sync was queued.
  void Sync() {
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(m_pWriter->PushPendingTask(
                    ActionType_Other, [] {}, Jvx::kSyncInfinite),
                1);
    }
  }
  // Opens nothing: the task's type alone tells the writer that a file is ready. On return the task
  // has run, but the held lines may still be unwritten, so tests follow it with Sync or destroy
  // the writer.
  void OpenFile() {
    ASSERT_EQ(m_pWriter->PushPendingTask(
                  ActionType_OpenedLogFile, [] {}, Jvx::kSyncInfinite),
              1);
  }
  // A result of 1 doesn't promise that the line will be written: lines dropped because of a full
  // queue return 1 as well.
  void Push(const std::string& line) { ASSERT_EQ(m_pWriter->PushLogLine(std::string(line)), 1); }

  Recorder m_recorder;
  // Declared after m_recorder so that it is destroyed first: its destructor may still call the
  // callbacks, which write into the recorder.
  std::unique_ptr<CJvxLoggingThread> m_pWriter;
};

std::string Line(int n, size_t size = 0) {
  std::string line = "line " + std::to_string(n);
  if (size > line.size() + 1) {
    line.append(size - line.size() - 1, '.');
  }
  return line + "\n";
}

}  // namespace

TEST_F(LogWriterThreadTest, BeforeStartLinesAreRefusedAndTasksRunHere) {
  EXPECT_EQ(m_pWriter->PushLogLine("refused\n"), 0);
  // An empty line counts as accepted even now, as there is nothing to write.
  EXPECT_EQ(m_pWriter->PushLogLine(""), 1);
  std::thread::id ranOn;
  // Without a running thread the task is run by the caller before the call returns, so even a wait
  // of 0 yields 1.
  EXPECT_EQ(m_pWriter->PushPendingTask(
                ActionType_Other, [&] { ranOn = std::this_thread::get_id(); }, 0),
            1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(m_pWriter->Stop(), 0);
  // A writer that never started writes nothing when destroyed, not even its usual first line.
  m_pWriter.reset();
  EXPECT_TRUE(m_recorder.Writes().empty());
}

TEST_F(LogWriterThreadTest, LinesWaitForTheFirstOpenedFileThenGoInBatchesOf101) {
  StartWork();
  for (int i = 1; i <= 150; ++i) {
    Push(Line(i));
  }
  Sync();
  EXPECT_TRUE(m_recorder.Writes().empty());  // held back: no file yet
  EXPECT_FALSE(m_pWriter->IsNeedNewFile());  // checks are not on yet

  OpenFile();
  Sync();
  Sync();
  const auto writes = m_recorder.Writes();
  ASSERT_EQ(writes.size(), 2u);  // short lines: one buffer per batch
  std::string expectedFirst = kFirst;
  for (int i = 1; i <= 100; ++i) {
    expectedFirst += Line(i);
  }
  EXPECT_EQ(writes[0], expectedFirst);
  std::string expectedSecond;
  for (int i = 101; i <= 150; ++i) {
    expectedSecond += Line(i);
  }
  EXPECT_EQ(writes[1], expectedSecond);
}

TEST_F(LogWriterThreadTest, LongHeldBackQueueComesOutWholeAndInOrder) {
  StartWork();
  // Far more than one batch, with lines of every size up to larger than the page and much
  // larger, held back until the file opens.
  std::string expected = kFirst;
  for (int i = 1; i <= 3000; ++i) {
    // Every 500th line is huge, from 70500 bytes at 500 to 73000 at 3000; the others run from 20
    // to 319 bytes.
    const size_t size = i % 500 == 0 ? 70000 + static_cast<size_t>(i) : 20 + i % 300;
    const std::string line = Line(i, size);
    expected += line;
    Push(line);
  }
  Sync();
  EXPECT_TRUE(m_recorder.Writes().empty());
  OpenFile();
  m_pWriter.reset();  // the destructor drains what is left
  EXPECT_EQ(m_recorder.All(), expected);
}

TEST_F(LogWriterThreadTest, PageSizedBuffersAndOversizedLinesAlone) {
  StartWork();
  // The sizes expected below hold only for a buffer of 4096 bytes.
  if (m_pWriter->GetBufferSize() != 4096) {
    GTEST_SKIP() << "page size gives a buffer of " << m_pWriter->GetBufferSize();
  }
  for (int i = 1; i <= 100; ++i) {
    Push(Line(i, 100));
  }
  OpenFile();
  Sync();
  std::vector<size_t> sizes;
  for (const auto& w : m_recorder.Writes()) {
    sizes.push_back(w.size());
  }
  // The first line and 40 lines, then 40, then the batch's rest.
  EXPECT_EQ(sizes, (std::vector<size_t>{33 + 4000, 4000, 2000}));

  Push(Line(1, 10));
  // Longer than the buffer, so it is written by itself. The short line before it has to go out
  // first to keep the order.
  Push(std::string(5000, 'x'));
  Push(Line(2, 10));
  Sync();
  const auto writes = m_recorder.Writes();
  ASSERT_EQ(writes.size(), 6u);
  EXPECT_EQ(writes[3], Line(1, 10));
  EXPECT_EQ(writes[4], std::string(5000, 'x'));
  EXPECT_EQ(writes[5], Line(2, 10));
}

TEST_F(LogWriterThreadTest, FullFileHoldsLinesBackUntilTheNextOpen) {
  StartWork();
  OpenFile();
  Sync();
  m_recorder.bNeedNewFile = true;
  Sync();  // the check after this pass's batch says the file is full
  EXPECT_TRUE(m_pWriter->IsNeedNewFile());
  Push("held\n");
  Sync();
  EXPECT_EQ(m_recorder.All(), kFirst);

  // Clears only the flag. The held line stays in the queue until the opened task below.
  m_pWriter->ResetNewFileFlag();  // the emitting side is about to change files
  EXPECT_FALSE(m_pWriter->IsNeedNewFile());
  // Must be reset before the file is opened, or the check after the next batch would report a full
  // file again.
  m_recorder.bNeedNewFile = false;
  OpenFile();
  Sync();
  EXPECT_EQ(m_recorder.All(), kFirst + "held\n");

  // Closing holds lines back and stops the checks.
  ASSERT_EQ(m_pWriter->PushPendingTask(
                ActionType_ClosedLogFile, [] {}, Jvx::kSyncInfinite),
            1);
  Push("after close\n");
  Sync();
  EXPECT_FALSE(m_pWriter->IsNeedNewFile());
  EXPECT_EQ(m_recorder.All(), kFirst + "held\n");
  OpenFile();
  Sync();
  EXPECT_EQ(m_recorder.All(), kFirst + "held\nafter close\n");
}

TEST_F(LogWriterThreadTest, FullQueueDropsAreCountedAndReported) {
  m_pWriter->SetQueueLimit(3);
  StartWork();
  // The first line and three more fill the queue past its limit; the next two are dropped.
  for (int i = 1; i <= 5; ++i) {
    Push(Line(i));
  }
  OpenFile();
  Sync();
  EXPECT_EQ(m_recorder.All(), kFirst + Line(1) + Line(2) + Line(3));
  Push(Line(6));
  Sync();
  EXPECT_EQ(m_recorder.All(), kFirst + Line(1) + Line(2) + Line(3) +
                                  CJvxLoggingThread::DroppedLinesNotice(2) + Line(6));
}

TEST_F(LogWriterThreadTest, DropsStillPendingAreReportedWhenTheWriterEnds) {
  m_pWriter->SetQueueLimit(0);
  StartWork();
  Push(Line(1));  // the first line already fills the queue
  // No later line comes to bring the notice along, so the destructor has to write it. It also
  // writes the first line although no file was ever reported open.
  m_pWriter.reset();
  EXPECT_EQ(m_recorder.All(), kFirst + CJvxLoggingThread::DroppedLinesNotice(1));
}

TEST_F(LogWriterThreadTest, WaitForABusyThreadTimesOutAndTheTaskStillRuns) {
  StartWork();
  Jvx::CState gate;
  // Keeps the writer thread occupied until the gate is signalled. A wait of 0 returns 1 at once,
  // without waiting for the task.
  EXPECT_EQ(m_pWriter->PushPendingTask(
                ActionType_Other, [&] { gate.Lock(); }, 0),
            1);
  std::atomic<bool> bRan{false};
  EXPECT_EQ(m_pWriter->PushPendingTask(
                ActionType_Other, [&] { bRan = true; }, 10),
            0);
  // Must come before Sync, which waits without limit and would hang behind the blocked task.
  gate.Signal();
  Sync();
  EXPECT_TRUE(bRan.load());
}

TEST_F(LogWriterThreadTest, AfterStopTasksAndLinesWaitForTheDestructor) {
  StartWork();
  OpenFile();
  EXPECT_EQ(m_pWriter->Stop(), 1);
  EXPECT_EQ(m_pWriter->Stop(), 0);
  std::atomic<bool> bRan{false};
  // Unlike before the start, the task isn't run by the caller: it stays queued, the wait runs out
  // after 10 ms, and the destructor runs it.
  EXPECT_EQ(m_pWriter->PushPendingTask(
                ActionType_Other, [&] { bRan = true; }, 10),
            0);
  EXPECT_FALSE(bRan.load());
  Push("late\n");
  m_pWriter.reset();
  EXPECT_TRUE(bRan.load());
  const std::string all = m_recorder.All();
  // Guards the subtraction below, which would wrap around for a shorter text.
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(all.substr(all.size() - 5), "late\n");
}

TEST_F(LogWriterThreadTest, ManyProducersKeepTheirOwnOrder) {
  StartWork();
  OpenFile();
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i) {
        m_pWriter->PushLogLine("t" + std::to_string(t) + " " + std::to_string(i) + "\n");
      }
    });
  }
  for (auto& th : producers) {
    th.join();
  }
  // Destroying the writer drains the queue, so all 2000 lines are in the recorder afterwards.
  m_pWriter.reset();
  const std::string all = m_recorder.All();
  // The number expected next from each thread. Lines of different threads may mix freely; only the
  // order within one thread is checked.
  std::vector<int> next(kThreads, 0);
  size_t pos = kFirst.size();
  ASSERT_EQ(all.substr(0, pos), kFirst);
  while (pos < all.size()) {
    const size_t end = all.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = all.substr(pos, end - pos);
    // For "t2 17" the digit gives thread 2 and the text from position 3 gives 17. This relies on
    // thread numbers of one digit.
    const int t = line[1] - '0';
    EXPECT_EQ(std::stoi(line.substr(3)), next[t]) << line;
    ++next[t];
    pos = end + 1;
  }
  // Catches lines missing from a thread's end, which the comparison in the loop can't notice.
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

// The pairs show which page sizes are taken over as they are: 1024 and 10240 still are, while 512,
// 10241 and 0 fall back to 4096.
TEST(LogWriterThreadPageTest, BufferSizeFromThePageSize) {
  const struct {
    uint64_t uPage;
    uint64_t uBuffer;
  } cases[] = {{4096, 4096},   {65536, 4096}, {512, 4096},  {1024, 1024},
               {10240, 10240}, {10241, 4096}, {8192, 8192}, {0, 4096}};
  for (const auto& c : cases) {
    EXPECT_EQ(CJvxLoggingThread::BufferSizeForPage(c.uPage), c.uBuffer) << c.uPage;
  }
}
