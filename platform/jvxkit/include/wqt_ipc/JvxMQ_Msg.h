#pragma once
// One message of the IPC channel: a 32-bit type and its payload bytes. On the wire a message is a
// frame: little-endian u32 type, u32 payload length, then the payload.

#include <cstdint>
#include <string>

#include "jvxkit_export.h"

namespace Jvx {

class JVXKIT_API JvxMQ_Msg {
 public:
  JvxMQ_Msg(uint32_t nType, std::string strPayload)
      : m_nType(nType), m_strPayload(std::move(strPayload)) {}

  uint32_t GetType() const { return m_nType; }
  uint32_t GetLength() const { return static_cast<uint32_t>(m_strPayload.size()); }
  const std::string& GetPayload() const { return m_strPayload; }

 private:
  uint32_t m_nType;
  std::string m_strPayload;
};

}  // namespace Jvx
