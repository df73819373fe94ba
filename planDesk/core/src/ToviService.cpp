// The request service: the queue, the 10 ms pass that sends and completes requests, answer
// matching, and the standard error boxes.

#include "ToviService.h"

#include <common/AutoFunTrace.h>
#include <common/ClientRequests.h>
#include <common/DebugOutput.h>
#include <common/JsonText.h>
#include <common/ResourceLoader.h>
#include <common/WLog.h>
#include <common/WinMsgChannel.h>
#include <json/json.h>
#include <win/utf.h>
#include <win/window.h>

#include <algorithm>
#include <cassert>

CToviService* g_pToviService = nullptr;

namespace {

using W = Jvx::CStringT<char16_t>;

struct CErrorString {
  int nCode;
  UINT nString;
};

constexpr CErrorString kErrorStrings[] = {
    {1, 5107},    {2, 5105},    {3, 5106},         {4, 5108},    {6, 5112},
    {10, 5327},   {777, 5104},  {999, 5109},       {3001, 5110}, {3003, 5158},
    {3161, 5459}, {5003, 5119}, {100006000, 5119},
};

// The error code of an answer the client gave that cannot be read.
constexpr int kUnreadableAnswer = 3;

// How many of the latest create answers are remembered to know a repeat.
constexpr size_t kCreateAnswersKept = 64;

bool IsCreate(const CRequestNeedFeedback& request) {
  return request.TakesAnswer() && request.GetType() == kToviRequestMeeting &&
         request.GetExpectedAction() == 1;
}

// The meeting number a create answer starts with ("number;link", blanks ignored); empty for an
// error or any other text.
W CreatedNumberOf(const char16_t* szText) {
  std::u16string strNumber;
  for (const char16_t* p = szText ? szText : u""; *p != u';'; ++p) {
    if (*p == 0 || (*p != u' ' && (*p < u'0' || *p > u'9'))) {
      return W();
    }
    if (*p != u' ') {
      strNumber += *p;
    }
  }
  return strNumber.empty() || strNumber == u"0" ? W() : W(strNumber.c_str());
}

// The profile answer comes from another process: read strictly, and refused (not thrown on)
// when nested too deep.
bool IsJsonText(const char16_t* szText) {
  Json::Value root;
  return ParseStrictJsonTextW(W(szText ? szText : u""), root);
}

}  // namespace

CToviService::CToviService() : m_uiThread(std::this_thread::get_id()) {
  CAutoFunTrace trace(u"CToviService::CToviService");
  ConnectToToviClient();
}

CToviService::~CToviService() {
  CAutoFunTrace trace(u"CToviService::~CToviService");
  TermIPCChannel();
  m_vecRequests.clear();
  m_vecRemovedInPass.clear();
}

void CToviService::CheckThread() const {
  // The queue has no lock: every caller is on the user-interface thread.
  assert(std::this_thread::get_id() == m_uiThread);
}

uint32_t CToviService::ConnectToToviClient() {
  CAutoFunTrace trace(u"CToviService::ConnectToToviClient");
  return InitIPCChannel(this, jvxwin::ThisModuleInstance());
}

void CToviService::SendRequest(int nType, const W& strPayload, IToviServiceCallback* pCallback) {
  CAutoFunTrace trace(u"CToviService::SendRequest");
  CheckThread();
  if (!pCallback) {
    return;
  }
  if (m_vecRequests.empty()) {
    m_bTimerRunning = SetTimer(kTimerId, kTimerMs) != 0;
  }
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  if (!pChannel) {
    return;
  }
  const int nType2 = pChannel->GetChannelType();
  const int nChannel = nType2 == 2 ? 2 : nType2 == 1 ? 1 : 3;
  auto pRecord =
      std::make_unique<CRequestNeedFeedback>(nType, nChannel, strPayload, pCallback, this);
  if (IsCreate(*pRecord)) {
    // Out together with another create, either one's answer may come for the other.
    bool bShared = m_nRemovedCreatesOut > 0;
    for (const auto& pOther : m_vecRequests) {
      if (pOther && IsCreate(*pOther) && !pOther->IsAnswered()) {
        pOther->MarkSharedCreate();
        bShared = true;
      }
    }
    if (bShared) {
      pRecord->MarkSharedCreate();
    }
  }
  m_vecRequests.push_back(std::move(pRecord));
}

