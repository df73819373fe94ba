#pragma once
// Every request and answer the client saw, one JSON object a line, appended to a file that tests
// read: {"ms":n (wall-clock milliseconds since 1970),"pid":n,"dir":"in"|"out"|"note",
// "via":"copydata"|"ipc"|"launch"|"forged","action":n,"text":"...", "note":"..." when there is
// one, "forwarded":true on the lines of a launch URL that another start of the program handed
// over, "took":n on a request: the action the client took it as}.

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
  // A request as it came (its action on the wire) and the action the client took it as: a
  // start-meeting command comes as action 2, as a schedule update does.
  void WriteRequest(const char* szVia,
                    uint32_t nWireAction,
                    uint32_t nTook,
                    const std::string& strText) const;
  const std::string& Path() const { return m_strPath; }

 private:
  void Append(const char* szDirection,
              const char* szVia,
              uint32_t nAction,
              const std::string& strText,
              const std::string& strNote,
              bool bForwarded,
              const uint32_t* pTook) const;
  std::string m_strPath;
};

}  // namespace toviclient
