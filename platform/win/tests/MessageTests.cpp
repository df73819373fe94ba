/*
 * Exercises the message queue: posting, peeking, sending within and across threads, quitting,
 * waiting on handles, and the errors for bad targets. Most tests make a message-only window whose
 * procedure notes what it receives in a CRecorder, then compare that list with the expected order.
 * Pump empties the calling thread's queue when posted messages are to be delivered. Tests with a
 * second thread let it create its own window and publish the handle through an atomic, which the
 * main thread spins on before sending. Such a thread must be released or told to quit before it is
 * joined.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "jvxtest/TempDir.h"

namespace {

// A window class whose procedure records every message it gets.
struct CRecorder {
  // Parallel lists: entry i of both belongs to the same message. They need no lock, because a
  // window's procedure runs on the thread that owns the window and the tests read the lists on
  // that thread too.
  std::vector<UINT> messages;
  std::vector<DWORD> threads;
};

// The recorder arrives as the creation parameter and is kept in the window's user data from
// WM_NCCREATE on; before that the pointer is null and messages take the default path. WM_NCCREATE
// itself also goes on to DefWindowProcW, since a zero answer would stop the creation.
LRESULT CALLBACK RecordProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  // Messages below WM_USER are left out, so those the system sends on creation and destruction do
  // not upset the expected lists.
  if (auto* rec = reinterpret_cast<CRecorder*>(GetWindowLongPtrW(h, GWLP_USERDATA));
      rec && msg >= WM_USER) {
    rec->messages.push_back(msg);
    rec->threads.push_back(GetCurrentThreadId());
    // The answer tells which message was handled: WM_USER + 10 gives 10.
    return static_cast<LRESULT>(msg - WM_USER);
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void RegisterRecorder() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = u"JvxRecorder";
  RegisterClassExW(&wc);  // once per process; a second call fails harmlessly
}

// The window keeps only the pointer, so rec must live as long as messages from WM_USER up can
// still reach the procedure. Several windows may share one recorder.
HWND MakeRecorder(CRecorder* rec, HWND parent = HWND_MESSAGE) {
  RegisterRecorder();
  return CreateWindowExW(0, u"JvxRecorder", u"", 0, 0, 0, 0, 0, parent, nullptr, nullptr, rec);
}

// PeekMessageW does not wait, so this returns once the queue is empty. A WM_QUIT taken here would
// be dropped, so tests that quit run their own GetMessageW loop.
void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&m);
  }
}

class Messages : public jvxtest::PrefixTest {};

TEST_F(Messages, SentIsDirectAndPostedKeepOrder) {
  CRecorder rec;
  HWND h = MakeRecorder(&rec);
  ASSERT_NE(h, nullptr);
  for (UINT i = 1; i <= 3; ++i) {
    ASSERT_TRUE(PostMessageW(h, WM_USER + i, 0, 0));
  }
  EXPECT_EQ(SendMessageW(h, WM_USER + 10, 0, 0), 10);  // same thread: called at once
  // The three posted messages are still queued: a send to a window of the same thread calls the
  // procedure without looking at the queue.
  EXPECT_EQ(rec.messages, (std::vector<UINT>{WM_USER + 10}));
  Pump();
  EXPECT_EQ(rec.messages, (std::vector<UINT>{WM_USER + 10, WM_USER + 1, WM_USER + 2, WM_USER + 3}));
  DestroyWindow(h);
}

TEST_F(Messages, PeekHonoursRangesWindowsAndRemoval) {
  CRecorder a, b;
  HWND ha = MakeRecorder(&a);
  HWND hb = MakeRecorder(&b);
  PostMessageW(ha, WM_USER + 1, 0, 0);
  PostMessageW(hb, WM_APP + 1, 0, 0);
  PostMessageW(ha, WM_USER + 2, 0, 0);
  // Posted to the thread and not to a window, so it arrives with a null hwnd. The queue now holds,
  // in order, ha +1, hb WM_APP + 1, ha +2 and this one.
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 7, 0);

  MSG m;
  // The range passes over the older WM_USER + 1 at the front, and PM_NOREMOVE leaves the match
  // queued for the second look.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP + 10, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
  EXPECT_EQ(m.hwnd, hb);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP + 10, PM_NOREMOVE));  // still there
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));

  ASSERT_TRUE(PeekMessageW(&m, ha, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));  // thread only
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 3));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 7u);
  // WM_USER + 2 is the last one in this range; WM_APP + 1 lies far above it, so the next call
  // finds nothing although the queue is not empty.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 5, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 5, PM_REMOVE));
  // A range of 0 to 0 means no filter, which brings out the remaining message.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(ha);
  DestroyWindow(hb);
}

TEST_F(Messages, QuitComesAfterPostedMessagesAndDestroyFlushes) {
  CRecorder rec;
  HWND h = MakeRecorder(&rec);
  HWND gone = MakeRecorder(&rec);
  PostMessageW(gone, WM_USER + 9, 0, 0);
  DestroyWindow(gone);  // its queued messages go with it
  PostMessageW(h, WM_USER + 1, 0, 0);
  // Quitting is a state of the thread and not a place in the queue: WM_USER + 2 is posted after it
  // and is still delivered first.
  PostQuitMessage(3);
  PostMessageW(h, WM_USER + 2, 0, 0);
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  // GetMessageW returns 0 for WM_QUIT, with the exit code 3 in wParam. It is delivered once, so
  // the peek below finds nothing.
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(h);
}

TEST_F(Messages, InvalidTargetsFailWithTheirErrors) {
  // A handle of this process's own block that no window holds.
  CRecorder probe;
  HWND own = MakeRecorder(&probe);
  // Keeps the upper bits of a real handle and replaces the low 16 with 0xFFFE, so the value looks
  // like one of this process but names no window.
  HWND bogus =
      reinterpret_cast<HWND>((reinterpret_cast<uintptr_t>(own) & ~uintptr_t{0xFFFF}) | 0xFFFE);
  DestroyWindow(own);
  EXPECT_FALSE(PostMessageW(bogus, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // 0 is also a valid answer from a procedure, so only the last error tells that the send failed.
  EXPECT_EQ(SendMessageW(bogus, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  CRecorder rec;
  HWND h = MakeRecorder(&rec);
  // WM_COPYDATA carries a pointer: it can only be sent.
  EXPECT_FALSE(PostMessageW(h, WM_COPYDATA, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  DestroyWindow(h);
}

// The window of the worker thread answers WM_USER by sending WM_USER + 1 back to the caller's
// window; the caller must answer that while it is still waiting for its own send.
TEST_F(Messages, CrossThreadSendAnswersNestedSendBack) {
  CRecorder mine;
  HWND hMine = MakeRecorder(&mine);
  std::atomic<HWND> hTheirs{nullptr};
  std::atomic<DWORD> workerTid{0};
  // A lambda that captures nothing can serve as a window procedure, so the window to send back to
  // is passed through a static and set before the thread starts.
  static HWND s_back;
  s_back = hMine;
  std::thread worker([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"JvxBouncer";
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_USER) {
        EXPECT_TRUE(InSendMessage());
        // RecordProc answers WM_USER + 1 with 1, so the outer send gets 1 + 100 = 101. That answer
        // can come only if the main thread runs its own procedure while it waits.
        return SendMessageW(s_back, WM_USER + 1, 0, 0) + 100;
      }
      return DefWindowProcW(h, msg, wp, lp);
    };
    RegisterClassExW(&wc);
    workerTid = GetCurrentThreadId();
    hTheirs = CreateWindowExW(0, u"JvxBouncer", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      DispatchMessageW(&m);
    }
    // Done on the worker because a window can be destroyed only by the thread that created it.
    DestroyWindow(hTheirs);
  });
  while (!hTheirs) {
    std::this_thread::yield();
  }
  EXPECT_EQ(SendMessageW(hTheirs, WM_USER, 0, 0), 101);
  ASSERT_EQ(mine.messages, (std::vector<UINT>{WM_USER + 1}));
  EXPECT_EQ(mine.threads[0], GetCurrentThreadId());  // answered on the owner's thread
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hTheirs, &pid), workerTid.load());
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
  // Ends the worker's GetMessageW loop; without it the join would wait forever.
  EXPECT_TRUE(PostThreadMessageW(workerTid, WM_QUIT, 0, 0));
  worker.join();
  DestroyWindow(hMine);
}

TEST_F(Messages, SendToAThreadThatEndsOrStallsDoesNotHang) {
  std::atomic<HWND> hTheirs{nullptr};
  std::atomic<bool> bRelease{false};
  std::atomic<bool> bDrained{false};
  std::thread worker([&] {
    CRecorder rec;
    hTheirs = MakeRecorder(&rec);
    // Never pumps: first stalls a timed send, then ends with a send still waiting.
    while (!bRelease) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MSG m;
    // Even a peek that removes nothing first delivers waiting sent messages, so the procedure runs
    // inside this call, long after the sender gave up.
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // answers the timed-out send, late
    EXPECT_EQ(rec.messages, (std::vector<UINT>{WM_USER + 5}));
    bDrained = true;
    // Waits until the second send has arrived and then leaves without any call that would answer
    // it, so the thread ends with a sender still waiting.
    while (!(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (!hTheirs) {
    std::this_thread::yield();
  }
  // Starts at 99 so the check for 0 proves that a timed-out send resets the result.
  DWORD_PTR result = 99;
  EXPECT_FALSE(SendMessageTimeoutW(hTheirs, WM_USER + 5, 0, 0, SMTO_NORMAL, 30, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0u);
  bRelease = true;
  // The second send must not start before the worker's peek is over; otherwise the peek could
  // answer it with 6 and the worker would find two messages recorded.
  while (!bDrained) {
    std::this_thread::yield();
  }
  EXPECT_EQ(SendMessageW(hTheirs, WM_USER + 6, 0, 0), 0);  // the thread ended: answered with 0
  worker.join();
  EXPECT_FALSE(IsWindow(hTheirs));  // a thread's windows end with it
}

std::atomic<bool> g_bSignalled{false};
jvxwin::HandleProbe g_previousProbe = nullptr;
// Stands for two handles: 0x1111 is never signalled, and 0x1234 is signalled once for each time
// the flag is set, since the exchange clears it on reading. Other handles go to the probe that was
// installed before, if there was one.
bool Probe(HANDLE h) {
  if (h != reinterpret_cast<HANDLE>(0x1234) && h != reinterpret_cast<HANDLE>(0x1111)) {
    return g_previousProbe && g_previousProbe(h);
  }
  return h == reinterpret_cast<HANDLE>(0x1234) && g_bSignalled.exchange(false);
}

TEST_F(Messages, MsgWaitWakesOnMessagesHandlesAndTimeout) {
  const HANDLE handles[] = {reinterpret_cast<HANDLE>(0x1111), reinterpret_cast<HANDLE>(0x1234)};
  g_previousProbe = jvxwin::SetHandleProbe(Probe);
  EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 20, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_TIMEOUT));
  const DWORD me = GetCurrentThreadId();
  std::thread poster([me] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PostThreadMessageW(me, WM_USER + 1, 0, 0);
  });
  // A wake by a message is reported as the index just past the handles: with two handles,
  // WAIT_OBJECT_0 + 2.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_OBJECT_0 + 2));
  poster.join();
  // Posted messages wake a wait for posted messages only, not one for sent messages.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_SENDMESSAGE),
            static_cast<DWORD>(WAIT_TIMEOUT));
  MSG m;
  // Takes the poster's message off the queue so that the wait below can end only through a handle.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The flag is set before the wake: a waiter that probed the handle first would find it
    // unsignalled and go back to waiting.
    g_bSignalled = true;
    jvxwin::WakeMessageWaiters();
  });
  // 0x1234 stands at index 1 in the array, hence WAIT_OBJECT_0 + 1.
  EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_ALLINPUT),
            static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  signaller.join();
  // Puts the earlier probe back for the tests that follow; the returned value confirms that Probe
  // was the one in place.
  EXPECT_EQ(jvxwin::SetHandleProbe(g_previousProbe), &Probe);
}

int g_nTimerProcCalls = 0;
void CALLBACK CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  ++g_nTimerProcCalls;
}

TEST_F(Messages, PostedTimerMessageCannotCallAnUnregisteredCallback) {
  CRecorder rec;
  HWND h = MakeRecorder(&rec);
  // Dispatching WM_TIMER normally calls the procedure given in lParam. No timer was set with this
  // one, so the dispatch must not follow the pointer.
  PostMessageW(h, WM_TIMER, 5, reinterpret_cast<LPARAM>(&CountingTimerProc));
  Pump();
  EXPECT_EQ(g_nTimerProcCalls, 0);
  DestroyWindow(h);
}

TEST_F(Messages, MessageFilterCallsSucceedForOwnWindows) {
  CRecorder rec;
  HWND h = MakeRecorder(&rec);
  EXPECT_TRUE(ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD));
  // 7 is neither MSGFLT_ADD nor MSGFLT_REMOVE, so the call must refuse it.
  EXPECT_FALSE(ChangeWindowMessageFilter(WM_COPYDATA, 7));
  // The size must be filled in by the caller; 99 is there to show that the call writes the status
  // itself.
  CHANGEFILTERSTRUCT cfs{sizeof cfs, 99};
  EXPECT_TRUE(ChangeWindowMessageFilterEx(h, WM_COPYDATA, MSGFLT_ALLOW, &cfs));
  EXPECT_EQ(cfs.ExtStatus, MSGFLTINFO_NONE);
  DestroyWindow(h);
  EXPECT_FALSE(ChangeWindowMessageFilterEx(h, WM_COPYDATA, MSGFLT_ALLOW, nullptr));
}

}  // namespace

namespace {

// Set by the main thread once its send has returned, and polled by the worker's procedure while it
// is still handling that message.
std::atomic<bool> g_bSenderResumed{false};

// ReplyMessage frees the sender while the receiver goes on working.
TEST_F(Messages, ReplyMessageAnswersBeforeTheProcedureReturns) {
  std::atomic<HWND> hTheirs{nullptr};
  std::atomic<bool> bSawSenderResume{false};
  static std::atomic<bool>* s_pSaw;
  s_pSaw = &bSawSenderResume;
  std::thread worker([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"JvxReplier";
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_USER) {
        EXPECT_TRUE(ReplyMessage(5));
        EXPECT_FALSE(ReplyMessage(6));  // one answer per message
        // Bounded to 5000 sleeps of a millisecond or more, so if the reply did not free the sender
        // the test would fail and not hang.
        for (int i = 0; i < 5000 && !g_bSenderResumed; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        *s_pSaw = g_bSenderResumed.load();
        PostQuitMessage(0);
        return 9;  // too late: the sender has its answer
      }
      return DefWindowProcW(h, msg, wp, lp);
    };
    RegisterClassExW(&wc);
    hTheirs = CreateWindowExW(0, u"JvxReplier", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                              nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      DispatchMessageW(&m);
    }
  });
  while (!hTheirs) {
    std::this_thread::yield();
  }
  // 5 is the first reply; neither the refused 6 nor the procedure's own 9 may reach the sender.
  EXPECT_EQ(SendMessageW(hTheirs, WM_USER, 0, 0), 5);
  g_bSenderResumed = true;
  worker.join();
  EXPECT_TRUE(bSawSenderResume);
  EXPECT_FALSE(ReplyMessage(1));  // not inside a sent message
}

}  // namespace