bool CToviService::AwaitsAnyCreate() const {
  CAutoFunTrace trace(u"CToviService::AwaitsAnyCreate");
  CheckThread();
  return m_nRemovedCreatesOut > 0 ||
         std::any_of(m_vecRequests.begin(), m_vecRequests.end(), [](const auto& pRequest) {
           return pRequest && IsCreate(*pRequest) && !pRequest->IsAnswered();
         });
}

bool CToviService::IsCreateAnswerShared(IToviServiceCallback* pCallback) const {
  CAutoFunTrace trace(u"CToviService::IsCreateAnswerShared");
  CheckThread();
  return std::any_of(m_vecRequests.begin(), m_vecRequests.end(), [&](const auto& pRequest) {
    return pRequest && pRequest->GetCallback() == pCallback && IsCreate(*pRequest) &&
           pRequest->IsAnswered() && pRequest->IsSharedCreate();
  });
}

void CToviService::RemoveRequest(IToviServiceCallback* pCallback) {
  CAutoFunTrace trace(u"CToviService::RemoveRequest");
  CheckThread();
  for (auto& slot : m_vecRequests) {
    if (!slot || slot->GetCallback() != pCallback) {
      continue;
    }
    // A request still waiting for the client it started must not reach it later. A start-meeting
    // request awaits no answer: the user asked for that meeting, it stays.
    if (slot->GetWaitingTicket() != 0 && slot->GetType() != kToviRequestStartMeeting) {
      WithdrawQueuedRequest(slot->GetWaitingTicket());
    }
    if (slot->GetExpectedAction() == 1 && slot->IsWithClient() && !slot->IsAnswered()) {
      ++m_nRemovedCreatesOut;
    }
    if (m_nPassDepth > 0) {
      m_vecRemovedInPass.push_back(std::move(slot));  // the pass compacts the null slot
    } else {
      slot.reset();
    }
  }
  if (m_nPassDepth == 0) {
    std::erase_if(m_vecRequests, [](const auto& p) { return !p; });
  }
}

size_t CToviService::HandOverRequests(IToviServiceCallback* pFrom,
                                      IToviServiceCallback* pTo,
                                      int nAction) {
  CAutoFunTrace trace(u"CToviService::HandOverRequests");
  CheckThread();
  size_t n = 0;
  for (auto& slot : m_vecRequests) {
    if (slot && pTo && slot->GetCallback() == pFrom && slot->GetExpectedAction() == nAction &&
        slot->IsWithClient()) {
      slot->SetCallback(pTo);
      slot->MarkHandedOver();
      ++n;
    }
  }
  return n;
}

