#pragma once
// The one request service of planDesk: callers queue a request (type, payload, feedback object),
// a 10 ms timer sends it through the client channel, the client's answer is matched to the
// waiting request and handed to its feedback object on the next tick. Everything here runs on
// the user-interface thread.

#include <common/MyTimer.h>
#include <common/ToviIPCSink.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "jvxkit/JvxString.h"

// What every request action and the settings window implement to hear about their requests.
class IToviServiceCallback {
 public:
  // szText is valid only during the call.
  virtual void ToviFeedback(int nAction, const char16_t* szText) = 0;

 protected:
  ~IToviServiceCallback() = default;
};

// Request types.
enum : int {
  kToviRequestMeeting = 0,       // create, update, delete or fetch: the payload's first field
  kToviRequestProfile = 1,       // answered by action 6
  kToviRequestPac = 2,           // 9
  kToviRequestScheduleFor = 3,   // 11
  kToviRequestStartMeeting = 4,  // 12, never awaited
  kToviRequestBossSetting = 5,   // 13
  kToviRequestWebService = 6,    // 16
};

// Answer actions the service makes itself from a failed send.
enum : int {
  kToviActionSendFailed = 753,       // the text is the send result in decimal
  kToviActionSignatureFailed = 754,  // a profile request whose client failed its check; ""
};

// One queued request.
class CRequestNeedFeedback {
 public:
  enum : int { kToBeSent = 2, kSentWaiting = 3, kAnswered = 4, kFinished = 5 };

  CRequestNeedFeedback(int nType,
                       int nChannel,
                       const Jvx::CStringT<char16_t>& strPayload,
                       IToviServiceCallback* pCallback,
                       IToviOutlookPluginIPCSink* pSink);
  virtual ~CRequestNeedFeedback();
  CRequestNeedFeedback(const CRequestNeedFeedback&) = delete;
  CRequestNeedFeedback& operator=(const CRequestNeedFeedback&) = delete;

  void SetExpectedAction();
  // Sends the record once (state 2); its next state follows from the send result.
  void Send(int nExpectedAction);
  // 1 and the reply kept (state 4) when nAction is the expected action; otherwise 0.
  int SetFeedback(int nAction, const char16_t* szText);
  // Calls the feedback object (when there is one) with the reply; state 5. Always 1.
  int HandleFeedback();
  // For a sent record (state 3): once the channel it went out on has broken, or the client
  // process that took it (or that it started and went to) has ended, it is answered as a failed
  // send (999) on the pass after the one that saw it, so that an answer that came before the loss
  // is still taken. True when the record was answered so.
  bool CheckClientLost();
  // Answered as a failed send with the code (state 4): its feedback object gets it next tick.
  void EndAsFailed(int nCode);

  // False for a request that is finished when it is sent (start meeting): no answer is matched
  // to it, also one that arrives before the send.
  bool TakesAnswer() const { return m_nType != kToviRequestStartMeeting; }
  int GetType() const { return m_nType; }
  int GetExpectedAction() const { return m_nExpectedAction; }
  const Jvx::CStringT<char16_t>& GetPayload() const { return m_strPayload; }
  IToviServiceCallback* GetCallback() const { return m_pCallback; }
  void SetCallback(IToviServiceCallback* pCallback) { m_pCallback = pCallback; }
  // Sent, unanswered, and taken by a running client (not still queued for one being started).
  bool IsWithClient() const;
  int GetState() const { return m_nState; }
  int GetChannel() const { return m_nChannel; }
  bool IsAnswered() const { return m_nAnswered != 0; }
  void SetAnswered() { m_nAnswered = 1; }
  const Jvx::CStringT<char16_t>& GetReply() const { return m_strReply; }
  // The ticket of the send that queued the request until the client it started is up; 0 none.
  uint64_t GetWaitingTicket() const { return m_nWaitingTicket; }
  // A create that was out together with another create: its answer may be the other's.
  bool IsSharedCreate() const { return m_bSharedCreate; }
  void MarkSharedCreate() { m_bSharedCreate = true; }
  // Handed to another feedback object once its own wait ended: a create answer goes to a wait
  // still running first.
  bool IsHandedOver() const { return m_bHandedOver; }
  void MarkHandedOver() { m_bHandedOver = true; }

  // The launch type of a start-meeting payload.
  static int LaunchTypeOf(const Jvx::CStringT<char16_t>& strPayload);
  // The action a meeting request waits for: its first field as a number (0 when it is none).
  static int MeetingActionOf(const Jvx::CStringT<char16_t>& strPayload);

