// OLE dates: days since 1899-12-30 with the time of day as the fraction. Before that day the
// fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00), so the integer part
// and the fraction are taken apart by sign.

#include <win/oleauto.h>

#include <cmath>

namespace {

constexpr double kMinDate = -657434.0;           // 0100-01-01
constexpr double kMaxDate = 2958465.999988426;   // 9999-12-31 23:59:59
constexpr int64_t kEpochDays = -25569 + 719468;  // 1899-12-30 in days from 0000-03-01

// Days from 0000-03-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe);
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

extern "C" {

INT WINAPI SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime) {
  if (!lpSystemTime || !pvtime) {
    return FALSE;
  }
  const SYSTEMTIME& st = *lpSystemTime;
  if (st.wYear < 100 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59) {
    return FALSE;
  }
  // Milliseconds are not carried: OLE dates hold whole seconds.
  const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kEpochDays;
  const double frac = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / 86400.0;
  *pvtime = days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
  return TRUE;
}

INT WINAPI VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime || !(vtime >= kMinDate && vtime <= kMaxDate + 0.5 / 86400.0)) {
    return FALSE;
  }
  double whole = std::trunc(vtime);
  int64_t days = static_cast<int64_t>(whole);
  int64_t secs = std::llround(std::fabs(vtime - whole) * 86400.0);
  if (secs >= 86400) {
    secs -= 86400;
    ++days;  // rounding reached the next calendar day, whatever the sign
  }
  int64_t y;
  unsigned m, d;
  const int64_t civil = days + kEpochDays;
  CivilFromDays(civil, y, m, d);
  if (y > 9999) {
    return FALSE;
  }
  SYSTEMTIME& st = *lpSystemTime;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // 0000-03-01 was a Wednesday.
  st.wDayOfWeek = static_cast<WORD>(((civil % 7) + 7 + 3) % 7);
  st.wHour = static_cast<WORD>(secs / 3600);
  st.wMinute = static_cast<WORD>((secs / 60) % 60);
  st.wSecond = static_cast<WORD>(secs % 60);
  st.wMilliseconds = 0;
  return TRUE;
}

}  // extern "C"
