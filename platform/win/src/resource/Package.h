#pragma once
// A resource package held in memory: the entries of the zip by "<TYPE>/<NAME>" key.

#include <win/resource.h>
#include <win/types.h>

#include <map>
#include <memory>
#include <string>

namespace jvxwin::resource {

// One resource; its address is the HRSRC, its bytes' address the HGLOBAL.
struct Entry {
  std::string strKey;
  std::string strBytes;
};

class CPackage {
 public:
  // Reads every entry; false with a Win32 error code in *pError for a missing file or a package
  // that is not a well-formed zip of "<TYPE>/<NAME>" entries.
  bool Open(const std::string& strPath, DWORD* pError);
  const Entry* Find(const std::string& strKey) const;
  bool HasType(const std::string& strType) const;
  const std::string& Path() const { return m_strPath; }
  const std::map<std::string, Entry>& Entries() const { return m_entries; }

 private:
  std::string m_strPath;
  std::map<std::string, Entry> m_entries;
};

// Limits for a package: it is read whole into memory.
constexpr uint64_t kMaxEntryBytes = 64ull * 1024 * 1024;
constexpr uint64_t kMaxPackageBytes = 256ull * 1024 * 1024;

// The key part of a type or name as the resource functions take it (an integer resource or a
// text); empty for a text that cannot be a key.
std::string TypeKey(LPCWSTR lpType);
std::string NameKey(LPCWSTR lpName);
// The upper-case form of a key part; false when it holds characters a key may not have.
bool NormaliseKeyPart(const std::string& strPart, std::string* pOut);

// The package behind a data-file module handle, null when the handle is none.
std::shared_ptr<const CPackage> PackageOf(HMODULE hModule);
// True when the entry belongs to a module that is open.
bool IsLiveEntry(const void* pEntry);

}  // namespace jvxwin::resource

namespace jvxwin::resource {
// Drops the shared icons loaded from a module that is being closed.
void ForgetSharedIcons(HMODULE hModule);
}  // namespace jvxwin::resource