 private:
  int m_nType;
  int m_nExpectedAction = 0;
  Jvx::CStringT<char16_t> m_strPayload;
  IToviServiceCallback* m_pCallback;
  // Kept from the record's creation; the record itself never calls it.
  [[maybe_unused]] IToviOutlookPluginIPCSink* m_pSink;
  int m_nState = kToBeSent;
  int m_nChannel;
  int m_nAnswered = 0;
  Jvx::CStringT<char16_t> m_strReply;
  uint64_t m_nWaitingTicket = 0;
  void WatchClient(DWORD dwClientPid);
  // What the record watches while it waits: the breaks of the named channel when it was sent,
  // the process of the client window a WM_COPYDATA request went to.
  uint64_t m_nBreaksAtSend = 0;
  HANDLE m_hClientProcess = nullptr;
  bool m_bClientEndedAtSend = false;
  // A request that waited for the client it started watches that client once it went out.
  bool WatchStartedClient();
  bool m_bStartedClientWatched = false;
  bool m_bClientLost = false;
  bool m_bSharedCreate = false;
  bool m_bHandedOver = false;
};

class CToviService : public CMyTimer<CToviService>, public IToviOutlookPluginIPCSink {
 public:
  enum : UINT_PTR { kTimerId = 100 };
  enum : UINT { kTimerMs = 10 };

  CToviService();
  ~CToviService() override;

  void OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void IPCActionReceived(uint32_t nAction, const char16_t* szText) override;

  uint32_t ConnectToToviClient();
  void SendRequest(int nType,
                   const Jvx::CStringT<char16_t>& strPayload,
                   IToviServiceCallback* pCallback);
  void RemoveRequest(IToviServiceCallback* pCallback);
  // The requests of pFrom that wait for nAction and are with the client get pTo as their
  // feedback object: its answer still reaches someone once pFrom is gone. How many.
  size_t HandOverRequests(IToviServiceCallback* pFrom, IToviServiceCallback* pTo, int nAction);
  // Whether a create of any caller waits for its answer, or one removed may still be answered.
  bool AwaitsAnyCreate() const;
  // Whether the create of pCallback that has its answer was out together with another create
  // (of any caller, kept or removed): the meeting it names may be the other's.
  bool IsCreateAnswerShared(IToviServiceCallback* pCallback) const;
  // A commit (create or update) of any caller waits behind its dialog.
  void CommitStarted() { ++m_nCommitsRunning; }
  void CommitEnded() { --m_nCommitsRunning; }
  bool IsCommitRunning() const { return m_nCommitsRunning > 0; }

  // The system's message for a numeric error code (0 shows nothing); reads nothing of a service.
  static void PopupError(int nCode);
  static void PopupUnknownError(const Jvx::CStringT<char16_t>& strText);
  // The string id PopupError shows for a code; 0 when the table has none.
  static UINT ErrorStringOf(int nCode);

  // For tests: the queued records (null slots included) and whether timer 100 runs.
  const std::vector<std::unique_ptr<CRequestNeedFeedback>>& Requests() const {
    return m_vecRequests;
  }
  bool IsTimerRunning() const { return m_bTimerRunning; }

 private:
  void CheckThread() const;
  // True while a sent request waits for its answer: one sent over WM_COPYDATA is answered to
  // the channel's window.
  bool HasRequestAwaitingAnswer() const;
  // A create answer names the meeting it made, not the request: it goes to the first create
  // still without an answer whose wait runs, else to the first handed over, and to no other;
  // the same answer again is a repeat and goes to nobody.
  void MatchCreateAnswer(const char16_t* szText);

  std::vector<std::unique_ptr<CRequestNeedFeedback>> m_vecRequests;
  // Records removed while a pass walks the queue; freed when the pass ends, since one of them
  // may be the record whose feedback is running.
  std::vector<std::unique_ptr<CRequestNeedFeedback>> m_vecRemovedInPass;
  int m_nPassDepth = 0;
  // Creates removed unanswered while with the client; each create answer may be one of theirs.
  int m_nRemovedCreatesOut = 0;
  // The latest create answers that named a meeting, to know a repeat.
  std::deque<Jvx::CStringT<char16_t>> m_dequeCreateAnswers;
  int m_nCommitsRunning = 0;
  bool m_bTimerRunning = false;
  std::thread::id m_uiThread;
};

// The process's service, made and destroyed by the user-profile object.
extern CToviService* g_pToviService;
