#pragma once
// The meetings the client keeps: a JSON file in the prefix, "meetingclient/meetings.json",
// written whole to a temporary name and renamed, so a crash leaves the old or the new file.
//   { "nextNumber": 8150000001, "meetings": { "<number>": { "topic", "startTime", ... } },
//     "instant": { "number", "launchType", "joinUrl" } }

#include <json/json.h>

#include <cstdint>
#include <string>

namespace toviclient {

class CMeetingStore {
 public:
  explicit CMeetingStore(std::string strPath) : m_strPath(std::move(strPath)) {}

  // Reads the file; a missing file is an empty store. False (store left empty) for a file that
  // does not parse: it is then not overwritten until Reset.
  bool Load();
  bool Save() const;
  // Why the last Save failed, in the client's words: "its list of meetings could not be read",
  // "the disk is full", "its folder cannot be written" or the system's own.
  const std::string& SaveFailure() const { return m_strSaveFailure; }

  // A new meeting number (not yet used), the record stored under it.
  std::string Create(const Json::Value& record);
  // False when no meeting has that number.
  bool Update(const std::string& strNumber, const Json::Value& record);
  bool Remove(const std::string& strNumber);
  const Json::Value* Find(const std::string& strNumber) const;

  void SetInstant(const Json::Value& instant) { m_root["instant"] = instant; }
  const Json::Value& Instant() const { return m_root["instant"]; }
  bool IsReadable() const { return m_bReadable; }

  const std::string& Path() const { return m_strPath; }

 private:
  std::string m_strPath;
  Json::Value m_root{Json::objectValue};
  bool m_bReadable = true;
  mutable std::string m_strSaveFailure;
};

}  // namespace toviclient
