// logging::LogMessage: the prefix of a line, its delivery to the sinks, the report program, and
// the process and thread identity the line uses.

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale>
#include <mutex>
#include <optional>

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
#include "time/CivilTime.h"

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
// second and thread: the zone lookup reads the desktop's settings, which writers would queue on.
void LocalNow(Jvx::Time::Exploded* pFields) {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  thread_local time_t t_lastSecond = static_cast<time_t>(-1);
  thread_local int64_t t_llOffset = 0;
  if (ts.tv_sec != t_lastSecond) {
    constexpr int64_t kUs1601To1970 = 11644473600LL * Jvx::Time::kMicrosecondsPerSecond;
    const int64_t llUtc =
        static_cast<int64_t>(ts.tv_sec) * Jvx::Time::kMicrosecondsPerSecond + kUs1601To1970;
    int64_t llLocal = llUtc;
    Jvx::civil::UtcToLocalMicroseconds(llUtc, &llLocal);  // the desktop's zone; UTC if none
    t_llOffset = (llLocal - llUtc) / Jvx::Time::kMicrosecondsPerSecond;
    t_lastSecond = ts.tv_sec;
  }
  constexpr int64_t kSeconds1601To1970 = 11644473600LL;
  const int64_t llLocalUs = (static_cast<int64_t>(ts.tv_sec) + t_llOffset + kSeconds1601To1970) *
                                Jvx::Time::kMicrosecondsPerSecond +
                            ts.tv_nsec / 1000;
  Jvx::Time::FromInternalValue(llLocalUs).UTCExplode(pFields);
}

const char* const kSeverityNames[] = {"FUNC",  "DEBUG",        "INFO", "WARNING",
                                      "ERROR", "ERROR_REPORT", "FATAL"};

// The process id of the line, read once: getpid is a system call. A forked child reads its own.
std::atomic<uint32_t> g_dwLineProcessId{0};

void ForgetLineProcessId() {
  g_dwLineProcessId.store(0, std::memory_order_relaxed);
}

uint32_t LineProcessId() {
  uint32_t dwId = g_dwLineProcessId.load(std::memory_order_relaxed);
  if (dwId == 0) {
    [[maybe_unused]] static const bool s_bAtFork =
        (pthread_atfork(nullptr, nullptr, &ForgetLineProcessId), true);
    dwId = Jvx::JvxCurrentProcessId();
    g_dwLineProcessId.store(dwId, std::memory_order_relaxed);
  }
  return dwId;
}

// printf's "%0<width>d" (the width counts the sign), without the format parsing.
char* PutDecimal(char* p, int64_t value, int width) {
  uint64_t u = static_cast<uint64_t>(value);
  if (value < 0) {
    *p++ = '-';
    u = 0 - u;
    --width;
  }
  char szDigits[20];
  int n = 0;
  do {
    szDigits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  for (int i = n; i < width; ++i) {
    *p++ = '0';
  }
  while (n > 0) {
    *p++ = szDigits[--n];
  }
  return p;
}

void ReportDisplay(const klog_props_s& props, const std::string& text) {
  if (text.empty() || !props.show_error_dialogs) {
    return;
  }
  Jvx::CStringW program = internal::ExecutableFolder();
  program += u"Pfault_report.exe";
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
  if (severity >= 0 && severity <= LOG_FATAL) {
    return kSeverityNames[severity];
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

LogMessage::LogMessage(const char* file, int line)
    : severity_(LOG_INFO), stream_(&buf_), file_(file), line_(line) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, int severity)
    : severity_(severity), stream_(&buf_), file_(file), line_(line) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, int severity, int /*counter*/)
    : severity_(severity), stream_(&buf_), file_(file), line_(line) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, const CheckOpString& result)
    : severity_(LOG_FATAL), stream_(&buf_), file_(file), line_(line) {
  Init(file, line);
  stream_ << "Check failed: " << (result.str_ ? *result.str_ : std::string());
}

LogMessage::LogMessage(const char* file, int line, int severity, const CheckOpString& result)
    : severity_(severity), stream_(&buf_), file_(file), line_(line) {
  Init(file, line);
  stream_ << "Check failed: " << (result.str_ ? *result.str_ : std::string());
}

LogMessage::LineBuffer::LineBuffer() {
  setp(m_szInline, m_szInline + kInline);
}

void LogMessage::LineBuffer::Advance(size_t n) {
  for (; n > static_cast<size_t>(INT_MAX); n -= static_cast<size_t>(INT_MAX)) {
    pbump(INT_MAX);
  }
  pbump(static_cast<int>(n));
}

void LogMessage::LineBuffer::Grow(size_t more) {
  const size_t used = Size();
  const size_t want = std::max(static_cast<size_t>(epptr() - pbase()) * 2, used + more);
  if (pbase() == m_szInline) {
    m_strGrown.resize(want);
    std::memcpy(m_strGrown.data(), m_szInline, used);
  } else {
    m_strGrown.resize(want);  // keeps the text so far
  }
  char* p = m_strGrown.data();
  setp(p, p + want);
  Advance(used);
}

