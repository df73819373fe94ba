// The fetch and delete actions.

#include "TickGetMeeting.h"

#include <webapp_main.pb.h>

#include "TickGetBossSetting.h"
#include "actions/ActionText.h"
#include "common/AutoFunTrace.h"
#include "common/Base64Decode.h"
#include "common/ClientRequests.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "jvxkit/JvxStringConvert.h"
#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/MeetingInfo.h"

using W = Jvx::CStringT<char16_t>;
using namespace actiontext;

namespace {

// Zero and negative times mean "no start time" and give an empty field.
W StartTimeText(int64_t llTime) {
  W str;
  if (llTime > 0) {
    str.Format(u"%lld", static_cast<long long>(llTime));
  }
  return str;
}

}  // namespace

int CTickGetMeeting::Action(HWND hWndParent) {
  CAutoFunTrace trace(u"CTickGetMeeting::Action");
  if (!g_pToviService) {
    // Nothing would ever answer: the dialog would only end by Cancel.
    CONSOLE_LOG(0) << u"CTickGetMeeting::Action no request service";
    return kEndFailed;
  }
  g_pToviService->SendRequest(kToviRequestMeeting, GetPayload(), this);
  return ShowModal(hWndParent);
}

// For key 123, the mail client, mode 0 and no start time this gives "4;123;msOutlook;0;;". The
// empty fifth field is where the commit action puts the invitation language; it must stay so that
// the start time remains the sixth.
W CTickGetMeeting::GetPayload() const {
  W str;
  str.Format(u"%d;%s;%s;%d", 4, m_strMeetingKey.c_str(), ClientKind().c_str(), m_nMode);
  return str + u";;" + StartTimeText(m_llOriginalStartTime);
}

// Sorts an answer into failures, which end the dialog at once, and everything else, which is noted
// for OnTimer. The order counts: codes with their own message are tested before the general
// "0;Error", which would otherwise catch them all.
void CTickGetMeeting::ToviFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CTickGetMeeting::ToviFeedback");
  if (nAction == kToviActionSendFailed) {
    CToviService::PopupError(CodeOf(szText));
    EndDialog(kEndFailed);
  } else if (IsInvalidParametersAnswer(szText)) {
    EndDialog(kEndFailed);
    ShowInvalidParameters(szText);
  } else if (IsNoCase(szText, u"0;Error 3001")) {
    CToviService::PopupError(3001);
    EndDialog(kEndFailed);
  } else if (IsNoCase(szText, u"0;Error 3003")) {
    CToviService::PopupError(3003);
    EndDialog(kEndFailed);
  } else if (IsNoCase(szText, u"0;Error 5003")) {
    CToviService::PopupError(5003);
    EndDialog(kEndFailed);
  } else if (Contains(szText, u"Error 206")) {
    CToviService::PopupUnknownError(LoadResStringEx(5446));
    EndDialog(kEndFailed);
  } else if (IsNoCase(szText, u"0;Error 3161")) {
    EndDialog(kEndFailed);
    CToviService::PopupError(3161);
  } else if (Contains(szText, u"0;Error")) {
    CToviService::PopupUnknownError(W(szText));
    EndDialog(kEndFailed);
  } else {
    // The next tick ends the dialog.
    m_bAnswered = true;
    // Just action 4 carries the meeting. Another answer still sets m_bAnswered, and with
    // m_strResult empty the wait ends with kEndNoResult.
    if (nAction == 4) {
      m_strResult = szText ? szText : u"";
    }
  }
}

// Ends the wait on the first tick after an answer that was not a failure.
void CTickGetMeeting::OnTimer() {
  if (m_bAnswered) {
    EndDialog(m_strResult.IsEmpty() ? kEndNoResult : kEndSucceeded);
  }
}

// The record is field 15. The count is checked first, so a shorter answer gives an empty text.
W CTickGetMeeting::GetPBMeetingInfo() const {
  if (FieldCount(m_strResult) < 15) {
    return W();
  }
  return FieldOf(m_strResult, 15);
}

// Despite the wide name of the job, the result is just the host id of the record, converted from
// UTF-8. Text that cannot be decoded or parsed, or a record without a host id, gives an empty
// text.
W CTickGetMeeting::DecodeMeetingProto(const W& strBase64) {
  CAutoFunTrace trace(u"CTickGetMeeting::DecodeMeetingProto");
  const std::string strBytes =
      Base64DecodeToBytes(std::string(Jvx::A2BT<65001, char16_t, char>(strBase64).c_str()));
  ::com::vandrel::webapp::proto::MeetingProto meeting;
  if (strBytes.empty() ||
      !ParseMessageFromArray(&meeting, strBytes.data(), static_cast<int>(strBytes.size())) ||
      !meeting.has_hostid()) {
    return W();
  }
  return Jvx::A2BT<65001, char, char16_t>(meeting.hostid());
}

