// The appointment service over items of the mail client engine: appointment information,
// recurrence, owner, invitees, rooms and the meeting-key lookup.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <win/utf.h>

#include <filesystem>
#include <regex>

#include "ApptHost.h"
#include "Engine.h"
#include "MailClient.h"
#include "appointment/AppointmentService.h"
#include "appointment/ApptHelper.h"
#include "appointment/WebAddInNames.h"
#include "common/JsonText.h"
#include "common/PathApi.h"
#include "jvxtest/Files.h"
#include "jvxtest/Golden.h"

using W = Jvx::CStringT<char16_t>;
using calbridge::CAppointmentService;
using jvxtest::MatchesGolden;
using jvxwin::CComBSTR;
using jvxwin::CComObject;
using jvxwin::CComPtr;

namespace calbridgetest {
namespace {

std::string Take(BSTR bstr) {
  if (!bstr) {
    return "<none>";
  }
  std::string s = jvxwin::Utf16ToUtf8(bstr);
  SysFreeString(bstr);
  return s;
}

// Fixture for tests that script the mail client engine with Run, put a service on an item and
// compare what it returns. Every service made through Service() is held until TearDown, so tests
// can work with plain pointers and need no cleanup of their own.
class ApptService : public ApptHostTest {
 protected:
  void SetUp() override {
    ApptHostTest::SetUp();
    // Comes after the base set-up because it goes through the inherited m_pGlobal. The
    // appointments made below name their time zone.
    m_pGlobal->LoadTimeZones();
  }
  void TearDown() override {
    // The services let go of their items while the host is still up: first Uninit on each, then
    // the references, and only then the base tear-down.
    for (auto& sp : m_vecServices) {
      sp->Uninit();
    }
    m_vecServices.clear();
    ApptHostTest::TearDown();
  }
  // Creates a service bound to the item. The returned pointer is borrowed: it stays valid until
  // TearDown and must not be released by the test.
  CAppointmentService* Service(_AppointmentItem* pItem) {
    CComObject<CAppointmentService>* p = nullptr;
    EXPECT_EQ(CComObject<CAppointmentService>::CreateInstance(&p), S_OK);
    // In ATL, CreateInstance hands out an object whose reference count is still zero. Holding it
    // before Init keeps a passing AddRef and Release inside Init from destroying it.
    CComPtr<CComObject<CAppointmentService>> sp(p);
    EXPECT_EQ(p->Init(pItem), S_OK);
    m_vecServices.push_back(sp);
    return p;
  }
  // The appointment information with the item's generated identity blanked.
  std::string Info(CAppointmentService* p) {
    BSTR bstr = nullptr;
    EXPECT_EQ(p->GetApptInfo(&bstr), S_OK);
    // The pattern expects the styled form with a space on each side of the colon. In any other
    // layout the generated id would stay in the text and the golden comparison would differ on
    // each run.
    return std::regex_replace(Take(bstr), std::regex("\"GlobalEventID\" : \"[^\"]*\""),
                              "\"GlobalEventID\" : \"<id>\"");
  }
  // 2026-03-02 is a Monday, so a weekly series on "mo" begins on this very day, and offsets of 7
  // or 14 days from the start hit later occurrences.
  int64_t Appointment(const std::string& strSubject = "Review") {
    const int64_t id = NewItem("meeting", strSubject);
    const std::string s = std::to_string(id);
    Run("set " + s + " zone \"W. Europe Standard Time\"");
    Run("set " + s + " start \"2026-03-02 09:00\"");
    Run("set " + s + " duration 45");
    return id;
  }
  std::string Id(int64_t n) { return std::to_string(n); }
  // A weekly series with the add-in's meeting key and recurring type.
  int64_t Series(const char* szKey, const char* szRecurringType) {
    // Five Mondays: 2, 9, 16, 23 and 30 March 2026. The key and type are written on the series
    // item itself, not through a service, so a service made later has to find them there.
    const int64_t id = Appointment();
    Run("recur " + Id(id) + " weekly days=mo count=5");
    calbridge::CApptHelper series(Item(id));
    EXPECT_EQ(series.SetData(W(u"toviMeetingKey"), W(jvxwin::Utf8ToUtf16(szKey))), S_OK);
    EXPECT_EQ(series.SetData(W(u"toviRecurringType"), W(jvxwin::Utf8ToUtf16(szRecurringType))),
              S_OK);
    return id;
  }
  // The occurrence of a series some days after its first start.
  _AppointmentItem* Occurrence(int64_t id, int nDays) {
    // A DATE counts days, so adding whole days keeps the time of day. GetOccurrence needs the
    // exact start of an occurrence: with the series above, 7 gives 9 March, while 3 would fail the
    // expectation.
    CComPtr<RecurrencePattern> spPattern;
    EXPECT_EQ(Item(id)->GetRecurrencePattern(&spPattern), S_OK);
    DATE dtStart = 0;
    Item(id)->get_Start(&dtStart);
    CComPtr<_AppointmentItem> spOcc;
    EXPECT_EQ(spPattern->GetOccurrence(dtStart + nDays, &spOcc), S_OK);
    return spOcc;  // the client keeps the object
  }
  // A parse failure is recorded together with the text but does not stop the test, so the
  // assertions after it still run on whatever value came back.
  Json::Value Parse(const std::string& s) {
    Json::Value v;
    EXPECT_TRUE(ParseJsonText(s, v)) << s;
    return v;
  }

