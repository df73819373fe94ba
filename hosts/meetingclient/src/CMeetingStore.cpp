/*
 * Keeps the meetings as a JSON tree in memory, which Load fills from the file and Save writes back
 * whole. Create, Update and Remove change only the tree, so a change lasts only once Save has
 * succeeded. When Load cannot make sense of the file, it leaves the tree empty and Save refuses
 * from then on, so that the empty tree does not replace the file.
 */
#include "CMeetingStore.h"

#include <win/json.h>
#include <win/prefix.h>

#include <cerrno>
#include <cstring>

namespace toviclient {

namespace {
constexpr int64_t kFirstNumber = 8150000001;
// The bound keeps a device or a huge file in the store's place from being read whole.
constexpr size_t kMaxStoreBytes = 64u << 20;
}  // namespace

bool CMeetingStore::Load() {
  m_root = Json::Value(Json::objectValue);
  m_bReadable = true;
  std::string text;
  const jvxwin::EFileRead read = jvxwin::ReadRegularFile(m_strPath, kMaxStoreBytes, text);
  if (read == jvxwin::EFileRead::Missing) {
    return true;
  }
  Json::Value root;
  // A store whose meetings are no object of records is not ours to extend or rewrite.
  const Json::Value& kRoot = root;  // read without adding members
  if (!jvxwin::ParseJson(text, root) || !kRoot.isObject() ||
      !(kRoot["meetings"].isNull() || kRoot["meetings"].isObject())) {
    m_bReadable = false;
    return false;
  }
  m_root = root;
  return true;
}

bool CMeetingStore::Save() const {
  m_strSaveFailure.clear();
  if (!m_bReadable) {
    m_strSaveFailure = "its list of meetings could not be read";
    return false;  // never replace a file we could not read
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = " ";
  if (jvxwin::WriteFileAtomic(m_strPath, Json::writeString(builder, m_root) + "\n")) {
    return true;
  }
  // errno is copied at once, since later calls may overwrite it.
  const int err = errno;
  m_strSaveFailure = err == ENOSPC || err == EDQUOT ? "the disk is full"
                     : err == EROFS || err == EACCES || err == EPERM
                         ? "its folder cannot be written"
                         : std::strerror(err);
  return false;
}

std::string CMeetingStore::Create(const Json::Value& record) {
  // Without a usable "nextNumber" counting starts at kFirstNumber, and the loop skips numbers in
  // use: with 8150000001 and 8150000002 taken, the result is 8150000003 and "nextNumber" becomes
  // 8150000004. The counter moves past each number given out, so a removed meeting's number does
  // not come back.
  int64_t nNumber = m_root["nextNumber"].isInt64() ? m_root["nextNumber"].asInt64() : kFirstNumber;
  while (m_root["meetings"].isMember(std::to_string(nNumber))) {
    ++nNumber;
  }
  const std::string strNumber = std::to_string(nNumber);
  m_root["meetings"][strNumber] = record;
  m_root["nextNumber"] = Json::Int64(nNumber + 1);
  return strNumber;
}

bool CMeetingStore::Update(const std::string& strNumber, const Json::Value& record) {
  if (Find(strNumber) == nullptr) {
    return false;
  }
  m_root["meetings"][strNumber] = record;
  return true;
}

bool CMeetingStore::Remove(const std::string& strNumber) {
  if (Find(strNumber) == nullptr) {
    return false;
  }
  m_root["meetings"].removeMember(strNumber);
  return true;
}

const Json::Value* CMeetingStore::Find(const std::string& strNumber) const {
  const Json::Value& meetings = m_root["meetings"];
  if (strNumber.empty() || !meetings.isObject() || !meetings.isMember(strNumber)) {
    return nullptr;
  }
  // Points into the tree, so it must not be used after the record is removed or the store loaded
  // again.
  return &meetings[strNumber];
}

}  // namespace toviclient
