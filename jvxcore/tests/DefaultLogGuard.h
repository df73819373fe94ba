#pragma once
// The process's default log as a test found it: what the test set (destination, level, line
// items, message and report handlers, file, configuration) and the lines it left waiting for a
// destination go when the guard goes, so the next test's log starts as this one's did.

#include <jvxkit/JvxLogFile.h>
#include <jvxkit/JvxLogging.h>

#include <string>

namespace logtest {

class DefaultLogGuard {
 public:
  DefaultLogGuard()
      : m_destination(logging::GetLogDestination()),
        m_nMinLevel(logging::GetMinLogLevel()),
        m_handler(logging::GetLogMessageHandler()),
        m_reportHandler(logging::DefaultLogProps().log_report_handler),
        m_bProcessId(logging::DefaultLogProps().log_process_id),
        m_bThreadId(logging::DefaultLogProps().log_thread_id),
        m_bTimestamp(logging::DefaultLogProps().log_timestamp),
        m_bTickCount(logging::DefaultLogProps().log_tick_count),
        m_strPending(logging::DefaultLogProps().TakePendingLines()) {}
  ~DefaultLogGuard() {
    logging::CloseLogFile();
    logging::SetLogConfig(nullptr);
    logging::DefaultLogProps().TakePendingLines();
    if (!m_strPending.empty()) {
      logging::DefaultLogProps().AppendPendingLine(m_strPending);
    }
    logging::SetLogMessageHandler(m_handler);
    logging::SetLogReportHandler(m_reportHandler);
    logging::SetLogItems(m_bProcessId, m_bThreadId, m_bTimestamp, m_bTickCount);
    logging::SetMinLogLevel(m_nMinLevel);
    logging::SetLogDestination(m_destination);
  }
  DefaultLogGuard(const DefaultLogGuard&) = delete;
  DefaultLogGuard& operator=(const DefaultLogGuard&) = delete;

 private:
  logging::LoggingDestination m_destination;
  int m_nMinLevel;
  logging::LogMessageHandlerFunction m_handler;
  logging::LogReportHandlerFunction m_reportHandler;
  bool m_bProcessId;
  bool m_bThreadId;
  bool m_bTimestamp;
  bool m_bTickCount;
  std::string m_strPending;
};

}  // namespace logtest
