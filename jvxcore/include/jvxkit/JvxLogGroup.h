#pragma once
// Log groups: a named log with its own ring of files, writer thread and encryption policy beside
// the process's default log. Encrypted groups write through the troubleshooting targets
// (KTroubleshoot.h), which must be initialised for their text to reach the files.

#include <cstdint>
#include <string>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxString.h"
#include "jvxkit/JvxSync.h"
#include "jvxkit/JvxThread.h"

namespace Jvx {

class JVXCORE_API CLogGroup {
 public:
  // Opens the group's first file in the log folder: name_<index>.log of a ring of fileCount
  // files of fileSize bytes (bounded as the log files bound them).
  CLogGroup(uint32_t groupId,
            const char16_t* name,
            int fileCount,
            int fileSize,
            logging::LogEncryptPolicy policy);
  // Writes the cached lines and flushes; the encrypted stream of the current file is not ended.
  virtual ~CLogGroup();
  CLogGroup(const CLogGroup&) = delete;
  CLogGroup& operator=(const CLogGroup&) = delete;

  // A finished line; a call made while this thread is inside PrintLog of the group is cached
  // and written after the outer line.
  void PrintLog(const std::string& line);
  void ForceFlush();
  uint32_t GetGroupId() const { return m_uGroupId; }
  // The group keeps ownership.
  logging::klog_props_s* GetLogProps() const { return m_pLogProps; }

 private:
  void InitLogProps(const char16_t* name,
                    int fileCount,
                    int fileSize,
                    logging::LogEncryptPolicy policy);
  bool InitLogFile(const char16_t* path,
                   logging::LoggingDestination destination,
                   logging::LogLockingState locking,
                   logging::OldFileDeletionState oldFile,
                   logging::LogEncryptPolicy policy);
  void PrintCachedLogs(std::vector<std::string>& cache);
  void PrintLogImpl(const std::string& line);

  logging::klog_props_s* m_pLogProps = nullptr;
  CCritical m_fileLock;
  uint32_t m_uGroupId;
  internal::ThreadLocalPlatform::SlotType* m_pSlot = nullptr;
  std::vector<std::string> m_cachedLines;
  CCritical m_cacheLock;
};

// Runs the expired-log sweep over the folder for the logs of all groups (every pointer must be
// valid); nothing for an empty folder.
JVXCORE_API void DailyCleanExpiredLogs(const std::vector<CLogGroup*>& groups,
                                       const CStringT<char16_t>& folder,
                                       std::vector<CStringT<char16_t>> patterns);

}  // namespace Jvx
