/*
 * Hands the plug-in's requests to the Tovi client: over the message channel when a client window
 * is present, otherwise, for most kinds, by starting the client. The send functions share
 * Prologue, which flushes older waiting requests and resets the helper's parameter list, so a
 * request sets its own parameters after it. Schedule and profile requests that cannot go out yet
 * wait in the helper's queue under a ticket, and FlushWaitingRequests delivers them or marks them
 * lost. The second half reads the installed client's version and turns it into a word of
 * capability bits. Results are plain numbers, 0 for success and 2 for a missing client binary.
 */
#include "common/ClientRequests.h"

#include <atomic>

#include <win/nls.h>
#include <win/utf.h>
#include <windows.h>

#include "common/AutoFunTrace.h"
#include "common/NextToken.h"
#include "common/PluginImpHelper.h"
#include "common/WLog.h"
#include "common/WinMsgChannel.h"

namespace {

constexpr char kNoChannel[] = "IPC Channel is not Ready! Cannot communicate with Client!";

// A null pointer becomes an empty string, so callers need no check of their own.
std::string Utf8(const char16_t* sz) {
  return sz != nullptr ? jvxwin::Utf16ToUtf8(sz) : std::string();
}

std::string Utf8(const Jvx::CStringT<char16_t>& s) {
  return jvxwin::Utf16ToUtf8(std::u16string_view(s.c_str(), s.GetLength()));
}

// What the last sender queued: read once by TakeQueuedRequestTicket.
uint64_t g_nQueuedTicket = 0;

// Prologue of every request: no ticket yet, the waiting requests go first (so none is
// overtaken), a clean parameter list and an installed client.
bool Prologue(CPluginImpHelper* pHelper, int nChannel) {
  // Cleared first, so that a request which queues nothing leaves 0 behind for
  // TakeQueuedRequestTicket instead of the ticket of an earlier request.
  g_nQueuedTicket = 0;
  FlushWaitingRequests(nChannel);
  // Has to follow the flush, which fills the same parameter list with the words of the requests it
  // sends.
  pHelper->ResetParams();
  // False makes the callers return 2 before they touch the channel or start anything.
  return pHelper->HasToviBinary(0);
}

// "sender id" and, when there is a text, ";" and the text.
std::string RequestText(const std::string& strText) {
  // With a sender id of 77, the text "abc" gives "77;abc" and an empty text gives just "77". The
  // id is "0" while there is no channel object.
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  std::string strOut = pChannel != nullptr ? pChannel->GetSenderId() : std::string("0");
  if (!strText.empty()) {
    strOut += ";" + strText;
  }
  return strOut;
}

// Delivers a request as one text made by RequestText. Channel 1 sends it as UTF-8 copy data with
// nAction as the message number, channel 2 as UTF-16 through the agent, whose own result is
// returned. nOtherChannel is what the caller wants back for a channel outside 1 to 3: 999 for
// getpac, 5 for the invite and list requests.
uint32_t SendWithSenderId(int nChannel,
                          const std::string& strText,
                          uint32_t nAction,
                          uint32_t nOtherChannel) {
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  const std::string strRequest = RequestText(strText);
  switch (nChannel) {
    case 1:
      if (pChannel != nullptr) {
        // The size counts the terminating null, so the receiver gets a complete C string.
        pChannel->SendCopyData(nAction, strRequest.c_str(),
                               static_cast<DWORD>(strRequest.size() + 1));
      }
      return 0;
    case 2: {
      CQVOutlookPluginIPCAgent* pAgent = pChannel != nullptr ? pChannel->GetIPCAgent() : nullptr;
      return pAgent != nullptr ? pAgent->SendOutlookRequestMessage(jvxwin::Utf8ToUtf16(strRequest),
                                                                   static_cast<int>(nAction))
                               : 999;
    }
    case 3:
      CONSOLE_LOG(0) << kNoChannel;
      return 999;
    default:
      return nOtherChannel;
  }
}

// Starts the client for a request that carries a payload: the payload stays off the command line
// and goes over the channel once the client is up.
uint32_t LaunchForPending(CPluginImpHelper* pHelper,
                          const CPendingClientRequest& request,
                          const char* szActionWord,
                          bool bSignatureGives8) {
  // Drops the "uname" that SendCommandRequest has already set; without this reset the payload
  // would still be in the list at the launch.
  pHelper->ResetParams();
  pHelper->SetParam("action", szActionWord);
  const int nResult = pHelper->LaunchRXApp(0, std::string());
  // Queued after a successful start only, so a failed launch leaves neither a ticket nor a waiting
  // request.
  if (nResult == 0) {
    g_nQueuedTicket = pHelper->QueueWaitingRequest(request);
    return 0;
  }
  if (nResult == 2) {
    return 4;
  }
  if (nResult == 3) {
    return kClientCannotRun;
  }
  // The same launch result gives two answers: 4 becomes 8 for a profile request, which passes
  // true, and 999 for a schedule request.
  if (nResult == 4 && bSignatureGives8) {
    return 8;
  }
  return 999;
}

// Starts the client with whatever the caller has put in the parameter list and queues nothing.
// Launch results are translated as in LaunchForPending: 2 to 4, 3 to kClientCannotRun, 4 to 8 or
// 999 depending on the flag, and other failures to 999.
uint32_t LaunchPlain(CPluginImpHelper* pHelper, bool bSignatureGives8) {
  const int nResult = pHelper->LaunchRXApp(0, std::string());
  if (nResult == 0) {
    return 0;
  }
  if (nResult == 2) {
    return 4;
  }
  if (nResult == 3) {
    return kClientCannotRun;
  }
  return nResult == 4 && bSignatureGives8 ? 8 : 999;
}

// Just the value 4 means a share; any other call type counts as video.
const char* LaunchTypeOf(int nCallType) {
  return nCallType == 4 ? "groupShare" : "groupVideo";
}

// Sends a running client the full start command. The text goes out without the sender id that
// RequestText puts in front of other requests, and it is built here rather than taken from the
// helper's parameters.
uint32_t SendStartCommand(int nCallType, int nChannel) {
  const std::string strText =
      std::string(
          "Tovi --cid= --conf.no= --kc= --pwd= --pk= --tk= --browser= --sid=fakedsid "
          "--stype= --token= --uid= --uname= --rtoken=  --from=winOutlookPlugin "
          "--launchtype=") +
      LaunchTypeOf(nCallType);
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  switch (nChannel) {
    case 1:
      if (pChannel != nullptr) {
        pChannel->SendCopyData(2, strText.c_str(), static_cast<DWORD>(strText.size() + 1));
      }
      return 0;
    case 2: {
      CQVOutlookPluginIPCAgent* pAgent = pChannel != nullptr ? pChannel->GetIPCAgent() : nullptr;
      return pAgent != nullptr
                 ? pAgent->SendStartMeetingRequestMessage(jvxwin::Utf8ToUtf16(strText))
                 : 999;
    }
    case 3:
      CONSOLE_LOG(0) << kNoChannel;
      return 999;
    default:
      return 999;
  }
}

// Schedule (kind 0) and profile (kind 1) share everything but their words and action.
uint32_t SendCommandRequest(int nKind, const char16_t* szText, int nChannel, int nAction) {
  // Checks the text by setting it as "uname", then picks one of three ways: send now, wait behind
  // older requests, or start the client and wait for it. A return of 0 can therefore mean queued
  // as well as sent; TakeQueuedRequestTicket tells the two apart.
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  if (!Prologue(pHelper, nChannel)) {
    return 2;
  }
  const char* szWord = nKind == 0 ? "schedule" : "profile";
  pHelper->SetParam("action", szWord);
  // A null text is allowed and skips both checks. A text that is given must end up as "uname",
  // otherwise the call stops with 998.
  if (szText != nullptr) {
    const std::string strUtf8 = Utf8(szText);
    if (!strUtf8.empty() && !pHelper->SetParam("uname", strUtf8.c_str())) {
      return 999;  // too long to be carried whole
    }
    if (!pHelper->HasUnameParam()) {
      return 998;
    }
  }
  // A profile request goes out as action 6 whatever nAction says; a schedule request keeps the
  // caller's number.
  const int nSendAction = nKind == 0 ? nAction : 6;
  CPendingClientRequest pending;
  pending.nKind = nKind;
  pending.nAction = static_cast<uint32_t>(nSendAction);
  // The request owns a copy of the text, since it may be sent long after the caller's buffer is
  // gone.
  pending.strText = szText != nullptr ? std::u16string(szText) : std::u16string();
  if (IsToviClientWindowPresent()) {
    // Requests still waiting for this client's channel keep their place before this one.
    if (pHelper->HasWaitingRequests()) {
      // Prologue has just tried to flush, so what still waits could not go yet, for instance
      // because nChannel is neither 1 nor 2 or because a send failed.
      g_nQueuedTicket = pHelper->QueueWaitingRequest(pending);
      return 0;
    }
    return pHelper->SendToRunningClient(std::string(), nChannel, nSendAction) ? 0 : 999;
  }
  return LaunchForPending(pHelper, pending, szWord, nKind == 1);
}

}  // namespace

