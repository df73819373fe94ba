#pragma once
// The library's logging: one log line per statement, built by logging::LogMessage and delivered
// to the host's hook, the debugger output and standard error, a log service client or the ring of
// log files; the process-wide settings and their initialisation; the function logger; the
// cleanup of log folders by age, size and name filters.
//
// A line reads "[pid:tid:MM-DD/hh:mm:ss.mmm:SEVERITY:file.cc(line)] text\n"; which of the
// leading items appear is set by SetLogItems. Ordinary statements (JVX_LOG) are emitted only
// when trace logging is on and the minimum level allows their severity; failed checks
// (JVX_CHECK_OP) always.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace logging {

// Severities; any other value prints as "VERBOSE" with the negated value.
enum : int {
  LOG_FUNC = 0,
  LOG_DEBUG = 1,
  LOG_INFO = 2,
  LOG_WARNING = 3,
  LOG_ERROR = 4,
  LOG_ERROR_REPORT = 5,  // also handed to the report handler or the report program
  LOG_FATAL = 6,         // the severity of failed checks; ends nothing
};

enum LoggingDestination : int32_t {
  LOG_NONE = 0,  // lines are kept in the pending buffer until a file opens
  LOG_TO_FILE = 1,
  LOG_TO_SYSTEM_DEBUG_LOG = 2,  // debugger output and standard error
  LOG_TO_BOTH_FILE_AND_SYSTEM_DEBUG_LOG = 3,
};

enum LogCapability : uint32_t {
  LOG_CAP_CLIENT = 1,
  LOG_CAP_TRACE = 2,  // the switch every ordinary library statement tests
  LOG_CAP_CLIENT_DBG = 4,
};

enum LogEncryptPolicy : int32_t {
  LOG_ENCRYPTED = 0,  // any value but 1
  LOG_PLAIN_TEXT = 1,
};

enum LogFileSuffixPolicy : int32_t {
  LOG_SUFFIX_INDEX_ONLY = 0,  // any value but 1
  LOG_SUFFIX_DAILY = 1,
};

enum LogLockingState : int32_t {
  LOCK_LOG_FILE = 0,       // shared by every process that uses the same log file
  DONT_LOCK_LOG_FILE = 1,  // any other value: this process only
};

enum OldFileDeletionState : int32_t {
  DELETE_OLD_LOG_FILE = 0,
  APPEND_TO_OLD_LOG_FILE = 1,  // any other value
};

enum LogProductType : int32_t {
  LOG_PRODUCT_CLIENT = 0,
  LOG_PRODUCT_KR = 1,
  LOG_PRODUCT_VDI = 2,
  LOG_PRODUCT_SDK = 3,
};

// Start-up configuration: which capabilities are decided here, and how.
struct JVXCORE_API LogInitConfig {
  uint32_t override_mask = 0;  // a capability whose bit is clear here is off
  uint32_t enable_mask = 0;
  int32_t encrypt_override = 0;  // 2: plain-text files whatever the call asks
  int32_t product_type = 0;

  void Enable(LogCapability cap) {
    override_mask |= cap;
    enable_mask |= cap;
  }
  void Disable(LogCapability cap) {
    override_mask |= cap;
    enable_mask &= ~static_cast<uint32_t>(cap);
  }
  bool IsEnabled(LogCapability cap) const { return (enable_mask & cap) != 0; }
  bool HasOverride(LogCapability cap) const { return (override_mask & cap) != 0; }
};

typedef bool (*LogMessageHandlerFunction)(int severity,
                                          const char* file,
                                          int line,
                                          size_t message_start,
                                          const std::string& str);
typedef void (*LogReportHandlerFunction)(const std::string& str);
typedef void (*LogAssertHandlerFunction)(const std::string& str);

// Carries lines to an outside log service; the host implements it and keeps it alive.
class ILogServiceClient {
 public:
  virtual ~ILogServiceClient() = default;
  virtual void SendLogLine(const std::string& line, bool is_log_service_process) = 0;
};

// The description of a failed comparison, or null when it passed. Points only: the owner frees.
struct CheckOpString {
  CheckOpString(std::string* str) : str_(str) {}  // NOLINT: built from the builder's result
  operator bool() const { return str_ != nullptr; }
  std::string* str_;
};

// "expr (v1 vs. v2)" on the heap, the values streamed with default stream settings.
template <class T1, class T2>
std::string* MakeCheckOpString(const T1& v1, const T2& v2, const char* names) {
  std::ostringstream ss;
  ss << names << " (" << v1 << " vs. " << v2 << ")";
  return new std::string(ss.str());
}

// One log line being built: the constructor writes the prefix, the statement streams its text,
// the destructor delivers the line. The thread's last error is the same afterwards as before.
class JVXCORE_API LogMessage {
 public:
  class JVXCORE_API SaveLastError {
   public:
    SaveLastError();
    ~SaveLastError();
    SaveLastError(const SaveLastError&) = default;
    SaveLastError& operator=(const SaveLastError&) = default;
    uint32_t get_error() const { return err_; }

