// Time stamps and daylight rules, the recurrence texts, the web add-in's meeting data, address
// lists and the store entry ID readers.

#include <gtest/gtest.h>
#include <win/oleauto.h>
#include <win/timezone.h>
#include <win/utf.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "appointment/ApptAddress.h"
#include "appointment/ApptRules.h"
#include "appointment/ApptTime.h"

using W = Jvx::CStringT<char16_t>;
using namespace calbridge;

namespace calbridgetest {
namespace {

// Builds the DATE from calendar fields without any zone conversion. A bad date marks the test as
// failed but the function still returns 0, so the caller goes on.
DATE Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  DOUBLE dt = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&st, &dt));
  return dt;
}

// Finds a Windows zone by its registry key name, which doesn't change with the display language.
// Only the bias and transition fields are copied, since the daylight rules need no names. Returns
// false, with tzi untouched, if the system doesn't list the zone.
bool Zone(const std::u16string& strKey, TIME_ZONE_INFORMATION& tzi) {
  DYNAMIC_TIME_ZONE_INFORMATION dtzi{};
  for (DWORD i = 0; EnumDynamicTimeZoneInformation(i, &dtzi) == ERROR_SUCCESS; ++i) {
    if (std::u16string(dtzi.TimeZoneKeyName) == strKey) {
      tzi.Bias = dtzi.Bias;
      tzi.StandardDate = dtzi.StandardDate;
      tzi.StandardBias = dtzi.StandardBias;
      tzi.DaylightDate = dtzi.DaylightDate;
      tzi.DaylightBias = dtzi.DaylightBias;
      return true;
    }
  }
  return false;
}

TEST(TimeStamps, VariantAndSystemTimes) {
  EXPECT_EQ(VariantTimeToTimeStamp(Date(1970, 1, 1)), 0);
  // 20514 days after 1970-01-01 make 1772409600 seconds, and 9:30 adds 34200.
  EXPECT_EQ(VariantTimeToTimeStamp(Date(2026, 3, 2, 9, 30)), 1772443800);
  // One second before the epoch. A DATE is a floating-point day count, so cutting the fraction off
  // instead of rounding could turn this into 0.
  EXPECT_EQ(VariantTimeToTimeStamp(Date(1969, 12, 31, 23, 59, 59)), -1);
  // The date 0.0 is 1899-12-30.
  EXPECT_EQ(VariantTimeToTimeStamp(0.0), -2209161600LL);
  SYSTEMTIME st{};
  st.wYear = 2001;
  st.wMonth = 9;
  st.wDay = 9;
  st.wHour = 1;
  st.wMinute = 46;
  st.wSecond = 40;
  EXPECT_EQ(SystemTimeToTimeStamp(st), 1000000000);
  // A negative number and the largest one check the sign and the full 64-bit width.
  EXPECT_EQ(U8(Int64ToDecimalString(-2209161600LL)), "-2209161600");
  EXPECT_EQ(U8(Int64ToDecimalString(INT64_MAX)), "9223372036854775807");
  const int64_t now = GetCurrentTimeStamp();
  // The clock moves on, so only a lower bound can be tested; this one lies in November 2023.
  EXPECT_GT(now, 1700000000);
}

TEST(TimeStamps, TimeOfDayOnTheEarlyDateComesBack) {
  // 10:30 on 1601-01-01 and on 1899-12-30 are the same time of day.
  const DATE dt1601 = Date(1601, 1, 1, 10, 30);
  // 1601-01-01 is day -109205, and 10:30 makes it -109205.4375: in a negative DATE the fraction
  // still counts forward from midnight. TimeOfDay must give 0.4375; subtracting the floor would
  // give 0.5625, or 13:30.
  EXPECT_LT(dt1601, 0);
  EXPECT_NEAR(TimeOfDay(dt1601), 10.5 / 24, 1e-9);
  EXPECT_DOUBLE_EQ(TimeOfDay(10.5 / 24), 10.5 / 24);
  // Adding the time to another day is the purpose of the function: 0.4375 plus 2 March 2026 has to
  // land on 10:30 of that day.
  EXPECT_EQ(VariantTimeToTimeStamp(TimeOfDay(dt1601) + Date(2026, 3, 2)),
            VariantTimeToTimeStamp(Date(2026, 3, 2, 10, 30)));
}

