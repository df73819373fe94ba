// A series whose pattern reports its times on 1601-01-01 gives the same rule as one whose
// times are on the zero date: the time of day is brought back before the date is added.

#include <gtest/gtest.h>
#include <win/utf.h>

#include "ApptHost.h"
#include "appointment/AppointmentService.h"
#include "common/JsonText.h"

namespace calbridgetest {
namespace {

class EarlyPatternTimes : public ApptHostTest {
 protected:
  void SetUp() override {
    ApptHostTest::SetUp();
    m_pGlobal->LoadTimeZones();
  }
  void TearDown() override {
    for (auto& sp : m_vecEarlyServices) {
      sp->Uninit();
    }
    m_vecEarlyServices.clear();
    ApptHostTest::TearDown();
  }

  // The rule of a weekly series at 09:00 whose times are reported on the given date.
  std::string RuleOfSeries(const std::string& strTimes) {
    const int64_t id = NewItem("meeting", "Early " + strTimes);
    const std::string s = std::to_string(id);
    Run("set " + s + " zone \"W. Europe Standard Time\"");
    Run("set " + s + " start \"2026-03-02 09:00\"");
    Run("set " + s + " duration 45");
    Run("recur " + s + " weekly days=mo,we count=6 times=" + strTimes);
    jvxwin::CComPtr<RecurrencePattern> spPattern;
    EXPECT_EQ(Item(id)->GetRecurrencePattern(&spPattern), S_OK);
    DATE dtTime = 0;
    EXPECT_EQ(spPattern->get_StartTime(&dtTime), S_OK);
    EXPECT_EQ(strTimes == "1601", dtTime < 0) << dtTime;
    jvxwin::CComObject<calbridge::CAppointmentService>* p = nullptr;
    EXPECT_EQ(jvxwin::CComObject<calbridge::CAppointmentService>::CreateInstance(&p), S_OK);
    jvxwin::CComPtr<jvxwin::CComObject<calbridge::CAppointmentService>> sp(p);
    m_vecEarlyServices.push_back(sp);
    EXPECT_EQ(p->Init(Item(id)), S_OK);
    Json::Value info(Json::objectValue);
    EXPECT_EQ(p->GetRecurrenceInfo(info), 1);
    return WriteStyledJson(info);
  }

  std::vector<jvxwin::CComPtr<jvxwin::CComObject<calbridge::CAppointmentService>>>
      m_vecEarlyServices;
};

TEST_F(EarlyPatternTimes, TimesOn1601GiveTheSameRuleAsOnTheZeroDate) {
  const std::string strZeroDate = RuleOfSeries("1899");
  const std::string strEarly = RuleOfSeries("1601");
  Json::Value rule;
  ASSERT_TRUE(ParseJsonText(strEarly, rule)) << strEarly;
  ASSERT_TRUE(rule["recurrenceRule"].isObject()) << strEarly;
  // On the series' first day, not on a day of 1601.
  EXPECT_GT(rule["recurrenceRule"]["startTime"].asInt64(), Json::Int64(1772323200)) << strEarly;
  EXPECT_EQ(strZeroDate, strEarly);
}

}  // namespace
}  // namespace calbridgetest
