/*
 * Keeps the resolved SMTP addresses of Exchange addresses in memory, backed by a JSON file. Store
 * and Lookup both go through EnsureLoaded, which reads the file until one attempt settles what it
 * holds. Store then changes the object in memory and writes all of it back.
 */
#include "global/Ex2SmtpCache.h"

#include "common/AtomicFile.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "common/WLog.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;

namespace calbridge {

bool CEx2SmtpCache::ReadCacheText(const std::string& strText, Json::Value& root) {
  CAutoFunTrace trace(u"CEx2SmtpCache::ReadCacheText");
  Json::Value parsed;
  if (strText.empty() || !ParseJsonText(strText, parsed) || !parsed.isObject()) {
    // The root is an object on either result, so callers can add members without testing its type.
    root = Json::Value(Json::objectValue);
    return false;
  }
  root = std::move(parsed);
  return true;
}

void CEx2SmtpCache::EnsureLoaded() {
  CAutoFunTrace trace(u"CEx2SmtpCache::EnsureLoaded");
  if (m_bLoaded) {
    return;
  }
  ETextFileRead result = ETextFileRead::Missing;
  const W strText = ReadTextFileToString(m_strPath.c_str(), &result);
  if (result == ETextFileRead::Unreadable) {
    // A file that exists but cannot be read now is neither read nor overwritten; next time again.
    return;
  }
  // A missing or damaged file also counts as loaded, with an empty object to start from.
  m_bLoaded = true;
  if (result == ETextFileRead::Ok && !ReadCacheText(json::Utf8(strText), m_root)) {
    CONSOLE_LOG(1) << u"CEx2SmtpCache: the address cache is damaged; the next store replaces it";
  }
}

bool CEx2SmtpCache::Store(const W& strExchange, const std::vector<W>& vecSmtp) {
  CAutoFunTrace trace(u"CEx2SmtpCache::Store");
  EnsureLoaded();
  // Writing now would replace the entries of a file that could not be read.
  if (!m_bLoaded) {
    return false;
  }
  Json::Value list(Json::arrayValue);
  for (const W& strSmtp : vecSmtp) {
    list.append(json::Utf8(strSmtp));
  }
  // A member that is not an array is replaced like one that is.
  m_root[json::Utf8(strExchange)] = list;
  if (!WriteFileReplacing(m_strPath.c_str(), WriteCompactJson(m_root))) {
    CONSOLE_LOG(0) << u"CEx2SmtpCache: the address cache could not be written";
  }
  // True means the entry is in memory; a failed write is just logged, and Lookup still finds the
  // addresses.
  return true;
}

bool CEx2SmtpCache::Lookup(const W& strExchange, std::vector<W>& vecSmtp) {
  CAutoFunTrace trace(u"CEx2SmtpCache::Lookup");
  EnsureLoaded();
  const Json::Value* pList = json::ReadArray(m_root, json::Utf8(strExchange).c_str());
  // An empty list counts as a miss, like an absent one.
  if (!pList || pList->empty()) {
    return false;
  }
  vecSmtp.reserve(vecSmtp.size() + pList->size());
  for (const Json::Value& item : *pList) {
    // Results are appended to what the caller already has. An element that is not a string becomes
    // an empty text, so positions stay aligned with the list.
    vecSmtp.push_back(item.isString() ? json::Wide(item.asString()) : W());
  }
  return true;
}

}  // namespace calbridge