// One wall-clock time in the zone's own local time and whether daylight time applies then.
struct DaylightCase {
  const char16_t* szZone;
  int y, mo, d, h, mi;
  bool bDaylight;
};
// Googletest prints the parameter through this operator, so a failing row shows its zone and time
// rather than raw bytes.
std::ostream& operator<<(std::ostream& os, const DaylightCase& c) {
  return os << jvxwin::Utf16ToUtf8(c.szZone) << " " << c.y << "-" << c.mo << "-" << c.d << " "
            << c.h << ":" << c.mi;
}

// Empty fixture that only ties the test to its parameter type.
class DaylightTable : public ::testing::TestWithParam<DaylightCase> {};

// The rows sit on both sides of each change. In western Europe 2:00 on 29 March is not yet
// daylight time but 2:30 is, and on 25 October 2:59 still is while 3:00 is not. The hour that
// occurs twice in autumn therefore counts as daylight time. For eastern Australia the period runs
// across the new year, so a plain start-to-end comparison would fail the January row.
TEST_P(DaylightTable, FollowsTheZoneRules) {
  const DaylightCase& c = GetParam();
  TIME_ZONE_INFORMATION tzi{};
  // Stops here if the zone is missing; an empty structure would make the rows expecting false pass
  // without testing anything.
  ASSERT_TRUE(Zone(c.szZone, tzi));
  EXPECT_EQ(IsDaylightTime(Date(c.y, c.mo, c.d, c.h, c.mi), tzi), c.bDaylight)
      << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
}

// 2026: Europe changes on 29 March and 25 October, the eastern US on 8 March and 1 November,
// eastern Australia leaves daylight time on 5 April and enters it on 4 October.
INSTANTIATE_TEST_SUITE_P(
    Zones,
    DaylightTable,
    ::testing::Values(DaylightCase{u"W. Europe Standard Time", 2026, 3, 29, 2, 30, true},
                      DaylightCase{u"W. Europe Standard Time", 2026, 3, 29, 1, 59, false},
                      DaylightCase{u"W. Europe Standard Time", 2026, 3, 29, 2, 0, false},
                      DaylightCase{u"W. Europe Standard Time", 2026, 7, 1, 12, 0, true},
                      DaylightCase{u"W. Europe Standard Time", 2026, 10, 25, 3, 0, false},
                      DaylightCase{u"W. Europe Standard Time", 2026, 10, 25, 2, 59, true},
                      DaylightCase{u"W. Europe Standard Time", 2026, 12, 24, 12, 0, false},
                      DaylightCase{u"Eastern Standard Time", 2026, 3, 8, 2, 30, true},
                      DaylightCase{u"Eastern Standard Time", 2026, 3, 8, 1, 30, false},
                      DaylightCase{u"Eastern Standard Time", 2026, 11, 1, 1, 30, true},
                      DaylightCase{u"Eastern Standard Time", 2026, 11, 1, 2, 0, false},
                      DaylightCase{u"AUS Eastern Standard Time", 2026, 1, 15, 12, 0, true},
                      DaylightCase{u"AUS Eastern Standard Time", 2026, 6, 15, 12, 0, false},
                      DaylightCase{u"AUS Eastern Standard Time", 2026, 10, 4, 2, 30, true},
                      DaylightCase{u"AUS Eastern Standard Time", 2026, 4, 5, 3, 30, false},
                      DaylightCase{u"UTC", 2026, 7, 1, 12, 0, false}));

TEST(Daylight, WeekFiveIsTheLastWeekday) {
  // Last Sunday of a month with four Sundays (February 2026) and with five (March 2026).
  TIME_ZONE_INFORMATION tzi{};
  // A wYear of 0 marks a rule that recurs each year: wDay is then the occurrence of the weekday in
  // the month, and 5 means the last one.
  tzi.DaylightDate.wMonth = 2;
  tzi.DaylightDate.wDay = 5;
  tzi.DaylightDate.wDayOfWeek = 0;
  tzi.DaylightDate.wHour = 2;
  tzi.StandardDate.wMonth = 10;
  tzi.StandardDate.wDay = 5;
  tzi.StandardDate.wDayOfWeek = 0;
  tzi.StandardDate.wHour = 3;
  // The four Sundays are 1, 8, 15 and 22 February, so the rule must fall back to the 22nd. One
  // hour before the change it is still standard time.
  EXPECT_FALSE(IsDaylightTime(Date(2026, 2, 22, 1, 0), tzi));
  EXPECT_TRUE(IsDaylightTime(Date(2026, 2, 22, 2, 30), tzi));
  // The third Sunday must not count as the last.
  EXPECT_FALSE(IsDaylightTime(Date(2026, 2, 15, 12, 0), tzi));
  // March has a fifth Sunday, the 29th, so the 22nd is now too early.
  tzi.DaylightDate.wMonth = 3;
  EXPECT_FALSE(IsDaylightTime(Date(2026, 3, 22, 12, 0), tzi));
  EXPECT_TRUE(IsDaylightTime(Date(2026, 3, 29, 12, 0), tzi));
}

