#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "jvxkit/JvxCPU.h"
#include "jvxkit/JvxTime.h"

using Jvx::Time;
using Jvx::TimeDelta;
using Jvx::TimeTicks;

namespace {

std::atomic<uint32_t> g_dwTick{0};
uint32_t MockTick() {
  return g_dwTick.load();
}

std::atomic<int64_t> g_llSystemUs{0};
void MockSystemTime(FILETIME* pft) {
  const uint64_t ticks = static_cast<uint64_t>(g_llSystemUs.load()) * 10u;
  pft->dwLowDateTime = static_cast<DWORD>(ticks);
  pft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Plays the tick clock and the system clock by hand.
class TimeClockTest : public ::testing::Test, protected TimeTicks, protected Time {
 protected:
  void SetUp() override {
    g_dwTick = 1000;
    g_llSystemUs = Time::FromTimeT(1705307405).ToInternalValue();
    m_pfnOldTick = SetMockTickFunction(&MockTick);
    m_pfnOldSystem = SetMockSystemTimeFunction(&MockSystemTime);
  }
  void TearDown() override {
    SetMockTickFunction(m_pfnOldTick);
    SetMockSystemTimeFunction(m_pfnOldSystem);
    CalibrateHighResolution(Jvx::CPU());
    // A null server time is none: the next test starts without one.
    Time::MM_InitWithServerTime(Time());
  }
  static void AdvanceMs(uint32_t ms) { g_dwTick += ms; }

  using TimeTicks::CalibrateHighResolution;
  using TimeTicks::Now;

  TickFunctionType m_pfnOldTick = nullptr;
  SystemTimeFunction m_pfnOldSystem = nullptr;
};

void StepAmd(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0) {
    regs[0] = 1;
    std::memcpy(&regs[1], "Auth", 4);
    std::memcpy(&regs[3], "enti", 4);
    std::memcpy(&regs[2], "cAMD", 4);
  } else if (leaf == 1) {
    regs[0] = 0xF << 8;
  }
}

}  // namespace

TEST_F(TimeClockTest, TickRolloverIsCountedOnce) {
  g_dwTick = 4294967000u;
  const int64_t llBefore = TimeTicks::Now().ToInternalValue();
  g_dwTick = 100;
  const int64_t llAfter = TimeTicks::Now().ToInternalValue();
  EXPECT_EQ(llAfter - llBefore, (4294967296LL + 100 - 4294967000LL) * 1000);
  // Reading again on the far side of the wrap counts nothing more.
  EXPECT_EQ(TimeTicks::Now().ToInternalValue(), llAfter);
  // The raw tick knows nothing of rollovers; NowFromTick reads them without advancing.
  EXPECT_EQ(TimeTicks::GetCurrentIndependentTick(), 100u);
  EXPECT_EQ(TimeTicks::NowFromTick(4294967000u).ToInternalValue() - llAfter,
            (4294967000LL - 100) * 1000);
  EXPECT_EQ(TimeTicks::Now().ToInternalValue(), llAfter);
}

TEST_F(TimeClockTest, ConcurrentReadersNeverCountAWrapTwice) {
  g_dwTick = 4294967290u;
  const int64_t llStart = TimeTicks::Now().ToInternalValue();
  std::atomic<bool> bStop{false};
  std::vector<std::thread> readers;
  std::atomic<bool> bMonotonic{true};
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      int64_t llLast = 0;
      while (!bStop.load()) {
        const int64_t llNow = TimeTicks::Now().ToInternalValue();
        if (llNow < llLast) {
          bMonotonic = false;
        }
        llLast = llNow;
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    AdvanceMs(1);  // wraps after six steps
  }
  bStop = true;
  for (auto& th : readers) {
    th.join();
  }
  EXPECT_TRUE(bMonotonic.load());
  EXPECT_EQ(TimeTicks::Now().ToInternalValue() - llStart, 20 * 1000);
}

TEST_F(TimeClockTest, RecalibratesOnlyAfterSixtyPointZeroZeroOneSeconds) {
  const Time calibrated = Time::NowFromSystemTime();
  EXPECT_EQ(calibrated.ToInternalValue(), g_llSystemUs.load());

  // The system clock moves on its own; Now follows the tick until the next calibration.
  g_llSystemUs += 1000 * Time::kMicrosecondsPerSecond;
  AdvanceMs(60000);
  EXPECT_EQ(Time::Now(), calibrated + TimeDelta::FromSeconds(60));
  AdvanceMs(1);  // 60.001 s after the calibration
  const Time recalibrated = Time::Now();
  EXPECT_EQ(recalibrated.ToInternalValue(), g_llSystemUs.load());
  AdvanceMs(250);
  EXPECT_EQ(Time::Now(), recalibrated + TimeDelta::FromMilliseconds(250));
}

TEST_F(TimeClockTest, FirstNowCalibrates) {
  const Time first = Time::Now();
  // Either it just calibrated or an earlier calibration is within the same minute of ticks.
  const Time again = Time::NowFromSystemTime();
  EXPECT_EQ(again.ToInternalValue(), g_llSystemUs.load());
  EXPECT_EQ(Time::Now(), again);
  EXPECT_FALSE(first.is_null());
}

