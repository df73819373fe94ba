#pragma once
// The plug-in's two ways to the meeting client: its hidden window "ToviOutLookPlugin_HostWindow"
// for WM_COPYDATA, and the IPC agent on the named channel. Requests and answers are accepted
// only from a process whose image is a verified meeting client.

#include <win/types.h>
#include <wqt_ipc/Channel.h>
#include <wqt_ipc/IPCChannelThread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ToviIPCSink.h"

class CWinMsgChannel;

// The plug-in's end of the named channel. Its listener runs on the channel's thread; answers are
// posted to a window of the UI thread and reach the sink there.
class CQVOutlookPluginIPCAgent : public wqt_ipc::Channel::Listener {
 public:
  CQVOutlookPluginIPCAgent();
  ~CQVOutlookPluginIPCAgent() override;

  void SetSink(IToviOutlookPluginIPCSink* pSink);
  void ConnectChannel();
  void Reconnect() { ConnectChannel(); }
  bool CreateClientChannel();
  bool CreateOwnChannel();
  // 999 no channel thread, 5 the server is not good, 999 a failed send, 0 sent.
  uint32_t SendOutlookRequestMessage(std::u16string strText, int nAction);
  uint32_t SendStartMeetingRequestMessage(std::u16string strText);
  bool HasChannel() const { return m_pThread != nullptr; }

  void OnMessageReceived(Jvx::JvxMQ_Msg* pMsg, uint32_t nType) override;
  void OnChannelConnected(int32_t nPeerPid) override;
  void OnChannelError() override;

 private:
  friend LRESULT CALLBACK AgentDispatchProc(HWND, UINT, WPARAM, LPARAM);
  void Handle_ResponseMessage(Jvx::JvxMQ_Msg* pMsg);
  // Builds a thread for the channel name; keeps and starts it when its server is good and is a
  // verified client.
  bool TryChannel(const std::u16string& strName);
  void DropThread();

  std::unique_ptr<wqt_ipc::CIPCChannelThread> m_pThread;
  IToviOutlookPluginIPCSink* m_pSink = nullptr;
  HWND m_hDispatch = nullptr;  // UI thread's window the answers are posted to
};

std::vector<DWORD> FindProcessIdsByName(const char16_t* szExeName);

class CWinMsgChannel {
 public:
  CWinMsgChannel();
  // Takes the channel down; the process has no channel afterwards.
  ~CWinMsgChannel();
  CWinMsgChannel(const CWinMsgChannel&) = delete;
  CWinMsgChannel& operator=(const CWinMsgChannel&) = delete;
  int Init(IToviOutlookPluginIPCSink* pSink, HINSTANCE hInstance);
  void CreateIPCAgent(IToviOutlookPluginIPCSink* pSink);
  void AllocateWnd(IToviOutlookPluginIPCSink* pSink, HINSTANCE hInstance);
  HWND CreateMsgWindow();
  void DeallocateWnd();
  void CloseMsgWindow() { DeallocateWnd(); }
  void Uninit();
  void SetSink(IToviOutlookPluginIPCSink* pSink) { m_pSink = pSink; }
  IToviOutlookPluginIPCSink* GetSink() const { return m_pSink; }
  void SetChannelType(int nType) { m_nChannelType.store(nType); }
  int GetChannelType() const { return m_nChannelType.load(); }
  // How often the named channel broke while it was up: a request sent on it before a break
  // gets no answer.
  void NoteChannelBreak() { m_nBreaks.fetch_add(1); }
  uint64_t GetChannelBreaks() const { return m_nBreaks.load(); }
  CQVOutlookPluginIPCAgent* GetIPCAgent() const { return m_pAgent.get(); }
  HWND GetMsgWindow() const { return m_hMsgWnd; }
  std::string GetSenderId() const;
  // 5 no (verified) client window, 0 the client took it, 999 any other answer.
  DWORD SendCopyData(ULONG_PTR nAction, const void* pData, DWORD cbData);
  // Sends the requests that wait for the started client over the channel that is up.
  void FlushWaitingRequests();

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  IToviOutlookPluginIPCSink* m_pSink = nullptr;
  std::atomic<int> m_nChannelType{3};
  std::atomic<uint64_t> m_nBreaks{0};
  std::unique_ptr<CQVOutlookPluginIPCAgent> m_pAgent;
  HWND m_hMsgWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
};

// The process-wide channel, null before InitIPCChannel.
CWinMsgChannel* GetWinMsgChannel();
