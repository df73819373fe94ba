/*
 * Carries requests to the running Tovi client and hands its answers to one sink, either over an
 * IPC channel thread or by WM_COPYDATA between windows. The channel type tells which way is up: 2
 * for the channel thread, 1 for the message window, 3 for neither. ConnectChannel and AllocateWnd
 * raise the type and flush the waiting requests, while OnChannelError and Uninit set it back to 3.
 * Channel answers pass through a locked queue to the agent's window, whose thread calls the sink;
 * copied data reaches the sink straight from the window procedure. On both ways the other process
 * must first pass IsVerifiedClientProcess.
 */
#include "common/WinMsgChannel.h"

#include <unistd.h>
#include <win/process.h>
#include <win/utf.h>
#include <windows.h>
#include <wqt_ipc/OutlookMessages.h>

#include <cstring>
#include <deque>
#include <mutex>

#include "common/AtomicFile.h"
#include "common/FileSignature.h"
#include "common/HostInfo.h"
#include "common/PluginImpHelper.h"
#include "common/WLog.h"

namespace {

constexpr char16_t kMsgWindowClass[] = u"ToviOutLookPlugin_HostWindow";
constexpr char16_t kDispatchClass[] = u"ToviOutLookPlugin_AnswerWindow";
constexpr char16_t kChannelPrefix[] = u"com.tovi.ipc.outlookpluginapp_";
// A number in the WM_APP range, which the system's own messages do not use. The message carries
// nothing itself: it only says that g_answers may hold something.
constexpr UINT kMsgAnswers = WM_APP + 0x61;
// The dwData values WindowProc passes on unchanged; any other number reaches the sink as action 0.
const ULONG_PTR kAcceptedActions[] = {1, 2, 3, 4, 5, 6, 8, 9, 11, 13, 16};

// The channel constructed last, not owned here. It is null before the first one is built and after
// that one is destroyed.
CWinMsgChannel* g_pChannel = nullptr;

// Answers of the channel thread on their way to the UI thread.
struct CQueuedAnswer {
  uint32_t nAction;
  std::u16string strText;
};
// Guards g_answers, which the channel thread fills and the dispatch window's thread empties.
std::mutex g_answerLock;
// Shared by the whole process, not kept per agent, so an agent clears it on destruction and the
// next one does not deliver old answers.
std::deque<CQueuedAnswer> g_answers;

}  // namespace

// One message empties the whole queue, so with three answers and three posted messages the first
// call may deliver all three and the others find nothing.
LRESULT CALLBACK AgentDispatchProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kMsgAnswers) {
    return DefWindowProcW(hWnd, msg, wParam, lParam);
  }
  auto* pAgent =
      reinterpret_cast<CQVOutlookPluginIPCAgent*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  for (;;) {
    CQueuedAnswer answer;
    {
      // The lock covers only the taking of one answer. The sink runs after it is released, so the
      // channel thread can queue more meanwhile and a sink that leads back here does not block on
      // its own lock.
      std::lock_guard<std::mutex> guard(g_answerLock);
      if (g_answers.empty()) {
        break;
      }
      answer = std::move(g_answers.front());
      g_answers.pop_front();
    }
    // Without an agent or a sink the answer has already left the queue and is dropped.
    if (pAgent != nullptr && pAgent->m_pSink != nullptr) {
      pAgent->m_pSink->IPCActionReceived(answer.nAction, answer.strText.c_str());
    }
  }
  return 0;
}

