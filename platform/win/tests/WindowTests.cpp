#include <win/utf.h>
#include <windows.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "jvxtest/Wait.h"

namespace fs = std::filesystem;

namespace {

// Message log shared by the windows of a test: "<title>:<message>".
std::vector<std::string> g_log;

std::string Title(HWND h) {
  char16_t buf[64];
  GetWindowTextW(h, buf, 64);
  return jvxwin::Utf16ToUtf8(buf);
}

LRESULT CALLBACK LogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT r = DefWindowProcW(h, msg, wp, lp);
  const char* name = nullptr;
  switch (msg) {
    case WM_CREATE:
      name = "create";
      break;
    case WM_DESTROY:
      name = "destroy";
      break;
    case WM_NCDESTROY:
      name = "ncdestroy";
      break;
    case WM_SHOWWINDOW:
      name = wp ? "show" : "hide";
      break;
    case WM_ENABLE:
      name = wp ? "enable" : "disable";
      break;
    case WM_ACTIVATE:
      name = LOWORD(wp) ? "activate" : "deactivate";
      break;
    case WM_SETFOCUS:
      name = "setfocus";
      break;
    case WM_KILLFOCUS:
      name = "killfocus";
      break;
    case WM_MOVE:
      name = "move";
      break;
    case WM_SIZE:
      name = "size";
      break;
    default:
      break;
  }
  if (name) {
    g_log.push_back(Title(h) + ":" + name);
  }
  if (msg == WM_CREATE && reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams) {
    return -1;  // a creation parameter asks the window to refuse
  }
  return r;
}

void RegisterLog() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = LogProc;
  wc.cbWndExtra = 16;
  wc.lpszClassName = u"JvxLog";
  RegisterClassExW(&wc);
}

HWND Make(LPCWSTR title, DWORD style = WS_POPUP, HWND parent = nullptr, int id = 0) {
  RegisterLog();
  return CreateWindowExW(0, u"JvxLog", title, style, 10, 20, 300, 200, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// A pid that surely ran and ended; -1 when no child could be made.
pid_t EndedPid() {
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(0);
  }
  if (pid > 0) {
    waitpid(pid, nullptr, 0);
  }
  return pid;
}

// A record of the prefix's handle table: the block belongs to the process that started at tick 1.
std::string HandleBlockRecord(pid_t pid) {
  char record[33];
  std::snprintf(record, sizeof record, "%10d %20d\n", static_cast<int>(pid), 1);
  return std::string(record, 32);
}

class Windows : public jvxtest::PrefixTest {
 protected:
  void SetUp() override { g_log.clear(); }
};

TEST_F(Windows, ClassesAreCaseInsensitiveAndStayWhileWindowsUseThem) {
  RegisterLog();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"jvxlog";
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  WNDCLASSW info{};
  ASSERT_TRUE(GetClassInfoW(nullptr, u"JVXLOG", &info));
  EXPECT_EQ(info.lpfnWndProc, LogProc);
  EXPECT_EQ(info.cbWndExtra, 16);
  wc.cbSize = 3;
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  HWND h = Make(u"a");
  char16_t name[32];
  EXPECT_EQ(GetClassNameW(h, name, 32), 6);
  EXPECT_EQ(std::u16string(name), u"JvxLog");
  EXPECT_EQ(GetClassNameW(h, name, 4), 3);  // cut to the buffer, still terminated
  EXPECT_EQ(std::u16string(name), u"Jvx");
  EXPECT_FALSE(UnregisterClassW(u"JvxLog", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(u"jvxLOG", nullptr));
  EXPECT_FALSE(GetClassInfoW(nullptr, u"JvxLog", &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  EXPECT_EQ(CreateWindowExW(0, u"JvxLog", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

TEST_F(Windows, CreationAndDestructionMessagesInWindowsOrder) {
  HWND parent = Make(u"p", WS_POPUP);
  HWND child = Make(u"c", WS_CHILD | WS_VISIBLE, parent, 7);
  HWND owned = Make(u"o", WS_POPUP, parent);
  ASSERT_TRUE(parent && child && owned);
  EXPECT_EQ(g_log, (std::vector<std::string>{"p:create", "p:size", "p:move", "c:create", "c:size",
                                             "c:move", "c:show", "o:create", "o:size", "o:move"}));
  g_log.clear();
  PostMessageW(child, WM_USER, 0, 0);
  EXPECT_TRUE(DestroyWindow(parent));
  // Owned windows first, then the parent before its children, the children's end first.
  EXPECT_EQ(g_log, (std::vector<std::string>{"o:destroy", "o:ncdestroy", "p:destroy", "c:destroy",
                                             "c:ncdestroy", "p:ncdestroy"}));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(owned));
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));  // the child's message went too
  EXPECT_FALSE(DestroyWindow(parent));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  int refuse = 1;
  RegisterLog();
  EXPECT_EQ(
      CreateWindowExW(0, u"JvxLog", u"r", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, &refuse),
      nullptr);
}

LRESULT CALLBACK SubclassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto prev = reinterpret_cast<WNDPROC>(GetPropW(h, u"prev"));
  if (msg == WM_USER) {
    return 1000 + CallWindowProcW(prev, h, msg, wp, lp);
  }
  return CallWindowProcW(prev, h, msg, wp, lp);
}

TEST_F(Windows, LongsSubclassingPropertiesAndExtraBytes) {
  HWND h = Make(u"w");
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(LogProc));
  auto prev = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  EXPECT_EQ(prev, LogProc);
  ASSERT_TRUE(SetPropW(h, u"Prev", reinterpret_cast<HANDLE>(prev)));  // names ignore case
  EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 1000);
  EXPECT_EQ(RemovePropW(h, u"PREV"), reinterpret_cast<HANDLE>(prev));
  EXPECT_EQ(GetPropW(h, u"prev"), nullptr);
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prev));

  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 55), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 55);
  // The first index whose LONG_PTR would reach past the 16 extra bytes.
  constexpr int kPastTheEnd = 16 - static_cast<int>(sizeof(LONG_PTR)) + 1;
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetWindowLongPtrW(h, kPastTheEnd), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongW(h, GWL_STYLE), static_cast<LONG>(WS_POPUP));
  DestroyWindow(h);
  EXPECT_EQ(GetPropW(h, u"prev"), nullptr);
}

