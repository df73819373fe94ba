#pragma once
// Log records and their files: a ring of numbered files in one folder with the index file
// "<name>_last_log_file_id.txt", opened, written, rotated and closed as tasks of the record's
// writer thread; the process-wide log-file lock.
//
// Encrypted files (encrypt_policy other than 1) reach the disk through one ILogFileStream that
// the troubleshooting logs install with SetEncryptedLogStream: the writer hands it every piece of
// text with the open file's handle, asks it to flush, and ends the stream before the file closes.
// Without an installed stream, encrypted files receive nothing (lines are never written in clear
// where encryption was asked for).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <win/types.h>

#include "jvxcore_export.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxLoggingThread.h"
#include "jvxkit/JvxString.h"

namespace logging {

// The byte stream of encrypted log files. Calls come from the record's writer thread (and from
// the thread that emits a line when the writer thread cannot take it).
class ILogFileStream {
 public:
  virtual ~ILogFileStream() = default;
  // A piece of log text (whole lines) for the file open as hFile (a descriptor handle).
  virtual void FeedLogLine(HANDLE hFile, const char* data, size_t length) = 0;
  // Writes out what the stream holds for hFile.
  virtual void ForceFlushTarget(HANDLE hFile) = 0;
  // Ends the stream of hFile; the file is closed right after.
  virtual void EndToDumpLog(HANDLE hFile) = 0;
};

// Installs the stream of encrypted files (null removes it); the caller keeps it alive.
JVXCORE_API void SetEncryptedLogStream(ILogFileStream* stream);
JVXCORE_API ILogFileStream* GetEncryptedLogStream();

// One log's file state.
struct JVXCORE_API klog_file_props_s {
  klog_file_props_s();
  ~klog_file_props_s();
  klog_file_props_s(const klog_file_props_s&) = delete;
  klog_file_props_s& operator=(const klog_file_props_s&) = delete;

  std::unique_ptr<Jvx::CStringW> log_file_name;  // the current file's full path
  std::unique_ptr<Jvx::CStringW> log_dir;
  std::unique_ptr<Jvx::CStringW> log_name;
  int32_t max_file_count = -1;
  // The limit, the count and the token's process are read by the writer thread while an
  // initialisation on the caller's thread sets them anew.
  std::atomic<int32_t> max_file_size{-1};  // -1: no size test
  int32_t file_index = -1;
  std::atomic<int32_t> written_size{-1};
  int32_t file_size = -1;
  HANDLE file_handle = nullptr;  // null when closed
  // Made with the record; destroyed first, so its last lines and tasks still find the file.
  std::unique_ptr<Jvx::CJvxLoggingThread> log_thread;
  // Read by the writer thread while a rotation re-opens the file.
  std::atomic<int32_t> encrypt_policy{0};  // 1 plain text
  int32_t suffix_policy = 0;               // 1 daily names
  std::atomic<uint32_t> token_process_id{0};
  Jvx::CStringW product_word;  // VDI mode
  int ring_lock_fd = -1;       // the ring's own lock file, opened by the first LockRing
  // An opening was posted since the last closing: a further one (a log group posts one with
  // every line) only retries a failed open and must not tell the writer a new file is there,
  // which would let it go on filling a full one.
  std::atomic<bool> open_posted{false};

  bool IsPlainText() const { return encrypt_policy == LOG_PLAIN_TEXT; }

  // Sets up the ring and chooses the current file: the last one while it has room (plain, not
  // VDI), else the next of the ring (is_new set).
  bool PrepareLogFile(Jvx::CStringW& path,
                      const char16_t* dir,
                      const char16_t* name,
                      int max_count,
                      int max_size,
                      bool& is_new);
  void InitLogFileName(const char16_t* dir, const char16_t* name, int max_count, int max_size);
  bool BuildLogFileName(Jvx::CStringW& path);
  // When the writer thread reports the file full: the next index and its name.
  bool NewLogFileIfNeeded(Jvx::CStringW& path);
  // When the index file names another file of the ring than the current one (another process
  // moved the ring on meanwhile): takes that index and its name. That file is joined, not
  // deleted. Not in VDI mode, whose processes keep files of their own.
  bool FollowMovedRing(Jvx::CStringW& path);
  void AdvanceIndex();
  void ReadLastLogFileId();
  void WriteLastLogFileId();
  Jvx::CStringW IndexFilePath() const;
  // Stores the path; with bDelete the file of that name is deleted first.
  void SetLogFileName(const char16_t* path, bool bDelete);
  // Posts the closing of the file (no wait).
  void CloseLogFile();
  // What the ring's lock is named after: its first file, whatever the ring's position.
  Jvx::CStringW RingLockName() const;
  // The ring's own lock across the processes that write it (log groups; the default log has the
  // process-wide lock named after its ring). False when it cannot be had.
  bool LockRing();
  void UnlockRing();
};

// One log: its settings and its file. The process has a default one; log groups make their own.
struct JVXCORE_API klog_props_s {
  klog_props_s();
  ~klog_props_s();
  klog_props_s(const klog_props_s&) = delete;
  klog_props_s& operator=(const klog_props_s&) = delete;

