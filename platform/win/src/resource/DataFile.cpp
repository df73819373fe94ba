// Data-file modules: each open package gets a handle of its own (serial << 4 | 1), never reused,
// so a stale handle is refused instead of reaching freed memory.

#include <win/types.h>

#include <map>
#include <mutex>
#include <set>

#include "module/DataFile.h"
#include "resource/Package.h"

namespace jvxwin {

namespace {

struct ModuleTable {
  std::mutex lock;
  std::map<ULONG_PTR, std::shared_ptr<const resource::CPackage>> modules;
  std::set<const void*> liveEntries;
  ULONG_PTR nNextSerial = 1;
};

ModuleTable& Table() {
  static ModuleTable* table = new ModuleTable;  // outlives every static destructor
  return *table;
}

ULONG_PTR Key(HMODULE h) {
  return reinterpret_cast<ULONG_PTR>(h);
}

}  // namespace

HMODULE OpenDataFileModule(const std::string& strNativePath, DWORD /*dwFlags*/) {
  // Both data-file flags mean the same here: a package's bytes are only ever read.
  auto package = std::make_shared<resource::CPackage>();
  DWORD dwError = 0;
  if (!package->Open(strNativePath, &dwError)) {
    SetLastError(dwError);
    return nullptr;
  }
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  const ULONG_PTR handle = (t.nNextSerial++ << 4) | 1;
  for (const auto& [key, entry] : package->Entries()) {
    t.liveEntries.insert(&entry);
  }
  t.modules.emplace(handle, std::move(package));
  return reinterpret_cast<HMODULE>(handle);
}

bool CloseDataFileModule(HMODULE hModule) {
  std::shared_ptr<const resource::CPackage> package;
  {
    ModuleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.modules.find(Key(hModule));
    if (it == t.modules.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    package = it->second;
    for (const auto& [key, entry] : package->Entries()) {
      t.liveEntries.erase(&entry);
    }
    t.modules.erase(it);
  }
  resource::ForgetSharedIcons(hModule);
  return true;
}

bool IsDataFileModule(HMODULE hModule) {
  if ((Key(hModule) & 1) == 0) {
    return false;
  }
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.modules.count(Key(hModule)) != 0;
}

namespace resource {

std::shared_ptr<const CPackage> PackageOf(HMODULE hModule) {
  if ((Key(hModule) & 1) == 0) {
    return nullptr;
  }
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.modules.find(Key(hModule));
  return it == t.modules.end() ? nullptr : it->second;
}

bool IsLiveEntry(const void* pEntry) {
  ModuleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.liveEntries.count(pEntry) != 0;
}

}  // namespace resource

}  // namespace jvxwin