  // The references that keep the services alive, since Service() returns only a plain pointer.
  std::vector<CComPtr<CComObject<CAppointmentService>>> m_vecServices;
};

// One required and one optional attendee, both given as "Name <address>", a form that resolves
// here without any directory entry.
TEST_F(ApptService, SingleAppointmentInformation) {
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " \"Ann <ann@example.com>\" required");
  Run("recipient " + Id(id) + " \"Bob <bob@example.com>\" optional");
  EXPECT_TRUE(MatchesGolden(JVX_GOLDEN("appt_single.json"), Info(Service(Item(id)))));
}

TEST_F(ApptService, PrivacyFlagAndNoAttendees) {
  // The sensitivities are normal, personal, private and confidential. Only the last two raise the
  // flag, so personal counts as not private.
  const struct {
    int nSensitivity;
    int nFlag;
  } kCases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
  for (const auto& c : kCases) {
    const int64_t id = Appointment();
    Run("set " + Id(id) + " sensitivity " + std::to_string(c.nSensitivity));
    const Json::Value v = Parse(Info(Service(Item(id))));
    EXPECT_EQ(v["privateFlag"].asInt(), c.nFlag) << c.nSensitivity;
    // Without recipients the member is missing altogether rather than an empty array.
    EXPECT_FALSE(v.isMember("attendees"));
  }
  const int64_t id = Appointment();
  Run("set " + Id(id) + " sensitivity 3");
  EXPECT_TRUE(MatchesGolden(JVX_GOLDEN("appt_confidential.json"), Info(Service(Item(id)))));
}

TEST_F(ApptService, AtMostFiveHundredAttendees) {
  const int64_t id = Appointment();
  CComPtr<Recipients> spRecips;
  ASSERT_EQ(Item(id)->get_Recipients(&spRecips), S_OK);
  // Added through the object model, 100 more than the information will carry.
  for (int i = 0; i < 600; ++i) {
    CComPtr<Recipient> spRecip;
    const std::u16string name = u"User <u" + jvxwin::Utf8ToUtf16(std::to_string(i)) + u"@ex.com>";
    ASSERT_EQ(spRecips->Add(CComBSTR(name.c_str()), &spRecip), S_OK);
  }
  const Json::Value v = Parse(Info(Service(Item(id))));
  ASSERT_EQ(v["attendees"].size(), 500u);
  // The first 500 are kept in their order: index 499 is u499, and u500 to u599 are dropped.
  EXPECT_EQ(v["attendees"][499]["email"].asString(), "u499@ex.com");
}

// Counterpart to the limit above: GetInvitees has no cap at 500 and walks the recipients
// backwards, so u599 comes first and u0 last.
TEST_F(ApptService, EveryInviteeFromTheLastDownBeyondFiveHundred) {
  const int64_t id = Appointment();
  for (int i = 0; i < 600; ++i) {
    Run("recipient " + Id(id) + " u" + std::to_string(i) + "@ex.com required");
  }
  BSTR bstr = nullptr;
  ASSERT_EQ(Service(Item(id))->GetInvitees(&bstr), S_OK);
  const Json::Value inv = Parse(Take(bstr));
  ASSERT_EQ(inv.size(), 600u);
  EXPECT_EQ(inv[0]["email"].asString(), "u599@ex.com");
  EXPECT_EQ(inv[599]["email"].asString(), "u0@ex.com");
}

// The name that cannot be resolved sits between Ann and Bob, so the golden file also shows that a
// recipient after it is still handled. The room is resolved through the directory by its display
// name.
TEST_F(ApptService, UnresolvedRecipientIsLeftOutAndRoomsListed) {
  Run("directory add \"Room One\" room1@example.com room");
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " \"Ann <ann@example.com>\" required");
  Run("recipient " + Id(id) + " \"nobody at all\" required");
  Run("recipient " + Id(id) + " \"Bob <bob@example.com>\" required");
  Run("recipient " + Id(id) + " \"Room One\" resource");
  EXPECT_TRUE(MatchesGolden(JVX_GOLDEN("appt_unresolved_and_room.json"), Info(Service(Item(id)))));
}

TEST_F(ApptService, DirectoryAddressResolvedOnceThenFromTheCache) {
  // The entry repeats its main address as an upper-case SMTP proxy and has an X500 one as well.
  // Only two addresses may come out: the main one once, then carl.second. The X500 name is no mail
  // address and is dropped.
  Run("directory add \"Carl Dir\" carl@example.com ex=/o=Org/cn=carl proxy=SMTP:carl@example.com "
      "proxy=smtp:carl.second@example.com proxy=X500:/o=Old/cn=carl");
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " /o=Org/cn=carl required");
  CAppointmentService* p = Service(Item(id));
  const Json::Value v = Parse(Info(p));
  ASSERT_EQ(v["attendees"].size(), 1u);
  EXPECT_EQ(v["attendees"][0]["email"].asString(), "carl@example.com");
  // The baseline for the rest of the test: from here on, only a lookup that misses the cache may
  // raise the count.
  const int nOpens = m_pClient->Core().m_nAddressBookOpens;
  EXPECT_GE(nOpens, 1);
  std::vector<W> cached;
  EXPECT_TRUE(m_pGlobal->LookupEx2Smtp(W(u"/o=Org/cn=carl"), cached));
  EXPECT_EQ(cached.size(), 2u);
  // The directory no longer knows the name: the cache answers, the address book is not asked.
  m_pClient->Core().m_store.Data().vecDirectory.clear();
  // With the directory empty, two addresses in the right order can only come from the cache, and
  // the unchanged count of opens confirms it.
  calbridge::CAddressList list;
  ASSERT_EQ(p->ResolveName(W(u"/o=Org/cn=carl"), list), S_OK);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(jvxwin::Utf16ToUtf8(list[0].GetCData()), "carl@example.com");
  EXPECT_EQ(jvxwin::Utf16ToUtf8(list[1].GetCData()), "carl.second@example.com");
  EXPECT_EQ(m_pClient->Core().m_nAddressBookOpens, nOpens);
  // Without the cache entry the address book is asked and no longer finds it.
  calbridge::CAddressList none;
  // A miss costs exactly one opening of the address book, and the failed call leaves the list
  // empty.
  EXPECT_TRUE(FAILED(p->ResolveName(W(u"/o=Org/cn=other"), none)));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(m_pClient->Core().m_nAddressBookOpens, nOpens + 1);
}