// Compares the whole executable name without regard to case; -1 tells the comparison that both
// strings end in a null. The list is empty when the snapshot fails or nothing matches.
std::vector<DWORD> FindProcessIdsByName(const char16_t* szExeName) {
  std::vector<DWORD> ids;
  HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (hSnap == INVALID_HANDLE_VALUE || hSnap == nullptr) {
    return ids;
  }
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL b = Process32FirstW(hSnap, &entry); b; b = Process32NextW(hSnap, &entry)) {
    if (CompareStringOrdinal(entry.szExeFile, -1, szExeName, -1, TRUE) == CSTR_EQUAL) {
      ids.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(hSnap);
  return ids;
}

CQVOutlookPluginIPCAgent::CQVOutlookPluginIPCAgent() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = AgentDispatchProc;
  wc.lpszClassName = kDispatchClass;
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExW(nullptr, kDispatchClass, &existing)) {
    RegisterClassExW(&wc);
  } else if (existing.lpfnWndProc != AgentDispatchProc) {
    // Left by an earlier load of this module, whose procedure is gone with it.
    UnregisterClassW(kDispatchClass, nullptr);
    RegisterClassExW(&wc);
  }
  m_hDispatch = CreateWindowExW(WS_EX_TOOLWINDOW, kDispatchClass, u"", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, nullptr, nullptr);
  if (m_hDispatch != nullptr) {
    // The window must know its agent before ConnectChannel can start a thread that posts to it.
    SetWindowLongPtrW(m_hDispatch, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ConnectChannel();
}

CQVOutlookPluginIPCAgent::~CQVOutlookPluginIPCAgent() {
  CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::~CQVOutlookPluginIPCAgent]";
  // The thread goes first, because its callbacks use the window and the queue that are taken down
  // next.
  DropThread();
  if (m_hDispatch != nullptr) {
    DestroyWindow(m_hDispatch);
  }
  std::lock_guard<std::mutex> guard(g_answerLock);
  g_answers.clear();
}

// A null sink is ignored and the present one stays.
void CQVOutlookPluginIPCAgent::SetSink(IToviOutlookPluginIPCSink* pSink) {
  if (pSink != nullptr) {
    m_pSink = pSink;
  }
}

void CQVOutlookPluginIPCAgent::DropThread() {
  if (m_pThread) {
    m_pThread->Stop();
    m_pThread.reset();
  }
}

// Tries one channel name. Only a candidate that has a server, passes the process check and starts
// becomes m_pThread; one refused earlier is destroyed with the local pointer on return.
bool CQVOutlookPluginIPCAgent::TryChannel(const std::u16string& strName) {
  const std::string strName8 = jvxwin::Utf16ToUtf8(strName);
  auto pThread = std::make_unique<wqt_ipc::CIPCChannelThread>(
      strName8.c_str(), wqt_ipc::Channel::kModeClient, this, wqt_ipc::Channel::kFlagAnnounce);
  if (!pThread->IsServerGood()) {
    return false;
  }
  // Whoever listens on the name must be a meeting client, not just any program of the user.
  const DWORD dwPeer = static_cast<DWORD>(pThread->GetPeerPid());
  if (!IsVerifiedClientProcess(dwPeer)) {
    CONSOLE_LOG(0) << u"[CQVOutlookPluginIPCAgent] refused the server of " << strName << u" pid:"
                   << static_cast<unsigned>(dwPeer);
    return false;
  }
  m_pThread = std::move(pThread);
  if (!m_pThread->Start()) {
    m_pThread.reset();
    return false;
  }
  CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::CQVOutlookPluginIPCAgent] ChannelName:" << strName;
  CONSOLE_LOG(2) << u"Client Start Successfully";
  return true;
}

// Keeps a channel that still works. Otherwise it drops the old thread and tries each process named
// Tovi.exe in snapshot order, stopping at the first that connects.
bool CQVOutlookPluginIPCAgent::CreateClientChannel() {
  if (m_pThread && m_pThread->IsServerGood()) {
    return true;
  }
  DropThread();
  for (DWORD dwPid : FindProcessIdsByName(u"Tovi.exe")) {
    if (TryChannel(wqt_ipc::CIPCChannelThread::GenChannelName(kChannelPrefix, dwPid))) {
      return true;
    }
  }
  return false;
}

// Looks for a server under a name made from this process's own id. It still joins as a client, and
// returns at once when CreateClientChannel has just succeeded.
bool CQVOutlookPluginIPCAgent::CreateOwnChannel() {
  if (m_pThread && m_pThread->IsServerGood()) {
    return true;
  }
  DropThread();
  return TryChannel(wqt_ipc::CIPCChannelThread::GenChannelName(
      kChannelPrefix, static_cast<uint32_t>(GetCurrentProcessId())));
}

void CQVOutlookPluginIPCAgent::ConnectChannel() {
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  if (!IsToviClientWindowPresent() || pChannel == nullptr) {
    return;
  }
  // Type 1 also comes through here, so a plug-in that works through the message window moves to
  // the channel thread as soon as one connects.
  if (pChannel->GetChannelType() != 2) {
    // Both results are ignored because the check below looks at the thread itself, whichever call
    // set it.
    CreateClientChannel();
    CreateOwnChannel();
    if (!m_pThread || !m_pThread->IsServerGood()) {
      return;
    }
    pChannel->SetChannelType(2);
  }
  // Every tick with the channel up hands over what waits for it.
  pChannel->FlushWaitingRequests();
}

