#pragma once
// The plug-in's three messages on the channel to the meeting client. Payloads:
//   40360 request, 40361 response: u32 action, u32 n, n bytes of UTF-8 text;
//   40362 start meeting:           u32 n, n bytes of UTF-8 text.
// All integers little-endian.

#include <cstdint>
#include <string>

#include "jvxkit_export.h"
#include "wqt_ipc/JvxMQ_Msg.h"

class JVXKIT_API CWQMBMessage_OutlookRequest {
 public:
  static constexpr uint32_t kMsgType = 40360;

  void SetRequestInfo(std::string strText) { m_strRequestInfo = std::move(strText); }
  const std::string& GetRequestInfo() const { return m_strRequestInfo; }
  void SetIPCAction(uint32_t nAction) { m_nIPCAction = nAction; }
  uint32_t GetIPCAction() const { return m_nIPCAction; }

  // A new message (the caller owns it), null when the text does not fit a frame.
  Jvx::JvxMQ_Msg* MakeMsg() const;
  // Non-zero when the message is a well-formed request; the fields are then set.
  int ParseMsg(const Jvx::JvxMQ_Msg* pMsg);

 private:
  std::string m_strRequestInfo;
  uint32_t m_nIPCAction = 0;
};

class JVXKIT_API CWQMBMessage_OutlookResponse {
 public:
  static constexpr uint32_t kMsgType = 40361;

  void SetResponseInfo(std::string strText) { m_strResponseInfo = std::move(strText); }
  const std::string& GetResponseInfo() const { return m_strResponseInfo; }
  void SetIPCAction(uint32_t nAction) { m_nIPCAction = nAction; }
  uint32_t GetIPCAction() const { return m_nIPCAction; }

  Jvx::JvxMQ_Msg* MakeMsg() const;
  int ParseMsg(const Jvx::JvxMQ_Msg* pMsg);

 private:
  std::string m_strResponseInfo;
  uint32_t m_nIPCAction = 0;
};

class JVXKIT_API CWQMBMessage_OutlookStartMeetingRequest {
 public:
  static constexpr uint32_t kMsgType = 40362;

  void SetRequestInfo(std::string strText) { m_strRequestInfo = std::move(strText); }
  const std::string& GetRequestInfo() const { return m_strRequestInfo; }

  Jvx::JvxMQ_Msg* MakeMsg() const;
  int ParseMsg(const Jvx::JvxMQ_Msg* pMsg);

 private:
  std::string m_strRequestInfo;
};
