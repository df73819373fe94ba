// The add-in's named values on appointment items of the mail client engine.

#include <gtest/gtest.h>
#include <office/mapi.h>
#include <win/atl.h>
#include <win/utf.h>

#include "ApptHost.h"
#include "appointment/ApptHelper.h"
#include "appointment/WebAddInNames.h"

using W = Jvx::CStringT<char16_t>;
using calbridge::CApptHelper;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;

namespace calbridgetest {
namespace {

// Get and HasUserProp go through a fresh CApptHelper, while HasNamed asks the item's IMessage
// directly, so a test can check where the helper put a value without relying on the helper's own
// reading.
class NamedValues : public ApptHostTest {
 protected:
  // The value as GetData gives it; "<none>" when the output stays untouched.
  std::string Get(_AppointmentItem* p, const std::u16string& strName, HRESULT* pHr = nullptr) {
    CApptHelper helper(p);
    BSTR bstr = nullptr;
    const HRESULT hr = helper.GetData(W(strName), &bstr);
    if (pHr) {
      *pHr = hr;
    }
    if (!bstr) {
      return "<none>";
    }
    std::string s = jvxwin::Utf16ToUtf8(bstr);
    SysFreeString(bstr);
    return s;
  }
  // Whether the item has the public-strings named property of exactly this name.
  bool HasNamed(_AppointmentItem* p, const std::u16string& strName) {
    CComPtr<IUnknown> spUnk;
    p->get_MAPIOBJECT(&spUnk);
    CComQIPtr<IMessage> spMsg(spUnk);
    if (!spMsg) {
      ADD_FAILURE() << "no message";
      return false;
    }
    // lpwstrName takes a non-const pointer, hence the local copy, which must live until
    // GetIDsFromNames returns.
    std::u16string name = strName;
    MAPINAMEID id{};
    id.lpguid = const_cast<GUID*>(&PS_PUBLIC_STRINGS);
    id.ulKind = MNID_STRING;
    id.Kind.lpwstrName = name.data();
    LPMAPINAMEID pId = &id;
    LPSPropTagArray pTags = nullptr;
    // The flags are 0 and not MAPI_CREATE, so the question does not register the name. An unknown
    // name comes back as a PT_ERROR tag with a warning code, which FAILED lets through.
    if (FAILED(spMsg->GetIDsFromNames(1, &pId, 0, &pTags)) || !pTags) {
      return false;
    }
    // The returned tag carries no property type, so PT_UNICODE is put in for the read below. Both
    // values are taken before pTags is freed.
    const ULONG tag = CHANGE_PROP_TYPE(pTags->aulPropTag[0], PT_UNICODE);
    const bool bError = PROP_TYPE(pTags->aulPropTag[0]) == PT_ERROR;
    MAPIFreeBuffer(pTags);
    if (bError) {
      return false;
    }
    LPSPropValue pVal = nullptr;
    // An id for the name does not mean that this message has a value under it, so the property
    // itself is read.
    const bool bHas = SUCCEEDED(HrGetOneProp(spMsg, tag, &pVal)) && pVal &&
                      PROP_TYPE(pVal->ulPropTag) == PT_UNICODE;
    if (pVal) {
      MAPIFreeBuffer(pVal);
    }
    return bHas;
  }
  bool HasUserProp(_AppointmentItem* p, const std::u16string& strName) {
    CApptHelper helper(p);
    return helper.HasUserProperty(W(strName));
  }
};

// SetData stores meetingTopic as mapi_meetingTopic and adds no second prefix to a name that has
// one, so either spelling reads what the other wrote.
TEST_F(NamedValues, PrefixedAndPlainNameAreOneProperty) {
  _AppointmentItem* p = Item(NewItem());
  CApptHelper helper(p);
  ASSERT_EQ(helper.SetData(W(u"meetingTopic"), W(u"Budget")), S_OK);
  EXPECT_TRUE(HasNamed(p, u"mapi_meetingTopic"));
  EXPECT_FALSE(HasNamed(p, u"meetingTopic"));
  EXPECT_EQ(Get(p, u"mapi_meetingTopic"), "Budget");
  // A prefix in other letters is kept as given: the name stays case-sensitive in the store.
  EXPECT_EQ(Get(p, u"MAPI_meetingTopic"), "<none>");
  ASSERT_EQ(helper.SetData(W(u"mapi_meetingTopic"), W(u"Plans")), S_OK);
  EXPECT_EQ(Get(p, u"meetingTopic"), "Plans");
  // "mapi_" alone is not a prefixed name.
  ASSERT_EQ(helper.SetData(W(u"mapi_"), W(u"x")), S_OK);
  EXPECT_TRUE(HasNamed(p, u"mapi_mapi_"));
}

TEST_F(NamedValues, EmptyValueDeletesAndSavesTheMessage) {
  const int64_t id = NewItem();
  _AppointmentItem* p = Item(id);
  CApptHelper helper(p);
  ASSERT_EQ(helper.SetData(W(u"meetingTopic"), W(u"Budget")), S_OK);
  // No Save follows: the deletion has to reach the store through SetData alone.
  ASSERT_EQ(helper.SetData(W(u"meetingTopic"), W()), S_OK);
  EXPECT_FALSE(HasNamed(p, u"mapi_meetingTopic"));
  HRESULT hr = S_OK;
  EXPECT_EQ(Get(p, u"meetingTopic", &hr), "<none>");
  // SaveChanges stored the item: a new engine on the store finds it without the value.
  StartClient();
  // p came from the engine that StartClient has replaced, so the item is fetched again by its id.
  _AppointmentItem* pAgain = Item(id);
  ASSERT_NE(pAgain, nullptr);
  EXPECT_FALSE(HasNamed(pAgain, u"mapi_meetingTopic"));
}

TEST_F(NamedValues, CapabilitiesLiveAsATextUserProperty) {
  _AppointmentItem* p = Item(NewItem());
  CApptHelper helper(p);
  ASSERT_EQ(helper.SetData(W(u"UCCapabilities"), W(u"caps1")), S_OK);
  EXPECT_TRUE(HasUserProp(p, u"UCCapabilities"));
  EXPECT_EQ(Get(p, u"UCCapabilities"), "caps1");
  CComPtr<UserProperties> spProps;
  ASSERT_EQ(p->get_UserProperties(&spProps), S_OK);
  CComPtr<UserProperty> spProp;
  ASSERT_EQ(spProps->Find(CComBSTR(u"UCCapabilities"), jvxwin::CComVariant(true), &spProp), S_OK);
  ASSERT_TRUE(spProp);
  // Starts as another type, so the check fails if get_Type leaves it untouched.
  OlUserPropertyType type = olNumber;
  spProp->get_Type(&type);
  EXPECT_EQ(type, olText);
  ASSERT_EQ(helper.SetData(W(u"UCCapabilities"), W()), S_OK);
  EXPECT_FALSE(HasUserProp(p, u"UCCapabilities"));
}

TEST_F(NamedValues, OldUserPropertyIsReadAndMovedOnTheNextWrite) {
  const int64_t id = NewItem();
  Run("userprop " + std::to_string(id) + " toviMeetingKey 4711");
  _AppointmentItem* p = Item(id);
  // No mapi_ property exists yet, so GetData has to fall back to the user property that the client
  // command made.
  EXPECT_EQ(Get(p, u"toviMeetingKey"), "4711");
  CApptHelper helper(p);
  ASSERT_EQ(helper.SetData(W(u"toviMeetingKey"), W(u"4712")), S_OK);
  EXPECT_FALSE(HasUserProp(p, u"toviMeetingKey"));
  EXPECT_TRUE(HasNamed(p, u"mapi_toviMeetingKey"));
  EXPECT_EQ(Get(p, u"toviMeetingKey"), "4712");
}

// These two names are special in reading only: a write to UCInband still goes to the prefixed
// name.
TEST_F(NamedValues, InbandAndWebAddInNamesAreReadWithoutThePrefix) {
  const int64_t id = NewItem();
  Run("userprop " + std::to_string(id) + " UCInband inband-old");
  Run("userprop " + std::to_string(id) + " " +
      jvxwin::Utf16ToUtf8(calbridge::O365_ADDIN_MAPI_MAME) + " addin-data");
  _AppointmentItem* p = Item(id);
  // A user property is the public-strings property of its name: read without the prefix.
  EXPECT_EQ(Get(p, u"UCInband"), "inband-old");
  EXPECT_EQ(Get(p, calbridge::O365_ADDIN_MAPI_MAME), "addin-data");
  CApptHelper helper(p);
  ASSERT_EQ(helper.SetData(W(u"UCInband"), W(u"inband-new")), S_OK);
  EXPECT_TRUE(HasNamed(p, u"mapi_UCInband"));
  // The write moved the old user property away; reading looks at the unprefixed name only.
  EXPECT_FALSE(HasUserProp(p, u"UCInband"));
  EXPECT_EQ(Get(p, u"UCInband"), "<none>");
  // The only value under this name is the user property made above, so the empty write has to
  // remove that one too.
  ASSERT_EQ(helper.SetData(W(calbridge::O365_ADDIN_MAPI_MAME), W()), S_OK);
  EXPECT_EQ(Get(p, calbridge::O365_ADDIN_MAPI_MAME), "<none>");
}

TEST_F(NamedValues, ResetLeavesAnEmptyKey) {
  _AppointmentItem* p = Item(NewItem());
  CApptHelper helper(p);
  ASSERT_EQ(helper.SetData(W(u"toviMeetingKey"), W(u"99")), S_OK);
  // The reset keeps the property with an empty text, whereas SetData with an empty value deletes
  // it.
  ASSERT_EQ(helper.ResetToviMeetingKey(), S_OK);
  // Starts as a failure, so the S_OK checked below must come from GetData.
  HRESULT hr = E_FAIL;
  EXPECT_EQ(Get(p, u"toviMeetingKey", &hr), "");
  EXPECT_EQ(hr, S_OK);
}

TEST_F(NamedValues, LongValuesReadBackWhole) {
  const int64_t id = NewItem();
  _AppointmentItem* p = Item(id);
  CApptHelper helper(p);
  // The last length is 1540, so the values run from one character through the neighbours 511 and
  // 512 to a much longer text.
  const size_t kLengths[] = {1, 511, 512, 3 * 511 + 7};
  std::vector<std::string> values;
  for (size_t n : kLengths) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      // The letters repeat every 26 places, and 511 % 26 is 17, so index 511 holds 'r'. A piece of
      // that length in the wrong place changes the text even when the total length is right.
      s += static_cast<char>('a' + i % 26);
    }
    values.push_back(s);
    // Each length gets its own name, such as long512, so all four values stand on the item
    // together for the second reading.
    const std::u16string name = u"long" + jvxwin::Utf8ToUtf16(std::to_string(n));
    ASSERT_EQ(helper.SetData(W(name), W(jvxwin::Utf8ToUtf16(s))), S_OK);
    EXPECT_EQ(Get(p, name), s) << n;
  }
  // Stores the item before StartClient replaces the engine; the loop below then reads what the
  // store kept.
  ASSERT_EQ(p->Save(), S_OK);
  StartClient();
  _AppointmentItem* pAgain = Item(id);
  ASSERT_NE(pAgain, nullptr);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::u16string name = u"long" + jvxwin::Utf8ToUtf16(std::to_string(kLengths[i]));
    EXPECT_EQ(Get(pAgain, name), values[i]) << kLengths[i];
  }
}

TEST_F(NamedValues, WithoutAnItem) {
  CApptHelper helper(nullptr);
  // S_OK does not prove that a value was stored: without an item the write does nothing, and
  // reading the same name fails.
  EXPECT_EQ(helper.SetData(W(u"a"), W(u"b")), S_OK);
  BSTR bstr = nullptr;
  EXPECT_EQ(helper.GetData(W(u"a"), &bstr), E_FAIL);
  EXPECT_EQ(bstr, nullptr);
  EXPECT_EQ(helper.GetOriginalDateTimeStamp(), 0);
}

}  // namespace
}  // namespace calbridgetest
