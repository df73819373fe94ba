#pragma once
// Frames on the channel's byte stream: little-endian u32 type, u32 payload length, payload.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jvxkit_export.h"
#include "wqt_ipc/Channel.h"
#include "wqt_ipc/JvxMQ_Msg.h"

namespace wqt_ipc {

// The bytes of one frame; empty when the payload is larger than kMaxFramePayload.
JVXKIT_API std::string EncodeFrame(const Jvx::JvxMQ_Msg& msg);

// Cuts a byte stream into messages. The payload buffer is reserved only after its length has
// been checked against the maximum; a longer frame puts the decoder in a lasting error state.
class JVXKIT_API CFrameDecoder {
 public:
  explicit CFrameDecoder(uint32_t nMaxPayload = kMaxFramePayload) : m_nMaxPayload(nMaxPayload) {}

  // Consumes the bytes and appends every completed message to vecOut; false once in error.
  bool Feed(const void* pData, size_t nSize, std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>>& vecOut);
  bool HasError() const { return m_bError; }
  // True when no frame is partly read.
  bool IsIdle() const { return m_nHeader == 0; }
  // Bytes held for the frame being read (for tests: nothing is reserved for a refused frame).
  size_t BufferCapacity() const { return m_strPayload.capacity(); }

 private:
  uint32_t m_nMaxPayload;
  unsigned char m_header[8] = {};
  size_t m_nHeader = 0;
  uint32_t m_nType = 0;
  uint32_t m_nLength = 0;
  std::string m_strPayload;
  bool m_bError = false;
};

}  // namespace wqt_ipc