BOOL CALLBACK Collect(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

TEST_F(Windows, ParentsOwnersChildrenAndEnumeration) {
  HWND top = Make(u"top", WS_OVERLAPPEDWINDOW);
  HWND a = Make(u"a", WS_CHILD, top, 301);
  HWND a1 = Make(u"a1", WS_CHILD, a, 1);
  HWND b = Make(u"b", WS_CHILD, top, 2);
  HWND popup = Make(u"popup", WS_POPUP, a1);  // owned by the top-level window of a1
  HWND over = Make(u"over", WS_OVERLAPPED, top);
  EXPECT_EQ(GetParent(a1), a);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
  EXPECT_EQ(GetParent(popup), top);  // a pop-up answers its owner
  EXPECT_EQ(GetParent(over), nullptr);
  EXPECT_EQ(GetWindow(over, GW_OWNER), top);
  EXPECT_EQ(GetAncestor(a1, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), top);
  EXPECT_TRUE(IsChild(top, a1));
  EXPECT_FALSE(IsChild(top, popup));
  EXPECT_EQ(GetDlgItem(top, 301), a);
  EXPECT_EQ(GetDlgCtrlID(b), 2);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  std::vector<HWND> seen;
  EnumChildWindows(top, Collect, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{a, a1, b}));
  EXPECT_EQ(
      CreateWindowExW(0, u"JvxLog", u"", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_FALSE(IsWindow(over));
}

TEST_F(Windows, VisibilityEnablingActivationAndFocus) {
  HWND top = Make(u"top", WS_POPUP);
  HWND child = Make(u"child", WS_CHILD | WS_VISIBLE, top);
  g_log.clear();
  EXPECT_FALSE(IsWindowVisible(child));  // its parent is hidden
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(ShowWindow(top, SW_SHOW));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(SetFocus(child), nullptr);
  EXPECT_EQ(GetFocus(), child);
  EXPECT_FALSE(EnableWindow(top, FALSE));
  EXPECT_TRUE(EnableWindow(top, FALSE));  // answers whether it was disabled
  EXPECT_FALSE(IsWindowEnabled(top));
  EXPECT_TRUE(EnableWindow(top, TRUE));
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"top:show", "top:activate", "child:setfocus", "top:disable",
                                      "top:enable", "top:hide", "top:deactivate"}));
  HWND msgOnly = CreateWindowExW(0, u"JvxLog", u"m", WS_VISIBLE, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
  ShowWindow(msgOnly, SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(msgOnly));
  DestroyWindow(top);
  DestroyWindow(msgOnly);
}

TEST_F(Windows, PositionsInScreenAndClientTerms) {
  HWND top = Make(u"top");
  HWND child = Make(u"child", WS_CHILD, top);
  g_log.clear();
  ASSERT_TRUE(SetWindowPos(top, nullptr, 100, 50, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(MoveWindow(child, 5, 6, 70, 80, TRUE));
  RECT rc;
  ASSERT_TRUE(GetWindowRect(child, &rc));
  EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}),
            (std::vector<LONG>{105, 56, 175, 136}));
  ASSERT_TRUE(GetClientRect(top, &rc));
  EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}),
            (std::vector<LONG>{0, 0, 640, 480}));
  POINT pt{1, 2};
  ClientToScreen(child, &pt);
  EXPECT_EQ(pt.x, 106);
  EXPECT_EQ(pt.y, 58);
  ASSERT_TRUE(SetWindowPos(top, HWND_TOPMOST, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOACTIVATE));
  EXPECT_TRUE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(g_log, (std::vector<std::string>{"top:move", "top:size", "child:move", "child:size",
                                             "top:size"}));
  DestroyWindow(top);
}

