// Per-thread message queues: posted and sent messages, WM_QUIT, timers and the message clock.

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "window/WindowState.h"

namespace jvxwin::detail {

namespace {

// What the window procedure running on this thread is handling, innermost last.
struct CCallFrame {
  // Pid that CurrentMessageSenderPid reports while this frame is the innermost one.
  DWORD senderPid;
  // InSendMessage looks at the innermost frame alone, so a direct call nested in a sent message
  // hides the outer frame's true.
  bool bInSend;
  CSent* pSent;  // for ReplyMessage; null for direct calls
};
// Each thread touches its own stack only, so no lock is needed; the Pop guards keep pushes and
// pops paired even if a procedure throws.
thread_local std::vector<CCallFrame> t_frames;

// A steady clock: setting the system's date does not shift deadlines or timers.
uint64_t RealMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Removes the thread's queue when the thread ends. Its windows go with it (without messages:
// the thread's code may already be gone), and senders waiting on it get 0.
struct CQueueHolder {
  std::shared_ptr<CQueue> q;
  ~CQueueHolder() {
    if (!q) {
      return;
    }
    CState& st = State();
    std::vector<std::shared_ptr<CWnd>> gone;
    {
      std::lock_guard<std::mutex> lk(st.lock);
      // Cleared under the lock that SendAndWait holds when it tests the flag: a sender that still
      // has a pointer to this queue then fails instead of queueing a message nobody would answer.
      q->bAlive = false;
      for (auto& s : q->sends) {
        // Failed and done together make WaitForReply return false at its next look; the notify
        // wakes the sender on its own queue.
        s->bFailed = true;
        s->bDone = true;
        if (s->replyTo) {
          s->replyTo->cv.notify_all();
        }
      }
      q->sends.clear();
      q->posted.clear();
      q->timers.clear();
      st.queues.erase(q->tid);
      for (auto it = st.wnds.begin(); it != st.wnds.end();) {
        if (it->second->tid == q->tid) {
          it->second->bGone = true;
          if (it->second->cls) {
            --it->second->cls->nWindows;
          }
          // The shared pointer keeps the window alive past its removal from the map, so that
          // Unpublish can run on it once the lock is released.
          gone.push_back(it->second);
          ReleaseWindowHandle(it->second->h);
          it = st.wnds.erase(it);
        } else {
          ++it;
        }
      }
      // topLevel holds bare handles, so those whose window was just erased from the map are
      // dropped here, under the same lock.
      std::erase_if(st.topLevel, [&](HWND h) { return st.wnds.find(Key(h)) == st.wnds.end(); });
    }
    for (auto& w : gone) {
      Unpublish(*w);
    }
  }
};
thread_local CQueueHolder t_queue;

// A range of 0 to 0 means no filter; otherwise both ends are included, so mn = mx = WM_TIMER lets
// timers alone through.
bool InRange(UINT msg, UINT mn, UINT mx) {
  return (mn == 0 && mx == 0) || (msg >= mn && msg <= mx);
}

bool HwndMatches(HWND msgHwnd, HWND filter) {
  // The filter value -1 asks for messages without a window, those posted to the thread itself; a
  // null filter lets everything through.
  if (filter == reinterpret_cast<HWND>(-1)) {
    return msgHwnd == nullptr;
  }
  return filter == nullptr || msgHwnd == filter;
}

// The due timer with the earliest due time; on a tie the lower seq, the one created first. The
// pointer leads into q.timers, so it holds only while the lock is held and the timers are not
// changed.
CTimer* DueTimerLocked(CQueue& q, uint64_t now, HWND filter, UINT mn, UINT mx) {
  if (!InRange(WM_TIMER, mn, mx)) {
    return nullptr;
  }
  CTimer* best = nullptr;
  for (auto& t : q.timers) {
    if (t.due <= now && HwndMatches(t.hwnd, filter) &&
        (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq))) {
      best = &t;
    }
  }
  return best;
}

uint64_t NextDueLocked(const CQueue& q) {
  // With no timers the result stays UINT64_MAX, which the callers' std::min then passes over.
  uint64_t next = UINT64_MAX;
  for (const auto& t : q.timers) {
    next = std::min(next, t.due);
  }
  return next;
}

}  // namespace