uint32_t SendScheduleRequestToClient(const char16_t* szText, int nChannel, int nAction) {
  return SendCommandRequest(0, szText, nChannel, nAction);
}

uint32_t SendProfileRequestToClient(const char16_t* szText, int nChannel) {
  return SendCommandRequest(1, szText, nChannel, 6);
}

// Carries no payload, so with no client window the launch with the "action" parameter is the whole
// request and nothing is queued to follow it.
uint32_t SendGetPacRequestToClient(int nChannel) {
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  if (!Prologue(pHelper, nChannel)) {
    return 2;
  }
  pHelper->SetParam("action", "getpac");
  if (!IsToviClientWindowPresent()) {
    return LaunchPlain(pHelper, false);
  }
  return SendWithSenderId(nChannel, std::string(), 9, 999);
}

// Does not start the client: without a client window the answer is 5, the same value an unknown
// channel gives.
uint32_t SendInviteRequestToClient(int nChannel) {
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  if (!Prologue(pHelper, nChannel)) {
    return 2;
  }
  if (!IsToviClientWindowPresent()) {
    return 5;
  }
  return SendWithSenderId(nChannel, std::string(), 8, 5);
}

uint32_t JoinMeetingWithClient(const char* szMeetingNumber, int nChannel) {
  CAutoFunTrace trace(u"JoinMeetingWithClient");
  // Tested before Prologue, so a call without a number leaves the waiting requests and the
  // parameter list as they were.
  if (szMeetingNumber == nullptr || *szMeetingNumber == 0) {
    return 1;
  }
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  if (!Prologue(pHelper, nChannel)) {
    return 2;
  }
  pHelper->SetParam("action", "join");
  if (!pHelper->SetParam("confno", szMeetingNumber)) {
    return 999;  // too long to be carried whole
  }
  if (IsToviClientWindowPresent()) {
    return pHelper->SendToRunningClient(std::string(), nChannel, 1) ? 0 : 999;
  }
  return LaunchPlain(pHelper, false);
}

