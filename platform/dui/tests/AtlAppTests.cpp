// The application module and message loop of the window-template stand-in.

#include <gtest/gtest.h>

#include <dui/AtlApp.h>

#include "TestWindow.h"

namespace duitest {
namespace {

// Runs the module and the message loop on real posted messages and on a real skin window. The
// filter swallows its own message by returning TRUE, and the idle handlers end the loop with
// PostQuitMessage, whose argument becomes the result of Run. The loop is given pointers to filters
// and handlers on the test's stack, so these have to outlive Run.
struct CCountingFilter : WTL::CMessageFilter {
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_APP + 1) {
      ++nEaten;
      return TRUE;
    }
    return FALSE;
  }
  int nEaten = 0;
};

struct CIdleCounter : WTL::CIdleHandler {
  BOOL OnIdle() override {
    // Quits on the first call only, and the test expects no second one: the quit has to end the
    // loop before it goes idle again.
    if (++nCalls == 1) {
      PostQuitMessage(7);
    }
    return TRUE;
  }
  int nCalls = 0;
};

TEST(AtlApp, TheLoopRunsFiltersAndIdleHandlersUntilTheQuitCode) {
  WTL::CAppModule module;
  ASSERT_EQ(S_OK, module.Init(nullptr, nullptr));
  WTL::CMessageLoop loop;
  EXPECT_TRUE(module.AddMessageLoop(&loop));
  EXPECT_FALSE(module.AddMessageLoop(&loop));  // one per thread
  EXPECT_EQ(&loop, module.GetMessageLoop());
  CCountingFilter filter;
  CIdleCounter idle;
  loop.AddMessageFilter(&filter);
  loop.AddIdleHandler(&idle);
  // Posted before Run, so both messages already wait in the thread's queue and reach the filter
  // before the first idle call posts the quit.
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0);
  EXPECT_EQ(7, loop.Run());
  EXPECT_EQ(2, filter.nEaten);
  EXPECT_EQ(1, idle.nCalls);
  EXPECT_TRUE(loop.RemoveIdleHandler(&idle));
  EXPECT_FALSE(loop.RemoveIdleHandler(&idle));
  EXPECT_TRUE(module.RemoveMessageLoop());
  EXPECT_EQ(nullptr, module.GetMessageLoop());
  module.Term();
}

TEST(AtlApp, AShownSkinWindowIsPlayedWhenTheLoopIsIdle) {
  jvxtest::TempPrefix prefix;
  CTestWindow w(u"JvxDuiAtlLoopWnd");
  ASSERT_NE(nullptr, w.CreatePopup());
  ShowWindow(w.GetHWND(), SW_SHOW);
  int nSteps = 0;
  // Registered under the class name given to the window above. The lambda holds nSteps by
  // reference, so ClearDrivers has to run before the test returns.
  DuiLib::Automation::RegisterDriver("JvxDuiAtlLoopWnd", [&](DuiLib::Automation::CSession& s) {
    ++nSteps;
    s.Click("btn_cancel");  // the test window closes with 2
  });
  // The window's end is the loop's end here: its destruction posts the quit.
  struct CQuitOnDestroy : WTL::CIdleHandler {
    explicit CQuitOnDestroy(HWND h) : hWnd(h) {}
    BOOL OnIdle() override {
      if (!IsWindow(hWnd)) {
        PostQuitMessage(3);
      }
      return TRUE;
    }
    HWND hWnd;
  } quit(w.GetHWND());
  WTL::CMessageLoop loop;
  loop.AddIdleHandler(&quit);
  EXPECT_EQ(3, loop.Run());
  EXPECT_GE(nSteps, 1);
  EXPECT_FALSE(IsWindow(w.GetHWND()));
  DuiLib::Automation::ClearDrivers();
}

}  // namespace
}  // namespace duitest
