#pragma once
// Character sequences that the add-in replaces by "-" in texts it hands to the scheduler: a table
// of code points in the resource library (resource 409, type "JSON"), loaded on first use.

#include <set>
#include <string>

#include "jvxkit/JvxString.h"

class CResourceLoader;

namespace calbridge {

class CCharFilter {
 public:
  // The table is read through the loader (null: the global state's).
  explicit CCharFilter(const CResourceLoader* pLoader = nullptr) : m_pLoader(pLoader) {}
  virtual ~CCharFilter() = default;

  void Filter(Jvx::CStringT<char16_t>& strText);
  void Load();
  // Inserts the sequences of a filter table (a JSON array of {"cp":{"o":"..."}}) into the set.
  void LoadFromText(const Jvx::CStringT<char16_t>& strTable);
  static Jvx::CStringT<char16_t> ParseCodePoints(const Jvx::CStringT<char16_t>& strText);
  const std::set<std::u16string>& Sequences() const { return m_setSequences; }

 private:
  const CResourceLoader* m_pLoader;
  std::set<std::u16string> m_setSequences;
};

}  // namespace calbridge