TEST_F(TimeClockTest, ServerClockFollowsTheTickAndRebasesEveryMinute) {
  Time::NowFromSystemTime();
  // No server time yet (each test ends without one).
  EXPECT_TRUE(Time::MM_Svr_Now().is_null());
  EXPECT_EQ(Time::MM_Now(), Time::Now());

  const Time server = Time::FromTimeT(1800000000);
  Time::MM_InitWithServerTime(server);
  AdvanceMs(1500);
  EXPECT_EQ(Time::MM_Svr_Now(), server + TimeDelta::FromMilliseconds(1500));
  EXPECT_EQ(Time::MM_Now(), server + TimeDelta::FromMilliseconds(1500));
  AdvanceMs(61000);
  EXPECT_EQ(Time::MM_Svr_Now(), server + TimeDelta::FromMilliseconds(62500));
  AdvanceMs(10);
  EXPECT_EQ(Time::MM_Svr_Now(), server + TimeDelta::FromMilliseconds(62510));

  // The second form takes a tick of the current rollover period.
  Time::MM_InitWithServerTime(server.ToInternalValue(), static_cast<int64_t>(g_dwTick.load()) - 40);
  EXPECT_EQ(Time::MM_Svr_Now(), server + TimeDelta::FromMilliseconds(40));
}

TEST_F(TimeClockTest, UnreliableCounterTurnsHighResolutionOff) {
  CalibrateHighResolution(Jvx::CPU(&StepAmd));
  EXPECT_FALSE(TimeTicks::IsHighResClockWorking());
  EXPECT_EQ(TimeTicks::HighResNow(), TimeTicks::Now());
  EXPECT_EQ(TimeTicks::GetQPCDriftMicroseconds(), 0);
}

TEST_F(TimeClockTest, HighResolutionCounterAdvances) {
  CalibrateHighResolution(Jvx::CPU());
  if (!TimeTicks::IsHighResClockWorking()) {
    GTEST_SKIP() << "this processor's counter is not used";
  }
  const TimeTicks first = TimeTicks::HighResNow();
  TimeTicks second = TimeTicks::HighResNow();
  while (second == first) {
    second = TimeTicks::HighResNow();
  }
  EXPECT_GT(second, first);
  EXPECT_GE(TimeTicks::GetQPCDriftMicroseconds(), 0);
}

TEST(TimeHighResTimerTest, ActivationNeedsTheSwitch) {
  Time::EnableHighResolutionTimer(false);
  EXPECT_FALSE(Time::ActivateHighResolutionTimer(true));
  Time::EnableHighResolutionTimer(true);
  EXPECT_TRUE(Time::high_resolution_timer_enabled_);
  EXPECT_TRUE(Time::ActivateHighResolutionTimer(true));
  EXPECT_TRUE(Time::ActivateHighResolutionTimer(false));
  Time::EnableHighResolutionTimer(false);
}

TEST(TimeRealClockTest, NowStaysNearTheSystemTime) {
  const Time system = Time::NowFromSystemTime();
  const Time now = Time::Now();
  EXPECT_GE(now, system);
  EXPECT_LT(now - system, TimeDelta::FromSeconds(60));
  EXPECT_GT(system.ToTimeT(), 1700000000);
}

namespace {

// A processor whose counter the clock uses, whatever this machine is.
void StepIntel(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf == 0) {
    regs[0] = 1;
    std::memcpy(&regs[1], "Genu", 4);
    std::memcpy(&regs[3], "ineI", 4);
    std::memcpy(&regs[2], "ntel", 4);
  } else if (leaf == 1) {
    regs[0] = 0x6 << 8;
  }
}

}  // namespace

TEST_F(TimeClockTest, HighResolutionPathOnAReliableProcessor) {
  // Two calibrations bracket the counter reading the skew was taken from.
  CalibrateHighResolution(Jvx::CPU(&StepIntel));
  ASSERT_TRUE(TimeTicks::IsHighResClockWorking());
  const int64_t llBefore = TimeTicks::HighResNow().ToInternalValue();
  CalibrateHighResolution(Jvx::CPU(&StepIntel));
  const int64_t llAfter = TimeTicks::HighResNow().ToInternalValue();
  EXPECT_GE(llAfter, llBefore);
  // The counter is not the tick clock: the mocked tick stands still, the counter goes on.
  EXPECT_NE(TimeTicks::HighResNow().ToInternalValue(), TimeTicks::Now().ToInternalValue());
  int64_t llMoved = TimeTicks::HighResNow().ToInternalValue();
  for (int i = 0; i < 100000000 && llMoved == llAfter; ++i) {
    llMoved = TimeTicks::HighResNow().ToInternalValue();
  }
  EXPECT_GT(llMoved, llAfter);

  // With the tick clock 5 s ahead, the drift is 5 s less what the counter ran meanwhile.
  AdvanceMs(5000);
  const int64_t llFirst = TimeTicks::HighResNow().ToInternalValue();
  const int64_t llDrift = TimeTicks::GetQPCDriftMicroseconds();
  const int64_t llLast = TimeTicks::HighResNow().ToInternalValue();
  // drift = |counter run since the skew - 5 s|, the run bracketed by the readings.
  const int64_t llLow = (llFirst - llAfter) - 5000000;
  const int64_t llHigh = (llLast - llBefore) - 5000000;
  const int64_t llLeast = llLow > 0 ? llLow : (llHigh < 0 ? -llHigh : 0);
  const int64_t llMost = std::max(llLow < 0 ? -llLow : llLow, llHigh < 0 ? -llHigh : llHigh);
  EXPECT_GE(llDrift, llLeast);
  EXPECT_LE(llDrift, llMost);
}
