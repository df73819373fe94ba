// logging::LogMessage: the prefix of a line, its delivery to the sinks, the report program, and
// the process and thread identity the line uses.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale>
#include <mutex>

#include <win/timezone.h>
#include <win/types.h>
#include <win/utf.h>
#include <win/window.h>
#if __has_include(<win/debug.h>)
#include <win/debug.h>
#define JVX_HAVE_DEBUG_OUTPUT 1
#endif

#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxThread.h"
#include "jvxkit/JvxTime.h"
#include "log/LogInternal.h"

extern char** environ;

namespace logging {

namespace internal {

void DebugOutput(const std::string& text) {
#ifdef JVX_HAVE_DEBUG_OUTPUT
  // The line is UTF-8; the narrow call would read it in the ANSI code page.
  OutputDebugStringW(jvxwin::Utf8ToUtf16(text).c_str());
#else
  (void)text;  // no debugger on this desktop
#endif
}

Jvx::CStringW ExecutableFolder() {
  char szPath[4096];
  const ssize_t n = readlink("/proc/self/exe", szPath, sizeof(szPath) - 1);
  if (n <= 0) {
    return Jvx::CStringW();
  }
  std::u16string path = jvxwin::Utf8ToUtf16(std::string_view(szPath, static_cast<size_t>(n)));
  const size_t pos = path.find_last_of(u"\\/");
  path.resize(pos == std::u16string::npos ? 0 : pos + 1);
  return Jvx::CStringW(path);
}

bool StartReportProgram(const Jvx::CStringW& program, const Jvx::CStringW& text, uint32_t waitMs) {
  const std::string strProgram = jvxwin::NativePath(std::u16string_view(program.c_str()));
  const std::string strText = jvxwin::Utf16ToUtf8(std::u16string_view(text.c_str()));
  // The line is the program's one argument: nothing parses it as a command line.
  char* argv[] = {const_cast<char*>(strProgram.c_str()), const_cast<char*>(strText.c_str()),
                  nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, strProgram.c_str(), nullptr, nullptr, argv, environ) != 0) {
    return false;
  }
  for (uint32_t waited = 0;; waited += 10) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) {
      break;
    }
    if (waited >= waitMs) {
      break;  // a report program that hangs must not hold the process for ever
    }
    usleep(10000);
  }
  return true;
}

}  // namespace internal

namespace {

std::atomic<uint32_t> g_dwMainThreadId{0};
std::atomic<Jvx::JvxIsMainThreadHook> g_pfnMainThreadHook{nullptr};
std::atomic<uint32_t> g_dwReportWaitMs{kReportProgramWaitMs};

// The local calendar fields of the system time now. The zone's offset is looked up once per
// second and thread: the zone functions take a process-wide lock that writers would queue on.
void LocalNow(Jvx::Time::Exploded* pFields) {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  thread_local time_t t_lastSecond = static_cast<time_t>(-1);
  thread_local int64_t t_llOffset = 0;
  if (ts.tv_sec != t_lastSecond) {
    struct tm local {};
    t_llOffset = localtime_r(&ts.tv_sec, &local) ? static_cast<int64_t>(local.tm_gmtoff) : 0;
    t_lastSecond = ts.tv_sec;
  }
  constexpr int64_t kSeconds1601To1970 = 11644473600LL;
  const int64_t llLocalUs = (static_cast<int64_t>(ts.tv_sec) + t_llOffset + kSeconds1601To1970) *
                                Jvx::Time::kMicrosecondsPerSecond +
                            ts.tv_nsec / 1000;
  Jvx::Time::FromInternalValue(llLocalUs).UTCExplode(pFields);
}

void ReportDisplay(const klog_props_s& props, const std::string& text) {
  if (text.empty() || !props.show_error_dialogs) {
    return;
  }
  Jvx::CStringW program = internal::ExecutableFolder();
  program += u"Pfault_report";
  const std::u16string text16 = jvxwin::Utf8ToUtf16(text);
  if (text16.empty()) {
    return;
  }
  const Jvx::CStringW wide(text16);
  if (!internal::StartReportProgram(program, wide, g_dwReportWaitMs.load())) {
    MessageBoxW(nullptr, wide.c_str(), u"Fatal error", MB_OK | MB_TOPMOST | MB_ICONERROR);
  }
}

}  // namespace

void SetReportProgramWaitLimit(uint32_t ms) {
  g_dwReportWaitMs.store(ms);
}

std::string SeverityName(int severity) {
  static const char* const kNames[] = {"FUNC",  "DEBUG",        "INFO", "WARNING",
                                       "ERROR", "ERROR_REPORT", "FATAL"};
  if (severity >= 0 && severity <= LOG_FATAL) {
    return kNames[severity];
  }
  return "VERBOSE" + std::to_string(-static_cast<int64_t>(severity));
}

const char* SourceBaseName(const char* file) {
  const char* back = std::strrchr(file, '\\');
  if (back) {
    return back + 1;
  }
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

int CurrentThreadId() {
  // One system call per thread, not per line.
  thread_local const int t_nThreadId = static_cast<int>(Jvx::GetCurrentThreadIdentifier());
  return t_nThreadId;
}

LogMessage::SaveLastError::SaveLastError() : err_(GetLastError()) {}

LogMessage::SaveLastError::~SaveLastError() {
  SetLastError(err_);
}

LogMessage::LogMessage(const char* file, int line) : severity_(LOG_INFO), file_(file), line_(line) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, int severity)
    : severity_(severity), file_(file), line_(line) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, int severity, int /*counter*/)
    : severity_(severity), file_(file), line_(line) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, const CheckOpString& result)
    : severity_(LOG_FATAL), file_(file), line_(line) {
  Init(file, line);
  stream_ << "Check failed: " << (result.str_ ? *result.str_ : std::string());
}

