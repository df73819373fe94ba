/*
 * Writes the lines of one log group to a ring of files, from several threads at once. The
 * constructor sets up the record with the file settings and a thread-local slot. PrintLog then
 * marks the thread, writes out the lines parked earlier and passes its own line to PrintLogImpl,
 * which moves the ring on when needed before it writes. A line logged from inside such a write is
 * parked in the cache until the next outer call or the destructor. m_cacheLock guards that cache,
 * while m_fileLock keeps rotation and writing in step.
 */
#include "jvxkit/JvxLogGroup.h"

#include <new>
#include <utility>

#include "jvxkit/JvxFileName.h"

namespace Jvx {

namespace {

// Tasks run after each batch of queued lines; this many flushes let the queue drain.
constexpr int kDrainPasses = 20;

}  // namespace

CLogGroup::CLogGroup(uint32_t groupId,
                     const char16_t* name,
                     int fileCount,
                     int fileSize,
                     logging::LogEncryptPolicy policy)
    : m_uGroupId(groupId) {
  InitLogProps(name, fileCount, fileSize, policy);
  // The slot is how PrintLog notices a nested call. If it cannot be allocated, PrintLog drops its
  // lines instead of risking endless recursion.
  auto* slot = new (std::nothrow) internal::ThreadLocalPlatform::SlotType(0);
  if (slot != nullptr) {
    internal::ThreadLocalPlatform::AllocateSlot(*slot);
    m_pSlot = slot;
  }
}

CLogGroup::~CLogGroup() {
  // Parked lines have to go out while the record still exists, since PrintLogImpl drops lines once
  // m_pLogProps is null.
  PrintCachedLogs(m_cachedLines);
  if (m_pLogProps != nullptr) {
    m_pLogProps->ForceFlush();
    if (!m_pLogProps->file_props.IsPlainText()) {
      // The record closes its file: a target left behind would later write into whatever file
      // gets the descriptor next. The writer thread takes its queued lines first.
      for (int pass = 0; pass < kDrainPasses; ++pass) {
        m_pLogProps->ForceFlush();
      }
      m_pLogProps->EndToDumpLog();
    }
    delete m_pLogProps;
    m_pLogProps = nullptr;
  }
  if (m_pSlot != nullptr) {
    internal::ThreadLocalPlatform::FreeSlot(*m_pSlot);
    delete m_pSlot;
    m_pSlot = nullptr;
  }
}

void CLogGroup::InitLogProps(const char16_t* name,
                             int fileCount,
                             int fileSize,
                             logging::LogEncryptPolicy policy) {
  m_pLogProps = new (std::nothrow) logging::klog_props_s();
  if (m_pLogProps == nullptr || name == nullptr) {
    return;
  }
  m_pLogProps->file_props.encrypt_policy = policy;
  m_pLogProps->file_props.suffix_policy = logging::LOG_SUFFIX_INDEX_ONLY;
  m_pLogProps->log_destination = logging::LOG_TO_FILE;
  CFileName folder;
  folder.GetLogPath(1);
  CStringW path;
  bool isNew = false;
  if (folder.empty() || !m_pLogProps->file_props.PrepareLogFile(path, folder.c_str(), name,
                                                                fileCount, fileSize, isNew)) {
    return;
  }
  // Only a plain-text file that was already there is continued. With any other policy, or when
  // isNew is set, the file starts afresh.
  const logging::OldFileDeletionState oldFile = policy == logging::LOG_PLAIN_TEXT && !isNew
                                                    ? logging::APPEND_TO_OLD_LOG_FILE
                                                    : logging::DELETE_OLD_LOG_FILE;
  // The file id is stored only once the new file is open, so a failed open leaves the stored id as
  // it was.
  if (InitLogFile(path.c_str(), m_pLogProps->log_destination, logging::LOCK_LOG_FILE, oldFile,
                  policy) &&
      isNew) {
    m_pLogProps->file_props.WriteLastLogFileId();
  }
}

// Closes the current file before it takes the new path, so anything still owed to the old handle
// must be finished first. Destinations without a file succeed at once with nothing open. The
// locking argument is ignored.
bool CLogGroup::InitLogFile(const char16_t* path,
                            logging::LoggingDestination destination,
                            logging::LogLockingState,
                            logging::OldFileDeletionState oldFile,
                            logging::LogEncryptPolicy policy) {
  if (m_pLogProps == nullptr) {
    return false;
  }
  m_pLogProps->file_props.encrypt_policy = policy;
  m_pLogProps->file_props.CloseLogFile();
  m_pLogProps->log_destination = destination;
  if (destination == logging::LOG_NONE || destination == logging::LOG_TO_SYSTEM_DEBUG_LOG) {
    return true;
  }
  m_pLogProps->file_props.SetLogFileName(path, oldFile == logging::DELETE_OLD_LOG_FILE);
  return m_pLogProps->InitializeLogFileHandle();
}

// The slot holds null while the thread is outside a write and 1 while it is inside. If writing
// line A makes the same thread log line B, B finds 1 and is parked, and the next outer call writes
// B before its own line. Other threads have their own slot value and simply wait on m_fileLock.
void CLogGroup::PrintLog(const std::string& line) {
  if (m_pLogProps == nullptr || m_pSlot == nullptr) {
    return;
  }
  if (internal::ThreadLocalPlatform::GetValueFromSlot(*m_pSlot) == nullptr) {
    internal::ThreadLocalPlatform::SetValueInSlot(*m_pSlot, reinterpret_cast<void*>(1));
    PrintCachedLogs(m_cachedLines);
    PrintLogImpl(line);
    internal::ThreadLocalPlatform::SetValueInSlot(*m_pSlot, nullptr);
    return;
  }
  CCriticalGuard guard(m_cacheLock);
  m_cachedLines.push_back(line);
}

void CLogGroup::ForceFlush() {
  if (m_pLogProps != nullptr) {
    m_pLogProps->ForceFlush();
  }
}

void CLogGroup::PrintCachedLogs(std::vector<std::string>& cache) {
  std::vector<std::string> lines;
  {
    CCriticalGuard guard(m_cacheLock);
    // The swap empties the cache under the lock and the writing happens after it. A nested
    // PrintLog can then park a line without changing the vector being walked.
    lines.swap(cache);
  }
  for (const std::string& line : lines) {
    PrintLogImpl(line);
  }
}

void CLogGroup::PrintLogImpl(const std::string& line) {
  if (m_pLogProps == nullptr) {
    return;
  }
  CCriticalGuard guard(m_fileLock);  // a rotation sets the destination again
  if (!m_pLogProps->HasFilePart()) {
    return;
  }
  logging::klog_file_props_s& file = m_pLogProps->file_props;
  // Other processes may write this group's ring: moving it on, and the line that follows, run
  // under the ring's own lock, which they share. Without its lock file the ring still moves on.
  bool bRingLocked = false;
  if (file.log_thread->IsNeedNewFile()) {
    bRingLocked = file.LockRing();
    CStringW newPath;
    // One that moved the ring on first has the next file already: join it, never delete it.
    const bool bFollow = file.log_thread->IsNeedNewFile() && file.FollowMovedRing(newPath);
    // When following, the short circuit skips NewLogFileIfNeeded, so the ring moves on once and
    // not once per process.
    if (bFollow || file.NewLogFileIfNeeded(newPath)) {
      file.log_thread->ResetNewFileFlag();
      // The old target must be ended while its handle is still open, because InitLogFile closes
      // the file first.
      m_pLogProps->EndToDumpLog();
      if (InitLogFile(newPath.c_str(), m_pLogProps->log_destination, logging::LOCK_LOG_FILE,
                      bFollow ? logging::APPEND_TO_OLD_LOG_FILE : logging::DELETE_OLD_LOG_FILE,
                      static_cast<logging::LogEncryptPolicy>(file.encrypt_policy.load())) &&
          !bFollow) {
        file.WriteLastLogFileId();
      }
    }
  }
  m_pLogProps->InitializeLogFileHandle();
  m_pLogProps->PrintLogLine(std::string(line));
  if (bRingLocked) {
    file.UnlockRing();
  }
}

// Groups that are null or have no record are skipped, and an empty folder means no cleaning at
// all. The patterns come by value, so the caller's list stays unchanged.
void DailyCleanExpiredLogs(const std::vector<CLogGroup*>& groups,
                           const CStringT<char16_t>& folder,
                           std::vector<CStringT<char16_t>> patterns) {
  if (!folder.empty()) {
    std::vector<logging::klog_props_s*> records;
    for (CLogGroup* group : groups) {
      if (group != nullptr && group->GetLogProps() != nullptr) {
        records.push_back(group->GetLogProps());
      }
    }
    logging::CleanExpiredLogs(folder, patterns, records);
  }
  patterns.clear();
}

}  // namespace Jvx
