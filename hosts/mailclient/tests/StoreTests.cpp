// What an item keeps: named properties through MAPI before and after a save and across a restart,
// user properties sharing that store, occurrences of a series, and an unreadable store.

#include <filesystem>
#include <fstream>

#include <jvxtest/Files.h>
#include <win/prefix.h>

#include "Fixture.h"

namespace mailclient::test {
namespace {

using ItemStore = MailClientTest;

// The named property's tag (made when asked), through the item's message.
ULONG NamedTag(IMessage* pMsg,
               const GUID& set,
               const char16_t* szName,
               bool bCreate,
               HRESULT* pHr = nullptr) {
  // The set is copied because MAPINAMEID holds a pointer to a non-const GUID, which must stay
  // alive through the call below.
  GUID g = set;
  MAPINAMEID name{&g, MNID_STRING, {}};
  name.Kind.lpwstrName = const_cast<LPWSTR>(szName);
  LPMAPINAMEID names[] = {&name};
  LPSPropTagArray tags = nullptr;
  const HRESULT hr = pMsg->GetIDsFromNames(1, names, bCreate ? MAPI_CREATE : 0, &tags);
  if (pHr) {
    *pHr = hr;
  }
  // The array is tested rather than hr, because an unknown name gives a warning and still fills
  // the array, with an entry of type PT_ERROR. 0 is returned when no array came back. The tag is
  // copied out before the array is freed.
  ULONG tag = tags ? tags->aulPropTag[0] : 0;
  MAPIFreeBuffer(tags);
  return tag;
}

// Writes the text as a stream on the property, which MAPI_CREATE makes if it is absent. This
// changes the open message; keeping it across a restart still takes a save of the item.
HRESULT WriteText(IMessage* pMsg, ULONG tag, const std::u16string& text) {
  CComPtr<IUnknown> spUnk;
  // A tag looked up by name carries no usable type, so CHANGE_PROP_TYPE keeps its id and sets the
  // Unicode text type.
  HRESULT hr = pMsg->OpenProperty(CHANGE_PROP_TYPE(tag, PT_UNICODE), &IID_IStream, STGM_READWRITE,
                                  MAPI_CREATE | MAPI_MODIFY, &spUnk);
  if (FAILED(hr)) {
    return hr;
  }
  CComQIPtr<IStream> spStream(spUnk);
  ULONG written = 0;
  // The length is in bytes and leaves out the terminator: the nine characters of "987654321" are
  // written as 18 bytes.
  hr = spStream->Write(text.data(), static_cast<ULONG>(text.size() * 2), &written);
  return FAILED(hr) ? hr : spStream->Commit(0);
}

// *pHr receives the result of opening the property, so a caller can tell a missing property from
// one whose text is empty; both return an empty string.
std::u16string ReadText(IMessage* pMsg, ULONG tag, HRESULT* pHr) {
  CComPtr<IUnknown> spUnk;
  *pHr = pMsg->OpenProperty(CHANGE_PROP_TYPE(tag, PT_UNICODE), &IID_IStream, STGM_READ, 0, &spUnk);
  if (FAILED(*pHr)) {
    return {};
  }
  CComQIPtr<IStream> spStream(spUnk);
  std::u16string text;
  char16_t buf[64];
  ULONG got = 0;
  // Reads up to 64 characters (128 bytes) a round until a round gives no bytes. got counts bytes,
  // hence the halving: 18 bytes append 9 characters.
  while (SUCCEEDED(spStream->Read(buf, sizeof buf, &got)) && got) {
    text.append(buf, got / 2);
  }
  return text;
}

// Uses EXPECT_EQ because ASSERT_EQ needs a function returning void. The result is null when the
// object offers no IMessage, and otherwise holds its own reference.
CComQIPtr<IMessage> MessageOf(_AppointmentItem* p) {
  CComPtr<IUnknown> spUnk;
  EXPECT_EQ(p->get_MAPIOBJECT(&spUnk), S_OK);
  return CComQIPtr<IMessage>(spUnk);
}

TEST_F(ItemStore, NamedPropertiesThroughMapiBeforeAndAfterSaveAndRestart) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Keyed");
  CComQIPtr<IMessage> spMsg = MessageOf(p);
  ASSERT_TRUE(spMsg);
  HRESULT hr = S_OK;
  // Unknown names are not made without MAPI_CREATE.
  EXPECT_EQ(PROP_TYPE(NamedTag(spMsg, PS_PUBLIC_STRINGS, u"mapi_toviMeetingKey", false, &hr)),
            PT_ERROR);
  EXPECT_EQ(hr, MAPI_W_ERRORS_RETURNED);
  const ULONG tag = NamedTag(spMsg, PS_PUBLIC_STRINGS, u"mapi_toviMeetingKey", true);
  // Named properties have ids from MAPI_FIRST_NAMED_ID upwards; a failed lookup, with tag 0, stops
  // the test here.
  ASSERT_GE(PROP_ID(tag), MAPI_FIRST_NAMED_ID);
  // Making the name only reserves an id; the item has no value under it until one is written.
  EXPECT_EQ(ReadText(spMsg, tag, &hr), u"");
  EXPECT_EQ(hr, MAPI_E_NOT_FOUND);

