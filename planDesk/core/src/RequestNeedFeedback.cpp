// One queued request: which answer it waits for, how each type is sent, and how a failed send
// becomes an answer for its own feedback object.

#include <common/AutoFunTrace.h>
#include <common/ClientRequests.h>
#include <common/NextToken.h>
#include <common/PluginImpHelper.h>
#include <common/WLog.h>
#include <common/WinMsgChannel.h>
#include <win/process.h>
#include <win/window.h>

#include <algorithm>

#include "jvxkit/JvxNumberText.h"

#include "ToviService.h"

namespace {

using W = Jvx::CStringT<char16_t>;

// As _wtoi reads a number: leading blanks, an optional sign, decimal digits; 0 otherwise.
int LeadingInt(const char16_t* p, const char16_t* end) {
  while (p < end &&
         (*p == u' ' || *p == u'\t' || *p == u'\n' || *p == u'\r' || *p == u'\v' || *p == u'\f')) {
    ++p;
  }
  bool bNegative = false;
  if (p < end && (*p == u'+' || *p == u'-')) {
    bNegative = *p == u'-';
    ++p;
  }
  long long n = 0;
  while (p < end && *p >= u'0' && *p <= u'9') {
    n = n * 10 + (*p - u'0');
    if (n > 0x7FFFFFFFLL) {
      n = 0x7FFFFFFFLL + 1;
    }
    ++p;
  }
  n = bNegative ? -n : n;
  return static_cast<int>(
      std::max<long long>(std::min<long long>(n, 0x7FFFFFFF), -0x7FFFFFFFLL - 1));
}

// True while the request of the ticket waits for the client it started to come up.
bool IsTicketWaiting(uint64_t nTicket) {
  for (const CPendingClientRequest& request : GetPluginImpHelper()->WaitingRequests()) {
    if (request.nTicket == nTicket) {
      return true;
    }
  }
  return false;
}

int ChannelKindNow() {
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  const int nType = pChannel ? pChannel->GetChannelType() : 3;
  return nType == 1 || nType == 2 ? nType : 3;
}

}  // namespace

CRequestNeedFeedback::CRequestNeedFeedback(int nType,
                                           int nChannel,
                                           const W& strPayload,
                                           IToviServiceCallback* pCallback,
                                           IToviOutlookPluginIPCSink* pSink)
    : m_nType(nType),
      m_strPayload(strPayload),
      // A start-meeting request is finished when it is sent and its action is gone by then: it
      // keeps no feedback object to call.
      m_pCallback(nType == kToviRequestStartMeeting ? nullptr : pCallback),
      m_pSink(pSink),
      m_nChannel(nChannel) {
  CAutoFunTrace trace(u"CRequestNeedFeedback::CRequestNeedFeedback");
  SetExpectedAction();
  m_nState = kToBeSent;
}

int CRequestNeedFeedback::MeetingActionOf(const W& strPayload) {
  CAutoFunTrace trace(u"CRequestNeedFeedback::MeetingActionOf");
  Jvx::CRangeT<const char16_t*> range;
  NextToken(StdTokenSearch, strPayload, 0, u";", range);
  return LeadingInt(range.begin, range.end);
}

int CRequestNeedFeedback::LaunchTypeOf(const W& strPayload) {
  CAutoFunTrace trace(u"CRequestNeedFeedback::LaunchTypeOf");
  if (strPayload.Compare(u"groupVideo") == 0) {
    return 3;
  }
  if (strPayload.Compare(u"groupShare") == 0) {
    return 4;
  }
  return 6;
}

void CRequestNeedFeedback::SetExpectedAction() {
  CAutoFunTrace trace(u"CRequestNeedFeedback::SetExpectedAction");
  switch (m_nType) {
    case kToviRequestMeeting:
      m_nExpectedAction = MeetingActionOf(m_strPayload);
      break;
    case kToviRequestProfile:
      m_nExpectedAction = 6;
      break;
    case kToviRequestPac:
      m_nExpectedAction = 9;
      break;
    case kToviRequestScheduleFor:
      m_nExpectedAction = 11;
      break;
    case kToviRequestStartMeeting:
      m_nExpectedAction = 12;
      break;
    case kToviRequestBossSetting:
      m_nExpectedAction = 13;
      break;
    case kToviRequestWebService:
      m_nExpectedAction = 16;
      break;
    default:
      m_nExpectedAction = 0;
      break;
  }
}