// What the address cache file is on the disk: its bytes, and the file they are in.
struct CacheFileState {
  std::string strBytes;
  // Changes when the file is replaced by a new one, for example by writing a temporary file and
  // renaming it, even if the bytes are equal.
  ino_t nInode = 0;
  // The status change time. It moves on a rewrite in place, which the inode alone would not show.
  int64_t nChangeNs = 0;
};

// Reads bytes, inode and change time together, so that two snapshots can prove that nothing was
// written in between, and not merely that the content came out the same.
CacheFileState AddressCacheOnDisk() {
  char16_t szPath[MAX_PATH] = {};
  EXPECT_GT(GetPluginAppDataPath(u"ex2smtp.json", szPath), 0);
  const std::filesystem::path path = jvxwin::NativePath(szPath);
  CacheFileState state;
  state.strBytes = jvxtest::ReadFileBytes(path);
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  state.nInode = st.st_ino;
  // Widened to 64 bits before the multiplication: about 1.8e9 seconds become 1.8e18 nanoseconds,
  // which still fits below 9.2e18.
  state.nChangeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return state;
}

TEST_F(ApptService, AttendeesFoundInTheCacheWriteNothingAndANewOneIsKept) {
  Run("directory add \"Dora Dir\" dora@example.com ex=/o=Org/cn=dora");
  Run("directory add \"Carl Dir\" carl@example.com ex=/o=Org/cn=carl "
      "proxy=smtp:carl.second@example.com");
  // The cache knows another address than the directory: the attendee shows which one answered.
  ASSERT_TRUE(m_pGlobal->StoreEx2Smtp(W(u"/o=Org/cn=dora"), {W(u"dora.cached@example.com")}));
  // Taken after the seeding store, which must already have reached the disk for the next check to
  // hold.
  const CacheFileState before = AddressCacheOnDisk();
  ASSERT_EQ(before.strBytes, "{\"/o=Org/cn=dora\":[\"dora.cached@example.com\"]}\n");
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " /o=Org/cn=dora required");
  Run("recipient " + Id(id) + " \"Ann <ann@example.com>\" required");
  CAppointmentService* p = Service(Item(id));
  const int nOpens = m_pClient->Core().m_nAddressBookOpens;
  // Two rounds, so that neither the first call nor a repeated one on the same service opens the
  // address book or touches the file.
  for (int nRound = 0; nRound < 2; ++nRound) {
    const Json::Value v = Parse(Info(p));
    ASSERT_EQ(v["attendees"].size(), 2u);
    // The display name comes from the directory entry while the address comes from the cache, so
    // the two are looked up separately.
    EXPECT_EQ(v["attendees"][0]["name"].asString(), "Dora Dir");
    EXPECT_EQ(v["attendees"][0]["email"].asString(), "dora.cached@example.com");
    EXPECT_EQ(v["attendees"][1]["email"].asString(), "ann@example.com");
  }
  // Neither Dora, who is cached, nor Ann, whose address is in her recipient text, needed the
  // address book.
  EXPECT_EQ(m_pClient->Core().m_nAddressBookOpens, nOpens);
  // All three parts must match. Equal bytes alone would also result from a needless rewrite.
  const CacheFileState afterHits = AddressCacheOnDisk();
  EXPECT_EQ(afterHits.strBytes, before.strBytes);
  EXPECT_EQ(afterHits.nInode, before.nInode);
  EXPECT_EQ(afterHits.nChangeNs, before.nChangeNs);
  // An address the cache does not hold is resolved once and written beside the old one.
  Run("recipient " + Id(id) + " /o=Org/cn=carl optional");
  // The same service sees the recipient added since its last call, so the attendees are read from
  // the item each time.
  const Json::Value v = Parse(Info(p));
  ASSERT_EQ(v["attendees"].size(), 3u);
  EXPECT_EQ(v["attendees"][2]["name"].asString(), "Carl Dir");
  EXPECT_EQ(v["attendees"][2]["email"].asString(), "carl@example.com");
  // One opening for the one unknown address. Dora is still answered from the cache.
  EXPECT_EQ(m_pClient->Core().m_nAddressBookOpens, nOpens + 1);
  // The keys are in sorted order, so carl stands before dora although he was added later. Both of
  // Carl's addresses are stored, while Dora's seeded entry is left as it was.
  EXPECT_EQ(AddressCacheOnDisk().strBytes,
            "{\"/o=Org/cn=carl\":[\"carl@example.com\",\"carl.second@example.com\"],"
            "\"/o=Org/cn=dora\":[\"dora.cached@example.com\"]}\n");
}

// A directory entry marked as a list yields its main address first and then its proxy, in the same
// shape as a mailbox.
TEST_F(ApptService, ADistributionListResolvesThroughItsOwnProperties) {
  Run("directory add \"Team List\" team@example.com ex=/o=Org/cn=team "
      "proxy=smtp:team.all@example.com list");
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " /o=Org/cn=team required");
  calbridge::CAddressList list;
  ASSERT_EQ(Service(Item(id))->ResolveName(W(u"/o=Org/cn=team"), list), S_OK);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(jvxwin::Utf16ToUtf8(list[0].GetCData()), "team@example.com");
  EXPECT_EQ(jvxwin::Utf16ToUtf8(list[1].GetCData()), "team.all@example.com");
}

