// The profile refresh, with and without its wait dialog.

#include "TickGetUserProfile.h"

#include "SilentUpdateUserProfile.h"
#include "actions/ActionText.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "scheduler/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;
using namespace actiontext;

// Set when a dialog refresh receives a pac answer; the silent refresh does not set it. While it is
// false, ToviFeedback asks for the pac info even if the profile has not changed.
bool g_bPacInfoReceived = false;

namespace {

// Action 6 gives "6;;": the two fields after the number are sent empty.
W FormatRequest(int nAction) {
  W str;
  str.Format(u"%d;;", nAction);
  return str;
}

// The checks every dialog sender makes before it queues; kQueued when it may go on.
int RefuseWithMessage() {
  // After kQueued the caller may use g_pGlobalInfo and g_pToviService without testing them again,
  // as SendChecked does.
  if (IsToviClientTooOld()) {
    CToviService::PopupError(6);
    return CTickGetUserProfile::kRefused;
  }
  if (!g_pGlobalInfo || g_pGlobalInfo->GetProtocolVersion() == 0) {
    ShowMessage(LoadResStringEx(5105));
    return CTickGetUserProfile::kRefused;
  }
  if (!g_pToviService) {
    CONSOLE_LOG(0) << u"No request service to send the profile requests";
    return CTickGetUserProfile::kRefused;
  }
  return CTickGetUserProfile::kQueued;
}

// The same without a word: every refusal is "not possible".
bool MaySendSilently(int nLowestVersion) {
  // The pointers are tested before the version is read through g_pGlobalInfo, so this order has to
  // stay.
  return !IsToviClientTooOld() && g_pGlobalInfo && g_pToviService &&
         g_pGlobalInfo->GetProtocolVersion() >= nLowestVersion;
}

// The part of a schedule-for answer both refreshes store; false when it is not JSON.
bool StoreScheduleForAnswer(const W& strText) {
  if (!g_pGlobalInfo) {
    return false;
  }
  // An answer that is not an object is no schedule-for answer: it replaces nothing kept.
  Json::Value root;
  if (!ParseObject(strText.c_str(), root)) {
    CONSOLE_LOG(0) << u"The schedule-for answer is not a JSON object: " << strText;
    return false;
  }
  // Reached after the text has proved to be an object. The raw text, the data center and the boss
  // profiles are all taken from the same answer, so the three stay in step.
  g_pGlobalInfo->SetBossSetting(strText);
  g_pGlobalInfo->GetUserProfile(W())->ParseDataCenterFromWeb(strText);
  StoreBossProfiles(root);
  return true;
}

}  // namespace

// Lists the parts to ask for, parted by a comma when both apply: "ScheduleFor,ScheduleDataCenter".
// With neither option, or without global info, the text is empty.
W ScheduleForPayload() {
  CAutoFunTrace trace(u"ScheduleForPayload");
  W strPayload;
  if (!g_pGlobalInfo) {
    return strPayload;
  }
  if (g_pGlobalInfo->CanScheduleForOthers()) {
    strPayload = u"ScheduleFor";
  }
  if (g_pGlobalInfo->IsOption37Enabled()) {
    if (!strPayload.IsEmpty()) {
      strPayload += u",";
    }
    strPayload += u"ScheduleDataCenter";
  }
  return strPayload;
}

// ---------------------------------------------------------------------------------------------

int CTickGetUserProfile::Action(HWND hWndParent) {
  // Starts the chain of requests that ToviFeedback carries on inside one modal wait. With
  // m_bPacOnly the chain begins at the pac request instead of the profile request.
  CAutoFunTrace trace(u"CTickGetUserProfile::Action");
  if (g_pGlobalInfo) {
    // Noted before anything is sent, because ToviFeedback later compares the refreshed profile
    // with this state to decide whether the pac info is still good.
    m_strProfileAtStart = g_pGlobalInfo->GetProfileText();
    m_strPacAtStart = g_pGlobalInfo->GetPacInfo();
  }
  const int nSent = m_bPacOnly ? SendGetUserPacInfoRequest() : SendGetUserProfileRequest();
  if (nSent == kQueued) {
    return ShowModal(hWndParent);
  }
  // Nothing was queued, so no dialog opens. A refusal counts as failure, but kNothingToDo counts
  // as success, since there was nothing to refresh.
  return nSent == kRefused ? kEndFailed : kEndSucceeded;
}

int CTickGetUserProfile::SendGetUserProfileRequest() {
  CAutoFunTrace trace(u"CTickGetUserProfile::SendGetUserProfileRequest");
  return SendChecked(kToviRequestProfile, FormatRequest(6), -1);
}

