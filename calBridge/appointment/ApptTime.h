#pragma once
// Time stamps of appointments: OLE dates in UTC or in a zone's local time to seconds since
// 1970-01-01 00:00 UTC, and whether a local time falls in a zone's daylight time.

#include <win/oleauto.h>
#include <win/timezone.h>
#include <win/types.h>

#include <cmath>
#include <cstdint>

#include "jvxkit/JvxString.h"

namespace calbridge {

int64_t SystemTimeToTimeStamp(const SYSTEMTIME& st);
int64_t VariantTimeToTimeStamp(DATE dtUtc);
int64_t GetCurrentTimeStamp();
bool IsDaylightTime(DATE dtLocal, const TIME_ZONE_INFORMATION& tzi);
DATE LocalVariantTimeToUtc(DATE dtLocal, const TIME_ZONE_INFORMATION& tzi);
Jvx::CStringT<char16_t> Int64ToDecimalString(int64_t n);

// The distance from 1601-01-01 to 1899-12-30 in days: a time of day that the mail client gives
// on the earlier date comes back to a plain time by adding it.
inline constexpr double kDays1601To1899 = 109205.0;
// Before 1899-12-30 a DATE counts its time of day away from zero (-109205.4375 is 1601-01-01
// 10:30), so the day count alone leaves -0.4375, which added to a date would go back in time:
// the time of day is the fraction's size.
inline DATE TimeOfDay(DATE dt) {
  return dt < 0 ? std::fabs(dt + kDays1601To1899) : dt;
}

}  // namespace calbridge