void CRequestNeedFeedback::Send(int nExpectedAction) {
  CAutoFunTrace trace(u"CRequestNeedFeedback::Send");
  if (!GetWinMsgChannel()) {
    return;
  }
  m_nChannel = ChannelKindNow();
  {
    // A meeting payload carries the passcode: only its first character is logged.
    const W strShown = m_nType == kToviRequestMeeting ? W(m_strPayload.Left(1)) : m_strPayload;
    CONSOLE_LOG(2) << u"Plugin==>Tovi [" << strShown.c_str() << u"]" << u" ChannelType: "
                   << m_nChannel;
  }
  // The client a WM_COPYDATA request goes to, taken before the send: one that ends while it
  // handles the request has no window afterwards.
  DWORD dwClientPid = 0;
  if (m_nChannel == 1) {
    if (HWND hClient = FindToviClientWindow()) {
      GetWindowThreadProcessId(hClient, &dwClientPid);
    }
  }
  // Breaks are counted on the channel's own thread: one that comes while the request is being
  // sent (a client that ends on it at once) must already count against it.
  m_nBreaksAtSend = GetWinMsgChannel()->GetChannelBreaks();
  uint32_t nResult = 0;
  switch (m_nType) {
    case kToviRequestMeeting:
      nResult = SendScheduleRequestToClient(m_strPayload.c_str(), m_nChannel, nExpectedAction);
      break;
    case kToviRequestProfile:
      nResult = SendProfileRequestToClient(m_strPayload.c_str(), m_nChannel);
      break;
    case kToviRequestPac:
      nResult = SendGetPacRequestToClient(m_nChannel);
      break;
    case kToviRequestScheduleFor:
      nResult = SendScheduleForListRequestToClient(m_nChannel, m_strPayload);
      break;
    case kToviRequestStartMeeting:
      nResult = StartMeetingWithClient(LaunchTypeOf(m_strPayload), m_nChannel);
      break;
    case kToviRequestBossSetting:
      nResult = SendBossSettingRequestToClient(m_nChannel, m_strPayload);
      break;
    case kToviRequestWebService:
      nResult = SendWebServiceRequestToClient(m_nChannel, m_strPayload);
      break;
    default:
      // Never sent; finished so that it does not hold the queue (and its timer) for ever.
      CONSOLE_LOG(0) << u"Unknown request type";
      m_nAnswered = 1;
      m_nState = kFinished;
      return;
  }
  m_nWaitingTicket = TakeQueuedRequestTicket();
  if (m_nType == kToviRequestStartMeeting) {
    m_nAnswered = 1;
    m_nState = kFinished;
    return;
  }
  if (nResult == 0) {
    if (m_nState != kAnswered) {  // an answer may have come inside the send
      m_nState = kSentWaiting;
      WatchClient(dwClientPid);
    }
    return;
  }
  if (nResult == 998 && (m_nType == kToviRequestMeeting || m_nType == kToviRequestProfile)) {
    // The empty-payload answer is this record's own, never one for an earlier record of the
    // same action.
    m_strReply = m_nType == kToviRequestMeeting ? u"Error code : 998" : u"998";
    m_nAnswered = 1;
    m_nState = kAnswered;
    return;
  }
  if (nResult == 8 && m_nType == kToviRequestProfile) {
    m_nExpectedAction = kToviActionSignatureFailed;
    m_strReply.clear();
    m_nAnswered = 1;
    m_nState = kAnswered;
    return;
  }
  EndAsFailed(static_cast<int>(nResult));
}

void CRequestNeedFeedback::EndAsFailed(int nCode) {
  CAutoFunTrace trace(u"CRequestNeedFeedback::EndAsFailed");
  m_nExpectedAction = kToviActionSendFailed;
  Jvx::IntToString(nCode, m_strReply);
  m_nAnswered = 1;
  m_nState = kAnswered;
}

CRequestNeedFeedback::~CRequestNeedFeedback() {
  if (m_hClientProcess) {
    CloseHandle(m_hClientProcess);
  }
}

