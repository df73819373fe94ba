// Dates of an item in the desktop's zone, in UTC and in the item's own start zone; the members of
// a recurrence pattern; attachment positions when the body is written.

#include <win/prefix.h>

#include "Fixture.h"

namespace mailclient::test {
namespace {

using ItemTimes = MailClientTest;

constexpr DATE kJuly1At8 = 46204.0 + 8.0 / 24;  // 2026-07-01 08:00

int64_t Minutes(DATE d) {
  return DateToUnix(d) / 60;
}

TEST_F(ItemTimes, LocalUtcAndStartZoneDatesAgree) {
  ASSERT_TRUE(jvxwin::SetSettingString("timeZone", "W. Europe Standard Time"));
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Zones");
  ASSERT_EQ(p->put_StartUTC(kJuly1At8), S_OK);
  ASSERT_EQ(p->put_Duration(90), S_OK);
  DATE local = 0, utc = 0, inZone = 0, end = 0;
  ASSERT_EQ(p->get_Start(&local), S_OK);
  ASSERT_EQ(p->get_StartUTC(&utc), S_OK);
  ASSERT_EQ(p->get_StartInStartTimeZone(&inZone), S_OK);
  ASSERT_EQ(p->get_End(&end), S_OK);
  EXPECT_EQ(Minutes(utc), Minutes(kJuly1At8));
  EXPECT_EQ(Minutes(local), Minutes(kJuly1At8) + 120);  // summer time in Western Europe
  EXPECT_EQ(Minutes(inZone), Minutes(local));           // a new item starts in the desktop's zone
  EXPECT_EQ(Minutes(end) - Minutes(local), 90);

  CComPtr<TimeZones> spZones;
  ASSERT_EQ(Core().m_spApp->get_TimeZones(&spZones), S_OK);
  CComPtr<TimeZone> spPacific, spNone;
  ASSERT_EQ(spZones->Item(CComVariant(u"Pacific Standard Time"), &spPacific), S_OK);
  ASSERT_TRUE(spPacific);
  ASSERT_EQ(spZones->Item(CComVariant(u"Atlantis Standard Time"), &spNone), S_OK);
  EXPECT_FALSE(spNone);
  ASSERT_EQ(p->put_StartTimeZone(spPacific), S_OK);
  ASSERT_EQ(p->get_StartInStartTimeZone(&inZone), S_OK);
  EXPECT_EQ(Minutes(inZone), Minutes(kJuly1At8) - 7 * 60);  // Pacific daylight time
  CComPtr<TimeZone> spStart;
  ASSERT_EQ(p->get_StartTimeZone(&spStart), S_OK);
  CComBSTR id;
  ASSERT_EQ(spStart->get_ID(&id), S_OK);
  EXPECT_EQ(Str(id), u"Pacific Standard Time");
  // Moving the start in the start zone keeps the duration.
  ASSERT_EQ(p->put_StartInStartTimeZone(46204.0 + 9.0 / 24), S_OK);
  ASSERT_EQ(p->get_StartUTC(&utc), S_OK);
  EXPECT_EQ(Minutes(utc), Minutes(46204.0 + 16.0 / 24));
  LONG duration = 0;
  ASSERT_EQ(p->get_Duration(&duration), S_OK);
  EXPECT_EQ(duration, 90);
  EXPECT_EQ(p->put_EndUTC(kJuly1At8 - 1), E_INVALIDARG);  // before the start
}

TEST_F(ItemTimes, ThePatternGivesWhatWasSet) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Monthly");
  ASSERT_EQ(p->put_StartUTC(46204.0 + 14.0 / 24), S_OK);  // a Wednesday, 14:00
  CComPtr<RecurrencePattern> sp;
  ASSERT_EQ(p->GetRecurrencePattern(&sp), S_OK);
  // A new series is weekly on the start's weekday from its day on, without end.
  OlRecurrenceType type = olRecursDaily;
  OlDaysOfWeek mask = olSunday;
  VARIANT_BOOL noEnd = VARIANT_FALSE;
  DATE startDate = 0, startTime = 0;
  ASSERT_EQ(sp->get_RecurrenceType(&type), S_OK);
  ASSERT_EQ(sp->get_DayOfWeekMask(&mask), S_OK);
  ASSERT_EQ(sp->get_NoEndDate(&noEnd), S_OK);
  ASSERT_EQ(sp->get_PatternStartDate(&startDate), S_OK);
  ASSERT_EQ(sp->get_StartTime(&startTime), S_OK);
  EXPECT_EQ(type, olRecursWeekly);
  EXPECT_EQ(mask, olWednesday);
  EXPECT_NE(noEnd, VARIANT_FALSE);
  EXPECT_EQ(startDate, 46204.0);
  EXPECT_EQ(Minutes(startTime + 25569.0), 14 * 60);  // a time of day on the zero date
  ASSERT_TRUE(
      Run("recur " + std::to_string(p->m_data.nId) + " monthnth instance=5 days=fr count=4"));
  LONG instance = 0, count = 0;
  ASSERT_EQ(sp->get_RecurrenceType(&type), S_OK);
  ASSERT_EQ(sp->get_Instance(&instance), S_OK);
  ASSERT_EQ(sp->get_Occurrences(&count), S_OK);
  ASSERT_EQ(sp->get_NoEndDate(&noEnd), S_OK);
  EXPECT_EQ(type, olRecursMonthNth);
  EXPECT_EQ(instance, 5);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(noEnd, VARIANT_FALSE);
  // The last Fridays: July 31st is one, the fifth (2026-11-27) is past the count.
  CComPtr<_AppointmentItem> spOcc;
  EXPECT_EQ(sp->GetOccurrence(46234.0, &spOcc), S_OK);  // 2026-07-31
  spOcc.Release();
  EXPECT_EQ(sp->GetOccurrence(46227.0, &spOcc), E_INVALIDARG);  // 2026-07-24, not the last
  EXPECT_EQ(sp->GetOccurrence(46353.0, &spOcc), E_INVALIDARG);  // 2026-11-27, a fifth one
}

TEST_F(ItemTimes, AttachmentPositionsStayInsideTheBody) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Files");
  ASSERT_EQ(p->put_Body(CComBSTR(u"0123456789012345678901234567890123456789")), S_OK);
  CComPtr<Attachments> spList;
  ASSERT_EQ(p->get_Attachments(&spList), S_OK);
  CComPtr<Attachment> a, b, none;
  ASSERT_EQ(spList->Add(CComVariant(u"/tmp/agenda.pdf"), CComVariant(), CComVariant(5),
                        CComVariant(), &a),
            S_OK);
  ASSERT_EQ(spList->Add(CComVariant(u"C:\\docs\\notes.txt"), CComVariant(), CComVariant(35),
                        CComVariant(), &b),
            S_OK);
  CComBSTR name;
  ASSERT_EQ(b->get_DisplayName(&name), S_OK);
  EXPECT_EQ(Str(name), u"notes.txt");
  ASSERT_EQ(spList->Item(CComVariant(0), &none), S_OK);  // index 0 is no attachment
  EXPECT_FALSE(none);
  ASSERT_EQ(b->put_Position(30), S_OK);
  ASSERT_EQ(p->put_Body(CComBSTR(u"short")), S_OK);
  LONG pa = 0, pb = 0;
  ASSERT_EQ(a->get_Position(&pa), S_OK);
  ASSERT_EQ(b->get_Position(&pb), S_OK);
  EXPECT_EQ(pa, 5);
  EXPECT_EQ(pb, 5);  // clamped to the new text
  ASSERT_EQ(spList->Remove(1), S_OK);
  EXPECT_EQ(a->get_Position(&pa), E_UNEXPECTED);
  LONG index = 0;
  ASSERT_EQ(b->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
}

}  // namespace
}  // namespace mailclient::test