void LogMessage::LineBuffer::Append(const char* data, size_t size) {
  if (size > static_cast<size_t>(epptr() - pptr())) {
    Grow(size);
  }
  if (size != 0) {
    std::memcpy(pptr(), data, size);
    Advance(size);
  }
}

std::string LogMessage::LineBuffer::Take() {
  // A string of the line's own size: queued lines hold no spare capacity.
  std::string text(pbase(), Size());
  setp(m_szInline, m_szInline + kInline);
  return text;
}

LogMessage::LineBuffer::int_type LogMessage::LineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  if (pptr() == epptr()) {
    Grow(1);
  }
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize LogMessage::LineBuffer::xsputn(const char* data, std::streamsize size) {
  if (size <= 0) {
    return 0;
  }
  Append(data, static_cast<size_t>(size));
  return size;
}

LogMessage::LineBuffer::pos_type LogMessage::LineBuffer::seekoff(off_type off,
                                                                 std::ios_base::seekdir dir,
                                                                 std::ios_base::openmode which) {
  // tellp(), as a string stream answers it; nothing else moves.
  if (off == 0 && dir == std::ios_base::cur && (which & std::ios_base::out)) {
    return pos_type(static_cast<off_type>(Size()));
  }
  return pos_type(off_type(-1));
}

void LogMessage::Init(const char* file, int line) {
  const char* szFile = file ? file : "UNKNOWN-FILE";
  // The line's numbers never follow the user's locale; imbuing costs as much as the stream.
  if (stream_.getloc() != std::locale::classic()) {
    stream_.imbue(std::locale::classic());
  }
  stream_.setf(std::ios_base::boolalpha);

  bool bProcessId = true, bThreadId = true, bTime = true, bTick = false;
  if (!internal::LoggingShutDown()) {
    const klog_props_s& props = DefaultLogProps();
    bProcessId = props.log_process_id;
    bThreadId = props.log_thread_id;
    bTime = props.log_timestamp;
    bTick = props.log_tick_count;
  }
  // "[pid:tid:MM-DD/hh:mm:ss.mmm:tick:" with printf's widths, formatted by hand.
  char szPrefix[192];
  char* p = szPrefix;
  *p++ = '[';
  if (bProcessId) {
    p = PutDecimal(p, LineProcessId(), 0);
    *p++ = ':';
  }
  if (bThreadId) {
    p = PutDecimal(p, CurrentThreadId(), 0);
    *p++ = ':';
  }
  if (bTime) {
    Jvx::Time::Exploded t{};
    LocalNow(&t);
    p = PutDecimal(p, t.month, 2);
    *p++ = '-';
    p = PutDecimal(p, t.day_of_month, 2);
    *p++ = '/';
    p = PutDecimal(p, t.hour, 2);
    *p++ = ':';
    p = PutDecimal(p, t.minute, 2);
    *p++ = ':';
    p = PutDecimal(p, t.second, 2);
    *p++ = '.';
    p = PutDecimal(p, t.millisecond, 3);
    *p++ = ':';
    stream_.fill('0');
  }
  if (bTick) {
    p = PutDecimal(p, static_cast<unsigned>(GetTickCount()), 0);
    *p++ = ':';
  }
  buf_.Append(szPrefix, static_cast<size_t>(p - szPrefix));
  if (severity_ >= 0 && severity_ <= LOG_FATAL) {
    buf_.Append(kSeverityNames[severity_], std::strlen(kSeverityNames[severity_]));
  } else {
    const std::string strName = SeverityName(severity_);
    buf_.Append(strName.data(), strName.size());
  }
  buf_.Append(":", 1);
  const char* szBase = SourceBaseName(szFile);
  buf_.Append(szBase, std::strlen(szBase));
  char szLine[24];
  *szLine = '(';
  char* q = PutDecimal(szLine + 1, line, 0);
  buf_.Append(szLine, static_cast<size_t>(q - szLine));
  buf_.Append(")] ", 3);
  message_start_ = buf_.Size();
}

LogMessage::~LogMessage() {
  stream_ << '\n';
  stream_.flush();
  std::string str = buf_.Take();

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
      // Lines handed over while no rotation is due reach the file in queue order whichever
      // thread hands them over, so only a rotation takes the lock (across processes, too): the
      // new-file test, the move and this line's hand-off under it.
      std::optional<LogFileLockGuard> guard;
      if (props.file_props.log_thread->IsNeedNewFile()) {
        guard.emplace();
        Jvx::CStringW strNext;
        // Processes sharing the ring share the lock: one that moved the ring on first has the
        // next file already; deleting it would lose that process's lines.
        const bool bFollow = props.file_props.log_thread->IsNeedNewFile() &&
                             props.file_props.FollowMovedRing(strNext);
        if (bFollow || props.file_props.NewLogFileIfNeeded(strNext)) {
          props.file_props.log_thread->ResetNewFileFlag();
          props.SwitchToFile(strNext, !bFollow);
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
