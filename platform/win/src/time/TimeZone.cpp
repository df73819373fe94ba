// Clocks and the time-zone table. Calendar arithmetic is done on minutes since 1601-01-01.

#include <win/timezone.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <string>

#include <win/prefix.h>
#include <win/utf.h>

namespace {

// A yearly change given as the n-th weekday of a month: {3, 2, 0, 2} is the second Sunday of March
// at 02:00.
struct CRule {
  WORD month;  // 0: no daylight time
  WORD week;   // 1-4, 5 = last
  // 0 is Sunday, as in SYSTEMTIME.
  WORD dayOfWeek;
  WORD hour;
};

struct CZone {
  const char* szId;
  const char* szStandard;
  const char* szDaylight;
  // Minutes to add to local standard time to get UTC, so zones west of Greenwich are positive: 300
  // for Eastern, -60 for W. Europe.
  LONG bias;
  CRule standard;  // back to standard time (given in daylight time)
  CRule daylight;  // start of daylight time (given in standard time)
};

constexpr CRule kNone{0, 0, 0, 0};
constexpr CRule kUsStandard{11, 1, 0, 2};
constexpr CRule kUsDaylight{3, 2, 0, 2};

// The position in this table is the index EnumDynamicTimeZoneInformation takes, and szId is what
// the timeZone setting must match. The two rule hours are on different clocks: W. Europe's 3 in
// daylight time and 2 in standard time are both 01:00 UTC.
const CZone kZones[] = {
    {"UTC", "Coordinated Universal Time", "Coordinated Universal Time", 0, kNone, kNone},
    {"GMT Standard Time", "GMT Standard Time", "GMT Daylight Time", 0, {10, 5, 0, 2}, {3, 5, 0, 1}},
    {"W. Europe Standard Time",
     "W. Europe Standard Time",
     "W. Europe Daylight Time",
     -60,
     {10, 5, 0, 3},
     {3, 5, 0, 2}},
    {"Central Europe Standard Time",
     "Central Europe Standard Time",
     "Central Europe Daylight Time",
     -60,
     {10, 5, 0, 3},
     {3, 5, 0, 2}},
    {"Eastern Standard Time", "Eastern Standard Time", "Eastern Daylight Time", 300, kUsStandard,
     kUsDaylight},
    {"Central Standard Time", "Central Standard Time", "Central Daylight Time", 360, kUsStandard,
     kUsDaylight},
    {"Pacific Standard Time", "Pacific Standard Time", "Pacific Daylight Time", 480, kUsStandard,
     kUsDaylight},
    {"China Standard Time", "China Standard Time", "China Daylight Time", -480, kNone, kNone},
    {"Tokyo Standard Time", "Tokyo Standard Time", "Tokyo Daylight Time", -540, kNone, kNone},
    {"India Standard Time", "India Standard Time", "India Daylight Time", -330, kNone, kNone},
    {"AUS Eastern Standard Time",
     "AUS Eastern Standard Time",
     "AUS Eastern Daylight Time",
     -600,
     {4, 1, 0, 3},
     {10, 1, 0, 2}},
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: April
  // gives 155 / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. 1970-01-01 gives 4 * 146097 + 135080 = 719468, which the
  // last term brings to day 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same eras and March-based years.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term keeps the era's final day,
  // 146096, in year 399 instead of spilling into year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  // January and February were counted with the previous year, so the civil year is one higher.
  y += m <= 2;
}

bool IsLeap(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12; Valid tests it before it calls here.
unsigned DaysIn(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// The upper year keeps the tick count within a signed 64-bit number. wDayOfWeek is not looked at,
// so a wrong weekday does not make a time invalid.
bool Valid(const SYSTEMTIME& st) {
  return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 &&
         st.wDay >= 1 && st.wDay <= DaysIn(st.wYear, st.wMonth) && st.wHour < 24 &&
         st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

// A tick is 100 nanoseconds, the unit of FILETIME.
constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kDaysTo1970 = 134774;  // 1601-01-01 to 1970-01-01

int64_t ToTicks(const SYSTEMTIME& st) {
  const int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kDaysTo1970;
  const int64_t ms =
      ((days * 24 + st.wHour) * 60 + st.wMinute) * 60000 + st.wSecond * 1000 + st.wMilliseconds;
  return ms * kTicksPerMs;
}

SYSTEMTIME FromTicks(int64_t ticks) {
  // SYSTEMTIME has no field finer than a millisecond, so the remaining ticks are dropped.
  int64_t ms = ticks / kTicksPerMs;
  const int64_t days = ms / 86400000;
  ms -= days * 86400000;
  int64_t y;
  unsigned m;
  unsigned d;
  CivilFromDays(days - kDaysTo1970, y, m, d);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(ms / 3600000);
  st.wMinute = static_cast<WORD>(ms / 60000 % 60);
  st.wSecond = static_cast<WORD>(ms / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(ms % 1000);
  return st;
}

int64_t NowTicks() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // The system clock counts from 1970; ten ticks per microsecond plus the days from 1601 give
  // FILETIME's scale.
  return std::chrono::duration_cast<std::chrono::microseconds>(since).count() * 10 +
         kDaysTo1970 * 86400LL * 10000000LL;
}

// The moment a rule falls on in a year, as a local wall-clock tick count.
int64_t RuleTicks(const SYSTEMTIME& rule, unsigned year) {
  const int64_t first = DaysFromCivil(year, rule.wMonth, 1);
  // The second modulo step keeps the weekday within 0 to 6 for years before 1970, where first is
  // negative.
  const int64_t firstDow = ((first % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
  // Finds the first matching weekday, then adds whole weeks. For the second Sunday of March 2024,
  // the 1st is a Friday (5), so day is 1 + 2 + 7 = 10.
  int64_t day = 1 + (rule.wDayOfWeek - firstDow + 7) % 7 + (rule.wDay - 1) * 7;
  // For the last Sunday of October 2024 the sum is 1 + 5 + 28 = 34, which one step back turns into
  // the 27th.
  while (day > DaysIn(year, rule.wMonth)) {
    day -= 7;  // week 5: the last such day
  }
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = rule.wMonth;
  st.wDay = static_cast<WORD>(day);
  st.wHour = rule.wHour;
  st.wMinute = rule.wMinute;
  return ToTicks(st);
}

bool HasDaylight(const TIME_ZONE_INFORMATION& tz) {
  return tz.DaylightDate.wMonth != 0 && tz.StandardDate.wMonth != 0;
}

constexpr int64_t kTicksPerMinute = 60LL * 10000000LL;

// Whether daylight time is in force at a UTC moment.
bool DaylightAtUtc(const TIME_ZONE_INFORMATION& tz, int64_t utc) {
  if (!HasDaylight(tz)) {
    return false;
  }
  const unsigned year = FromTicks(utc).wYear;
  // The start is given in standard time, so the standard offset converts it: Eastern's 02:00 plus
  // 300 minutes is 07:00 UTC.
  const int64_t start =
      RuleTicks(tz.DaylightDate, year) + (tz.Bias + tz.StandardBias) * kTicksPerMinute;
  // The end is given in daylight time and needs the daylight offset: Eastern's 02:00 plus 240
  // minutes is 06:00 UTC.
  const int64_t end =
      RuleTicks(tz.StandardDate, year) + (tz.Bias + tz.DaylightBias) * kTicksPerMinute;
  // South of the equator daylight time runs over the new year, so start (October) lies after end
  // (April), and the moments outside the gap between them count.
  return start < end ? (utc >= start && utc < end) : (utc >= start || utc < end);
}

bool DaylightAtLocal(const TIME_ZONE_INFORMATION& tz, int64_t local) {
  if (!HasDaylight(tz)) {
    return false;
  }
  const unsigned year = FromTicks(local).wYear;
  const int64_t start = RuleTicks(tz.DaylightDate, year);  // standard wall clock
  const int64_t end = RuleTicks(tz.StandardDate, year);    // daylight wall clock
  // Wall clocks are compared directly, without an offset. The hour that occurs twice in autumn
  // counts as daylight time: 01:30 on Eastern's changeover day is before the end at 02:00.
  return start < end ? (local >= start && local < end) : (local >= start || local < end);
}

void CopyName(WCHAR* dst, size_t cap, const char* src) {
  const std::u16string w = jvxwin::Utf8ToUtf16(src);
  // cap counts the terminator, so at most cap - 1 characters are copied and a longer name is cut.
  const size_t n = std::min(w.size(), cap - 1);
  std::memcpy(dst, w.data(), n * sizeof(char16_t));
  dst[n] = u'\0';
}

// Windows' form for a yearly rule: the year stays 0 and wDay holds the week, not a day of the
// month. RuleTicks reads it back that way.
SYSTEMTIME RuleTime(const CRule& r) {
  SYSTEMTIME st{};
  st.wMonth = r.month;
  st.wDay = r.week;
  st.wDayOfWeek = r.dayOfWeek;
  st.wHour = r.hour;
  return st;
}

void Fill(const CZone& z, DYNAMIC_TIME_ZONE_INFORMATION& out) {
  // Zeroing the whole structure also clears the rest of the name buffers and the fields not set
  // below.
  out = DYNAMIC_TIME_ZONE_INFORMATION{};
  out.Bias = z.bias;
  CopyName(out.StandardName, 32, z.szStandard);
  CopyName(out.DaylightName, 32, z.szDaylight);
  CopyName(out.TimeZoneKeyName, 128, z.szId);
  out.StandardDate = RuleTime(z.standard);
  out.DaylightDate = RuleTime(z.daylight);
  out.StandardBias = 0;
  // Relative to Bias, not a full offset: Eastern in summer is 300 - 60 = 240 minutes.
  out.DaylightBias = z.daylight.month ? -60 : 0;
}

const CZone* CurrentZone() {
  const std::string id = jvxwin::SettingString("timeZone", "UTC");
  for (const CZone& z : kZones) {
    // The match is exact, including case.
    if (id == z.szId) {
      return &z;
    }
  }
  // An unknown id does not turn into UTC here; the callers see null and report a failure.
  return nullptr;
}

TIME_ZONE_INFORMATION Plain(const DYNAMIC_TIME_ZONE_INFORMATION& d) {
  TIME_ZONE_INFORMATION tz{};
  std::memcpy(&tz, &d, sizeof tz);  // the leading fields are the same
  return tz;
}

bool CurrentInfo(TIME_ZONE_INFORMATION& tz) {
  const CZone* z = CurrentZone();
  if (!z) {
    return false;
  }
  DYNAMIC_TIME_ZONE_INFORMATION d;
  Fill(*z, d);
  tz = Plain(d);
  return true;
}

}  // namespace

extern "C" {

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  if (lpSystemTime) {
    *lpSystemTime = FromTicks(NowTicks());
  }
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) {
    return;
  }
  const SYSTEMTIME utc = FromTicks(NowTicks());
  // A null zone stands for the configured one. If the setting names no known zone, the caller gets
  // UTC, since this function cannot report an error.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, lpSystemTime)) {
    *lpSystemTime = utc;
  }
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
  if (lpSystemTimeAsFileTime) {
    // The clock is read once, so both halves belong to the same moment.
    const uint64_t t = static_cast<uint64_t>(NowTicks());
    lpSystemTimeAsFileTime->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
    lpSystemTimeAsFileTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
  }
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  if (!lpSystemTime || !lpFileTime || !Valid(*lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t t = static_cast<uint64_t>(ToTicks(*lpSystemTime));
  lpFileTime->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
  lpFileTime->dwHighDateTime = static_cast<DWORD>(t >> 32);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  // With the top bit set the value would be negative as a signed tick count, so it is refused.
  if (!lpFileTime || !lpSystemTime || (lpFileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(lpFileTime->dwHighDateTime) << 32) |
                                         lpFileTime->dwLowDateTime);
  *lpSystemTime = FromTicks(t);
  return TRUE;
}

ULONGLONG WINAPI GetTickCount64() {
  timespec ts{};
  // The monotonic clock does not jump when the system time is set, so differences between two
  // calls stay meaningful.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

DWORD WINAPI GetTickCount() {
  // Keeps the low 32 bits, so the count starts again from 0 about every 49.7 days.
  return static_cast<DWORD>(GetTickCount64());
}

DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) {
  TIME_ZONE_INFORMATION tz{};
  if (!lpTimeZoneInformation || !CurrentInfo(tz)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  *lpTimeZoneInformation = tz;
  // TIME_ZONE_ID_UNKNOWN is a success here: the zone is filled in but has no daylight time.
  if (!HasDaylight(tz)) {
    return TIME_ZONE_ID_UNKNOWN;
  }
  return DaylightAtUtc(tz, NowTicks()) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

DWORD WINAPI GetDynamicTimeZoneInformation(PDYNAMIC_TIME_ZONE_INFORMATION pTimeZoneInformation) {
  const CZone* z = CurrentZone();
  if (!pTimeZoneInformation || !z) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  // Filled before the daylight check, so the caller has the zone's data whichever of the ids below
  // is returned.
  Fill(*z, *pTimeZoneInformation);
  const TIME_ZONE_INFORMATION tz = Plain(*pTimeZoneInformation);
  if (!HasDaylight(tz)) {
    return TIME_ZONE_ID_UNKNOWN;
  }
  return DaylightAtUtc(tz, NowTicks()) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// The result is the error code itself, and the last error is not set. Callers count dwIndex up
// from 0 until ERROR_NO_MORE_ITEMS.
DWORD WINAPI EnumDynamicTimeZoneInformation(DWORD dwIndex, PDYNAMIC_TIME_ZONE_INFORMATION lpTZI) {
  if (!lpTZI) {
    return ERROR_INVALID_PARAMETER;
  }
  if (dwIndex >= sizeof kZones / sizeof kZones[0]) {
    return ERROR_NO_MORE_ITEMS;
  }
  Fill(kZones[dwIndex], *lpTZI);
  return ERROR_SUCCESS;
}

BOOL WINAPI SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                            const SYSTEMTIME* lpUniversalTime,
                                            LPSYSTEMTIME lpLocalTime) {
  TIME_ZONE_INFORMATION tz{};
  if (lpTimeZoneInformation) {
    tz = *lpTimeZoneInformation;
  } else if (!CurrentInfo(tz)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lpUniversalTime || !lpLocalTime || !Valid(*lpUniversalTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The input is read completely before the output is written, so both pointers may name the same
  // structure.
  const int64_t utc = ToTicks(*lpUniversalTime);
  // Local time is UTC minus the bias: in an Eastern summer 16:00 UTC less 240 minutes is 12:00.
  const LONG bias = tz.Bias + (DaylightAtUtc(tz, utc) ? tz.DaylightBias : tz.StandardBias);
  *lpLocalTime = FromTicks(utc - bias * kTicksPerMinute);
  return TRUE;
}

BOOL WINAPI TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                            const SYSTEMTIME* lpLocalTime,
                                            LPSYSTEMTIME lpUniversalTime) {
  TIME_ZONE_INFORMATION tz{};
  if (lpTimeZoneInformation) {
    tz = *lpTimeZoneInformation;
  } else if (!CurrentInfo(tz)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!lpLocalTime || !lpUniversalTime || !Valid(*lpLocalTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t local = ToTicks(*lpLocalTime);
  // The reverse adds the bias, but daylight time has to be judged from the wall clock because UTC
  // is not known yet. In a W. Europe winter 12:00 plus -60 minutes is 11:00 UTC.
  const LONG bias = tz.Bias + (DaylightAtLocal(tz, local) ? tz.DaylightBias : tz.StandardBias);
  *lpUniversalTime = FromTicks(local + bias * kTicksPerMinute);
  return TRUE;
}

}  // extern "C"