// Returns 0 when sent, 5 when the thread exists but its server is gone, and 999 when there is no
// thread or the message cannot be made or sent.
uint32_t CQVOutlookPluginIPCAgent::SendOutlookRequestMessage(std::u16string strText, int nAction) {
  if (!m_pThread) {
    return 999;
  }
  if (!m_pThread->IsServerGood()) {
    return 5;
  }
  CWQMBMessage_OutlookRequest request;
  request.SetRequestInfo(jvxwin::Utf16ToUtf8(strText));
  request.SetIPCAction(static_cast<uint32_t>(nAction));
  Jvx::JvxMQ_Msg* pMsg = request.MakeMsg();
  const uint32_t nLength = pMsg != nullptr ? pMsg->GetLength() : 0;  // the send takes pMsg
  // This is the channel thread's own method, not the Windows call of that name, and 0 from it
  // counts as failure.
  if (pMsg == nullptr || m_pThread->SendMessageW(pMsg) == 0) {
    CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::SendOutlookRequestMessage] Send Failed";
    return 999;
  }
  // A request's text is the user's meeting data: its length is logged, not the text.
  CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::SendOutlookRequestMessage] actionID:" << nAction
                 << u" length:" << nLength;
  return 0;
}

// Returns only 0 or 999: there is no separate check of the server here, so no 5 as in
// SendOutlookRequestMessage.
uint32_t CQVOutlookPluginIPCAgent::SendStartMeetingRequestMessage(std::u16string strText) {
  if (!m_pThread) {
    return 999;
  }
  CWQMBMessage_OutlookStartMeetingRequest request;
  request.SetRequestInfo(jvxwin::Utf16ToUtf8(strText));
  Jvx::JvxMQ_Msg* pMsg = request.MakeMsg();
  const uint32_t nLength = pMsg != nullptr ? pMsg->GetLength() : 0;  // the send takes pMsg
  if (pMsg == nullptr || m_pThread->SendMessageW(pMsg) == 0) {
    CONSOLE_LOG(2) << u"[CQVOutlookIPCListener::SendStartMeetingRequestMessage] Failed]";
    return 999;
  }
  CONSOLE_LOG(2) << u"[CQVOutlookIPCListener::SendStartMeetingRequestMessage] length:" << nLength;
  return 0;
}

// Of the types that arrive, only the Outlook response is acted on. The hello is skipped silently
// and others are just logged.
void CQVOutlookPluginIPCAgent::OnMessageReceived(Jvx::JvxMQ_Msg* pMsg, uint32_t nType) {
  if (pMsg == nullptr || nType == wqt_ipc::kMsgTypeHello) {
    return;
  }
  CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::OnMessageReceived] type:" << nType << u" length:"
                 << pMsg->GetLength();
  if (nType == CWQMBMessage_OutlookResponse::kMsgType) {
    Handle_ResponseMessage(pMsg);
    return;
  }
  CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::OnMessageReceived] not handled, type:" << nType;
}

void CQVOutlookPluginIPCAgent::Handle_ResponseMessage(Jvx::JvxMQ_Msg* pMsg) {
  CWQMBMessage_OutlookResponse response;
  if (!response.ParseMsg(pMsg)) {
    CONSOLE_LOG(0)
        << u"[CQVOutlookPluginIPCAgent::Handle_ResponseMessage] failed to parse the message";
    return;
  }
  // The answer's text can carry the user's profile and tokens: only its action is logged.
  CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::Handle_ResponseMessage] ipcAction:"
                 << response.GetIPCAction();
  {
    std::lock_guard<std::mutex> guard(g_answerLock);
    g_answers.push_back({response.GetIPCAction(), jvxwin::Utf8ToUtf16(response.GetResponseInfo())});
  }
  // The sink belongs to the UI thread: the answer goes there through its window.
  if (m_hDispatch != nullptr) {
    // Posted, not sent, so the channel thread does not wait for the sink to finish.
    PostMessageW(m_hDispatch, kMsgAnswers, 0, 0);
  }
}

void CQVOutlookPluginIPCAgent::OnChannelConnected(int32_t nPeerPid) {
  CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::OnChannelConnected] pid:" << nPeerPid;
}

