// A series's pattern times: times reported on 1601-01-01 keep the time of day of the zero date
// across a restart, and the end date of a series that ends after a count or never.

#include <win/prefix.h>

#include <cmath>
#include <cstdio>
#include <ostream>

#include "Fixture.h"

namespace mailclient::test {
namespace {

using PatternTimes = MailClientTest;

// The time of day of a pattern time, in minutes, on either reported date.
int64_t PatternMinutes(DATE d) {
  return std::llround(std::fabs(d < 0 ? d + 109205.0 : d) * 24 * 60);
}

TEST_F(PatternTimes, TimesOn1601KeepTheirTimeOfDayAndSurviveARestart) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Early dates");
  ASSERT_EQ(p->put_StartUTC(46204.0 + 14.0 / 24), S_OK);  // 14:00
  ASSERT_EQ(p->put_Duration(45), S_OK);
  const std::string strId = std::to_string(p->m_data.nId);
  ASSERT_TRUE(Run("recur " + strId + " weekly days=mo count=3 times=1601"));
  EXPECT_FALSE(Run("recur " + strId + " weekly times=1700"));
  CComPtr<RecurrencePattern> sp;
  ASSERT_EQ(p->GetRecurrencePattern(&sp), S_OK);
  DATE dtStart = 0, dtEnd = 0;
  ASSERT_EQ(sp->get_StartTime(&dtStart), S_OK);
  ASSERT_EQ(sp->get_EndTime(&dtEnd), S_OK);
  // On 1601-01-01: below -109205, within one day of it.
  EXPECT_LT(dtStart, -109205.0);
  EXPECT_GT(dtStart, -109206.0);
  EXPECT_LT(dtEnd, -109205.0);
  const int64_t nStart = PatternMinutes(dtStart);
  EXPECT_EQ(nStart + 45, PatternMinutes(dtEnd));
  ASSERT_EQ(p->Save(), S_OK);
  sp.Release();
  const int64_t nId = p->m_data.nId;

  StopClient();
  StartClient(false);
  CComObject<CAppointment>* pAgain = Core().ItemFor(nId);
  ASSERT_NE(pAgain, nullptr);
  ASSERT_EQ(pAgain->GetRecurrencePattern(&sp), S_OK);
  DATE dtAgain = 0;
  ASSERT_EQ(sp->get_StartTime(&dtAgain), S_OK);
  EXPECT_LT(dtAgain, -109205.0);
  EXPECT_EQ(nStart, PatternMinutes(dtAgain));

  // Back on the zero date: the same time of day.
  ASSERT_TRUE(Run("recur " + strId + " weekly times=1899"));
  DATE dtZero = 0;
  ASSERT_EQ(sp->get_StartTime(&dtZero), S_OK);
  EXPECT_GE(dtZero, 0.0);
  EXPECT_EQ(nStart, PatternMinutes(dtZero));
}

}  // namespace
}  // namespace mailclient::test

namespace mailclient::test {
namespace {

struct EndDateCase {
  const char* szRecur;
  const char* szEnd;  // the pattern's end date
};

std::ostream& operator<<(std::ostream& os, const EndDateCase& c) {
  return os << c.szRecur;
}

TEST_F(PatternTimes, ASeriesEndsOnItsLastOccurrenceOrFarAhead) {
  const EndDateCase kCases[] = {
      {"weekly days=mo,we,fr count=10", "2026-03-23"},
      {"monthly day=15 count=4", "2026-06-15"},
      {"monthnth instance=5 days=fr count=2", "2026-04-24"},
      // Several days: the Nth day of the month's set, not the Nth of each weekday.
      {"monthnth instance=2 days=tu,th count=3", "2026-05-07"},
      {"monthnth instance=5 days=tu,th count=2", "2026-04-30"},
      {"monthnth instance=1 days=mo,tu,we,th,fr count=3", "2026-05-01"},
      {"yearly count=3", "2028-03-02"},
      {"daily interval=3 count=1", "2026-03-02"},
      {"weekly days=mo until=2026-04-06", "2026-04-06"},
      {"daily interval=2", "4500-12-31"},
  };
  StartClient(false);
  for (const EndDateCase& c : kCases) {
    CComObject<CAppointment>* p = NewMeeting("Series");
    const std::string strId = std::to_string(p->m_data.nId);
    ASSERT_TRUE(Run("set " + strId + " zone \"W. Europe Standard Time\""));
    ASSERT_TRUE(Run("set " + strId + " start \"2026-03-02 09:00\""));
    ASSERT_TRUE(Run("recur " + strId + " " + c.szRecur)) << c;
    CComPtr<RecurrencePattern> sp;
    ASSERT_EQ(p->GetRecurrencePattern(&sp), S_OK);
    DATE dt = 0;
    ASSERT_EQ(sp->get_PatternEndDate(&dt), S_OK);
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(dt, &st)) << c;
    char buf[32];  // room for any WORD values: the compiler checks the widest
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    EXPECT_STREQ(buf, c.szEnd) << c;
    EXPECT_EQ(st.wHour + st.wMinute, 0) << c;
  }
}

// -1: a field the type does not use, not looked at.
struct UnsetFieldCase {
  const char* szRecur;
  LONG nDayOfMonth;
  LONG nMonthOfYear;
  LONG nDayOfWeekMask;
};

std::ostream& operator<<(std::ostream& os, const UnsetFieldCase& c) {
  return os << c.szRecur;
}

// Fields left unset answer what the occurrences use: the first start's day, month or weekday
// (2026-03-02, a Monday).
TEST_F(PatternTimes, UnsetFieldsAnswerWhatTheOccurrencesUse) {
  const UnsetFieldCase kCases[] = {
      {"weekly count=2", -1, -1, olMonday},
      {"weekly days=tu,fr count=2", -1, -1, olTuesday | olFriday},
      {"monthly count=2", 2, -1, -1},
      {"monthly day=15 count=2", 15, -1, -1},
      {"monthnth instance=1 count=2", -1, -1, olMonday},
      {"yearly count=2", 2, 3, -1},
      {"yearly day=20 month=7 count=2", 20, 7, -1},
      {"yearnth instance=1 count=2", -1, 3, olMonday},
  };
  StartClient(false);
  for (const UnsetFieldCase& c : kCases) {
    CComObject<CAppointment>* p = NewMeeting("Unset");
    const std::string strId = std::to_string(p->m_data.nId);
    ASSERT_TRUE(Run("set " + strId + " start \"2026-03-02 09:00\""));
    ASSERT_TRUE(Run("recur " + strId + " " + c.szRecur)) << c;
    CComPtr<RecurrencePattern> sp;
    ASSERT_EQ(p->GetRecurrencePattern(&sp), S_OK);
    LONG nDay = -1, nMonth = -1;
    OlDaysOfWeek mask = static_cast<OlDaysOfWeek>(-1);
    ASSERT_EQ(sp->get_DayOfMonth(&nDay), S_OK);
    ASSERT_EQ(sp->get_MonthOfYear(&nMonth), S_OK);
    ASSERT_EQ(sp->get_DayOfWeekMask(&mask), S_OK);
    for (const auto& [nGot, nWant] :
         {std::pair{nDay, c.nDayOfMonth}, std::pair{nMonth, c.nMonthOfYear},
          std::pair{static_cast<LONG>(mask), c.nDayOfWeekMask}}) {
      if (nWant >= 0) {
        EXPECT_EQ(nGot, nWant) << c;
      }
    }
  }
}

}  // namespace
}  // namespace mailclient::test