  ASSERT_EQ(WriteText(spMsg, tag, u"987654321"), S_OK);
  EXPECT_EQ(ReadText(spMsg, tag, &hr), u"987654321");  // before any save
  LPSPropValue pv = nullptr;
  ASSERT_EQ(HrGetOneProp(spMsg, CHANGE_PROP_TYPE(tag, PT_UNICODE), &pv), S_OK);
  EXPECT_EQ(std::u16string(pv->Value.lpszW), u"987654321");
  MAPIFreeBuffer(pv);

  ASSERT_EQ(p->Save(), S_OK);
  EXPECT_EQ(ReadText(spMsg, tag, &hr), u"987654321");
  // The id is copied out because it is what finds the item again in the next client.
  const int64_t nId = p->m_data.nId;

  StartClient(false);  // a new client over the same store
  CComObject<CAppointment>* q = Core().ItemFor(nId);
  ASSERT_NE(q, nullptr);
  CComQIPtr<IMessage> spMsg2 = MessageOf(q);
  // Looked up without MAPI_CREATE, so the name's id must itself have survived the restart.
  const ULONG tag2 = NamedTag(spMsg2, PS_PUBLIC_STRINGS, u"mapi_toviMeetingKey", false);
  EXPECT_EQ(tag2, tag);
  EXPECT_EQ(ReadText(spMsg2, tag2, &hr), u"987654321");

