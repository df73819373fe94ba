#pragma once
// The log writer thread: producers push finished lines into a bounded queue and return at once;
// one thread gathers them into page-sized buffers for the writer callback and, between batches,
// runs the tasks the logging code queues for it (opening, closing and flushing log files).

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxSync.h"
#include "jvxkit/JvxThread.h"

namespace Jvx {

enum ActionType : int32_t {
  ActionType_OpenedLogFile = 1,  // lines flow again and the file checks start
  ActionType_ClosedLogFile = 2,  // lines are held back and the checks stop
  ActionType_Other = 3,
};

// One queued task; pSemaphore, when set, is signalled once the task has run.
struct JVXCORE_API ActionNode {
  ActionNode(ActionType eType,
             std::function<void()> fnTask,
             std::shared_ptr<JvxNativeSemaphore> pSemaphore)
      : eType(eType), fnTask(std::move(fnTask)), pSemaphore(std::move(pSemaphore)) {}

  ActionType eType;
  std::function<void()> fnTask;
  std::shared_ptr<JvxNativeSemaphore> pSemaphore;
};

class JVXCORE_API CJvxLoggingThread : public IThread {
 public:
  typedef std::function<void(const std::string&)> WriterCallback;
  // Given the buffer size; true when the current file has no room and a new one is needed.
  typedef std::function<bool(uint64_t)> CheckCallback;

  static constexpr int32_t kDefaultQueueLimit = 1000000;
  static constexpr const char* kFirstLogLine = "CJvxLoggingThread first log line\n";

  CJvxLoggingThread();
  virtual ~CJvxLoggingThread();
  CJvxLoggingThread(const CJvxLoggingThread&) = delete;
  CJvxLoggingThread& operator=(const CJvxLoggingThread&) = delete;

  // Once per object: stores the callbacks, queues the first line and starts the thread.
  void StartWork(WriterCallback fnWriter, CheckCallback fnCheck);
  // Starts the thread without callbacks; 0 when it already runs.
  int Start();
  // Ends the loop after its current pass; queued lines stay queued. 0 when not running.
  int Stop();

  // 1 when the line was taken (an empty line, or a line dropped because the queue is full: the
  // drops are counted and reported in the log once a line is taken again); 0 when there is no
  // writer callback or no thread, and the caller writes the line itself.
  int PushLogLine(std::string&& strLine);
  // Queues a task for the thread. With a time-out, waits up to that long for it to run and
  // returns 0 when it has not run yet (it still runs later). Before the thread was started the
  // task runs at once on the calling thread.
  int PushPendingTask(ActionType eType, std::function<void()> fnTask, uint32_t dwTimeoutMs);

  bool IsNeedNewFile() const { return m_bCheckEnabled.load() && m_bNeedNewFile.load(); }
  void ResetNewFileFlag() { m_bCheckEnabled.exchange(false); }
  // Holds lines back from now until the next opening task, as its closing task would: lines
  // handed over after a file change was decided never reach the file being left.
  void HoldLinesUntilOpen();
  // The lines queued and not yet taken by the writer.
  size_t QueuedLineCount();

  // The queue takes lines while it holds no more than this many.
  void SetQueueLimit(int32_t lLimit) { m_lQueueLimit.store(lLimit); }
  uint64_t GetBufferSize() const { return m_uBufferSize; }
  // The buffer size for a page size: the page, unless it is below 1024 or above 10240 bytes.
  static uint64_t BufferSizeForPage(uint64_t uPageSize);
  // The text reporting lDropped lines lost to a full queue.
  static std::string DroppedLinesNotice(uint64_t uDropped);

 private:
  uint32_t ThreadProc() override;
  int DealLogs(bool bForce);
  uint64_t WriteBufferLogs();
  int DealpendingTasks();
  void DealCheckFileTask();
  void TryGetPageSize();
  void TrySwapPendingTasks(std::list<ActionNode>& tasks);
  int StartThread();

  CThread m_thread;
  std::atomic<int32_t> m_lStopRequest{0};
  std::atomic<int32_t> m_lRunning{0};
  std::atomic<bool> m_bAcceptLines{false};  // a writer callback and a thread exist
  WriterCallback m_fnWriter;
  std::list<ActionNode> m_pendingTasks;
  std::mutex m_taskMutex;
  CheckCallback m_fnCheck;
  std::string m_strBuffer;
  uint64_t m_uBufferSize = 0;
  std::atomic<bool> m_bCheckEnabled{false};
  std::atomic<bool> m_bNeedNewFile{true};
  std::once_flag m_startOnce;
  uint64_t m_uLastWriteSize = 0;

  // Queued lines as their bytes in blocks of whole lines, and their sizes: a line costs the
  // writer no free of memory a producer allocated (the two would queue on the allocator's lock),
  // and a long queue is never moved as a whole.
  struct LineQueue {
    std::deque<std::string> blocks;
    std::deque<size_t> sizes;  // oldest first
    size_t uHead = 0;          // bytes of the first block already taken
    std::vector<std::string> spareBlocks;
    size_t Count() const { return sizes.size(); }
    void Append(const char* data, size_t size);
    // Moves the oldest n lines (at most Count()) to the end of text and sizes.
    void Take(size_t n, std::string& text, std::vector<size_t>& lineSizes);
  };
  void QueueLineLocked(const char* data, size_t size);

  CCritical m_queueLock;
  LineQueue m_queue;  // under m_queueLock
  // The lines of the batch being written: the loop's, or the destructor's after it.
  std::string m_strBatch;
  std::vector<size_t> m_batchSizes;
  std::atomic<int32_t> m_lQueueLimit{kDefaultQueueLimit};
  uint64_t m_uDroppedLines = 0;  // under m_queueLock
};

}  // namespace Jvx
