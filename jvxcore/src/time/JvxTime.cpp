/*
 * Supplies wall-clock time, monotonic ticks, processor-time laps and the zone offset. One
 * process-wide ClockState holds the replaceable tick and system-time sources, the 64-bit extension
 * of the 32-bit tick and two base pairs, each a tick with the time that belonged to it. Time::Now
 * and the MM_ functions add the ticks elapsed since a pair to its time, rather than asking the
 * system clock on each call. Now renews its pair from the system clock after about a minute, while
 * the server pair moves on by ticks alone. Time values are microseconds since 1601, and 0 means
 * null.
 */
#include "jvxkit/JvxTime.h"

#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "jvxkit/JvxCPU.h"
#include "jvxkit/JvxSync.h"
#include "time/CivilTime.h"
#include "win/timezone.h"

namespace Jvx {

namespace {

constexpr int64_t kRecalibrateAfterUs = 60001000;  // 60.001 s

// The system's millisecond tick: milliseconds of the monotonic clock, wrapping at 2^32 as the
// Windows multimedia timer does.
uint32_t SystemTick() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms =
      static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

// The performance counter: nanoseconds of the monotonic clock.
constexpr int64_t kCounterFrequency = 1000000000;
int64_t ReadCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kCounterFrequency + ts.tv_nsec;
}

// The counter in microseconds. Integer arithmetic: a counter value put through single precision
// would lose whole milliseconds after a few hours of uptime.
int64_t CounterMicroseconds() {
  return ReadCounter() / (kCounterFrequency / 1000000);  // exact: whole nanoseconds per microsecond
}

void SystemTimeAsFileTime(FILETIME* pft) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const uint64_t ticks = (static_cast<uint64_t>(ts.tv_sec) * 10000000u) +
                         static_cast<uint64_t>(ts.tv_nsec) / 100u + 116444736000000000ULL;
  pft->dwLowDateTime = static_cast<DWORD>(ticks);
  pft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

struct TimePair {
  int64_t llTickUs = 0;
  int64_t llTimeUs = 0;  // 0: not set
};

// The process-wide clock state, made when the library is loaded.
struct ClockState {
  std::atomic<TimeTicks::TickFunctionType> pfnTick{&SystemTick};
  std::atomic<void (*)(FILETIME*)> pfnSystemTime{&SystemTimeAsFileTime};

  CCritical rolloverLock;
  int64_t llRolloverMs = 0;  // a multiple of 2^32
  uint32_t dwLastTick = 0;

  std::atomic<float> fTickRate{0.0f};  // counter ticks per microsecond; 0: high resolution off
  std::atomic<int64_t> llSkewUs{0};

  std::mutex pairLock;  // each pair is replaced as a unit
  TimePair calibration;
  TimePair server;

  // The body runs after the member initialisers, so the tick source is already set when the
  // calibration reads it. It works on members alone: a call to State() from here would re-enter
  // the static's construction.
  ClockState() { CalibrateHighRes(CPU()); }

  int64_t RolloverTickMs() {
    // The tick is read inside the lock, since two threads storing their readings in the wrong
    // order would look like a wrap.
    CCriticalGuard guard(rolloverLock);
    const uint32_t dwTick = pfnTick.load()();
    // A smaller reading means that the 32-bit tick wrapped: after 4294967290, a 5 yields
    // 4294967296 + 5, which is 11 ms later. Readings must come less than 49.7 days apart, or a
    // wrap can go unseen.
    if (dwTick < dwLastTick) {
      llRolloverMs += 0x100000000LL;
    }
    dwLastTick = dwTick;
    return llRolloverMs + dwTick;
  }

  int64_t RolloverCountMs() {
    CCriticalGuard guard(rolloverLock);
    return llRolloverMs;
  }

  int64_t SystemTimeUs() {
    FILETIME ft{};
    pfnSystemTime.load()(&ft);
    const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<int64_t>(ticks) / 10;
  }

  void CalibrateHighRes(const CPU& cpu) {
    // The counter of the stand-in always exists.
    const float fRate = static_cast<float>(kCounterFrequency) / 1000000.0f;
    const int64_t llCounterUs = CounterMicroseconds();
    const int64_t llTickMs = RolloverTickMs();
    // How far the counter was ahead of the tick: 5000700 us against 5000 ms stores 700.
    // GetQPCDriftMicroseconds measures later drift from this.
    llSkewUs.store(llCounterUs - llTickMs * 1000);
    // The counter of these processors drifts between cores.
    const bool bUnreliable = cpu.vendor_name() == "AuthenticAMD" && cpu.family() == 15;
    // The rate serves here as a switch: the readers compare it with 0 and take their microseconds
    // from CounterMicroseconds.
    fTickRate.store(bUnreliable ? 0.0f : fRate);
  }

