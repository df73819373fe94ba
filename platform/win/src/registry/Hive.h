#pragma once
// One registry hive: a tree of keys and typed values kept in a JSON file of the prefix. Reads
// follow changes made by other processes (the file is replaced, never edited, so its identity
// tells); writes run under an exclusive lock on a side file, re-read the hive, change it and
// replace the file (temporary file + rename), so concurrent writers never lose each other's values.

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <win/types.h>

namespace jvxwin::reg {

struct CValue {
  std::u16string strName;
  DWORD dwType = 0;
  std::string data;  // the raw bytes, as RegSetValueExW got them
};

struct CKey {
  std::u16string strName;                                   // case kept
  std::map<std::u16string, CValue> values;                  // by folded name
  std::map<std::u16string, std::unique_ptr<CKey>> subkeys;  // by folded name
  int64_t nLastWrite = 0;                                   // FILETIME ticks

  CKey* Find(std::u16string_view name) const;
  CValue* FindValue(std::u16string_view name);
  void SetValue(CValue v);
  bool EraseValue(std::u16string_view name);
};

// Case folding for key and value names: names compare without regard to case.
std::u16string Fold(std::u16string_view s);
bool SameName(std::u16string_view a, std::u16string_view b);

struct CFileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  int64_t mtimeNs = 0;
  bool operator==(const CFileStamp&) const = default;
};

class CHive {
 public:
  explicit CHive(std::string strFile);

  // The current tree (re-read when the file changed). Caller holds RegistryLock().
  CKey& Root();
  // Runs a change under the file lock on the freshest tree and writes the hive when the change
  // reports success and bChanged. Caller holds RegistryLock().
  LONG Write(const std::function<LONG(CKey& root, bool& bChanged)>& change);

  const std::string& File() const { return m_strFile; }
  // Writes the hive durably now (RegFlushKey).
  bool Flush();

 private:
  void Refresh(bool bLockHeld);
  void Load(bool bLockHeld);

  std::string m_strFile;
  std::unique_ptr<CKey> m_root;
  CFileStamp m_stamp;
  bool m_bLoaded = false;
  bool m_bDurable = false;
  bool m_bSwept = false;
};

std::mutex& RegistryLock();
CHive& HiveAt(const std::string& strFile);

// JSON form of a tree (used by the hive files; exposed for tests of the file format).
std::string SerializeTree(const CKey& root);
bool ParseTree(const std::string& text, CKey& root, std::string& strError);

int64_t NowFileTime();

}  // namespace jvxwin::reg