namespace {

// Common path of the requests whose text goes out behind the sender id. Like the invite request it
// needs a running client and answers 5 when there is none.
uint32_t SendListRequest(int nChannel, const Jvx::CStringT<char16_t>& strText, uint32_t nAction) {
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  if (!Prologue(pHelper, nChannel)) {
    return 2;
  }
  if (!IsToviClientWindowPresent()) {
    return 5;
  }
  const std::string strUtf8 = Utf8(strText);
  // This text bypasses SetParam, so its length is checked here. The limit counts UTF-8 bytes, not
  // characters: an "é" takes two of them.
  if (strUtf8.size() > CPluginImpHelper::kMaxValueBytes) {
    return 999;
  }
  return SendWithSenderId(nChannel, strUtf8, nAction, 5);
}

}  // namespace

uint32_t SendScheduleForListRequestToClient(int nChannel, Jvx::CStringT<char16_t> strList) {
  Jvx::CStringT<char16_t> strCopy(strList);
  // Done before the length check in SendListRequest, so the added language code counts towards the
  // limit.
  AppendWebLanguageCode(strCopy);
  return SendListRequest(nChannel, strCopy, 11);
}

// The text goes out as given, with no language code added.
uint32_t SendBossSettingRequestToClient(int nChannel, Jvx::CStringT<char16_t> strText) {
  return SendListRequest(nChannel, strText, 13);
}