TEST_F(ApptService, InviteesInReverseOrderWithoutRooms) {
  Run("directory add \"Room B\" roomb@example.com room");
  Run("directory add \"Room A\" rooma@example.com room");
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " \"Ann <ann@example.com>\" required");
  Run("recipient " + Id(id) + " \"Room B\" resource");
  Run("recipient " + Id(id) + " \"Bob <bob@example.com>\" optional");
  Run("recipient " + Id(id) + " \"Room A\" resource");
  // Room B is booked a second time, and the room list must still name it once.
  Run("recipient " + Id(id) + " \"Room B\" resource");
  CAppointmentService* p = Service(Item(id));
  BSTR bstr = nullptr;
  ASSERT_EQ(p->GetInvitees(&bstr), S_OK);
  const Json::Value inv = Parse(Take(bstr));
  ASSERT_EQ(inv.size(), 2u);
  // The people in reverse order of adding, with the rooms between them skipped.
  EXPECT_EQ(inv[0]["email"].asString(), "bob@example.com");
  EXPECT_EQ(inv[1]["email"].asString(), "ann@example.com");
  bstr = nullptr;
  ASSERT_EQ(p->GetMeetingRooms(&bstr), S_OK);
  const Json::Value rooms = Parse(Take(bstr));
  ASSERT_EQ(rooms.size(), 2u);
  // Room A comes first although a walk from either end of the recipients meets Room B first, so
  // the result does not simply follow the recipient order.
  EXPECT_EQ(rooms[0]["displayName"].asString(), "Room A");
  EXPECT_EQ(rooms[1]["displayName"].asString(), "Room B");
}

// The two calls report "nothing" differently: the rooms come back as the JSON text null with a
// line end, the invitees as a null string with S_OK. A caller has to handle both.
TEST_F(ApptService, NoRoomsIsNull) {
  CAppointmentService* p = Service(Item(Appointment()));
  BSTR bstr = nullptr;
  ASSERT_EQ(p->GetMeetingRooms(&bstr), S_OK);
  EXPECT_EQ(Take(bstr), "null\n");
  bstr = nullptr;
  EXPECT_EQ(p->GetInvitees(&bstr), S_OK);
  EXPECT_EQ(bstr, nullptr);
}

TEST_F(ApptService, OwnerFromTheDirectoryWithAtMostThirty) {
  std::string line = "directory add \"Olga Owner\" olga@example.com ex=/o=Org/cn=olga";
  // Together with the main address this makes 41, of which 30 may be returned: olga@ first, then
  // olga0 to olga28.
  for (int i = 0; i < 40; ++i) {
    line += " proxy=smtp:olga" + std::to_string(i) + "@example.com";
  }
  Run(line);
  Run("owner \"Olga Owner\" olga@example.com ex=/o=Org/cn=olga");
  CAppointmentService* p = Service(Item(Appointment()));
  BSTR bstr = nullptr;
  ASSERT_EQ(p->get_Owner(&bstr), S_OK);
  const std::string text = Take(bstr);
  EXPECT_EQ(text.back(), '\n');
  const Json::Value v = Parse(text);
  ASSERT_EQ(v.size(), 30u);
  EXPECT_EQ(v[0]["smtp"].asString(), "olga@example.com");
  EXPECT_EQ(v[1]["smtp"].asString(), "olga0@example.com");
}

TEST_F(ApptService, NamedValuesAndParentValues) {
  const int64_t id = Appointment();
  CAppointmentService* p = Service(Item(id));
  ASSERT_EQ(p->StoreData(CComBSTR(u"meetingTopic"), CComBSTR(u"Budget")), S_OK);
  BSTR bstr = nullptr;
  // Stored without the "mapi_" prefix and read with it: both spellings reach the same value.
  ASSERT_EQ(p->GetStoreData(CComBSTR(u"mapi_meetingTopic"), &bstr), S_OK);
  EXPECT_EQ(Take(bstr), "Budget");
  bstr = nullptr;
  EXPECT_EQ(p->GetParentStoreData(CComBSTR(u"meetingTopic"), &bstr), E_FAIL);
  Run("recur " + Id(id) + " weekly days=mo");
  // Still a failure after the item becomes a series: the master has no parent either. Only an
  // occurrence or exception could have one.
  EXPECT_EQ(p->GetParentStoreData(CComBSTR(u"meetingTopic"), &bstr), E_FAIL);
  EXPECT_EQ(bstr, nullptr);
  ASSERT_EQ(p->ResetMeetingKey(), S_OK);
  // After a reset the key reads as an empty text with S_OK, not as a failure or a null string.
  ASSERT_EQ(p->GetStoreData(CComBSTR(u"toviMeetingKey"), &bstr), S_OK);
  EXPECT_EQ(Take(bstr), "");
}

