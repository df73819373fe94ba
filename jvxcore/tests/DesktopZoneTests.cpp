// Every local conversion of the library follows the desktop's zone (the stand-in's "timeZone"
// setting), whatever the process's TZ says.

#include <gtest/gtest.h>
#include <unzip.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <win/prefix.h>
#include <win/timezone.h>

#include "jvxkit/JvxLogFile.h"
#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxTime.h"
#include "jvxkit/JvxZip.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"
#include "win/utf.h"

using Jvx::CTime;
using Jvx::Time;

namespace {

// A TZ that no desktop zone of the cases shares: five hours west, no daylight time.
constexpr const char* kProcessZone = "XST+5";

class ScopedTz {
 public:
  explicit ScopedTz(const char* szZone) {
    if (const char* old = std::getenv("TZ")) {
      m_old = old;
    }
    setenv("TZ", szZone, 1);
    tzset();
  }
  ~ScopedTz() {
    if (m_old) {
      setenv("TZ", m_old->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> m_old;
};

class DesktopZoneTest : public jvxtest::PrefixTest {
 protected:
  void UseZone(const char* szZone) { ASSERT_TRUE(jvxwin::SetSettingString("timeZone", szZone)); }
  ScopedTz m_tz{kProcessZone};
};

struct ZoneCase {
  std::string name;
  const char* zone;
  int64_t utcSeconds;
  // The local wall clock the zone's rules give.
  int year, month, day, hour, minute;
  int offsetMinutes;
  bool daylight;
  bool unique;  // false: the local reading falls in the hour repeated when daylight time ends
};

std::ostream& operator<<(std::ostream& os, const ZoneCase& c) {
  return os << c.name << " (" << c.zone << ", " << c.utcSeconds << ")";
}

const ZoneCase kZoneCases[] = {
    {"TokyoNextDay", "Tokyo Standard Time", 1705350600, 2024, 1, 16, 5, 30, 540, false, true},
    {"EuropeBeforeSpring", "W. Europe Standard Time", 1711845000, 2024, 3, 31, 1, 30, 60, false,
     true},
    {"EuropeAfterSpring", "W. Europe Standard Time", 1711848600, 2024, 3, 31, 3, 30, 120, true,
     true},
    {"EuropeBeforeAutumn", "W. Europe Standard Time", 1729989000, 2024, 10, 27, 2, 30, 120, true,
     true},
    {"EuropeAfterAutumn", "W. Europe Standard Time", 1729992600, 2024, 10, 27, 2, 30, 60, false,
     false},
};

SYSTEMTIME StandInLocal(int64_t utcSeconds) {
  SYSTEMTIME utc{};
  const uint64_t ticks = static_cast<uint64_t>(utcSeconds + 11644473600LL) * 10000000u;
  const FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  EXPECT_TRUE(FileTimeToSystemTime(&ft, &utc));
  SYSTEMTIME local{};
  EXPECT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  return local;
}

class DesktopZoneCaseTest : public DesktopZoneTest,
                            public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(DesktopZoneCaseTest, LibraryAndStandInGiveTheSameLocalFields) {
  const ZoneCase& c = GetParam();
  UseZone(c.zone);
  const SYSTEMTIME st = StandInLocal(c.utcSeconds);
  EXPECT_EQ(st.wYear, c.year);
  EXPECT_EQ(st.wMonth, c.month);
  EXPECT_EQ(st.wDay, c.day);
  EXPECT_EQ(st.wHour, c.hour);
  EXPECT_EQ(st.wMinute, c.minute);

  const Time t = Time::FromTimeT(c.utcSeconds);
  Time::Exploded e{};
  t.LocalExplode(&e);
  EXPECT_EQ(e.year, st.wYear);
  EXPECT_EQ(e.month, st.wMonth);
  EXPECT_EQ(e.day_of_week, st.wDayOfWeek);
  EXPECT_EQ(e.day_of_month, st.wDay);
  EXPECT_EQ(e.hour, st.wHour);
  EXPECT_EQ(e.minute, st.wMinute);
  EXPECT_EQ(e.second, st.wSecond);

  const CTime ct(c.utcSeconds);
  EXPECT_EQ(ct.GetYear(), st.wYear);
  EXPECT_EQ(ct.GetMonth(), st.wMonth);
  EXPECT_EQ(ct.GetDay(), st.wDay);
  EXPECT_EQ(ct.GetHour(), st.wHour);
  EXPECT_EQ(ct.GetMinute(), st.wMinute);
  EXPECT_EQ(ct.GetDayOfWeek(), st.wDayOfWeek + 1);
  struct tm local {};
  ct.GetLocalTm(local);
  EXPECT_EQ(local.tm_gmtoff, c.offsetMinutes * 60L);
  EXPECT_EQ(local.tm_isdst, c.daylight ? 1 : 0);
  struct tm local2 {};
  ASSERT_TRUE(ct.GetlocalTm2(local2));
  EXPECT_EQ(local2.tm_hour, st.wHour);
  EXPECT_EQ(local2.tm_mday, st.wDay);
  SYSTEMTIME asLocal{};
  ct.GetAsLocalTime(asLocal);
  EXPECT_EQ(asLocal.wHour, st.wHour);
  char szText[16];
  ASSERT_EQ(ct.Format(szText, sizeof(szText), "%d %H:%M"), 8u);
  char szExpected[16];
  std::snprintf(szExpected, sizeof(szExpected), "%02d %02d:%02d", c.day, c.hour, c.minute);
  EXPECT_STREQ(szText, szExpected);

  // Back from the local fields; a repeated hour reads as its first (daylight) pass.
  const int64_t back = c.unique ? c.utcSeconds : c.utcSeconds - 3600;
  EXPECT_EQ(Time::FromLocalExploded(e), Time::FromTimeT(back));
  EXPECT_EQ(CTime(c.year, c.month, c.day, c.hour, c.minute, 0, -1, 1).GetTime(), back);

  // The start of the local day, in the zone's rules of that day.
  Time::Exploded midnight{};
  const Time start = t.LocalMidnight();
  start.LocalExplode(&midnight);
  EXPECT_LE(start, t);
  EXPECT_EQ(midnight.day_of_month, c.day);
  EXPECT_EQ(midnight.hour, 0);
  EXPECT_EQ(midnight.minute, 0);
}

INSTANTIATE_TEST_SUITE_P(Zones,
                         DesktopZoneCaseTest,
                         ::testing::ValuesIn(kZoneCases),
                         jvxtest::CaseName());

// The zone offset now, from the stand-in's local and universal clocks.
int StandInOffsetNow() {
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  SYSTEMTIME local{};
  EXPECT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  FILETIME ftUtc{};
  FILETIME ftLocal{};
  EXPECT_TRUE(SystemTimeToFileTime(&utc, &ftUtc));
  EXPECT_TRUE(SystemTimeToFileTime(&local, &ftLocal));
  const auto ticks = [](const FILETIME& ft) {
    return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) |
                                ft.dwLowDateTime);
  };
  return static_cast<int>((ticks(ftLocal) - ticks(ftUtc)) / 600000000LL);
}

std::vector<std::string> g_lines;
bool CaptureZoneLog(int, const char*, int, size_t, const std::string& text) {
  g_lines.push_back(text);
  return true;
}

class DesktopZoneNowTest : public DesktopZoneTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(DesktopZoneNowTest, OffsetLogLineAndDailyFileNameFollowTheDesktop) {
  UseZone(GetParam());
  EXPECT_EQ(Jvx::GetTimeZoneOffsetMinutes(), StandInOffsetNow());