int CTickGetUserProfile::SendGetUserPacInfoRequest() {
  CAutoFunTrace trace(u"CTickGetUserProfile::SendGetUserPacInfoRequest");
  return SendChecked(kToviRequestPac, FormatRequest(9), 7);
}

int CTickGetUserProfile::SendScheduleForRequest() {
  CAutoFunTrace trace(u"CTickGetUserProfile::SendScheduleForRequest");
  return SendChecked(kToviRequestScheduleFor, ScheduleForPayload(), 18);
}

// Shared by the three senders. A negative nCapabilityBit means that the request depends on the
// protocol version instead of a bit; 0 and above names the bit the client must have. The dialog is
// the receiver, so answers come to ToviFeedback.
int CTickGetUserProfile::SendChecked(int nType, const W& strPayload, int nCapabilityBit) {
  CAutoFunTrace trace(u"CTickGetUserProfile::SendChecked");
  const int nCheck = RefuseWithMessage();
  if (nCheck != kQueued) {
    return nCheck;
  }
  if (nCapabilityBit < 0 && g_pGlobalInfo->GetProtocolVersion() == 1) {
    return kNothingToDo;  // the profile comes only from clients of version 2
  }
  if (nCapabilityBit >= 0 && !ClientHasBit(nCapabilityBit)) {
    // Refused without a message, unlike the refusals in RefuseWithMessage. ToviFeedback relies on
    // this when it tries the next request and simply finishes if the client lacks the bit.
    return kRefused;
  }
  g_pToviService->SendRequest(nType, strPayload, this);
  return kQueued;
}

// Runs the refresh as a chain: the profile (6) may lead to the pac info (9), and that to the
// schedule-for list (11). A step that queues the next request returns without ending the dialog; a
// step that queues nothing ends it.
void CTickGetUserProfile::ToviFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CTickGetUserProfile::ToviFeedback");
  const W strText(szText ? szText : u"");
  switch (nAction) {
    case 6: {
      if (!g_pGlobalInfo) {
        EndDialog(kEndFailed);
        return;
      }
      g_pGlobalInfo->UpdateProfile(strText);
      // The profile has already been stored when this account type is refused; what is skipped is
      // the rest of the chain.
      if (g_pGlobalInfo->GetUserProfile(W())->IsPBAccountType4()) {
        EndDialog(kEndFailed);
        CToviService::PopupError(3161);
        return;
      }
      // The kept forms are compared: a profile with a credential is kept without it, so its
      // raw text never equals the kept one.
      if (g_pGlobalInfo->GetProfileText() != m_strProfileAtStart || m_strPacAtStart.IsEmpty() ||
          !g_bPacInfoReceived) {
        if (SendGetUserPacInfoRequest() == kQueued) {
          return;
        }
        // The pac info could not be asked for again, so the old one is cleared instead of being
        // kept beside a changed profile.
        g_pGlobalInfo->UpdatePacInfo(W());
      }
      EndDialog(kEndSucceeded);
      return;
    }
    case 9:
      g_bPacInfoReceived = true;
      if (g_pGlobalInfo) {
        g_pGlobalInfo->UpdatePacInfo(strText);
        if (g_pGlobalInfo->CanScheduleForOthers() || g_pGlobalInfo->IsOption37Enabled()) {
          // If this request cannot be queued, the refresh still ends as a success with the profile
          // and pac info it has.
          if (SendScheduleForRequest() == kQueued) {
            return;
          }
        }
      }
      EndDialog(kEndSucceeded);
      return;
    case 11: {
      Json::Value root;
      if (strText.IsEmpty() || !ParseObject(szText, root)) {
        CONSOLE_LOG(0) << u"The schedule-for answer is not a JSON object: " << strText;
        EndDialog(kEndFailed);
        return;
      }
      // An answer with an error is not stored, so the kept profiles remain. Without a
      // "ScheduleForListError" text the wait ends as failed with no message.
      if (root.isMember("ErrorCode")) {
        const W strMessage = MemberAsText(root, "ScheduleForListError");
        if (!strMessage.IsEmpty()) {
          ShowMessage(strMessage, 5426);
        }
        EndDialog(kEndFailed);
        return;
      }
      ParseBossProfiles(strText);
      EndDialog(kEndSucceeded);
      return;
    }
    case kToviActionSendFailed:
      // The request never reached the client: nothing is coming to end the dialog.
      CToviService::PopupError(CodeOf(szText));
      EndDialog(kEndFailed);
      return;
    case kToviActionSignatureFailed:
      EndDialog(kEndFailed);
      return;
    // An action not listed above leaves the dialog waiting.
    default:
      return;
  }
}