   private:
    uint32_t err_;
  };

  LogMessage(const char* file, int line);
  LogMessage(const char* file, int line, int severity);
  LogMessage(const char* file, int line, int severity, int counter);
  LogMessage(const char* file, int line, const CheckOpString& result);
  LogMessage(const char* file, int line, int severity, const CheckOpString& result);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  // The line's text, written in place: a line of up to kInline bytes needs no allocation until
  // it is handed on.
  class JVXCORE_API LineBuffer : public std::streambuf {
   public:
    static constexpr size_t kInline = 512;
    LineBuffer();
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    size_t Size() const { return static_cast<size_t>(pptr() - pbase()); }
    void Append(const char* data, size_t size);
    // The text as a string of its own size (long lines keep their grown storage).
    std::string Take();

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    pos_type seekoff(off_type off,
                     std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override;

   private:
    void Grow(size_t more);
    void Advance(size_t n);

    char m_szInline[kInline];
    std::string m_strGrown;  // the storage once the line outgrows m_szInline
  };

  void Init(const char* file, int line);

  int severity_;
  LineBuffer buf_;
  std::ostream stream_;
  size_t message_start_ = 0;
  const char* file_;
  const int line_;
  SaveLastError last_error_;
};

// Lets the statement macros end in a stream expression of type void.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

// The severity word of the line: "INFO", or "VERBOSE7" for -7.
JVXCORE_API std::string SeverityName(int severity);
// The part of a source path the line shows (after the last '\', else after the last '/').
JVXCORE_API const char* SourceBaseName(const char* file);

// Settings of the process's default log.
JVXCORE_API void SetMinLogLevel(int level);  // capped at 5
JVXCORE_API int GetMinLogLevel();
JVXCORE_API int GetVlogVerbosity();
JVXCORE_API int GetVlogLevelHelper(const char* file, size_t n);
JVXCORE_API void SetLogDestination(LoggingDestination destination);
JVXCORE_API LoggingDestination GetLogDestination();
JVXCORE_API void SetLogItems(bool enable_process_id,
                             bool enable_thread_id,
                             bool enable_timestamp,
                             bool enable_tickcount);
JVXCORE_API void SetShowErrorDialogs(bool enable);
JVXCORE_API void SetUseLogService(bool enable);
JVXCORE_API void SetIsLogServiceProcess(bool enable);
JVXCORE_API void SetLogServiceClient(ILogServiceClient* client);
JVXCORE_API void SetLogMessageHandler(LogMessageHandlerFunction handler);
JVXCORE_API LogMessageHandlerFunction GetLogMessageHandler();
JVXCORE_API void SetLogReportHandler(LogReportHandlerFunction handler);
JVXCORE_API void SetLogAssertHandler(LogAssertHandlerFunction handler);

JVXCORE_API bool IsClientLogEnabled();
JVXCORE_API bool IsTraceLogEnabled();
JVXCORE_API bool IsClientDbgLogEnabled();
JVXCORE_API bool IsLogEncryptionEnabled();
JVXCORE_API bool IsKrLogMode();
JVXCORE_API bool IsVdiLogModeEnabled();
JVXCORE_API bool IsSdkLogMode();
JVXCORE_API const char* GetLogProductTypeSuffix();

JVXCORE_API Jvx::CStringW GetLogFilePath();
JVXCORE_API void CloseLogFile();
JVXCORE_API void Logging_Flush();
// Runs fn on the default log's writer thread, waiting at most 1000 ms; null does nothing.
JVXCORE_API void RunLogThread(void (*fn)());

// Chooses the file of a ring in log_dir (log_name_<index>.log, or with the date) and opens it.
// False when the folder or name is null or no name could be built.
JVXCORE_API bool BaseInitLoggingImpl_built_with_NDEBUG(const char16_t* log_dir,
                                                       const char16_t* log_name,
                                                       int max_file_count,
                                                       int max_file_size,
                                                       LoggingDestination destination,
                                                       LogEncryptPolicy encrypt,
                                                       LogFileSuffixPolicy suffix,
                                                       LogLockingState locking,
                                                       uint32_t token_process_id,
                                                       const LogInitConfig* config);
// Opens the given file (appending, or emptied first with DELETE_OLD_LOG_FILE).
JVXCORE_API bool BaseInitLoggingImpl_built_with_NDEBUG(const char16_t* log_file,
                                                       LoggingDestination destination,
                                                       LogLockingState locking,
                                                       OldFileDeletionState old_file,
                                                       LogEncryptPolicy encrypt,
                                                       uint32_t token_process_id,
                                                       const LogInitConfig* config);

// The folder for the library's logs: the command line's "logdir" when the file-location policy
// allows it and it names an existing folder of the user's own (not a link), else the product's
// "logs" folder (made when create is set).
JVXCORE_API Jvx::CStringW GetLogFolder(bool create);
// Whether a folder named from outside may take logs: it exists, is a folder and not a link, and
// belongs to the user the process runs as.
JVXCORE_API bool IsOwnedLogFolder(const char16_t* path);

namespace internal {
// The lowest severity an ordinary statement emits: the minimum level while trace logging is on,
// else above every severity. SetMinLogLevel and SetLogConfig keep it, so that a statement whose
// level is off costs one relaxed load and no call.
constexpr int64_t kStatementsOff = INT64_MAX;
JVXCORE_API extern std::atomic<int64_t> g_llStatementLevel;
}  // namespace internal

inline bool IsStatementOn(int severity) {
  return static_cast<int64_t>(severity) >=
         internal::g_llStatementLevel.load(std::memory_order_relaxed);
}

// The thread id as the line writes it.
JVXCORE_API int CurrentThreadId();

// A severity-5 line waits at most this long for the report program (by default), which is left
// running after that.
constexpr uint32_t kReportProgramWaitMs = 60000;
JVXCORE_API void SetReportProgramWaitLimit(uint32_t ms);

// A name filter of CleanLogsWithFilters: files whose names start with prefix (and better, end
// with suffix) share the limits.
struct JVXCORE_API LogFilterItem_s {
  Jvx::CStringW prefix;
  Jvx::CStringW suffix;
  size_t max_total_size = 0;
  size_t max_file_count = 0;

