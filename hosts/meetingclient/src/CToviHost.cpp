/*
 * Takes requests from a plug-in as WM_COPYDATA or IPC messages, has CRequestHandler answer them
 * and applies the scenario's faults. Start must succeed before Run, since the window it makes
 * receives the messages that drive the rest. Both routes meet in HandleRequest, which files
 * answers in m_pending under an id unless a fault wants them sent at once; a posted message or
 * timer later brings the id to Deliver. Launch URLs that need an answer wait in m_launches until
 * TryLaunchRequests finds a plug-in, then join the same queue. The IPC callbacks share
 * m_nLastConnection with the main thread under m_connLock.
 */
#include "CToviHost.h"

#include <unistd.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <wqt_ipc/IPCChannelThread.h>
#include <wqt_ipc/OutlookMessages.h>

#include <filesystem>
#include <vector>

#include "CSingleInstance.h"
#include "ClientText.h"

namespace toviclient {

namespace {

constexpr char16_t kPluginClass[] = u"ToviOutLookPlugin_HostWindow";
constexpr char16_t kChannelPrefix[] = u"com.tovi.ipc.outlookpluginapp_";
// lParam owns a heap CIncoming, which the window procedure frees.
constexpr UINT kMsgIncoming = WM_APP + 1;
// wParam is a key of m_pending.
constexpr UINT kMsgDeliver = WM_APP + 2;
// Answer timers are numbered from 1000 up by m_nNextId, so WM_TIMER can tell this id from theirs.
constexpr UINT_PTR kLaunchTimer = 1;
constexpr UINT kLaunchPollMs = 50;
constexpr int kLaunchPollLimit = 600;  // 30 s for a plug-in to show up

// An override is used as it stands; the prefix folder is put only before the default name.
std::string PrefixFile(const std::string& strOverride, const char* szName) {
  if (!strOverride.empty()) {
    return strOverride;
  }
  return jvxwin::PrefixPath("meetingclient", true) + "/" + szName;
}

// The text of a WM_COPYDATA: its bytes up to the first NUL.
std::string CopyDataText(const COPYDATASTRUCT& cds) {
  std::string strText;
  if (cds.lpData != nullptr && cds.cbData > 0) {
    // The sender gives a length, so the copy is bounded by cbData and needs no NUL at the end; the
    // search below then cuts at the first one if there is any.
    strText.assign(static_cast<const char*>(cds.lpData), cds.cbData);
    const size_t nul = strText.find('\0');
    if (nul != std::string::npos) {
      strText.resize(nul);
    }
  }
  return strText;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned on purpose: a negative char would make c >> 4 a negative index. The byte 0x4F gives
  // "4f".
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

}  // namespace

// m_options is declared before m_transcript and so is ready when the transcript's path is read
// from it; the parameter has been moved from by then. The meeting store takes no override.
CToviHost::CToviHost(CHostOptions options)
    : m_options(std::move(options)),
      m_store(PrefixFile("", "meetings.json")),
      m_transcript(PrefixFile(m_options.strTranscriptPath, "transcript.jsonl")) {
  m_options.strScenarioPath = PrefixFile(m_options.strScenarioPath, "scenario.json");
}

// The server stops first, while the window and the members its callbacks use still exist.
// DestroyWindow then calls WndProc with WM_DESTROY, which clears m_hWnd in this object; after a
// normal close it is already null and the call is skipped.
CToviHost::~CToviHost() {
  if (m_pServer) {
    m_pServer->Stop();
  }
  if (m_hWnd != nullptr) {
    DestroyWindow(m_hWnd);
  }
}

const char* CToviHost::ViaName(Via via) {
  switch (via) {
    case Via::CopyData:
      return "copydata";
    case Via::Ipc:
      return "ipc";
    case Via::Launch:
      return "launch";
  }
  return "";
}

bool CToviHost::Start() {
  // A scenario that does not parse is only noted, and the start goes on.
  if (!m_scenario.Load(m_options.strScenarioPath)) {
    m_transcript.Write("note", "launch", 0, m_options.strScenarioPath, "scenario does not parse");
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &CToviHost::WndProc;
  wc.lpszClassName = kHostWindowClass;
  RegisterClassExW(&wc);
  m_hWnd = CreateWindowExW(0, kHostWindowClass, u"Tovi", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
  if (m_hWnd == nullptr) {
    return false;
  }
  // Until this is set, WndProc finds no object and passes messages to DefWindowProcW, which covers
  // those sent during creation. It must come before the server starts, because OnClientMessage
  // posts to this window.
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (m_scenario.NamedChannel()) {
    const std::u16string strName =
        wqt_ipc::CIPCChannelThread::GenChannelName(kChannelPrefix, static_cast<uint32_t>(getpid()));
    m_pServer = std::make_unique<wqt_ipc::CIPCServer>(jvxwin::Utf16ToUtf8(strName), this);
    if (!m_pServer->Start()) {
      return false;
    }
  } else {
    m_transcript.Write("note", "launch", 0, "", "no named channel");
  }
  // Needs the window, as QueueLaunch may set a timer on it.
  if (!m_options.strLaunchUrl.empty()) {
    QueueLaunch(m_options.strLaunchUrl, false);
  }
  return true;
}

// Notes the URL first, so even one without a usable action leaves a line. Joins and starts are
// carried out here and their answers dropped; other actions wait in m_launches, and action 0 goes
// no further.
void CToviHost::QueueLaunch(const std::string& strUrl, bool bForwarded) {
  m_transcript.Write("in", "launch", 0, strUrl, "", bForwarded);
  CLaunch launch;
  launch.request = ParseLaunchRequest(ParseLaunchUrl(strUrl));
  launch.bForwarded = bForwarded;
  if (launch.request.nAction == kJoinRequest || launch.request.nAction == kStartMeetingRequest) {
    // A join or a start needs no plug-in to answer to: the client acts at once.
    const bool bJoin = launch.request.nAction == kJoinRequest;
    m_transcript.Write("note", "launch", 0,
                       bJoin ? launch.request.strMeetingNumber : launch.request.strLaunchType,
                       bJoin ? "join" : "start");
    if (!m_store.Load()) {
      m_transcript.Write("note", "launch", 0, m_store.Path(), "meeting store does not parse");
    }
    CRequestHandler(m_store, m_scenario).Handle(launch.request);
    return;
  }
  if (launch.request.nAction != 0) {
    m_launches.push_back(launch);
    // One timer serves the whole list, so only the first entry starts it. With more entries it is
    // already running, and TryLaunchRequests stops it when the list is emptied.
    if (m_launches.size() == 1) {
      SetTimer(m_hWnd, kLaunchTimer, kLaunchPollMs, nullptr);
    }
  }
}

int CToviHost::Run() {
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop on
  // both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

LRESULT CALLBACK CToviHost::WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CToviHost*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (self == nullptr) {
    return DefWindowProcW(hWnd, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_COPYDATA:
      return self->OnCopyData(reinterpret_cast<HWND>(wParam),
                              reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case kMsgIncoming: {
      // Takes over the object OnClientMessage allocated, so it is freed even if handling returns
      // early.
      std::unique_ptr<CIncoming> incoming(reinterpret_cast<CIncoming*>(lParam));
      self->OnIncoming(*incoming);
      return 0;
    }
    case kMsgDeliver:
      self->Deliver(static_cast<UINT_PTR>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kLaunchTimer) {
        self->TryLaunchRequests();
      } else {
        // SetTimer repeats until killed, but an answer goes out once. The timer is killed before
        // Deliver, whose send may take a while.
        KillTimer(hWnd, wParam);
        self->Deliver(static_cast<UINT_PTR>(wParam));
      }
      return 0;
    case WM_CLOSE:
      // DestroyWindow leads to WM_DESTROY below, which posts the quit message that ends Run.
      DestroyWindow(hWnd);
      return 0;
    case WM_DESTROY:
      self->m_hWnd = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hWnd, msg, wParam, lParam);
  }
}

LRESULT CToviHost::OnCopyData(HWND, const COPYDATASTRUCT* pCds) {
  if (pCds == nullptr) {
    return 1;
  }
  const std::string strText = CopyDataText(*pCds);
  // Compared at full width, before dwData is narrowed to a 32-bit action, so a hand-over never
  // reaches the request parser.
  if (pCds->dwData == kHandOverLaunch) {
    return OnHandOver(strText);
  }
  const uint32_t nAction = static_cast<uint32_t>(pCds->dwData);
  const CParsedRequest request = ParseRequest({nAction, strText, false, true});
  HandleRequest(Via::CopyData, request, nAction, strText, 0);
  return 0;
}

// The other start is blocked in its send until this returns, and the result tells it how to exit.
// Taken means the URL was accepted, not that a plug-in has been answered. A refused URL is left
// out of the transcript; only the sender's pid is noted.
LRESULT CToviHost::OnHandOver(const std::string& strUrl) {
  // Launch URLs carry the user's request and tokens: only another start of this very program
  // may hand one over.
  const DWORD nSender = jvxwin::CurrentMessageSenderPid();
  if (!IsOwnProgram(nSender)) {
    m_transcript.Write("note", "launch", 0, "",
                       "handed-over launch refused: pid " + std::to_string(nSender) +
                           " does not run this program");
    return kHandOverRefused;
  }
  QueueLaunch(strUrl, true);
  return kHandOverTaken;
}

void CToviHost::OnClientConnected(wqt_ipc::CIPCServer::ConnectionId nConnection, int32_t) {
  // Runs on the server's thread while TryLaunchRequests reads the value on the main thread. A
  // newer connection replaces the older one, and 0 stands for none yet.
  std::lock_guard<std::mutex> guard(m_connLock);
  m_nLastConnection = nConnection;
}

void CToviHost::OnClientMessage(wqt_ipc::CIPCServer::ConnectionId nConnection,
                                const Jvx::JvxMQ_Msg& msg) {
  // Type and payload are copied because msg is only borrowed for this call. Ownership passes to
  // the window with a successful post; if there is no window or the post fails, the copy is
  // deleted here.
  auto* incoming = new CIncoming{nConnection, msg.GetType(), msg.GetPayload()};
  if (m_hWnd == nullptr ||
      !PostMessageW(m_hWnd, kMsgIncoming, 0, reinterpret_cast<LPARAM>(incoming))) {
    delete incoming;
  }
}

// Rebuilds the message on the main thread and parses it by type. Other types are ignored, and a
// request that does not parse is noted but gets no answer.
void CToviHost::OnIncoming(const CIncoming& incoming) {
  const Jvx::JvxMQ_Msg msg(incoming.nType, incoming.strPayload);
  if (incoming.nType == CWQMBMessage_OutlookRequest::kMsgType) {
    CWQMBMessage_OutlookRequest request;
    if (!request.ParseMsg(&msg)) {
      m_transcript.Write("in", "ipc", 0, "", "request does not parse");
      return;
    }
    const CParsedRequest parsed =
        ParseRequest({request.GetIPCAction(), request.GetRequestInfo(), false});
    HandleRequest(Via::Ipc, parsed, request.GetIPCAction(), request.GetRequestInfo(),
                  incoming.nConnection);
  } else if (incoming.nType == CWQMBMessage_OutlookStartMeetingRequest::kMsgType) {
    CWQMBMessage_OutlookStartMeetingRequest request;
    if (!request.ParseMsg(&msg)) {
      m_transcript.Write("in", "ipc", 2, "", "start request does not parse");
      return;
    }
    // A start command has its own message type but shares action 2 with another request; the true
    // flag is what lets ParseRequest tell them apart.
    const CParsedRequest parsed = ParseRequest({2, request.GetRequestInfo(), true});
    HandleRequest(Via::Ipc, parsed, 2, request.GetRequestInfo(), incoming.nConnection);
  }
}

void CToviHost::HandleRequest(Via via,
                              const CParsedRequest& request,
                              uint32_t nWireAction,
                              const std::string& strText,
                              wqt_ipc::CIPCServer::ConnectionId nConnection) {
  m_transcript.WriteRequest(ViaName(via), nWireAction, request.nAction, strText);
  if (request.nAction == kJoinRequest) {
    m_transcript.Write("note", ViaName(via), 0, request.strMeetingNumber, "join");
  }
  // Read again for each request, so a changed scenario file takes effect without a restart.
  if (!m_scenario.Load(m_options.strScenarioPath)) {
    m_transcript.Write("note", ViaName(via), 0, m_options.strScenarioPath,
                       "scenario does not parse");
  }
  CFault fault = m_scenario.FaultFor(request.nAction);
  // nTimes 0 means no limit, and nothing is counted. With nTimes 2, the first two requests of this
  // action get the fault; the third raises the count to 3, which is over the limit, and is
  // answered normally.
  if (fault.nTimes != 0 && ++m_mapFaultsTaken[request.nAction] > fault.nTimes) {
    fault = CFault();
  }
  if (fault.bCrash) {
    // Noted before the exit, because _exit runs no destructors and drops whatever is still in
    // m_pending.
    m_transcript.Write("note", ViaName(via), request.nAction, "", "crash");
    _exit(kExitCrash);
  }
  if (!m_store.Load()) {
    m_transcript.Write("note", ViaName(via), request.nAction, m_store.Path(),
                       "meeting store does not parse");
  }
  CRequestHandler handler(m_store, m_scenario);
  for (const CClientAnswer& answer : handler.Handle(request)) {
    // The request has been handled by now, so only the answer is held back, not its effects.
    if (fault.bNeverAnswer) {
      m_transcript.Write("note", ViaName(via), answer.nAction, answer.strText, "withheld");
      continue;
    }
    CPending pending;
    pending.via = via;
    pending.nConnection = nConnection;
    pending.strSenderId = request.strSenderId;
    pending.answer = answer;
    if (!fault.strErrorText.empty()) {
      pending.answer.strText = fault.strErrorText;
    }
    pending.bForged = fault.bForgedSender;
    // Sends while the plug-in is still waiting in its own WM_COPYDATA, so the answer reaches it
    // before its send returns. The continue skips the delay, the forged answer and the repeat.
    if (fault.bInSend && via == Via::CopyData && !pending.bForged) {
      m_transcript.Write("note", ViaName(via), answer.nAction, "", "answered inside the send");
      DeliverByCopyData(pending);
      continue;
    }
    // The forged copy is queued without delay and ahead of the real answer. Posted messages keep
    // their order, so it is still first when nDelayMs is 0.
    if (!fault.strForgedFirst.empty() && !pending.bForged) {
      CPending forged = pending;
      forged.bForged = true;
      forged.answer.strText = fault.strForgedFirst;
      Schedule(forged, 0);
    }
    Schedule(pending, fault.nDelayMs);
    if (fault.bTwice) {
      // A second entry with its own id, since Deliver removes an entry when it uses it.
      Schedule(pending, fault.nDelayMs);
    }
  }
}

void CToviHost::Schedule(const CPending& pending, uint32_t nDelayMs) {
  // The same number is the map key, the wParam of kMsgDeliver and the timer id, so either message
  // leads Deliver to the entry.
  const UINT_PTR nId = m_nNextId++;
  m_pending[nId] = pending;
  // Answers go out after the request's own send has returned, as the real client's do.
  if (nDelayMs == 0) {
    PostMessageW(m_hWnd, kMsgDeliver, nId, 0);
  } else {
    SetTimer(m_hWnd, nId, nDelayMs, nullptr);
  }
}

void CToviHost::Deliver(UINT_PTR nId) {
  const auto it = m_pending.find(nId);
  if (it == m_pending.end()) {
    return;
  }
  // Copied and erased before sending: while SendMessageW waits, another WM_COPYDATA may enter this
  // window and add to m_pending. An id that comes twice finds nothing and is ignored.
  const CPending pending = it->second;
  m_pending.erase(it);
  // Checked before the route, so a forged answer goes out through the helper even when the request
  // came by IPC.
  if (pending.bForged) {
    DeliverForged(pending);
    return;
  }
  if (pending.via == Via::Ipc) {
    CWQMBMessage_OutlookResponse response;
    response.SetIPCAction(pending.answer.nAction);
    response.SetResponseInfo(pending.answer.strText);
    const bool bSent = m_pServer && m_pServer->Send(pending.nConnection, response.MakeMsg());
    m_transcript.Write("out", "ipc", pending.answer.nAction, pending.answer.strText,
                       bSent ? "" : "connection gone", pending.bForwarded);
    return;
  }
  DeliverByCopyData(pending);
}

bool CToviHost::DeliverByCopyData(const CPending& pending) {
  HWND hTarget = jvxwin::HandleFromDecimal(pending.strSenderId);
  // The window named in the request comes first. If it is missing or gone, the plug-in's window
  // class is searched instead, which is also how launch answers, having no sender id, find their
  // target.
  if (hTarget == nullptr || !IsWindow(hTarget)) {
    hTarget = FindWindowW(kPluginClass, nullptr);
  }
  if (hTarget == nullptr) {
    m_transcript.Write("out", "copydata", pending.answer.nAction, pending.answer.strText,
                       "no plug-in window", pending.bForwarded);
    return false;
  }
  std::string strBytes = pending.answer.strText;
  // The final NUL is counted in cbData. The buffer has to live only until SendMessageW returns,
  // which is after the plug-in has handled the message.
  strBytes.push_back('\0');
  COPYDATASTRUCT cds{pending.answer.nAction, static_cast<DWORD>(strBytes.size()), strBytes.data()};
  const LRESULT r = SendMessageW(hTarget, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd),
                                 reinterpret_cast<LPARAM>(&cds));
  m_transcript.Write("out", "copydata", pending.answer.nAction, pending.answer.strText,
                     "result " + std::to_string(r), pending.bForwarded);
  return true;
}

bool CToviHost::DeliverForged(const CPending& pending) {
  // The answer comes from another program: a copy of this one that carries no signature.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = jvxwin::PrefixPath("meetingclient/forger", true);
  const fs::path program = dir / "Helper.exe";
  // The copy is made once and used again by later forged answers.
  if (!fs::exists(program, ec)) {
    fs::copy_file("/proc/self/exe", program, fs::copy_options::overwrite_existing, ec);
    fs::permissions(program, fs::perms::owner_all, ec);
  }
  HWND hTarget = jvxwin::HandleFromDecimal(pending.strSenderId);
  if (hTarget == nullptr || !IsWindow(hTarget)) {
    hTarget = FindWindowW(kPluginClass, nullptr);
  }
  // The argument is window:action:text. Hex keeps quotes, blanks and colons in the text from
  // breaking the command line or the fields; "OK" travels as 4f4b.
  const std::u16string strCommand = u"\"" + jvxwin::Utf8ToUtf16(program.string()) +
                                    u"\" --forge-answer=" +
                                    jvxwin::Utf8ToUtf16(jvxwin::HandleToDecimal(hTarget) + ":" +
                                                        std::to_string(pending.answer.nAction) +
                                                        ":" + ToHex(pending.answer.strText));
  // CreateProcessW may write to its command line, so it gets a mutable buffer ending in NUL.
  std::vector<char16_t> buffer(strCommand.begin(), strCommand.end());
  buffer.push_back(u'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL bStarted = CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                       nullptr, &si, &pi);
  m_transcript.Write("out", "forged", pending.answer.nAction, pending.answer.strText,
                     bStarted ? "sent by another program" : "helper did not start");
  if (bStarted) {
    // Waiting keeps the real answer, queued behind this one, from overtaking it. After 10 seconds
    // the client goes on without the helper.
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  return bStarted != FALSE;
}

// Runs on each tick of the launch timer. Tries are counted before the search for a plug-in, so a
// request is given up on tick 601, about 30 s after the timer began if it was the first in the
// list.
void CToviHost::TryLaunchRequests() {
  // Each request waits its own time for a plug-in; the ones that waited too long are given up.
  for (auto it = m_launches.begin(); it != m_launches.end();) {
    if (++it->nTries > kLaunchPollLimit) {
      m_transcript.Write("note", "launch", it->request.nAction, "", "no plug-in came",
                         it->bForwarded);
      it = m_launches.erase(it);
    } else {
      ++it;
    }
  }
  if (m_launches.empty()) {
    KillTimer(m_hWnd, kLaunchTimer);
    return;
  }
  wqt_ipc::CIPCServer::ConnectionId nConnection = 0;
  {
    // Held only for the copy, so the server's thread is not kept waiting during the work below.
    std::lock_guard<std::mutex> guard(m_connLock);
    nConnection = m_nLastConnection;
  }
  const bool bWindow = FindWindowW(kPluginClass, nullptr) != nullptr;
  if (!bWindow && nConnection == 0) {
    return;
  }
  // The timer is stopped and the list emptied together: QueueLaunch starts a timer only when its
  // entry is the first, so a later launch sets up polling afresh.
  KillTimer(m_hWnd, kLaunchTimer);
  std::vector<CLaunch> launches;
  launches.swap(m_launches);
  if (!m_store.Load()) {
    m_transcript.Write("note", "launch", 0, m_store.Path(), "meeting store does not parse");
  }
  CRequestHandler handler(m_store, m_scenario);
  for (const CLaunch& launch : launches) {
    for (const CClientAnswer& answer : handler.Handle(launch.request)) {
      CPending pending;
      // A connection is preferred to the window, and the choice holds for the whole batch. No
      // scenario fault is looked up here.
      pending.via = nConnection != 0 ? Via::Ipc : Via::CopyData;
      pending.nConnection = nConnection;
      pending.answer = answer;
      pending.bForwarded = launch.bForwarded;
      Schedule(pending, 0);
    }
  }
}

}  // namespace toviclient