TEST_F(ApptService, SmallMembers) {
  const int64_t id = Appointment();
  CAppointmentService* p = Service(Item(id));
  BSTR k1 = nullptr, k2 = nullptr;
  // An item without keys gives two empty strings, not null ones.
  ASSERT_EQ(p->GetOccurrenceExceptionToviMeetingKey(&k1, &k2), S_OK);
  EXPECT_EQ(Take(k1), "");
  EXPECT_EQ(Take(k2), "");
  EXPECT_TRUE(p->IsSameItem(Item(id)));
  // The other appointment has the same subject, start and duration, so the comparison goes by
  // identity and not by content.
  EXPECT_FALSE(p->IsSameItem(Item(Appointment())));
  ASSERT_EQ(p->put_Location(CComBSTR(u"Room 7")), S_OK);
  BSTR loc = nullptr;
  ASSERT_EQ(p->get_Location(&loc), S_OK);
  EXPECT_EQ(Take(loc), "Room 7");
  // Saved first, so that the change MakeUnsaved makes to the flag is visible.
  ASSERT_EQ(Item(id)->Save(), S_OK);
  VARIANT_BOOL bSaved = VARIANT_FALSE;
  Item(id)->get_Saved(&bSaved);
  EXPECT_TRUE(bSaved);
  ASSERT_EQ(p->MakeUnsaved(), S_OK);
  Item(id)->get_Saved(&bSaved);
  EXPECT_FALSE(bSaved);
  VARIANT_BOOL bWord = VARIANT_TRUE;
  EXPECT_EQ(p->HasWordEditor(&bWord), S_OK);
  EXPECT_EQ(bWord, VARIANT_TRUE);
  EXPECT_EQ(p->Refresh(), S_OK);
  // TearDown calls Uninit on this service once more, so a second call has to be harmless.
  p->Uninit();
  // Without an item this call answers S_FALSE, which passes a SUCCEEDED test. Callers must compare
  // with S_OK to notice it, while the members below fail with E_FAIL.
  EXPECT_EQ(p->GetApptInfo(&loc), S_FALSE);
  EXPECT_EQ(p->get_Subject(&loc), E_FAIL);
  EXPECT_EQ(p->put_Subject(CComBSTR(u"x")), E_FAIL);
  EXPECT_EQ(p->SaveAppintment(), E_FAIL);
  EXPECT_EQ(p->HasWordEditor(&bWord), E_FAIL);
  // The failing call still resets its output, which held VARIANT_TRUE from the call before.
  EXPECT_EQ(bWord, VARIANT_FALSE);
}

TEST_F(ApptService, ReachableThroughDispatch) {
  const int64_t id = Appointment();
  CAppointmentService* p = Service(Item(id));
  CComPtr<IDispatch> spDisp;
  // The service implements more than one interface, so the cast picks the one whose QueryInterface
  // is called.
  ASSERT_EQ(static_cast<IAppointmentService*>(p)->QueryInterface(JVX_UUIDOF(IDispatch),
                                                                 reinterpret_cast<void**>(&spDisp)),
            S_OK);
  DISPID dispid = 0;
  ASSERT_EQ(jvxwin::DispatchIdOfName(spDisp, u"GetOccurrenceExceptionToviMeetingKey", &dispid),
            S_OK);
  // The number is part of the interface: a caller that has stored it instead of asking by name
  // would reach another member if it changed.
  EXPECT_EQ(dispid, 22);
  ASSERT_EQ(jvxwin::DispatchPutProperty(spDisp, u"Subject", CComBSTR(u"By name")), S_OK);
  jvxwin::CComVariant subject;
  ASSERT_EQ(jvxwin::DispatchGetProperty(spDisp, u"Subject", &subject), S_OK);
  ASSERT_EQ(subject.vt, VT_BSTR);
  EXPECT_EQ(jvxwin::Utf16ToUtf8(subject.bstrVal), "By name");
  // The ribbon interface is reached from the same object, by QueryInterface on the appointment
  // interface.
  CComPtr<IRibbonCtrlService> spRibbon;
  ASSERT_EQ(static_cast<IAppointmentService*>(p)->QueryInterface(
                JVX_UUIDOF(IRibbonCtrlService), reinterpret_cast<void**>(&spRibbon)),
            S_OK);
  EXPECT_EQ(spRibbon->Refresh(), S_OK);
}

// szName becomes both the test's suffix and part of the golden file's name, and szRecur is handed
// to the recur command as it stands.
struct RuleCase {
  const char* szName;
  const char* szRecur;
};
// Lets the test framework print a readable case name. Without it, it would dump the bytes of the
// structure.
std::ostream& operator<<(std::ostream& os, const RuleCase& c) {
  return os << c.szName;
}

class RecurrenceRules : public ApptService, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RecurrenceRules, MasterRule) {
  const int64_t id = Appointment();
  Run("recur " + Id(id) + " " + GetParam().szRecur);
  CAppointmentService* p = Service(Item(id));
  Json::Value info(Json::objectValue);
  // A result of 1 means that a rule was written into info. A single appointment gives 0 and leaves
  // info empty.
  ASSERT_EQ(p->GetRecurrenceInfo(info), 1);
  EXPECT_TRUE(MatchesGolden(JVX_GOLDEN(std::string("recur_") + GetParam().szName + ".json"),
                            WriteStyledJson(info)));
}

// The names must be unique and made of letters, digits and underscores. "yearly", for instance, is
// compared with recur_yearly.json, so a new case needs a golden file of its own. In last_friday,
// instance 5 stands for the last one of the month.
INSTANTIATE_TEST_SUITE_P(
    Patterns,
    RecurrenceRules,
    ::testing::Values(RuleCase{"weekly_mo_we_fr", "weekly days=mo,we,fr count=10"},
                      RuleCase{"last_friday", "monthnth instance=5 days=fr until=2026-12-31"},
                      RuleCase{"yearly", "yearly count=3"},
                      RuleCase{"daily_no_end", "daily interval=2"},
                      RuleCase{"monthly_day", "monthly day=15 count=4"}),
    [](const auto& info) { return std::string(info.param.szName); });

