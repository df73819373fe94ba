// Log folder cleanups: by age and total size, by name filters, and the sweep of expired logs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <vector>

#include <win/utf.h>

#include "jvxkit/JvxDir.h"
#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxPathString.h"
#include "log/LogCleanupInternal.h"
#include "log/LogFileInternal.h"

namespace logging {

namespace {

constexpr uint64_t kUnknownTime = ~0ULL;
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;  // 1970 in 100 ns since 1601
// Null stands for the system time.
std::atomic<logging::internal::CleanupClock> g_pfnCleanupClock{nullptr};
constexpr int64_t kExpirySeconds = 7776000;  // 90 days

struct CleanFile {
  std::u16string path;
  std::u16string name;
  uint64_t time;  // kUnknownTime when unknown, 0 once deleted
  uint64_t size;
};

std::string Native(const std::u16string& path) {
  return jvxwin::NativePath(path);
}

uint64_t FileTimeOf(const struct timespec& ts) {
  // The epoch itself counts as unknown. One second and 500 ns after it gives kFileTimeUnixEpoch +
  // 10000005.
  if (ts.tv_sec <= 0 && ts.tv_nsec <= 0) {
    return kUnknownTime;
  }
  return kFileTimeUnixEpoch + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

uint64_t FileTimeNow() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return FileTimeOf(ts);
}

// Folds only the ASCII letters, so "A.LOG" ends with ".log".
bool EndsWithNoCase(const std::u16string& s, const char16_t* suffix) {
  const std::u16string suf = suffix;
  if (s.size() < suf.size()) {
    return false;
  }
  for (size_t i = 0; i < suf.size(); ++i) {
    char16_t a = s[s.size() - suf.size() + i];
    char16_t b = suf[i];
    if (a >= u'A' && a <= u'Z') {
      a = static_cast<char16_t>(a - u'A' + u'a');
    }
    if (b >= u'A' && b <= u'Z') {
      b = static_cast<char16_t>(b - u'A' + u'a');
    }
    if (a != b) {
      return false;
    }
  }
  return true;
}

bool StartsWith(const std::u16string& s, const Jvx::CStringW& prefix) {
  // Case counts here, and an empty prefix fits every name, which is why the callers test for an
  // empty one first.
  const std::u16string_view p(prefix.c_str(), prefix.GetLength());
  return s.size() >= p.size() && std::u16string_view(s).substr(0, p.size()) == p;
}

bool EndsWith(const std::u16string& s, const Jvx::CStringW& suffix) {
  const std::u16string_view p(suffix.c_str(), suffix.GetLength());
  return s.size() >= p.size() && std::u16string_view(s).substr(s.size() - p.size()) == p;
}

// The folder text joined to a name with one separator.
std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  // "logs" and "a.log" give "logs\a.log"; a folder that already ends in a separator, or is empty,
  // gets none added.
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') {
    return folder + u"\\" + name;
  }
  return folder + name;
}

// Null, empty, or a link: nothing is cleaned.
bool UsableFolder(const char16_t* folder) {
  if (!folder || !*folder) {
    return false;
  }
  std::string native = jvxwin::NativePath(folder);
  // With a trailing slash lstat would follow the link and report the folder behind it, so the
  // slashes go first. A path that lstat cannot read still passes as usable.
  while (native.size() > 1 && native.back() == '/') {
    native.pop_back();
  }
  struct stat st {};
  if (lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return false;
  }
  return true;
}

// Every entry of the folder that is neither a folder nor "." or "..".
template <class Fn>
void ForEachEntry(const std::u16string& folder, Fn fn) {
  JvxDir dir{INVALID_HANDLE_VALUE, {}};
  for (int more = jvx_fs_find_first(&dir, folder.c_str()); more; more = jvx_fs_find_next(&dir)) {
    const std::u16string name = dir.data.cFileName;
    if (name.empty() || name == u"." || name == u".." || jvx_fs_find_is_dir(&dir)) {
      continue;
    }
    fn(name, jvx_fs_find_is_link(&dir) != 0);
  }
  jvx_fs_find_close(&dir);
}

// Deletes a collected file unless it is unsafe or one of the library's open logs.
void DeleteCollected(const std::u16string& path) {
  if (!jvx_safe_path(path.c_str())) {
    return;
  }
  const std::string native = Native(path);
  if (internal::IsOpenLogFile(native)) {
    return;
  }
  ::unlink(native.c_str());
}