uint32_t SendWebServiceRequestToClient(int nChannel, Jvx::CStringT<char16_t> strText) {
  return SendListRequest(nChannel, strText, 16);
}

// The parameters set here serve the launch; a running client gets the text that SendStartCommand
// builds for itself.
uint32_t StartMeetingWithClient(int nCallType, int nChannel) {
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  if (!Prologue(pHelper, nChannel)) {
    return 2;
  }
  pHelper->SetParam("action", "start");
  pHelper->SetParam("sid", "fakedsid");
  pHelper->SetParam("launchtype", LaunchTypeOf(nCallType));
  pHelper->SetParam("from", "winOutlookPlugin");
  if (IsToviClientWindowPresent()) {
    return SendStartCommand(nCallType, nChannel);
  }
  return LaunchPlain(pHelper, true);
}

// Gives the ticket of the last request if it was queued, and 0 if it was not or if the ticket has
// been taken already. The value is what WithdrawQueuedRequest expects.
uint64_t TakeQueuedRequestTicket() {
  CAutoFunTrace trace(u"TakeQueuedRequestTicket");
  const uint64_t nTicket = g_nQueuedTicket;
  g_nQueuedTicket = 0;
  return nTicket;
}

bool WithdrawQueuedRequest(uint64_t nTicket) {
  CAutoFunTrace trace(u"WithdrawQueuedRequest");
  // 0 stands for "nothing queued" and is turned down without asking the helper.
  return nTicket != 0 && GetPluginImpHelper()->WithdrawWaitingRequest(nTicket);
}

namespace {

// Removes the requests that have waited longer than kMaxClientStartWaitMs and marks them lost. One
// that has waited exactly that long still stays.
void DropExpiredRequests(std::deque<CPendingClientRequest>& queue) {
  const ULONGLONG nNow = WaitingRequestNow();
  for (auto it = queue.begin(); it != queue.end();) {
    const ULONGLONG nWaited = nNow - it->nQueuedAt;
    if (nWaited <= kMaxClientStartWaitMs) {
      ++it;
      continue;
    }
    CONSOLE_LOG(0) << u"FlushWaitingRequests dropped request " << it->nTicket << u" (action "
                   << it->nAction << u"): the client did not come up within "
                   << kMaxClientStartWaitMs << u" ms";
    // Has to come before the erase, which invalidates the iterator the ticket is read from.
    GetPluginImpHelper()->MarkRequestLost(it->nTicket);
    it = queue.erase(it);
  }
}

// True while FlushWaitingRequests works through the queue. Both it and ExpireWaitingRequests
// return at once when it is set, so a nested call cannot change the queue under the running pass.
bool g_bFlushing = false;

}  // namespace

