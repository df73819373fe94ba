/*
 * Builds each transcript line as a JSON object and appends it to the file. Write and WriteRequest
 * only choose the fields; both end in Append, which opens and closes the file on every call, so no
 * descriptor is kept between lines.
 */
#include "CTranscript.h"

#include <fcntl.h>
#include <json/json.h>
#include <unistd.h>

#include <chrono>

namespace toviclient {

void CTranscript::Write(const char* szDirection,
                        const char* szVia,
                        uint32_t nAction,
                        const std::string& strText,
                        const std::string& strNote,
                        bool bForwarded) const {
  Append(szDirection, szVia, nAction, strText, strNote, bForwarded, nullptr);
}

void CTranscript::WriteRequest(const char* szVia,
                               uint32_t nWireAction,
                               uint32_t nTook,
                               const std::string& strText) const {
  // Passed by address so that an action of 0 is still written as "took"; a null pointer leaves the
  // field out.
  Append("in", szVia, nWireAction, strText, std::string(), false, &nTook);
}

void CTranscript::Append(const char* szDirection,
                         const char* szVia,
                         uint32_t nAction,
                         const std::string& strText,
                         const std::string& strNote,
                         bool bForwarded,
                         const uint32_t* pTook) const {
  Json::Value line(Json::objectValue);
  // Wall-clock milliseconds: lines of several processes compare, and round trips are measured.
  line["ms"] = static_cast<Json::Int64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
  line["pid"] = static_cast<Json::Int>(getpid());
  line["dir"] = szDirection;
  line["via"] = szVia;
  line["action"] = nAction;
  line["text"] = strText;
  if (!strNote.empty()) {
    line["note"] = strNote;
  }
  if (bForwarded) {
    line["forwarded"] = true;
  }
  if (pTook) {
    line["took"] = *pTook;
  }
  Json::StreamWriterBuilder builder;
  // No indentation puts the object on one line. Line breaks inside the text are escaped by the
  // JSON writer, so the newline added below is the only one.
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  const std::string strLine = Json::writeString(builder, line) + "\n";
  // O_APPEND places each write at the current end of the file, even with several processes
  // writing. The file is created if missing, readable by its owner only. If it cannot be opened,
  // the line is dropped and the client carries on.
  const int fd = open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    return;
  }
  ssize_t n = write(fd, strLine.data(), strLine.size());
  (void)n;
  close(fd);
}

}  // namespace toviclient