void CompleteSentLocked(CSent& s, LRESULT r, bool bFailed) {
  if (s.bDone) {
    return;  // answered early by ReplyMessage
  }
  s.result = r;
  s.bFailed = bFailed;
  s.bDone = true;
  // Runs with the state's lock held, so the callback must not take that lock again.
  if (s.onAnswered) {
    s.onAnswered(s);
  }
  // replyTo is the queue whose cv the sender sleeps on in WaitForReply.
  if (s.replyTo) {
    s.replyTo->cv.notify_all();
  }
}

void PostToQueueLocked(CState& st, CQueue& q, HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The time is cut to 32 bits, so it wraps after about 49.7 days of milliseconds.
  q.posted.push_back(MSG{h, msg, w, l, static_cast<DWORD>(NowLocked(st)), {0, 0}});
  q.cv.notify_all();
}

namespace {

// Answers one message sent to this thread. Called with the lock held; releases it meanwhile.
bool TakeOneSendLocked(CState& st, CQueue& q, std::unique_lock<std::mutex>& lk) {
  if (q.sends.empty()) {
    return false;
  }
  // Taken off the queue before the call, so that a procedure that itself pumps messages does not
  // get the same one again. The shared pointer keeps it valid even if the sender has timed out and
  // gone.
  std::shared_ptr<CSent> s = q.sends.front();
  q.sends.pop_front();
  auto w = FindLocked(st, s->h);
  // The window is looked up now, not when the message was sent: if it has gone meanwhile, proc is
  // null and the message is completed as failed.
  WNDPROC proc = (w && w->tid == q.tid) ? w->proc : nullptr;
  // The procedure may call any of the functions below, which take this same non-recursive lock;
  // holding it here would deadlock. What the caller knew of the queue may have changed when the
  // lock comes back.
  lk.unlock();
  LRESULT r = 0;
  if (proc) {
    t_frames.push_back({s->senderPid, true, s.get()});
    struct Pop {
      ~Pop() { t_frames.pop_back(); }
    } pop;
    r = proc(s->h, s->msg, s->wParam, s->lParam);
  }
  lk.lock();
  // Without effect when the procedure has already answered through ReplyMessage: its return value
  // is then dropped.
  CompleteSentLocked(*s, r, proc == nullptr);
  return true;
}

// On the virtual clock inside Advance: moves time to this thread's next due timer, never past the
// Advance's end. True when time moved.
bool StepVirtualLocked(CState& st, CQueue& q) {
  // advanceEnd is negative outside Advance, so a plain GetMessage on the virtual clock does not
  // move time by itself.
  if (!st.bVirtualClock || q.advanceEnd < 0) {
    return false;
  }
  const uint64_t end = static_cast<uint64_t>(q.advanceEnd);
  // With virtualNow 1000 and end 1500, a timer due at 1200 moves time to 1200; without timers it
  // goes straight to 1500.
  const uint64_t to = std::min(NextDueLocked(q), end);
  if (to <= st.virtualNow) {
    return false;
  }
  st.virtualNow = to;
  // The clock is shared by all threads, so the step may have made timers of other queues due as
  // well.
  NotifyAllLocked(st);
  return true;
}

// One wait for something to arrive: a post, a send, the clock moving, the next real-clock timer
// or the deadline (real milliseconds, UINT64_MAX for none).
void WaitIdleLocked(CState& st,
                    CQueue& q,
                    std::unique_lock<std::mutex>& lk,
                    uint64_t deadline,
                    uint64_t pollMs = 0) {
  uint64_t wake = deadline;
  const uint64_t now = RealMs();
  // Virtual due times say nothing about how long to sleep; on that clock a change of time wakes
  // the queue through NotifyAllLocked.
  if (!st.bVirtualClock) {
    wake = std::min(wake, NextDueLocked(q));
  }
  if (pollMs) {
    wake = std::min(wake, now + pollMs);
  }
  if (wake == UINT64_MAX) {
    q.cv.wait(lk);
  } else if (wake > now) {
    // Returns early on a notify and may wake for no reason, and a wake time already past does not
    // wait at all; callers therefore look at the queue again in a loop.
    q.cv.wait_for(lk, std::chrono::milliseconds(wake - now));
  }
}

// An invalid, visible window of the queue's thread that the filter lets through; windows in the
// order of their handles.
HWND InvalidWindowLocked(CState& st, const CQueue& q, HWND filter, UINT mn, UINT mx) {
  if (!InRange(WM_PAINT, mn, mx)) {
    return nullptr;
  }
  HWND best = nullptr;
  // The whole map is searched for the lowest handle, so the choice does not depend on the order in
  // which the map gives its windows.
  for (const auto& [key, w] : st.wnds) {
    if (w->tid == q.tid && w->bInvalid && !w->bGone && (w->style & WS_VISIBLE) &&
        HwndMatches(w->h, filter) && (!best || key < Key(best))) {
      best = w->h;
    }
  }
  return best;
}

// The retrieval order of Windows: sent messages (answered here), posted messages, WM_QUIT,
// WM_PAINT, timers. Lock held.
bool PeekLocked(CState& st,
                CQueue& q,
                std::unique_lock<std::mutex>& lk,
                MSG* out,
                HWND filter,
                UINT mn,
                UINT mx,
                UINT flags) {
  // Sent messages are answered whatever the filter and flags say. The lock is released during
  // each, so the rest of the queue is looked at only after this loop.
  while (TakeOneSendLocked(st, q, lk)) {
  }
  const bool bRemove = (flags & PM_REMOVE) != 0;
  // The first match in posting order is taken; messages that the filter holds back stay in place
  // for a later call.
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (HwndMatches(it->hwnd, filter) && InRange(it->message, mn, mx)) {
      *out = *it;
      if (bRemove) {
        q.posted.erase(it);
      }
      return true;
    }
  }
  // WM_QUIT is reported without regard to the filter, and only when no posted message matched.
  if (q.bQuit) {
    *out = MSG{
        nullptr, WM_QUIT, static_cast<WPARAM>(q.nQuitCode), 0, static_cast<DWORD>(NowLocked(st)),
        {0, 0}};
    if (bRemove) {
      q.bQuit = false;
    }
    return true;
  }
  if (HWND h = InvalidWindowLocked(st, q, filter, mn, mx)) {
    // WM_PAINT stays until the window is validated, as on Windows.
    *out = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(NowLocked(st)), {0, 0}};
    return true;
  }
  const uint64_t now = NowLocked(st);
  if (CTimer* t = DueTimerLocked(q, now, filter, mn, mx)) {
    *out = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), static_cast<DWORD>(now),
               {0, 0}};
    // A look without PM_REMOVE leaves the timer due. On removal the next tick counts from now:
    // interval 10, due at 100, retrieved at 135 gives 145, not 110, so missed ticks do not pile
    // up.
    if (bRemove) {
      t->due = now + t->interval;  // one pending tick per timer, however late we are
    }
    return true;
  }
  return false;
}

