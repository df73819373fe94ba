// The boss-setting and instant-meeting actions.

#include "TickGetBossSetting.h"

#include <vector>

#include "actions/ActionText.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "scheduler/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;
using namespace actiontext;

// Queues the request and waits in the modal dialog until ToviFeedback ends it. Without a service
// it returns before opening a dialog that no answer would close.
int CTickGetBossSetting::Action(HWND hWndParent) {
  CAutoFunTrace trace(u"CTickGetBossSetting::Action");
  if (!g_pToviService) {
    CONSOLE_LOG(0) << u"CTickGetBossSetting::Action no request service";
    return kEndFailed;
  }
  g_pToviService->SendRequest(kToviRequestBossSetting, GetPayload(), this);
  return ShowModal(hWndParent);
}

// For the id "abc" this gives "13;abc". ToviFeedback expects the same 13 back as the action of the
// answer.
W CTickGetBossSetting::GetPayload() const {
  W str;
  str.Format(u"%d;%s", 13, m_strBossIds.c_str());
  return str;
}

// Looks for a host whose id equals the whole of m_strBossIds. If that text holds several ids, no
// host matches and the label is empty.
W CTickGetBossSetting::GetBossLabel() const {
  CAutoFunTrace trace(u"CTickGetBossSetting::GetBossLabel");
  if (!g_pGlobalInfo) {
    return W();
  }
  std::vector<HostInfo> vecUsers;
  g_pGlobalInfo->GetUserProfile(W())->ParseUserList(vecUsers);
  for (const HostInfo& host : vecUsers) {
    if (host.hostId == m_strBossIds) {
      return host.displayName + u" (" + host.email + u")";
    }
  }
  return W();
}

// Keeps the raw text first and then updates the profile of each boss in it. ToviFeedback calls
// this after it has checked that the text is an object without an "ErrorCode".
void CTickGetBossSetting::ParseBossProfiles(const W& strText) {
  CAutoFunTrace trace(u"CTickGetBossSetting::ParseBossProfiles");
  if (!g_pGlobalInfo) {
    return;
  }
  g_pGlobalInfo->SetBossSetting(strText);
  Json::Value root;
  if (ParseObject(strText.c_str(), root)) {
    StoreBossProfiles(root);
  }
}

void CTickGetBossSetting::ToviFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CTickGetBossSetting::ToviFeedback");
  if (nAction == kToviActionSendFailed) {
    CToviService::PopupError(CodeOf(szText));
    EndDialog(kEndFailed);
    return;
  }
  // These codes have a popup of their own and must match the whole text. Any other text containing
  // "0;Error" falls through to the general popup below, so this loop has to come first.
  for (int nCode : {3001, 3003, 5003}) {
    W strError;
    strError.Format(u"0;Error %d", nCode);
    if (IsNoCase(szText, strError.c_str())) {
      CToviService::PopupError(nCode);
      EndDialog(kEndFailed);
      return;
    }
  }
  if (Contains(szText, u"0;Error")) {
    CToviService::PopupUnknownError(W(szText));
    EndDialog(kEndFailed);
    return;
  }
  // An answer to some other action is ignored and the dialog goes on waiting.
  if (nAction != 13) {
    return;
  }
  Json::Value root;
  if (!szText || !*szText || !ParseObject(szText, root)) {
    CONSOLE_LOG(0) << u"The boss-setting answer is not a JSON object: " << (szText ? szText : u"");
    EndDialog(kEndFailed);
    return;
  }
  // An error can also come as a JSON object. MemberAsText returns the code as text whether it was
  // sent as a string or as a number. A code containing "1202" gets a message with the boss's name;
  // any other code is shown as it is.
  if (root.isMember("ErrorCode")) {
    const W strCode = MemberAsText(root, "ErrorCode");
    const W strMessage = Contains(strCode.c_str(), u"1202")
                             ? FormatResString(5449, "s", IsolateInserted(GetBossLabel()).c_str())
                             : strCode;
    ShowMessage(strMessage);
    EndDialog(kEndFailed);
    return;
  }
  ParseBossProfiles(W(szText));
  EndDialog(kEndSucceeded);
}

// ---------------------------------------------------------------------------------------------

W CTickStartMeeting::GetPayload() const {
  switch (m_nStartType) {
    case kVideo:
      return W(u"groupVideo");
    case kSharing:
      return W(u"groupShare");
    default:
      return W(u"Unknown");  // the client takes it for video
  }
}

// Opens no dialog: kQueued says that the request was handed over, not that a meeting has started.
// An old client or protocol version 0 is refused with a message, while version 1 or an absent
// service returns kNotPossible silently.
int CTickStartMeeting::Action(HWND) {
  CAutoFunTrace trace(u"CTickStartMeeting::Action");
  if (IsToviClientTooOld()) {
    CToviService::PopupError(6);
    return kRefused;
  }
  if (!g_pGlobalInfo || g_pGlobalInfo->GetProtocolVersion() == 0) {
    ShowMessage(LoadResStringEx(5105));
    return kRefused;
  }
  if (g_pGlobalInfo->GetProtocolVersion() == 1 || !g_pToviService) {
    return kNotPossible;
  }
  g_pToviService->SendRequest(kToviRequestStartMeeting, GetPayload(), this);
  return kQueued;
}