TEST_F(ApptService, SingleItemHasNoRecurrenceInfo) {
  CAppointmentService* p = Service(Item(Appointment()));
  Json::Value info(Json::objectValue);
  EXPECT_EQ(p->GetRecurrenceInfo(info), 0);
  EXPECT_TRUE(info.empty());
}

TEST_F(ApptService, OccurrenceKeysAndOriginalStart) {
  const int64_t id = Series("777", "1");
  calbridge::CApptHelper series(Item(id));
  // The occurrence of 9 March, which has no key of its own, so both keys below are the series'
  // key.
  CAppointmentService* p = Service(Occurrence(id, 7));
  Json::Value info(Json::objectValue);
  ASSERT_EQ(p->GetOccurrenceInfo(info), 1);
  EXPECT_TRUE(info["recurrence"].asBool());
  EXPECT_EQ(info["recurrenceType"].asInt(), 1);
  // The series starts at 09:00 UTC, 10:00 in Berlin: the occurrence of 2026-03-09 likewise.
  EXPECT_EQ(info["originalStartTime"].asInt64(), 1773046800);
  BSTR k1 = nullptr, k2 = nullptr;
  p->GetOccurrenceExceptionToviMeetingKey(&k1, &k2);
  EXPECT_EQ(Take(k1), "777");
  EXPECT_EQ(Take(k2), "777");
  // A series without a key: nothing.
  ASSERT_EQ(series.SetData(W(u"toviMeetingKey"), W()), S_OK);
  // A new service on another occurrence, made after the series' key was emptied, so nothing read
  // earlier can answer for it.
  CAppointmentService* pNoKey = Service(Occurrence(id, 14));
  Json::Value info3(Json::objectValue);
  EXPECT_EQ(pNoKey->GetOccurrenceInfo(info3), 0);
  EXPECT_TRUE(info3.empty());
}

TEST_F(ApptService, OccurrenceOfASeriesWithoutFixedTime) {
  const int64_t id = Series("778", "2");
  calbridge::CApptHelper series(Item(id));
  CAppointmentService* p = Service(Occurrence(id, 7));
  Json::Value info(Json::objectValue);
  ASSERT_EQ(p->GetOccurrenceInfo(info), 1);
  // The call returns 1 but writes nothing for recurring type 2, so a caller cannot take 1 to mean
  // that the members are there. The keys are still found.
  EXPECT_TRUE(info.empty()) << WriteStyledJson(info);
  BSTR k1 = nullptr, k2 = nullptr;
  p->GetOccurrenceExceptionToviMeetingKey(&k1, &k2);
  EXPECT_EQ(Take(k1), "778");
  EXPECT_EQ(Take(k2), "778");
}

TEST_F(ApptService, OwnerFromTheStoreEntryWhenTheOrganizerIsUnresolved) {
  Run("directory add \"Olga Owner\" olga@example.com ex=/o=Org/cn=olga");
  Run("owner \"Olga Owner\" olga@example.com ex=/o=Org/cn=olga");
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " \"not known\" organizer");
  CComPtr<AddressEntry> spOrganizer;
  ASSERT_EQ(Item(id)->GetOrganizer(&spOrganizer), S_OK);
  // Makes sure of the starting point: the call succeeds but gives no organizer, so the owner has
  // to come from the store's entry.
  ASSERT_FALSE(spOrganizer);
  CAppointmentService* p = Service(Item(id));
  BSTR bstr = nullptr;
  ASSERT_EQ(p->get_Owner(&bstr), S_OK);
  EXPECT_EQ(Take(bstr), "[{\"smtp\":\"olga@example.com\"}]\n");
}

TEST_F(ApptService, OwnerFailureIsNotCached) {
  Run("owner \"Olga Owner\" olga@example.com ex=/o=Org/cn=olga");
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " \"not known\" organizer");
  CAppointmentService* p = Service(Item(id));
  BSTR bstr = nullptr;
  // The store names the owner, but with no directory entry no address can be found, and the output
  // stays null.
  EXPECT_EQ(p->get_Owner(&bstr), E_FAIL);
  EXPECT_EQ(bstr, nullptr);
  // The same service is asked again once the entry exists. Had the failure been remembered, this
  // call would fail too.
  Run("directory add \"Olga Owner\" olga@example.com ex=/o=Org/cn=olga");
  ASSERT_EQ(p->get_Owner(&bstr), S_OK);
  EXPECT_EQ(Take(bstr), "[{\"smtp\":\"olga@example.com\"}]\n");
}

TEST_F(ApptService, ExceptionKeysAndRecordedOriginalStart) {
  const int64_t id = Series("900", "1");
  calbridge::CApptHelper series(Item(id));
  _AppointmentItem* pOcc = Occurrence(id, 14);
  // Moved by an hour and saved: an exception that records where it came from.
  DATE dtStart = 0;
  pOcc->get_Start(&dtStart);
  // A DATE counts in days, so 1.0 / 24 is one hour: from 09:00 to 10:00 UTC on 16 March.
  ASSERT_EQ(pOcc->put_Start(dtStart + 1.0 / 24), S_OK);
  ASSERT_EQ(pOcc->Save(), S_OK);
  OlRecurrenceState nState = olApptNotRecurring;
  pOcc->get_RecurrenceState(&nState);
  // The rest depends on the client having turned the moved occurrence into an exception.
  ASSERT_EQ(nState, olApptException);
  calbridge::CApptHelper exception(pOcc);
  // 2026-03-16 09:00 UTC, the slot before the move.
  EXPECT_EQ(exception.GetOriginalDateTimeStamp(), 1773651600);
  CAppointmentService* p = Service(pOcc);
  Json::Value info(Json::objectValue);
  ASSERT_EQ(p->GetOccurrenceInfo(info), 1);
  // The slot before the move. The new start would be 3600 higher, 1773655200.
  EXPECT_EQ(info["originalStartTime"].asInt64(), 1773651600);
  // With a key of its own the parent key stays empty.
  ASSERT_EQ(exception.SetData(W(u"toviMeetingKey"), W(u"901")), S_OK);
  W key, parent;
  ASSERT_TRUE(p->GetToviMeetingKey(key, parent));
  EXPECT_EQ(jvxwin::Utf16ToUtf8(key.GetCData()), "901");
  EXPECT_TRUE(parent.IsEmpty());
  // Without one, the series' key is both.
  ASSERT_EQ(exception.SetData(W(u"toviMeetingKey"), W()), S_OK);
  W key2, parent2;
  ASSERT_TRUE(p->GetToviMeetingKey(key2, parent2));
  EXPECT_EQ(jvxwin::Utf16ToUtf8(key2.GetCData()), "900");
  EXPECT_EQ(jvxwin::Utf16ToUtf8(parent2.GetCData()), "900");
}

