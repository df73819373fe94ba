// The cancellation of a meeting whose item is being deleted: nothing saves the item after the
// add-in's work, so what the deletion moves is the item as stored. The stored item has lost the
// invitation, the join link of its location and the key; it keeps the meeting's other values.

#include <gtest/gtest.h>
#include <schema/SchemaSamples.h>
#include <win/utf.h>

#include <string>

#include "ApptHost.h"
#include "Engine.h"
#include "MailClient.h"
#include "appointment/AppointmentService.h"
#include "ribbon/CustInterfaces.h"

namespace calbridgetest {
namespace {

constexpr char16_t kCancelLink[] = u"https://us02web.tovi.com/launch/edl?muid=9384756123";

class CancelledItem : public ApptHostTest {
 protected:
  void SetUp() override {
    ApptHostTest::SetUp();
    m_pGlobal->Init();
    m_pGlobal->GetResDll();
    jvxtest::schema::pb::MeetingProto m = jvxtest::schema::SampleMeeting();
    m.set_starttime(jvxtest::schema::SampleMeetingValues::kStartTimeMs / 1000);
    m.set_joinurl(jvxwin::Utf16ToUtf8(kCancelLink));
    m_pFake->SetSchedulerTexts(jvxwin::Utf8ToUtf16(jvxtest::schema::ToBase64(m)), u"", u"", u"en");
    m_nItem = NewItem("meeting", "");
    m_strItem = std::to_string(m_nItem);
    Run("set " + m_strItem + " location \"Lunch\"");
    Run("set " + m_strItem + " body \"Agenda first\"");
    jvxwin::CComObject<calbridge::CAppointmentService>* p = nullptr;
    ASSERT_EQ(jvxwin::CComObject<calbridge::CAppointmentService>::CreateInstance(&p), S_OK);
    m_spService = p;
    ASSERT_EQ(p->Init(Item(m_nItem)), S_OK);
    jvxwin::CComPtr<IDispatch> spDisp;
    ASSERT_EQ(p->GetToviAppt(&spDisp), S_OK);
    m_spAppt = jvxwin::CComQIPtr<ICustAppt>(spDisp);
    ASSERT_TRUE(m_spAppt);
    ASSERT_EQ(m_spAppt->ExecutePreCommand(jvxwin::CComBSTR(u"toToviMeeting")), S_OK);
    Run("save " + m_strItem);
  }
  void TearDown() override {
    if (m_spService) {
      m_spService->Uninit();
    }
    m_spAppt.Release();
    m_spService.Release();
    ApptHostTest::TearDown();
  }
  const mailclient::ApptData* Stored() { return m_pClient->Core().m_store.Find(m_nItem); }
  std::u16string StoredNamed(const std::u16string& strName) {
    for (const mailclient::NamedPropData& n : Stored()->vecNamed) {
      if (n.strName == u"mapi_" + strName) {
        return n.value.strText;
      }
    }
    return u"(none)";
  }

  int64_t m_nItem = 0;
  std::string m_strItem;
  jvxwin::CComPtr<jvxwin::CComObject<calbridge::CAppointmentService>> m_spService;
  jvxwin::CComPtr<ICustAppt> m_spAppt;
};

TEST_F(CancelledItem, TheStoredItemLosesInvitationLinkAndKeyButKeepsTheUsersText) {
  ASSERT_NE(Stored(), nullptr);
  ASSERT_NE(Stored()->strLocation.find(kCancelLink), std::u16string::npos);
  ASSERT_NE(StoredNamed(u"toviMeetingKey"), u"");
  const std::u16string strInfo = StoredNamed(u"toviInfo");

  ASSERT_EQ(m_spAppt->ExecutePreCommand(jvxwin::CComBSTR(u"OutlookCancellation")), S_OK);
  ASSERT_NE(Stored(), nullptr);
  EXPECT_EQ(Stored()->strLocation, u"Lunch");
  EXPECT_NE(Stored()->strBody.find(u"Agenda first"), std::u16string::npos);
  EXPECT_EQ(Stored()->strBody.find(u"Meeting ID"), std::u16string::npos)
      << jvxwin::Utf16ToUtf8(Stored()->strBody);
  EXPECT_EQ(StoredNamed(u"toviMeetingKey"), u"");
  // A cancellation keeps the values the deleted item carries along, the link among them.
  EXPECT_EQ(StoredNamed(u"toviInfo"), strInfo);
  EXPECT_NE(StoredNamed(u"toviMeeingLink").find(kCancelLink), std::u16string::npos);
}

}  // namespace
}  // namespace calbridgetest