  // Deleting and saving changes through MAPI alone.
  SPropTagArray del = {1, {tag2}};
  ASSERT_EQ(spMsg2->DeleteProps(&del, nullptr), S_OK);
  ASSERT_EQ(spMsg2->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
  StartClient(false);
  CComQIPtr<IMessage> spMsg3 = MessageOf(Core().ItemFor(nId));
  // The text is ignored here; only the result of opening the property matters.
  ReadText(spMsg3, tag2, &hr);
  EXPECT_EQ(hr, MAPI_E_NOT_FOUND);
}

TEST_F(ItemStore, UserPropertiesAreNamedPropertiesOfThePublicStrings) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Client made");
  CComPtr<UserProperties> spProps;
  ASSERT_EQ(p->get_UserProperties(&spProps), S_OK);
  CComPtr<UserProperty> spProp;
  CComVariant none;
  ASSERT_EQ(spProps->Add(CComBSTR(u"kSrc"), olText, none, none, &spProp), S_OK);
  ASSERT_EQ(spProp->put_Value(CComVariant(u"client")), S_OK);
  // Found ignoring case, the same object each time.
  CComPtr<UserProperty> spFound;
  ASSERT_EQ(spProps->Find(CComBSTR(u"KSRC"), none, &spFound), S_OK);
  EXPECT_EQ(spFound.p, spProp.p);
  // Visible through MAPI under the same name.
  CComQIPtr<IMessage> spMsg = MessageOf(p);
  HRESULT hr = S_OK;
  // No MAPI_CREATE here either: the name must already exist from adding the user property.
  const ULONG tag = NamedTag(spMsg, PS_PUBLIC_STRINGS, u"kSrc", false);
  EXPECT_EQ(ReadText(spMsg, tag, &hr), u"client");
  // And a MAPI write shows in the user property.
  ASSERT_EQ(WriteText(spMsg, tag, u"changed"), S_OK);
  CComVariant v;
  ASSERT_EQ(spProp->get_Value(&v), S_OK);
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(Str(v.bstrVal), u"changed");
  LONG n = 0;
  ASSERT_EQ(spProps->get_Count(&n), S_OK);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(spProps->Remove(1), S_OK);
  // Emptied first so that the null seen below must come from Find, which reports a missing name
  // with S_OK and no object.
  spFound.Release();
  ASSERT_EQ(spProps->Find(CComBSTR(u"kSrc"), none, &spFound), S_OK);
  EXPECT_FALSE(spFound);
  CComVariant after;
  EXPECT_EQ(spProp->get_Value(&after), E_UNEXPECTED);  // removed: the old object is dead
}

TEST_F(ItemStore, ARemovedRecipientsObjectDiesAndTheLaterOnesMoveUp) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Client made");
  CComPtr<Recipients> spList;
  ASSERT_EQ(p->get_Recipients(&spList), S_OK);
  CComPtr<Recipient> sp[3];
  const char16_t* names[] = {u"Ann <ann@example.com>", u"Bob <bob@example.com>",
                             u"Cy <cy@example.com>"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(spList->Add(CComBSTR(names[i]), &sp[i]), S_OK);
  }
  // Positions count from 1, so 4 is just past the three recipients; the refused call must leave
  // the list as it was.
  EXPECT_EQ(spList->Remove(4), DISP_E_BADINDEX);
  ASSERT_EQ(spList->Remove(2), S_OK);
  CComBSTR name;
  EXPECT_EQ(sp[1]->get_Name(&name), E_UNEXPECTED);  // removed: the old object is dead
  ASSERT_EQ(sp[2]->get_Address(&name), S_OK);       // the last one is now second
  EXPECT_EQ(Str(name), u"cy@example.com");
  CComPtr<Recipient> spSecond;
  ASSERT_EQ(spList->Item(CComVariant(2), &spSecond), S_OK);
  EXPECT_EQ(spSecond.p, sp[2].p);
  LONG n = 0;
  ASSERT_EQ(spList->get_Count(&n), S_OK);
  EXPECT_EQ(n, 2);
}

