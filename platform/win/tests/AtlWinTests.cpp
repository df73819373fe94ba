// ATL-style windows, window classes per module, the template dialog font, painting order and the
// drawing log of the stand-in's GDI.

#include <win/atlwin.h>
#include <win/gdi.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jvxtest/TempDir.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Writes a line to log from each handler, so one vector comparison at the end of the test checks
// both which messages reached the map and in what order.
class CMapWnd : public jvxwin::CWindowImpl<CMapWnd, jvxwin::CWindow> {
 public:
  JVX_DECLARE_WND_CLASS_EX(u"JvxAtlMapWnd", CS_HREDRAW | CS_VREDRAW, COLOR_MENU)

  Strings log;
  // While false, OnTimer's 5 is the answer to WM_TIMER. When true, bHandled goes back as FALSE and
  // default processing answers instead, although the call is still logged.
  bool bPassTimer = false;

  JVX_BEGIN_MSG_MAP(CMapWnd)
  JVX_MESSAGE_HANDLER(WM_TIMER, OnTimer)
  JVX_COMMAND_ID_HANDLER(7, OnSeven)
  JVX_MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
  JVX_END_MSG_MAP()

  LRESULT OnTimer(UINT, WPARAM w, LPARAM, BOOL& bHandled) {
    log.push_back("timer " + std::to_string(w));
    bHandled = !bPassTimer;
    return 5;
  }
  // WM_COMMAND carries the id in the low word of wParam and the notification code in the high
  // word, so (1 << 16) | 7 arrives as id 7 with code 1 and logs "command 7/1".
  LRESULT OnSeven(WORD code, WORD id, HWND, BOOL&) {
    log.push_back("command " + std::to_string(id) + "/" + std::to_string(code));
    return 9;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    log.push_back("destroy");
    // Passes WM_DESTROY on to default processing after logging it, so the 0 below is not the final
    // answer.
    bHandled = FALSE;
    return 0;
  }
  void OnFinalMessage(HWND) override { log.push_back("final"); }
};

class AtlWin : public jvxtest::PrefixTest {
 protected:
  // The virtual clock is switched by a free function rather than owned by the fixture, so TearDown
  // has to switch it off again for tests that run later in the process.
  void SetUp() override { jvxwin::UseVirtualClock(true); }
  void TearDown() override { jvxwin::UseVirtualClock(false); }
};

TEST_F(AtlWin, MessageMapHandlesPassesOnAndEndsWithTheFinalMessage) {
  CMapWnd w;
  RECT rc{0, 0, 50, 50};
  // Nothing here registers the window class by hand. The GetClassInfoExW lookup below expects
  // Create to have done so under ThisModuleInstance().
  ASSERT_NE(nullptr, w.Create(nullptr, &rc, u"map", WS_POPUP));
  EXPECT_EQ(5, w.SendMessage(WM_TIMER, 3, 0));
  w.bPassTimer = true;
  EXPECT_EQ(0, w.SendMessage(WM_TIMER, 4, 0));  // default processing answers it
  EXPECT_EQ(9, w.SendMessage(WM_COMMAND, (1u << 16) | 7u, 0));
  // Id 8 has no entry in the map, so the answer is the default 0 and the log gains no line.
  EXPECT_EQ(0, w.SendMessage(WM_COMMAND, 8, 0));
  // The window is destroyed through the plain handle, not through the object, so the object must
  // learn of its end from the messages alone and clear m_hWnd itself.
  HWND h = w.m_hWnd;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  ASSERT_TRUE(GetClassInfoExW(jvxwin::ThisModuleInstance(), u"JvxAtlMapWnd", &wc));
  EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), wc.style);
  EXPECT_EQ(GetSysColorBrush(COLOR_MENU), wc.hbrBackground);
  // The class macro names a style and a colour but no cursor; the arrow is what it must fill in.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), wc.hCursor);
  ::DestroyWindow(h);
  EXPECT_EQ(nullptr, w.m_hWnd);
  EXPECT_EQ((Strings{"timer 3", "timer 4", "command 7/1", "destroy", "final"}), w.log);
}

