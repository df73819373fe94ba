/*
 * Checks time zone conversion in both directions, the current zone setting and the conversion
 * between SYSTEMTIME and FILETIME. At builds a time from its fields, Text turns one back into a
 * comparable string, and Zone looks a zone's rules up by key name. The conversion tests run tables
 * of instants on both sides of daylight changes through those helpers. The setting test writes the
 * zone name first and then asks the system calls, which must pick up the new value without a
 * restart.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "jvxtest/TempDir.h"
#include "win/prefix.h"
#include "win/timezone.h"
#include "win/utf.h"

namespace {

// Seconds, milliseconds and the day of the week stay zero; a test that needs them sets them
// afterwards.
SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h, WORD mi) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  return st;
}

std::string Text(const SYSTEMTIME& st) {
  char buf[32];
  // Five 16-bit fields of at most five digits and four separators make 29 characters and a null,
  // so 32 bytes are enough even for nonsense values. Seconds are left out and need checks of their
  // own.
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute);
  return buf;
}

// Walks the enumeration by index until the key name matches. When the list ends first, the test is
// marked as failed and an all-zero zone comes back, so the caller goes on with no offset instead
// of looping for ever.
TIME_ZONE_INFORMATION Zone(const char* id) {
  for (DWORD i = 0;; ++i) {
    DYNAMIC_TIME_ZONE_INFORMATION d{};
    if (EnumDynamicTimeZoneInformation(i, &d) != ERROR_SUCCESS) {
      ADD_FAILURE() << "no zone " << id;
      return {};
    }
    if (jvxwin::Utf16ToUtf8(d.TimeZoneKeyName) == id) {
      TIME_ZONE_INFORMATION tz{};
      // Copies just the offsets and change dates, which the conversions need; the names stay
      // empty.
      tz.Bias = d.Bias;
      tz.StandardDate = d.StandardDate;
      tz.StandardBias = d.StandardBias;
      tz.DaylightDate = d.DaylightDate;
      tz.DaylightBias = d.DaylightBias;
      return tz;
    }
  }
}

// The field names fit the UTC-to-local table. The reverse test uses the same struct with the roles
// swapped: utc holds the local input and local the expected UTC text.
struct ZoneCase {
  const char* zone;
  SYSTEMTIME utc;
  const char* local;
};

}  // namespace

// The pairs sit one minute apart around a change. For W. Europe 00:59 UTC plus one hour is 01:59,
// while 01:00 plus two hours is 03:00, so local 02:xx never occurs that day. In October 00:59
// gives 02:59 and 01:00 gives 02:00, so that hour occurs twice.
TEST(TimeZones, UtcToLocalAcrossDaylightChanges) {
  const ZoneCase cases[] = {
      // W. Europe: daylight from the last Sunday of March 01:00 UTC to the last of October.
      {"W. Europe Standard Time", At(2024, 3, 31, 0, 59), "2024-03-31 01:59"},
      {"W. Europe Standard Time", At(2024, 3, 31, 1, 0), "2024-03-31 03:00"},
      {"W. Europe Standard Time", At(2024, 10, 27, 0, 59), "2024-10-27 02:59"},
      {"W. Europe Standard Time", At(2024, 10, 27, 1, 0), "2024-10-27 02:00"},
      {"W. Europe Standard Time", At(2024, 1, 15, 11, 0), "2024-01-15 12:00"},
      // Eastern: second Sunday of March 07:00 UTC to the first Sunday of November 06:00 UTC.
      {"Eastern Standard Time", At(2024, 3, 10, 6, 59), "2024-03-10 01:59"},
      {"Eastern Standard Time", At(2024, 3, 10, 7, 0), "2024-03-10 03:00"},
      {"Eastern Standard Time", At(2024, 11, 3, 5, 59), "2024-11-03 01:59"},
      {"Eastern Standard Time", At(2024, 11, 3, 6, 0), "2024-11-03 01:00"},
      {"Eastern Standard Time", At(2024, 1, 1, 3, 0), "2023-12-31 22:00"},
      // Southern summer, and zones without daylight time.
      {"AUS Eastern Standard Time", At(2024, 1, 15, 12, 0), "2024-01-15 23:00"},
      {"AUS Eastern Standard Time", At(2024, 7, 15, 12, 0), "2024-07-15 22:00"},
      {"India Standard Time", At(2024, 7, 1, 0, 0), "2024-07-01 05:30"},
      {"Tokyo Standard Time", At(2024, 12, 31, 20, 0), "2025-01-01 05:00"},
      {"Pacific Standard Time", At(2024, 7, 1, 12, 0), "2024-07-01 05:00"},
      {"GMT Standard Time", At(2024, 7, 1, 12, 0), "2024-07-01 13:00"},
      {"UTC", At(2024, 7, 1, 12, 0), "2024-07-01 12:00"},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + Text(c.utc));
    const TIME_ZONE_INFORMATION tz = Zone(c.zone);
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&tz, &c.utc, &local));
    EXPECT_EQ(Text(local), c.local);
  }
}

// Inputs keep clear of the skipped and the doubled hour, where a local time has no single answer.
// On 31 March 01:59 is still one hour ahead and gives 00:59, and 03:00 is two hours ahead and
// gives 01:00.
TEST(TimeZones, LocalToUtcAcrossDaylightChanges) {
  const ZoneCase cases[] = {
      {"W. Europe Standard Time", At(2024, 7, 1, 12, 0), "2024-07-01 10:00"},
      {"W. Europe Standard Time", At(2024, 1, 15, 12, 0), "2024-01-15 11:00"},
      {"W. Europe Standard Time", At(2024, 3, 31, 1, 59), "2024-03-31 00:59"},
      {"W. Europe Standard Time", At(2024, 3, 31, 3, 0), "2024-03-31 01:00"},
      {"Eastern Standard Time", At(2024, 7, 1, 12, 0), "2024-07-01 16:00"},
      {"Eastern Standard Time", At(2024, 1, 15, 12, 0), "2024-01-15 17:00"},
      {"Eastern Standard Time", At(2024, 11, 3, 2, 0), "2024-11-03 07:00"},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + Text(c.utc));
    const TIME_ZONE_INFORMATION tz = Zone(c.zone);
    SYSTEMTIME utc{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(&tz, &c.utc, &utc));
    EXPECT_EQ(Text(utc), c.local);
  }
  const TIME_ZONE_INFORMATION tz = Zone("UTC");
  // 30 February does not exist even in a leap year, so the call must fail and not roll over into
  // March.
  SYSTEMTIME bad = At(2024, 2, 30, 0, 0);
  SYSTEMTIME out{};
  EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(&tz, &bad, &out));
}

class CurrentZone : public jvxtest::PrefixTest {};

// With no zone set the bias is 0 and the result is TIME_ZONE_ID_UNKNOWN, the answer for a zone
// without daylight time.
TEST_F(CurrentZone, FollowsTheSetting) {
  TIME_ZONE_INFORMATION tz{};
  EXPECT_EQ(GetTimeZoneInformation(&tz), static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN));
  EXPECT_EQ(tz.Bias, 0);
  ASSERT_TRUE(jvxwin::SetSettingString("timeZone", "India Standard Time"));
  EXPECT_EQ(GetTimeZoneInformation(&tz), static_cast<DWORD>(TIME_ZONE_ID_UNKNOWN));
  // The bias is what is added to local time to get UTC, so a zone 5 hours 30 minutes ahead has -(5
  // * 60 + 30) = -330.
  EXPECT_EQ(tz.Bias, -330);
  ASSERT_TRUE(jvxwin::SetSettingString("timeZone", "Eastern Standard Time"));
  const DWORD id = GetTimeZoneInformation(&tz);
  // Which of the two holds depends on the day the test runs, so both are accepted.
  EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
  EXPECT_EQ(jvxwin::Utf16ToUtf8(tz.StandardName), "Eastern Standard Time");
  const SYSTEMTIME utc = At(2024, 1, 15, 17, 0);
  SYSTEMTIME local{};
  // A null zone means the current one: 17:00 UTC in January minus five hours is 12:00.
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  EXPECT_EQ(Text(local), "2024-01-15 12:00");
  // Storing an unknown name succeeds; the failure shows when the zone is asked for.
  ASSERT_TRUE(jvxwin::SetSettingString("timeZone", "Nowhere Standard Time"));
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_INVALID);
}

// A leap day one millisecond short of 23:59:59 must survive the round trip. At leaves the day of
// the week at 0, so the 4 read back was computed from the date.
TEST(SystemClock, FileTimesAndFields) {
  SYSTEMTIME st = At(2024, 2, 29, 23, 59);
  st.wSecond = 58;
  st.wMilliseconds = 999;
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(Text(back), "2024-02-29 23:59");
  EXPECT_EQ(back.wSecond, 58);
  EXPECT_EQ(back.wMilliseconds, 999);
  EXPECT_EQ(back.wDayOfWeek, 4);  // a Thursday
  const SYSTEMTIME epoch = At(1970, 1, 1, 0, 0);
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
  // FILETIME counts 100-nanosecond steps from 1601. The 134774 days up to 1970 times 864000000000
  // steps a day give this number.
  EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime,
            116444736000000000ull);
  // 2023 is no leap year, so 29 February is refused.
  SYSTEMTIME bad = At(2023, 2, 29, 0, 0);
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
}