  TimePair Calibrate() {
    TimePair pair;
    pair.llTickUs = RolloverTickMs() * 1000;
    pair.llTimeUs = SystemTimeUs();
    std::lock_guard<std::mutex> lock(pairLock);
    calibration = pair;
    return pair;
  }

  TimePair Calibration() {
    std::lock_guard<std::mutex> lock(pairLock);
    return calibration;
  }
};

ClockState& State() {
  // Built on first use, so a static initialiser elsewhere may ask for the time before
  // g_bClockReady is set.
  static ClockState s_state;
  return s_state;
}

// The clock is calibrated when the library is loaded.
[[maybe_unused]] const bool g_bClockReady = (State(), true);

}  // namespace

// ---- Time ---------------------------------------------------------------------------------

bool Time::high_resolution_timer_enabled_ = false;

Time Time::Now() {
  ClockState& state = State();
  TimePair pair = state.Calibration();
  if (pair.llTimeUs == 0) {
    pair = state.Calibrate();
  }
  // A tick source that jumps by more than a minute between two readings would keep this
  // recalibrating for ever; after a few rounds the system time just read stands.
  for (int nRound = 0;; ++nRound) {
    const int64_t llElapsed = TimeTicks::Now().ToInternalValue() - pair.llTickUs;
    // With a pair taken at tick 10 s, tick 25 s gives its time plus 15 s; at tick 71 s the 61 s
    // elapsed force a new calibration. A change of the system clock shows up at the next
    // calibration.
    if (llElapsed < kRecalibrateAfterUs) {
      return Time(pair.llTimeUs + llElapsed);
    }
    if (nRound == 3) {
      return Time(pair.llTimeUs);
    }
    pair = state.Calibrate();
  }
}

Time Time::NowFromSystemTime() {
  return Time(State().Calibrate().llTimeUs);
}

void Time::MM_InitWithServerTime(const Time& serverTime) {
  ClockState& state = State();
  TimePair pair;
  pair.llTickUs = state.RolloverTickMs() * 1000;
  pair.llTimeUs = serverTime.m_llUs;
  std::lock_guard<std::mutex> lock(state.pairLock);
  state.server = pair;
}

void Time::MM_InitWithServerTime(const int64_t& llServerTime, const int64_t& llTick) {
  ClockState& state = State();
  TimePair pair;
  // llTick is a raw 32-bit reading; the rollover count seen so far makes it comparable with
  // RolloverTickMs, so the reading has to come from the current 2^32 ms period.
  pair.llTickUs = (state.RolloverCountMs() + static_cast<uint32_t>(llTick)) * 1000;
  pair.llTimeUs = llServerTime;
  std::lock_guard<std::mutex> lock(state.pairLock);
  state.server = pair;
}

namespace {

// The server-based time, re-basing the pair once a minute; null when no server time was given.
Time ServerNow(bool* pbHaveServer) {
  ClockState& state = State();
  TimePair pair;
  {
    // Released before the pair is written back: the second lock below would block for ever on a
    // std::mutex this thread still held.
    std::lock_guard<std::mutex> lock(state.pairLock);
    pair = state.server;
  }
  *pbHaveServer = pair.llTimeUs != 0;
  if (!*pbHaveServer) {
    return Time();
  }
  const int64_t llElapsed = state.RolloverTickMs() * 1000 - pair.llTickUs;
  const int64_t llResult = pair.llTimeUs + llElapsed;
  if (llElapsed >= kRecalibrateAfterUs) {
    TimePair rebased;
    rebased.llTickUs = state.RolloverTickMs() * 1000;
    // The new base is the result just computed, so server time does not jump to the system clock:
    // a base of 100 s with 61 s elapsed becomes 161 s.
    rebased.llTimeUs = llResult;
    std::lock_guard<std::mutex> lock(state.pairLock);
    state.server = rebased;
  }
  return Time::FromInternalValue(llResult);
}

}  // namespace

Time Time::MM_Now() {
  bool bHaveServer;
  const Time result = ServerNow(&bHaveServer);
  return bHaveServer ? result : Now();
}