// ProcA and ProcB differ only in their answer to WM_USER, which reveals the class registration a
// window was created from.
LRESULT CALLBACK ProcA(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_USER ? 'A' : DefWindowProcW(h, m, w, l);
}
LRESULT CALLBACK ProcB(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_USER ? 'B' : DefWindowProcW(h, m, w, l);
}

// A local class is identified by its name together with its module. The instance handles are
// made-up values; the test needs them only to differ.
TEST_F(AtlWin, LocalClassesBelongToTheirModule) {
  auto* instA = reinterpret_cast<HINSTANCE>(0x1000);
  auto* instB = reinterpret_cast<HINSTANCE>(0x2000);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpszClassName = u"JvxPerModule";
  wc.hInstance = instA;
  wc.lpfnWndProc = ProcA;
  ASSERT_NE(0, RegisterClassExW(&wc));
  EXPECT_EQ(0, RegisterClassExW(&wc));  // the same module twice
  wc.hInstance = instB;
  wc.lpfnWndProc = ProcB;
  ASSERT_NE(0, RegisterClassExW(&wc));  // another module's class of the same name
  const struct {
    HINSTANCE inst;
    LRESULT answer;
  } cases[] = {{instA, 'A'}, {instB, 'B'}};
  // The same class name must resolve by the instance passed to CreateWindowExW: 0x1000 gives a
  // window that answers 'A', 0x2000 one that answers 'B'.
  for (const auto& c : cases) {
    HWND h = CreateWindowExW(0, u"JvxPerModule", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                             c.inst, nullptr);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(c.answer, SendMessageW(h, WM_USER, 0, 0));
    DestroyWindow(h);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetClassInfoExW(c.inst, u"JvxPerModule", &info));
    EXPECT_EQ(c.inst, info.hInstance);
  }
  // A third module sees neither local class, but a global one.
  auto* instC = reinterpret_cast<HINSTANCE>(0x3000);
  EXPECT_EQ(nullptr, CreateWindowExW(0, u"JvxPerModule", u"", WS_POPUP, 0, 0, 1, 1, nullptr,
                                     nullptr, instC, nullptr));
  // wc still holds instB and ProcB from above, so the global class belongs to module B. That is
  // why the window made for instC answers 'B', and why the class is unregistered with instB at the
  // end.
  wc.lpszClassName = u"JvxGlobalOne";
  wc.style = CS_GLOBALCLASS;
  ASSERT_NE(0, RegisterClassExW(&wc));
  HWND g = CreateWindowExW(0, u"JvxGlobalOne", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instC,
                           nullptr);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ('B', SendMessageW(g, WM_USER, 0, 0));
  // Windows refuses to unregister a class that still has windows, so the last one goes before the
  // UnregisterClassW calls.
  DestroyWindow(g);
  EXPECT_TRUE(UnregisterClassW(u"JvxPerModule", instA));
  // The second attempt fails because the first removed A's class, while B's class of the same name
  // must survive and still be there for the next line.
  EXPECT_FALSE(UnregisterClassW(u"JvxPerModule", instA));
  EXPECT_TRUE(UnregisterClassW(u"JvxPerModule", instB));
  EXPECT_TRUE(UnregisterClassW(u"JvxGlobalOne", instB));
}

struct CenterCase {
  const char* name;
  DWORD style;  // of the centred window
  // Relative to the top-left of the monitor's work area; the test moves it to screen coordinates.
  RECT rcParent;
  // For a child this is in the parent's client coordinates and is used as it stands. For a
  // top-level window it is relative to the work area, like rcParent.
  RECT rcWindow;
  bool bParentVisible;
  // A negative x stands for the centre of the work area, which the test works out at run time
  // because it depends on the monitor.
  POINT expected;  // top-left: screen for top-level windows, parent client for children
};