TEST_F(Windows, OneMonitorFromTheSettings) {
  HWND h = Make(u"w");
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  HMONITOR mon = MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST);
  ASSERT_TRUE(GetMonitorInfoW(mon, &mi));
  EXPECT_EQ((std::vector<LONG>{mi.rcMonitor.right, mi.rcMonitor.bottom, mi.rcWork.right,
                               mi.rcWork.bottom}),
            (std::vector<LONG>{1920, 1080, 1920, 1040}));
  EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(GetDpiForWindow(h), 96u);

  ASSERT_TRUE(jvxwin::SetSettingInt("screenWidth", 1280));
  ASSERT_TRUE(jvxwin::SetSettingInt("screenHeight", 720));
  ASSERT_TRUE(jvxwin::SetSettingInt("workAreaTop", 30));
  ASSERT_TRUE(jvxwin::SetSettingInt("workAreaBottom", 720));
  ASSERT_TRUE(jvxwin::SetSettingInt("dpi", 144));
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ((std::vector<LONG>{work.left, work.top, work.right, work.bottom}),
            (std::vector<LONG>{0, 30, 1280, 720}));
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);
  EXPECT_EQ(GetDpiForSystem(), 144u);
  // A work area outside the screen is not taken: the whole screen is.
  ASSERT_TRUE(jvxwin::SetSettingInt("workAreaBottom", 5000));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.bottom, 720);
  EXPECT_EQ(work.top, 0);
  RECT far{5000, 5000, 5100, 5100};
  EXPECT_EQ(MonitorFromRect(&far, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromRect(&far, MONITOR_DEFAULTTONEAREST), mon);
  DestroyWindow(h);
}

// What a window hears of the system's colours and settings, and its paints: "<title>:<what>".
LRESULT CALLBACK SettingsLogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOLORCHANGE) {
    g_log.push_back(Title(h) + ":colours");
  } else if (msg == WM_SETTINGCHANGE) {
    g_log.push_back(Title(h) + ":setting " + std::to_string(wp) + " " + std::to_string(lp));
  } else if (msg == WM_PAINT) {
    g_log.push_back(Title(h) + ":paint");
  }
  return DefWindowProcW(h, msg, wp, lp);
}

HWND MakeSettingsLog(LPCWSTR title, DWORD style, HWND parent = nullptr) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SettingsLogProc;
  wc.lpszClassName = u"JvxSettingsLog";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"JvxSettingsLog", title, style, 10, 20, 300, 200, parent, nullptr,
                         nullptr, nullptr);
}

bool HighContrastOn() {
  HIGHCONTRASTW hc{sizeof(HIGHCONTRASTW), 0, nullptr};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0));
  return (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// The user switches high contrast: the system's setting changes, and with SPIF_SENDCHANGE each
// top-level window hears of the new colours and then of the changed setting, and every window,
// its children too, is painted again.
TEST_F(Windows, SwitchingHighContrastTellsEveryTopLevelWindowAndPaintsThemAgain) {
  const HWND hFirst = MakeSettingsLog(u"first", WS_POPUP | WS_VISIBLE);
  const HWND hSecond = MakeSettingsLog(u"second", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  const HWND hChild = MakeSettingsLog(u"child", WS_CHILD | WS_VISIBLE, hSecond);
  ASSERT_NE(hChild, nullptr);
  for (HWND h : {hFirst, hSecond, hChild}) {
    UpdateWindow(h);
  }
  EXPECT_FALSE(HighContrastOn());
  g_log.clear();
  HIGHCONTRASTW hc{sizeof(HIGHCONTRASTW), HCF_HIGHCONTRASTON, nullptr};
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof(hc), &hc,
                                    SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
  EXPECT_TRUE(HighContrastOn());
  EXPECT_TRUE(jvxwin::SettingBool("highContrast", false));
  for (HWND h : {hFirst, hSecond, hChild}) {
    UpdateWindow(h);
  }
  const std::string strSetting = ":setting " + std::to_string(SPI_SETHIGHCONTRAST) + " 0";
  EXPECT_EQ(g_log, (std::vector<std::string>{"first:colours", "first" + strSetting,
                                             "second:colours", "second" + strSetting, "first:paint",
                                             "second:paint", "child:paint"}));
  // Without SPIF_SENDCHANGE the setting changes and no window hears of it.
  g_log.clear();
  hc.dwFlags = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof(hc), &hc, 0));
  EXPECT_FALSE(HighContrastOn());
  EXPECT_EQ(g_log, std::vector<std::string>{});
  // A structure of another size is refused, and nothing changes.
  hc.dwFlags = HCF_HIGHCONTRASTON;
  EXPECT_FALSE(SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof(hc) - 1, &hc, SPIF_SENDCHANGE));
  EXPECT_FALSE(HighContrastOn());
  EXPECT_EQ(g_log, std::vector<std::string>{});
  DestroyWindow(hFirst);
  DestroyWindow(hSecond);
}

