#pragma once
// Time stamps of appointments: OLE dates in UTC or in a zone's local time to seconds since
// 1970-01-01 00:00 UTC, and whether a local time falls in a zone's daylight time.

#include <win/oleauto.h>
#include <win/timezone.h>
#include <win/types.h>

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

}  // namespace calbridge