// Oldest first, equal times in their order, unknown times last.
void SortByTime(std::vector<CleanFile>& files) {
  std::stable_sort(files.begin(), files.end(),
                   [](const CleanFile& a, const CleanFile& b) { return a.time < b.time; });
}

bool KnownTime(uint64_t t) {
  // 0 marks a file that an earlier pass has dealt with, so the later pass skips it just like one
  // of unknown age.
  return t != 0 && t != kUnknownTime;
}

// The files one filter has taken. count and total include files of unknown age, which use up the
// limits although ApplyLimits never deletes them.
struct Bucket {
  LogFilterItem_s filter;
  std::vector<CleanFile> files;
  size_t count = 0;
  size_t total = 0;
};

void ApplyLimits(Bucket& bucket) {
  // Both limits have to hold. With a maximum of 2 files and 100 bytes, files of 50, 60 and 30
  // bytes, oldest first, make 3 files and 140 bytes; deleting the first leaves 2 and 90, and the
  // loop stops.
  if (bucket.count <= bucket.filter.max_file_count &&
      bucket.total <= bucket.filter.max_total_size) {
    return;
  }
  SortByTime(bucket.files);
  for (CleanFile& file : bucket.files) {
    if (bucket.count <= bucket.filter.max_file_count &&
        bucket.total <= bucket.filter.max_total_size) {
      break;
    }
    if (!KnownTime(file.time)) {
      continue;  // a file whose age cannot be told is never taken for the oldest
    }
    // The totals drop even when DeleteCollected spares an open log, so no newer file is deleted in
    // its place. The min keeps the unsigned total from wrapping below zero.
    bucket.count -= 1;
    bucket.total -= std::min<size_t>(bucket.total, file.size);
    DeleteCollected(file.path);
  }
}

// For the prefix "app_" and the suffix ".log", "app_1.log" scores 3, "app_1.txt" 2 and "web_1.log"
// 0. A suffix that does not match only lowers the score; the filter can still take the file.
int Score(const LogFilterItem_s& filter, const std::u16string& name) {
  if (filter.prefix.IsEmpty() || !StartsWith(name, filter.prefix)) {
    return 0;
  }
  if (!filter.suffix.IsEmpty() && filter.suffix.GetLength() < name.size() &&
      EndsWith(name, filter.suffix)) {
    return 3;
  }
  return 2;
}

// Files no filter takes are the default filter's only when they match it: its prefix and suffix
// when it has them, the ".log" ending when it has neither.
bool DefaultTakes(const LogFilterItem_s& def, const std::u16string& name) {
  // A zero limit turns the default filter off instead of deleting everything: files that no filter
  // takes are then left alone.
  if (def.max_file_count == 0 || def.max_total_size == 0) {
    return false;
  }
  if (def.prefix.IsEmpty() && def.suffix.IsEmpty()) {
    return EndsWithNoCase(name, u".log");
  }
  return (def.prefix.IsEmpty() || StartsWith(name, def.prefix)) &&
         (def.suffix.IsEmpty() || EndsWith(name, def.suffix));
}

int64_t CreationSeconds(const std::u16string& path) {
  struct statx stx {};
  // statx can succeed without supplying a birth time, so the mask is tested as well. A result of 0
  // means that no time could be read, and both callers then leave the file as it is.
  if (statx(AT_FDCWD, Native(path).c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) == 0 &&
      (stx.stx_mask & STATX_BTIME) != 0) {
    return stx.stx_btime.tv_sec;
  }
  // File systems without birth times: the last status change is the nearest later stand-in, so
  // a file never looks older than it is.
  struct stat st {};
  return lstat(Native(path).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_ctim.tv_sec) : 0;
}

}  // namespace

LogFilterItem_s::LogFilterItem_s(LogFilterItem_s&& other) noexcept
    : prefix(std::move(other.prefix)),
      suffix(std::move(other.suffix)),
      max_total_size(other.max_total_size),
      max_file_count(other.max_file_count) {
  // A moved-from string need not be empty, so it is emptied here. The limits of the source stay as
  // they were.
  other.prefix = u"";
  other.suffix = u"";
}

LogFilterItem_s& LogFilterItem_s::operator=(LogFilterItem_s&& other) noexcept {
  // Without this test a self-move would end with its own prefix and suffix cleared.
  if (this != &other) {
    prefix = std::move(other.prefix);
    suffix = std::move(other.suffix);
    other.prefix = u"";
    other.suffix = u"";
    max_total_size = other.max_total_size;
    max_file_count = other.max_file_count;
  }
  return *this;
}