TEST_F(Windows, TopLevelWindowsArePublishedForTheirLifetime) {
  HWND h = Make(u"first");
  HWND child = Make(u"kid", WS_CHILD, h);
  ASSERT_TRUE(h && child);
  // The handle fits 32 bits in both builds, is owned by this process and prints as a decimal.
  EXPECT_LE(reinterpret_cast<uintptr_t>(h), uintptr_t{0x7FFFFFFF});
  DWORD dwPid = 0;
  EXPECT_NE(GetWindowThreadProcessId(h, &dwPid), 0u);
  EXPECT_EQ(dwPid, static_cast<DWORD>(getpid()));
  const std::string dec = jvxwin::HandleToDecimal(h);
  EXPECT_EQ(jvxwin::HandleFromDecimal(dec), h);
  for (const char* bad : {"", "12a", "-", "99999999999999999999999"}) {
    EXPECT_EQ(jvxwin::HandleFromDecimal(bad), nullptr) << bad;
  }
  const fs::path entry = fs::path(jvxwin::DesktopPath("windows")) / (dec + ".json");
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_NE(jvxtest::ReadFileBytes(entry).find("\"title\":\"first\""), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(jvxwin::DesktopPath("windows")) /
                          (jvxwin::HandleToDecimal(child) + ".json")));
  SetWindowTextW(h, u"renamed");
  EXPECT_NE(jvxtest::ReadFileBytes(entry).find("\"title\":\"renamed\""), std::string::npos);
  EXPECT_EQ(FindWindowW(u"jvxlog", u"renamed"), h);
  EXPECT_EQ(FindWindowW(nullptr, u"renamed"), h);
  EXPECT_EQ(FindWindowW(u"JvxLog", u"first"), nullptr);
  EXPECT_EQ(FindWindowExW(h, nullptr, u"JvxLog", nullptr), child);
  DestroyWindow(h);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(FindWindowW(u"JvxLog", nullptr), nullptr);
}

