// Recipients and the address book: an Exchange address resolves to SMTP through MAPI.

#include <cstring>

#include "Fixture.h"

namespace mailclient::test {
namespace {

using AddressBook = MailClientTest;

// Follows a recipient's Exchange address through the MAPI address book to its SMTP addresses, and
// checks the neighbouring paths: distribution lists, search in the default directory and the store
// entry id of an item. The tests fill the directory with script commands, then use the MAPI
// interfaces as an add-in would. OpenBook gets from the application to the address book, and
// Resolve turns a text into properties, among them the entry id that OpenEntry needs. Memory from
// MAPI calls belongs to the test, which frees it once the values are read or copied.
constexpr const char* kBobDn = "/o=Example/ou=Exchange Administrative Group/cn=Recipients/cn=bob";

// Goes from the application's session to the MAPI session behind it and opens the book there. It
// uses EXPECT because ASSERT cannot return from a function with a result; when the object is no
// IMAPISession the result is null.
CComPtr<IAddrBook> OpenBook(CCore& core) {
  CComPtr<_NameSpace> spNs;
  EXPECT_EQ(core.m_spApp->get_Session(&spNs), S_OK);
  CComPtr<IUnknown> spUnk;
  EXPECT_EQ(spNs->get_MAPIOBJECT(&spUnk), S_OK);
  CComQIPtr<IMAPISession> spSession(spUnk);
  CComPtr<IAddrBook> spBook;
  if (spSession) {
    EXPECT_EQ(spSession->OpenAddressBook(0, nullptr, AB_NO_DIALOG, &spBook), S_OK);
  }
  return spBook;
}

// ResolveName of one text: the entry's properties, or the error.
HRESULT Resolve(IAddrBook* pBook,
                const std::u16string& text,
                std::vector<SPropValue>* pProps,
                LPADRLIST* ppList) {
  // A list of one entry, built the way ResolveName requires: the list and the entry's property
  // array are separate MAPI allocations, because the provider may free the array and put a larger
  // one in its place.
  LPADRLIST list = nullptr;
  MAPIAllocateBuffer(static_cast<ULONG>(CbNewADRLIST(1)), reinterpret_cast<void**>(&list));
  list->cEntries = 1;
  list->aEntries[0].ulReserved1 = 0;
  list->aEntries[0].cValues = 1;
  MAPIAllocateBuffer(sizeof(SPropValue), reinterpret_cast<void**>(&list->aEntries[0].rgPropVals));
  list->aEntries[0].rgPropVals[0].ulPropTag = PR_DISPLAY_NAME_W;
  // Chained to the property array, so the text is freed together with it. The size is in bytes and
  // includes the terminator: "Bob" takes (3 + 1) * 2 = 8.
  MAPIAllocateMore(static_cast<ULONG>((text.size() + 1) * 2), list->aEntries[0].rgPropVals,
                   reinterpret_cast<void**>(&list->aEntries[0].rgPropVals[0].Value.lpszW));
  std::memcpy(list->aEntries[0].rgPropVals[0].Value.lpszW, text.c_str(), (text.size() + 1) * 2);
  // Without MAPI_DIALOG an ambiguous name comes back as an error code instead of a prompt, which
  // would stall a test.
  const HRESULT hr = pBook->ResolveName(0, MAPI_UNICODE, nullptr, list);
  // A shallow copy: strings and binaries in pProps still point into the list. The caller must be
  // done with them before FreePadrlist, and owns the list even when the name was not resolved.
  pProps->assign(list->aEntries[0].rgPropVals,
                 list->aEntries[0].rgPropVals + list->aEntries[0].cValues);
  *ppList = list;
  return hr;
}

TEST_F(AddressBook, AnExchangeAddressResolvesToItsSmtpAddresses) {
  StartClient(false);
  // The address is quoted because it contains spaces. The three proxy values are counted below,
  // and the second is read back by its position.
  ASSERT_TRUE(
      Run(std::string("directory add \"Bob Builder\" bob@example.com ex=\"") + kBobDn +
          "\" proxy=SMTP:bob@example.com proxy=smtp:bob.b@example.org proxy=X500:/o=Old/cn=bob"));
  ASSERT_TRUE(Run("directory add \"Bobby Tables\" bobby@example.com"));
  CComObject<CAppointment>* p = NewMeeting("Review");
  ASSERT_TRUE(Run("recipient " + std::to_string(p->m_data.nId) + " \"" + kBobDn + "\""));
  CComPtr<Recipients> spList;
  CComPtr<Recipient> spRecipient;
  ASSERT_EQ(p->get_Recipients(&spList), S_OK);
  // The collection counts from 1.
  ASSERT_EQ(spList->Item(CComVariant(1), &spRecipient), S_OK);
  CComPtr<AddressEntry> spEntry;
  ASSERT_EQ(spRecipient->get_AddressEntry(&spEntry), S_OK);
  CComBSTR type, address, name;
  spEntry->get_Type(&type);
  spEntry->get_Address(&address);
  spRecipient->get_Name(&name);
  // Type EX says that the address is an Exchange name and not SMTP, hence the way through the
  // address book below.
  EXPECT_EQ(Str(type), u"EX");
  EXPECT_EQ(Str(address), jvxwin::Utf8ToUtf16(kBobDn));
  EXPECT_EQ(Str(name), u"Bob Builder");

  CComPtr<IAddrBook> spBook = OpenBook(Core());
  ASSERT_TRUE(spBook);
  std::vector<SPropValue> props;
  LPADRLIST list = nullptr;
  ASSERT_EQ(Resolve(spBook, Str(address), &props, &list), S_OK);
  // Points into the list's memory, so the list is freed only after OpenEntry has used the id.
  const SBinary* pEid = nullptr;
  for (const auto& v : props) {
    if (v.ulPropTag == PR_ENTRYID) {
      pEid = &v.Value.bin;
    }
  }
  ASSERT_NE(pEid, nullptr);
  CComPtr<IUnknown> spUser;
  ULONG objType = 0;
  ASSERT_EQ(spBook->OpenEntry(pEid->cb, reinterpret_cast<LPENTRYID>(pEid->lpb), nullptr, 0,
                              &objType, &spUser),
            S_OK);
  FreePadrlist(list);
  EXPECT_EQ(objType, MAPI_MAILUSER);
  CComQIPtr<IMAPIProp> spProp(spUser);
  SizedSPropTagArray(2, cols) = {2, {PR_SMTP_ADDRESS_W, PR_EMS_AB_PROXY_ADDRESSES_W}};
  ULONG n = 0;
  LPSPropValue values = nullptr;
  // Values come back in the order of the requested tags: 0 is the SMTP address, 1 the proxy
  // addresses.
  ASSERT_EQ(spProp->GetProps(reinterpret_cast<LPSPropTagArray>(&cols), MAPI_UNICODE, &n, &values),
            S_OK);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(std::u16string(values[0].Value.lpszW), u"bob@example.com");
  // GetProps marks a property it cannot deliver with type PT_ERROR, so the type is checked before
  // the multi-value member of the union is read.
  ASSERT_EQ(PROP_TYPE(values[1].ulPropTag), PT_MV_UNICODE);
  ASSERT_EQ(values[1].Value.MVszW.cValues, 3u);
  EXPECT_EQ(std::u16string(values[1].Value.MVszW.lppszW[1]), u"smtp:bob.b@example.org");
  MAPIFreeBuffer(values);

  // "Bob" begins two names: ambiguous; an unknown name is not found.
  ASSERT_EQ(Resolve(spBook, u"Bob", &props, &list), MAPI_E_AMBIGUOUS_RECIP);
  // Freed after a failed call too, and before the next Resolve overwrites the pointer.
  FreePadrlist(list);
  ASSERT_EQ(Resolve(spBook, u"nobody", &props, &list), MAPI_E_NOT_FOUND);
  FreePadrlist(list);
}

TEST_F(AddressBook, ADistributionListOpensAsNoMailUser) {
  StartClient(false);
  // Here ex= is not quoted, so its value ends at the space: the address is /o=Org/cn=team, as
  // resolved below, and "list" is a word of its own.
  ASSERT_TRUE(Run("directory add \"Team List\" team@example.com ex=/o=Org/cn=team list"));
  CComPtr<IAddrBook> spBook = OpenBook(Core());
  ASSERT_TRUE(spBook);
  std::vector<SPropValue> props;
  LPADRLIST list = nullptr;
  ASSERT_EQ(Resolve(spBook, u"/o=Org/cn=team", &props, &list), S_OK);
  // Holds a copy of the id's bytes, which outlives FreePadrlist. The explicit length keeps zero
  // bytes within the id.
  std::string eid;
  for (const auto& v : props) {
    if (v.ulPropTag == PR_ENTRYID) {
      eid.assign(reinterpret_cast<const char*>(v.Value.bin.lpb), v.Value.bin.cb);
    }
  }
  FreePadrlist(list);
  ASSERT_FALSE(eid.empty());
  CComPtr<IUnknown> spEntry;
  ULONG objType = 0;
  ASSERT_EQ(
      spBook->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()),
                        nullptr, 0, &objType, &spEntry),
      S_OK);
  EXPECT_EQ(objType, 8u);  // MAPI_DISTLIST
  // The entry refuses IMailUser yet still answers IMAPIProp, so its address and object type remain
  // readable.
  EXPECT_FALSE(CComQIPtr<IMailUser>(spEntry));
  CComQIPtr<IMAPIProp> spProp(spEntry);
  ASSERT_TRUE(spProp);
  SizedSPropTagArray(2, cols) = {2, {PR_SMTP_ADDRESS_W, PR_OBJECT_TYPE}};
  ULONG n = 0;
  LPSPropValue values = nullptr;
  ASSERT_EQ(spProp->GetProps(reinterpret_cast<LPSPropTagArray>(&cols), MAPI_UNICODE, &n, &values),
            S_OK);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(std::u16string(values[0].Value.lpszW), u"team@example.com");
  EXPECT_EQ(values[1].Value.l, 8);
  MAPIFreeBuffer(values);
}