TEST_F(ItemStore, OccurrencesReportTheirMasterAsParent) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Weekly");
  // 2026-12-21 is a Monday, so the start itself falls on one of the days of the rule set next.
  ASSERT_TRUE(Run("set " + std::to_string(p->m_data.nId) + " start \"2026-12-21 09:00\""));
  ASSERT_TRUE(Run("recur " + std::to_string(p->m_data.nId) + " weekly days=mo,we"));
  ASSERT_EQ(p->Save(), S_OK);
  OlRecurrenceState st = olApptNotRecurring;
  ASSERT_EQ(p->get_RecurrenceState(&st), S_OK);
  EXPECT_EQ(st, olApptMaster);

  CComPtr<RecurrencePattern> spPattern;
  ASSERT_EQ(p->GetRecurrencePattern(&spPattern), S_OK);
  // A DATE counts days, so 46379.0 is midnight on 2026-12-23. The call below goes through seconds
  // to add nine hours, giving the 09:00 start.
  CComPtr<_AppointmentItem> spOcc;
  // Wednesday 2026-12-23 is in the series, Tuesday is not.
  ASSERT_EQ(spPattern->GetOccurrence(UnixToDate(DateToUnix(46379.0) + 9 * 3600), &spOcc), S_OK)
      << "2026-12-23";
  CComPtr<_AppointmentItem> spNone;
  EXPECT_EQ(spPattern->GetOccurrence(46378.0, &spNone), E_INVALIDARG);
  ASSERT_EQ(spOcc->get_RecurrenceState(&st), S_OK);
  EXPECT_EQ(st, olApptOccurrence);
  CComPtr<IDispatch> spParent;
  ASSERT_EQ(spOcc->get_Parent(&spParent), S_OK);
  // The cast goes through _AppointmentItem to pick one particular IDispatch base, since the test
  // compares raw pointers.
  EXPECT_EQ(spParent.p, static_cast<IDispatch*>(static_cast<_AppointmentItem*>(p)));
  // The same occurrence is the same object; saved, it becomes an exception of the series that
  // records its original start.
  CComPtr<_AppointmentItem> spAgain;
  // A plain date without a time of day must find the same occurrence as the 09:00 lookup above.
  ASSERT_EQ(spPattern->GetOccurrence(46379.0, &spAgain), S_OK);
  EXPECT_EQ(spAgain.p, spOcc.p);
  ASSERT_EQ(spOcc->put_Location(CComBSTR(u"Room 2")), S_OK);
  ASSERT_EQ(spOcc->Save(), S_OK);
  ASSERT_EQ(spOcc->get_RecurrenceState(&st), S_OK);
  EXPECT_EQ(st, olApptException);
  CComQIPtr<IMessage> spMsg = MessageOf(spOcc);
  GUID set = PSETID_Appointment;
  // This name is a number, not a string, so NamedTag can't look it up.
  MAPINAMEID name{&set, MNID_ID, {}};
  name.Kind.lID = 0x8228;
  LPMAPINAMEID names[] = {&name};
  LPSPropTagArray tags = nullptr;
  // Nothing is created here, and S_OK rather than a warning shows the name was already known.
  ASSERT_EQ(spMsg->GetIDsFromNames(1, names, 0, &tags), S_OK);
  LPSPropValue pv = nullptr;
  ASSERT_EQ(HrGetOneProp(spMsg, CHANGE_PROP_TYPE(tags->aulPropTag[0], PT_SYSTIME), &pv), S_OK);
  MAPIFreeBuffer(tags);
  // Joins the two 32-bit halves of the FILETIME; pv may be freed once this is done.
  const uint64_t ft =
      (static_cast<uint64_t>(pv->Value.ft.dwHighDateTime) << 32) | pv->Value.ft.dwLowDateTime;
  MAPIFreeBuffer(pv);
  // Only the location was changed, so the occurrence's current start still equals its original
  // one. The FILETIME counts 100-nanosecond steps from 1601; it is moved to 1970 and divided down
  // to seconds for the comparison.
  DATE occStart = 0;
  ASSERT_EQ(spOcc->get_StartUTC(&occStart), S_OK);
  EXPECT_EQ(static_cast<int64_t>((ft - 116444736000000000ull) / 10000000ull), DateToUnix(occStart));
}

TEST_F(ItemStore, AnUnreadableStoreIsReportedAndLeftAlone) {
  const std::string path = CStore::DefaultPath();
  jvxtest::WriteFileBytes(path, "{ not json");
  // The client is built directly, after the broken file is in place, so that the result and error
  // text of Start can be checked.
  CMailClient client(&m_out);
  std::string error;
  EXPECT_FALSE(client.Start(false, &error));
  EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
  // Comparing the bytes shows that the failed start did not replace the file with a new store.
  EXPECT_EQ(jvxtest::ReadFileBytes(path), "{ not json");
}

TEST_F(ItemStore, AStartRemovesTheTemporaryFileOfAKilledSave) {
  const std::string path = CStore::DefaultPath();
  // The leftover sits beside the store, named as the store's path plus a suffix. Its JSON is cut
  // off, yet Start must succeed.
  const std::string stale = path + ".tmp-k1LLed";
  jvxtest::WriteFileBytes(stale, "{\"items\": [");
  CMailClient client(&m_out);
  std::string error;
  ASSERT_TRUE(client.Start(false, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(stale));
}

}  // namespace
}  // namespace mailclient::test