// Gives up requests on two grounds: their time has run out, or the clients started for them have
// ended without a window. Once the queue is empty the started clients need no more watching and
// are forgotten.
void ExpireWaitingRequests() {
  CAutoFunTrace trace(u"ExpireWaitingRequests");
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  if (g_bFlushing) {
    return;
  }
  std::deque<CPendingClientRequest>& queue = pHelper->WaitingRequests();
  DropExpiredRequests(queue);
  DWORD dwExitCode = 0;
  // A client window may be present although the started process has ended. The requests can still
  // be delivered then, so they are kept.
  if (!queue.empty() && pHelper->StartedClientsEnded(&dwExitCode) && !IsToviClientWindowPresent()) {
    for (const CPendingClientRequest& request : queue) {
      CONSOLE_LOG(0) << u"ExpireWaitingRequests dropped request " << request.nTicket << u" (action "
                     << request.nAction
                     << u"): the started client ended before its window came, exit code "
                     << dwExitCode;
      pHelper->MarkRequestLost(request.nTicket);
    }
    queue.clear();
  }
  if (queue.empty()) {
    pHelper->ForgetStartedClients();
  }
}

// Sends the waiting requests oldest first until the queue is empty, the client window is gone or a
// send fails. With a channel other than 1 or 2 it expires old requests but sends nothing.
void FlushWaitingRequests(int nChannel) {
  CAutoFunTrace trace(u"FlushWaitingRequests");
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  // A send dispatches incoming messages while it waits; they must not start a second pass.
  if (g_bFlushing || !pHelper->HasWaitingRequests()) {
    return;
  }
  // Must run before the flag below is raised, because ExpireWaitingRequests does nothing while it
  // is set.
  ExpireWaitingRequests();
  g_bFlushing = true;
  std::deque<CPendingClientRequest>& queue = pHelper->WaitingRequests();
  bool bSent = false;
  // The window is looked for again before every send, as the client may close between two
  // requests.
  while (!queue.empty() && (nChannel == 1 || nChannel == 2) && IsToviClientWindowPresent()) {
    // Taken out of the queue before the send: messages dispatched meanwhile may alter the queue,
    // and this request must neither dangle nor be found there a second time.
    const CPendingClientRequest request = std::move(queue.front());
    queue.pop_front();
    bSent = true;
    pHelper->ResetParams();
    pHelper->SetParam("action", request.nKind == 0 ? "schedule" : "profile");
    const std::string strUtf8 = jvxwin::Utf16ToUtf8(request.strText);
    if (!strUtf8.empty()) {
      // The result needs no check for what SendCommandRequest queued, since that text was accepted
      // by the same call before it was queued.
      pHelper->SetParam("uname", strUtf8.c_str());
    }
    if (!pHelper->SendToRunningClient(std::string(), nChannel, static_cast<int>(request.nAction))) {
      CONSOLE_LOG(0) << u"FlushWaitingRequests the started client did not take request "
                     << request.nTicket << u" (action " << request.nAction << u")";
      // The failed request is already off the queue, so it is reported lost rather than tried
      // again. The ones behind it stay for a later flush.
      pHelper->MarkRequestLost(request.nTicket);
      break;
    }
    CONSOLE_LOG(2) << u"FlushWaitingRequests sent request " << request.nTicket << u" (action "
                   << request.nAction << u") over channel " << nChannel;
  }
  // The parameters of the last sent request must not leak into the next one. If nothing was sent,
  // the list is left alone.
  if (bSent) {
    pHelper->ResetParams();
  }
  g_bFlushing = false;
}

// The leading :: picks the free function; without it the name would mean this member, which takes
// no channel.
void CWinMsgChannel::FlushWaitingRequests() {
  CAutoFunTrace trace(u"CWinMsgChannel::FlushWaitingRequests");
  ::FlushWaitingRequests(GetChannelType());
}

// Can be called again: an existing channel just gets the new sink, and is initialised anew if it
// has neither agent nor window, the state taken here as terminated. 999 means the channel object
// could not be allocated.
uint32_t InitIPCChannel(IToviOutlookPluginIPCSink* pSink, HINSTANCE hInstance) {
  if (CWinMsgChannel* pChannel = GetWinMsgChannel()) {
    pChannel->SetSink(pSink);
    if (pChannel->GetIPCAgent() == nullptr && pChannel->GetMsgWindow() == nullptr) {
      pChannel->Init(pSink, hInstance);  // terminated: a second service connects as the first did
    }
    return 0;
  }
  CWinMsgChannel* pChannel = new (std::nothrow) CWinMsgChannel();
  if (pChannel == nullptr) {
    return 999;
  }
  pChannel->Init(pSink, hInstance);
  return 0;
}