// Turns the fetched record into JSON. When the host is someone else, that host's profile is
// fetched first, which opens a second modal wait. A failed profile fetch is logged and does not
// stop the conversion.
W CTickGetMeeting::GetJsonMeetingInfo() const {
  CAutoFunTrace trace(u"CTickGetMeeting::GetJsonMeetingInfo");
  const W strRecord = GetPBMeetingInfo();
  if (strRecord.IsEmpty()) {
    return W();
  }
  const W strHostId = DecodeMeetingProto(strRecord);
  // Without global info the own id is empty, so any host id found in the record counts as someone
  // else's.
  const W strOwnId = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W())->GetHostId() : W();
  if (strHostId != strOwnId) {
    FetchBossProfile(GetActiveWindow(), strHostId);
  }
  CMeetingInfo info;
  info.ParseFromPBString(strRecord);
  return info.GetJsonString();
}

void CTickGetMeeting::FetchBossProfile(HWND hWndParent, const W& strHostId) {
  CAutoFunTrace trace(u"CTickGetMeeting::FetchBossProfile");
  if (!ClientSupportsCapability31() || strHostId.IsEmpty()) {
    return;
  }
  CTickGetBossSetting action;
  // The action lives on the stack. That works because Action returns after its modal wait is over,
  // not right after sending.
  action.SetBossIds(strHostId);
  if (action.Action(hWndParent) != kEndSucceeded) {
    CONSOLE_LOG(0) << u"Get boss profile fail, boss user id: " << strHostId;
  }
}

// ---------------------------------------------------------------------------------------------

int CTickDeleteMeet::Action(HWND hWndParent) {
  CAutoFunTrace trace(u"CTickDeleteMeet::Action");
  if (g_pToviService) {
    g_pToviService->SendRequest(kToviRequestMeeting, GetPayload(), this);
  }
  return ShowModal(hWndParent);
}

// With bit 17 and the mail client, key 123 gives "3;123;msOutlook;"; without the bit it gives
// "3;123;;". The kind field is emptied, not dropped, so the start time stays in the fourth place.
W CTickDeleteMeet::GetPayload() const {
  // Older clients do not read the client kind.
  const W strKind = ClientHasBit(17) ? ClientKind() : W();
  W str;
  str.Format(u"%d;%s;%s", 3, m_strMeetingKey.c_str(), strKind.c_str());
  return str + u";" + StartTimeText(m_llOriginalStartTime);
}

// Leaves the reason of a failure in m_strErrorText for the owner of the action; a popup appears
// just when the request could not be sent. Known error texts are tested first, whatever the action
// number, and after that the first field decides whether the right meeting was deleted.
void CTickDeleteMeet::ToviFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CTickDeleteMeet::ToviFeedback");
  if (IsNoCase(szText, u"0;Error 3001") || IsNoCase(szText, u"0;Error 3018")) {
    EndDialog(kEndSucceeded);  // the meeting is gone already
    return;
  }
  if (Contains(szText, u"Error 3002")) {
    m_strErrorText = LoadResStringEx(5160);
    EndDialog(kEndNoResult);
    return;
  }
  if (nAction == kToviActionSendFailed) {
    CToviService::PopupError(CodeOf(szText));
    EndDialog(kEndFailed);
    return;
  }
  // Past this test szText is not null, which the conversion to W below relies on.
  if (nAction != 3 || !szText) {
    // No answer that names the meeting: it was not deleted.
    m_strErrorText = LoadResStringEx(kNotDeletedString);
    EndDialog(kEndNoResult);
    return;
  }
  W strNumber;
  W strRest;
  SplitAtFirstSemicolon(W(szText), strNumber, strRest);
  strNumber = WithoutBlanks(strNumber);
  // A first field of "0" marks an error, so the number is cleared and the error branches below
  // take over.
  if (strNumber == u"0") {
    strNumber = W();
  }
  if (!strNumber.IsEmpty()) {
    // Only the meeting asked for counts as deleted; any other first field is no answer to it.
    if (strNumber != WithoutBlanks(m_strMeetingKey)) {
      CONSOLE_LOG(0) << u"CTickDeleteMeet: the answer names another meeting";
      m_strErrorText = LoadResStringEx(kNotDeletedString);
      EndDialog(kEndNoResult);
      return;
    }
    // The deletion is announced when warning 5257 is not due to be shown and the announcer exists.
    if (!WarningShouldShow(5257) && AccNotifyCenterHasInstance()) {
      Announce(5193);
    }
    EndDialog(kEndSucceeded);
  } else if (Contains(szText, u"Error 3003")) {
    m_strErrorText = LoadResStringEx(5158);
    EndDialog(kEndNoResult);
  } else if (Contains(szText, u"Error 3161")) {
    m_strErrorText = LoadResStringEx(5459);
    EndDialog(kEndSucceeded);
  } else {
    // For "0;Error 9999" the owner gets "Error 9999"; with nothing after the semicolon it gets the
    // general "not deleted" string.
    m_strErrorText = strRest.IsEmpty() ? LoadResStringEx(kNotDeletedString) : strRest;
    EndDialog(kEndNoResult);
  }
}
