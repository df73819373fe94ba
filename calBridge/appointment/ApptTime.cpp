/*
 * Converts between OLE dates, SYSTEMTIME and seconds since 1970, and applies a time zone's rules
 * to local times. UTC stamps go through FILETIME. The daylight test instead turns the local time
 * and both of the zone's transitions into wall-clock seconds with its own calendar arithmetic and
 * compares them; the conversion to UTC builds on that test.
 */
#include "appointment/ApptTime.h"

#include <win/oleauto.h>

#include "common/AutoFunTrace.h"
#include "jvxkit/JvxNumberText.h"

namespace calbridge {
namespace {

constexpr int64_t kFileTime1970 = 116444736000000000LL;

// Counts years from March, so that a leap day falls at the year's end, in eras of 400 years
// (146097 days). For 1970-01-01 the year becomes 1969, era 4 and day 135080 of it: 584388 + 135080
// - 719468 = 0.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Seconds since 1970 of a local wall-clock time; only compared with others of the same kind.
int64_t WallSeconds(int y, int m, int d, int h, int mi, int s) {
  return DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * 86400 + h * 3600 +
         mi * 60 + s;
}

// The transition of a rule in year y as a wall-clock time.
int64_t TransitionIn(int y, const SYSTEMTIME& t, bool bDaylight) {
  const int month = t.wMonth;
  if (t.wYear != 0) {
    // An absolute date: that date in its own year.
    return WallSeconds(t.wYear, month, t.wDay, t.wHour, t.wMinute, t.wSecond);
  }
  // Weekday of the first of the month (0 Sunday); 1970-01-01 was a Thursday.
  const int64_t first = DaysFromCivil(y, static_cast<unsigned>(month), 1);
  // The remainder can be negative before 1970; adding 11 (4 for Thursday plus 7) keeps the sum
  // positive.
  const int wdFirst = static_cast<int>(((first % 7) + 11) % 7);
  int day = 1 + (t.wDayOfWeek - wdFirst + 7) % 7;
  int week = t.wDay;
  if (bDaylight && week == 0) {
    week = 1;
  }
  int k = week - 1;
  // Week 5 means the last such weekday, so weeks past the month's end are dropped. For Sundays in
  // November 2024 the first is the 3rd; 3 + 28 = 31 is too late, which leaves the 24th.
  while (k > 0 && day + 7 * k > DaysInMonth(y, month)) {
    --k;
  }
  day += 7 * (k > 0 ? k : 0);
  return WallSeconds(y, month, day, t.wHour, t.wMinute, t.wSecond);
}

}  // namespace

int64_t SystemTimeToTimeStamp(const SYSTEMTIME& st) {
  CAutoFunTrace trace(u"SystemTimeToTimeStamp");
  FILETIME ft{};
  if (!SystemTimeToFileTime(&st, &ft)) {
    return 0;
  }
  const int64_t n =
      static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  // FILETIME counts 100-nanosecond units from 1601, hence the shift to 1970 and the division by
  // ten million. The 0 returned on failure reads the same as 1970-01-01 itself.
  return (n - kFileTime1970) / 10000000;
}

int64_t VariantTimeToTimeStamp(DATE dtUtc) {
  CAutoFunTrace trace(u"VariantTimeToTimeStamp");
  SYSTEMTIME st{};
  // A failed conversion leaves st zeroed; month 0 is no valid date, so the stamp comes out as 0.
  VariantTimeToSystemTime(dtUtc, &st);
  return SystemTimeToTimeStamp(st);
}

int64_t GetCurrentTimeStamp() {
  CAutoFunTrace trace(u"GetCurrentTimeStamp");
  SYSTEMTIME st{};
  GetSystemTime(&st);
  DOUBLE dt = 0;
  SystemTimeToVariantTime(&st, &dt);
  return VariantTimeToTimeStamp(dt);
}

bool IsDaylightTime(DATE dtLocal, const TIME_ZONE_INFORMATION& tzi) {
  CAutoFunTrace trace(u"IsDaylightTime");
  if (tzi.StandardDate.wMonth == 0) {
    return false;
  }
  SYSTEMTIME st{};
  if (!VariantTimeToSystemTime(dtLocal, &st)) {
    return false;
  }
  const int y = st.wYear;
  const int64_t local = WallSeconds(y, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  const int64_t standardStart = TransitionIn(y, tzi.StandardDate, false);
  const int64_t daylightStart = TransitionIn(y, tzi.DaylightDate, true);
  // With standard time starting later in the year than daylight time, daylight is the stretch
  // between the two; otherwise it runs across the new year. The moment of a transition itself
  // counts as standard time.
  if (tzi.StandardDate.wMonth > tzi.DaylightDate.wMonth) {
    return daylightStart < local && local < standardStart;
  }
  return local > daylightStart || local < standardStart;
}

DATE LocalVariantTimeToUtc(DATE dtLocal, const TIME_ZONE_INFORMATION& tzi) {
  CAutoFunTrace trace(u"LocalVariantTimeToUtc");
  const bool bDaylight = IsDaylightTime(dtLocal, tzi);
  // Biases are minutes to add to local time to reach UTC: 300 with a daylight bias of -60 adds 240
  // / 1440, a sixth of a day.
  return dtLocal + (tzi.Bias + (bDaylight ? tzi.DaylightBias : 0)) / 1440.0;
}

Jvx::CStringT<char16_t> Int64ToDecimalString(int64_t n) {
  CAutoFunTrace trace(u"Int64ToDecimalString");
  Jvx::CStringT<char16_t> str;
  Jvx::Int64ToString(n, str);
  return str;
}

}  // namespace calbridge