// Shuts the channel down but does not delete the object, so a later InitIPCChannel can find it and
// start it again. Without a channel object it returns 999 and leaves the queue alone.
uint32_t TermIPCChannel() {
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  if (pChannel == nullptr) {
    return 999;
  }
  // Whoever queued the waiting requests is going with the channel: none of them is sent later.
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  if (pHelper->HasWaitingRequests()) {
    CONSOLE_LOG(2) << u"TermIPCChannel drops " << pHelper->WaitingRequests().size()
                   << u" waiting request(s)";
    pHelper->ClearWaitingRequests();
  }
  pChannel->Uninit();
  return 0;
}

// The output is set to false before anything else, so it is valid even when the result is 2. The
// pointer must not be null.
uint32_t IsToviClientLaunched(bool* pbLaunched) {
  *pbLaunched = false;
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  pHelper->ResetParams();
  if (!pHelper->HasToviBinary(0)) {
    return 2;
  }
  *pbLaunched = IsToviClientWindowPresent();
  return 0;
}

bool IsToviClientTooOld() {
  return false;
}

// Takes the version of kVideoApp.dll in the install folder as the client's version. A result of 0
// says that the folder was found; the outcome of the version read itself is not reported, and both
// callers below preset the four values they pass in.
uint32_t GetClientVersion(uint16_t* pMajor,
                          uint16_t* pMinor,
                          uint16_t* pBuild,
                          uint16_t* pRevision) {
  CPluginImpHelper* pHelper = GetPluginImpHelper();
  pHelper->ResetParams();
  if (!pHelper->HasToviBinary(0)) {
    return 2;
  }
  std::u16string strFolder;
  if (!pHelper->GetInstallPath(0, strFolder, false)) {
    return 999;
  }
  CPluginImpHelper::GetFileVersion(strFolder + u"\\kVideoApp.dll", pMajor, pMinor, pBuild,
                                   pRevision);
  return 0;
}

// Generation 2 starts at version 3.5: 3.4 gives 1, while 3.5 and 4.0 give 2. A missing binary
// stores 0 and returns 2; any other failure leaves the output untouched.
uint32_t GetClientGeneration(int* pGeneration) {
  if (!GetPluginImpHelper()->HasToviBinary(0)) {
    *pGeneration = 0;
    return 2;
  }
  uint16_t v[4] = {3, 5, 0, 0};
  const uint32_t nResult = GetClientVersion(&v[0], &v[1], &v[2], &v[3]);
  if (nResult != 0) {
    return nResult;
  }
  *pGeneration = (v[0] > 3 || (v[0] == 3 && v[1] >= 5)) ? 2 : 1;
  return 0;
}

namespace {

// The lowest client version that has the capability of bit nBit. The fourth part of a version
// takes no part in the comparison.
struct CMinimum {
  int nBit;
  uint32_t nMajor;
  uint32_t nMinor;
  int32_t nBuild;  // -1: the build is not looked at
};

// Each bit may have one row, as IsSupported decides on the first match, and must be below 64 to
// fit the capability word.
const CMinimum kMinima[] = {
    {6, 3, 5, 16146},  {7, 3, 5, 22742},  {8, 3, 5, 22742},  {9, 3, 6, 17038},  {11, 4, 0, 24613},
    {12, 4, 0, 39248}, {13, 4, 0, 39248}, {14, 4, 1, 12158}, {15, 4, 2, 38900}, {16, 4, 3, 41374},
    {17, 4, 3, 39696}, {18, 4, 4, 1},     {19, 4, 5, 1},     {20, 4, 6, 1},     {21, 4, 6, 13990},
    {22, 4, 6, 15592}, {24, 4, 6, 20350}, {25, 5, 0, 22415}, {26, 5, 2, 28995}, {27, 5, 3, 44433},
    {28, 5, 5, 1},     {29, 5, 6, 1},     {30, 5, 7, -1},    {31, 5, 7, -1},    {32, 5, 8, 3},
    {33, 5, 8, 6},     {34, 5, 9, -1},    {35, 5, 10, -1},   {36, 5, 12, -1},   {37, 5, 13, -1},
    {38, 5, 14, -1},   {39, 6, 3, -1},    {41, 6, 4, 5},     {42, 6, 4, 5},     {43, 6, 4, 5},
    {44, 6, 4, 5},     {45, 6, 5, 5},     {46, 7, 2, -1},    {47, 7, 2, -1},    {48, 7, 2, -1},
};

}  // namespace

