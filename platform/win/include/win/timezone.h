#pragma once
// System time, local time and the time zones of the stand-in desktop. The current zone is the
// prefix setting "timeZone" (a Windows zone id such as "W. Europe Standard Time"; default "UTC");
// the zones come from a small table of Windows zones with their standard and daylight rules.

#include <win/types.h>

#define TIME_ZONE_ID_UNKNOWN 0
#define TIME_ZONE_ID_STANDARD 1
#define TIME_ZONE_ID_DAYLIGHT 2
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes: UTC = local + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;  // month, week of month (5 = last), day of week, hour, in daylight time
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;  // in standard time; wMonth 0: the zone has no daylight time
  LONG DaylightBias;
};
typedef TIME_ZONE_INFORMATION* LPTIME_ZONE_INFORMATION;

struct DYNAMIC_TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
  WCHAR TimeZoneKeyName[128];
  BOOLEAN DynamicDaylightTimeDisabled;
};
typedef DYNAMIC_TIME_ZONE_INFORMATION* PDYNAMIC_TIME_ZONE_INFORMATION;

extern "C" {

JVXWIN_API void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
JVXWIN_API void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
JVXWIN_API void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// FALSE (ERROR_INVALID_PARAMETER) for fields out of range; the day of week is not read.
JVXWIN_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
JVXWIN_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
JVXWIN_API DWORD WINAPI GetTickCount();
JVXWIN_API ULONGLONG WINAPI GetTickCount64();

// TIME_ZONE_ID_UNKNOWN for a zone without daylight time, else whether daylight time is in force
// now; TIME_ZONE_ID_INVALID when the setting names no known zone.
JVXWIN_API DWORD WINAPI GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
JVXWIN_API DWORD WINAPI
GetDynamicTimeZoneInformation(PDYNAMIC_TIME_ZONE_INFORMATION pTimeZoneInformation);
// The zones of the table by index; ERROR_NO_MORE_ITEMS past the end.
JVXWIN_API DWORD WINAPI EnumDynamicTimeZoneInformation(DWORD dwIndex,
                                                       PDYNAMIC_TIME_ZONE_INFORMATION lpTZI);
// A null zone is the current one. Local times in the hour skipped when daylight time starts
// count as daylight time; those repeated when it ends count as daylight time too (the first).
JVXWIN_API BOOL WINAPI
SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                const SYSTEMTIME* lpUniversalTime,
                                LPSYSTEMTIME lpLocalTime);
JVXWIN_API BOOL WINAPI
TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                const SYSTEMTIME* lpLocalTime,
                                LPSYSTEMTIME lpUniversalTime);

}  // extern "C"
