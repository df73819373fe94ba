#pragma once
// Time values and clocks.
//
// Time, TimeDelta and TimeTicks are signed 64-bit microsecond counts: since 1601-01-01 UTC, of a
// duration, and on the monotonic tick clock (a 32-bit millisecond tick extended across its
// rollover). CTime, CSeconds and CClock are the older whole-second types.

#include <win/types.h>

#include <cstdint>
#include <ctime>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

class CPU;
class Time;
class TimeTicks;

class JVXCORE_API TimeDelta {
 public:
  constexpr TimeDelta() : m_llDelta(0) {}

  static constexpr TimeDelta FromDays(int64_t days) { return TimeDelta(days * 86400000000LL); }
  static constexpr TimeDelta FromHours(int64_t hours) { return TimeDelta(hours * 3600000000LL); }
  static constexpr TimeDelta FromMinutes(int64_t minutes) {
    return TimeDelta(minutes * 60000000LL);
  }
  static constexpr TimeDelta FromSeconds(int64_t secs) { return TimeDelta(secs * 1000000LL); }
  static constexpr TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(ms * 1000LL); }
  static constexpr TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }

  int InDays() const { return static_cast<int>(m_llDelta / 86400000000LL); }
  int InHours() const { return static_cast<int>(m_llDelta / 3600000000LL); }
  int InMinutes() const { return static_cast<int>(m_llDelta / 60000000LL); }
  int64_t InSeconds() const { return m_llDelta / 1000000LL; }
  int64_t InMilliseconds() const { return m_llDelta / 1000LL; }
  int64_t InMicroseconds() const { return m_llDelta; }
  double InSecondsF() const { return static_cast<double>(m_llDelta) / 1e6; }
  double InMillisecondsF() const { return static_cast<double>(m_llDelta) / 1e3; }
  int64_t InMillisecondsRoundedUp() const { return (m_llDelta + 999) / 1000; }
  int64_t ToInternalValue() const { return m_llDelta; }

  TimeDelta operator+(TimeDelta other) const { return TimeDelta(m_llDelta + other.m_llDelta); }
  TimeDelta operator-(TimeDelta other) const { return TimeDelta(m_llDelta - other.m_llDelta); }
  TimeDelta operator-() const { return TimeDelta(-m_llDelta); }
  TimeDelta operator*(int64_t a) const { return TimeDelta(m_llDelta * a); }
  TimeDelta operator/(int64_t a) const { return TimeDelta(m_llDelta / a); }
  int64_t operator/(TimeDelta a) const { return m_llDelta / a.m_llDelta; }
  TimeDelta& operator+=(TimeDelta other) {
    m_llDelta += other.m_llDelta;
    return *this;
  }
  TimeDelta& operator-=(TimeDelta other) {
    m_llDelta -= other.m_llDelta;
    return *this;
  }
  TimeDelta& operator*=(int64_t a) {
    m_llDelta *= a;
    return *this;
  }
  TimeDelta& operator/=(int64_t a) {
    m_llDelta /= a;
    return *this;
  }
  inline Time operator+(Time t) const;
  inline TimeTicks operator+(TimeTicks t) const;

  bool operator==(TimeDelta other) const { return m_llDelta == other.m_llDelta; }
  bool operator!=(TimeDelta other) const { return m_llDelta != other.m_llDelta; }
  bool operator<(TimeDelta other) const { return m_llDelta < other.m_llDelta; }
  bool operator<=(TimeDelta other) const { return m_llDelta <= other.m_llDelta; }
  bool operator>(TimeDelta other) const { return m_llDelta > other.m_llDelta; }
  bool operator>=(TimeDelta other) const { return m_llDelta >= other.m_llDelta; }

 private:
  friend class Time;
  friend class TimeTicks;
  explicit constexpr TimeDelta(int64_t llDelta) : m_llDelta(llDelta) {}

  int64_t m_llDelta;
};

class JVXCORE_API Time {
 public:
  static constexpr int64_t kMillisecondsPerSecond = 1000;
  static constexpr int64_t kMicrosecondsPerMillisecond = 1000;
  static constexpr int64_t kMicrosecondsPerSecond = 1000000;
  static constexpr int64_t kMicrosecondsPerMinute = 60000000;
  static constexpr int64_t kMicrosecondsPerHour = 3600000000LL;
  static constexpr int64_t kMicrosecondsPerDay = 86400000000LL;
  static constexpr int64_t kMicrosecondsPerWeek = 604800000000LL;
  static constexpr int64_t kNanosecondsPerMicrosecond = 1000;
  static constexpr int64_t kNanosecondsPerSecond = 1000000000;
  static constexpr int kMinLowResolutionThresholdMs = 16;

