// A series whose pattern reports its times on 1601-01-01: the same time of day as on the zero
// date, kept by the store across a restart.

#include <win/prefix.h>

#include <cmath>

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
