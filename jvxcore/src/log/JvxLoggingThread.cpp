/*
 * Takes log lines from producer threads into a queue and hands them to a writer callback on one
 * worker thread. PushLogLine copies a line into m_queue under m_queueLock; ThreadProc moves
 * batches out under that lock and writes them after releasing it, so a slow writer does not hold
 * producers up. Between batches the loop runs the check callback and the tasks in m_pendingTasks,
 * guarded by m_taskMutex. While m_bNeedNewFile is set, unforced writes stop and lines wait; an
 * ActionType_OpenedLogFile task clears it. StartWork comes first, as PushLogLine refuses lines
 * without a callback and a thread.
 */
#include "jvxkit/JvxLoggingThread.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Jvx {

namespace {
constexpr size_t kBatchLines = 100;  // a batch holds at most one more than this
constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kSpareBlocks = 2;
// The batch's storage kept between batches; a forced drain's larger storage goes back.
constexpr size_t kKeptBatchBytes = 256 * 1024;
}  // namespace

// A line is never split: if the last block lacks room for all of it, a new block starts. A line
// above 64 KiB gets a block of its own size.
void CJvxLoggingThread::LineQueue::Append(const char* data, size_t size) {
  if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < size) {
    std::string block;
    if (size <= kBlockBytes && !spareBlocks.empty()) {
      block.swap(spareBlocks.back());
      spareBlocks.pop_back();
    } else {
      block.reserve(std::max(size, kBlockBytes));
    }
    blocks.push_back(std::move(block));
  }
  blocks.back().append(data, size);
  sizes.push_back(size);
}

void CJvxLoggingThread::LineQueue::Take(size_t n,
                                        std::string& text,
                                        std::vector<size_t>& lineSizes) {
  // The lines are joined in text without marks between them; lineSizes is what tells them apart.
  // uHead is the offset of the first unread byte in the front block.
  for (; n != 0 && !sizes.empty(); --n) {
    const size_t uSize = sizes.front();
    sizes.pop_front();
    std::string& block = blocks.front();
    text.append(block, uHead, uSize);
    lineSizes.push_back(uSize);
    uHead += uSize;
    if (uHead == block.size()) {
      // A line never spans blocks: this one is done.
      if (spareBlocks.size() < kSpareBlocks && block.capacity() == kBlockBytes) {
        block.clear();
        spareBlocks.push_back(std::move(block));
      }
      blocks.pop_front();
      uHead = 0;
    }
  }
}

void CJvxLoggingThread::QueueLineLocked(const char* data, size_t size) {
  m_queue.Append(data, size);
}

CJvxLoggingThread::CJvxLoggingThread() = default;

CJvxLoggingThread::~CJvxLoggingThread() {
  if (m_lRunning.load() == 1) {
    Stop();
  }
  if (m_bNeedNewFile.load()) {
    // The loop can end before it ran the task that opens the file the queued lines belong to;
    // written now, they would go nowhere.
    DealpendingTasks();
  }
  // Forced, so it empties the whole queue even under a hold. A close task still pending runs after
  // it, when the lines are written.
  DealLogs(true);
  DealpendingTasks();
  if (m_thread.IsValid() && m_thread.GetHandle()) {
    // The loop has ended; Join only collects the thread.
    m_thread.Join();
  }
}

uint64_t CJvxLoggingThread::BufferSizeForPage(uint64_t uPageSize) {
  // 8192 is kept, while 16384, or the 0 that stands for a failed sysconf, gives 4096.
  return (uPageSize < 1024 || uPageSize > 10240) ? 4096 : uPageSize;
}

std::string CJvxLoggingThread::DroppedLinesNotice(uint64_t uDropped) {
  char szLine[128];
  // At most 77 characters, 57 of text and 20 digits, so the buffer always holds the whole line.
  std::snprintf(szLine, sizeof(szLine),
                "CJvxLoggingThread dropped %llu log lines: the queue was full\n",
                static_cast<unsigned long long>(uDropped));
  return szLine;
}

void CJvxLoggingThread::TryGetPageSize() {
  const long lPage = sysconf(_SC_PAGESIZE);
  m_uBufferSize = BufferSizeForPage(lPage > 0 ? static_cast<uint64_t>(lPage) : 0);
  m_strBuffer.reserve(m_uBufferSize + 2);
}