bool HasInputLocked(CState& st, CQueue& q, DWORD mask) {
  if ((mask & QS_SENDMESSAGE) && !q.sends.empty()) {
    return true;
  }
  // Posted messages are not sorted by kind, so any one of them, or a pending quit, satisfies each
  // of these bits.
  if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_INPUT | QS_HOTKEY)) &&
      (!q.posted.empty() || q.bQuit)) {
    return true;
  }
  if ((mask & QS_PAINT) && InvalidWindowLocked(st, q, nullptr, 0, 0)) {
    return true;
  }
  return (mask & QS_TIMER) && DueTimerLocked(q, NowLocked(st), nullptr, 0, 0) != nullptr;
}

}  // namespace

CState& State() {
  static CState* st = new CState;  // outlives every static destructor and thread exit
  return *st;
}

// Folds the ASCII letters A to Z alone; every other character, accented letters included, is kept
// as it is.
std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) {
    if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c - u'A' + u'a');
    }
  }
  return out;
}

// Makes the thread's queue at its first use and enters it in st.queues, where other threads find
// it. That first call takes the state's lock, so callers must not hold it; they fetch the queue
// before locking.
std::shared_ptr<CQueue> CurrentQueue() {
  if (!t_queue.q) {
    auto q = std::make_shared<CQueue>();
    q->tid = GetCurrentThreadId();
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    st.queues[q->tid] = q;
    t_queue.q = q;
  }
  return t_queue.q;
}

