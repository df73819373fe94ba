// The security group's reads of join before host and the waiting room, which the confirmation
// relies on.
#include "common/AutoFunTrace.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;

// Copies the join-before-host and waiting-room controls into the members, leaving them untouched
// when there is no host profile or a needed control is missing. Both methods can set
// m_nJbhPriorTime, but the waiting-room flow in use decides which one does, so their order does
// not matter for it.
void CDuiSettingWnd::ReadJoinBeforeHost() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ReadJoinBeforeHost");
  if (!HostProfile() || IsNewWaitingRoomJoinFlowSupported() || !m_pChkJoinBeforeHost) {
    return;
  }
  m_bEnableJBH = m_pChkJoinBeforeHost->GetCheck();
  m_nJbhPriorTime = 0;
  if (IsJbhTimeSupported() && !m_bUsePMI && !(m_bRecurrence && m_nRecurrenceType == 0) &&
      m_pComboJbhTime) {
    const int i = m_pComboJbhTime->GetCurSel();
    // Items 0, 1 and 2 give 5, 10 and 15 minutes; item 3 and no selection give 0.
    m_nJbhPriorTime = i < 0 || i == 3 ? 0 : 5 * (i + 1);
  }
}

void CDuiSettingWnd::ReadWaitingRoom() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ReadWaitingRoom");
  if (!m_pChkWaitingroom || !m_pRadiobtnWrAutoAdmit || !m_pRadiobtnWrManualAdmit ||
      !m_pComboWrAutoTime || !m_pComboWrManaulTime || !HostProfile()) {
    return;
  }
  m_bEnableWaitingRoom = m_pChkWaitingroom->GetCheck();
  if (IsNewWaitingRoomJoinFlowSupported()) {
    m_bSupportNewWaitingRoomJoinFlow = true;
    const bool bManual = m_pRadiobtnWrManualAdmit->IsSelected();
    m_nWaitingRoomScheduleType = bManual ? 2 : 1;
    m_nJbhPriorTime =
        GetWaitingRoomAdmitMinutes(bManual ? m_pComboWrManaulTime : m_pComboWrAutoTime, bManual);
  } else {
    m_bSupportNewWaitingRoomJoinFlow = false;
  }
  // The default option counts only while it is visible, so a hidden one reads back as false.
  m_bUseDefaultWaitingRoomOption = m_pFollowDefalutWrOptions &&
                                   m_pFollowDefalutWrOptions->IsVisible() &&
                                   m_pFollowDefalutWrOptions->IsSelected();
  if (m_pComboWrUserOptions && m_pComboWrUserOptions->IsVisible()) {
    CControlUI* pItem = m_pComboWrUserOptions->GetItemAt(m_pComboWrUserOptions->GetCurSel());
    if (const auto* pOption =
            pItem ? reinterpret_cast<const WaitingRoomOptionItem*>(pItem->GetTag()) : nullptr) {
      // The record is copied out of the item's tag, so the members stay valid after the combo is
      // refilled.
      m_waitingRoomUserOption = *pOption;
      m_strWaitingRoomUserOptionId = pOption->id;
    }
  }
}