  int32_t min_log_level = 0;
  // Read by the writer thread's opening while an initialisation sets it.
  std::atomic<LoggingDestination> log_destination{LOG_NONE};
  klog_file_props_s file_props;
  bool log_process_id = true;
  bool log_thread_id = true;
  bool log_timestamp = true;
  bool log_tick_count = false;
  bool show_error_dialogs = false;
  bool use_log_service = false;
  bool is_log_service_process = false;
  LogAssertHandlerFunction log_assert_handler = nullptr;
  LogReportHandlerFunction log_report_handler = nullptr;
  LogMessageHandlerFunction log_message_handler = nullptr;
  std::atomic<bool> log_thread_started{false};
  std::mutex pending_lines_lock;
  std::string pending_lines;
  int32_t max_pending_lines = 1024;
  int32_t pending_line_count = 0;

  bool HasFilePart() const {
    return log_destination != LOG_NONE && log_destination != LOG_TO_SYSTEM_DEBUG_LOG;
  }

  // Starts the writer thread's work once.
  void TryAndCheckLogThread();
  // Starts the work and posts the opening of log_file_name; true.
  bool InitializeLogFileHandle();
  // Hands a finished line to the writer thread, or writes it at once when the thread cannot.
  void PrintLogLine(std::string&& line);
  // Writes text to the open file (dropped when none is open).
  void WriteLogLine(const std::string& text);
  // True when the file plus n more bytes would pass the size limit.
  bool NeedNewFileTest(uint64_t n);
  // Encrypted files: flush and end the stream on the writer thread, waiting at most 500 ms.
  void ForceFlush();
  void EndToDumpLog();

  // Keeps a line emitted while there is no destination; false when the lifetime cap is reached.
  bool AppendPendingLine(const std::string& line);
  std::string TakePendingLines();

  // Closes the current file, moves to path (deleted first) and opens it; the index file follows.
  void SwitchToFile(const Jvx::CStringW& path, bool bDelete = true);

 private:
  void OpenLogFileTask();
};

// The process's default log record.
JVXCORE_API klog_props_s& DefaultLogProps();

// The process-wide log-file lock. Mode LOCK_LOG_FILE locks across processes that derive the same
// name (an advisory lock on a file under the prefix's run/locks/); other modes within the process.
// Taking it is re-entrant for the owning thread.
JVXCORE_API void SetupLogFileLock(LogLockingState mode, const char16_t* name_source);
// The set-up of an initialisation that names a ring: a lock set up before for another ring is
// named after this one from now on, so that every process writing this ring shares it.
JVXCORE_API void SetupRingLogFileLock(LogLockingState mode, const char16_t* ring_name);
JVXCORE_API bool IsLogFileLockSetUp();
JVXCORE_API void LockLogFile();
JVXCORE_API void UnlockLogFile();

// Scoped log-file lock.
class LogFileLockGuard {
 public:
  LogFileLockGuard() { LockLogFile(); }
  ~LogFileLockGuard() { UnlockLogFile(); }
  LogFileLockGuard(const LogFileLockGuard&) = delete;
  LogFileLockGuard& operator=(const LogFileLockGuard&) = delete;
};

// The capability masks and product type of the last initialisation.
JVXCORE_API int32_t GetLogProductType();
JVXCORE_API void SetLogConfig(const LogInitConfig* config);

// The log written when none was named: "debug.log" beside the executable.
JVXCORE_API Jvx::CStringW DefaultLogFilePath();

// Moves every record whose current file was created more than 90 days ago to the next file of its
// ring, then deletes the folder's ".log" files (matching one of the patterns, when given) created
// more than 90 days ago, except the current files of the given records.
JVXCORE_API void CleanExpiredLogs(const Jvx::CStringW& folder,
                                  const std::vector<Jvx::CStringW>& patterns,
                                  const std::vector<klog_props_s*>& records);

}  // namespace logging