// Lets gtest print the case name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const CenterCase& c) {
  return os << c.name;
}

class Center : public AtlWin, public ::testing::WithParamInterface<CenterCase> {
 protected:
  void SetUp() override {
    AtlWin::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"JvxPlainAtl";
    // The result is not checked, because SetUp runs once per case and the class may still be
    // registered from an earlier one.
    RegisterClassExW(&wc);
  }
};

TEST_P(Center, FollowsTheRulesOfItsKind) {
  const CenterCase& c = GetParam();
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  // Moves a rectangle from work area coordinates to the screen, so the expected numbers hold
  // wherever the work area begins.
  auto shift = [&](RECT r) {
    return RECT{r.left + mi.rcWork.left, r.top + mi.rcWork.top, r.right + mi.rcWork.left,
                r.bottom + mi.rcWork.top};
  };
  const RECT rp = shift(c.rcParent);
  jvxwin::CWindow parent(CreateWindowExW(
      0, u"JvxPlainAtl", u"parent", WS_POPUP | (c.bParentVisible ? WS_VISIBLE : 0), rp.left, rp.top,
      rp.right - rp.left, rp.bottom - rp.top, nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(nullptr, parent.m_hWnd);
  const bool bChild = (c.style & WS_CHILD) != 0;
  const RECT rw = bChild ? c.rcWindow : shift(c.rcWindow);
  jvxwin::CWindow w(CreateWindowExW(0, u"JvxPlainAtl", u"w", c.style, rw.left, rw.top,
                                    rw.right - rw.left, rw.bottom - rw.top, parent, nullptr,
                                    nullptr, nullptr));
  ASSERT_NE(nullptr, w.m_hWnd);
  ASSERT_TRUE(w.CenterWindow());
  RECT rc{};
  w.GetWindowRect(&rc);
  POINT tl{rc.left, rc.top};
  // Brings the result back to the coordinates of the expectation: client coordinates of the parent
  // for a child, work area coordinates otherwise.
  if (bChild) {
    ScreenToClient(parent, &tl);
  } else {
    tl.x -= mi.rcWork.left;
    tl.y -= mi.rcWork.top;
  }
  POINT expected = c.expected;
  // In a work area of 1000 x 700, a 100 x 50 window would be expected at (450, 325).
  if (expected.x < 0) {  // the work area's centre
    expected.x = (mi.rcWork.right - mi.rcWork.left - (rw.right - rw.left)) / 2;
    expected.y = (mi.rcWork.bottom - mi.rcWork.top - (rw.bottom - rw.top)) / 2;
  }
  EXPECT_EQ(expected.x, tl.x);
  EXPECT_EQ(expected.y, tl.y);
  // The inner window goes first, since destroying its parent or owner would take it along.
  w.DestroyWindow();
  parent.DestroyWindow();
}

// The parent measures 400 x 300 in each case. For "child", (400 - 100) / 2 = 150 and (300 - 50) /
// 2 = 125. "owned" adds the owner's origin of (100, 100), giving (250, 225). A hidden owner is
// ignored in favour of the work area. For "keptInside" the plain centre would be -300 + 50 = -250
// and -200 + 50 = -150, outside the work area, so the window is pushed to (0, 0).
INSTANTIATE_TEST_SUITE_P(
    AtlWin,
    Center,
    ::testing::Values(
        CenterCase{"child", WS_CHILD, {100, 100, 500, 400}, {0, 0, 100, 50}, true, {150, 125}},
        CenterCase{"owned", WS_POPUP, {100, 100, 500, 400}, {0, 0, 100, 50}, true, {250, 225}},
        CenterCase{"ownedByHidden",
                   WS_POPUP,
                   {100, 100, 500, 400},
                   {0, 0, 100, 50},
                   false,
                   {-1, -1}},
        CenterCase{"keptInside", WS_POPUP, {-300, -200, 100, 100}, {0, 0, 300, 200}, true, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