// A top-level window that cannot be published (its entry cannot be written: here a file stands
// where the run folder was, as a full or read-only disk leaves writes failing, also for root)
// is not made: creation fails with the error set after the window got its end messages, and
// once the folder is back windows are made again.
TEST_F(Windows, ATopLevelWindowThatCannotBePublishedIsNotMade) {
  HWND first = Make(u"first");  // the process has its handles from here on
  ASSERT_NE(first, nullptr);
  DestroyWindow(first);
  g_log.clear();
  const fs::path run = fs::path(jvxwin::DesktopPath("windows"));
  const fs::path away = run.parent_path() / "windows-away";
  fs::rename(run, away);
  { std::ofstream(run) << "not a folder"; }
  SetLastError(0);
  EXPECT_EQ(Make(u"lost"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(g_log, (std::vector<std::string>{"lost:create", "lost:size", "lost:move",
                                             "lost:destroy", "lost:ncdestroy"}));
  EXPECT_EQ(FindWindowW(u"JvxLog", u"lost"), nullptr);
  fs::remove(run);
  fs::rename(away, run);
  HWND h = Make(u"made");
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(fs::exists(run / (jvxwin::HandleToDecimal(h) + ".json")));
  DestroyWindow(h);
}

// A full disk hides no window, as the window manager's memory is on no disk: while the prefix's
// disk is full (JVX_FULL_DISK names the prefix) windows are made and listed, whether the full
// disk met the prefix's first window or a later one, and in a desktop the process moves to
// afterwards; a file of a program is refused there all along.
struct FullDiskRow {
  const char* name;
  bool bMadeBefore;  // a window of the prefix was made before the disk filled
  bool bMoveAfter;   // the next window is made in another prefix
};

void PrintTo(const FullDiskRow& row, std::ostream* os) {
  *os << row.name;
}

class WindowsOnAFullDisk : public Windows, public ::testing::WithParamInterface<FullDiskRow> {
 protected:
  void TearDown() override { unsetenv("JVX_FULL_DISK"); }
};

TEST_P(WindowsOnAFullDisk, WindowsAreMadeAndListedWhileTheDiskIsFull) {
  if (GetParam().bMadeBefore) {
    HWND first = Make(u"first");
    ASSERT_NE(first, nullptr);
    DestroyWindow(first);
  }
  std::optional<jvxtest::TempPrefix> other;
  const fs::path full = prefix();
  setenv("JVX_FULL_DISK", full.c_str(), 1);
  if (GetParam().bMoveAfter) {
    other.emplace();
    setenv("JVX_FULL_DISK", jvxwin::PrefixRoot().c_str(), 1);
  }
  const fs::path listed = jvxwin::DesktopPath("windows", false);
  for (const char16_t* title : {u"made", u"again"}) {
    SetLastError(0);
    HWND h = Make(title);
    ASSERT_NE(h, nullptr) << jvxwin::Utf16ToUtf8(title) << ": error " << GetLastError();
    EXPECT_TRUE(fs::exists(listed / (jvxwin::HandleToDecimal(h) + ".json")));
    EXPECT_EQ(FindWindowW(u"JvxLog", title), h);
    DestroyWindow(h);
    errno = 0;
    EXPECT_EQ(-1, jvxwin::CreateNewFile(jvxwin::PrefixPath("program-file.txt", false), 0600));
    EXPECT_EQ(ENOSPC, errno);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows,
                         WindowsOnAFullDisk,
                         ::testing::Values(FullDiskRow{"afterAWindow", true, false},
                                           FullDiskRow{"atTheFirstWindow", false, false},
                                           FullDiskRow{"thenInAnotherDesktop", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The threads of this process that accept other processes' sends, one per run folder it listens
// in.
size_t ListeningThreads() {
  size_t n = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "comm");
    std::string name;
    std::getline(in, name);
    n += name == "jvx-window-io";
  }
  return n;
}

// A process that moves from desktop to desktop (a test program from prefix to prefix) stops
// listening in a run folder that is gone, so its threads do not grow with every desktop.
TEST_F(Windows, ARunFolderThatIsGoneTakesItsListeningThreadWithIt) {
  HWND here = Make(u"here");
  ASSERT_NE(here, nullptr);
  DestroyWindow(here);
  for (int i = 0; i < 5; ++i) {
    jvxtest::TempPrefix other;
    HWND there = Make(u"there");
    ASSERT_NE(there, nullptr);
    DestroyWindow(there);
  }
  // Each new folder let the gone ones go: left are this prefix's and the last one's, which goes
  // with the next new folder (a thread is counted once it has named itself).
  EXPECT_TRUE(jvxtest::WaitUntil([] { return ListeningThreads() <= 2; }, std::chrono::seconds(10)))
      << ListeningThreads() << " listening";
}

// Entries a killed publisher was writing are removed when this process starts publishing; one
// another publisher holds while it writes is kept.
TEST_F(Windows, TemporaryEntriesOfKilledPublishersAreRemovedAtTheFirstPublish) {
  const fs::path dir = fs::path(jvxwin::DesktopPath("windows"));
  fs::create_directories(dir);
  const fs::path stale = dir / "123456.json.tmp-aZ09aZ";
  const fs::path live = dir / "654321.json.tmp-busy00";
  jvxtest::WriteFileBytes(stale, "{\"hwnd\":");
  jvxtest::WriteFileBytes(live, "{\"hwnd\":");
  const int held = open(live.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  HWND h = Make(u"first");
  ASSERT_TRUE(h);
  close(held);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  DestroyWindow(h);
}

TEST_F(Windows, EntriesOfDeadProcessesAndGarbageAreNotWindows) {
  const pid_t dead = EndedPid();
  ASSERT_GT(dead, 0);
  const std::string dir = jvxwin::DesktopPath("windows", true);
  // A handle block the dead process held: a record of the prefix's handle table.
  const std::string table = dir + "/handle-blocks";
  const uintptr_t block = (fs::exists(table) ? fs::file_size(table) / 32 : 0) + 1;
  std::ofstream(table, std::ios::binary | std::ios::app).write(HandleBlockRecord(dead).c_str(), 32);
  const uintptr_t handle = (block << 16) | 1;
  const std::string dec = std::to_string(handle);
  {
    std::ofstream(dir + "/" + dec + ".json")
        << "{\"hwnd\":\"" << dec << "\",\"class\":\"Ghost\",\"title\":\"\",\"pid\":" << dead
        << ",\"tid\":" << dead << ",\"start\":1,\"messageOnly\":false}";
    std::ofstream(dir + "/42.json") << "not json";
    // An entry whose handle belongs to another pid than it claims is ignored.
    std::ofstream(dir + "/" + std::to_string((uintptr_t{1} << 24) | 5) + ".json")
        << "{\"hwnd\":\"" << ((uintptr_t{1} << 24) | 5)
        << "\",\"class\":\"Ghost\",\"title\":\"\",\"pid\":2,\"tid\":2,\"start\":1}";
  }
  HWND ghost = reinterpret_cast<HWND>(handle);
  EXPECT_EQ(FindWindowW(u"Ghost", nullptr), nullptr);
  EXPECT_FALSE(IsWindow(ghost));
  EXPECT_EQ(GetWindowThreadProcessId(ghost, nullptr), 0u);
  EXPECT_FALSE(fs::exists(dir + "/" + dec + ".json"));  // the stale entry was cleared
  EXPECT_TRUE(fs::exists(dir + "/42.json"));            // garbage is ignored, not trusted
}

// Start time of a running process in clock ticks since boot, as its handle-table record holds it.
unsigned long long StartTicksOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos) {
    return 0;
  }
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return std::strtoull(field.c_str(), nullptr, 10);
}

// Another process's window entry is looked at right after each change: edited in place (same
// size, same file), replaced by a rename and removed. No look may answer from an older entry.
TEST_F(Windows, AnotherProcesssEntryIsSeenAsItStandsAfterEachChange) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(fds[0]);
  const unsigned long long start = StartTicksOf(owner);
  ASSERT_NE(start, 0u);
  const std::string dir = jvxwin::DesktopPath("windows", true);
  const std::string table = dir + "/handle-blocks";
  const uintptr_t block = (fs::exists(table) ? fs::file_size(table) / 32 : 0) + 1;
  char record[33];
  std::snprintf(record, sizeof record, "%10d %20llu\n", static_cast<int>(owner), start);
  std::ofstream(table, std::ios::binary | std::ios::app).write(record, 32);
  const uintptr_t value = (block << 16) | 1;
  HWND h = reinterpret_cast<HWND>(value);
  const std::string dec = std::to_string(value);
  const std::string path = dir + "/" + dec + ".json";
  const auto entry = [&](const char* szTitle) {
    return "{\"hwnd\":\"" + dec + "\",\"class\":\"Edited\",\"title\":\"" + szTitle +
           "\",\"pid\":" + std::to_string(owner) + ",\"tid\":" + std::to_string(owner) +
           ",\"start\":" + std::to_string(start) + ",\"messageOnly\":false}";
  };
  std::ofstream(path) << entry("aaaa");
  EXPECT_EQ(FindWindowW(u"Edited", u"aaaa"), h);
  {
    std::fstream f(path, std::ios::in | std::ios::out);
    const std::string text = entry("bbbb");
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  EXPECT_EQ(FindWindowW(u"Edited", u"aaaa"), nullptr);
  EXPECT_EQ(FindWindowW(u"Edited", u"bbbb"), h);
  std::ofstream(path + ".new") << entry("cccc");
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
  EXPECT_EQ(FindWindowW(u"Edited", u"cccc"), h);
  DWORD dwPid = 0;
  EXPECT_NE(GetWindowThreadProcessId(h, &dwPid), 0u);
  EXPECT_EQ(dwPid, static_cast<DWORD>(owner));
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(FindWindowW(u"Edited", nullptr), nullptr);
  close(fds[1]);
  waitpid(owner, nullptr, 0);
}

// A process standing in for another publisher: it runs until End, and its windows are entries
// of the run folder and records of the handle table written here, as a publisher writes them.
class CEntryOwner {
 public:
  CEntryOwner() {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    m_pid = fork();
    if (m_pid == 0) {
      close(fds[1]);
      char c;
      while (read(fds[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(fds[0]);
    m_fd = fds[1];
    m_start = m_pid > 0 ? StartTicksOf(m_pid) : 0;
  }
  ~CEntryOwner() { End(true); }
  CEntryOwner(const CEntryOwner&) = delete;
  CEntryOwner& operator=(const CEntryOwner&) = delete;

  bool Running() const { return m_pid > 0 && m_start != 0; }
  pid_t Pid() const { return m_pid; }

  // Ends the process; reaped, or left a zombie (ended, its exit not yet collected).
  void End(bool bReap) {
    if (m_fd >= 0) {
      close(m_fd);
      m_fd = -1;
    }
    if (m_pid > 0 && bReap) {
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    } else if (m_pid > 0) {
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    }
  }

  // The record of a handle block saying this process holds it (start ticks as /proc has them).
  std::string Record() const {
    char record[33];
    std::snprintf(record, sizeof record, "%10d %20llu\n", static_cast<int>(m_pid), m_start);
    return std::string(record, 32);
  }

  // The entry of a window of this process.
  std::string Entry(HWND h, const char* szClass, const char* szTitle) const {
    const std::string dec = jvxwin::HandleToDecimal(h);
    return "{\"hwnd\":\"" + dec + "\",\"class\":\"" + szClass + "\",\"title\":\"" + szTitle +
           "\",\"pid\":" + std::to_string(m_pid) + ",\"tid\":" + std::to_string(m_pid) +
           ",\"start\":" + std::to_string(m_start) + ",\"messageOnly\":false}";
  }

 private:
  pid_t m_pid = -1;
  int m_fd = -1;
  unsigned long long m_start = 0;
};

// The next block of the prefix's handle table, given to the owner: the first handle in it.
HWND AppendHandleBlock(const CEntryOwner& owner) {
  const std::string table = jvxwin::DesktopPath("windows", true) + "/handle-blocks";
  const uintptr_t block = (fs::exists(table) ? fs::file_size(table) / 32 : 0) + 1;
  std::ofstream(table, std::ios::binary | std::ios::app).write(owner.Record().c_str(), 32);
  return reinterpret_cast<HWND>((block << 16) | 1);
}

std::string EntryPathOf(HWND h) {
  return jvxwin::DesktopPath("windows", true) + "/" + jvxwin::HandleToDecimal(h) + ".json";
}

// Each way of looking at another process's window, as the first look after its owner ended.
enum class EFirstLook { kFindWindow, kIsWindow, kThreadProcessId };

bool LooksLikeAWindow(EFirstLook look, HWND h, const char16_t* szClass) {
  switch (look) {
    case EFirstLook::kFindWindow:
      return FindWindowW(szClass, nullptr) == h;
    case EFirstLook::kIsWindow:
      return IsWindow(h) != FALSE;
    case EFirstLook::kThreadProcessId:
      return GetWindowThreadProcessId(h, nullptr) != 0;
  }
  return false;
}

// A window whose owner was already looked at (and is being watched) is gone at the very first
// look after the owner ended, whichever call looks, reaped or not; no older look answers.
TEST_F(Windows, AWatchedOwnersWindowIsGoneAtTheFirstLookAfterItEnds) {
  const EFirstLook looks[] = {EFirstLook::kFindWindow, EFirstLook::kIsWindow,
                              EFirstLook::kThreadProcessId};
  for (const bool bReap : {true, false}) {
    for (const EFirstLook first : looks) {
      SCOPED_TRACE(testing::Message() << "first look " << static_cast<int>(first)
                                      << (bReap ? ", reaped" : ", a zombie"));
      CEntryOwner owner;
      ASSERT_TRUE(owner.Running());
      const HWND h = AppendHandleBlock(owner);
      std::ofstream(EntryPathOf(h)) << owner.Entry(h, "Watched", "w");
      for (int round = 0; round < 2; ++round) {
        for (const EFirstLook look : looks) {
          EXPECT_TRUE(LooksLikeAWindow(look, h, u"Watched")) << static_cast<int>(look);
        }
      }
      DWORD dwPid = 0;
      EXPECT_NE(GetWindowThreadProcessId(h, &dwPid), 0u);
      EXPECT_EQ(dwPid, static_cast<DWORD>(owner.Pid()));
      owner.End(bReap);
      EXPECT_FALSE(LooksLikeAWindow(first, h, u"Watched"));
      for (const EFirstLook look : looks) {
        EXPECT_FALSE(LooksLikeAWindow(look, h, u"Watched")) << static_cast<int>(look);
      }
      owner.End(true);
      std::remove(EntryPathOf(h).c_str());
    }
  }
}

// What another process publishes after a look is seen at the next one: a new window with its
// handle block, and a handle block given to the process that an entry names after the entry was
// found wrong. A record rewritten in place keeps the table's size.
TEST_F(Windows, AnotherProcesssWindowAndHandleBlockMadeAfterALookAreSeenAtTheNextLook) {
  CEntryOwner first;
  CEntryOwner second;
  ASSERT_TRUE(first.Running() && second.Running());
  EXPECT_EQ(FindWindowW(u"Later", nullptr), nullptr);
  const HWND h = AppendHandleBlock(first);
  EXPECT_EQ(FindWindowW(u"Later", nullptr), nullptr);  // a block alone is no window
  EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), 0u);
  std::ofstream(EntryPathOf(h)) << first.Entry(h, "Later", "one");
  EXPECT_EQ(FindWindowW(u"Later", u"one"), h);
  DWORD dwPid = 0;
  EXPECT_NE(GetWindowThreadProcessId(h, &dwPid), 0u);
  EXPECT_EQ(dwPid, static_cast<DWORD>(first.Pid()));

  // A block recorded as the first process's, with an entry of the second: not a window until
  // the record says the second holds it.
  const HWND moved = AppendHandleBlock(first);
  std::ofstream(EntryPathOf(moved)) << second.Entry(moved, "Moved", "two");
  EXPECT_EQ(FindWindowW(u"Moved", nullptr), nullptr);
  EXPECT_FALSE(IsWindow(moved));
  EXPECT_EQ(GetWindowThreadProcessId(moved, nullptr), 0u);
  {
    const std::string table = jvxwin::DesktopPath("windows", true) + "/handle-blocks";
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(((reinterpret_cast<uintptr_t>(moved) >> 16) - 1) * 32));
    f.write(second.Record().c_str(), 32);
  }
  EXPECT_EQ(FindWindowW(u"Moved", u"two"), moved);
  EXPECT_NE(GetWindowThreadProcessId(moved, &dwPid), 0u);
  EXPECT_EQ(dwPid, static_cast<DWORD>(second.Pid()));
  EXPECT_TRUE(IsWindow(moved));
  std::remove(EntryPathOf(h).c_str());
  std::remove(EntryPathOf(moved).c_str());
}

// A forked child is a process of its own: it looks as itself and never takes its parent's
// reports of the run folder, so the parent still sees what changed while the child looked.
TEST_F(Windows, AForkedChildsLooksLeaveItsParentsWatchWhole) {
  CEntryOwner owner;
  ASSERT_TRUE(owner.Running());
  EXPECT_EQ(FindWindowW(u"Meanwhile", nullptr), nullptr);  // the parent's watch stands
  const HWND h = AppendHandleBlock(owner);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ofstream(EntryPathOf(h)) << owner.Entry(h, "Meanwhile", "m");
    const bool bSelf = GetCurrentProcessId() == static_cast<DWORD>(getpid());
    const bool bSeen = FindWindowW(u"Meanwhile", u"m") == h;
    DWORD dwPid = 0;
    const bool bOwner =
        GetWindowThreadProcessId(h, &dwPid) != 0 && dwPid == static_cast<DWORD>(owner.Pid());
    _exit(bSelf && bSeen && bOwner ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(FindWindowW(u"Meanwhile", u"m"), h);
  DWORD dwPid = 0;
  EXPECT_NE(GetWindowThreadProcessId(h, &dwPid), 0u);
  EXPECT_EQ(dwPid, static_cast<DWORD>(owner.Pid()));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  std::remove(EntryPathOf(h).c_str());
}

// Handles come from the prefix's table in blocks: a dead process's block is taken again, and a
// window stays its process's own after the process moves to another prefix.
TEST_F(Windows, HandleBlocksOfDeadProcessesAreTakenAgain) {
  const pid_t dead = EndedPid();
  ASSERT_GT(dead, 0);
  {
    // While the table has room, a new block: the ended process's handles are not given again.
    jvxtest::TempPrefix other;
    const std::string table = jvxwin::DesktopPath("windows", true) + "/handle-blocks";
    std::ofstream(table, std::ios::binary).write(HandleBlockRecord(dead).c_str(), 32);
    HWND h = Make(u"beside an ended owner");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) >> 16, 2u);
    DestroyWindow(h);
  }
  HWND first = nullptr;
  {
    // A full table: the first block of an ended owner is taken again.
    jvxtest::TempPrefix other;
    const std::string table = jvxwin::DesktopPath("windows", true) + "/handle-blocks";
    {
      std::ofstream out(table, std::ios::binary);
      const std::string record = HandleBlockRecord(dead);
      for (int b = 0; b < 0x7FFF; ++b) {
        out.write(record.c_str(), 32);
      }
    }
    first = Make(u"in the other prefix");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) >> 16, 1u);  // the dead process's block
    char owner[33] = {};
    std::ifstream(table, std::ios::binary).read(owner, 32);
    EXPECT_EQ(std::atoi(owner), static_cast<int>(getpid()));
  }
  // Back in this test's prefix, where another block may carry the same number.
  DWORD dwPid = 0;
  EXPECT_TRUE(IsWindow(first));
  EXPECT_NE(GetWindowThreadProcessId(first, &dwPid), 0u);
  EXPECT_EQ(dwPid, static_cast<DWORD>(getpid()));
  EXPECT_TRUE(SetWindowTextW(first, u"still ours"));
  DestroyWindow(first);
  EXPECT_FALSE(IsWindow(first));
}

}  // namespace

TEST_F(Windows, ForcedCreationFailuresOfOneClassRunOut) {
  RegisterLog();
  jvxwin::FailNextWindowCreations(u"JVXLOG", 2, ERROR_NOT_ENOUGH_MEMORY);
  for (int i = 0; i < 2; ++i) {
    SetLastError(0);
    EXPECT_EQ(Make(u"failed"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  }
  EXPECT_TRUE(g_log.empty());  // the procedure never heard of the failed ones
  HWND h = Make(u"third");
  ASSERT_NE(h, nullptr);
  DestroyWindow(h);

  jvxwin::FailNextWindowCreations(u"jvxlog", 1, ERROR_ACCESS_DENIED);
  jvxwin::FailNextWindowCreations(u"jvxlog", 0, 0);  // cancelled before it was used
  h = Make(u"made");
  EXPECT_NE(h, nullptr);
  DestroyWindow(h);
}