// A nonzero wYear makes the transition one fixed date instead of a yearly rule.
TEST(Daylight, AbsoluteTransitionDates) {
  TIME_ZONE_INFORMATION tzi{};
  tzi.Bias = -60;
  tzi.DaylightBias = -60;
  // The order of fields is year, month, weekday, day, hour: 10 April 2026 at 2:00. The third value
  // is the weekday, not the day.
  tzi.DaylightDate = SYSTEMTIME{2026, 4, 0, 10, 2, 0, 0, 0};
  // 20 September 2026 at 3:00, when standard time returns.
  tzi.StandardDate = SYSTEMTIME{2026, 9, 0, 20, 3, 0, 0, 0};
  EXPECT_FALSE(IsDaylightTime(Date(2026, 4, 10, 1, 0), tzi));
  EXPECT_TRUE(IsDaylightTime(Date(2026, 4, 10, 2, 30), tzi));
  EXPECT_TRUE(IsDaylightTime(Date(2026, 9, 20, 2, 59), tzi));
  EXPECT_FALSE(IsDaylightTime(Date(2026, 9, 20, 3, 0), tzi));
  // In daylight time the UTC offset is two hours.
  EXPECT_EQ(VariantTimeToTimeStamp(LocalVariantTimeToUtc(Date(2026, 6, 1, 12, 0), tzi)),
            VariantTimeToTimeStamp(Date(2026, 6, 1, 10, 0)));
  // In winter only Bias applies: 12:00 minus 60 minutes is 11:00. In June DaylightBias takes off
  // another 60.
  EXPECT_EQ(VariantTimeToTimeStamp(LocalVariantTimeToUtc(Date(2026, 12, 1, 12, 0), tzi)),
            VariantTimeToTimeStamp(Date(2026, 12, 1, 11, 0)));
}

TEST(RecurrenceTexts, DaysOfWeekAndTypes) {
  // Each set bit n stands for day n + 1. 42 is 2 + 8 + 32, so bits 1, 3 and 5 give "2,4,6".
  EXPECT_EQ(U8(GetRecurrenceDaysOfWeek(42)), "2,4,6");
  EXPECT_EQ(U8(GetRecurrenceDaysOfWeek(0)), "");
  EXPECT_EQ(U8(GetRecurrenceDaysOfWeek(127)), "1,2,3,4,5,6,7");
  EXPECT_EQ(U8(GetRecurrenceDaysOfWeek(32)), "6");
  // Types 0 to 3 must give true though the flag passed is false, and the next loop expects false
  // though the flag is true. The result therefore can't be a mere copy of the flag.
  for (int32_t n : {0, 1, 2, 3}) {
    EXPECT_TRUE(GetRecurrenceType(false, n)) << n;
  }
  for (int32_t n : {4, 5, 6, -1}) {
    EXPECT_FALSE(GetRecurrenceType(true, n)) << n;
  }
  // In Outlook's numbering 3 and 6 are the "nth weekday" forms of the monthly and yearly patterns,
  // and 4 is not assigned, hence the empty text.
  EXPECT_STREQ(RecurrenceRuleType(3), "MONTHLY");
  EXPECT_STREQ(RecurrenceRuleType(6), "YEARLY");
  EXPECT_STREQ(RecurrenceRuleType(4), "");
}

// The outer JSON text as UTF-8, followed by the expected result, key and type. Key and type are
// empty where nothing should be read.
struct AddInInfoCase {
  const char* szInfo;
  bool bFound;
  const char* szKey;
  const char* szType;
};

