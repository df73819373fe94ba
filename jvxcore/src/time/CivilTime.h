#pragma once
// Calendar arithmetic on microseconds since 1601-01-01, with the rules of the Windows
// FILETIME/SYSTEMTIME conversions: values before 1601 and fields out of range are refused.

#include <win/types.h>

#include <cstdint>
#include <ctime>

namespace Jvx::civil {

constexpr int64_t kUnixEpochUs = 11644473600000000LL;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int64_t* py, unsigned* pm, unsigned* pd);

// Splits into the eight fields; false for a negative value or a year past 30827.
bool MicrosecondsToSystemTime(int64_t us, SYSTEMTIME* pst);
// False unless the year is 1601 to 30827 and every other field (day of week aside) is in range.
bool SystemTimeToMicroseconds(const SYSTEMTIME& st, int64_t* pus);

// The desktop zone's wall clock for a UTC value, and back (the zone's rules at that instant);
// false when the desktop names no known zone or the value is out of range.
bool UtcToLocalMicroseconds(int64_t utc, int64_t* plocal);
bool LocalToUtcMicroseconds(int64_t local, int64_t* putc);

// The local (desktop zone) or GMT fields of seconds since 1970; false when the conversion fails.
bool LocalTm(int64_t seconds, struct tm* ptm);
bool GmtTm(int64_t seconds, struct tm* ptm);
// mktime on the desktop's zone: the fields read as local wall clock, normalised in place.
bool MakeLocalTime(struct tm* ptm, int64_t* pseconds);

}  // namespace Jvx::civil
