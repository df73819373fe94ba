// Monitors of the prefix: the one screen by default, a list of them, or none.

#include <win/prefix.h>
#include <win/window.h>

#include <gtest/gtest.h>

#include "jvxtest/TempDir.h"

namespace {

class MonitorList : public jvxtest::PrefixTest {
 protected:
  // Uses EXPECT_TRUE because gtest's ASSERT macros need a function that returns void. If the call
  // fails, the zeroed rectangle is returned.
  static RECT WorkOf(HMONITOR h) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetMonitorInfoW(h, &info));
    return info.rcWork;
  }
};

TEST_F(MonitorList, DefaultIsTheOneScreen) {
  // The 104 bytes are 40 for the basic record (two 4-byte fields and two 16-byte rectangles) plus
  // 64 for a device name of 32 two-byte units. The caller states the size in cbSize, which tells
  // the two records apart.
  static_assert(sizeof(MONITORINFOEXW) == 104, "the extended record is 104 bytes");
  RECT rc{100, 100, 200, 200};
  HMONITOR h = MonitorFromRect(&rc, MONITOR_DEFAULTTONULL);
  ASSERT_NE(h, nullptr);
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(h, &info));
  EXPECT_EQ(info.rcMonitor.right, 1920);
  EXPECT_EQ(info.rcWork.bottom, 1040);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");
  RECT rcOff{5000, 5000, 5100, 5100};
  // The rectangle lies outside the screen, so the flag alone decides between null and the screen.
  EXPECT_EQ(MonitorFromRect(&rcOff, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromRect(&rcOff, MONITOR_DEFAULTTONEAREST), h);
}

TEST_F(MonitorList, TheNearestOrTheLargestShareOfTwo) {
  // Left 0..1920 (work to 1040), right 1920..3200 x 0..1024.
  ASSERT_TRUE(jvxwin::SetSettingString("monitors", "0,0,1920,1080,0,0,1920,1040;1920,0,3200,1024"));
  struct Case {
    RECT rc;
    DWORD dwFlags;
    int nMonitor;  // 0, 1, or -1 for none
  };
  // The share is the overlapping area: 1800..2100 has 120 columns on the first monitor and 180 on
  // the second, so the second wins. 3300..3400 starts 100 beyond the right edge at 3200: nearest
  // gives the second monitor, but the primary flag still gives the first. The empty rectangle at
  // 2500,1050 lies 26 below the second monitor and 580 to the right of the first.
  const Case kCases[] = {
      {{100, 100, 200, 200}, MONITOR_DEFAULTTONULL, 0},
      {{2000, 100, 2100, 200}, MONITOR_DEFAULTTONULL, 1},
      {{1800, 100, 2100, 200}, MONITOR_DEFAULTTONULL, 1},   // the larger share
      {{1850, 100, 1950, 200}, MONITOR_DEFAULTTONULL, 0},   // 70 against 30
      {{3300, 100, 3400, 200}, MONITOR_DEFAULTTONULL, -1},  // on none
      {{3300, 100, 3400, 200}, MONITOR_DEFAULTTONEAREST, 1},
      {{3300, 100, 3400, 200}, MONITOR_DEFAULTTOPRIMARY, 0},
      {{-300, 100, -200, 200}, MONITOR_DEFAULTTONEAREST, 0},
      {{2500, 1050, 2500, 1050}, MONITOR_DEFAULTTONEAREST, 1},  // an empty rectangle: its corner
  };
  // The points 10,10 and 3000,10 each lie on one monitor only, which gives the handles the table's
  // indexes refer to.
  HMONITOR hFirst = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
  HMONITOR hSecond = MonitorFromPoint(POINT{3000, 10}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(hFirst, nullptr);
  ASSERT_NE(hSecond, nullptr);
  ASSERT_NE(hFirst, hSecond);
  for (const Case& c : kCases) {
    const HMONITOR h = MonitorFromRect(&c.rc, c.dwFlags);
    EXPECT_EQ(h, c.nMonitor < 0    ? nullptr
                 : c.nMonitor == 0 ? hFirst
                                   : hSecond)
        << c.rc.left << "," << c.rc.top;
  }
  EXPECT_EQ(WorkOf(hFirst).bottom, 1040);
  EXPECT_EQ(WorkOf(hSecond).right, 3200);  // no work area given: the whole monitor
  // The shorter record without a device name must be accepted as well.
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(hSecond, &info));
  EXPECT_EQ(info.dwFlags, 0u);
}

TEST_F(MonitorList, NoDisplayGivesNoMonitor) {
  ASSERT_TRUE(jvxwin::SetSettingString("monitors", ""));
  RECT rc{0, 0, 10, 10};
  // Even the two flags that otherwise fall back on some monitor must give null here.
  for (DWORD dwFlags :
       {MONITOR_DEFAULTTONULL, MONITOR_DEFAULTTOPRIMARY, MONITOR_DEFAULTTONEAREST}) {
    EXPECT_EQ(MonitorFromRect(&rc, dwFlags), nullptr);
    EXPECT_EQ(MonitorFromPoint(POINT{1, 1}, dwFlags), nullptr);
    EXPECT_EQ(MonitorFromWindow(nullptr, dwFlags), nullptr);
  }
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // The handle is made up, since none can be obtained in this state; the call has to refuse it.
  EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001)), &info));
}

TEST_F(MonitorList, TheDesktopIsNoWindowAndLiesOnThePrimaryScreen) {
  ASSERT_TRUE(jvxwin::SetSettingString("monitors", "0,0,1920,1080,0,0,1920,1040;1920,0,3200,1024"));
  HWND hDesktop = GetDesktopWindow();
  ASSERT_NE(hDesktop, nullptr);
  EXPECT_EQ(GetDesktopWindow(), hDesktop);
  // The desktop handle is non-null and stable, yet it does not count as a window.
  // MonitorFromWindow must still accept it and place it on the primary monitor.
  EXPECT_FALSE(IsWindow(hDesktop));
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hDesktop, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(info.rcWork.bottom, 1040);
}

}  // namespace
