/*
 * Converts messages to and from the channel's byte stream. Encoding writes an eight-byte header
 * and the payload in one string. Decoding is a state machine that keeps its place between calls,
 * so a frame may arrive in pieces of any size and one call may complete several frames.
 */
#include "wqt_ipc/Frame.h"

#include <algorithm>
#include <cstring>

namespace wqt_ipc {

namespace {

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::string EncodeFrame(const Jvx::JvxMQ_Msg& msg) {
  const std::string& payload = msg.GetPayload();
  if (payload.size() > kMaxFramePayload) {
    return std::string();
  }
  // Type 10007 (0x2717) with a four-byte payload starts 17 27 00 00 04 00 00 00.
  std::string out;
  out.reserve(8 + payload.size());
  PutU32(out, msg.GetType());
  PutU32(out, static_cast<uint32_t>(payload.size()));
  out += payload;
  return out;
}

bool CFrameDecoder::Feed(const void* pData,
                         size_t nSize,
                         std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>>& vecOut) {
  const unsigned char* p = static_cast<const unsigned char*>(pData);
  while (!m_bError && nSize > 0) {
    if (m_nHeader < sizeof m_header) {
      const size_t take = std::min(nSize, sizeof m_header - m_nHeader);
      std::memcpy(m_header + m_nHeader, p, take);
      m_nHeader += take;
      p += take;
      nSize -= take;
      if (m_nHeader < sizeof m_header) {
        break;
      }
      m_nType = GetU32(m_header);
      m_nLength = GetU32(m_header + 4);
      if (m_nLength > m_nMaxPayload) {
        m_bError = true;
        break;
      }
      m_strPayload.clear();
      m_strPayload.reserve(m_nLength);
    }
    // The payload never exceeds m_nLength, so the subtraction cannot wrap. A zero length gives
    // take = 0 and the message completes at once, without waiting for more bytes.
    const size_t take = std::min(nSize, static_cast<size_t>(m_nLength) - m_strPayload.size());
    m_strPayload.append(reinterpret_cast<const char*>(p), take);
    p += take;
    nSize -= take;
    if (m_strPayload.size() == m_nLength) {
      vecOut.push_back(std::make_unique<Jvx::JvxMQ_Msg>(m_nType, std::move(m_strPayload)));
      // A moved-from string has no defined content, so the next frame starts from a fresh one.
      m_strPayload = std::string();
      m_nHeader = 0;
    }
  }
  return !m_bError;
}

}  // namespace wqt_ipc