void CToviService::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  CAutoFunTrace trace(u"CToviService::OnTimer");
  if (wParam != kTimerId) {
    return;
  }
  if (m_vecRequests.empty()) {
    KillTimer(kTimerId);
    m_bTimerRunning = false;
    return;
  }
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  if (!pChannel) {
    return;
  }
  // The WM_COPYDATA window goes once the named channel is up, but not under a request sent
  // through it: the client answers to the window the request named.
  if (pChannel->GetChannelType() == 2 && !HasRequestAwaitingAnswer()) {
    pChannel->DeallocateWnd();
  }
  // A started client that ended before its window came, or never came up in time, takes none of
  // the requests that wait for it: they are lost now, and this pass ends them.
  ExpireWaitingRequests();
  ++m_nPassDepth;
  // The length is read again at every step: records a feedback handler appends run in this pass.
  for (size_t i = 0; i < m_vecRequests.size(); ++i) {
    CRequestNeedFeedback* pRequest = m_vecRequests[i].get();
    if (!pRequest) {
      continue;
    }
    switch (pRequest->GetState()) {
      case CRequestNeedFeedback::kToBeSent:
        pRequest->Send(pRequest->GetExpectedAction());
        break;
      case CRequestNeedFeedback::kAnswered:
        pRequest->HandleFeedback();
        break;
      case CRequestNeedFeedback::kFinished:
        m_vecRequests[i].reset();
        break;
      case CRequestNeedFeedback::kSentWaiting:
        pRequest->CheckClientLost();
        break;
      default:
        break;
    }
  }
  --m_nPassDepth;
  for (size_t i = m_vecRequests.size(); i-- > 0;) {
    if (!m_vecRequests[i]) {
      m_vecRequests.erase(m_vecRequests.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  m_vecRemovedInPass.clear();
  if (CQVOutlookPluginIPCAgent* pAgent = pChannel->GetIPCAgent()) {
    pAgent->ConnectChannel();
  }
  pChannel->AllocateWnd(this, jvxwin::ThisModuleInstance());
}

bool CToviService::HasRequestAwaitingAnswer() const {
  CAutoFunTrace trace(u"CToviService::HasRequestAwaitingAnswer");
  return std::any_of(m_vecRequests.begin(), m_vecRequests.end(), [](const auto& pRequest) {
    return pRequest && pRequest->GetState() == CRequestNeedFeedback::kSentWaiting;
  });
}

void CToviService::IPCActionReceived(uint32_t nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CToviService::IPCActionReceived");
  CheckThread();
  CDebugOutputLine() << u"CToviService::IPCActionReceived action:" << nAction;
  // The client answered, but with no profile: its request ends as one whose answer could not be
  // read, rather than waiting for one that is not coming.
  const bool bRefused = nAction == 6 && !IsJsonText(szText);
  if (bRefused) {
    CONSOLE_LOG(0) << u"CToviService::IPCActionReceived, illegal json profile";
  }
  if (nAction == 1) {
    MatchCreateAnswer(szText);
    return;
  }
  const CRequestNeedFeedback* pAnchor = nullptr;
  for (auto& slot : m_vecRequests) {
    CRequestNeedFeedback* pRequest = slot.get();
    if (!pRequest || !pRequest->TakesAnswer() ||
        pRequest->GetExpectedAction() != static_cast<int>(nAction)) {
      continue;
    }
    if (!pAnchor) {
      pAnchor = pRequest;
    } else if (pRequest->GetPayload().Compare(pAnchor->GetPayload()) != 0) {
      continue;
    }
    if (!pRequest->IsAnswered() && bRefused) {
      pRequest->EndAsFailed(kUnreadableAnswer);
    } else if (!pRequest->IsAnswered()) {
      pRequest->SetFeedback(static_cast<int>(nAction), szText);
    }
    pRequest->SetAnswered();
  }
}

void CToviService::MatchCreateAnswer(const char16_t* szText) {
  CAutoFunTrace trace(u"CToviService::MatchCreateAnswer");
  // A create's answer that comes again is the same text: the meeting it names was taken.
  const W strText(szText ? szText : u"");
  if (!CreatedNumberOf(szText).IsEmpty()) {
    if (std::find(m_dequeCreateAnswers.begin(), m_dequeCreateAnswers.end(), strText) !=
        m_dequeCreateAnswers.end()) {
      CONSOLE_LOG(1) << u"CToviService: a create answer came again, " << CreatedNumberOf(szText);
      return;
    }
    m_dequeCreateAnswers.push_back(strText);
    if (m_dequeCreateAnswers.size() > kCreateAnswersKept) {
      m_dequeCreateAnswers.pop_front();
    }
  }
  // A create whose wait still runs goes first: one handed over may never get its own answer,
  // and the wait would then take none.
  CRequestNeedFeedback* pAnchor = nullptr;
  for (const auto& slot : m_vecRequests) {
    if (slot && IsCreate(*slot) && !slot->IsAnswered() &&
        (!pAnchor || (pAnchor->IsHandedOver() && !slot->IsHandedOver()))) {
      pAnchor = slot.get();
    }
  }
  // Each create made a meeting of its own: two identical creates are not answered by one.
  if (pAnchor) {
    pAnchor->SetFeedback(1, szText);
    pAnchor->SetAnswered();
  }
  // Taken by no create that waits: the answer of one removed while with the client.
  if (!pAnchor && m_nRemovedCreatesOut > 0) {
    --m_nRemovedCreatesOut;
  }
}

UINT CToviService::ErrorStringOf(int nCode) {
  CAutoFunTrace trace(u"CToviService::ErrorStringOf");
  for (const CErrorString& e : kErrorStrings) {
    if (e.nCode == nCode) {
      return e.nString;
    }
  }
  return 0;
}

void CToviService::PopupError(int nCode) {
  CAutoFunTrace trace(u"CToviService::PopupError");
  if (nCode == 0) {
    return;
  }
  const UINT nString = ErrorStringOf(nCode);
  PopupUnknownError(nString ? LoadResStringEx(nString) : W());
}

void CToviService::PopupUnknownError(const W& strText) {
  CAutoFunTrace trace(u"CToviService::PopupUnknownError");
  const W strCaption = LoadResStringEx(5101);
  MessageBoxW(GetActiveWindow(), strText.c_str(), strCaption.c_str(), MB_OK);
}