// Type 3 makes the next ConnectChannel try again, as it skips connecting only at 2. The thread
// object is left in place; CreateClientChannel drops it once its server is no longer good.
void CQVOutlookPluginIPCAgent::OnChannelError() {
  CONSOLE_LOG(2) << u"[CQVOutlookPluginIPCAgent::OnChannelError]";
  if (CWinMsgChannel* pChannel = GetWinMsgChannel()) {
    pChannel->NoteChannelBreak();
    pChannel->SetChannelType(3);
  }
}

CWinMsgChannel* GetWinMsgChannel() {
  return g_pChannel;
}

CWinMsgChannel::CWinMsgChannel() {
  g_pChannel = this;
}

CWinMsgChannel::~CWinMsgChannel() {
  Uninit();
  // A channel built later may have taken the global pointer, and that one must stay reachable.
  if (g_pChannel == this) {
    g_pChannel = nullptr;
  }
}

// Returns 1 whether or not a way to the client was found. The agent comes first: if it connects,
// the type is 2 and AllocateWnd makes no window.
int CWinMsgChannel::Init(IToviOutlookPluginIPCSink* pSink, HINSTANCE hInstance) {
  const int nType = GetPluginProductType();
  if (nType == 0 || nType == 1) {
    CreateIPCAgent(pSink);
  }
  AllocateWnd(pSink, hInstance);
  return 1;
}

void CWinMsgChannel::CreateIPCAgent(IToviOutlookPluginIPCSink* pSink) {
  // The sink is given only to a new agent; a later call with another sink changes nothing here.
  if (!m_pAgent) {
    m_pAgent = std::make_unique<CQVOutlookPluginIPCAgent>();
    m_pAgent->SetSink(pSink);
  }
}

void CWinMsgChannel::AllocateWnd(IToviOutlookPluginIPCSink* pSink, HINSTANCE hInstance) {
  // With the window already up, a repeated call only flushes what waits, then leaves at the next
  // test because the type is not 3.
  if (GetChannelType() == 1) {
    FlushWaitingRequests();
  }
  if (!IsToviClientWindowPresent() || GetChannelType() != 3) {
    return;
  }
  m_pSink = pSink;
  m_hInstance = hInstance;
  // A window left from a try whose filter failed is not kept beside the new one.
  DeallocateWnd();
  m_hMsgWnd = CreateMsgWindow();
  if (m_hMsgWnd != nullptr) {
    // Only this window takes WM_COPYDATA from other integrity levels, not the whole process.
    if (!ChangeWindowMessageFilterEx(m_hMsgWnd, WM_COPYDATA, MSGFLT_ALLOW, nullptr)) {
      CONSOLE_LOG(0) << u"CWinMsgChannel::AllocateWnd ChangeWindowMessageFilterEx failed. "
                        u"lastErrorCode="
                     << static_cast<unsigned>(GetLastError());
      return;
    }
    SetChannelType(1);
  } else {
    // The client runs, but its answers have no window to come to: said with its cause (a full
    // disk, a folder that cannot be written), never taken for a missing client.
    const std::u16string strCause = WriteFailureCauseOfError(GetLastError());
    CONSOLE_LOG(0) << u"CWinMsgChannel::AllocateWnd the message window cannot be made: "
                   << strCause;
  }
  CONSOLE_LOG(2) << u"InitIPCChannel(" << static_cast<const void*>(pSink) << u","
                 << static_cast<const void*>(hInstance) << u")";
  if (GetChannelType() == 1) {
    FlushWaitingRequests();
  }
}

HWND CWinMsgChannel::CreateMsgWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The class itself keeps the system's default procedure, and WindowProc is set on the single
  // window after creation. A class that outlives this module therefore does not point into
  // unloaded code, and a leftover with another procedure is replaced.
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = m_hInstance;
  wc.lpszClassName = kMsgWindowClass;
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExW(m_hInstance, kMsgWindowClass, &existing)) {
    RegisterClassExW(&wc);
  } else if (existing.lpfnWndProc != DefWindowProcW) {
    UnregisterClassW(kMsgWindowClass, m_hInstance);
    RegisterClassExW(&wc);
  }
  HWND hWnd = CreateWindowExW(WS_EX_TOOLWINDOW, kMsgWindowClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, m_hInstance, nullptr);
  if (hWnd != nullptr) {
    SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWinMsgChannel::WindowProc));
  }
  return hWnd;
}

