/*
 * Converts the three Outlook message classes to Jvx::JvxMQ_Msg payloads and back. Integers are
 * written as little-endian u32 whatever the machine's byte order, and text is a u32 byte count
 * followed by the bytes. Requests and responses share one pair of helpers that put an action
 * before the text, while the start-meeting request carries text alone. Parsing goes through locals
 * first, so a rejected message leaves the object's fields unchanged.
 */
#include "wqt_ipc/OutlookMessages.h"

#include "wqt_ipc/Channel.h"

namespace {

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

bool GetU32(const std::string& s, size_t pos, uint32_t* pOut) {
  if (s.size() < pos + 4) {
    return false;
  }
  // Reading as unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
  // bits.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + pos);
  *pOut = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return true;
}

// u32 n, n bytes of text starting at pos, and nothing after them.
bool GetText(const std::string& s, size_t pos, std::string* pOut) {
  uint32_t n = 0;
  // GetU32 has already proved that pos + 4 bytes exist, so the subtraction can't wrap. A claimed
  // length of 0xFFFFFFFF with one byte present compares 1 with 4294967295 and fails.
  if (!GetU32(s, pos, &n) || s.size() - pos - 4 != n) {
    return false;
  }
  pOut->assign(s, pos + 4, n);
  return true;
}

Jvx::JvxMQ_Msg* MakeActionText(uint32_t nType, uint32_t nAction, const std::string& strText) {
  // The 8 bytes are the action and the text length; longer text gives null instead of a message no
  // frame could carry.
  if (strText.size() > wqt_ipc::kMaxFramePayload - 8) {
    return nullptr;
  }
  std::string payload;
  payload.reserve(8 + strText.size());
  PutU32(payload, nAction);
  PutU32(payload, static_cast<uint32_t>(strText.size()));
  payload += strText;
  return new Jvx::JvxMQ_Msg(nType, std::move(payload));
}

bool ParseActionText(const Jvx::JvxMQ_Msg* pMsg,
                     uint32_t nType,
                     uint32_t* pAction,
                     std::string* pText) {
  if (!pMsg || pMsg->GetType() != nType) {
    return false;
  }
  uint32_t nAction = 0;
  std::string strText;
  if (!GetU32(pMsg->GetPayload(), 0, &nAction) || !GetText(pMsg->GetPayload(), 4, &strText)) {
    return false;
  }
  *pAction = nAction;
  *pText = std::move(strText);
  return true;
}

}  // namespace

Jvx::JvxMQ_Msg* CWQMBMessage_OutlookRequest::MakeMsg() const {
  return MakeActionText(kMsgType, m_nIPCAction, m_strRequestInfo);
}

int CWQMBMessage_OutlookRequest::ParseMsg(const Jvx::JvxMQ_Msg* pMsg) {
  return ParseActionText(pMsg, kMsgType, &m_nIPCAction, &m_strRequestInfo) ? 1 : 0;
}

Jvx::JvxMQ_Msg* CWQMBMessage_OutlookResponse::MakeMsg() const {
  return MakeActionText(kMsgType, m_nIPCAction, m_strResponseInfo);
}

int CWQMBMessage_OutlookResponse::ParseMsg(const Jvx::JvxMQ_Msg* pMsg) {
  return ParseActionText(pMsg, kMsgType, &m_nIPCAction, &m_strResponseInfo) ? 1 : 0;
}

Jvx::JvxMQ_Msg* CWQMBMessage_OutlookStartMeetingRequest::MakeMsg() const {
  if (m_strRequestInfo.size() > wqt_ipc::kMaxFramePayload - 4) {
    return nullptr;
  }
  std::string payload;
  PutU32(payload, static_cast<uint32_t>(m_strRequestInfo.size()));
  payload += m_strRequestInfo;
  return new Jvx::JvxMQ_Msg(kMsgType, std::move(payload));
}

int CWQMBMessage_OutlookStartMeetingRequest::ParseMsg(const Jvx::JvxMQ_Msg* pMsg) {
  std::string strText;
  if (!pMsg || pMsg->GetType() != kMsgType || !GetText(pMsg->GetPayload(), 0, &strText)) {
    return 0;
  }
  m_strRequestInfo = std::move(strText);
  return 1;
}
