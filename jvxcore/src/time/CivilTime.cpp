/*
 * Converts between microseconds since 1601, calendar fields and seconds since 1970, in UTC or in
 * the desktop's zone. Dates go through day counts: DaysFromCivil and CivilFromDays undo each
 * other, and the SYSTEMTIME functions add range checks. Zone conversions derive an offset from two
 * field readings and add it to the value; LocalTm and MakeLocalTime build the C library's struct
 * tm on top of that. Failed conversions come back as false.
 */
#include "time/CivilTime.h"

#include <time.h>
#include <win/timezone.h>

#include <cerrno>

namespace Jvx::civil {

namespace {

constexpr int64_t kUsPerDay = 86400000000LL;
// 1601-01-01 in days since 1970-01-01.
constexpr int64_t kDays1601 = -134774;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // C++ division truncates toward zero; -1 / 146097 must give -1 here so that a negative day lands
  // in the era before.
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

bool IsLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day
  // last. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 -
  // 719468 = 0.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For m above 2 the -3 is added in unsigned arithmetic and wraps to the right value; March gives
  // 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* py, unsigned* pm, unsigned* pd) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *pd = doy - (153 * mp + 2) / 5 + 1;
  *pm = mp < 10 ? mp + 3 : mp - 9;
  *py = static_cast<int64_t>(yoe) + era * 400 + (*pm <= 2);
}

bool MicrosecondsToSystemTime(int64_t us, SYSTEMTIME* pst) {
  if (us < 0) {
    return false;
  }
  const int64_t days = us / kUsPerDay + kDays1601;
  int64_t rest = us % kUsPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  if (y > 30827) {
    return false;
  }
  pst->wYear = static_cast<WORD>(y);
  pst->wMonth = static_cast<WORD>(m);
  pst->wDay = static_cast<WORD>(d);
  // Days before 1970 can leave a negative remainder, hence the + 7: 1601-01-01 is day -134774,
  // remainder -3, and (-3 + 7 + 4) % 7 = 1, a Monday.
  pst->wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  pst->wHour = static_cast<WORD>(rest / 3600000000LL);
  rest %= 3600000000LL;
  pst->wMinute = static_cast<WORD>(rest / 60000000);
  rest %= 60000000;
  pst->wSecond = static_cast<WORD>(rest / 1000000);
  pst->wMilliseconds = static_cast<WORD>((rest % 1000000) / 1000);
  return true;
}

bool SystemTimeToMicroseconds(const SYSTEMTIME& st, int64_t* pus) {
  // The month test stands before DaysInMonth, which indexes its table with m - 1.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59 || st.wMilliseconds > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kDays1601;
  *pus = days * kUsPerDay + st.wHour * 3600000000LL + st.wMinute * 60000000LL +
         st.wSecond * 1000000LL + st.wMilliseconds * 1000LL;
  return true;
}

namespace {

// The wall clock of the desktop's zone (its daylight rules at that instant) for a UTC value.
// The zone is the desktop's, never the process's TZ: every program on one desktop agrees.
bool ZoneOffset(int64_t utc, int64_t* pllOffsetUs, bool* pbDaylight) {
  SYSTEMTIME stUtc{};
  SYSTEMTIME stLocal{};
  int64_t llUtcMs = 0;
  int64_t llLocalMs = 0;
  TIME_ZONE_INFORMATION tz{};
  if (GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID ||
      !MicrosecondsToSystemTime(utc, &stUtc) ||
      !SystemTimeToTzSpecificLocalTime(&tz, &stUtc, &stLocal) ||
      !SystemTimeToMicroseconds(stUtc, &llUtcMs) ||
      !SystemTimeToMicroseconds(stLocal, &llLocalMs)) {
    return false;
  }
  *pllOffsetUs = llLocalMs - llUtcMs;
  // Biases are minutes to add to local time, so the standard offset is their negative. With Bias
  // -60 and StandardBias 0 it is 3600000000; an offset of 7200000000 at that instant means
  // daylight time.
  if (pbDaylight) {
    *pbDaylight = *pllOffsetUs != -static_cast<int64_t>(tz.Bias + tz.StandardBias) * 60000000LL;
  }
  return true;
}

}  // namespace

bool UtcToLocalMicroseconds(int64_t utc, int64_t* plocal) {
  int64_t llOffset = 0;
  if (!ZoneOffset(utc, &llOffset, nullptr)) {
    return false;
  }
  *plocal = utc + llOffset;
  return true;
}

bool LocalToUtcMicroseconds(int64_t local, int64_t* putc) {
  SYSTEMTIME stLocal{};
  SYSTEMTIME stUtc{};
  int64_t llLocalMs = 0;
  int64_t llUtcMs = 0;
  // The fields stop at milliseconds, so just their difference is added to the full value, which
  // keeps its microseconds.
  if (!MicrosecondsToSystemTime(local, &stLocal) ||
      !TzSpecificLocalTimeToSystemTime(nullptr, &stLocal, &stUtc) ||
      !SystemTimeToMicroseconds(stLocal, &llLocalMs) ||
      !SystemTimeToMicroseconds(stUtc, &llUtcMs)) {
    return false;
  }
  *putc = local + (llUtcMs - llLocalMs);
  return true;
}

bool LocalTm(int64_t seconds, struct tm* ptm) {
  const int64_t utc = seconds * 1000000 + kUnixEpochUs;
  int64_t llOffset = 0;
  bool bDaylight = false;
  // Splitting the shifted seconds as GMT yields local fields; gmtime_r knows nothing of the shift,
  // so daylight flag and offset are filled in afterwards.
  if (!ZoneOffset(utc, &llOffset, &bDaylight) || !GmtTm(seconds + llOffset / 1000000, ptm)) {
    return false;
  }
  ptm->tm_isdst = bDaylight ? 1 : 0;
  ptm->tm_gmtoff = static_cast<long>(llOffset / 1000000);
  ptm->tm_zone = "";
  return true;
}

bool GmtTm(int64_t seconds, struct tm* ptm) {
  const time_t t = static_cast<time_t>(seconds);
  return gmtime_r(&t, ptm) != nullptr;
}

bool MakeLocalTime(struct tm* ptm, int64_t* pseconds) {
  // timegm normalises the fields (30 February is 1 March) as a wall-clock reading.
  struct tm fields = *ptm;
  // The caller's daylight flag is not used; LocalTm works out the real one below.
  fields.tm_isdst = 0;
  // -1 is also the valid second 23:59:59 on 31 December 1969, so errno decides and must be cleared
  // first.
  errno = 0;
  const time_t wall = timegm(&fields);
  if (wall == static_cast<time_t>(-1) && errno != 0) {
    return false;
  }
  int64_t utc = 0;
  if (!LocalToUtcMicroseconds(static_cast<int64_t>(wall) * 1000000 + kUnixEpochUs, &utc)) {
    return false;
  }
  const int64_t seconds = FloorDiv(utc - kUnixEpochUs, 1000000);
  if (!LocalTm(seconds, &fields)) {
    return false;
  }
  *ptm = fields;
  *pseconds = seconds;
  return true;
}

}  // namespace Jvx::civil