// The value of kwopInfo is itself JSON inside a string, so it is parsed twice, and an object in
// its place is refused. The key must be an integer that fits a signed 64-bit number:
// 9223372036854775807 passes and one more fails. A recurring type out of range only leaves the
// type empty; the key is still found.
TEST(WebAddInData, MeetingKeyAndRecurringType) {
  const AddInInfoCase kCases[] = {
      {R"({"kwopInfo":"{\"meetingKey\":123456789012}"})", true, "123456789012", ""},
      {R"({"kwopInfo":"{\"meetingKey\":-5,\"mapi_toviRecurringType\":1}"})", true, "-5", "1"},
      {R"({"kwopInfo":"{\"meetingKey\":7,\"mapi_toviRecurringType\":9999999999}"})", true, "7", ""},
      {R"({"kwopInfo":"{\"meetingKey\":\"123\"}"})", false, "", ""},
      {R"({"kwopInfo":"{\"meetingKey\":1.5}"})", false, "", ""},
      {R"({"kwopInfo":"{\"meetingKey\":9223372036854775807}"})", true, "9223372036854775807", ""},
      {R"({"kwopInfo":"{\"meetingKey\":9223372036854775808}"})", false, "", ""},
      {R"({"kwopInfo":"{\"meetingKey\":18446744073709551615}"})", false, "", ""},
      {R"({"kwopInfo":"{\"meetingKey\":7,\"mapi_toviRecurringType\":18446744073709551615}"})", true,
       "7", ""},
      {R"({"kwopInfo":""})", false, "", ""},
      {R"({"kwopInfo":{"meetingKey":1}})", false, "", ""},
      {R"({"kwopInfo":"not json"})", false, "", ""},
      {R"({"other":1})", false, "", ""},
      {R"([1,2])", false, "", ""},
      {"{broken", false, "", ""},
      {"", false, "", ""},
  };
  for (const AddInInfoCase& c : kCases) {
    // Fresh strings for each row, so the checks on a refused row also show that no partial text
    // was written.
    W strKey, strType;
    EXPECT_EQ(
        GetAddInToviMeetingKeyFromAddInInfo(W(jvxwin::Utf8ToUtf16(c.szInfo)), strKey, strType),
        c.bFound)
        << c.szInfo;
    EXPECT_EQ(U8(strKey), c.szKey) << c.szInfo;
    EXPECT_EQ(U8(strType), c.szType) << c.szInfo;
  }
}