  // Calendar fields in the order of a SYSTEMTIME.
  struct Exploded {
    int year;
    int month;         // 1 to 12
    int day_of_week;   // 0 = Sunday
    int day_of_month;  // 1 to 31
    int hour;
    int minute;
    int second;
    int millisecond;
  };

  constexpr Time() : m_llUs(0) {}

  // The tick clock pulled onto the system time at most once a minute.
  static Time Now();
  // Calibrates anew and returns the system time just read.
  static Time NowFromSystemTime();

  // A second clock that follows a server's time from the moment it was given.
  static void MM_InitWithServerTime(const Time& serverTime);
  static void MM_InitWithServerTime(const int64_t& llServerTime, const int64_t& llTick);
  static Time MM_Now();
  static Time MM_Svr_Now();

  static Time UnixEpoch() { return Time(kTimeTToMicrosecondsOffset); }
  static Time FromInternalValue(int64_t us) { return Time(us); }
  int64_t ToInternalValue() const { return m_llUs; }

  static Time FromFileTime(FILETIME ft);
  FILETIME ToFileTime() const;
  static Time FromTimeT(int64_t tt);
  int64_t ToTimeT() const;
  static Time FromTimeTInMS(int64_t ms);
  int64_t ToTimeTInMS() const;
  // Non-finite or unrepresentable seconds give the null time.
  static Time FromDoubleT(double dt);
  double ToDoubleT() const;

  static Time FromUTCExploded(const Exploded& exploded) { return FromExploded(false, exploded); }
  static Time FromLocalExploded(const Exploded& exploded) { return FromExploded(true, exploded); }
  void UTCExplode(Exploded* pExploded) const { Explode(false, pExploded); }
  void LocalExplode(Exploded* pExploded) const { Explode(true, pExploded); }
  Time LocalMidnight() const;

  // ISO 8601 in UTC, 2024-01-15T08:30:05Z, with ".123" before the Z when bMilliseconds is set.
  static CStringT<char16_t> TimeToStr(Time t, int bMilliseconds);
  // Reads such a text with a zone suffix (Z, +08:00, +0800, -05:30). Texts shorter than 19
  // characters give the null time; fields out of range give one second before 1970, moved by
  // the zone.
  static Time FromStringT(const CStringT<char16_t>& strTime);
  // Returns true and changes nothing: FromStringT is the parser.
  static bool FromString(const char16_t* pszTime, Time* pTime);
  // A duration such as "1d 2h 3m 4s"; 0 gives "0s".
  static CStringT<char16_t> GetformatDuration(uint64_t uSeconds);

  static void EnableHighResolutionTimer(bool bEnable);
  static bool ActivateHighResolutionTimer(bool bActivate);

  bool is_null() const { return m_llUs == 0; }

  Time(const Time& other) = default;
  Time& operator=(const Time& other) = default;
  TimeDelta operator-(Time other) const { return TimeDelta(m_llUs - other.m_llUs); }
  Time operator+(TimeDelta delta) const { return Time(m_llUs + delta.m_llDelta); }
  Time operator-(TimeDelta delta) const { return Time(m_llUs - delta.m_llDelta); }
  Time& operator+=(TimeDelta delta) {
    m_llUs += delta.m_llDelta;
    return *this;
  }
  Time& operator-=(TimeDelta delta) {
    m_llUs -= delta.m_llDelta;
    return *this;
  }
  bool operator==(Time other) const { return m_llUs == other.m_llUs; }
  bool operator!=(Time other) const { return m_llUs != other.m_llUs; }
  bool operator<(Time other) const { return m_llUs < other.m_llUs; }
  bool operator<=(Time other) const { return m_llUs <= other.m_llUs; }
  bool operator>(Time other) const { return m_llUs > other.m_llUs; }
  bool operator>=(Time other) const { return m_llUs >= other.m_llUs; }

  static bool high_resolution_timer_enabled_;

 protected:
  // Reads the system time as GetSystemTimeAsFileTime does.
  typedef void (*SystemTimeFunction)(FILETIME* pft);
  // Replaces the system-time source (null restores the system's); returns the previous one.
  static SystemTimeFunction SetMockSystemTimeFunction(SystemTimeFunction pfn);