Time Time::MM_Svr_Now() {
  bool bHaveServer;
  // Without a server time this is the null Time, where MM_Now falls back on Now.
  return ServerNow(&bHaveServer);
}

Time Time::FromFileTime(FILETIME ft) {
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return Time(static_cast<int64_t>(ticks) / 10);
}

FILETIME Time::ToFileTime() const {
  const uint64_t ticks = static_cast<uint64_t>(m_llUs) * 10u;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

Time Time::FromTimeT(int64_t tt) {
  return tt == 0 ? Time() : Time(tt * kMicrosecondsPerSecond + kTimeTToMicrosecondsOffset);
}

int64_t Time::ToTimeT() const {
  return is_null() ? 0 : (m_llUs - kTimeTToMicrosecondsOffset) / kMicrosecondsPerSecond;
}

Time Time::FromTimeTInMS(int64_t ms) {
  return ms == 0 ? Time() : Time(ms * 1000 + kTimeTToMicrosecondsOffset);
}

int64_t Time::ToTimeTInMS() const {
  return is_null() ? 0 : (m_llUs - kTimeTToMicrosecondsOffset) / 1000;
}

Time Time::FromDoubleT(double dt) {
  if (dt == 0.0) {
    return Time();
  }
  // 1.5 becomes 11644473601500000. Doubles of this size are 2 apart, so odd microseconds are
  // rounded.
  const double us = dt * 1000000.0 + 1.16444736e16;
  // Converting NaN or a value beyond 64 bits would be undefined.
  if (!std::isfinite(us) || us >= 9.2233720368547758e18 || us < -9.2233720368547758e18) {
    return Time();
  }
  return Time(static_cast<int64_t>(us));
}

double Time::ToDoubleT() const {
  // The integers are subtracted before the conversion to double, which keeps microseconds that a
  // double of the 1601-based value would lose.
  return is_null() ? 0.0 : static_cast<double>(m_llUs - kTimeTToMicrosecondsOffset) / 1000000.0;
}

Time Time::FromExploded(bool bIsLocal, const Exploded& exploded) {
  SYSTEMTIME st;
  st.wYear = static_cast<WORD>(exploded.year);
  st.wMonth = static_cast<WORD>(exploded.month);
  st.wDayOfWeek = static_cast<WORD>(exploded.day_of_week);
  st.wDay = static_cast<WORD>(exploded.day_of_month);
  st.wHour = static_cast<WORD>(exploded.hour);
  st.wMinute = static_cast<WORD>(exploded.minute);
  st.wSecond = static_cast<WORD>(exploded.second);
  st.wMilliseconds = static_cast<WORD>(exploded.millisecond);
  int64_t llUs;
  if (!civil::SystemTimeToMicroseconds(st, &llUs)) {
    return Time();
  }
  if (bIsLocal) {
    int64_t llUtc = 0;
    if (civil::LocalToUtcMicroseconds(llUs, &llUtc)) {
      llUs = llUtc;  // a failed zone conversion leaves the fields as they are
    }
  }
  return Time(llUs);
}

void Time::Explode(bool bIsLocal, Exploded* pExploded) const {
  if (!pExploded) {
    return;
  }
  SYSTEMTIME st{};
  bool bOk = true;
  int64_t llUs = m_llUs;
  if (bIsLocal) {
    bOk = civil::UtcToLocalMicroseconds(llUs, &llUs);
  }
  bOk = bOk && civil::MicrosecondsToSystemTime(llUs, &st);
  if (!bOk) {
    std::memset(pExploded, 0, sizeof(*pExploded));
    return;
  }
  pExploded->year = st.wYear;
  pExploded->month = st.wMonth;
  pExploded->day_of_week = st.wDayOfWeek;
  pExploded->day_of_month = st.wDay;
  pExploded->hour = st.wHour;
  pExploded->minute = st.wMinute;
  pExploded->second = st.wSecond;
  pExploded->millisecond = st.wMilliseconds;
}

Time Time::LocalMidnight() const {
  SYSTEMTIME st{};
  int64_t llLocal;
  if (!civil::UtcToLocalMicroseconds(m_llUs, &llLocal) ||
      !civil::MicrosecondsToSystemTime(llLocal, &st)) {
    // Year 0 fails the range check below, so the failure comes out as the null Time.
    st = SYSTEMTIME{};
  }
  st.wHour = st.wMinute = st.wSecond = st.wMilliseconds = 0;
  int64_t llUs;
  if (!civil::SystemTimeToMicroseconds(st, &llUs)) {
    return Time();
  }
  int64_t llUtc = 0;
  // The zone is applied anew at midnight, so on a day when the clocks change the offset of
  // midnight counts and not that of the original instant. If that fails, the local value is used
  // unshifted.
  return Time(civil::LocalToUtcMicroseconds(llUs, &llUtc) ? llUtc : llUs);
}

void Time::EnableHighResolutionTimer(bool bEnable) {
  high_resolution_timer_enabled_ = bEnable;
}

bool Time::ActivateHighResolutionTimer(bool) {
  // The system timer already runs at millisecond resolution: there is no period to change.
  return high_resolution_timer_enabled_;
}

Time::SystemTimeFunction Time::SetMockSystemTimeFunction(SystemTimeFunction pfn) {
  // Returns the previous source; null puts the real one back. Now keeps its old pair until it
  // recalibrates, while NowFromSystemTime uses the new source at once.
  return State().pfnSystemTime.exchange(pfn ? pfn : &SystemTimeAsFileTime);
}

// ---- TimeTicks ----------------------------------------------------------------------------

TimeTicks TimeTicks::Now() {
  return TimeTicks(State().RolloverTickMs() * 1000);
}

TimeTicks TimeTicks::NowFromTick(uint32_t dwTick) {
  return TimeTicks((State().RolloverCountMs() + dwTick) * 1000);
}

TimeTicks TimeTicks::HighResNow() {
  if (State().fTickRate.load() == 0.0f) {
    return Now();
  }
  // Raw counter time without llSkewUs taken off, so it must not be mixed with values of Now.
  return TimeTicks(CounterMicroseconds());
}

bool TimeTicks::IsHighResClockWorking() {
  return State().fTickRate.load() != 0.0f;
}

int64_t TimeTicks::GetQPCDriftMicroseconds() {
  ClockState& state = State();
  if (state.fTickRate.load() == 0.0f) {
    return 0;
  }
  const int64_t llCounterUs = CounterMicroseconds();
  const int64_t llTickMs = state.RolloverTickMs();
  // Each term modulo 2^32, as the 32-bit reading always did.
  const uint32_t uDiff = static_cast<uint32_t>(llCounterUs) -
                         static_cast<uint32_t>(llTickMs * 1000) -
                         static_cast<uint32_t>(state.llSkewUs.load());
  // Read as signed, the wrapped difference gives the short way round: counter 9000500, tick 9000
  // and skew 700 make -200, returned as 200.
  const int64_t llDiff = static_cast<int32_t>(uDiff);
  return llDiff < 0 ? -llDiff : llDiff;
}

uint32_t TimeTicks::GetCurrentIndependentTick() {
  return State().pfnTick.load()();
}

TimeTicks::TickFunctionType TimeTicks::SetMockTickFunction(TickFunctionType pfnTick) {
  // The rollover state stays: a new source that reads lower than the last tick counts as a wrap
  // and adds 2^32 ms.
  return State().pfnTick.exchange(pfnTick ? pfnTick : &SystemTick);
}

void TimeTicks::CalibrateHighResolution(const CPU& cpu) {
  State().CalibrateHighRes(cpu);
}

// ---- CClock -------------------------------------------------------------------------------

void CClock::Reset() {
  // clock() measures processor time of the process, so time spent sleeping does not show.
  m_lStart = static_cast<int32_t>(clock());
}

int32_t CClock::Elapse() const {
  return static_cast<int32_t>(clock()) - m_lStart;
}

int32_t CClock::StepUp() {
  // One reading ends this lap and starts the next, so no time falls between them.
  const int32_t lNow = static_cast<int32_t>(clock());
  const int32_t lElapsed = lNow - m_lStart;
  m_lStart = lNow;
  return lElapsed;
}

int GetTimeZoneOffsetMinutes() {
  TIME_ZONE_INFORMATION tz{};
  // Windows biases are minutes to add to local time, so the sign is turned: Bias -60 with
  // DaylightBias -60 gives 120 in summer.
  switch (GetTimeZoneInformation(&tz)) {
    case TIME_ZONE_ID_UNKNOWN:
      return -tz.Bias;
    case TIME_ZONE_ID_STANDARD:
      return -(tz.Bias + tz.StandardBias);
    case TIME_ZONE_ID_DAYLIGHT:
      return -(tz.Bias + tz.DaylightBias);
    default:
      return 0;
  }
}

}  // namespace Jvx
