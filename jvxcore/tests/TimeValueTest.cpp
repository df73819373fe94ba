/*
 * Checks the value types for time: arithmetic, rounding, calendar fields, zones and the handling
 * of refused input. Time counts microseconds from 1601 and CTime seconds from 1970, so several
 * tests carry the same instant through both and compare exact numbers. Tests whose expected local
 * fields depend on a particular zone create a ScopedZone first, which keeps the host's own
 * settings out of the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "jvxkit/JvxTime.h"
#include "jvxtest/TempDir.h"
#include "win/prefix.h"

using Jvx::CClock;
using Jvx::CSeconds;
using Jvx::CTime;
using Jvx::Time;
using Jvx::TimeDelta;
using Jvx::TimeTicks;

namespace {

// Puts a desktop of its own in a Windows zone for one test. TZ is set to a zone of its own for
// the same time: local conversions must follow the desktop, never the process's TZ.
class ScopedZone {
 public:
  // Members are constructed before this body runs, so m_prefix is in place when the zone setting
  // is written.
  explicit ScopedZone(const char* szWindowsZone) {
    const char* old = std::getenv("TZ");
    m_bHadOld = old != nullptr;
    if (old) {
      // Copied right away, since the pointer from getenv may no longer be valid after setenv.
      m_strOld = old;
    }
    // In this notation +5 means five hours west of UTC, so a conversion that wrongly followed TZ
    // would differ visibly from the zones used here.
    setenv("TZ", "XST+5", 1);
    CTime::ResetTimeZone();
    EXPECT_TRUE(jvxwin::SetSettingString("timeZone", szWindowsZone));
  }
  ~ScopedZone() {
    if (m_bHadOld) {
      setenv("TZ", m_strOld.c_str(), 1);
    } else {
      // A variable that was unset must become unset again; an empty TZ is a setting of its own for
      // the C library.
      unsetenv("TZ");
    }
    CTime::ResetTimeZone();
  }

 private:
  jvxtest::TempPrefix m_prefix;
  bool m_bHadOld = false;
  std::string m_strOld;
};

// 2024-01-15T08:30:05.123Z, a Monday.
const Time kSampleMs = Time::FromTimeT(1705307405) + TimeDelta::FromMilliseconds(123);

}  // namespace

TEST(TimeDeltaTest, ConversionsTruncateTowardZero) {
  const TimeDelta d = TimeDelta::FromMicroseconds(-90061001001);  // -(1d 1h 1m 1s 1ms 1us)
  // The total is -90061.001001 seconds. That is about -25.02 hours, which gives -25; rounding down
  // would give -26.
  EXPECT_EQ(d.InDays(), -1);
  EXPECT_EQ(d.InHours(), -25);
  EXPECT_EQ(d.InMinutes(), -1501);
  EXPECT_EQ(d.InSeconds(), -90061);
  EXPECT_EQ(d.InMilliseconds(), -90061001);
  EXPECT_DOUBLE_EQ(d.InSecondsF(), -90061.001001);
  // Any started millisecond counts in full: 1001 us gives 2, while exactly 1000 us stays at 1.
  EXPECT_EQ(TimeDelta::FromMicroseconds(1001).InMillisecondsRoundedUp(), 2);
  EXPECT_EQ(TimeDelta::FromMicroseconds(1000).InMillisecondsRoundedUp(), 1);
  EXPECT_EQ(TimeDelta::FromDays(1), TimeDelta::FromHours(24));
  // Dividing one delta by another gives a plain count: 120 s / 7 s is 17 with the rest dropped.
  EXPECT_EQ(TimeDelta::FromMinutes(2) / TimeDelta::FromSeconds(7), 17);
  EXPECT_EQ((TimeDelta::FromSeconds(10) / 4).InMilliseconds(), 2500);
  EXPECT_EQ((-TimeDelta::FromSeconds(3) * 2).InSeconds(), -6);
  TimeDelta acc;
  // The running value goes 5, 4, 12, 6 seconds.
  acc += TimeDelta::FromSeconds(5);
  acc -= TimeDelta::FromSeconds(1);
  acc *= 3;
  acc /= 2;
  EXPECT_EQ(acc.InSeconds(), 6);
}

TEST(TimeValueTest, ArithmeticAcrossTheThreeTypes) {
  const Time t = Time::FromInternalValue(1000);
  EXPECT_EQ((t + TimeDelta::FromMicroseconds(5)).ToInternalValue(), 1005);
  EXPECT_EQ((TimeDelta::FromMicroseconds(5) + t).ToInternalValue(), 1005);
  EXPECT_EQ((t - Time::FromInternalValue(400)).InMicroseconds(), 600);
  const TimeTicks ticks = TimeTicks::FromInternalValue(50);
  EXPECT_EQ((TimeDelta::FromMicroseconds(7) + ticks).ToInternalValue(), 57);
  EXPECT_EQ((ticks - TimeTicks::FromInternalValue(20)).InMicroseconds(), 30);
  EXPECT_LT(ticks, ticks + TimeDelta::FromMicroseconds(1));
  EXPECT_TRUE(TimeTicks().is_null());
  EXPECT_TRUE(Time().is_null());
}

TEST(TimeValueTest, UnixSecondsAndTheNullTime) {
  // 1601 and 1970 lie 11644473600 seconds apart.
  EXPECT_EQ(Time::UnixEpoch().ToInternalValue(), 11644473600000000LL);
  // Unix time 0 is mapped to the null time rather than to UnixEpoch(), and the null time maps back
  // to 0, so zero survives the round trip as "no time".
  EXPECT_TRUE(Time::FromTimeT(0).is_null());
  EXPECT_EQ(Time().ToTimeT(), 0);
  EXPECT_EQ(Time::FromTimeT(1705307405).ToInternalValue(),
            1705307405LL * 1000000 + 11644473600000000LL);
  EXPECT_EQ(kSampleMs.ToTimeT(), 1705307405);
  EXPECT_EQ(kSampleMs.ToTimeTInMS(), 1705307405123LL);
  EXPECT_EQ(Time::FromTimeTInMS(1705307405123LL), kSampleMs);
  // Before 1970 the seconds truncate toward zero.
  EXPECT_EQ((Time::UnixEpoch() - TimeDelta::FromMilliseconds(1500)).ToTimeT(), -1);
  EXPECT_TRUE(Time::FromDoubleT(0.0).is_null());
  EXPECT_EQ(Time().ToDoubleT(), 0.0);
  EXPECT_DOUBLE_EQ(kSampleMs.ToDoubleT(), 1705307405.123);
  EXPECT_EQ(Time::FromDoubleT(1.5).ToInternalValue(), 11644473601500000LL);
  // Neither NaN nor 1e300 has a 64-bit integer counterpart, and converting them directly would be
  // undefined, so both must end as the null time.
  EXPECT_TRUE(Time::FromDoubleT(std::nan("")).is_null());
  EXPECT_TRUE(Time::FromDoubleT(1e300).is_null());
}

TEST(TimeValueTest, FileTimeRoundTrip) {
  const FILETIME ft = kSampleMs.ToFileTime();
  // FILETIME also starts in 1601 but counts 100 ns units, so a factor of 10 is the only
  // difference. The high half is widened before the shift, which would otherwise exceed its 32
  // bits.
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  EXPECT_EQ(ticks, static_cast<uint64_t>(kSampleMs.ToInternalValue()) * 10);
  EXPECT_EQ(Time::FromFileTime(ft), kSampleMs);
}

TEST(TimeValueTest, UtcExplodeAndBack) {
  Time::Exploded e{};
  kSampleMs.UTCExplode(&e);
  EXPECT_EQ(e.year, 2024);
  EXPECT_EQ(e.month, 1);
  EXPECT_EQ(e.day_of_week, 1);
  EXPECT_EQ(e.day_of_month, 15);
  EXPECT_EQ(e.hour, 8);
  EXPECT_EQ(e.minute, 30);
  EXPECT_EQ(e.second, 5);
  EXPECT_EQ(e.millisecond, 123);
  EXPECT_EQ(Time::FromUTCExploded(e), kSampleMs);

  Time().UTCExplode(&e);
  EXPECT_EQ(e.year, 1601);
  EXPECT_EQ(e.day_of_week, 1);  // 1601-01-01 was a Monday
  // A null target must be tolerated.
  kSampleMs.UTCExplode(nullptr);

  // e still holds the 1601 fields from above, so the zeros prove that a refused value overwrites
  // the old contents.
  Time::FromInternalValue(-1).UTCExplode(&e);
  EXPECT_EQ(e.year, 0);
  EXPECT_EQ(e.month, 0);
  EXPECT_EQ(e.millisecond, 0);
}

TEST(TimeValueTest, FieldsTheSystemConversionRefusesGiveTheNullTime) {
  // The fields run year, month, day of week, day of month, hour, minute, second, millisecond. Each
  // row breaks one limit: month 13, 29 February in a common year, day 0, a year before 1601, hour
  // 24, second 60, millisecond 1000.
  const Time::Exploded bad[] = {
      {2024, 13, 0, 1, 0, 0, 0, 0},   {2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0},
      {1600, 12, 0, 31, 0, 0, 0, 0},  {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 1, 0, 0, 60, 0},
      {2024, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const auto& e : bad) {
    EXPECT_TRUE(Time::FromUTCExploded(e).is_null())
        << e.year << "-" << e.month << "-" << e.day_of_month;
  }
  // The counterpart of the refused rows: 29 February of a leap year at the last millisecond of the
  // day.
  const Time::Exploded leap{2024, 2, 4, 29, 23, 59, 59, 999};
  EXPECT_FALSE(Time::FromUTCExploded(leap).is_null());
}

TEST(TimeValueTest, LocalFieldsFollowTheZone) {
  ScopedZone zone("China Standard Time");  // eight hours east, no daylight time
  EXPECT_EQ(Jvx::GetTimeZoneOffsetMinutes(), 480);
  Time::Exploded e{};
  kSampleMs.LocalExplode(&e);
  EXPECT_EQ(e.hour, 16);
  EXPECT_EQ(e.day_of_month, 15);
  EXPECT_EQ(Time::FromLocalExploded(e), kSampleMs);

  // 2024-01-15 00:00 local is 2024-01-14T16:00Z.
  EXPECT_EQ(kSampleMs.LocalMidnight(), Time::FromTimeT(1705248000));
  const Time lateEvening = Time::FromTimeT(1705363140);  // 23:59Z, 07:59 the next day local
  // Locally it is already 16 January, whose midnight is 15 January 16:00Z. Working from the UTC
  // date would land a day earlier.
  EXPECT_EQ(lateEvening.LocalMidnight(), Time::FromTimeT(1705334400));
}

TEST(TimeValueTest, LocalMidnightAcrossADaylightChange) {
  // Noon lies at UTC+2 but that day's midnight at UTC+1, so the two are 11 hours apart, not 12.
  // Using noon's offset for midnight would be an hour off.
  ScopedZone zone("W. Europe Standard Time");
  // 2024-03-31 12:00 local (summer time since 02:00) is 10:00Z; that day began at 23:00Z before.
  EXPECT_EQ(Time::FromTimeT(1711879200).LocalMidnight(), Time::FromTimeT(1711839600));
  // The offset depends on the date the test runs, 60 or 120 minutes, so only the whole hour can be
  // checked.
  EXPECT_EQ(Jvx::GetTimeZoneOffsetMinutes() % 60, 0);
}

TEST(TimeCTimeTest, FieldConstructorChecksOnlyTheRanges) {
  // Day 30 passes the 1 to 31 check although February 2024 has 29 days, and the surplus day
  // carries over into March. tm_mon counts from 0, so 2 is March.
  const CTime feb30(2024, 2, 30, 0, 0, 0, 0, 0);
  struct tm gmt {};
  feb30.GetGmtTm(gmt);
  EXPECT_EQ(gmt.tm_mon, 2);  // normalised to 1 March
  EXPECT_EQ(gmt.tm_mday, 1);
  EXPECT_EQ(CTime(1969, 12, 31, 0, 0, 0, 0, 0).GetTime(), -1);
  EXPECT_EQ(CTime(2024, 13, 1, 0, 0, 0, 0, 0).GetTime(), -1);
  EXPECT_EQ(CTime(2024, 1, 32, 0, 0, 0, 0, 0).GetTime(), -1);
  EXPECT_EQ(CTime(2024, 1, 15, 8, 30, 5, 0, 0).GetTime(), 1705307405);
  EXPECT_EQ(CTime().IsValid(), 0);
  EXPECT_EQ(CTime(uint16_t{1}, uint16_t{2}, 0).GetTime(), -1);
}

TEST(TimeCTimeTest, LocalFieldsAndDayOfWeek) {
  ScopedZone zone("UTC");
  const CTime sunday(1705190400);  // 2024-01-14, a Sunday
  // GetDayOfWeek counts from 1 for Sunday, whereas wDayOfWeek below counts from 0, so the 1
  // expected there is a Monday.
  EXPECT_EQ(sunday.GetDayOfWeek(), 1);
  EXPECT_EQ(sunday.GetYear(), 2024);
  EXPECT_EQ(sunday.GetMonth(), 1);
  EXPECT_EQ(sunday.GetDay(), 14);
  const CTime sample(1705307405);
  EXPECT_EQ(sample.GetHour(), 8);
  EXPECT_EQ(sample.GetMinute(), 30);
  EXPECT_EQ(sample.GetSecond(), 5);
  SYSTEMTIME st{};
  sample.GetAsLocalTime(st);
  EXPECT_EQ(st.wYear, 2024);
  EXPECT_EQ(st.wDayOfWeek, 1);
  EXPECT_EQ(st.wMilliseconds, 0);
  struct tm local {};
  EXPECT_TRUE(sample.GetlocalTm2(local));
  EXPECT_EQ(local.tm_hour, 8);
}

TEST(TimeCTimeTest, LocalConversionsUseTheZone) {
  ScopedZone zone("China Standard Time");
  const CTime sample(1705307405);
  EXPECT_EQ(sample.GetHour(), 16);
  struct tm local {};
  EXPECT_TRUE(sample.GetlocalTm2(local));
  EXPECT_EQ(local.tm_hour, 16);  // the local wall clock, read as GMT fields
  // The last argument 1 reads the fields as local time: 16:30:05 less eight hours is 08:30:05Z.
  EXPECT_EQ(CTime(2024, 1, 15, 16, 30, 5, 0, 1).GetTime(), 1705307405);
  // SYSTEMTIME places the day of the week before the day, so the second 1 is Monday and 15 is the
  // date.
  SYSTEMTIME st{2024, 1, 1, 15, 16, 30, 5, 0};
  EXPECT_EQ(CTime(st, 1, 0).GetTime(), 1705307405);
  st.wHour = 8;
  EXPECT_EQ(CTime(st, 0, 0).GetTime(), 1705307405);
  char szText[32];
  // The result counts the characters written without the terminator.
  EXPECT_EQ(sample.Format(szText, sizeof(szText), "%H:%M"), 5u);
  EXPECT_STREQ(szText, "16:30");
  EXPECT_EQ(sample.FormatGmt(szText, sizeof(szText), "%Y-%m-%d %H"), 13u);
  EXPECT_STREQ(szText, "2024-01-15 08");
  char16_t szWide[32];
  EXPECT_EQ(sample.Format(szWide, 32, u"%d.%m."), 6u);
  EXPECT_EQ(std::u16string(szWide), u"15.01.");
  // The size of the wide form is in characters. "2024" needs five with its terminator, so 3 is too
  // small and the result is 0; the buffer isn't read after that.
  EXPECT_EQ(sample.FormatGmt(szWide, 3, u"%Y"), 0u);  // does not fit
}

TEST(TimeCTimeTest, SecondsPast2038StayExact) {
  // Above 2147483647, so a detour through a signed 32-bit value would show.
  const int64_t ll2040 = 2208988800;  // 2040-01-01T00:00:00Z
  FILETIME ft{};
  CTime(ll2040).GetAsFileTime(ft);
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  EXPECT_EQ(ticks, static_cast<uint64_t>(ll2040 + 11644473600LL) * 10000000u);
  EXPECT_EQ(CTime(ft).GetTime(), ll2040);
  // Above 4294967295 as well, which also rules out an unsigned 32-bit step.
  const int64_t ll2200 = 7258118400;  // 2200-01-01
  CTime(ll2200).GetAsFileTime(ft);
  EXPECT_EQ(CTime(ft).GetTime(), ll2200);
  SYSTEMTIME st{};
  CTime(ll2200).GetAsSystemTime(st);
  EXPECT_EQ(st.wYear, 2200);
  EXPECT_EQ(CTime(st, 0, 0).GetTime(), ll2200);
}

TEST(TimeCSecondsTest, FieldsOfADuration) {
  const CSeconds s(1, 2, 3, 4);
  // 86400 + 7200 + 180 + 4 = 93784. GetHours and GetMinutes are totals, 26 and 26 * 60 + 3 = 1563,
  // while the "Of" forms give the remainder within the next larger unit.
  EXPECT_EQ(s.GetSeconds(), 93784);
  EXPECT_EQ(s.GetDays(), 1);
  EXPECT_EQ(s.GetHours(), 26);
  EXPECT_EQ(s.GetHourOfDay(), 2);
  EXPECT_EQ(s.GetMinutes(), 1563);
  EXPECT_EQ(s.GetMinuteOfHour(), 3);
  EXPECT_EQ(s.GetSecondOfMinute(), 4);
  CSeconds t = s;
  t -= CSeconds(4);
  t += CSeconds(10);
  EXPECT_EQ(t.GetSeconds(), 93790);
  EXPECT_EQ((t - s).GetSeconds(), 6);
  EXPECT_EQ(s < t, 1);
  EXPECT_EQ(s == t, 0);
  // The remainder keeps the sign of the duration, as % does: -61 is -1 minute and -1 second.
  EXPECT_EQ(CSeconds(-61).GetSecondOfMinute(), -1);
}

TEST(TimeCClockTest, StepUpRestartsTheStopwatch) {
  CClock clock;
  volatile double sink = 0;
  // Keeps working until the clock shows a first step, so that StepUp has something to report. The
  // volatile sink stops the compiler from dropping the loop's work.
  while (clock.Elapse() <= 0) {
    sink = sink + std::sqrt(sink + 2.0);
  }
  const int32_t lStart = clock;
  const int32_t lElapsed = clock.StepUp();
  EXPECT_GT(lElapsed, 0);
  // StepUp returns the time run so far and moves the start forward by at least that much. The
  // conversion to int32_t exposes the start, which a copy takes over unchanged.
  EXPECT_GE(static_cast<int32_t>(clock), lStart + lElapsed);
  CClock copy = clock;
  EXPECT_EQ(static_cast<int32_t>(copy), static_cast<int32_t>(clock));
}