  LogFilterItem_s() = default;
  LogFilterItem_s(const Jvx::CStringW& p, const Jvx::CStringW& s, size_t total, size_t count)
      : prefix(p), suffix(s), max_total_size(total), max_file_count(count) {}
  LogFilterItem_s(const LogFilterItem_s&) = default;
  LogFilterItem_s& operator=(const LogFilterItem_s&) = default;
  LogFilterItem_s(LogFilterItem_s&& other) noexcept;
  LogFilterItem_s& operator=(LogFilterItem_s&& other) noexcept;
  ~LogFilterItem_s() = default;

  bool IsValid() const { return !prefix.IsEmpty() && max_total_size != 0 && max_file_count != 0; }
  void Reset();
};

// Deletes the folder's ".log" files older than max_age_seconds, then the oldest until the rest
// fit max_total_size. The folder is joined to each name with a separator.
JVXCORE_API void CleanLogsByTimeAndSize(const char16_t* folder,
                                        size_t max_age_seconds,
                                        size_t max_total_size);
// Sorts the folder's files into the filters' buckets (the rest into the default one) and deletes
// the oldest of each bucket until it fits its limits. A default filter with a limit of 0 leaves
// the files no filter takes alone.
JVXCORE_API void CleanLogsWithFilters(const char16_t* folder,
                                      const std::vector<LogFilterItem_s>& filters,
                                      const LogFilterItem_s& default_filter);

}  // namespace logging

namespace Jvx {

JVXCORE_API uint32_t JvxCurrentProcessId();
JVXCORE_API uint32_t JvxCurrentThreadId();
JVXCORE_API void JvxSetMainThread();
JVXCORE_API uint32_t JvxGetMainThreadId();
JVXCORE_API bool JvxIsMainThread();
typedef bool (*JvxIsMainThreadHook)(bool& is_main);
JVXCORE_API void JvxSetIsMainThreadHook(JvxIsMainThreadHook hook);
JVXCORE_API JvxIsMainThreadHook JvxGetIsMainThreadHook();

}  // namespace Jvx

// Scope entry and exit lines of a function (severity INFO), when trace logging allows them.
class JVXCORE_API JvxFunctionLogger {
 public:
  explicit JvxFunctionLogger(const std::string& name);
  JvxFunctionLogger(const JvxFunctionLogger& other);
  JvxFunctionLogger& operator=(const JvxFunctionLogger& other);
  ~JvxFunctionLogger();

  const std::string& name() const { return m_strName; }

 private:
  std::string m_strName;
};

// IsTraceLogEnabled() && GetMinLogLevel() <= severity, without a call.
#define JVX_LOG_IS_ON(severity) (::logging::IsStatementOn(severity))

// JVX_LOG(logging::LOG_WARNING) << "text " << value;
#define JVX_LOG(severity)                                     \
  !JVX_LOG_IS_ON(severity) ? (void)0                          \
                           : ::logging::LogMessageVoidify() & \
                                 ::logging::LogMessage(__FILE__, __LINE__, (severity)).stream()

// JVX_CHECK_OP(!=, slot, kOutOfSlots) << "more text"; emitted whatever the settings.
#define JVX_CHECK_OP(op, a, b)                                                                \
  for (std::unique_ptr<std::string> jvx_check_text_(                                          \
           ((a)op(b)) ? nullptr : ::logging::MakeCheckOpString((a), (b), #a " " #op " " #b)); \
       jvx_check_text_; jvx_check_text_.reset())                                              \
  ::logging::LogMessage(__FILE__, __LINE__, ::logging::CheckOpString(jvx_check_text_.get()))  \
      .stream()