// Compares major, then minor, then build, and the first part that differs decides. Bit 21 needs
// 4.6.13990: version 4.7.0 passes on its minor, 4.6.14000 on its build, and 4.5.60000 fails
// because 5 is below 6.
bool ClientCapabilities::IsSupported(int nBit) const {
  for (const CMinimum& m : kMinima) {
    if (m.nBit != nBit) {
      continue;
    }
    if (m_nVersion[0] != m.nMajor) {
      return m_nVersion[0] > m.nMajor;
    }
    if (m_nVersion[1] != m.nMinor) {
      return m_nVersion[1] > m.nMinor;
    }
    // The sign is tested before the cast, since -1 as an unsigned number would be a minimum no
    // real build reaches.
    return m.nBuild < 0 || m_nVersion[2] >= static_cast<uint32_t>(m.nBuild);
  }
  return false;
}

namespace {
// Set by tests of the capability tables only.
std::atomic<bool> g_bCapabilitiesOverridden{false};
std::atomic<uint64_t> g_nCapabilitiesOverride{0};
}  // namespace

// A null pointer ends the override. The word is stored before the flag, so a reader that sees the
// flag newly raised also finds the new word.
void SetClientCapabilitiesOverride(const uint64_t* pWord) {
  g_nCapabilitiesOverride = pWord ? *pWord : 0;
  g_bCapabilitiesOverridden = pWord != nullptr;
}

// Builds the word in two steps: the generation gives the base bits, then the version adds the bit
// of each row in kMinima that it satisfies. If the second version read fails, the base bits stay
// and the error is returned.
uint32_t ClientCapabilities::Detect() {
  if (g_bCapabilitiesOverridden) {
    m_nWord = g_nCapabilitiesOverride;
    return 0;
  }
  int nGeneration = 0;
  const uint32_t nGen = GetClientGeneration(&nGeneration);
  if (nGen == 2) {
    m_nWord = 0;
    return 2;
  }
  if (nGen == 0 && nGeneration == 1) {
    m_nWord |= 0x1;
  } else if (nGen == 0 && nGeneration == 2) {
    // 0x23 sets bits 0, 1 and 5, none of which has a row in kMinima; generation 1 gets bit 0
    // alone.
    m_nWord |= 0x23;
  }
  uint16_t v[4] = {0, 0, 0, 0};
  const uint32_t nResult = GetClientVersion(&v[0], &v[1], &v[2], &v[3]);
  if (nResult != 0) {
    return nResult;
  }
  // IsSupported compares against m_nVersion, so this has to be filled before the loop below.
  for (int i = 0; i < 4; ++i) {
    m_nVersion[i] = v[i];
  }
  for (const CMinimum& m : kMinima) {
    if (IsSupported(m.nBit)) {
      // The 64-bit one is needed because the bits go up to 48; shifting a plain int that far is
      // undefined.
      m_nWord |= uint64_t{1} << m.nBit;
    }
  }
  return 0;
}