// Used as the default filter, a reset item takes no files, because its limits are zero.
void LogFilterItem_s::Reset() {
  prefix = u"";
  suffix = u"";
  max_total_size = 0;
  max_file_count = 0;
}

// Works in two passes over the same sorted list: first every file past the age limit goes, then
// the oldest of the rest until their sum fits max_total_size. Links and names without the ".log"
// ending are left out.
void CleanLogsByTimeAndSize(const char16_t* folder, size_t max_age_seconds, size_t max_total_size) {
  if (!UsableFolder(folder)) {
    return;
  }
  const std::u16string strFolder = folder;
  std::vector<CleanFile> files;
  ForEachEntry(strFolder, [&](const std::u16string& name, bool bLink) {
    if (bLink || !EndsWithNoCase(name, u".log")) {
      return;
    }
    const std::u16string path = Join(strFolder, name);
    struct stat st {};
    const bool bStat = lstat(Native(path).c_str(), &st) == 0;
    const uint64_t time = bStat ? FileTimeOf(st.st_mtim) : kUnknownTime;
    const uint64_t size = bStat ? static_cast<uint64_t>(st.st_size) : 0;
    // An empty file frees no space and stays, whatever its age. A file that lstat could not read
    // also has size 0, but its time is unknown, so it is listed and later passed over.
    if (KnownTime(time) && size == 0) {
      return;
    }
    files.push_back({path, name, time, size});
  });
  SortByTime(files);

  const uint64_t now = FileTimeNow();
  // Seconds become units of 100 ns: 7 days are 604800 seconds, or 6048000000000 units.
  const uint64_t age = static_cast<uint64_t>(max_age_seconds) * 10000000ULL;
  for (CleanFile& file : files) {
    // A modification time in the future would wrap the unsigned subtraction into a huge age, so
    // the times are compared first.
    if (KnownTime(file.time) && file.time < now && now - file.time > age) {
      DeleteCollected(file.path);
      // Size 0 takes the file out of the sum below, and time 0 makes the second pass skip it.
      file.size = 0;
      file.time = 0;
    }
  }

  uint64_t sum = 0;
  for (const CleanFile& file : files) {
    sum += file.size;
  }
  // Files of 40, 30 and 50 bytes with a limit of 90 start at 120; the oldest goes, 80 remain and
  // the loop ends.
  for (CleanFile& file : files) {
    if (sum <= max_total_size) {
      break;
    }
    if (!KnownTime(file.time)) {
      continue;
    }
    DeleteCollected(file.path);
    sum -= std::min(sum, file.size);
    file.size = 0;
    file.time = 0;
  }
}

// Sorts each file into at most one bucket, then applies that bucket's own limits. Nothing is
// deleted until the folder has been read to its end, so the walk does not run over a changing
// folder.
void CleanLogsWithFilters(const char16_t* folder,
                          const std::vector<LogFilterItem_s>& filters,
                          const LogFilterItem_s& default_filter) {
  if (!UsableFolder(folder)) {
    return;
  }
  const std::u16string strFolder = folder;
  std::vector<Bucket> buckets;
  for (const LogFilterItem_s& filter : filters) {
    if (filter.IsValid()) {
      buckets.push_back({filter, {}, 0, 0});
    }
  }
  Bucket fallback{default_filter, {}, 0, 0};

  ForEachEntry(strFolder, [&](const std::u16string& name, bool /*bLink*/) {
    const std::u16string path = Join(strFolder, name);
    struct stat st {};
    // Links are collected here too, with their own size and time; unlink would remove the link and
    // not its target.
    const bool bStat = lstat(Native(path).c_str(), &st) == 0;
    const uint64_t size = bStat ? static_cast<uint64_t>(st.st_size) : 0;
    const uint64_t time = bStat ? FileTimeOf(st.st_mtim) : kUnknownTime;
    if (KnownTime(time) && size == 0) {
      return;
    }
    Bucket* pTarget = nullptr;
    int best = 0;
    for (Bucket& bucket : buckets) {
      const int score = Score(bucket.filter, name);
      // Strictly greater, so of two filters with the same score the earlier one in the list gets
      // the file, and a score of 0 never wins.
      if (score > best) {
        best = score;
        pTarget = &bucket;
      }
    }
    if (!pTarget) {
      if (!DefaultTakes(default_filter, name)) {
        return;
      }
      pTarget = &fallback;
    }
    pTarget->files.push_back({path, name, time, size});
    pTarget->count += 1;
    pTarget->total += size;
  });

  // If the default filter is off, this bucket is empty and so within even a zero limit.
  ApplyLimits(fallback);
  for (Bucket& bucket : buckets) {
    ApplyLimits(bucket);
  }
}

