// The appointment service over an item of the mail client engine, with the ribbon object it
// creates and its bridge to the scripted scheduling server: the meeting written into the body,
// the location and the stored values, and the focus on the inspector's editor.

#include <gtest/gtest.h>
#include <schema/SchemaSamples.h>
#include <win/utf.h>
#include <win/window.h>

#include "ApptHost.h"
#include "Engine.h"
#include "MailClient.h"
#include "appointment/AppointmentService.h"
#include "appointment/ApptHelper.h"
#include "ribbon/CustInterfaces.h"

using calbridge::CAppointmentService;
using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComObject;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;
namespace sch = jvxtest::schema;

namespace calbridgetest {
namespace {

// Builds the whole chain for each test: an item in the engine, the service over it, and the ribbon
// object that the service creates, held through two of its interfaces.
class HostBridge : public ApptHostTest {
 protected:
  void SetUp() override {
    ApptHostTest::SetUp();
    m_pGlobal->Init();
    m_pGlobal->GetResDll();
    m_pGlobal->LoadTimeZones();
    sch::pb::MeetingProto m = sch::SampleMeeting();
    // The sample's time is in milliseconds and the message field takes seconds, hence the
    // division.
    m.set_starttime(sch::SampleMeetingValues::kStartTimeMs / 1000);
    m.set_joinurl("https://us02web.tovi.com/launch/edl?muid=9384756123");
    m_pFake->SetSchedulerTexts(jvxwin::Utf8ToUtf16(sch::ToBase64(m)), u"", u"", u"en");
    m_nId = NewItem("meeting", "");
    // A location that is already there lets the tests see that the link is appended and later
    // removed without losing the user's own text.
    Run("set " + std::to_string(m_nId) + " location \"Lunch\"");
    // The item is opened before the service starts, so there is an inspector whose window and
    // editor the tests can compare with.
    Run("open " + std::to_string(m_nId));
    CComObject<CAppointmentService>* p = nullptr;
    ASSERT_EQ(CComObject<CAppointmentService>::CreateInstance(&p), S_OK);
    // Takes the first reference at once, since the new object starts with a count of zero and Init
    // could otherwise run on an unowned object.
    m_spService = p;
    ASSERT_EQ(p->Init(Item(m_nId)), S_OK);
    CComPtr<IDispatch> spDisp;
    ASSERT_EQ(p->GetToviAppt(&spDisp), S_OK);
    m_spAppt = CComQIPtr<ICustAppt>(spDisp);
    m_spCtrl = CComQIPtr<ICustCtrl>(spDisp);
    ASSERT_TRUE(m_spAppt && m_spCtrl);
  }
  void TearDown() override {
    // SetUp can stop at a failed assertion before the service exists. Otherwise Uninit runs first,
    // then the interfaces are released, and only then does the base class take the engine down.
    if (m_spService) {
      m_spService->Uninit();
    }
    m_spAppt.Release();
    m_spCtrl.Release();
    m_spService.Release();
    ApptHostTest::TearDown();
  }
  mailclient::CAppointment* Appt() { return m_pClient->Core().ItemFor(m_nId); }
  std::u16string Body() {
    BSTR bstr = nullptr;
    Item(m_nId)->get_Body(&bstr);
    std::u16string s(bstr ? bstr : u"");
    SysFreeString(bstr);
    return s;
  }
  // Reads through a new helper over the item, so the value seen is the one on the item and not
  // something the service remembers.
  W Stored(const char16_t* szName) {
    calbridge::CApptHelper helper(Item(m_nId));
    BSTR bstr = nullptr;
    helper.GetData(W(szName), &bstr);
    W strValue(bstr ? bstr : u"");
    SysFreeString(bstr);
    return strValue;
  }

  int64_t m_nId = 0;
  CComPtr<CComObject<CAppointmentService>> m_spService;
  CComPtr<ICustAppt> m_spAppt;
  CComPtr<ICustCtrl> m_spCtrl;
};

TEST_F(HostBridge, FirstCommitWritesSegmentLocationAndKeyIntoTheItem) {
  ASSERT_EQ(m_spAppt->ExecutePreCommand(CComBSTR(u"toToviMeeting")), S_OK);
  // This is a reference into the item, so the checks after the cancel see the changed data without
  // fetching it again.
  const auto& d = Appt()->m_data;
  EXPECT_EQ(jvxwin::Utf16ToUtf8(d.strSubject), sch::SampleMeetingValues::kTopic);
  // The key 9384756123 is shown in groups of three, four and three digits, while the stored key
  // stays ungrouped.
  EXPECT_NE(Body().find(u"Meeting ID: 938 4756 123"), std::u16string::npos)
      << jvxwin::Utf16ToUtf8(Body());
  // The link follows the old location after "; " and carries the added from=plugin.
  EXPECT_EQ(d.strLocation,
            u"Lunch; https://us02web.tovi.com/launch/edl?muid=9384756123&from=plugin");
  EXPECT_EQ(Stored(u"toviMeetingKey"), W(u"9384756123"));
  EXPECT_EQ(Stored(u"toviMeeingLink"),
            W(u"https://us02web.tovi.com/launch/edl?muid=9384756123&from=plugin"));
  EXPECT_FALSE(Stored(u"toviInfo").IsEmpty()) << jvxwin::Utf16ToUtf8(Stored(u"toviInfo").c_str());
  VARIANT_BOOL bVisible = VARIANT_FALSE;
  ASSERT_EQ(m_spCtrl->OnGetVisible(CComBSTR(u"tovi.ctlSetting"), &bVisible), S_OK);
  EXPECT_EQ(bVisible, VARIANT_TRUE);
  // The scheduler's windows were owned by the inspector's window.
  mailclient::CInspector* pInsp = m_pClient->Core().InspectorFor(Appt(), false);
  ASSERT_NE(pInsp, nullptr);
  // The window handle travels as decimal text in the first argument of the third scheduler call.
  EXPECT_EQ(m_pFake->SchedulerCalls()[2].vecArgs[0],
            jvxwin::Utf8ToUtf16(jvxwin::HandleToDecimal(pInsp->m_hWnd)));

  // Cancel deletes the meeting and takes segment and link out again.
  ASSERT_EQ(m_spCtrl->OnDefaultAction(CComBSTR(u"tovi.ctlcancel")), S_OK);
  EXPECT_EQ(Body().find(u"Meeting ID: 938 4756 123"), std::u16string::npos)
      << jvxwin::Utf16ToUtf8(Body());
  // The separator has to go together with the link, or "Lunch; " would be left behind.
  EXPECT_EQ(d.strLocation, u"Lunch");
  EXPECT_TRUE(Stored(u"toviMeetingKey").IsEmpty());
}

TEST_F(HostBridge, AddFocusesTheInspectorsEditorChild) {
  mailclient::CInspector* pInsp = m_pClient->Core().InspectorFor(Appt(), false);
  ASSERT_NE(pInsp, nullptr);
  ASSERT_EQ(m_spCtrl->OnDefaultAction(CComBSTR(u"tovi.ctladd")), S_OK);
  // Focus must land on the editor child, not on the inspector's frame window.
  EXPECT_EQ(GetFocus(), pInsp->m_hEditorWnd);
  EXPECT_EQ(m_pFake->SchedulerCalls()[2].vecArgs[1], u"3");
}

}  // namespace
}  // namespace calbridgetest
