/*
 * Runs nested modal loops and message boxes on real windows and checks their results, their depth
 * and the enabled state of the owners. Window procedures act on timers: they record what they see
 * in a shared log and then end their own run, so a test sets a timer, drives the loop and compares
 * the log with an expected list. The log and the root owner handle are globals because the
 * procedures receive no test object. The fixture clears the log and switches to a virtual clock
 * before a test, then removes the message box hook afterwards. The order of log lines is part of
 * what is tested.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "jvxtest/MessageQueue.h"
#include "jvxtest/TempDir.h"

namespace {

std::vector<std::string> g_log;
HWND g_hOwner = nullptr;

// The result of the registration is ignored, so a later call from another test still goes on to
// create its window with the class that exists by then.
HWND MakePlain(LPCWSTR title, HWND owner = nullptr, DWORD style = WS_POPUP | WS_VISIBLE) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"JvxPlain";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"JvxPlain", title, style, 10, 10, 200, 100, owner, nullptr, nullptr,
                         nullptr);
}

class Modal : public jvxtest::PrefixTest {
 protected:
  jvxtest::ThreadQueueGuard m_queue;
  void SetUp() override {
    // The tests compare the whole log, so lines left by an earlier test would make them fail.
    g_log.clear();
    // With the virtual clock a test moves time itself through Advance, which makes tick counts and
    // end times exact.
    jvxwin::UseVirtualClock(true);
    jvxwin::ClearMessageBoxHistory();
  }
  void TearDown() override {
    // A hook may capture a test's locals by reference, so it must not outlive that test.
    jvxwin::SetMessageBoxHook({});
    jvxwin::UseVirtualClock(false);
  }
};

// Inner dialog: a 30 ms timer ends it with IDNO.
INT_PTR CALLBACK InnerProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetTimer(h, 3, 30, nullptr);
    return TRUE;
  }
  if (msg == WM_TIMER && wp == 3) {
    // A window timer repeats until it is killed, so it is stopped before the dialog ends.
    KillTimer(h, 3);
    // Logged before EndDialog, while both runs are still open: the depth is 2, and both the outer
    // dialog (this one's owner) and the root window are disabled.
    g_log.push_back("inner depth " + std::to_string(jvxwin::ModalDepth()) + " owner enabled " +
                    std::to_string(IsWindowEnabled(GetWindow(h, GW_OWNER))) + " root enabled " +
                    std::to_string(IsWindowEnabled(g_hOwner)));
    EndDialog(h, IDNO);
    return TRUE;
  }
  return FALSE;
}

// Outer dialog: a 20 ms timer runs the inner dialog, then ends this one with IDYES.
INT_PTR CALLBACK OuterProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetTimer(h, 2, 20, nullptr);
    return TRUE;
  }
  if (msg == WM_TIMER && wp == 2) {
    // Killed before the nested run starts: that loop also dispatches this window's messages, and a
    // 20 ms timer would fire again within the inner dialog's 30 ms and open a second one.
    KillTimer(h, 2);
    // Blocks in the inner loop until InnerProc calls EndDialog, and gives back its code, IDNO,
    // which is 7.
    const INT_PTR r = jvxwin::DialogBoxRun(h, InnerProc, 0);
    // The inner run is over here, so this dialog must be enabled again and only its own run
    // counts: depth 1.
    g_log.push_back("inner returned " + std::to_string(r) + " outer enabled " +
                    std::to_string(IsWindowEnabled(h)) + " depth " +
                    std::to_string(jvxwin::ModalDepth()));
    EndDialog(h, IDYES);
    return TRUE;
  }
  return FALSE;
}

// Procedure of the root window. Its timer starts the outer dialog from inside a dispatched
// message, so the whole nest runs within one WM_TIMER call and the log line is written after both
// dialogs have ended.
LRESULT CALLBACK TimerOwnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == 100) {
    // Without this the 10 ms timer would fire again during the dialogs and start another nest.
    KillTimer(h, 100);
    const INT_PTR r = jvxwin::DialogBoxRun(h, OuterProc, 0);
    g_log.push_back("outer returned " + std::to_string(r) + " owner enabled " +
                    std::to_string(IsWindowEnabled(h)) + " depth " +
                    std::to_string(jvxwin::ModalDepth()));
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// The timers add up: the owner's fires at 10 ms, the outer dialog's 20 ms later at 30, the inner
// one's 30 ms later at 60. So a single Advance of 1000 ms covers the whole nest, and the log lines
// come from the innermost run outwards.
TEST_F(Modal, ModalInsideModalInsideATimerEndsInOrderWithItsCodes) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TimerOwnerProc;
  wc.lpszClassName = u"JvxTimerOwner";
  RegisterClassExW(&wc);
  g_hOwner = CreateWindowExW(0, u"JvxTimerOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(g_hOwner, nullptr);
  const uint64_t start = jvxwin::ClockMs();
  SetTimer(g_hOwner, 100, 10, nullptr);
  jvxwin::Advance(1000);
  EXPECT_EQ(g_log, (std::vector<std::string>{
                       "inner depth 2 owner enabled 0 root enabled 0",
                       "inner returned 7 outer enabled 1 depth 1",
                       "outer returned 6 owner enabled 1 depth 0",
                   }));
  // The nested loops use up part of the 1000 ms, yet the clock must stop exactly at the end that
  // was asked for.
  EXPECT_EQ(jvxwin::ClockMs(), start + 1000);
  EXPECT_EQ(GetActiveWindow(), g_hOwner);
  // The system gives dialogs the window class #32770, so finding no top-level window of that class
  // shows that none is left.
  EXPECT_EQ(FindWindowExW(nullptr, nullptr, u"#32770", nullptr), nullptr);  // both destroyed
  DestroyWindow(g_hOwner);
}

// Ends its run from a timer, where wp is the timer's id. The owner's state is logged before
// CloseModal, while the run still keeps the owner disabled, and the WM_DESTROY line lets the test
// see that the window was really destroyed.
LRESULT CALLBACK ClosingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    g_log.push_back("owner enabled " + std::to_string(IsWindowEnabled(g_hOwner)));
    KillTimer(h, wp);
    jvxwin::CloseModal(h, 42);
    return 0;
  }
  if (msg == WM_DESTROY) {
    g_log.push_back("destroyed");
  }
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(Modal, RunUntilCloseReturnsTheCloseCodeAndRestoresTheOwner) {
  jvxwin::UseVirtualClock(false);  // run from the test itself: the 10 ms timer runs in real time
  g_hOwner = MakePlain(u"owner");
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ClosingProc;
  wc.lpszClassName = u"JvxSkinWnd";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, u"JvxSkinWnd", u"skin", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                           g_hOwner, nullptr, nullptr, nullptr);
  SetTimer(w, 1, 10, nullptr);
  // The run destroys the window itself when it ends, which is why the log already holds
  // "destroyed" and the handle is no window afterwards.
  EXPECT_EQ(jvxwin::RunModal(w), 42);
  EXPECT_EQ(g_log, (std::vector<std::string>{"owner enabled 0", "destroyed"}));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(IsWindowEnabled(g_hOwner));

  // An owner that was disabled before the run stays disabled after it.
  EnableWindow(g_hOwner, FALSE);
  w = CreateWindowExW(0, u"JvxSkinWnd", u"skin", WS_POPUP, 0, 0, 100, 100, g_hOwner, nullptr,
                      nullptr, nullptr);
  // Closed before the run begins: the code 5 has to be kept for the window until RunModal picks it
  // up and returns at once.
  jvxwin::CloseModal(w, 5);
  EXPECT_EQ(jvxwin::RunModal(w), 5);
  EXPECT_FALSE(IsWindowEnabled(g_hOwner));
  DestroyWindow(g_hOwner);
}

// Ends the dialog with the id of the command it receives. The keys and WM_CLOSE are not handled
// here, so they have to arrive as WM_COMMAND. An init parameter of 1 ends the dialog during
// WM_INITDIALOG instead.
INT_PTR CALLBACK KeyDialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    if (lp == 1) {
      EndDialog(h, 77);  // ends before any loop runs
    }
    return TRUE;
  }
  if (msg == WM_COMMAND) {
    // The low word of wp is the command id; the high word holds the notification code and is left
    // out.
    g_log.push_back("command " + std::to_string(LOWORD(wp)));
    EndDialog(h, LOWORD(wp));
    return TRUE;
  }
  return FALSE;
}

TEST_F(Modal, DialogKeysCloseAndEndingDuringInit) {
  // The code given during WM_INITDIALOG must survive until the call returns, and the empty log
  // shows that no command was involved.
  EXPECT_EQ(jvxwin::DialogBoxRun(nullptr, KeyDialogProc, 1), 77);
  EXPECT_TRUE(g_log.empty());

  struct CCase {
    UINT msg;
    WPARAM wp;
    INT_PTR want;
  };
  for (const CCase& c : {CCase{WM_KEYDOWN, VK_RETURN, IDOK}, CCase{WM_KEYDOWN, VK_ESCAPE, IDCANCEL},
                         CCase{WM_CLOSE, 0, IDCANCEL}}) {
    // Creating and running are separate steps here so that a message can be posted in between; it
    // waits in the queue until the loop of RunModal takes it.
    HWND dlg = jvxwin::CreateDialogWindow(nullptr, KeyDialogProc, 0);
    ASSERT_NE(dlg, nullptr);
    PostMessageW(dlg, c.msg, c.wp, 0);
    EXPECT_EQ(jvxwin::RunModal(dlg), c.want) << c.msg << " " << c.wp;
    DestroyWindow(dlg);
  }
  // Enter gives IDOK, which is 1; Escape and WM_CLOSE both give IDCANCEL, which is 2.
  EXPECT_EQ(g_log, (std::vector<std::string>{"command 1", "command 2", "command 2"}));
}

// A quit message ends the modal run with -1 but must not be used up by it, or the program's main
// loop would go on waiting.
TEST_F(Modal, QuitEndsEveryRunAndReachesTheOuterLoop) {
  HWND w = MakePlain(u"modal");
  PostQuitMessage(9);
  EXPECT_EQ(jvxwin::RunModal(w), -1);
  MSG m;
  // GetMessageW returns 0 for WM_QUIT and carries the exit code, here 9, in wParam.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 9u);
  DestroyWindow(w);
}

TEST_F(Modal, MessageBoxAnsweredByTheHook) {
  g_hOwner = MakePlain(u"owner");
  bool bOwnerEnabledInside = true;
  jvxwin::SetMessageBoxHook([&](const jvxwin::MessageBoxRecord& rec) {
    // Read inside the hook, while the box counts as open, so the owner has to be disabled at this
    // point.
    bOwnerEnabledInside = IsWindowEnabled(g_hOwner);
    EXPECT_EQ(rec.strCaption, u"Scheduler");
    EXPECT_EQ(rec.strText, u"Delete the meeting?");
    EXPECT_EQ(rec.vecButtons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    // MB_DEFBUTTON2 picks the second of Yes, No, Cancel, hence IDNO. The hook then answers with
    // another button, so the result cannot come from the default.
    EXPECT_EQ(rec.nDefault, IDNO);
    return IDCANCEL;
  });
  EXPECT_EQ(MessageBoxW(g_hOwner, u"Delete the meeting?", u"Scheduler",
                        MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION),
            IDCANCEL);
  EXPECT_FALSE(bOwnerEnabledInside);
  EXPECT_TRUE(IsWindowEnabled(g_hOwner));
  const auto history = jvxwin::MessageBoxHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].nAnswer, IDCANCEL);
  EXPECT_TRUE(history[0].bByHook);
  EXPECT_EQ(history[0].hOwner, g_hOwner);
  DestroyWindow(g_hOwner);
}

int g_nBoxTicks = 0;
LRESULT CALLBACK BoxTimerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER) {
    // Only the first tick opens a box; later ticks arrive while it is up and are just counted. The
    // timer is deliberately not killed, since those ticks are what the test measures.
    if (++g_nBoxTicks == 1) {
      const int answer = MessageBoxW(h, u"wait", u"t", MB_OK);
      // The counter is read after the box has closed, so it includes the ticks dispatched while it
      // was open.
      g_log.push_back("box answered " + std::to_string(answer) + " after " +
                      std::to_string(g_nBoxTicks) + " ticks");
    }
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

// A user who leaves the box up for 500 ms: the box's loop goes on dispatching the timer.
TEST_F(Modal, TimersRunWhileAHookKeepsTheBoxUp) {
  g_nBoxTicks = 0;  // counted afresh at every run of the program's tests
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = BoxTimerProc;
  wc.lpszClassName = u"JvxBoxTimer";
  RegisterClassExW(&wc);
  HWND h = CreateWindowExW(0, u"JvxBoxTimer", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
  // This Advance runs inside the one below: the first tick, at 10 ms, opens the box, and the hook
  // then lets 500 ms pass before it answers.
  jvxwin::SetMessageBoxHook([](const jvxwin::MessageBoxRecord&) {
    jvxwin::Advance(500);
    return IDOK;
  });
  SetTimer(h, 1, 10, nullptr);
  jvxwin::Advance(1000);
  // The tick that opened the box plus 500 / 10 = 50 ticks during it make 51.
  EXPECT_EQ(g_log, (std::vector<std::string>{"box answered 1 after 51 ticks"}));
  EXPECT_EQ(g_nBoxTicks, 100);  // the outer run's end is not moved by the inner one
  DestroyWindow(h);
}

// With no usable answer the box returns its default button and writes one line to stderr. That
// covers a missing hook as well as a hook that returns a button the box does not have, such as
// IDOK for a Yes/No box or 0.
TEST_F(Modal, MessageBoxWithoutAnswerTakesTheDefaultAndSaysSo) {
  struct CCase {
    UINT type;
    int hookAnswer;  // -1: no hook
    int want;
  };
  const CCase cases[] = {
      {MB_OK, -1, IDOK},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, -1, IDNO},
      {MB_OKCANCEL | MB_DEFBUTTON4, -1, IDOK},  // no fourth button: the first
      {MB_YESNO, IDOK, IDYES},                  // a button the box has not: the default
      {MB_RETRYCANCEL | MB_DEFBUTTON2, 0, IDCANCEL},
  };
  for (const CCase& c : cases) {
    if (c.hookAnswer >= 0) {
      jvxwin::SetMessageBoxHook([&c](const jvxwin::MessageBoxRecord&) { return c.hookAnswer; });
    } else {
      jvxwin::SetMessageBoxHook({});
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, u"line one\nline two", u"Caption", c.type), c.want);
    const std::string err = testing::internal::GetCapturedStderr();
    // The text itself has a line break, which must be written as a backslash and an n, so the
    // single real newline is the one that ends the message.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("\"Caption\": line one\\nline two"), std::string::npos) << err;
    EXPECT_NE(err.find("(default)"), std::string::npos) << err;
  }
  const auto history = jvxwin::MessageBoxHistory();
  ASSERT_EQ(history.size(), std::size(cases));
  // Entry 3 is the Yes/No box whose hook returned IDOK: that answer was refused, so the record
  // must not credit the hook.
  EXPECT_FALSE(history[3].bByHook);
  EXPECT_EQ(MessageBoxW(nullptr, u"x", nullptr, 0x0F), 0);  // no such button set
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