void CleanExpiredLogs(const Jvx::CStringW& folder,
                      const std::vector<Jvx::CStringW>& patterns,
                      const std::vector<klog_props_s*>& records) {
  // The time is read once, so that the records and the files in the folder are all measured
  // against the same moment.
  const internal::CleanupClock pfnNow = g_pfnCleanupClock.load();
  internal::CleanExpiredLogsAt(folder, patterns, records,
                               pfnNow ? pfnNow() : static_cast<int64_t>(time(nullptr)));
}

namespace internal {

// Passing null brings the system time back.
void SetCleanupClock(CleanupClock pfnNow) {
  g_pfnCleanupClock.store(pfnNow);
}

void CleanExpiredLogsAt(const Jvx::CStringW& folder,
                        const std::vector<Jvx::CStringW>& patterns,
                        const std::vector<klog_props_s*>& records,
                        int64_t llNowSeconds) {
  // Open logs come before the folder sweep: DeleteCollected spares a file that is still open, so
  // an expired log has to move to a new file before its old one can go.
  if (!UsableFolder(folder.c_str())) {
    return;
  }
  for (klog_props_s* pRecord : records) {
    if (!pRecord || !pRecord->file_props.log_file_name ||
        pRecord->file_props.log_file_name->IsEmpty()) {
      continue;
    }
    klog_file_props_s& f = pRecord->file_props;
    const std::u16string current(f.log_file_name->c_str(), f.log_file_name->GetLength());
    const int64_t created = CreationSeconds(current);
    // An unreadable creation time says nothing about age: the log keeps its file.
    if (created == 0 || llNowSeconds - created <= kExpirySeconds) {
      continue;
    }
    f.AdvanceIndex();
    Jvx::CStringW next;
    // Nothing has been closed at this point, so a log for which no new name can be built goes on
    // with its present file.
    if (!f.BuildLogFileName(next)) {
      continue;
    }
    // The reset of the count is pushed with a timeout of 0, so nobody waits for it, and it holds f
    // by reference: the record has to outlive the task.
    pRecord->EndToDumpLog();
    f.CloseLogFile();
    // The writer thread owns the count: it starts again there, between closing and opening.
    f.log_thread->PushPendingTask(
        Jvx::ActionType_Other, [&f] { f.written_size = 0; }, 0);
    if (pRecord->HasFilePart()) {
      f.SetLogFileName(next.c_str(), true);
      pRecord->TryAndCheckLogThread();
      pRecord->InitializeLogFileHandle();
    }
    f.WriteLastLogFileId();
  }

  const std::u16string strFolder(folder.c_str(), folder.GetLength());
  std::vector<std::u16string> doomed;
  ForEachEntry(strFolder, [&](const std::u16string& name, bool /*bLink*/) {
    // The text may stand anywhere in the name, so "app.log.1" is swept as well, but "APP.LOG" is
    // not, since case counts here.
    if (name.find(u".log") == std::u16string::npos) {
      return;
    }
    // Patterns are plain pieces of text, not wildcards, and one match is enough. An empty list
    // lets every log name through.
    if (!patterns.empty()) {
      bool bMatch = false;
      for (const Jvx::CStringW& pattern : patterns) {
        bMatch = bMatch || name.find(std::u16string_view(pattern.c_str(), pattern.GetLength())) !=
                               std::u16string::npos;
      }
      if (!bMatch) {
        return;
      }
    }
    const std::u16string path = strFolder + u"\\" + name;
    // Age runs from creation, not from the last write, so recent writes do not keep an old log.
    const int64_t created = CreationSeconds(path);
    if (created != 0 && llNowSeconds - created > kExpirySeconds) {
      doomed.push_back(path);
    }
  });
  // Deleting waits until the walk is over and its search handle is closed.
  for (const std::u16string& path : doomed) {
    DeleteCollected(path);
  }
}

}  // namespace internal
}  // namespace logging
