// The process-wide logging settings of the default record and the two initialisation calls.

#include <atomic>
#include <mutex>
#include <new>

#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "log/LogInternal.h"

namespace logging {

namespace {

// Holds the logging settings of the whole process in one statically stored record, with a few
// atomics beside it for what is read without the record. Setters change that state and LogMessage
// consults it for each line, so a change takes effect without a restart. The statement level is
// derived from two settings, so both setters that affect it recompute it under one mutex. Of the
// two initialisation calls, the ring form picks the file and then hands over to the single-file
// form, which closes the old file and opens the new one under the log-file lock.
std::atomic<uint64_t> g_llCapabilityMasks{0};  // override mask high, enable mask low
std::atomic<int32_t> g_lProductType{0};
std::atomic<ILogServiceClient*> g_pLogServiceClient{nullptr};
std::atomic<bool> g_bShutDown{false};

// The default record lives in static storage so that lines emitted while other statics are
// destroyed find a flag, not a destroyed object.
struct DefaultRecordHolder {
  // Placement new needs the record's own alignment, which a bare byte array would not guarantee.
  alignas(klog_props_s) unsigned char storage[sizeof(klog_props_s)];
  klog_props_s* props;
  DefaultRecordHolder() : props(new (storage) klog_props_s()) {}
  ~DefaultRecordHolder() {
    // The flag goes up before the record is destroyed, so a line logged from inside that
    // destructor already takes the standard error path. DefaultLogProps() does not test the flag;
    // code that may run during unload must ask LoggingShutDown() first.
    g_bShutDown.store(true);
    props->~klog_props_s();
  }
};

DefaultRecordHolder& Holder() {
  // A function-local static is built on first use, so another source's static initialiser can log
  // before this file's own statics have run.
  static DefaultRecordHolder s_holder;
  return s_holder;
}

// Constructed when the library is loaded, as the writer thread object is.
[[maybe_unused]] const bool g_bDefaultRecordMade = (Holder(), true);

// A capability is on only when its bit is in both masks. With override 0x4 and enable 0x6 the
// stored value is 0x0000000400000006: cap 0x4 is on, while cap 0x2 is enabled but not overridden
// and so stays off. One load yields both halves, so they come from the same configuration.
bool Capability(uint32_t cap) {
  const uint64_t masks = g_llCapabilityMasks.load();
  const uint32_t override_mask = static_cast<uint32_t>(masks >> 32);
  const uint32_t enable_mask = static_cast<uint32_t>(masks);
  return (override_mask & cap) != 0 && (enable_mask & cap) != 0;
}

// Serialises the setters' updates of the statement level with the values they read.
std::mutex g_statementLevelLock;

// The caller must hold g_statementLevelLock. Otherwise two setters could store in the wrong order
// and leave a level computed from outdated values.
void UpdateStatementLevelLocked() {
  internal::g_llStatementLevel.store(Capability(LOG_CAP_TRACE)
                                         ? static_cast<int64_t>(DefaultLogProps().min_log_level)
                                         : internal::kStatementsOff,
                                     std::memory_order_relaxed);
}

}  // namespace

namespace internal {

// Constant initialisation gives this its off value before any constructor runs, so early
// statements read a valid level.
constinit std::atomic<int64_t> g_llStatementLevel{kStatementsOff};

bool LoggingShutDown() {
  return g_bShutDown.load(std::memory_order_relaxed);
}

uint64_t CapabilityMasks() {
  return g_llCapabilityMasks.load();
}

ILogServiceClient* LogServiceClient() {
  return g_pLogServiceClient.load();
}

}  // namespace internal

klog_props_s& DefaultLogProps() {
  return *Holder().props;
}

int32_t GetLogProductType() {
  return g_lProductType.load();
}

// A null configuration clears the product type and both masks, which turns off every capability
// and the statement level with them.
void SetLogConfig(const LogInitConfig* config) {
  g_lProductType.store(config ? config->product_type : 0);
  std::lock_guard<std::mutex> lock(g_statementLevelLock);
  // The override mask is widened before the shift, since shifting a 32-bit value by 32 is
  // undefined.
  g_llCapabilityMasks.store(
      config ? (static_cast<uint64_t>(config->override_mask) << 32) | config->enable_mask : 0);
  UpdateStatementLevelLocked();
}

void SetMinLogLevel(int level) {
  std::lock_guard<std::mutex> lock(g_statementLevelLock);
  // Higher requests are lowered to LOG_ERROR_REPORT, so the minimum can't be raised to LOG_FATAL.
  // There is no lower bound: negative levels are the verbose ones.
  DefaultLogProps().min_log_level = level > LOG_ERROR_REPORT ? LOG_ERROR_REPORT : level;
  UpdateStatementLevelLocked();
}

int GetMinLogLevel() {
  return DefaultLogProps().min_log_level;
}

int GetVlogVerbosity() {
  const int v = LOG_INFO - GetMinLogLevel();
  // A minimum of LOG_INFO gives 0, LOG_INFO - 3 gives 3, and LOG_INFO + 2 gives -2, which is
  // raised to -1.
  return v > -1 ? v : -1;
}

int GetVlogLevelHelper(const char* /*file*/, size_t /*n*/) {
  return GetVlogVerbosity();
}

void SetLogDestination(LoggingDestination destination) {
  DefaultLogProps().log_destination = destination;
}

LoggingDestination GetLogDestination() {
  return DefaultLogProps().log_destination;
}

// LogMessage reads these as a line begins, so a line already under construction keeps its prefix.
void SetLogItems(bool enable_process_id,
                 bool enable_thread_id,
                 bool enable_timestamp,
                 bool enable_tickcount) {
  klog_props_s& props = DefaultLogProps();
  props.log_process_id = enable_process_id;
  props.log_thread_id = enable_thread_id;
  props.log_timestamp = enable_timestamp;
  props.log_tick_count = enable_tickcount;
}

void SetShowErrorDialogs(bool enable) {
  DefaultLogProps().show_error_dialogs = enable;
}

void SetUseLogService(bool enable) {
  // This takes effect only while a client is also set; without one, lines still go to the file.
  DefaultLogProps().use_log_service = enable;
}

void SetIsLogServiceProcess(bool enable) {
  DefaultLogProps().is_log_service_process = enable;
}

void SetLogServiceClient(ILogServiceClient* client) {
  // Only the pointer is stored and the previous client is not deleted, so the caller must keep a
  // client alive while lines may still reach it.
  g_pLogServiceClient.store(client);
}

void SetLogMessageHandler(LogMessageHandlerFunction handler) {
  // A handler that returns true consumes the line: no sink, file or report handler sees it.
  DefaultLogProps().log_message_handler = handler;
}

LogMessageHandlerFunction GetLogMessageHandler() {
  return DefaultLogProps().log_message_handler;
}

void SetLogReportHandler(LogReportHandlerFunction handler) {
  DefaultLogProps().log_report_handler = handler;
}

void SetLogAssertHandler(LogAssertHandlerFunction handler) {
  DefaultLogProps().log_assert_handler = handler;
}

bool IsClientLogEnabled() {
  return Capability(LOG_CAP_CLIENT);
}

bool IsTraceLogEnabled() {
  return Capability(LOG_CAP_TRACE);
}

bool IsClientDbgLogEnabled() {
  return Capability(LOG_CAP_CLIENT_DBG);
}

bool IsLogEncryptionEnabled() {
  return DefaultLogProps().file_props.encrypt_policy != LOG_PLAIN_TEXT;
}

bool IsKrLogMode() {
  return GetLogProductType() == LOG_PRODUCT_KR;
}

bool IsVdiLogModeEnabled() {
  return GetLogProductType() == LOG_PRODUCT_VDI;
}

bool IsSdkLogMode() {
  return GetLogProductType() == LOG_PRODUCT_SDK;
}

const char* GetLogProductTypeSuffix() {
  switch (GetLogProductType()) {
    case LOG_PRODUCT_KR:
      return "_KR";
    case LOG_PRODUCT_VDI:
      return "_VDI";
    case LOG_PRODUCT_SDK:
      return "_SDK";
    default:
      return "_CLINET";  // the encrypted header's readers expect this spelling
  }
}

Jvx::CStringW GetLogFilePath() {
  const klog_props_s& props = DefaultLogProps();
  return props.file_props.log_file_name ? *props.file_props.log_file_name : Jvx::CStringW();
}

void CloseLogFile() {
  // LogMessage holds the same guard while it rotates, so the close can't land in the middle of a
  // move to the next file.
  LogFileLockGuard guard;
  DefaultLogProps().file_props.CloseLogFile();
}

void Logging_Flush() {
  LogFileLockGuard guard;
  DefaultLogProps().ForceFlush();
}

void RunLogThread(void (*fn)()) {
  if (!fn) {
    return;
  }
  DefaultLogProps().file_props.log_thread->PushPendingTask(Jvx::ActionType_Other, fn, 1000);
}

namespace {

// The configuration's values, and whether the files are plain text.
bool CopyConfig(LogEncryptPolicy encrypt, const LogInitConfig* config) {
  SetLogConfig(config);
  // Plain text wins from either side: an override of 2 cancels requested encryption, but no
  // override here turns encryption on for a plain-text request.
  return encrypt == LOG_PLAIN_TEXT || (config && config->encrypt_override == 2);
}

}  // namespace

bool BaseInitLoggingImpl_built_with_NDEBUG(const char16_t* log_file,
                                           LoggingDestination destination,
                                           LogLockingState locking,
                                           OldFileDeletionState old_file,
                                           LogEncryptPolicy encrypt,
                                           uint32_t token_process_id,
                                           const LogInitConfig* config) {
  klog_props_s& props = DefaultLogProps();
  props.file_props.encrypt_policy = CopyConfig(encrypt, config) ? LOG_PLAIN_TEXT : LOG_ENCRYPTED;
  // The lock is set up before the guard below takes it, and the guard then covers the close, the
  // new name and the opening as one step.
  SetupLogFileLock(locking, log_file);
  LogFileLockGuard guard;
  props.file_props.CloseLogFile();
  props.file_props.token_process_id = token_process_id;
  props.log_destination = destination;
  if (props.HasFilePart()) {
    props.file_props.SetLogFileName(log_file, old_file == DELETE_OLD_LOG_FILE);
    props.InitializeLogFileHandle();
  }
  // The result is true on every path, so it does not tell whether a file was opened.
  return true;
}

bool BaseInitLoggingImpl_built_with_NDEBUG(const char16_t* log_dir,
                                           const char16_t* log_name,
                                           int max_file_count,
                                           int max_file_size,
                                           LoggingDestination destination,
                                           LogEncryptPolicy encrypt,
                                           LogFileSuffixPolicy suffix,
                                           LogLockingState locking,
                                           uint32_t token_process_id,
                                           const LogInitConfig* config) {
  klog_props_s& props = DefaultLogProps();
  const bool bPlain = CopyConfig(encrypt, config);
  props.log_destination = destination;
  props.file_props.encrypt_policy = bPlain ? LOG_PLAIN_TEXT : LOG_ENCRYPTED;
  props.file_props.suffix_policy = suffix;
  props.file_props.token_process_id = token_process_id;
  if (!props.HasFilePart()) {
    return true;
  }
  Jvx::CStringW strPath;
  bool bNew = false;
  if (!props.file_props.PrepareLogFile(strPath, log_dir, log_name, max_file_count, max_file_size,
                                       bNew)) {
    // The destination, policies and capabilities have already changed by now, but the previous log
    // file has not been closed.
    return false;
  }
  // Named after the ring, not its current file: processes that started on different files of
  // the ring must still move it on one at a time.
  SetupRingLogFileLock(locking, props.file_props.RingLockName().c_str());
  // Only an existing plain-text file is continued. An encrypted log starts afresh even when bNew
  // is false.
  const OldFileDeletionState old_file =
      (bPlain && !bNew) ? APPEND_TO_OLD_LOG_FILE : DELETE_OLD_LOG_FILE;
  // The configuration is applied a second time in this call, harmlessly: the policy passed is
  // already settled and comes out the same.
  const bool bResult = BaseInitLoggingImpl_built_with_NDEBUG(
      strPath.c_str(), destination, locking, old_file, bPlain ? LOG_PLAIN_TEXT : LOG_ENCRYPTED,
      token_process_id, config);
  // The id is recorded after the switch, and only for a new file; continuing an existing one
  // leaves the record as it was.
  if (bResult && bNew) {
    props.file_props.WriteLastLogFileId();
  }
  return bResult;
}

}  // namespace logging
