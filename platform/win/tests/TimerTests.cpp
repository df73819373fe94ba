/*
 * Checks how SetTimer, KillTimer and the message queue behave, mostly on a virtual clock that
 * moves only when a test advances it. MakeTicker creates a window whose procedure, TickProc, notes
 * the id and clock time of each WM_TIMER in the CTicks passed at creation; tests then compare that
 * list with exact times. The fixture switches the virtual clock on before a test and off after it,
 * and one test at the end uses the real clock.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "jvxtest/MessageQueue.h"
#include "jvxtest/TempDir.h"

namespace {

// Ticks seen by a timer window: (timer id, message time).
struct CTicks {
  std::vector<std::pair<UINT_PTR, DWORD>> ticks;
  // Names a timer that TickProc kills from inside its own tick. With the defaults nothing is
  // killed, as the list is never empty once a tick has been added.
  UINT_PTR killAfterId = 0;
  size_t killAfterCount = 0;
};

LRESULT CALLBACK TickProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    // The creation parameter is available in this message, so the pointer is stored now. Until
    // then the user data is null, hence the test of t below.
    SetWindowLongPtrW(
        h, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
  }
  auto* t = reinterpret_cast<CTicks*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (msg == WM_TIMER && t) {
    // The clock is cut to 32 bits like a message time, so tests must cast their expected values
    // the same way.
    t->ticks.push_back({wp, static_cast<DWORD>(jvxwin::ClockMs())});
    // The count covers the ticks of all timers in the window, not just those of the one to be
    // killed.
    if (wp == t->killAfterId && t->ticks.size() == t->killAfterCount) {
      EXPECT_TRUE(KillTimer(h, wp));
      // The second call must fail, since the first has already removed the timer.
      EXPECT_FALSE(KillTimer(h, wp));
    }
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// The list must outlive the window, which keeps a bare pointer to it. The result of the
// registration is ignored because later calls find the class already there.
HWND MakeTicker(CTicks* t) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TickProc;
  wc.lpszClassName = u"JvxTicker";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"JvxTicker", u"MyTimerMsgWnd", WS_CAPTION, 0, 0, 0, 0, nullptr,
                         nullptr, nullptr, t);
}

class VirtualTimers : public jvxtest::PrefixTest {
 protected:
  jvxtest::ThreadQueueGuard m_queue;
  void SetUp() override { jvxwin::UseVirtualClock(true); }
  // The clock mode is not tied to the fixture object, so it has to be switched back or later tests
  // would wait on a clock that stands still.
  void TearDown() override { jvxwin::UseVirtualClock(false); }
};

// Ticks fall at start + 10, 20 and so on to 1000, with the end of the advance included: 1000 / 10
// = 100. Another 5 ms reaches 1005 and brings none, and the next 5 ms reaches 1010 and brings the
// 101st.
TEST_F(VirtualTimers, TenMillisecondTimerFiresOneHundredTimesInOneSecond) {
  CTicks t;
  HWND h = MakeTicker(&t);
  const uint64_t start = jvxwin::ClockMs();
  ASSERT_EQ(SetTimer(h, 100, 10, nullptr), 100u);
  jvxwin::Advance(1000);
  ASSERT_EQ(t.ticks.size(), 100u);
  for (size_t i = 0; i < t.ticks.size(); ++i) {
    EXPECT_EQ(t.ticks[i].second, static_cast<DWORD>(start + 10 * (i + 1)));
  }
  EXPECT_EQ(jvxwin::ClockMs(), start + 1000);
  jvxwin::Advance(5);
  EXPECT_EQ(t.ticks.size(), 100u);
  jvxwin::Advance(5);
  EXPECT_EQ(t.ticks.size(), 101u);
  DestroyWindow(h);
  jvxwin::Advance(100);  // a destroyed window's timers are gone
  EXPECT_EQ(t.ticks.size(), 101u);
}

TEST_F(VirtualTimers, SettingARunningTimerRestartsItWithoutDoubling) {
  CTicks t;
  HWND h = MakeTicker(&t);
  SetTimer(h, 1, 10, nullptr);
  jvxwin::Advance(5);
  // From 15 to 995 in steps of 10 there are (995 - 15) / 10 + 1 = 99 ticks; a doubled timer would
  // give about twice that.
  SetTimer(h, 1, 10, nullptr);  // restarted at 5: ticks at 15, 25, ... 995
  jvxwin::Advance(995);
  EXPECT_EQ(t.ticks.size(), 99u);
  t.ticks.clear();
  SetTimer(h, 1, 100, nullptr);  // the interval of the last call holds
  jvxwin::Advance(1000);
  EXPECT_EQ(t.ticks.size(), 10u);
  DestroyWindow(h);
}

// Timer 202 fires at 10 ms and removes itself; timer 200 goes on and fires at 1000 and 2000,
// making three ticks in all.
TEST_F(VirtualTimers, KillTimerInsideItsOwnTick) {
  CTicks t;
  t.killAfterId = 202;
  t.killAfterCount = 1;
  HWND h = MakeTicker(&t);
  SetTimer(h, 202, 10, nullptr);
  SetTimer(h, 200, 1000, nullptr);
  jvxwin::Advance(2000);
  ASSERT_EQ(t.ticks.size(), 3u);
  EXPECT_EQ(t.ticks[0].first, 202u);
  EXPECT_EQ(t.ticks[1].first, 200u);
  EXPECT_EQ(t.ticks[2].first, 200u);
  DestroyWindow(h);
}

TEST_F(VirtualTimers, TimersComeDueInOrderOfTimeThenOfSetting) {
  CTicks t;
  HWND h = MakeTicker(&t);
  const uint64_t start = jvxwin::ClockMs();
  SetTimer(h, 3, 30, nullptr);
  SetTimer(h, 2, 20, nullptr);
  SetTimer(h, 1, 10, nullptr);
  jvxwin::Advance(60);
  std::vector<std::pair<UINT_PTR, DWORD>> want;
  // At equal times the timer armed earlier goes first. At 30, timer 3 was armed at 0 and timer 1
  // again at 20, so 3 leads; at 60 the last arming times are 30, 40 and 50, which gives 3, 2, 1.
  for (auto [id, at] : std::vector<std::pair<UINT_PTR, uint64_t>>{{1, 10},
                                                                  {2, 20},
                                                                  {1, 20},
                                                                  {3, 30},
                                                                  {1, 30},
                                                                  {2, 40},
                                                                  {1, 40},
                                                                  {1, 50},
                                                                  {3, 60},
                                                                  {2, 60},
                                                                  {1, 60}}) {
    want.push_back({id, static_cast<DWORD>(start + at)});
  }
  EXPECT_EQ(t.ticks, want);
  DestroyWindow(h);
}

// A thread timer's callback gets no user pointer, so the count has to live outside the test.
int g_nThreadTicks = 0;
void CALLBACK ThreadTick(HWND h, UINT msg, UINT_PTR, DWORD) {
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
  ++g_nThreadTicks;
}

TEST_F(VirtualTimers, ThreadTimersCallTheirCallbackAndGetIdsOfTheirOwn) {
  g_nThreadTicks = 0;  // counted afresh at every run of the program's tests
  const UINT_PTR a = SetTimer(nullptr, 0, 10, ThreadTick);
  const UINT_PTR b = SetTimer(nullptr, 0, 50, ThreadTick);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  // Passing an id that the thread already owns keeps the id and changes the interval: 100 / 20 = 5
  // ticks from this timer and 100 / 50 = 2 from the other.
  EXPECT_EQ(SetTimer(nullptr, a, 20, ThreadTick), a);  // restarts the thread's own timer
  jvxwin::Advance(100);
  EXPECT_EQ(g_nThreadTicks, 5 + 2);
  EXPECT_TRUE(KillTimer(nullptr, a));
  EXPECT_TRUE(KillTimer(nullptr, b));
  jvxwin::Advance(100);
  EXPECT_EQ(g_nThreadTicks, 7);
}

// The quit message is posted before the clock moves, so not one tick is delivered. Advance must
// leave the message in the queue, where its wParam still carries the exit code 4.
TEST_F(VirtualTimers, QuitDuringAdvanceStopsItAndStaysQueued) {
  CTicks t;
  HWND h = MakeTicker(&t);
  SetTimer(h, 1, 10, nullptr);
  PostQuitMessage(4);
  jvxwin::Advance(1000);
  EXPECT_TRUE(t.ticks.empty());
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 4u);
  DestroyWindow(h);
}

TEST_F(VirtualTimers, ATimerOnAnotherThreadsWindowIsRefused) {
  CTicks t;
  HWND h = MakeTicker(&t);
  std::thread other([h] {
    // The error code belongs to the calling thread, so it is read inside the lambda.
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  });
  other.join();
  DestroyWindow(h);
}

// On the real clock a late loop finds one pending tick per timer, never a backlog.
TEST(RealTimers, OnlyOneTickIsPendingPerTimer) {
  jvxtest::TempPrefix prefix;
  CTicks t;
  HWND h = MakeTicker(&t);
  SetTimer(h, 1, 10, nullptr);
  SetTimer(h, 2, 10, nullptr);
  // About six periods pass without the queue being read, yet each timer may leave one message.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  MSG m;
  std::vector<WPARAM> ids;
  while (PeekMessageW(&m, h, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    ids.push_back(m.wParam);
  }
  EXPECT_EQ(ids, (std::vector<WPARAM>{1, 2}));
  DestroyWindow(h);
}

}  // namespace