 private:
  friend class TimeDelta;
  explicit constexpr Time(int64_t us) : m_llUs(us) {}
  static Time FromExploded(bool bIsLocal, const Exploded& exploded);
  void Explode(bool bIsLocal, Exploded* pExploded) const;

  static constexpr int64_t kTimeTToMicrosecondsOffset = 11644473600000000LL;

  int64_t m_llUs;
};

class JVXCORE_API TimeTicks {
 public:
  typedef uint32_t (*TickFunctionType)();

  constexpr TimeTicks() : m_llTicks(0) {}

  // The rollover-extended millisecond tick, in microseconds.
  static TimeTicks Now();
  // The tick given, extended by the rollovers seen so far (they are read, not advanced).
  static TimeTicks NowFromTick(uint32_t dwTick);
  static TimeTicks HighResNow();
  static bool IsHighResClockWorking();
  static int64_t GetQPCDriftMicroseconds();
  // The tick function's raw value, without rollover handling.
  static uint32_t GetCurrentIndependentTick();

  static TimeTicks FromInternalValue(int64_t ticks) { return TimeTicks(ticks); }
  int64_t ToInternalValue() const { return m_llTicks; }
  bool is_null() const { return m_llTicks == 0; }

  TimeTicks(const TimeTicks& other) = default;
  TimeTicks& operator=(const TimeTicks& other) = default;
  TimeDelta operator-(TimeTicks other) const { return TimeDelta(m_llTicks - other.m_llTicks); }
  TimeTicks operator+(TimeDelta delta) const { return TimeTicks(m_llTicks + delta.m_llDelta); }
  TimeTicks operator-(TimeDelta delta) const { return TimeTicks(m_llTicks - delta.m_llDelta); }
  TimeTicks& operator+=(TimeDelta delta) {
    m_llTicks += delta.m_llDelta;
    return *this;
  }
  TimeTicks& operator-=(TimeDelta delta) {
    m_llTicks -= delta.m_llDelta;
    return *this;
  }
  bool operator==(TimeTicks other) const { return m_llTicks == other.m_llTicks; }
  bool operator!=(TimeTicks other) const { return m_llTicks != other.m_llTicks; }
  bool operator<(TimeTicks other) const { return m_llTicks < other.m_llTicks; }
  bool operator<=(TimeTicks other) const { return m_llTicks <= other.m_llTicks; }
  bool operator>(TimeTicks other) const { return m_llTicks > other.m_llTicks; }
  bool operator>=(TimeTicks other) const { return m_llTicks >= other.m_llTicks; }

 protected:
  // Installs another 32-bit millisecond tick source (null restores the system's); returns the
  // previous one.
  static TickFunctionType SetMockTickFunction(TickFunctionType pfnTick);
  // Runs the load-time measurement of the high-resolution counter again, for the given processor.
  static void CalibrateHighResolution(const CPU& cpu);

 private:
  friend class TimeDelta;
  explicit constexpr TimeTicks(int64_t ticks) : m_llTicks(ticks) {}

  int64_t m_llTicks;
};

inline Time TimeDelta::operator+(Time t) const {
  return Time(t.m_llUs + m_llDelta);
}
inline TimeTicks TimeDelta::operator+(TimeTicks t) const {
  return TimeTicks(t.m_llTicks + m_llDelta);
}