TEST_F(AddressBook, TheDefaultDirectoryIsSearchedByAmbiguousName) {
  StartClient(false);
  ASSERT_TRUE(
      Run(std::string("directory add \"Bob Builder\" bob@example.com ex=\"") + kBobDn + "\""));
  ASSERT_TRUE(Run("directory add \"Alice Liddell\" alice@example.com"));
  CComPtr<IAddrBook> spBook = OpenBook(Core());
  ULONG cb = 0;
  LPENTRYID eid = nullptr;
  // The entry id is allocated for the caller, who frees it once the container is open.
  ASSERT_EQ(spBook->GetDefaultDir(&cb, &eid), S_OK);
  CComPtr<IUnknown> spUnk;
  ULONG type = 0;
  ASSERT_EQ(spBook->OpenEntry(cb, eid, nullptr, 0, &type, &spUnk), S_OK);
  MAPIFreeBuffer(eid);
  EXPECT_EQ(type, MAPI_ABCONT);
  CComQIPtr<IABContainer> spDir(spUnk);
  ASSERT_TRUE(spDir);
  CComPtr<IMAPITable> spTable;
  EXPECT_EQ(spDir->GetContentsTable(0, &spTable), MAPI_E_BAD_CHARWIDTH);
  ASSERT_EQ(spDir->GetContentsTable(MAPI_UNICODE, &spTable), S_OK);
  SizedSPropTagArray(2, cols) = {2, {PR_DISPLAY_NAME_W, PR_SMTP_ADDRESS_W}};
  ASSERT_EQ(spTable->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
  // PR_ANR asks for name resolution, not equality, despite RELOP_EQ: "ali" finds "Alice Liddell"
  // by the beginning of the name, whatever its case.
  SPropValue anr{};
  anr.ulPropTag = PR_ANR_W;
  anr.Value.lpszW = const_cast<LPWSTR>(u"ali");
  SRestriction r{};
  r.rt = RES_PROPERTY;
  r.res.resProperty = {RELOP_EQ, PR_ANR_W, &anr};
  ASSERT_EQ(spTable->Restrict(&r, 0), S_OK);
  LPSRowSet rows = nullptr;
  // Up to 32 rows are allowed, so the single row shows that the restriction left Bob out.
  ASSERT_EQ(spTable->QueryRows(32, TBL_NOADVANCE, &rows), S_OK);
  ASSERT_EQ(rows->cRows, 1u);
  ASSERT_EQ(rows->aRow[0].cValues, 2u);
  EXPECT_EQ(std::u16string(rows->aRow[0].lpProps[1].Value.lpszW), u"alice@example.com");
  FreeProws(rows);
  // Another restriction than the name resolution is refused.
  r.res.resProperty.relop = RELOP_GT;
  EXPECT_EQ(spTable->Restrict(&r, 0), MAPI_E_NO_SUPPORT);
}

TEST_F(AddressBook, TheStoreEntryIdNamesTheMailbox) {
  StartClient(false);
  CComObject<CAppointment>* p = NewMeeting("Mine");
  CComPtr<IUnknown> spUnk;
  ASSERT_EQ(p->get_MAPIOBJECT(&spUnk), S_OK);
  CComQIPtr<IMAPIProp> spMsg(spUnk);
  LPSPropValue pv = nullptr;
  ASSERT_EQ(HrGetOneProp(spMsg, PR_STORE_ENTRYID, &pv), S_OK);
  // Copied with its length, since the id contains zero bytes that would end a C string early.
  const std::string b(reinterpret_cast<const char*>(pv->Value.bin.lpb), pv->Value.bin.cb);
  MAPIFreeBuffer(pv);
  ASSERT_GT(b.size(), 60u);
  EXPECT_EQ(b.substr(22, 10), "emsmdb.dll");
  // Two zero-terminated strings follow the first 60 bytes: the server, then the mailbox address.
  // "mail.example.com" has 16 characters, so nul is 16 and the address runs from 17 to the next
  // zero.
  const std::string rest = b.substr(60);
  const size_t nul = rest.find('\0');
  EXPECT_EQ(rest.substr(0, nul), "mail.example.com");
  EXPECT_EQ(rest.substr(nul + 1, rest.find('\0', nul + 1) - nul - 1),
            jvxwin::Utf16ToUtf8(Core().m_store.Data().owner.strExAddress));
}

}  // namespace
}  // namespace mailclient::test
