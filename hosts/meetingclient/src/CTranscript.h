#pragma once
// Every request and answer the client saw, one JSON object a line, appended to a file that tests
// read: {"ms":n (wall-clock milliseconds since 1970),"pid":n,"dir":"in"|"out"|"note",
// "via":"copydata"|"ipc"|"launch"|"forged","action":n,"text":"...", "note":"..." when there is
// one, "forwarded":true on the lines of a launch URL that another start of the program handed
// over}.

#include <cstdint>
#include <string>

namespace toviclient {

class CTranscript {
 public:
  explicit CTranscript(std::string strPath) : m_strPath(std::move(strPath)) {}
  // One line, written with a single append so lines of several clients never mix.
  void Write(const char* szDirection,
             const char* szVia,
             uint32_t nAction,
             const std::string& strText,
             const std::string& strNote = std::string(),
             bool bForwarded = false) const;
  const std::string& Path() const { return m_strPath; }

 private:
  std::string m_strPath;
};

}  // namespace toviclient