// A list keeps the first spelling of an address and skips repeats that differ only in case, empty
// text and names that are not SMTP addresses. Of five calls two entries remain.
TEST(AddressLists, AppendAndStrip) {
  CAddressList list;
  AppendSmtp(list, W(u"Ann@Example.com"));
  AppendSmtp(list, W(u"ann@example.COM"));
  AppendSmtp(list, W(u""));
  AppendSmtp(list, W(u"/o=Org/cn=ann"));
  AppendSmtp(list, W(u"ann2@example.com"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(U8(list[0]), "Ann@Example.com");
  EXPECT_EQ(U8(list[1]), "ann2@example.com");
  EXPECT_EQ(U8(StripAddressType(W(u"SMTP:a@b.c"))), "a@b.c");
  // The cut is at the first colon only; a later one belongs to the address.
  EXPECT_EQ(U8(StripAddressType(W(u"X500:/o=x:y"))), "/o=x:y");
  // Without a colon there is no type to strip, and the result is empty rather than the input.
  EXPECT_EQ(U8(StripAddressType(W(u"plain"))), "");
}

// A mailbox store's entry ID: header, server name, distinguished name.
std::vector<BYTE> StoreEntry(const std::string& strServer, const std::string& strDn) {
  // The fixed header takes 60 zeroed bytes, of which only three fields are filled: one id at 4,
  // the module name at 22 and another id at 40. The server name starts at 60.
  std::vector<BYTE> v(60, 0);
  const BYTE wrapper[16] = {0x38, 0xA1, 0xBB, 0x10, 0x05, 0xE5, 0x10, 0x1A,
                            0xA1, 0xBB, 0x08, 0x00, 0x2B, 0x2A, 0x56, 0xC2};
  const BYTE mailbox[16] = {0x1B, 0x55, 0xFA, 0x20, 0xAA, 0x66, 0x11, 0xCD,
                            0x9B, 0xC8, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A};
  std::copy(wrapper, wrapper + 16, v.begin() + 4);
  const char kDll[] = "EMSMDB.DLL";
  // Copies the ten letters without the NUL; the zero already at offset 32 ends the name.
  std::copy(kDll, kDll + 10, v.begin() + 22);
  std::copy(mailbox, mailbox + 16, v.begin() + 40);
  // Byte by byte: GCC's -O3 bounds check misreads a range insert at the end of this vector.
  for (const std::string* p : {&strServer, &strDn}) {
    for (char c : *p) {
      v.push_back(static_cast<BYTE>(c));
    }
    // Each text ends with a NUL. For "mail01" it is at offset 66, so the distinguished name starts
    // at 67, which the damaged cases rely on.
    v.push_back(0);
  }
  return v;
}

TEST(StoreEntryId, ReadsTheMailboxAndServer) {
  const std::vector<BYTE> v = StoreEntry("mail01", "/o=Org/cn=Recipients/cn=ann");
  W strDn, strServer;
  ASSERT_TRUE(GetExAddressFromEntryID(v.data(), v.size(), strDn));
  EXPECT_EQ(U8(strDn), "/o=Org/cn=Recipients/cn=ann");
  ASSERT_TRUE(GetServerNameFromStoreEntryID(v.data(), v.size(), strServer));
  EXPECT_EQ(U8(strServer), "mail01");
}

// Cuts or alters a good entry in one place at a time. The name reader must refuse every case,
// while the server reader still succeeds in those where the server text and something after it are
// present.
TEST(StoreEntryId, DamagedEntriesGiveNothingAndStayUnchanged) {
  const std::vector<BYTE> good = StoreEntry("mail01", "/o=Org/cn=ann");
  struct Damage {
    const char* szWhat;
    std::vector<BYTE> bytes;
    bool bServer;  // the server reader still finds its text
  };
  std::vector<Damage> cases;
  cases.push_back(
      {"shorter than the header", std::vector<BYTE>(good.begin(), good.begin() + 40), false});
  cases.push_back({"empty", {}, false});
  // 60 header bytes and three letters.
  std::vector<BYTE> noNul(good.begin(), good.begin() + 63);  // "mai", no NUL
  cases.push_back({"server without NUL", noNul, false});
  // Only the final NUL is missing, so the reader must not run past the end of the buffer to find
  // one.
  std::vector<BYTE> dnNoNul(good.begin(), good.end() - 1);
  cases.push_back({"name without NUL", dnNoNul, true});
  // 60 + 6 + 1 bytes: the server name is complete, yet its reader refuses it too when no byte
  // follows.
  std::vector<BYTE> nothingAfter(good.begin(), good.begin() + 67);  // ends at the server's NUL
  cases.push_back({"nothing after the server", nothingAfter, false});
  std::vector<BYTE> wrongUid = good;
  // Byte 45 lies inside the id at offset 40, and flipping all its bits is sure to change it. The
  // server reader doesn't depend on this id.
  wrongUid[45] ^= 0xFF;
  cases.push_back({"wrong provider", wrongUid, true});
  std::vector<BYTE> wrongDll = good;
  wrongDll[22] = 'x';
  cases.push_back({"wrong module name", wrongDll, true});
  std::vector<BYTE> flags = good;
  // One of the four bytes ahead of the first id, which the name reader wants to be zero.
  flags[2] = 1;
  cases.push_back({"flags set", flags, true});
  for (const Damage& c : cases) {
    // Kept to show that the readers leave their input as it was.
    const std::vector<BYTE> before = c.bytes;
    // A preset text, so that a reader which clears its output before failing is caught.
    W strDn(u"untouched");
    EXPECT_FALSE(GetExAddressFromEntryID(c.bytes.data(), c.bytes.size(), strDn)) << c.szWhat;
    EXPECT_EQ(U8(strDn), "untouched") << c.szWhat;
    W strServer;
    EXPECT_EQ(GetServerNameFromStoreEntryID(c.bytes.data(), c.bytes.size(), strServer), c.bServer)
        << c.szWhat;
    EXPECT_EQ(c.bytes, before) << c.szWhat;
  }
  // The bytes after the server name are the name's room: at most 1040 of them.
  for (const size_t nAfter : {size_t{1040}, size_t{1041}}) {
    std::vector<BYTE> v = good;
    // The sum comes to 67 + nAfter, which leaves exactly nAfter bytes behind the server's NUL:
    // 1107 bytes in total pass and 1108 fail. The added zeros follow the name's own NUL, so the
    // text read stays the same.
    v.resize(good.size() + nAfter - (good.size() - 67), 0);
    W strDn;
    EXPECT_EQ(GetExAddressFromEntryID(v.data(), v.size(), strDn), nAfter <= 1040) << nAfter;
    EXPECT_EQ(U8(strDn), nAfter <= 1040 ? "/o=Org/cn=ann" : "") << nAfter;
  }
  // The public-folder store is accepted too.
  std::vector<BYTE> pub = good;
  const BYTE publicUid[4] = {0x1C, 0x83, 0x02, 0x10};
  // Replaces only bytes 40 to 43; the other twelve bytes of the id stay those of the mailbox
  // entry.
  std::copy(publicUid, publicUid + 4, pub.begin() + 40);
  W strDn;
  EXPECT_TRUE(GetExAddressFromEntryID(pub.data(), pub.size(), strDn));
}

}  // namespace
}  // namespace calbridgetest