// Null for a thread that has not yet used its queue or has ended.
std::shared_ptr<CQueue> QueueOfLocked(CState& st, DWORD tid) {
  auto it = st.queues.find(tid);
  return it == st.queues.end() ? nullptr : it->second;
}

uint64_t NowLocked(CState& st) {
  return st.bVirtualClock ? st.virtualNow : RealMs();
}

void NotifyAllLocked(CState& st) {
  for (auto& [tid, q] : st.queues) {
    q->cv.notify_all();
  }
}

// Runs a procedure directly on this thread. It must be called without the state's lock, as the
// procedure may take it. The frame has no CSent, so ReplyMessage returns FALSE inside.
LRESULT
CallProc(WNDPROC proc, HWND h, UINT msg, WPARAM w, LPARAM l, DWORD senderPid, bool bInSend) {
  if (!proc) {
    return 0;
  }
  t_frames.push_back({senderPid, bInSend, nullptr});
  struct Pop {
    ~Pop() { t_frames.pop_back(); }
  } pop;
  return proc(h, msg, w, l);
}

// Answers messages sent to this thread while it waits for its own reply; without that, two threads
// sending to each other would both wait for good.
bool WaitForReply(const std::shared_ptr<CSent>& sent, DWORD nTimeoutMs, bool* pbTimedOut) {
  CState& st = State();
  std::shared_ptr<CQueue> q = sent->replyTo ? sent->replyTo : CurrentQueue();
  const uint64_t deadline = nTimeoutMs == INFINITE ? UINT64_MAX : RealMs() + nTimeoutMs;
  std::unique_lock<std::mutex> lk(st.lock);
  for (;;) {
    // Looked at before the deadline, so an answer that has arrived wins over a timeout.
    if (sent->bDone) {
      return !sent->bFailed;
    }
    if (TakeOneSendLocked(st, *q, lk)) {
      continue;
    }
    // Giving up does not take the message back: it may still be handled later, and its answer then
    // goes to an object nobody reads.
    if (RealMs() >= deadline) {
      if (pbTimedOut) {
        *pbTimedOut = true;
      }
      return false;
    }
    const uint64_t now = RealMs();
    if (deadline == UINT64_MAX) {
      q->cv.wait(lk);
    } else {
      q->cv.wait_for(lk, std::chrono::milliseconds(deadline - now));
    }
  }
}

bool SendAndWait(const std::shared_ptr<CSent>& sent,
                 const std::shared_ptr<CQueue>& target,
                 DWORD nTimeoutMs,
                 bool* pbTimedOut) {
  // Set before the message is queued, as the target may answer at once and needs to know whom to
  // wake. CurrentQueue may take the lock, so it comes before the block below.
  sent->replyTo = CurrentQueue();
  CState& st = State();
  {
    std::lock_guard<std::mutex> lk(st.lock);
    if (!target || !target->bAlive) {
      return false;
    }
    target->sends.push_back(sent);
    target->cv.notify_all();
  }
  return WaitForReply(sent, nTimeoutMs, pbTimedOut);
}

// Clears what waits for a window in its thread's queue. Sent messages are left: TakeOneSendLocked
// fails them once the window is no longer found.
void FlushWindowLocked(CState& st, HWND h, DWORD tid) {
  auto q = QueueOfLocked(st, tid);
  if (!q) {
    return;
  }
  std::erase_if(q->posted, [h](const MSG& m) { return m.hwnd == h; });
  std::erase_if(q->timers, [h](const CTimer& t) { return t.hwnd == h; });
}

}  // namespace jvxwin::detail

using namespace jvxwin::detail;