TEST_F(ApptService, KeyFromTheWebAddInAfterAReset) {
  const int64_t id = Appointment();
  CAppointmentService* p = Service(Item(id));
  ASSERT_EQ(p->StoreData(CComBSTR(u"toviMeetingKey"), CComBSTR(u"55")), S_OK);
  W key, parent;
  ASSERT_TRUE(p->GetToviMeetingKey(key, parent));
  EXPECT_EQ(jvxwin::Utf16ToUtf8(key.GetCData()), "55");
  ASSERT_EQ(p->ResetMeetingKey(), S_OK);
  // Clears the 55 of the first lookup so that it cannot be mistaken for a later result.
  key = W();
  EXPECT_FALSE(p->GetToviMeetingKey(key, parent));
  // The property holds JSON whose kwopInfo member is itself JSON in a string, hence the layers of
  // backslashes. The innermost text is {"meetingKey":"12"}, and no key is taken from it.
  Run("userprop " + Id(id) + " " + jvxwin::Utf16ToUtf8(calbridge::O365_ADDIN_MAPI_MAME_2) +
      " \"{\\\"kwopInfo\\\":\\\"{\\\\\\\"meetingKey\\\\\\\":\\\\\\\"12\\\\\\\"}\\\"}\"");
  EXPECT_FALSE(p->GetToviMeetingKey(key, parent));
  // Here the inner text has the key as the number 88 and also a recurring type. This one is
  // accepted, and the key comes back as the text "88".
  Run("userprop " + Id(id) + " " + jvxwin::Utf16ToUtf8(calbridge::O365_ADDIN_MAPI_NAME_GOV) +
      " \"{\\\"kwopInfo\\\":\\\"{\\\\\\\"meetingKey\\\\\\\":88,\\\\\\\"mapi_"
      "toviRecurringType\\\\\\\":1}\\\"}\"");
  ASSERT_TRUE(p->GetToviMeetingKey(key, parent));
  EXPECT_EQ(jvxwin::Utf16ToUtf8(key.GetCData()), "88");
  // The type comes from the add-in's property: the appointment itself has no recurrence pattern.
  EXPECT_TRUE(p->IsRecurringFixedTimeMeeting());
}

}  // namespace
}  // namespace calbridgetest