void CWinMsgChannel::DeallocateWnd() {
  // The window may already have been destroyed, for instance together with the thread that made
  // it, so the handle is tested before use.
  if (m_hMsgWnd != nullptr && IsWindow(m_hMsgWnd)) {
    CONSOLE_LOG(2) << u"[CWinMsgChannel::DeallocateWnd] Delete COPY_DATA msgWnd "
                   << static_cast<const void*>(m_hMsgWnd);
    DestroyWindow(m_hMsgWnd);
  }
  m_hMsgWnd = nullptr;
}

void CWinMsgChannel::Uninit() {
  // The agent goes first, since its thread can still report an error and change the type; the type
  // is set last so that 3 is what remains.
  m_pAgent.reset();
  DeallocateWnd();
  m_pSink = nullptr;
  // No agent and no window: no channel is up, so a later service connects afresh.
  SetChannelType(3);
}

// Reads the window from the global channel, not from this object, and passes on a null handle when
// there is no channel or no window.
std::string CWinMsgChannel::GetSenderId() const {
  const CWinMsgChannel* pChannel = GetWinMsgChannel();
  return jvxwin::HandleToDecimal(pChannel != nullptr ? pChannel->m_hMsgWnd : nullptr);
}

// Returns 0 when the client's window procedure answers 0, 999 when it answers anything else, and 5
// when no verified client window is found.
DWORD CWinMsgChannel::SendCopyData(ULONG_PTR nAction, const void* pData, DWORD cbData) {
  HWND hClient = FindToviClientWindow();
  if (hClient == nullptr) {
    return 5;
  }
  DWORD dwPid = 0;
  GetWindowThreadProcessId(hClient, &dwPid);
  // Checked on every send, because the window found this time may belong to another process than
  // the last one.
  if (!IsVerifiedClientProcess(dwPid)) {
    CONSOLE_LOG(0) << u"CWinMsgChannel::SendCopyData the client window's process is not a "
                      u"verified client, pid:"
                   << static_cast<unsigned>(dwPid);
    return 5;
  }
  COPYDATASTRUCT cds{nAction, cbData, const_cast<void*>(pData)};
  // The call returns only after the client has handled the message, so pData need not outlive it.
  const LRESULT r = SendMessageW(hClient, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  return r == 0 ? 0 : 999;
}

// Answers 0 for copied data handed to the sink and 1 for data refused, the same sense SendCopyData
// expects from the client.
LRESULT CALLBACK CWinMsgChannel::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COPYDATA) {
    return DefWindowProcW(hWnd, msg, wParam, lParam);
  }
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  if (pChannel == nullptr || pChannel->m_pSink == nullptr || lParam == 0) {
    return 1;
  }
  const DWORD dwSender = jvxwin::CurrentMessageSenderPid();
  if (!IsVerifiedClientProcess(dwSender)) {
    CONSOLE_LOG(0) << u"[LRESULT CALLBACK WindowProc] refused copydata from pid:"
                   << static_cast<unsigned>(dwSender);
    return 1;
  }
  const auto* pCds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  uint32_t nAction = 0;
  // Compared at full width before narrowing, so on 64-bit a value such as 0x100000001 is not taken
  // for 1. With no match, as for 7, the action stays 0 and the sink is still called.
  for (ULONG_PTR n : kAcceptedActions) {
    if (pCds->dwData == n) {
      nAction = static_cast<uint32_t>(n);
    }
  }
  CONSOLE_LOG(2) << u"[LRESULT CALLBACK WindowProc] Recv copydata ipcAction:" << nAction;
  // A single byte can hold only a terminator, so it counts as no text. The signed cast sends sizes
  // of 2 GB and more the same way.
  if (static_cast<int32_t>(pCds->cbData) > 1 && pCds->lpData != nullptr) {
    const char* p = static_cast<const char*>(pCds->lpData);
    // The length stops at the first null or at cbData, so unterminated text is not read past its
    // end: 6 bytes holding "hello" and a null give 5 characters. The sink's pointer is valid only
    // during its call.
    const std::string strText(p, strnlen(p, pCds->cbData));
    const std::u16string strWide = jvxwin::Utf8ToUtf16(strText);
    pChannel->m_pSink->IPCActionReceived(nAction, strWide.c_str());
  } else {
    pChannel->m_pSink->IPCActionReceived(nAction, nullptr);
  }
  return 0;
}
