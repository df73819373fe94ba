// The user's text in the body as a property: a model of the body (the user's lines and the
// add-in's invitation, which the model placed itself) beside the real appointment service on the
// mail client's engine, driven as the scheduler bridge drives it, through generated sequences of
// the user's edits, Add, updates and Cancel, in both editors and both forms of the invitation.

// First: the model declares how RapidCheck shows its texts.
#include "BodyModel.h"
// Then the rest.
#include <gtest/gtest.h>
#include <office/word.h>
#include <win/window.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApptHost.h"
#include "Engine.h"
#include "MailClient.h"
#include "appointment/AppointmentService.h"
#include "body/Body.h"
#include "body/WordEditor.h"
#include "common/JsonText.h"
#include "common/RegSettings.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;

namespace calbridgetest {
namespace {

using bodymodel::SBodyModel;

class BodyPropertyTest : public ApptHostTest, public bodymodel::IBodySut {
 protected:
  void TearDown() override {
    RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", 0);
    ApptHostTest::TearDown();
  }

 public:
  // bodymodel::IBodySut on the mail client's engine.
  void NewMeeting(bool bPlainEditor, const std::u16string& strBody) override {
    m_pClient->Core().m_bPlainEditor = bPlainEditor;
    m_nItem = NewItem("meeting", "Property");
    if (!strBody.empty()) {
      Item(m_nItem)->put_Body(CComBSTR(strBody.c_str()));
    }
    Run("open " + std::to_string(m_nItem));
    m_bPlainEditor = bPlainEditor;
    m_strId.clear();
  }
  std::u16string Text() override {
    if (m_bPlainEditor) {
      CComBSTR b;
      Item(m_nItem)->get_Body(&b);
      return std::u16string(b ? static_cast<const char16_t*>(b) : u"", b.Length());
    }
    CComPtr<_Inspector> spInsp;
    Item(m_nItem)->GetInspector(&spInsp);
    CComPtr<Word::_Document> spDoc;
    calbridge::GetWordDocument(spInsp, &spDoc);
    CComPtr<Word::Range> sp;
    if (!spDoc || FAILED(spDoc->get_Content(&sp)) || !sp) {
      return u"<no document>";
    }
    CComBSTR b;
    sp->get_Text(&b);
    return std::u16string(b ? static_cast<const char16_t*>(b) : u"", b.Length());
  }
  void Type(size_t nAt, const std::u16string& strText) override {
    if (m_bPlainEditor) {
      std::u16string body = Text();
      body.insert(std::min(nAt, body.size()), strText);
      Item(m_nItem)->put_Body(CComBSTR(body.c_str()));
      return;
    }
    CComPtr<_Inspector> spInsp;
    Item(m_nItem)->GetInspector(&spInsp);
    CComPtr<Word::_Document> spDoc;
    calbridge::GetWordDocument(spInsp, &spDoc);
    CComPtr<Word::Range> sp;
    if (spDoc && SUCCEEDED(spDoc->get_Content(&sp)) && sp) {
      sp->SetRange(static_cast<LONG>(nAt), static_cast<LONG>(nAt));
      sp->InsertAfter(CComBSTR(strText.c_str()));
    }
  }
  void Caret(size_t nAt) override {
    if (!m_bPlainEditor) {
      Run("editor " + std::to_string(m_nItem) + " caret " + std::to_string(nAt) + " " +
          std::to_string(nAt));
    }
  }
  void PutAtTheTop(bool bTop) override {
    RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", bTop ? 1 : 0);
  }
  bodymodel::SCommitSeen Commit(const std::u16string& strSegment,
                                bool bCheckInvitation,
                                bool bClientSchedule) override {
    bodymodel::SCommitSeen seen;
    jvxwin::CComObject<calbridge::CAppointmentService>* p = nullptr;
    if (FAILED(jvxwin::CComObject<calbridge::CAppointmentService>::CreateInstance(&p))) {
      return seen;
    }
    CComPtr<jvxwin::CComObject<calbridge::CAppointmentService>> sp(p);
    p->Init(Item(m_nItem));
    p->Put_MeetingSourceType(0);
    const CComBSTR bstrOld(m_strId.c_str());
    const CComBSTR bstrSeg(strSegment.c_str());
    // The bridge's hand-edit question before it rewrites the invitation.
    if (bCheckInvitation) {
      VARIANT_BOOL bFind = VARIANT_FALSE, bChanged = VARIANT_FALSE;
      p->CanIdentifySegment(bstrOld, &bFind);
      p->IsInviteChanged(bstrOld, bstrSeg, &bChanged);
      seen.bHandEditNotice = bChanged == VARIANT_TRUE && bFind != VARIANT_FALSE;
    }
    if (bClientSchedule) {
      p->Put_IsClientSchedule(VARIANT_TRUE);
    }
    jvxwin::ClearMessageBoxHistory();
    BSTR out = nullptr;
    p->CommitCustMailSeg(bstrSeg, bstrOld, &out);
    if (out) {
      m_strId.assign(out, SysStringLen(out));
      SysFreeString(out);
    }
    if (strSegment.empty()) {
      m_strId.clear();  // the meeting is gone; a later Add makes a new one
    }
    seen.nLostNotices = jvxwin::MessageBoxHistory().size();
    p->Uninit();
    return seen;
  }

 protected:
  int64_t m_nItem = 0;
  bool m_bPlainEditor = false;
  std::u16string m_strId;
};

// Without RC_PARAMS the property runs with a fixed seed and a bounded number of cases; RC_PARAMS
// (e.g. "seed=7 max_success=2000") sets both.
rc::detail::TestParams PropertyParams() {
  rc::detail::TestParams params = rc::detail::configuration().testParams;
  if (!std::getenv("RC_PARAMS")) {
    params.seed = 20261224;
    params.maxSuccess = 150;
    params.maxSize = 40;
  }
  return params;
}

}  // namespace

TEST_F(BodyPropertyTest, EveryRoadKeepsTheUsersTextWholeAndOneInvitationOnLinesOfItsOwn) {
  rc::detail::TestMetadata metadata;
  metadata.id = "BodyPropertyTest/EveryRoad";
  metadata.description = "the user's text in the body";
  const auto result = rc::detail::checkTestable(
      [this] {
        const SBodyModel initial = *bodymodel::GenInitialModel();
        NewMeeting(initial.bPlainEditor, bodymodel::Expected(initial));
        RC_ASSERT(Text() == bodymodel::Expected(initial));
        bodymodel::SBodySut sut{this};
        rc::state::check(initial, sut, bodymodel::GenCommands());
      },
      metadata, PropertyParams());
  std::ostringstream ss;
  rc::detail::printResultMessage(result, ss);
  EXPECT_TRUE(result.template is<rc::detail::SuccessResult>()) << ss.str();
}

}  // namespace calbridgetest