LogMessage::LogMessage(const char* file, int line, int severity, const CheckOpString& result)
    : severity_(severity), file_(file), line_(line) {
  Init(file, line);
  stream_ << "Check failed: " << (result.str_ ? *result.str_ : std::string());
}

void LogMessage::Init(const char* file, int line) {
  const char* szFile = file ? file : "UNKNOWN-FILE";
  stream_.imbue(std::locale::classic());
  stream_ << std::boolalpha;

  bool bProcessId = true, bThreadId = true, bTime = true, bTick = false;
  if (!internal::LoggingShutDown()) {
    const klog_props_s& props = DefaultLogProps();
    bProcessId = props.log_process_id;
    bThreadId = props.log_thread_id;
    bTime = props.log_timestamp;
    bTick = props.log_tick_count;
  }
  char szPrefix[128];
  int n = 0;
  szPrefix[n++] = '[';
  if (bProcessId) {
    n += std::snprintf(szPrefix + n, sizeof(szPrefix) - n, "%u:", Jvx::JvxCurrentProcessId());
  }
  if (bThreadId) {
    n += std::snprintf(szPrefix + n, sizeof(szPrefix) - n, "%d:", CurrentThreadId());
  }
  if (bTime) {
    Jvx::Time::Exploded t{};
    LocalNow(&t);
    n +=
        std::snprintf(szPrefix + n, sizeof(szPrefix) - n, "%02d-%02d/%02d:%02d:%02d.%03d:", t.month,
                      t.day_of_month, t.hour, t.minute, t.second, t.millisecond);
    stream_.fill('0');
  }
  if (bTick) {
    n += std::snprintf(szPrefix + n, sizeof(szPrefix) - n,
                       "%u:", static_cast<unsigned>(GetTickCount()));
  }
  stream_.write(szPrefix, n);
  stream_ << SeverityName(severity_) << ':' << SourceBaseName(szFile) << '(' << line << ")] ";
  message_start_ = static_cast<size_t>(stream_.tellp());
}

LogMessage::~LogMessage() {
  stream_ << '\n';
  stream_.flush();
  std::string str = stream_.str();

  if (internal::LoggingShutDown()) {
    // The process is unloading the library: standard error is all that is left.
    std::fputs(str.c_str(), stderr);
    return;
  }
  klog_props_s& props = DefaultLogProps();

  if (props.log_message_handler &&
      props.log_message_handler(severity_, file_, line_, message_start_, str)) {
    return;
  }
  const LoggingDestination destination = props.log_destination;
  if (destination == LOG_TO_SYSTEM_DEBUG_LOG ||
      destination == LOG_TO_BOTH_FILE_AND_SYSTEM_DEBUG_LOG) {
    internal::DebugOutput(str);
    std::fprintf(stderr, "%s", str.c_str());
    std::fflush(stderr);
  }

  ILogServiceClient* pClient = internal::LogServiceClient();
  if (props.use_log_service && pClient) {
    pClient->SendLogLine(str, props.is_log_service_process);
  } else {
    if (props.HasFilePart()) {
      if (!IsLogFileLockSetUp()) {
        // Normally the initialisation has set it up from the log file's name.
        const bool bVdiName =
            GetLogProductType() == LOG_PRODUCT_VDI && props.file_props.log_file_name;
        SetupLogFileLock(LOCK_LOG_FILE,
                         bVdiName ? props.file_props.log_file_name->c_str() : nullptr);
      }
      // Only moving to the next file of the ring needs the lock (across processes, too); the
      // hand-off itself goes through the writer thread's own queue lock.
      if (props.file_props.log_thread->IsNeedNewFile()) {
        LogFileLockGuard guard;
        Jvx::CStringW strNext;
        if (props.file_props.NewLogFileIfNeeded(strNext)) {
          props.file_props.log_thread->ResetNewFileFlag();
          props.SwitchToFile(strNext);
        }
      }
      if (severity_ == LOG_ERROR_REPORT) {
        props.PrintLogLine(std::string(str));
      } else {
        props.PrintLogLine(std::move(str));
      }
    }
  }
  if (destination == LOG_NONE) {
    props.AppendPendingLine(str);
  }
  if (severity_ == LOG_ERROR_REPORT) {
    if (props.log_report_handler) {
      props.log_report_handler(str);
    } else {
      ReportDisplay(props, str);
    }
  }
  // last_error_ puts the caller's error value back as it is destroyed.
}

}  // namespace logging

namespace Jvx {

uint32_t JvxCurrentProcessId() {
  return static_cast<uint32_t>(getpid());
}

uint32_t JvxCurrentThreadId() {
  return GetCurrentThreadIdentifier();
}

void JvxSetMainThread() {
  logging::g_dwMainThreadId.exchange(JvxCurrentThreadId());
}

uint32_t JvxGetMainThreadId() {
  return logging::g_dwMainThreadId.load();
}

bool JvxIsMainThread() {
  const uint32_t dwMain = logging::g_dwMainThreadId.load();
  const uint32_t dwSelf = JvxCurrentThreadId();
  if (dwMain != 0) {
    return dwMain == dwSelf;
  }
  // The first thread of a process has the process's id as its thread id.
  static const uint32_t s_dwDetected = JvxCurrentProcessId();
  if (dwSelf == s_dwDetected) {
    logging::g_dwMainThreadId.exchange(dwSelf);
    return true;
  }
  return false;
}

void JvxSetIsMainThreadHook(JvxIsMainThreadHook hook) {
  logging::g_pfnMainThreadHook.store(hook);
}

JvxIsMainThreadHook JvxGetIsMainThreadHook() {
  return logging::g_pfnMainThreadHook.load();
}

}  // namespace Jvx