  logging::SetLogItems(false, false, true, false);
  logging::SetMinLogLevel(0);
  logging::SetLogDestination(logging::LOG_NONE);
  logging::SetLogMessageHandler(&CaptureZoneLog);
  // A minute may turn between the clock reading and the line: read again until it does not.
  bool bCompared = false;
  for (int attempt = 0; attempt < 3 && !bCompared; ++attempt) {
    g_lines.clear();
    SYSTEMTIME before{};
    GetLocalTime(&before);
    // A thread of its own: a thread keeps the zone's offset for the second it last looked.
    std::thread([] { logging::LogMessage("zone.cc", 1).stream() << "x"; }).join();
    SYSTEMTIME after{};
    GetLocalTime(&after);
    if (before.wMinute != after.wMinute || g_lines.size() != 1) {
      continue;
    }
    char szPrefix[40];
    std::snprintf(szPrefix, sizeof(szPrefix), "[%02u-%02u/%02u:%02u:", before.wMonth, before.wDay,
                  before.wHour, before.wMinute);
    EXPECT_EQ(g_lines[0].substr(0, 13), szPrefix);
    bCompared = true;
  }
  logging::SetLogMessageHandler(nullptr);
  logging::SetLogItems(true, true, true, false);
  EXPECT_TRUE(bCompared);

