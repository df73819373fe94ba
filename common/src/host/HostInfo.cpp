/*
 * Keeps two facts about the host for the whole process, its product type and its version text, and
 * turns the version into an index. The type is a lone atomic, while the text is copied in and out
 * under a lock, so no caller holds a reference to the shared string.
 */
#include "common/HostInfo.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> g_nProductType{0};

// The version text is written once on the user-interface thread, but a reader on another
// thread must never see a string half-assigned.
std::mutex& VersionLock() {
  static std::mutex s_lock;
  return s_lock;
}

Jvx::CStringT<char16_t>& VersionText() {
  static Jvx::CStringT<char16_t> s_strVersion;
  return s_strVersion;
}

}  // namespace

int GetPluginProductType() {
  return g_nProductType.load(std::memory_order_relaxed);
}

void SetPluginProductType(int nType) {
  g_nProductType.store(nType, std::memory_order_relaxed);
}

void SetHostVersionText(const Jvx::CStringT<char16_t>& strVersion) {
  std::lock_guard<std::mutex> lock(VersionLock());
  VersionText() = strVersion;
}

Jvx::CStringT<char16_t> GetHostVersionText() {
  std::lock_guard<std::mutex> lock(VersionLock());
  return VersionText();
}

// Only the part before the first dot counts: "16.0.1" gives "16" and so 5. Text without a dot,
// including the empty text before any is set, and unlisted majors give 4.
int OfficeVersionIndexOf(const Jvx::CStringT<char16_t>& strVersion) {
  const size_t dot = strVersion.find(u'.');
  if (dot == Jvx::CStringT<char16_t>::npos) {
    return 4;
  }
  const Jvx::CStringT<char16_t> strMajor(strVersion.Left(dot));
  static const struct {
    const char16_t* szMajor;
    int nIndex;
  } kIndexes[] = {{u"12", 2}, {u"14", 3}, {u"15", 4}, {u"16", 5}};
  for (const auto& entry : kIndexes) {
    if (strMajor.CompareNoCase(entry.szMajor) == 0) {
      return entry.nIndex;
    }
  }
  return 4;
}

int GetOfficeVersionIndex() {
  return OfficeVersionIndexOf(GetHostVersionText());
}