void CJvxLoggingThread::StartWork(WriterCallback fnWriter, CheckCallback fnCheck) {
  try {
    // Only the first call counts; callbacks passed later are ignored.
    std::call_once(m_startOnce, [&] {
      {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        m_fnWriter = std::move(fnWriter);
        m_fnCheck = std::move(fnCheck);
      }
      TryGetPageSize();
      {
        // Queued before StartThread lets producers in, so this line comes ahead of theirs.
        CCriticalGuard guard(m_queueLock);
        QueueLineLocked(kFirstLogLine, std::strlen(kFirstLogLine));
      }
      if (m_lRunning.load() == 0) {
        StartThread();
      }
    });
  } catch (...) {
    std::abort();  // the one-time start itself failed
  }
}

int CJvxLoggingThread::StartThread() {
  m_lRunning.store(1);
  // Held across Create: PushPendingTask sees either no thread or a finished one, and the new
  // thread waits in its first DealpendingTasks until the setup is done.
  std::lock_guard<std::mutex> lock(m_taskMutex);
  if (m_thread.GetHandle()) {
    m_thread.Join();  // a thread that was stopped before
  }
  m_thread.Create(this);
  if (!m_thread.IsValid()) {
    m_lRunning.store(0);
  } else if (m_fnWriter) {
    // Publishes the callbacks and the thread to producers.
    m_bAcceptLines.store(true, std::memory_order_release);
  }
  return 1;
}

int CJvxLoggingThread::Start() {
  if (m_lRunning.load() == 1) {
    return 0;
  }
  return StartThread();
}

int CJvxLoggingThread::Stop() {
  if (m_lRunning.load() == 0) {
    return 0;
  }
  // The loop sees the request only between rounds. Lines it has not taken stay queued for the
  // destructor's drain.
  m_lStopRequest.store(1);
  if (m_lRunning.load() == 1) {
    m_thread.WaitForEnd(kSyncInfinite);
  }
  m_lRunning.store(0);
  return 1;
}

int CJvxLoggingThread::PushLogLine(std::string&& strLine) {
  if (strLine.empty()) {
    return 1;
  }
  if (!m_bAcceptLines.load(std::memory_order_acquire)) {
    return 0;  // no writer callback or no thread
  }
  CCriticalGuard guard(m_queueLock);
  // With a limit of 1000, a queue of 1000 lines still takes one more and a queue of 1001 drops it.
  // A dropped line also returns 1; 0 means that lines are not accepted at all.
  if (m_queue.Count() > static_cast<size_t>(m_lQueueLimit.load())) {
    ++m_uDroppedLines;
    return 1;
  }
  if (m_uDroppedLines != 0) {
    // Space is back: say where the gap in the log is before the next line.
    const std::string strNotice = DroppedLinesNotice(m_uDroppedLines);
    QueueLineLocked(strNotice.data(), strNotice.size());
    m_uDroppedLines = 0;
  }
  QueueLineLocked(strLine.data(), strLine.size());
  return 1;
}

int CJvxLoggingThread::PushPendingTask(ActionType eType,
                                       std::function<void()> fnTask,
                                       uint32_t dwTimeoutMs) {
  std::shared_ptr<JvxNativeSemaphore> pSemaphore;
  {
    // Without a thread the task runs with this lock held, so it must not push another task.
    std::lock_guard<std::mutex> lock(m_taskMutex);
    if (!m_thread.IsValid()) {
      // No thread: the caller's thread does the work (the type has no effect).
      if (fnTask) {
        fnTask();
      }
      return 1;
    }
    if (dwTimeoutMs != 0) {
      pSemaphore = std::make_shared<JvxNativeSemaphore>(0);
    }
    m_pendingTasks.emplace_back(eType, std::move(fnTask), pSemaphore);
  }
  if (!pSemaphore) {
    return 1;
  }
  // A timeout does not withdraw the task, which still runs later. The shared pointer keeps the
  // semaphore alive for that late Signal.
  return pSemaphore->Wait(dwTimeoutMs) == SEMA_WAIT_SIGNALED ? 1 : 0;
}

size_t CJvxLoggingThread::QueuedLineCount() {
  CCriticalGuard guard(m_queueLock);
  return m_queue.Count();
}

void CJvxLoggingThread::TrySwapPendingTasks(std::list<ActionNode>& tasks) {
  std::lock_guard<std::mutex> lock(m_taskMutex);
  m_pendingTasks.swap(tasks);
}