void CRequestNeedFeedback::WatchClient(DWORD dwClientPid) {
  CAutoFunTrace trace(u"CRequestNeedFeedback::WatchClient");
  // A request queued for a client that is still starting has no channel or process yet.
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  if (m_nWaitingTicket != 0 || !pChannel) {
    return;
  }
  if (m_nChannel != 1 || m_hClientProcess || dwClientPid == 0 ||
      dwClientPid == GetCurrentProcessId()) {
    return;
  }
  m_hClientProcess = OpenProcess(SYNCHRONIZE, FALSE, dwClientPid);
  m_bClientEndedAtSend = m_hClientProcess == nullptr;
}

bool CRequestNeedFeedback::WatchStartedClient() {
  CAutoFunTrace trace(u"CRequestNeedFeedback::WatchStartedClient");
  if (m_bStartedClientWatched) {
    return true;
  }
  if (IsTicketWaiting(m_nWaitingTicket)) {
    return false;
  }
  // The request went to the started client when it came up (or was given up): from now on it
  // waits on that client's process, whichever channel took it.
  m_bStartedClientWatched = true;
  DWORD dwPid = 0;
  if (HWND hClient = FindToviClientWindow()) {
    GetWindowThreadProcessId(hClient, &dwPid);
  }
  if (dwPid == GetCurrentProcessId()) {
    return true;
  }
  if (dwPid != 0) {
    m_hClientProcess = OpenProcess(SYNCHRONIZE, FALSE, dwPid);
  }
  m_bClientEndedAtSend = m_hClientProcess == nullptr;
  return true;
}

bool CRequestNeedFeedback::CheckClientLost() {
  CAutoFunTrace trace(u"CRequestNeedFeedback::CheckClientLost");
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  if (m_nState != kSentWaiting || !pChannel) {
    return false;
  }
  // The request never reached the client it started: no answer can come.
  if (m_nWaitingTicket != 0 && GetPluginImpHelper()->IsRequestLost(m_nWaitingTicket)) {
    CONSOLE_LOG(0) << u"Request " << m_nExpectedAction << u" did not reach the started client";
    EndAsFailed(999);
    return true;
  }
  if (m_nWaitingTicket != 0 && !WatchStartedClient()) {
    return false;
  }
  const bool bClientEnded =
      m_bClientEndedAtSend ||
      (m_hClientProcess && WaitForSingleObject(m_hClientProcess, 0) == WAIT_OBJECT_0);
  // A named-channel answer is read before the break that follows it; a WM_COPYDATA answer is
  // taken before the client's send returns.
  const bool bLost = m_nWaitingTicket != 0
                         ? bClientEnded
                         : (m_nChannel == 2 && pChannel->GetChannelBreaks() != m_nBreaksAtSend) ||
                               (m_nChannel == 1 && bClientEnded);
  if (!bLost) {
    return false;
  }
  if (!m_bClientLost) {
    // Answers posted before the loss are dispatched before the next tick.
    m_bClientLost = true;
    return false;
  }
  CONSOLE_LOG(0) << u"The meeting client went away while request " << m_nExpectedAction
                 << u" waited";
  EndAsFailed(999);
  return true;
}

bool CRequestNeedFeedback::IsWithClient() const {
  return m_nState == kSentWaiting && !IsAnswered() &&
         (m_nWaitingTicket == 0 || !IsTicketWaiting(m_nWaitingTicket));
}

int CRequestNeedFeedback::SetFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CRequestNeedFeedback::SetFeedback");
  if (nAction != m_nExpectedAction || !TakesAnswer()) {
    return 0;
  }
  m_strReply = szText;
  m_nState = kAnswered;
  return 1;
}

int CRequestNeedFeedback::HandleFeedback() {
  CAutoFunTrace trace(u"CRequestNeedFeedback::HandleFeedback");
  if (m_pCallback) {
    // The callback may end a dialog whose destruction removes this record: the service keeps
    // it alive until its pass ends, so the state below is still ours.
    const W strReply = m_strReply;
    m_pCallback->ToviFeedback(m_nExpectedAction, strReply.c_str());
  }
  m_nState = kFinished;
  return 1;
}
