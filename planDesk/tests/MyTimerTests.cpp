// The timer mix-in on the virtual clock: re-entry per owner class, restarts, destruction with
// ticks queued, and two modules that both register the timer window's class.

#include <common/MyTimer.h>
#include <win/utf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "jvxtest/TempDir.h"

namespace {

using Strings = std::vector<std::string>;
Strings g_log;

// Owner class A: its first OnTimer (on the first object only) runs a nested loop of 3 s.
class CTickerA : public CMyTimer<CTickerA> {
 public:
  explicit CTickerA(std::string strName, bool bNest = false)
      : m_strName(std::move(strName)), m_bNest(bNest) {}
  void OnTimer(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
    g_log.push_back(m_strName + " " + std::to_string(wParam) + (bHandled ? "" : " unhandled") +
                    (uMsg == WM_TIMER ? "" : " ?"));
    if (m_bNest) {
      m_bNest = false;
      jvxwin::Advance(3000);  // as a message box's own loop would let time pass
      g_log.push_back(m_strName + " nested loop done");
    }
  }
  std::string m_strName;
  bool m_bNest;
};

class CTickerB : public CMyTimer<CTickerB> {
 public:
  void OnTimer(UINT, WPARAM, LPARAM, BOOL&) override { ++m_nTicks; }
  int m_nTicks = 0;
};

class MyTimer : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    g_log.clear();
    // The tests read the thread's queue message by message: it starts empty.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    jvxwin::UseVirtualClock(true);
  }
  void TearDown() override { jvxwin::UseVirtualClock(false); }
};

TEST_F(MyTimer, ANestedLoopGetsNoTicksOfItsClassButOthersRun) {
  CTickerA first("first", true);
  CTickerA second("second");
  CTickerB other;
  ASSERT_EQ(100u, first.SetTimer(100, 10));
  ASSERT_EQ(100u, second.SetTimer(100, 1000));
  ASSERT_EQ(7u, other.SetTimer(7, 10));
  jvxwin::Advance(10);
  // Inside first's nested 3 s: no call of class A at all, class B ticks on.
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ("first 100", g_log[0]);
  EXPECT_EQ("first nested loop done", g_log[1]);
  EXPECT_EQ(2u, g_log.size());
  EXPECT_GE(other.m_nTicks, 290);
  jvxwin::Advance(10);
  EXPECT_EQ((Strings{"first 100", "first nested loop done", "first 100"}), g_log);
  jvxwin::Advance(1000);
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "second 100"), g_log.end());
}

TEST_F(MyTimer, SetTimerTwiceKeepsOneWindowAndTheSecondInterval) {
  CTickerB t;
  ASSERT_EQ(5u, t.SetTimer(5, 10));
  HWND h = t.GetTimerWindow();
  ASSERT_NE(nullptr, h);
  ASSERT_EQ(5u, t.SetTimer(5, 50));
  EXPECT_EQ(h, t.GetTimerWindow());
  char16_t name[32] = {};
  GetClassNameW(h, name, 32);
  EXPECT_EQ(std::u16string(u"MyTimerModule"), std::u16string(name));
  GetWindowTextW(h, name, 32);
  EXPECT_EQ(std::u16string(u"MyTimerMsgWnd"), std::u16string(name));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(static_cast<LONG>(WS_CAPTION), GetWindowLongW(h, GWL_STYLE));
  jvxwin::Advance(100);
  EXPECT_EQ(2, t.m_nTicks);
  EXPECT_TRUE(t.KillTimer(5));
  jvxwin::Advance(100);
  EXPECT_EQ(2, t.m_nTicks);
}

TEST_F(MyTimer, AnOwnerDestroyedWithTicksQueuedGetsNoneAndAQuitSurvives) {
  {
    auto* t = new CTickerB;
    ASSERT_NE(0u, t->SetTimer(1, 10));
    // Move the clock on another thread so the tick is due but not dispatched here.
    std::thread([] { jvxwin::Advance(20); }).join();
    PostMessageW(t->GetTimerWindow(), WM_TIMER, 1, 0);
    PostQuitMessage(42);
    HWND h = t->GetTimerWindow();
    delete t;  // a tick reaching it now would be a use after free (ASan)
    EXPECT_FALSE(IsWindow(h));
  }
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
  EXPECT_EQ(42u, msg.wParam);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

struct CTimerModule {
  HMODULE h = nullptr;
  UINT_PTR (*start)(UINT) = nullptr;
  int (*ticks)() = nullptr;
  HWND (*window)() = nullptr;
  void (*stop)() = nullptr;

  bool Load(const char* name) {
    const std::string path = std::string(PLANDESK_TEST_MODULE_DIR) + "/" + name;
    h = LoadLibraryW(jvxwin::Utf8ToUtf16(path).c_str());
    if (!h) {
      return false;
    }
    start = JvxProcAddress<UINT_PTR (*)(UINT)>(h, "TimerModuleStart");
    ticks = JvxProcAddress<int (*)()>(h, "TimerModuleTicks");
    window = JvxProcAddress<HWND (*)()>(h, "TimerModuleWindow");
    stop = JvxProcAddress<void (*)()>(h, "TimerModuleStop");
    return start && ticks && window && stop;
  }
};

TEST_F(MyTimer, TwoModulesEachGetTheirOwnTicksAlsoAfterTheFirstIsFreed) {
  CTimerModule a;
  CTimerModule b;
  ASSERT_TRUE(a.Load("timerModuleA64.dll"));
  ASSERT_TRUE(b.Load("timerModuleB64.dll"));
  ASSERT_NE(0u, a.start(10));
  ASSERT_NE(0u, b.start(20));
  EXPECT_NE(a.window(), b.window());
  jvxwin::Advance(100);
  EXPECT_EQ(10, a.ticks());
  EXPECT_EQ(5, b.ticks());
  a.stop();
  ASSERT_TRUE(FreeLibrary(a.h));
  jvxwin::Advance(100);
  EXPECT_EQ(10, b.ticks());
  // The freed module's class went with it; the other module's class stays.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  EXPECT_FALSE(GetClassInfoExW(a.h, u"MyTimerModule", &wc));
  b.stop();
  FreeLibrary(b.h);
}

}  // namespace