// Option 37 is switched off after any non-empty answer, whether or not it could be stored. The
// silent refresh leaves the option alone.
void CTickGetUserProfile::ParseBossProfiles(const W& strText) {
  CAutoFunTrace trace(u"CTickGetUserProfile::ParseBossProfiles");
  StoreScheduleForAnswer(strText);
  if (g_pGlobalInfo && !strText.IsEmpty()) {
    g_pGlobalInfo->DisableOption37();
  }
}

// ---------------------------------------------------------------------------------------------

CSilentUpdateUserProfile::~CSilentUpdateUserProfile() {
  // Takes this object off the service, since a request still waiting holds it as the receiver and
  // would deliver its answer to a destroyed object.
  if (g_pToviService) {
    g_pToviService->RemoveRequest(this);
  }
}

void CSilentUpdateUserProfile::Action() {
  CAutoFunTrace trace(u"CSilentUpdateUserProfile::Action");
  bool bLaunched = false;
  // Both parts are needed: 0 says that the query worked, and the flag then says whether the client
  // is running. If either fails, no request is sent.
  if (IsToviClientLaunched(&bLaunched) == 0 && bLaunched) {
    SendGetUserProfileRequest();
  }
}

int CSilentUpdateUserProfile::SendGetUserProfileRequest() {
  CAutoFunTrace trace(u"CSilentUpdateUserProfile::SendGetUserProfileRequest");
  // The profile needs protocol version 2 here, while the two senders below accept version 1 but
  // ask for a capability bit as well.
  if (!MaySendSilently(2)) {
    return CTickGetUserProfile::kNothingToDo;
  }
  g_pToviService->SendRequest(kToviRequestProfile, FormatRequest(6), this);
  return CTickGetUserProfile::kQueued;
}

int CSilentUpdateUserProfile::SendGetUserPacInfoRequest() {
  CAutoFunTrace trace(u"CSilentUpdateUserProfile::SendGetUserPacInfoRequest");
  if (!MaySendSilently(1) || !ClientHasBit(7)) {
    return CTickGetUserProfile::kNothingToDo;
  }
  g_pToviService->SendRequest(kToviRequestPac, FormatRequest(9), this);
  return CTickGetUserProfile::kQueued;
}

// Sends the schedule-for request. It needs capability bit 18, the same one the dialog version
// checks.
int CSilentUpdateUserProfile::SendProfileRequests() {
  CAutoFunTrace trace(u"CSilentUpdateUserProfile::SendProfileRequests");
  if (!MaySendSilently(1) || !ClientHasBit(18)) {
    return CTickGetUserProfile::kNothingToDo;
  }
  g_pToviService->SendRequest(kToviRequestScheduleFor, ScheduleForPayload(), this);
  return CTickGetUserProfile::kQueued;
}

// Stores answers without any message or dialog. Unlike the dialog version it is no strict chain:
// one profile answer can queue the pac and the schedule-for request together, and their answers
// are then stored independently.
void CSilentUpdateUserProfile::ToviFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CSilentUpdateUserProfile::ToviFeedback");
  if (!g_pGlobalInfo) {
    return;
  }
  const W strText(szText ? szText : u"");
  switch (nAction) {
    case 6: {
      // Read before UpdateProfile, so the decision below goes by the state before this answer was
      // stored.
      const bool bOption37Before = g_pGlobalInfo->IsOption37Enabled();
      g_pGlobalInfo->UpdateProfile(strText);
      if (SendGetUserPacInfoRequest() != CTickGetUserProfile::kQueued) {
        // When no pac request goes out, the old pac info is cleared, as in the dialog version.
        g_pGlobalInfo->UpdatePacInfo(W());
      }
      std::vector<HostInfo> vecUsers;
      const CUserProfile* pOwn = g_pGlobalInfo->GetUserProfile(W());
      // The list is asked for in two cases: the new profile has a user list and the client does
      // not support the schedule-for list, or option 37 was on beforehand. ParseUserList is called
      // for its result; the list itself is not used.
      if ((pOwn->ParseUserList(vecUsers) && !ClientSupportsScheduleForList()) || bOption37Before) {
        SendProfileRequests();
      }
      return;
    }
    case 9:
      g_pGlobalInfo->UpdatePacInfo(strText);
      return;
    case 11:
      ParseBossProfiles(strText);
      return;
    default:
      return;  // 753 and 754 too: there is no dialog to end
  }
}

// An answer that is not a JSON object is logged by StoreScheduleForAnswer and replaces nothing;
// its result is not needed, as no dialog waits for it.
void CSilentUpdateUserProfile::ParseBossProfiles(const W& strText) {
  CAutoFunTrace trace(u"CSilentUpdateUserProfile::ParseBossProfiles");
  StoreScheduleForAnswer(strText);
}