namespace {

// Sends to a window of this process or, for WM_COPYDATA, of another process of the prefix.
bool SendCommon(HWND hWnd,
                UINT Msg,
                WPARAM wParam,
                LPARAM lParam,
                DWORD nTimeoutMs,
                LRESULT* pResult) {
  *pResult = 0;
  if (!IsOwnHandle(hWnd)) {
    CRemoteWindow rw;
    if (!hWnd || !FindRemote(hWnd, &rw)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (Msg != WM_COPYDATA) {
      // Only WM_COPYDATA carries its data with it; nothing else crosses processes.
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // WM_COPYDATA carries a COPYDATASTRUCT pointer in lParam, which is read for the transfer, so
    // null is refused first.
    if (lParam == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    return SendRemoteCopyData(rw, wParam, reinterpret_cast<const COPYDATASTRUCT*>(lParam),
                              nTimeoutMs, pResult);
  }
  CState& st = State();
  std::shared_ptr<CQueue> target;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    auto w = FindLocked(st, hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    // A window of this thread is called directly, past the queue: waiting for an answer from
    // oneself would block. The procedure is copied under the lock and called after its release.
    if (w->tid != GetCurrentThreadId()) {
      target = QueueOfLocked(st, w->tid);
    } else {
      proc = w->proc;
    }
  }
  if (!target) {
    *pResult = CallProc(proc, hWnd, Msg, wParam, lParam, SelfPid(), false);
    return true;
  }
  // Shared with the target's queue, so that it outlives this call when the wait times out.
  auto sent = std::make_shared<CSent>();
  sent->h = hWnd;
  sent->msg = Msg;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->senderPid = SelfPid();
  bool bTimedOut = false;
  if (!SendAndWait(sent, target, nTimeoutMs, &bTimedOut)) {
    // A failure without a timeout means that the target thread or the window was gone before an
    // answer came.
    SetLastError(bTimedOut ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *pResult = sent->result;
  return true;
}

}  // namespace

extern "C" {

DWORD WINAPI GetCurrentThreadId() {
  // The kernel's thread id, asked for once per thread; the same number is the key in st.queues and
  // the tid of the thread's windows.
  static thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // The data behind the pointer belongs to the sender and is good only while the sender waits, so
  // this message cannot be posted.
  if (Msg == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (!hWnd) {
    return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  }
  if (!IsOwnHandle(hWnd)) {
    SetLastError(FindRemote(hWnd, nullptr) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  auto q = w ? QueueOfLocked(st, w->tid) : nullptr;
  if (!q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  PostToQueueLocked(st, *q, hWnd, Msg, wParam, lParam);
  return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (Msg == WM_COPYDATA) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  // A thread posting to itself gets a queue if it has none. Another thread must already have its
  // own, otherwise the post fails with ERROR_INVALID_THREAD_ID.
  if (idThread == GetCurrentThreadId()) {
    CurrentQueue();
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto q = QueueOfLocked(st, idThread);
  if (!q || !q->bAlive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  PostToQueueLocked(st, *q, nullptr, Msg, wParam, lParam);
  return TRUE;
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  // A failure leaves r at 0, so the caller can tell it from an answer of 0 only by the last error.
  SendCommon(hWnd, Msg, wParam, lParam, INFINITE, &r);
  return r;
}

LRESULT WINAPI SendMessageTimeoutW(HWND hWnd,
                                   UINT Msg,
                                   WPARAM wParam,
                                   LPARAM lParam,
                                   UINT fuFlags,
                                   UINT uTimeout,
                                   PDWORD_PTR lpdwResult) {
  (void)fuFlags;
  LRESULT r = 0;
  const bool ok = SendCommon(hWnd, Msg, wParam, lParam, uTimeout, &r);
  if (lpdwResult) {
    *lpdwResult = ok ? static_cast<DWORD_PTR>(r) : 0;
  }
  return ok ? TRUE : FALSE;
}

BOOL WINAPI InSendMessage() {
  return !t_frames.empty() && t_frames.back().bInSend ? TRUE : FALSE;
}

BOOL WINAPI ReplyMessage(LRESULT lResult) {
  // Only a message taken from the queue has a CSent to answer; outside a procedure and in a direct
  // call there is none.
  if (t_frames.empty() || !t_frames.back().pSent) {
    return FALSE;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  CSent* s = t_frames.back().pSent;
  if (s->bDone) {
    return FALSE;
  }
  // The sender can go on as soon as the lock is released, while the procedure is still running. A
  // second reply finds bDone set and returns FALSE.
  s->result = lResult;
  s->bDone = true;
  if (s->onAnswered) {
    s->onAnswered(*s);
  }
  if (s->replyTo) {
    s->replyTo->cv.notify_all();
  }
  return TRUE;
}

BOOL WINAPI
PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = CurrentQueue();
  CState& st = State();
  std::unique_lock<std::mutex> lk(st.lock);
  return PeekLocked(st, *q, lk, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg) ? TRUE
                                                                                       : FALSE;
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // Neither TRUE nor FALSE: a loop that tests for nonzero alone would go on after this error.
    return -1;
  }
  if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto q = CurrentQueue();
  CState& st = State();
  std::unique_lock<std::mutex> lk(st.lock);
  for (;;) {
    if (PeekLocked(st, *q, lk, lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE)) {
      return lpMsg->message == WM_QUIT ? FALSE : TRUE;
    }
    // Moves time only when this loop runs inside Advance, for example in a procedure that pumps
    // its own messages; its timers then still fire up to that Advance's end.
    if (StepVirtualLocked(st, *q)) {
      continue;
    }
    WaitIdleLocked(st, *q, lk, UINT64_MAX);
  }
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) {
    return FALSE;
  }
  const WPARAM vk = lpMsg->wParam;
  char16_t ch = 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Key codes of letters equal the capitals, so 0x41 gives 'a', 0x61.
    ch = static_cast<char16_t>(vk - 'A' + 'a');
  } else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK ||
             vk == VK_TAB || vk == VK_ESCAPE) {
    // These key codes equal their character codes, for example VK_RETURN and carriage return, both
    // 0x0D.
    ch = static_cast<char16_t>(vk);
  }
  if (!ch) {
    return FALSE;
  }
  auto q = CurrentQueue();
  CState& st = State();
  // No notify is needed after the push: the queue is this thread's own, and this thread is not
  // waiting.
  std::lock_guard<std::mutex> lk(st.lock);
  // The character comes next, before anything posted after the key.
  q->posted.push_front(
      MSG{lpMsg->hwnd,
          lpMsg->message == WM_KEYDOWN ? static_cast<UINT>(WM_CHAR) : static_cast<UINT>(WM_SYSCHAR),
          ch, lpMsg->lParam, lpMsg->time, lpMsg->pt});
  return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) {
    return 0;
  }
  CState& st = State();
  if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
    // Only a callback that a live timer of this thread registered is called: a posted WM_TIMER
    // must not turn an arbitrary lParam into a call.
    TIMERPROC proc = nullptr;
    auto q = CurrentQueue();
    {
      std::lock_guard<std::mutex> lk(st.lock);
      for (const auto& t : q->timers) {
        if (t.hwnd == lpMsg->hwnd && t.id == lpMsg->wParam &&
            reinterpret_cast<LPARAM>(t.proc) == lpMsg->lParam) {
          proc = t.proc;
        }
      }
    }
    // Called after the lock is released, so the callback may set or kill timers. If the timer was
    // killed since the message was retrieved, nothing is called.
    if (proc) {
      proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
    }
    return 0;
  }
  if (!lpMsg->hwnd) {
    return 0;
  }
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    auto w = FindLocked(st, lpMsg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
    proc = w->proc;
  }
  return CallProc(proc, lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam, SelfPid(),
                  false);
}

void WINAPI PostQuitMessage(int nExitCode) {
  auto q = CurrentQueue();
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  // A flag, not a posted message: PeekLocked reports it after matching posted messages, even those
  // posted later. A second call replaces the exit code.
  q->bQuit = true;
  q->nQuitCode = nExitCode;
  q->cv.notify_all();
}

BOOL WINAPI WaitMessage() {
  return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) == WAIT_FAILED ? FALSE
                                                                                          : TRUE;
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  auto q = CurrentQueue();
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  DWORD bits = 0;
  if (!q->sends.empty()) {
    bits |= QS_SENDMESSAGE;
  }
  if (!q->posted.empty() || q->bQuit) {
    bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  }
  if (DueTimerLocked(*q, NowLocked(st), nullptr, 0, 0)) {
    bits |= QS_TIMER;
  }
  bits &= flags;
  // Both words carry the same bits: a posted message asked for with QS_POSTMESSAGE, 0x0008, gives
  // 0x00080008.
  return (bits << 16) | bits;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount,
                                       const HANDLE* pHandles,
                                       BOOL fWaitAll,
                                       DWORD dwMilliseconds,
                                       DWORD dwWakeMask) {
  // MWMO_WAITALL is 1: the Ex form takes the flag in dwFlags.
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask,
                                     fWaitAll ? 0x0001u : 0u);
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount,
                                         const HANDLE* pHandles,
                                         DWORD dwMilliseconds,
                                         DWORD dwWakeMask,
                                         DWORD dwFlags) {
  // At most 63 handles, since the index after the last one, nCount, is the result that stands for
  // input.
  if (nCount > 63 || (nCount && !pHandles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const bool bWaitAll = (dwFlags & 0x0001u) != 0;
  auto q = CurrentQueue();
  CState& st = State();
  // Counted in real time even while the virtual clock is on.
  const uint64_t deadline = dwMilliseconds == INFINITE ? UINT64_MAX : RealMs() + dwMilliseconds;
  for (;;) {
    jvxwin::HandleProbe probe = nullptr;
    {
      // Read anew in each round, so a probe set during the wait takes effect. It is called without
      // the lock.
      std::lock_guard<std::mutex> lk(st.lock);
      probe = st.probe;
    }
    if (probe && nCount) {
      if (bWaitAll) {
        bool all = true;
        for (DWORD i = 0; i < nCount && all; ++i) {
          all = probe(pHandles[i]);
        }
        if (all) {
          return static_cast<DWORD>(WAIT_OBJECT_0);
        }
      } else {
        // When several handles are ready, the lowest index is reported.
        for (DWORD i = 0; i < nCount; ++i) {
          if (probe(pHandles[i])) {
            return static_cast<DWORD>(WAIT_OBJECT_0 + i);
          }
        }
      }
    }
    // Held from the look at the queue until the wait releases it, so a message posted in between
    // cannot be missed.
    std::unique_lock<std::mutex> lk(st.lock);
    // Input counts while it is in the queue (not only when new since the last look).
    if (HasInputLocked(st, *q, dwWakeMask)) {
      return static_cast<DWORD>(WAIT_OBJECT_0 + nCount);
    }
    // Comes after the handles and the input, so a timeout of 0 still makes one full look.
    if (RealMs() >= deadline) {
      return static_cast<DWORD>(WAIT_TIMEOUT);
    }
    if (StepVirtualLocked(st, *q)) {
      continue;
    }
    // With a probe and handles to watch, the wait is cut to 2 ms so that the handles are probed
    // again without a notify.
    WaitIdleLocked(st, *q, lk, deadline, probe && nCount ? 2 : 0);
  }
}

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  // An interval of 0 becomes USER_TIMER_MINIMUM, which keeps a timer from being due again at once.
  uElapse = std::clamp(uElapse, static_cast<UINT>(USER_TIMER_MINIMUM),
                       static_cast<UINT>(USER_TIMER_MAXIMUM));
  auto q = CurrentQueue();
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  if (hWnd) {
    auto w = FindLocked(st, hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->tid != q->tid) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  } else {
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const CTimer& t) { return t.hwnd == nullptr && t.id == nIDEvent; });
    if (nIDEvent == 0 || it == q->timers.end()) {
      // A thread timer gets an id of its own unless it restarts one of the thread's timers.
      do {
        // The counter is shared by all threads, and the loop passes over ids this thread already
        // uses for its own thread timers.
        nIDEvent = ++st.nextThreadTimer;
      } while (std::any_of(q->timers.begin(), q->timers.end(),
                           [&](const CTimer& t) { return t.hwnd == nullptr && t.id == nIDEvent; }));
    }
  }
  const uint64_t now = NowLocked(st);
  // Setting an existing timer restarts it in place with the new interval and callback; it keeps
  // its seq, and so its place among timers due at the same time.
  for (auto& t : q->timers) {
    if (t.hwnd == hWnd && t.id == nIDEvent) {
      t.interval = uElapse;
      t.due = now + uElapse;
      t.proc = lpTimerFunc;
      q->cv.notify_all();
      // 0 means failure to the caller, so a window timer whose id is 0 returns 1 instead.
      return nIDEvent ? nIDEvent : 1;
    }
  }
  q->timers.push_back(CTimer{hWnd, nIDEvent, uElapse, now + uElapse, ++st.timerSeq, lpTimerFunc});
  q->cv.notify_all();
  return nIDEvent ? nIDEvent : 1;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  auto q = CurrentQueue();
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  const size_t before = q->timers.size();
  // WM_TIMER is made from the timer at retrieval and not queued ahead, so removing the timer also
  // removes a tick that was due.
  std::erase_if(q->timers, [&](const CTimer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
  if (q->timers.size() == before) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI ChangeWindowMessageFilter(UINT message, DWORD dwFlag) {
  (void)message;
  if (dwFlag != MSGFLT_ADD && dwFlag != MSGFLT_REMOVE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI ChangeWindowMessageFilterEx(HWND hwnd,
                                        UINT message,
                                        DWORD action,
                                        PCHANGEFILTERSTRUCT pChangeFilterStruct) {
  (void)message;
  if (!IsWindow(hwnd) || !IsOwnHandle(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The size is checked before ExtStatus is written below, so the write stays inside the caller's
  // structure.
  if (action > MSGFLT_DISALLOW ||
      (pChangeFilterStruct && pChangeFilterStruct->cbSize < sizeof(CHANGEFILTERSTRUCT))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pChangeFilterStruct) {
    pChangeFilterStruct->ExtStatus = MSGFLTINFO_NONE;
  }
  return TRUE;
}

}  // extern "C"

namespace jvxwin {

void UseVirtualClock(bool bVirtual) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  if (bVirtual == st.bVirtualClock) {
    return;
  }
  const uint64_t real = RealMs();
  if (bVirtual) {
    st.virtualNow = real;  // timers already running keep their due times
  } else {
    // Virtual time may be far from real time, so the old due times mean nothing now: each timer
    // gets a full interval from here, for example 500 at real time 9000 is due at 9500.
    for (auto& [tid, q] : st.queues) {
      for (auto& t : q->timers) {
        t.due = real + t.interval;
      }
    }
  }
  st.bVirtualClock = bVirtual;
  // Waiting threads chose their wake time by the old clock and must work it out again.
  NotifyAllLocked(st);
}

bool IsVirtualClock() {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return st.bVirtualClock;
}

uint64_t ClockMs() {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return NowLocked(st);
}

void Advance(uint32_t nMs) {
  auto q = CurrentQueue();
  CState& st = State();
  std::unique_lock<std::mutex> lk(st.lock);
  const uint64_t end = NowLocked(st) + nMs;
  // Kept because a procedure run below may call Advance itself; the outer call's end is put back
  // when the inner one returns.
  const int64_t prevEnd = q->advanceEnd;
  q->advanceEnd = static_cast<int64_t>(end);
  for (;;) {
    // PeekMessageW and the procedures take the lock themselves.
    lk.unlock();
    MSG m;
    bool bQuit = false;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // The loop has removed the quit, so it is set again for the caller's own message loop;
        // advancing stops where the clock stands.
        PostQuitMessage(static_cast<int>(m.wParam));
        bQuit = true;
        break;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    lk.lock();
    if (bQuit) {
      break;
    }
    if (st.bVirtualClock) {
      // One step per round, so every tick is handled at its own time: from 0, Advance(250) with a
      // 100 ms timer stops at 100, 200 and 250.
      if (!StepVirtualLocked(st, *q)) {
        break;
      }
    } else {
      if (RealMs() >= end) {
        break;
      }
      // On the real clock this sleeps until the end, a due timer or a new message, then the queue
      // is emptied again.
      WaitIdleLocked(st, *q, lk, end);
    }
  }
  q->advanceEnd = prevEnd;
}

DWORD CurrentMessageSenderPid() {
  // 0 when no window procedure is running on this thread; in nested calls the innermost sender
  // counts.
  return t_frames.empty() ? 0 : t_frames.back().senderPid;
}

HandleProbe SetHandleProbe(HandleProbe probe) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  // Returns the previous probe, so that the caller can put it back later.
  return std::exchange(st.probe, probe);
}

void WakeMessageWaiters() {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  // Makes each waiting thread look again at its queue and, in MsgWaitForMultipleObjectsEx, at its
  // handles; those that find nothing go back to waiting.
  NotifyAllLocked(st);
}

}  // namespace jvxwin