namespace calbridgetest {
namespace {

TEST_F(ApptService, AnAmbiguousNameIsFoundByTheAddressBookSearch) {
  Run("directory add \"Bob Builder\" bob@example.com ex=/o=Org/cn=bob "
      "proxy=smtp:bob.b@example.org");
  Run("directory add \"Bobby Tables\" bobby@example.com");
  Run("directory add \"Carl Other\" carl@example.com");
  CAppointmentService* p = Service(Item(Appointment()));
  calbridge::CAddressList resolved;
  // "Bob" fits both Bob Builder and Bobby Tables, so resolving refuses to choose and gives no
  // address.
  EXPECT_EQ(p->ResolveName(W(u"Bob"), resolved), static_cast<HRESULT>(0x80040700));  // ambiguous
  EXPECT_TRUE(resolved.empty());
  std::vector<W> cached;
  // The failed name must not enter the cache, where it would answer later lookups.
  EXPECT_FALSE(m_pGlobal->LookupEx2Smtp(W(u"Bob"), cached));
  calbridge::CAddressList found;
  p->SearchAddressBook(W(u"Bob"), found);
  std::vector<std::string> texts;
  for (const W& s : found) {
    texts.push_back(jvxwin::Utf16ToUtf8(s.GetCData()));
  }
  // Every address of each match, entry by entry: two for Bob Builder, one for Bobby Tables, none
  // for Carl.
  EXPECT_EQ(texts, (std::vector<std::string>{"bob@example.com", "bob.b@example.org",
                                             "bobby@example.com"}));
  calbridge::CAddressList none;
  p->SearchAddressBook(W(u"Nobody"), none);
  EXPECT_TRUE(none.empty());
}

TEST_F(ApptService, TheOwnerFallsBackToTheStoresServerText) {
  // Neither the address book nor its search knows the mailbox: the server text of the store's
  // entry is taken when it is an address, and kept for the mailbox's name.
  Run("owner \"Olga Owner\" olga@example.com ex=/o=Org/cn=olga");
  // What sets this apart from the failing owner lookup above: the store's entry now has a server
  // text in the form of an address.
  m_pClient->Core().m_store.Data().strServer = u"olga@mail.example.com";
  const int64_t id = Appointment();
  Run("recipient " + Id(id) + " \"not known\" organizer");
  CAppointmentService* p = Service(Item(id));
  BSTR bstr = nullptr;
  ASSERT_EQ(p->get_Owner(&bstr), S_OK);
  EXPECT_EQ(Take(bstr), "[{\"smtp\":\"olga@mail.example.com\"}]\n");
  std::vector<W> cached;
  // The cache key is the mailbox's directory name from the store, not the display name "Olga
  // Owner".
  ASSERT_TRUE(m_pGlobal->LookupEx2Smtp(W(u"/o=Org/cn=olga"), cached));
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(jvxwin::Utf16ToUtf8(cached[0].GetCData()), "olga@mail.example.com");
}

TEST_F(ApptService, IntervalZeroIsSentAsOne) {
  const int64_t id = Appointment();
  Run("recur " + Id(id) + " weekly days=mo interval=0 count=2");
  Json::Value info(Json::objectValue);
  ASSERT_EQ(Service(Item(id))->GetRecurrenceInfo(info), 1);
  const Json::Value& items = info["recurrenceRule"]["ruleItems"];
  ASSERT_GE(items.size(), 1u);
  EXPECT_EQ(items[0]["ruleItemType"].asString(), "INTERVAL");
  // The value is sent as text, and an interval of 0 is raised to 1.
  EXPECT_EQ(items[0]["ruleItemValue"].asString(), "1");
}

TEST_F(ApptService, NthInstancesOfMonthsAndYears) {
  // Instances 1 to 4 are sent as the number itself. Instance 5, the last one, is covered by the
  // last_friday case.
  for (int n = 1; n <= 4; ++n) {
    const std::string strN = std::to_string(n);
    const int64_t monthly = Appointment();
    Run("recur " + Id(monthly) + " monthnth instance=" + strN + " days=we count=3");
    Json::Value info(Json::objectValue);
    ASSERT_EQ(Service(Item(monthly))->GetRecurrenceInfo(info), 1);
    const Json::Value& rule = info["recurrenceRule"];
    EXPECT_EQ(rule["ruleType"].asString(), "MONTHLY") << n;
    EXPECT_EQ(info["recurrenceType"].asInt(), 1) << n;
    ASSERT_EQ(rule["ruleItems"].size(), 3u) << n;
    EXPECT_EQ(rule["ruleItems"][1]["ruleItemType"].asString(), "BYSETPOS") << n;
    EXPECT_EQ(rule["ruleItems"][1]["ruleItemValue"].asString(), strN) << n;
    EXPECT_EQ(rule["ruleItems"][2]["ruleItemType"].asString(), "BYDAY") << n;
    // Wednesday is sent as 4, which fits a count that starts with Sunday as 1.
    EXPECT_EQ(rule["ruleItems"][2]["ruleItemValue"].asString(), "4") << n;

    const int64_t yearly = Appointment();
    Run("recur " + Id(yearly) + " yearnth instance=" + strN + " days=we month=3 count=2");
    Json::Value year(Json::objectValue);
    ASSERT_EQ(Service(Item(yearly))->GetRecurrenceInfo(year), 1);
    EXPECT_EQ(year["recurrenceRule"]["ruleType"].asString(), "YEARLY") << n;
    EXPECT_EQ(year["recurrenceType"].asInt(), 0) << n;
    // A yearly rule by weekday carries only its interval: position, weekday and month are not
    // sent, and the recurrence type is 0 instead of the monthly 1.
    ASSERT_EQ(year["recurrenceRule"]["ruleItems"].size(), 1u) << n;
    EXPECT_EQ(year["recurrenceRule"]["ruleItems"][0]["ruleItemType"].asString(), "INTERVAL");
  }
}

// The client-schedule flag decides whether an invitation whose old id is no longer found, and
// whose text did not change, is written again: the meeting client's own meeting always gets it.
// The user's text stays either way.
TEST_F(ApptService, OnlyVariantTrueMarksAClientSchedule) {
  // VARIANT_TRUE is -1. The value 1 is non-zero and would pass a plain truth test, yet it must
  // count as false here.
  const struct {
    VARIANT_BOOL b;
    bool bWrittenAgain;
  } kCases[] = {{VARIANT_TRUE, true}, {1, false}, {VARIANT_FALSE, false}};
  for (const auto& c : kCases) {
    const int64_t id = Appointment();
    Run("set " + Id(id) + " body \"my own notes\"");
    CAppointmentService* p = Service(Item(id));
    ASSERT_EQ(p->Put_IsClientSchedule(c.b), S_OK);
    Json::Value seg(Json::objectValue);
    seg["txt"] = "Join the meeting";
    BSTR bstrNew = nullptr;
    // The old segment's id is not in the body and its text equals the new one, so the flag alone
    // decides whether the text is written.
    ASSERT_EQ(p->CommitCustMailSeg(
                  CComBSTR(WriteCompactJsonW(seg).c_str()),
                  CComBSTR(u"{\"segId\":\"not-there\",\"txt\":\"Join the meeting\"}"), &bstrNew),
              S_OK);
    SysFreeString(bstrNew);
    CComBSTR bstrBody;
    ASSERT_EQ(Item(id)->get_Body(&bstrBody), S_OK);
    const std::string body = jvxwin::Utf16ToUtf8(static_cast<const char16_t*>(bstrBody));
    EXPECT_EQ(body.find("Join the meeting") != std::string::npos, c.bWrittenAgain)
        << c.b << ": " << body;
    EXPECT_NE(body.find("my own notes"), std::string::npos) << c.b << ": " << body;
  }
}

}  // namespace
}  // namespace calbridgetest