// Reports 0 even when Detect fails. Detect clears the word when the client binary is missing, so
// callers see that case as missing capabilities, not as an error.
uint32_t GetClientCapabilities(uint64_t* pCaps) {
  ClientCapabilities caps;
  caps.Detect();
  *pCaps = caps.Word();
  return 0;
}

// Bit 29, which by kMinima needs 5.6.1: a 5.6.0 client does not have it, any 5.7 does.
bool ClientSupportsScheduleDataCenter() {
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  return (nCaps >> 29) & 1;
}

// Bit 30, present from 5.7 on whatever the build.
bool ClientSupportsScheduleForList() {
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  return (nCaps >> 30) & 1;
}

bool ClientSupportsCapability31() {
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  return (nCaps >> 31) & 1;
}

// The low ten bits of a LANGID are the primary language, the rest the regional variant. French
// (Canada), 0x0C0C, is masked to 0x0C and gives "fr". Chinese is matched by its full id: 0x0804
// gives "zh-CN", while 0x0404 has no case of its own and falls through to "en".
Jvx::CStringT<char16_t> WebLanguageCodeOf(LANGID nLang) {
  if (nLang == 0x0804) {
    return Jvx::CStringT<char16_t>(u"zh-CN");
  }
  switch (nLang & 0x3FF) {
    case 0x0C:
      return Jvx::CStringT<char16_t>(u"fr");
    case 0x07:
      return Jvx::CStringT<char16_t>(u"de");
    case 0x0A:
      return Jvx::CStringT<char16_t>(u"es");
    case 0x11:
      return Jvx::CStringT<char16_t>(u"ja");
    case 0x16:
      return Jvx::CStringT<char16_t>(u"pt-pt");
    case 0x19:
      return Jvx::CStringT<char16_t>(u"Ru");
    case 0x12:
      return Jvx::CStringT<char16_t>(u"ko-KO");
    case 0x2A:
      return Jvx::CStringT<char16_t>(u"Vi");
    case 0x10:
      return Jvx::CStringT<char16_t>(u"It");
    case 0x15:
      return Jvx::CStringT<char16_t>(u"pl-PL");
    case 0x1F:
      return Jvx::CStringT<char16_t>(u"tr-TR");
    case 0x21:
      return Jvx::CStringT<char16_t>(u"id");
    case 0x13:
      return Jvx::CStringT<char16_t>(u"nl");
    case 0x1D:
      return Jvx::CStringT<char16_t>(u"sv");
    default:
      return Jvx::CStringT<char16_t>(u"en");
  }
}

Jvx::CStringT<char16_t> GetWebLanguageCode() {
  return WebLanguageCodeOf(GetUserDefaultUILanguage());
}

// Adds ";" and the language code when one of the comma-separated entries is ScheduleDataCenter.
// With a French interface "A, scheduledatacenter" becomes "A, scheduledatacenter;fr", and a list
// without that entry stays as it is.
void AppendWebLanguageCode(Jvx::CStringT<char16_t>& strList) {
  if (strList.IsEmpty()) {
    return;
  }
  const std::u16string strText(strList.c_str(), strList.GetLength());
  bool bDataCenter = false;
  size_t nStart = 0;
  while (nStart < strText.size()) {
    size_t nEnd = strText.find(u',', nStart);
    if (nEnd == std::u16string::npos) {
      nEnd = strText.size();
    }
    Jvx::CStringT<char16_t> strPiece(strText.substr(nStart, nEnd - nStart).c_str());
    // Blanks around the commas are dropped so that they do not spoil the comparison, which also
    // ignores case.
    strPiece.Trim();
    if (!strPiece.IsEmpty() && strPiece.CompareNoCase(u"ScheduleDataCenter") == 0) {
      bDataCenter = true;
    }
    // Steps over the comma. After the last entry this lies beyond the end of the text, which ends
    // the loop.
    nStart = nEnd + 1;
  }
  const Jvx::CStringT<char16_t> strCode = GetWebLanguageCode();
  if (bDataCenter && !strCode.IsEmpty()) {
    strList += u";";
    strList += strCode;
  }
}