// Calendar seconds since 1970-01-01 UTC; -1 is invalid. Kept in 64 bits throughout, so values
// past January 2038 stay exact.
class JVXCORE_API CTime {
 public:
  CTime() : m_llTime(-1) {}
  CTime(int64_t llTime) : m_llTime(llTime) {}
  CTime(const CTime& other) = default;
  CTime(const struct tm& tmValue, int bIsLocal);
  explicit CTime(const FILETIME& ft);
  CTime(const SYSTEMTIME& st, int bIsLocal, int nDST);
  CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST, int bIsLocal);
  // An old form that never named a time.
  CTime(uint16_t wDosDate, uint16_t wDosTime, int nDST);

  CTime& operator=(const CTime& other) = default;
  CTime& operator=(int64_t llTime) {
    m_llTime = llTime;
    return *this;
  }
  operator int64_t() const { return m_llTime; }
  int64_t GetTime() const { return m_llTime; }
  int IsValid() const { return m_llTime != -1 ? 1 : 0; }

  static int64_t GetCurrentGmtTime();
  // The current calendar time in seconds (not a tick count).
  static int64_t GetTickCount();

  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  // 1 = Sunday to 7 = Saturday.
  int GetDayOfWeek() const;

  void GetLocalTm(struct tm& tmOut) const;
  void GetGmtTm(struct tm& tmOut) const;
  bool GetlocalTm2(struct tm& tmOut) const;
  void GetAsLocalTime(SYSTEMTIME& st) const;
  void GetAsSystemTime(SYSTEMTIME& st) const;
  void GetAsFileTime(FILETIME& ft) const;

  // strftime of the local (Format) or GMT (FormatGmt) fields; characters written, 0 on failure.
  size_t Format(char* pszBuffer, size_t nSize, const char* pszFormat) const;
  size_t Format(char16_t* pszBuffer, size_t nSize, const char16_t* pszFormat) const;
  size_t FormatGmt(char* pszBuffer, size_t nSize, const char* pszFormat) const;
  size_t FormatGmt(char16_t* pszBuffer, size_t nSize, const char16_t* pszFormat) const;

  // Makes later local conversions read the zone again.
  static void ResetTimeZone();

 private:
  int64_t m_llTime;
};

// A duration in whole seconds.
class JVXCORE_API CSeconds {
 public:
  CSeconds(int64_t llSeconds = 0) : m_llSeconds(llSeconds) {}
  CSeconds(int64_t llDays, int64_t llHours, int64_t llMinutes, int64_t llSeconds)
      : m_llSeconds(llDays * 86400 + llHours * 3600 + llMinutes * 60 + llSeconds) {}
  CSeconds(const CSeconds& other) = default;
  CSeconds& operator=(const CSeconds& other) = default;
  CSeconds& operator=(int64_t llSeconds) {
    m_llSeconds = llSeconds;
    return *this;
  }

  int64_t GetDays() const { return m_llSeconds / 86400; }
  int64_t GetHours() const { return m_llSeconds / 3600; }
  int64_t GetMinutes() const { return m_llSeconds / 60; }
  int64_t GetSeconds() const { return m_llSeconds; }
  int64_t GetHourOfDay() const { return m_llSeconds / 3600 - (m_llSeconds / 86400) * 24; }
  int64_t GetMinuteOfHour() const { return m_llSeconds / 60 - (m_llSeconds / 3600) * 60; }
  int64_t GetSecondOfMinute() const { return m_llSeconds % 60; }

  CSeconds operator+(const CSeconds& other) const { return m_llSeconds + other.m_llSeconds; }
  CSeconds operator-(const CSeconds& other) const { return m_llSeconds - other.m_llSeconds; }
  CSeconds& operator+=(const CSeconds& other) {
    m_llSeconds += other.m_llSeconds;
    return *this;
  }
  CSeconds& operator-=(const CSeconds& other) {
    m_llSeconds -= other.m_llSeconds;
    return *this;
  }
  int operator==(const CSeconds& o) const { return m_llSeconds == o.m_llSeconds ? 1 : 0; }
  int operator!=(const CSeconds& o) const { return m_llSeconds != o.m_llSeconds ? 1 : 0; }
  int operator<(const CSeconds& o) const { return m_llSeconds < o.m_llSeconds ? 1 : 0; }
  int operator<=(const CSeconds& o) const { return m_llSeconds <= o.m_llSeconds ? 1 : 0; }
  int operator>(const CSeconds& o) const { return m_llSeconds > o.m_llSeconds ? 1 : 0; }
  int operator>=(const CSeconds& o) const { return m_llSeconds >= o.m_llSeconds ? 1 : 0; }

 private:
  int64_t m_llSeconds;
};

// A stopwatch on the process clock (clock(), CLOCKS_PER_SEC units).
class JVXCORE_API CClock {
 public:
  CClock() { Reset(); }
  CClock(const CClock& other) = default;
  CClock& operator=(const CClock& other) = default;
  CClock& operator=(CClock&& other) = default;

  void Reset();
  int32_t Elapse() const;
  // The time since the last start; starts anew.
  int32_t StepUp();
  operator int32_t() const { return m_lStart; }

 private:
  int32_t m_lStart;
};

// The local zone's offset, in minutes east of UTC.
JVXCORE_API int GetTimeZoneOffsetMinutes();

}  // namespace Jvx