int CJvxLoggingThread::DealpendingTasks() {
  std::list<ActionNode> tasks;
  // The tasks run outside the lock, so they may push new ones, which wait for the next pass.
  TrySwapPendingTasks(tasks);
  for (ActionNode& node : tasks) {
    if (node.fnTask) {
      node.fnTask();
      if (node.eType == ActionType_OpenedLogFile) {
        m_bNeedNewFile.exchange(false);
        m_bCheckEnabled.exchange(true);
      } else if (node.eType == ActionType_ClosedLogFile) {
        m_bNeedNewFile.exchange(true);
        m_bCheckEnabled.exchange(false);
      }
    }
    // Signalled after the flags change, so the waiting caller finds them up to date. A node
    // without a function signals too.
    if (node.pSemaphore) {
      node.pSemaphore->Signal();
    }
  }
  return static_cast<int>(tasks.size());
}

void CJvxLoggingThread::HoldLinesUntilOpen() {
  // The check goes off first, so that DealCheckFileTask does not store an older result over the
  // hold.
  m_bCheckEnabled.exchange(false);
  m_bNeedNewFile.exchange(true);
}

void CJvxLoggingThread::DealCheckFileTask() {
  if (m_bCheckEnabled.load() && m_fnCheck) {
    bool bBefore = m_bNeedNewFile.load();
    const bool bFull = m_fnCheck(m_uBufferSize);
    // A hold set meanwhile stays: the result is stored only over the value the check saw.
    if (m_bCheckEnabled.load()) {
      m_bNeedNewFile.compare_exchange_strong(bBefore, bFull);
    }
  }
}

uint64_t CJvxLoggingThread::WriteBufferLogs() {
  if (m_strBuffer.empty()) {
    return 0;
  }
  m_uLastWriteSize = m_strBuffer.size();
  if (m_fnWriter) {
    m_fnWriter(m_strBuffer);
  }
  m_strBuffer.clear();
  if (m_strBuffer.capacity() < m_uBufferSize + 2) {
    m_strBuffer.reserve(m_uBufferSize + 2);
  }
  return m_uLastWriteSize;
}

int CJvxLoggingThread::DealLogs(bool bForce) {
  if (m_bNeedNewFile.load() && !bForce) {
    return 0;
  }
  m_strBatch.clear();
  m_batchSizes.clear();
  if (m_strBatch.capacity() > kKeptBatchBytes) {
    std::string().swap(m_strBatch);
    std::vector<size_t>().swap(m_batchSizes);
  }
  {
    CCriticalGuard guard(m_queueLock);
    // Otherwise the next PushLogLine adds the notice; at a forced drain there may be no next line.
    if (bForce && m_uDroppedLines != 0) {
      const std::string strNotice = DroppedLinesNotice(m_uDroppedLines);
      QueueLineLocked(strNotice.data(), strNotice.size());
      m_uDroppedLines = 0;
    }
    // 250 queued lines leave in unforced batches of 101, 101 and 48.
    const size_t uCount = m_queue.Count();
    m_queue.Take((bForce || uCount <= kBatchLines) ? uCount : kBatchLines + 1, m_strBatch,
                 m_batchSizes);
  }
  const uint64_t uSize = m_uBufferSize;
  const char* pLine = m_strBatch.data();
  for (const size_t uLine : m_batchSizes) {
    if (uLine < uSize) {
      // With a size of 4096 and 4000 bytes buffered, a line of 95 bytes still joins them, while
      // one of 96 sends the buffer out first.
      if (m_strBuffer.size() + uLine >= uSize) {
        WriteBufferLogs();
      }
      m_strBuffer.append(pLine, uLine);
    } else {
      // A line as large as the buffer goes out by itself, after what is buffered.
      WriteBufferLogs();
      if (m_fnWriter) {
        m_fnWriter(std::string(pLine, uLine));
      }
    }
    pLine += uLine;
  }
  WriteBufferLogs();
  return static_cast<int>(m_batchSizes.size());
}

uint32_t CJvxLoggingThread::ThreadProc() {
  DealpendingTasks();
  m_lRunning.store(1);
  while (m_lStopRequest.load() == 0) {
    const int nLines = DealLogs(false);
    DealCheckFileTask();
    const int nTasks = DealpendingTasks();
    // No lines and no tasks sleep for 10, 7 lines for 3; ten lines or any task start the next
    // round at once.
    if (nLines < 10 && nTasks == 0) {
      CThread::Sleep(static_cast<uint32_t>(10 - nLines));
    }
  }
  m_lRunning.store(0);
  return 0;
}

}  // namespace Jvx