  jvxtest::TempDir dir("zonelog");
  logging::klog_file_props_s f;
  f.encrypt_policy = logging::LOG_PLAIN_TEXT;
  f.suffix_policy = logging::LOG_SUFFIX_DAILY;
  const std::u16string strDir = jvxwin::Utf8ToUtf16(dir.str());
  f.InitLogFileName(strDir.c_str(), u"app", 3, 0);
  const auto name = [](const SYSTEMTIME& st) {
    char szName[48];
    std::snprintf(szName, sizeof(szName), "app_%04u%02u%02u_0.log", st.wYear, st.wMonth, st.wDay);
    return std::string(szName);
  };
  SYSTEMTIME before{};
  GetLocalTime(&before);
  Jvx::CStringW path;
  ASSERT_TRUE(f.BuildLogFileName(path));
  SYSTEMTIME after{};
  GetLocalTime(&after);
  const std::string strPath = jvxwin::Utf16ToUtf8(jvxwin::View(path.c_str()));
  const std::string strName = strPath.substr(strPath.find_last_of("\\/") + 1);
  // Only a midnight between the two readings lets the name carry the later date.
  EXPECT_TRUE(strName == name(before) || strName == name(after)) << strName;
}

TEST_P(DesktopZoneNowTest, ZipEntriesCarryTheDesktopsLocalTime) {
  UseZone(GetParam());
  jvxtest::TempDir dir("zonezip");
  bool bCompared = false;
  for (int attempt = 0; attempt < 3 && !bCompared; ++attempt) {
    const std::string strZip = dir.str() + "/entry" + std::to_string(attempt) + ".zip";
    SYSTEMTIME before{};
    GetLocalTime(&before);
    ASSERT_TRUE(Jvx::zip::ZipBuffers({{u"a.txt", "zone"}}, jvxwin::Utf8ToUtf16(strZip)));
    SYSTEMTIME after{};
    GetLocalTime(&after);
    // A minute may turn between the readings, or a day just before them: zip again until not.
    const auto secondOfDay = [](int h, int m, int sec) { return (h * 60 + m) * 60 + sec; };
    const int first = secondOfDay(before.wHour, before.wMinute, before.wSecond);
    const int last = secondOfDay(after.wHour, after.wMinute, after.wSecond);
    if (before.wMinute != after.wMinute || first < 2) {
      continue;
    }
    unzFile uf = unzOpen64(strZip.c_str());
    ASSERT_NE(uf, nullptr);
    ASSERT_EQ(unzGoToFirstFile(uf), UNZ_OK);
    unz_file_info64 info{};
    ASSERT_EQ(unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    unzClose(uf);
    // The entry's time is a wall-clock reading of the desktop's zone, not of the process's TZ.
    // A DOS time keeps even seconds, and the whole-second clock the zip reads may be a moment
    // behind the one the readings take: the entry may be up to 2 s before the first reading.
    const tm_unz& t = info.tmu_date;
    EXPECT_EQ(static_cast<int>(t.tm_year), before.wYear);
    EXPECT_EQ(static_cast<int>(t.tm_mon) + 1, before.wMonth);
    EXPECT_EQ(static_cast<int>(t.tm_mday), before.wDay);
    const int entry = secondOfDay(static_cast<int>(t.tm_hour), static_cast<int>(t.tm_min),
                                  static_cast<int>(t.tm_sec));
    EXPECT_GE(entry, first - 2);
    EXPECT_LE(entry, last);
    bCompared = true;
  }
  EXPECT_TRUE(bCompared);
}

INSTANTIATE_TEST_SUITE_P(Zones,
                         DesktopZoneNowTest,
                         ::testing::Values("Tokyo Standard Time", "W. Europe Standard Time"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'T' ? "Tokyo" : "WEurope");
                         });

}  // namespace
