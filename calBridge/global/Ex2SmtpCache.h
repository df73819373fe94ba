#pragma once
// The address cache "ex2smtp.json": for an Exchange address, the SMTP addresses that resolving it
// gave. Read once into memory; each store writes the whole file again to a temporary file that
// replaces it, so a crash during a store leaves the old file or the new one.

#include <json/value.h>

#include <vector>

#include "jvxkit/JvxString.h"

namespace calbridge {

class CEx2SmtpCache {
 public:
  explicit CEx2SmtpCache(const Jvx::CStringT<char16_t>& strPath) : m_strPath(strPath) {}
  virtual ~CEx2SmtpCache() = default;

  // A file that does not parse or whose root is no object counts as empty: it is a cache, and
  // the next store replaces it.
  bool Store(const Jvx::CStringT<char16_t>& strExchange,
             const std::vector<Jvx::CStringT<char16_t>>& vecSmtp);
  bool Lookup(const Jvx::CStringT<char16_t>& strExchange,
              std::vector<Jvx::CStringT<char16_t>>& vecSmtp);
  // The cache's text as a parser of outside input sees it: true when it held an object.
  static bool ReadCacheText(const std::string& strText, Json::Value& root);

 private:
  void EnsureLoaded();

  Jvx::CStringT<char16_t> m_strPath;
  bool m_bLoaded = false;
  Json::Value m_root{Json::objectValue};
};

}  // namespace calbridge
