// The settings window's display of its model: the fillers of the lists and combos, the order in
// which the model is shown in the controls, the audio choices and the selection readers.
#include <dui/Render.h>
#include <json/value.h>

#include <algorithm>
#include <initializer_list>

#include "SettingWndControls.h"
#include "TickGetMeeting.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/SharedFunctions.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace {

// Creates a label row, appends it to the combo and returns it, so a filler can hang a record on
// the row through its tag. pCombo is used unchecked, so callers test it for null first.
CListLabelElementUI* AddItem(CComboUI* pCombo, const W& strText) {
  auto* pItem = new CListLabelElementUI;
  pItem->SetText(strText.c_str());
  pCombo->Add(pItem);
  return pItem;
}

// The schedule-for combo's record of an item.
HostInfo* ScheduleForRecord(CComboUI* pCombo, int i) {
  // The tag of a row in this combo holds a HostInfo pointer that FillScheduleForCombo allocated. A
  // missing combo, a missing row or an untagged row gives null, so callers test only the result.
  CControlUI* pItem = pCombo ? pCombo->GetItemAt(i) : nullptr;
  return pItem ? reinterpret_cast<HostInfo*>(pItem->GetTag()) : nullptr;
}

}  // namespace

// Reads the record behind the selected row. The tag carries no type information, so TRecord has to
// be the very type that the combo's filler allocated; naming another type would reinterpret the
// memory without any error. The result points into the row's own record and is void once the combo
// is cleared.
template <class TRecord>
static const TRecord* SelectedRecord(CComboUI* pCombo) {
  CControlUI* pItem = pCombo ? pCombo->GetItemAt(pCombo->GetCurSel()) : nullptr;
  return pItem ? reinterpret_cast<const TRecord*>(pItem->GetTag()) : nullptr;
}

// ---- Fillers ----

void CDuiSettingWnd::FillInvitationLanguageCombo() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillInvitationLanguageCombo");
  if (!m_pPanelInviteLanguage || !m_pComboInviteLanguage || !m_pLbInviteLanguage) {
    return;
  }
  // The panel, the combo and the label are shown or hidden together. When the client has no such
  // option the method stops here, and whatever rows the combo holds stay as they were.
  const bool bOffered = ClientSupportsInvitationLanguage();
  m_pPanelInviteLanguage->SetVisible(bOffered);
  m_pComboInviteLanguage->SetVisible(bOffered);
  m_pLbInviteLanguage->SetVisible(bOffered);
  if (!bOffered) {
    return;
  }
  m_pComboInviteLanguage->RemoveAll();
  // An empty model language means no choice has been made yet, so the default language is looked
  // for instead.
  const W strWanted = m_strLanguage.IsEmpty() ? GetDefaultLanguage() : m_strLanguage;
  int nSelect = -1;
  for (const auto& [strName, strCode] : GetLanguageList()) {
    CListLabelElementUI* pItem = AddItem(m_pComboInviteLanguage, strName);
    if (CAccProxyObject* pAcc = pItem->GetAccObject()) {
      pAcc->SetSuffix(LoadResStringEx(5188).c_str());
    }
    // Codes are compared without regard to case, and the test on nSelect keeps the first match
    // should a code be listed twice. The row was added just above, so its index is the count minus
    // one.
    if (nSelect < 0 && strCode.CompareNoCase(strWanted) == 0) {
      nSelect = m_pComboInviteLanguage->GetCount() - 1;
    }
  }
  // A language that is not in the list leaves nSelect at -1, and then no row is selected here.
  if (nSelect >= 0) {
    m_pComboInviteLanguage->SelectItem(nSelect, false, false);
  }
}

// Lists the times in the fixed order 5, 10, 15 and the text of string 5246. UpdateDataToUI turns
// the stored minutes into a row by arithmetic and relies on that order, so a new row or a new
// order needs a change there too.
void CDuiSettingWnd::FillJbhTimeCombo() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillJbhTimeCombo");
  if (!m_pComboJbhTime || !m_pLbJhbbeforestart) {
    return;
  }
  const bool bOffered = IsJbhTimeSupported();
  // The time is left out for a meeting on the personal ID, and for a recurring meeting whose type
  // is 0. The combo is still filled while hidden as long as the feature is offered, because
  // UpdateDataToUI selects a row without looking at m_bUsePMI.
  const bool bShown = bOffered && !m_bUsePMI && !(m_bRecurrence && m_nRecurrenceType == 0);
  m_pComboJbhTime->SetVisible(bShown);
  m_pLbJhbbeforestart->SetVisible(bShown);
  if (bOffered) {
    m_pComboJbhTime->RemoveAll();
    const W strMinutes = LoadResStringEx(5245);
    for (int nMinutes : {5, 10, 15}) {
      W strItem;
      strItem.Format(u"%d %s", nMinutes, strMinutes.c_str());
      AddItem(m_pComboJbhTime, strItem);
    }
    AddItem(m_pComboJbhTime, LoadResStringEx(5246));
    FitJbhTimeCombo();
  }
  SetJoinBeforeHostText(bShown);
  // Done on every path past the first check, so the enabled state follows IsJbhTimeEnable even
  // when the combo was not refilled.
  m_pComboJbhTime->SetEnabled(IsJbhTimeEnable());
}

// Measures the text of each row in the list's font, adds the paddings of the box and of the row,
// and widens the combo when the sum needs more than it has. It runs after the rows are added,
// since it measures the rows themselves.
void CDuiSettingWnd::FitJbhTimeCombo() {
  // As wide as its widest time: the box shows the chosen row with the row's own margins inside
  // its own text padding, so a narrower box cut "5 minutes" to "5 minu".
  const DuiLib::TListInfoUI* pInfo = m_pComboJbhTime->GetListInfo();
  // The font and the row padding come from the list info; without it nothing can be measured and
  // the width stays as it is.
  if (!pInfo) {
    return;
  }
  int nWidest = 0;
  for (int i = 0; i < m_pComboJbhTime->GetCount(); ++i) {
    if (DuiLib::CControlUI* pItem = m_pComboJbhTime->GetItemAt(i)) {
      const SIZE sz = DuiLib::CRenderEngine::NewGetTextSize(
          nullptr, m_pPM, RECT{0, 0, 9999, 9999}, pItem->GetText(), pInfo->iFont, DT_SINGLELINE);
      nWidest = std::max(nWidest, static_cast<int>(sz.cx));
    }
  }
  const RECT rcPad = m_pComboJbhTime->GetTextPadding();
  // The row padding is scaled for the display before it is summed, so that it is in the same
  // pixels as the measured text.
  const RECT rcRowPad = m_pPM->ScaleForDpi(pInfo->rcTextPadding);
  const int nPixels =
      nWidest + rcPad.left + rcPad.right + rcRowPad.left + rcRowPad.right + ToPixels(m_pPM, 1);
  // SetFixedWidth takes layout units, so the pixel sum is converted back. The added unit leaves
  // slack for rounding in the conversion.
  const int nWidth = ToLayoutUnits(m_pPM, nPixels) + 1;
  // The getter gives the width in the window's pixels.
  if (nWidth > ToLayoutUnits(m_pPM, m_pComboJbhTime->GetFixedWidth())) {
    // The width only grows: a combo that is already wide enough keeps its width.
    m_pComboJbhTime->SetFixedWidth(nWidth);
  }
}

// The rows match, position by position, the tables that GetWaitingRoomAdmitMinutes reads. The
// automatic combo has four rows (string 5487, then 5, 10 and 15 minutes). The manual combo has
// five, because string 5488 takes row 1 and moves the minutes down by one. A row added here needs
// an entry in the matching table and a higher bound there.
void CDuiSettingWnd::FillWaitTimeCombos() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillWaitTimeCombos");
  const auto minutes = [](int n) { return FormatResString(5489, "d", n); };
  if (m_pComboWrAutoTime) {
    m_pComboWrAutoTime->RemoveAll();
    AddItem(m_pComboWrAutoTime, LoadResStringEx(5487));
    for (int n : {5, 10, 15}) {
      AddItem(m_pComboWrAutoTime, minutes(n));
    }
  }
  if (m_pComboWrManaulTime) {
    m_pComboWrManaulTime->RemoveAll();
    AddItem(m_pComboWrManaulTime, LoadResStringEx(5487));
    AddItem(m_pComboWrManaulTime, LoadResStringEx(5488));
    for (int n : {5, 10, 15}) {
      AddItem(m_pComboWrManaulTime, minutes(n));
    }
  }
}

void CDuiSettingWnd::FillTspAudioOptions() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillTspAudioOptions");
  // Hidden at first whatever the account has; TSPComboSelect later shows this choice when
  // m_bEnableTSP is set.
  SetVisibleOf(m_pRadiotspAudioTelephony, false);
  if (m_bEnableTSP) {
    SetTextOf(m_pRadiotspAudioTelephony, 5173);
  }
  SetTextOf(m_pRadiobtnAudioBoth, m_bEnableTSP && m_bTspSupportHybirdAudio ? 5165 : 5219);
  // The combo is needed only to tell two accounts apart. Row 0 is the first account and row 1 the
  // second, and TSPComboSelect picks rows by these positions.
  if (m_bEnableTSP && m_nTspAccountCount == 2 && m_pComboTsp) {
    m_pComboTsp->RemoveAll();
    const std::u16string strName(m_strTspServiceProvider.c_str());
    // Length is counted in UTF-16 units. A provider name of 16 units is shown whole with strings
    // 5161 and 5162, while one of 17 is cut to its first 13 and takes strings 5163 and 5164
    // instead.
    if (strName.size() <= 16) {
      AddItem(m_pComboTsp, m_strTspServiceProvider + LoadResStringEx(5161));
      AddItem(m_pComboTsp, m_strTspServiceProvider + LoadResStringEx(5162));
    } else {
      const W strShort(strName.substr(0, 13).c_str());
      AddItem(m_pComboTsp, strShort + LoadResStringEx(5163));
      AddItem(m_pComboTsp, strShort + LoadResStringEx(5164));
    }
    m_pComboTsp->SelectItem(0, false, false);
  }
}

void CDuiSettingWnd::FillScheduleForCombo() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillScheduleForCombo");
  if (!m_pLbScheduleforname || !m_pComboSchedulefor) {
    return;
  }
  if (m_bHasScheduleForUsers) {
    // The host may be known by email alone, so the name and personal meeting ID are taken from the
    // matching entry of the schedule-for list. Without a match m_hostInfo keeps what it had.
    if ((IsOwnerAScheduleForUser() || m_bChangingSetting) && !m_hostInfo.email.IsEmpty()) {
      for (const HostInfo& u : m_vecScheduleForUsers) {
        if (u.email.CompareNoCase(m_hostInfo.email) == 0) {
          m_hostInfo.displayName = u.displayName;
          m_hostInfo.pmi = u.pmi;
          break;
        }
      }
    }
    CUserProfile* pOwn = SignedInProfile();
    // Without the signed-in profile the first row cannot be built. The method leaves before
    // clearing, so the old rows, their records and the visibility of the controls all stay as they
    // were.
    if (!pOwn) {
      return;
    }
    ClearScheduleForCombo();
    CListLabelElementUI* pFirst = AddItem(m_pComboSchedulefor, LoadResStringEx(5402));
    // The first row stands for the signed-in user. Its record carries the host ID and email but an
    // empty name and personal meeting ID, so readers should not expect those two from row 0.
    pFirst->SetTag(
        reinterpret_cast<UINT_PTR>(new HostInfo{pOwn->GetHostId(), pOwn->GetEmail(), W(), W()}));
    for (const HostInfo& u : m_vecScheduleForUsers) {
      CListLabelElementUI* pItem =
          AddItem(m_pComboSchedulefor, u.displayName + W(u" (") + u.email + W(u")"));
      // Each row owns a heap copy of its entry, so replacing m_vecScheduleForUsers does not leave
      // the tags dangling. The copies are given up through ClearScheduleForCombo.
      pItem->SetTag(reinterpret_cast<UINT_PTR>(new HostInfo(u)));
    }
    // Row 0 is the fallback. SelectScheduleForByEmail below replaces it when the host's email is
    // in the list, and changes nothing when the email is empty or not found.
    m_pComboSchedulefor->SelectItem(0, false, false);
  }
  m_pLbScheduleforname->SetVisible(m_bHasScheduleForUsers);
  SetVisibleOf(m_pPanelSchedulefor, m_bHasScheduleForUsers);
  m_pComboSchedulefor->SetEnabled(m_bHasScheduleForUsers && !m_bChangingSetting);
  SelectScheduleForByEmail(m_hostInfo.email);
  // The host of an existing meeting is shown but cannot be changed, as the combo was disabled
  // above. With no host ID the panel is hidden, and with no email the label is hidden as well.
  if (m_bChangingSetting) {
    if (m_hostInfo.hostId.IsEmpty()) {
      SetVisibleOf(m_pPanelSchedulefor, false);
    }
    if (m_hostInfo.email.IsEmpty()) {
      m_pLbScheduleforname->SetVisible(false);
    }
  }
}

void CDuiSettingWnd::ClearScheduleForCombo() {
  // The type named here has to be the one FillScheduleForCombo allocates for its tags, since the
  // tag itself does not tell what it points to.
  ClearComboRecords<HostInfo>(m_pComboSchedulefor);
}

void CDuiSettingWnd::FillAuthList() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillAuthList");
  if (!IsSignedInUsersSupported()) {
    return;
  }
  if (m_pChkSignedInUser) {
    m_pChkSignedInUser->SetEnabled(!m_bSignedInUsersLocked);
    m_pChkSignedInUser->SetCheck(m_bSignedInUsersOnly, false);
  }
  // The combo is of use only when there is a choice. With a single option its name goes into the
  // check box label instead, and the combo stays hidden.
  SetVisibleOf(m_pComboAuthList, m_bSignedInUsersOnly && m_vecMeetingAuths.size() > 1);
  if (m_vecMeetingAuths.size() == 1) {
    SetSingleAuthOptionLabel(m_vecMeetingAuths[0].authName);
  }
  if (!m_pComboAuthList) {
    return;
  }
  // The old rows and their records go before the refill, otherwise each call would add the options
  // a second time.
  ClearAuthList();
  int nSelected = -1;
  for (const MeetingAuthOption& auth : m_vecMeetingAuths) {
    CListLabelElementUI* pItem = AddItem(m_pComboAuthList, auth.authName);
    // The row gets its own copy of the option. The saved domain is written into this copy below,
    // so m_vecMeetingAuths keeps the domain the account gave.
    auto* pRecord = new MeetingAuthOption(auth);
    pItem->SetTag(reinterpret_cast<UINT_PTR>(pRecord));
    if (nSelected < 0 && auth.authId.CompareNoCase(m_meetingAuth.authId) == 0) {
      nSelected = m_pComboAuthList->GetCount() - 1;
      // The domain saved with the meeting replaces the account's only when both the listed option
      // and the saved one are of type 1. Other types keep the listed record unchanged.
      if (pRecord->authType == 1 && m_meetingAuth.authType == 1) {
        pRecord->authDomain = m_meetingAuth.authDomain;
      }
    }
  }
  if (nSelected >= 0) {
    m_pComboAuthList->SelectItem(nSelected, false, false);
  }
  // Reads the record back through the combo, so it sees the domain just written into the copy.
  // This has to come after SelectItem, and is skipped when no option matched.
  const MeetingAuthOption* pSelected = nSelected >= 0 ? GetSelectedAuthOptionData() : nullptr;
  // The domain controls need all three conditions: a selected option, type 1, and the signed-in
  // restriction switched on. Otherwise all of them are hidden together.
  const bool bDomain = pSelected && pSelected->authType == 1 && m_bSignedInUsersOnly;
  SetVisibleOf(m_pPanelDomainEditor, bDomain);
  SetVisibleOf(m_pDomainDigest, bDomain);
  SetVisibleOf(m_pLinkDomainEdit, bDomain);
}

void CDuiSettingWnd::SetSingleAuthOptionLabel(const W& strName) {
  if (!m_pChkSignedInUser) {
    return;
  }
  // Built afresh from the string each time: appending to the current text would grow it with
  // every refill.
  const W strLead = LoadResStringEx(5123) + W(u": ");
  const std::u16string strWhole(strName.c_str());
  // A name of 40 units fits whole. One of 41 is shown as its first 35 and three dots, with the
  // full name in the tooltip.
  if (strWhole.size() > 40) {
    m_pChkSignedInUser->SetText((strLead + W(strWhole.substr(0, 35).c_str()) + W(u"...")).c_str());
    m_pChkSignedInUser->SetToolTip((strLead + strName).c_str());
  } else {
    m_pChkSignedInUser->SetText((strLead + strName).c_str());
    // Clears the tooltip that an earlier, longer name may have left on the same check box.
    m_pChkSignedInUser->SetToolTip(u"");
  }
}

void CDuiSettingWnd::ClearAuthList() {
  // A saved choice listed only to be shown leaves the account's list with its item.
  RemoveTemporaryAuthOption();
  ClearComboRecords<MeetingAuthOption>(m_pComboAuthList);
}

// The two combos hold records of different types, so each is cleared with its own.
// FillPrivilegeCombos calls this before it adds rows.
void CDuiSettingWnd::ClearPrivilegeCombos() {
  ClearComboRecords<SummaryPrivilegeSetting>(m_pComboMeetingSummaryPrivilege);
  ClearComboRecords<QueryPrivilegeSetting>(m_pComboMeetingQueryPrivilege);
}

// Each item keeps a copy of its entry: the lists are replaced when the host changes.
template <class TEntry>
static void FillPrivilegeCombo(CComboUI* pCombo, const std::vector<TEntry>& vecEntries, int nId) {
  // Only appends, so the caller clears the combo beforehand. With a null combo nothing is
  // allocated.
  if (!pCombo) {
    return;
  }
  for (const TEntry& entry : vecEntries) {
    CListLabelElementUI* pItem = AddItem(pCombo, entry.description);
    pItem->SetTag(reinterpret_cast<UINT_PTR>(new TEntry(entry)));
    // The row is selected as soon as it is added. If two entries had the same ID the later one
    // would win, and if none has it no selection is made here.
    if (entry.attributeId == nId) {
      pCombo->SelectItem(pCombo->GetCount() - 1, false, false);
    }
  }
}

void CDuiSettingWnd::FillPrivilegeCombos() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FillPrivilegeCombos");
  ClearPrivilegeCombos();
  FillPrivilegeCombo(m_pComboMeetingSummaryPrivilege, m_vecSummaryPrivileges,
                     m_nMeetingSummaryPrivilegeId);
  FillPrivilegeCombo(m_pComboMeetingQueryPrivilege, m_vecQueryPrivileges,
                     m_nMeetingQueryPrivilegeId);
}

void CDuiSettingWnd::ClearMeetingTemplateCombo() {
  // The record type must be the one GetSelectedMeetingTemplateData reads, as both go through the
  // same untyped tag.
  ClearComboRecords<MeetingTemplateInfo>(m_pComboMeetingtemplate);
}

const MeetingAuthOption* CDuiSettingWnd::GetSelectedAuthOptionData() {
  // Null when the combo is missing, nothing is selected or the row has no record. The record
  // belongs to the row, so a caller must not keep the pointer over ClearAuthList or a refill.
  return SelectedRecord<MeetingAuthOption>(m_pComboAuthList);
}

const MeetingTemplateInfo* CDuiSettingWnd::GetSelectedMeetingTemplateData() {
  return SelectedRecord<MeetingTemplateInfo>(m_pComboMeetingtemplate);
}

void CDuiSettingWnd::ClearDataCenterRegionList() {
  SetVisibleOf(m_pLbCheckDcNote, false);
  if (m_pPanelDcListLeft) {
    m_pPanelDcListLeft->RemoveAll();
  }
  if (m_pPanelDcListRight) {
    m_pPanelDcListRight->RemoveAll();
  }
}

// ---- Selection readers ----

W CDuiSettingWnd::GetSelectedScheduleForEmail() {
  // An empty string stands for no combo, no selection or no record, and the callers test for that
  // before they compare.
  const HostInfo* p = m_pComboSchedulefor
                          ? ScheduleForRecord(m_pComboSchedulefor, m_pComboSchedulefor->GetCurSel())
                          : nullptr;
  return p ? p->email : W();
}

W CDuiSettingWnd::GetSelectedScheduleForUser() {
  // The email is looked up in the schedule-for list and the host ID is taken from there, not from
  // the row's record. The signed-in user's row therefore gives an empty ID unless that user's
  // email is also in the list.
  const W strEmail = GetSelectedScheduleForEmail();
  for (const HostInfo& u : m_vecScheduleForUsers) {
    if (!strEmail.IsEmpty() && u.email.CompareNoCase(strEmail) == 0) {
      return u.hostId;
    }
  }
  return W();
}

bool CDuiSettingWnd::SelectScheduleForByEmail(const W& email) {
  // An empty email is refused before the search, so it cannot match a row whose own email is
  // empty. False means the selection was left alone.
  if (!m_pComboSchedulefor || email.IsEmpty()) {
    return false;
  }
  for (int i = 0; i < m_pComboSchedulefor->GetCount(); ++i) {
    const HostInfo* p = ScheduleForRecord(m_pComboSchedulefor, i);
    if (p && p->email.CompareNoCase(email) == 0) {
      m_pComboSchedulefor->SelectItem(i, false, false);
      return true;
    }
  }
  return false;
}

// Turns the selected row into minutes by position, with -1 for a missing combo or a row outside
// the table. The bounds 5 and 4 are the row counts that FillWaitTimeCombos produces for the manual
// and the automatic combo.
int CDuiSettingWnd::GetWaitingRoomAdmitMinutes(CComboUI* pCombo, bool bManual) {
  if (!pCombo) {
    return -1;
  }
  const int i = pCombo->GetCurSel();
  if (bManual) {
    return i >= 0 && i < 5 ? kManualAdmitMinutes[i] : -1;
  }
  return i >= 0 && i < 4 ? kAutoAdmitMinutes[i] : -1;
}

void CDuiSettingWnd::CollectAlternateHostEmails(std::vector<W>& out) {
  // Emptied first, so on every path the caller gets only this call's result and nothing left from
  // before.
  out.clear();
  if (!m_pSelectedboxAlternatehost) {
    return;
  }
  // When the control is not a buddy select box there are no chips to read, and the list held in
  // the model is handed out instead.
  auto* pBox = dynamic_cast<CBuddySelectBoxUI*>(m_pSelectedboxAlternatehost);
  if (!pBox) {
    out = m_vecAlternateHosts;
    return;
  }
  if (!IsAlternateHostSupported()) {
    return;
  }
  for (int i = 0; i < pBox->GetCount(); ++i) {
    // Children of the box that are not chips are passed over by the cast.
    if (auto* pChip = dynamic_cast<CBuddySelectBoxElementUI*>(pBox->GetItemAt(i))) {
      W strEmail = pChip->GetValue();
      strEmail.Trim();
      // Each address is trimmed and then checked; one that does not pass is dropped without a
      // message. Order is kept and duplicates are not removed.
      if (IsValidEmailAddress(strEmail)) {
        out.push_back(strEmail);
      }
    }
  }
}

// ---- Display of the model ----

void CDuiSettingWnd::UpdateDataToUI() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateDataToUI");
  // Counts the displays in progress. It is a counter and not a flag, so a nested display does not
  // end the outer one.
  ++g_nCreatingSettingWnd;
  // The destructor lowers the counter on every way out, including the early return below when
  // there is no host profile.
  struct CLower {
    ~CLower() { --g_nCreatingSettingWnd; }
  } lower;
  // 1. Public event.
  SetVisibleOf(m_pPublcEventLayout, m_bPublicEventSupported);
  SetVisibleOf(m_pChkPublicEvent, m_bPublicEventSupported);
  SetVisibleOf(m_pTxtPublicEvent, m_bPublicEventSupported && m_bEnableMeetingToPublicEvent);
  if (m_pChkPublicEvent) {
    m_pChkPublicEvent->SetCheck(m_bEnableMeetingToPublicEvent);
  }
  // 2. Video.
  for (auto [pOn, pOff, bOn] :
       {std::tuple{m_pRadiobtnHostvideoon, m_pRadiobtnHostvideooff, m_bEnableHostVideo},
        std::tuple{m_pRadiobtnAttendeevideoon, m_pRadiobtnAttendeevideooff,
                   m_bEnableParticipantsVideo}}) {
    // A pair is set only when both of its options exist, so a layout with just one of them is left
    // untouched.
    if (pOn && pOff) {
      (bOn ? pOn : pOff)->Selected(true);
    }
  }
  // 3. Audio.
  TSPComboSelect();
  UpdateHostMediaOptions();
  // 4, 5. Passcode.
  if (m_pChkPassword) {
    m_pChkPassword->SetCheck(m_bEnablePassword);
    m_pChkPassword->SetEnabled(!m_bPasswordLocked);
    // The tooltip explains why a ticked box cannot be cleared. It is emptied in the other cases,
    // so an old explanation does not linger.
    m_pChkPassword->SetToolTip(
        m_bPasswordLocked && m_bEnablePassword ? LoadResStringEx(5190).c_str() : u"");
  }
  if (m_pEditPwd) {
    m_pEditPwd->SetText(m_strMeetingPassword.c_str());
    m_pEditPwd->SetVisible(m_bEnablePassword);
  }
  // For reasons 1 and 2 the passcode message is shown only if the box is ticked, which is why this
  // follows SetCheck above. Reason 3 leaves the decision to UpdateSecurityError.
  if ((m_nOpenReason == 1 || m_nOpenReason == 2) && m_pChkPassword && m_pChkPassword->GetCheck()) {
    SetVisibleOf(m_pLbPwderrInfo, true);
  } else if (m_nOpenReason == 3) {
    UpdateSecurityError();
  }
  // 6. Waiting room.
  ShowWaitingRoomSchedule();
  UpdateWaitingRoomUserOptions();
  // 7. Join before host.
  if (!m_bSupportNewWaitingRoomJoinFlow) {
    if (m_pChkJoinBeforeHost) {
      m_pChkJoinBeforeHost->SetCheck(m_bEnableJBH);
    }
    if (m_pComboJbhTime && IsJbhTimeSupported() && !(m_bRecurrence && m_nRecurrenceType == 0)) {
      // The inverse of the row order in FillJbhTimeCombo: 5 gives row 0, 10 gives row 1 and 15
      // gives row 2. For 0 the division gives 0 and the result is -1, which stands for the last
      // row, 3.
      const int i = m_nJbhPriorTime / 5 - 1;
      m_pComboJbhTime->SelectItem(i < 0 ? 3 : i, false, false);
    }
  }
  // 8, 9.
  if (m_pChkMuteuponentry) {
    m_pChkMuteuponentry->SetVisible(CapBit(12));
    m_pChkMuteuponentry->SetCheck(m_bMuteOnEntry);
  }
  if (m_pChkSignedInUser) {
    m_pChkSignedInUser->SetCheck(m_bSignedInUsersOnly);
  }
  // 10, 11. Authentication option.
  ApplySavedAuthOption();
  // The label is written again after the saved option has been applied. It is built from the
  // string each time, so the repeat does not lengthen it.
  if (m_vecMeetingAuths.size() == 1) {
    SetSingleAuthOptionLabel(m_vecMeetingAuths[0].authName);
  }
  // 12.
  if (m_pChkAudiowatermark) {
    m_pChkAudiowatermark->SetCheck(m_bEnableAudioWatermark);
  }
  if (m_pChkWatermark) {
    m_pChkWatermark->SetCheck(m_bEnableWatermark);
  }
  if (m_pChkAutoMeetingSummary) {
    m_pChkAutoMeetingSummary->SetCheck(m_bEnableAutoMeetingSummary, false);
  }
  if (m_pChkAutoMeetingQuery) {
    m_pChkAutoMeetingQuery->SetCheck(m_bEnableAutoMeetingQuery, false);
  }
  // 13. Privilege combos.
  FillPrivilegeCombos();
  // 14.
  PopulateMeetingSummaryTemplateCombo();
  UpdateAssistantOptionVisibility();
  UpdateMeetingChatOptions(nullptr);
  UpdatePrivateModeNote(nullptr);
  CUserProfile* pHost = HostProfile();
  // The steps below are skipped without a host profile, while those above have already been shown.
  if (!pHost) {
    return;
  }
  // 15.1 Meeting id.
  if (m_pPersonalMeetingId && m_pNewMeetingid) {
    // The personal ID can be chosen only if ShowHostPersonalMeetingId has recorded one. Otherwise
    // that option is hidden and the new-ID option is selected, whatever m_bUsePMI says.
    if (!m_strHostPmiShown.IsEmpty()) {
      m_pPersonalMeetingId->Selected(m_bUsePMI, false);
      m_pNewMeetingid->Selected(!m_bUsePMI, false);
    } else {
      m_pPersonalMeetingId->SetVisible(false);
      m_pNewMeetingid->Selected(true, false);
      m_pPersonalMeetingId->Selected(false, false);
    }
    // The meeting's number is put into the label only when the new-ID option is the selected one,
    // so this has to follow the selection above.
    if (!m_strMeetingKey.IsEmpty() && m_pNewMeetingid->IsSelected()) {
      m_pNewMeetingid->SetText(
          FormatResString(5241, "s", FormatMeetingNumber(m_strMeetingKey, u" ").c_str()).c_str());
    }
  }
  // 15.3.
  if (m_pChkFocusMode) {
    m_pChkFocusMode->SetCheck(m_bEnableFocusMode && pHost->UserOption5Bit22(), false);
  }
  // 15.2 Alternate hosts.
  ShowAlternateHostChips();
  UpdateCoHostLaunchPoll();
  // 15.4.
  ShowAutoRecording();
  FillTrackingFieldRows();
  // 15.5 Approve or block regions.
  if (m_pChkApproveOrBlock) {
    m_pChkApproveOrBlock->SetEnabled(!m_bAllowDenyRegionLocked);
    m_pChkApproveOrBlock->SetCheck(m_bEnableAllowDenyJoinMeetingRegion, false);
  }
  for (CControlUI* p : {static_cast<CControlUI*>(m_pPanelAllowdenyConflictWarning),
                        static_cast<CControlUI*>(m_pLbAllowdenyConflictWarning)}) {
    if (p) {
      p->SetFixedWidth(0);
    }
  }
  // Both flags are cleared before UpdateConflictWarnings, so a conflict from the previous display
  // is not carried into this one.
  m_bRegionConflict = false;
  m_bDataCenterConflict = false;
  UpdateConflictWarnings();
  ShowJoinRegionSummary(m_savedRegionPolicy);
  // 15.6 Encryption.
  ShowEncryptionGroup();
  // 15.7 Dial-in countries: not with the account's own audio, and not with end-to-end encryption.
  {
    // The choice is read from the control and not from the model, so ShowEncryptionGroup has to
    // run first. Audio options 0 and 2 are the telephone and the combined choice, the two that
    // involve dialling in.
    const bool bE2eeChosen =
        IsE2eeSupported() && m_pEndToEndEncryption && m_pEndToEndEncryption->IsSelected();
    UpdateDialInCountrySelector(IsDialinCountrySupported() && !m_bEnableTSP && !bE2eeChosen &&
                                (m_nAudioOption == 0 || m_nAudioOption == 2));
  }
  // 15.8.
  if (m_pChkUrlInLocation) {
    m_pChkUrlInLocation->SetCheck(m_bAddJoinUrlToLocation);
  }
  // 15.9 Data-centre regions.
  if (!m_bEnableRegionCustomization) {
    m_vecAdditionalDCRegions.clear();
  }
  for (const DataCenterRegionRow& row : m_vecDataCenterRows) {
    const bool bListed =
        std::any_of(m_vecAdditionalDCRegions.begin(), m_vecAdditionalDCRegions.end(),
                    [&row](const W& code) { return code == row.strCode; });
    if (row.pCheck && bListed) {
      row.pCheck->SetCheck(true, false);
    }
  }
  if (m_pChkAdditionalDcRegions) {
    m_pChkAdditionalDcRegions->SetCheck(m_bEnableRegionCustomization);
    if (m_pChkAdditionalDcRegions->GetCheck()) {
      // A ticked box opens the panel only if there are rows to put in it; with an empty list the
      // panel is hidden.
      SetVisibleOf(m_pPanelDataCenterRegion, !m_vecDataCenterRows.empty());
    }
  }
  // 15.10.
  if (m_pChkUnmuteAll) {
    m_pChkUnmuteAll->SetCheck(m_bEnableUnmuteAll);
  }
  if (m_pChkModeratedUnmute) {
    m_pChkModeratedUnmute->SetCheck(m_bEnableModerateUnmute);
  }
  // 15.11 Meeting template.
  FillMeetingTemplateCombo();
  // The template can be selected only once the combo has its rows, and the panel is fitted after
  // both.
  SelectModelMeetingTemplate();
  FitContainerHeight(m_pPanelMeetingtemplate);
  // 15.12.
  ApplyEncryptionChoice(nullptr, nullptr);
  UpdateOptionGroupHeight();
  EnsureSecurityOption();
  // 15.13, 15.14.
  if (!IsNewWaitingRoomJoinFlowSupported() && IsVisibleOf(m_pLayoutChkboxWaitingroom)) {
    SetVisibleOf(m_pBtnWaitingroomHelp, false);
  }
  if (IsMeetingQASupported() && m_pChkQa) {
    m_pChkQa->SetCheck(m_bEnableMeetingQA);
  }
  // 15.15.
  UpdatePrivateModeNote(nullptr);
  UpdateContinueButton();
  ShowMoreOptions(m_bMoreOptionsShown);
}

// Settles the audio choice and shows it. It first works out the option in the model, then lowers
// it to what the account supports, selects the matching control and arranges the visible choices.
// Accounts without telephony and end-to-end encryption then override that result, and
// OnAudioOptionChanged is called last so that it sees the final state.
void CDuiSettingWnd::TSPComboSelect() {
  CAutoFunTrace trace(u"CDuiSettingWnd::TSPComboSelect");
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  const bool bE2ee = m_pEndToEndEncryption && m_pEndToEndEncryption->IsSelected();
  m_bTspBothSupported = m_bTspSupportHybirdAudio;
  const bool bAudioGroup = m_bPstnEnabled || pHost->UserOption5Bit20();
  SetVisibleOf(m_pGroupAudioOption, bAudioGroup);
  SetVisibleOf(m_pAudioLine, bAudioGroup);
  SetVisibleOf(m_pCtlAudioTeleBlank, true);
  if (m_pRadiobtnAudioVoip) {
    m_pRadiobtnAudioVoip->SetEnabled(!pHost->IsAudioOptionLocked());
  }
  // Only a new meeting with its own ID and without end-to-end encryption takes the account's
  // default. An edited meeting or one on the personal ID keeps the option that was loaded into the
  // model.
  if (!m_bChangingSetting && !m_bUsePMI && !bE2ee) {
    m_nAudioOption = pHost->GetDefaultAudioType();
    // The three tests are not exclusive and the last one that holds wins. With all three set the
    // option goes to 2, then 1, and ends at 0, so their order is their priority.
    if (pHost->UserOption1Bit35()) {
      m_nAudioOption = 2;
    }
    if (pHost->UserOption2Bit54()) {
      m_nAudioOption = 1;
    }
    if (pHost->UserOption1Bit22()) {
      m_nAudioOption = 0;
    }
  }
  SetVisibleOf(m_pRadiobtnAudioBoth,
               (m_bTelephonySupported || (m_bEnableTSP && m_bTspBothSupported)) && !bE2ee);
  SetVisibleOf(m_pRadiobtnAudio3rd, m_bThirdPartyAudioEnabled && !m_bEnableTSP && !bE2ee);
  SetVisibleOf(m_pRadiobtnAudioTelephony, !m_bEnableTSP);
  SetVisibleOf(m_pRadiotspAudioTelephony, m_bEnableTSP);
  if (m_pEdit3rdPartyAudio) {
    m_pEdit3rdPartyAudio->SetText(m_strThirdPartyAudio.c_str());
  }
  SetVisibleOf(m_pComboTsp, m_bEnableTSP && m_nTspAccountCount == 2);
  // These two steps form a chain and their order matters. Option 3 without third-party audio
  // becomes 2, and if telephony is not supported either, that 2 becomes 1. In the reverse order
  // the option would stop at 2.
  if (!m_bThirdPartyAudioEnabled && m_nAudioOption == 3) {
    m_nAudioOption = 2;
  }
  if (!m_bTelephonySupported && m_nAudioOption == 2) {
    m_nAudioOption = 1;
  }
  const auto select = [](COptionUI* p) {
    if (p) {
      p->Selected(true, false);
    }
  };
  if (m_bEnableTSP) {
    // Options 4 and 5 are the combined choices. Without combined audio both fall back to 1, so the
    // first account is used even if the second was stored.
    if (!m_bTspBothSupported && (m_nTspAudioOption == 4 || m_nTspAudioOption == 5)) {
      m_nTspAudioOption = 1;
    }
    // With two accounts the option holds both the kind of audio and the account. 1 and 2 are
    // telephone only with the first or second account, and 4 and 5 are the combined choice with
    // the first or second. The radio button shows the kind and the combo row the account.
    if (m_nTspAccountCount == 2) {
      if (m_nTspAudioOption == 1 || m_nTspAudioOption == 2) {
        select(m_pRadiotspAudioTelephony);
      } else if (m_nTspAudioOption == 4 || m_nTspAudioOption == 5) {
        select(m_pRadiobtnAudioBoth);
      }
      if (m_pComboTsp) {
        if (m_bChangingSetting || m_bUsePMI) {
          if (m_nTspAudioOption == 1 || m_nTspAudioOption == 4) {
            m_pComboTsp->SelectItem(0, false, false);
          } else if (m_nTspAudioOption == 2 || m_nTspAudioOption == 5) {
            m_pComboTsp->SelectItem(1, false, false);
          }
        } else {
          // A new meeting has no stored account, so the row comes from the saved default settings.
          // Text that does not parse, or a value that is not an integer, leaves the combo's
          // current row.
          W strDefaults;
          ReadDefaultSetting(strDefaults);
          Json::Value root;
          if (ParseJsonTextW(strDefaults, root) && root.isObject() &&
              root["TSPComboSelect"].isInt()) {
            m_pComboTsp->SelectItem(root["TSPComboSelect"].asInt(), false, false);
          }
        }
      }
    } else {
      // Without two accounts only the values 1 and 4 are mapped here, as there is no second
      // account to tell apart.
      if (m_nTspAudioOption == 1) {
        select(m_pRadiotspAudioTelephony);
      } else if (m_nTspAudioOption == 4) {
        select(m_pRadiobtnAudioBoth);
      }
    }
    // Computer audio does not depend on the number of accounts, so it is handled once for both
    // branches.
    if (m_nTspAudioOption == 3) {
      select(m_pRadiobtnAudioVoip);
    }
  } else {
    // The position in this array is the value of m_nAudioOption: 0 telephone, 1 computer audio, 2
    // both, 3 third party. The order must not change on its own, and the range check below keeps
    // other values from indexing past the end.
    COptionUI* const kChoices[] = {m_pRadiobtnAudioTelephony, m_pRadiobtnAudioVoip,
                                   m_pRadiobtnAudioBoth, m_pRadiobtnAudio3rd};
    if (m_nAudioOption >= 0 && m_nAudioOption < 4) {
      select(kChoices[m_nAudioOption]);
    }
  }
  SetVisibleOf(m_pEdit3rdPartyAudio, m_bThirdPartyAudioEnabled && m_nAudioOption == 3);
  // Counted only after the visibilities above have been set, because the count decides the
  // arrangement below.
  m_nVisibleAudioOptions =
      CountVisible({m_pRadiobtnAudioTelephony, m_pRadiotspAudioTelephony, m_pRadiobtnAudio3rd,
                    m_pRadiobtnAudioBoth, m_pRadiobtnAudioVoip});
  // The third-party choice is the starting value and stays when none of the three in the loop is
  // selected.
  m_pSelectedAudioOption = m_pRadiobtnAudio3rd;
  for (COptionUI* p : {m_pRadiobtnAudioTelephony, m_pRadiobtnAudioVoip, m_pRadiobtnAudioBoth}) {
    if (p && p->IsSelected()) {
      m_pSelectedAudioOption = p;
      break;
    }
  }
  // Up to three visible choices fit in one row. A fourth, for example telephone, computer, both
  // and third party together, moves them into two columns.
  if (m_nVisibleAudioOptions > 3) {
    MoveAudioChoicesToTwoColumns();
  } else {
    MoveAudioChoicesToOneRow();
  }
  if (!m_bPstnEnabled) {
    if (pHost->UserOption5Bit20()) {
      ShowComputerAudioOnly();
    }
    // This case selects computer audio, notifies and returns, so the encryption step below is not
    // reached. MoveAudioChoicesToOneRow tests the same condition and moves just the computer audio
    // choice.
    if (pHost->UserOption1Bit25()) {
      if (m_pRadiobtnAudio3rd) {
        m_pRadiobtnAudio3rd->Selected(false, false);
      }
      if (m_pRadiobtnAudioVoip) {
        m_pRadiobtnAudioVoip->Selected(true, false);
      }
      SetVisibleOf(m_pPanelCountrySelector, false);
      OnAudioOptionChanged(nullptr);
      return;
    }
  }
  // Comes last so that it overrides the visibility and selection set above. The other choices are
  // hidden and deselected, and computer audio is selected and disabled so that it cannot be
  // changed.
  if (bE2ee) {
    for (COptionUI* p : {m_pRadiobtnAudioBoth, m_pRadiobtnAudio3rd, m_pRadiobtnAudioTelephony,
                         m_pRadiotspAudioTelephony}) {
      if (p) {
        p->SetVisible(false);
        p->Selected(false, false);
      }
    }
    SetVisibleOf(m_pEdit3rdPartyAudio, false);
    if (m_pRadiobtnAudioVoip) {
      m_pRadiobtnAudioVoip->SetVisible(true);
      m_pRadiobtnAudioVoip->Selected(true, false);
      m_pRadiobtnAudioVoip->SetEnabled(false);
    }
    SetVisibleOf(m_pCtlAudioTeleBlank, false);
    UpdateDialInCountrySelector(false);
  }
  OnAudioOptionChanged(nullptr);
}

// Leaves computer audio as the single choice. The ones handled in the loop are deselected as well
// as hidden, since code that looks for the selected option does not check whether it is visible.
void CDuiSettingWnd::ShowComputerAudioOnly() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowComputerAudioOnly");
  for (COptionUI* p : {m_pRadiobtnAudioBoth, m_pRadiobtnAudio3rd, m_pRadiobtnAudioTelephony}) {
    if (p) {
      p->SetVisible(false);
      p->Selected(false, false);
    }
  }
  SetVisibleOf(m_pEdit3rdPartyAudio, false);
  SetVisibleOf(m_pRadiotspAudioTelephony, false);
  if (m_pRadiobtnAudioVoip) {
    m_pRadiobtnAudioVoip->SetVisible(true);
    m_pRadiobtnAudioVoip->Selected(true, false);
    // Enables the choice again even if TSPComboSelect disabled it earlier for a locked audio
    // option.
    m_pRadiobtnAudioVoip->SetEnabled(true);
  }
  SetVisibleOf(m_pCtlAudioTeleBlank, false);
  UpdateDialInCountrySelector(false);
}

namespace {

// Moves the choices into pTo, each to the front in the order given, so they end in the reverse
// of it. A choice that is not inserted stays where it is.
void MoveAudioChoices(CContainerUI* pFrom,
                      CContainerUI* pTo,
                      const std::initializer_list<COptionUI*>& vecInserted) {
  for (COptionUI* p : vecInserted) {
    // A choice already in the target is skipped, so calling this again neither moves nor reorders
    // anything.
    if (!p || pTo->GetItemIndex(p) >= 0) {
      continue;
    }
    if (pFrom->GetItemIndex(p) >= 0) {
      // The second argument keeps the control alive on removal; it is added to the other container
      // right after.
      pFrom->Remove(p, true);
    }
    // Each choice goes in front of the ones before it. The list third party, both, computer,
    // provider telephone, telephone therefore shows telephone first and third party last.
    pTo->AddAt(p, 0);
    p->SetAutoCalcWidth(true);
  }
}

}  // namespace

// Both arrangements ask this before they touch anything. One missing control stops the whole move,
// so the choices are never split between the two layouts by a half-finished step.
bool CDuiSettingWnd::HasAudioArrangementControls() const {
  return m_pAudioLayout && m_pAudioSimpleLayout && m_pGroupAudioOption &&
         m_pRadiobtnAudioTelephony && m_pRadiotspAudioTelephony && m_pRadiobtnAudioVoip &&
         m_pRadiobtnAudioBoth && m_pRadiobtnAudio3rd && m_pEdit3rdPartyAudio &&
         m_pCtlAudioTeleBlank && m_pPanelCountrySelector && m_pComboTsp;
}

void CDuiSettingWnd::MoveAudioChoicesToOneRow() {
  CAutoFunTrace trace(u"CDuiSettingWnd::MoveAudioChoicesToOneRow");
  if (!HasAudioArrangementControls()) {
    return;
  }
  m_pAudioSimpleLayout->SetVisible(true);
  CUserProfile* pHost = HostProfile();
  if (!m_bPstnEnabled && pHost && pHost->UserOption1Bit25()) {
    // Only computer audio is moved. The other choices stay in m_pAudioLayout and disappear with it
    // when it is hidden below.
    MoveAudioChoices(m_pAudioLayout, m_pAudioSimpleLayout, {m_pRadiobtnAudioVoip});
  } else {
    // The outside-provider choice goes along: with three choices it is one of them.
    MoveAudioChoices(m_pAudioLayout, m_pAudioSimpleLayout,
                     {m_pRadiobtnAudio3rd, m_pRadiobtnAudioBoth, m_pRadiobtnAudioVoip,
                      m_pRadiotspAudioTelephony, m_pRadiobtnAudioTelephony});
  }
  m_pAudioLayout->SetVisible(false);
}

void CDuiSettingWnd::MoveAudioChoicesToTwoColumns() {
  CAutoFunTrace trace(u"CDuiSettingWnd::MoveAudioChoicesToTwoColumns");
  if (!HasAudioArrangementControls()) {
    return;
  }
  m_pAudioLayout->SetVisible(true);
  // The same list as in the one-row arrangement, so the choices read in the same order in either
  // layout. Once they are moved, the layout they came from is hidden.
  MoveAudioChoices(m_pAudioSimpleLayout, m_pAudioLayout,
                   {m_pRadiobtnAudio3rd, m_pRadiobtnAudioBoth, m_pRadiobtnAudioVoip,
                    m_pRadiotspAudioTelephony, m_pRadiobtnAudioTelephony});
  m_pAudioSimpleLayout->SetVisible(false);
}

void CDuiSettingWnd::UpdateUsingWebSettingWarning() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateUsingWebSettingWarning");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pPanelUsingwebsettingWarning || !m_pIconUsingWebSettingWarningClose ||
      !m_pCtlUsingWebSettingBlank || !m_pLbChangeSettingLink) {
    return;
  }
  // The note is meant for a new meeting that is not on the personal ID. It is read from the
  // selected option and not from m_bUsePMI, so it follows the control as the user switches.
  m_pPanelUsingwebsettingWarning->SetVisible(
      m_bShowUsingWebSettingWarning && !m_bChangingSetting &&
      !(m_pPersonalMeetingId && m_pPersonalMeetingId->IsSelected()) && !pHost->UserOption3Bit46());
  StartRelayoutTimer();
}

void CDuiSettingWnd::ShowHostPersonalMeetingId() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowHostPersonalMeetingId");
  CUserProfile* pHost = HostProfile();
  const W strPmi = pHost ? pHost->GetPmi() : W();
  // Without an ID or a text format both the label and m_strHostPmiShown keep their earlier values.
  if (strPmi.IsEmpty() || m_strPmiTextFormat.IsEmpty()) {
    return;
  }
  // Recorded even if the option control is missing: LoadPMIMeetingSettings uses it as the key to
  // fetch, and UpdateDataToUI uses it to decide whether the personal ID can be offered.
  m_strHostPmiShown = strPmi;
  if (m_pPersonalMeetingId) {
    m_pPersonalMeetingId->SetText(
        FormatResText(m_strPmiTextFormat, "s", FormatMeetingNumber(strPmi, u" ").c_str()).c_str());
  }
}

void CDuiSettingWnd::LoadPMIMeetingSettings() {
  CAutoFunTrace trace(u"CDuiSettingWnd::LoadPMIMeetingSettings");
  // The passcode already in the model is to survive the first load when the window was opened for
  // reason 2. It is copied here, before the fetched meeting can overwrite it.
  const bool bKeepPasscode = m_nOpenReason == 2 && !m_bWindowInitialized;
  const W strKept = m_strMeetingPassword;
  ShowHostPersonalMeetingId();
  CTickGetMeeting fetch;
  // Uses the ID that ShowHostPersonalMeetingId has just recorded, so that call has to come first.
  fetch.SetMeetingKey(m_strHostPmiShown);
  fetch.SetMode(1);
  // The fetched settings are taken only on result 6. With another result the model and the
  // controls stay as they were.
  if (fetch.Action(m_hWnd) == 6) {
    GetDataFromJson(fetch.GetJsonMeetingInfo(), true);
    // Set before the display, because UpdateDataToUI selects the ID option from it and
    // TSPComboSelect uses it to keep the loaded audio option instead of the account's default.
    m_bUsePMI = true;
    UpdateDataToUI();
  }
  if (bKeepPasscode && strKept != m_strMeetingPassword && m_pEditPwd) {
    // Only the edit box gets the kept passcode back; m_strMeetingPassword still holds the fetched
    // one.
    m_pEditPwd->SetText(strKept.c_str());
  }
}

// Disables the options that cannot differ for a single occurrence and returns whether the lock
// applies. It only disables, never enables. ApplyProfileLocks sets the enabled state of several of
// the same controls from the account's locks alone, so running it afterwards could switch them
// back on.
bool CDuiSettingWnd::CheckLockForOccurrenceOrException() {
  CAutoFunTrace trace(u"CDuiSettingWnd::CheckLockForOccurrenceOrException");
  // Refreshes m_bLockOccurrenceOrException, which the next line tests.
  UpdateOccurrenceLock();
  if (!m_bLockOccurrenceOrException) {
    CONSOLE_LOG(2) << u"[CDuiSettingWnd::CheckLockForOccurrenceOrException] "
                      u"bLockOccurrenceOrException is false, do not need check lock options! ";
    return false;
  }
  const std::initializer_list<CControlUI*> vecLocked = {m_pChkSignedInUser,
                                                        m_pChkPublicEvent,
                                                        m_pChkUrlInLocation,
                                                        m_pComboMeetingtemplate,
                                                        m_pComboJbhTime,
                                                        m_pChkPassword,
                                                        m_pEditPwd,
                                                        m_pChkUnmuteAll,
                                                        m_pChkModeratedUnmute,
                                                        m_pChkAdditionalDcRegions,
                                                        m_pChkApproveOrBlock,
                                                        m_pLinkDomainEdit,
                                                        m_pLinkAbCountryEdit,
                                                        m_pEnhancedEncryption,
                                                        m_pEndToEndEncryption,
                                                        m_pRadiobtnAudioTelephony,
                                                        m_pRadiotspAudioTelephony,
                                                        m_pRadiobtnAudioVoip,
                                                        m_pRadiobtnAudioBoth,
                                                        m_pRadiobtnAudio3rd,
                                                        m_pLinkCountrySelect,
                                                        m_pAltHostInput,
                                                        m_pChkQa,
                                                        m_pChkPrivateMode,
                                                        m_pChkInvitees};
  for (CControlUI* p : vecLocked) {
    if (p && p->IsEnabled()) {
      p->SetEnabled(false);
    }
  }
  // The country link is hidden in addition to being disabled in the loop above.
  SetVisibleOf(m_pLinkCountrySelect, false);
  for (CControlUI* p : {static_cast<CControlUI*>(m_pComboMeetingSummaryPrivilege),
                        static_cast<CControlUI*>(m_pLbMeetingSummaryPrivilege),
                        static_cast<CControlUI*>(m_pComboMeetingQueryPrivilege),
                        static_cast<CControlUI*>(m_pLbMeetingQueryPrivilege)}) {
    if (p) {
      p->SetEnabled(false);
    }
  }
  CONSOLE_LOG(2) << u"[CDuiSettingWnd::CheckLockForOccurrenceOrException] bRet:" << 1;
  return true;
}

void CDuiSettingWnd::ShowSecurityOptions(bool bShow) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowSecurityOptions");
  if (!m_pGroupMeetingPasswordOption || !m_pPanelPasscode || !m_pChkWaitingroom ||
      !m_pLbWrEmbedded || !m_pLbPwdEmbedded || !m_pChkSignedInUser || !HostProfile()) {
    return;
  }
  // The embedded waiting room label belongs to the older join flow, so it stays hidden in the new
  // one even when the options are shown.
  m_pLbWrEmbedded->SetVisible(bShow && !IsNewWaitingRoomJoinFlowSupported());
  for (CControlUI* p :
       {static_cast<CControlUI*>(m_pGroupMeetingPasswordOption),
        static_cast<CControlUI*>(m_pPanelPasscode), static_cast<CControlUI*>(m_pChkPassword),
        static_cast<CControlUI*>(m_pLbPwdEmbedded),
        static_cast<CControlUI*>(m_pLayoutChkboxWaitingroom)}) {
    SetVisibleOf(p, bShow);
  }
  // The signed-in option also needs at least one authentication option to offer; with an empty
  // list it stays hidden even if bShow is true.
  m_pChkSignedInUser->SetVisible(IsSignedInUsersSupported() && bShow && !m_vecMeetingAuths.empty());
}

void CDuiSettingWnd::UpdateJbhLockedText() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateJbhLockedText");
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  // The new join flow has no time to show here, so only the warning with the link to the profile
  // settings is refreshed.
  if (IsNewWaitingRoomJoinFlowSupported()) {
    if (m_pLbWarningNoJbh) {
      m_pLbWarningNoJbh->SetText(
          FormatResString(5486, "s", pHost->GetProfileSettingURL().c_str()).c_str());
    }
    return;
  }
  // Applies when the box is visible but locked and the account has the option on by default. The
  // time combo is hidden in that case, so the time is written into the check box text instead.
  if (m_pChkJoinBeforeHost && m_pChkJoinBeforeHost->IsVisible() &&
      !m_pChkJoinBeforeHost->IsEnabled() && pHost->IsJoinBeforeHostOnByDefault() &&
      !(m_pPersonalMeetingId && m_pPersonalMeetingId->IsSelected()) &&
      (!m_bRecurrence || m_nRecurrenceType != 0) && IsJbhTimeSupported()) {
    W strTime;
    // A time below 5 has its own wording. For 10 the text is the number, a space and string 5245.
    if (m_nJbhPriorTime < 5) {
      strTime = LoadResStringEx(5445);
    } else {
      strTime.Format(u"%d %s", m_nJbhPriorTime, LoadResStringEx(5245).c_str());
    }
    // Built from the stored parts before and after the time, so repeated calls replace the time
    // and do not add another.
    m_pChkJoinBeforeHost->SetText((m_strJbhTextBefore + strTime + m_strJbhTextAfter).c_str());
    m_pChkJoinBeforeHost->SetEnabled(false);
    SetVisibleOf(m_pComboJbhTime, false);
    SetVisibleOf(m_pLbJhbbeforestart, false);
  }
}

// ---- The personal meeting ID row ----

void CDuiSettingWnd::UpdatePersonalMeetingIdRow() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdatePersonalMeetingIdRow");
  CUserProfile* pHost = HostProfile();
  if (!pHost || !m_pPanelMeetingid || !m_pNewMeetingid || !m_pPanelDisablepmiWarning ||
      !m_pIconDisablepmiWarningClose || !m_pLbDisablepmiWarning || !m_pPersonalMeetingId ||
      !m_pCtlDisablepmiBlank) {
    return;
  }
  const W strPmi = pHost->GetPmi();
  if (strPmi.IsEmpty()) {
    return;
  }
  // The id as a number; text that is not one counts as 0.
  uint64_t nId = 0;
  for (size_t i = 0; i < strPmi.length(); ++i) {
    const char16_t ch = strPmi[i];
    // The limit is tested before the multiplication: up to (UINT64_MAX - 9) / 10, ten times the
    // value plus a digit of 9 still fits. A longer number counts as 0 like other bad text, and
    // below the value is only compared with 0.
    if (ch < u'0' || ch > u'9' || nId > (UINT64_MAX - 9) / 10) {
      nId = 0;
      break;
    }
    nId = nId * 10 + static_cast<uint64_t>(ch - u'0');
  }
  const bool bShown = !(pHost->UserOption3Bit39() || m_bOccurrence);
  m_pPanelMeetingid->SetVisible(bShown);
  if (!bShown) {
    // With the row hidden the user could not leave the personal ID, so the new-ID option is
    // selected for them.
    m_pNewMeetingid->Selected(true, false);
  }
  W strText;
  bool bClose = false;
  // For the user's own meeting, a new one gets a note that can be closed and does not return once
  // m_bWarning5280Closed is set. An edited one gets a note without a close icon, and only if the
  // personal ID value is locked.
  if (IsHostIdEmpty()) {
    if (!bShown && !m_bChangingSetting && nId != 0 && !m_bWarning5280Closed) {
      strText = LoadResStringEx(5280);
      bClose = true;
    } else if (!bShown && m_bChangingSetting && m_bUsePMILockedValue) {
      strText = LoadResStringEx(5282);
    }
  } else {
    const W strEmail = GetSelectedScheduleForEmail();
    const HostInfo* pUser = nullptr;
    for (const HostInfo& u : m_vecScheduleForUsers) {
      if (!strEmail.IsEmpty() && u.email.CompareNoCase(strEmail) == 0) {
        pUser = &u;
        break;
      }
    }
    // With no matching user the method returns before the note is touched, so its text and size
    // stay as they were.
    if (!pUser || pUser->email.IsEmpty()) {
      return;
    }
    W strFormat;
    if (!bShown && nId != 0) {
      if (!m_bChangingSetting) {
        strFormat = LoadResStringEx(5281);
      } else if (m_bUsePMILockedValue) {
        strFormat = LoadResStringEx(5283);
      }
    }
    if (!strFormat.IsEmpty()) {
      const std::u16string strName(pUser->displayName.c_str());
      if (!strName.empty() && strName.back() == u's') {
        // "James's" reads "James'".
        std::u16string strOwn(strFormat.c_str());
        // Works on the format before the name is put in, so an apostrophe inside the name itself
        // is not affected. Only the letter is erased, and the search goes on behind the
        // apostrophe.
        for (size_t n = strOwn.find(u"'s"); n != std::u16string::npos; n = strOwn.find(u"'s", n)) {
          strOwn.erase(n + 1, 1);
          ++n;
        }
        strFormat = W(strOwn.c_str());
      }
      strText = FormatResText(strFormat, "s", pUser->displayName.c_str());
    }
  }
  // An empty text means that none of the cases applied, and the note is hidden. The sizes below
  // are still set.
  m_pPanelDisablepmiWarning->SetVisible(!strText.IsEmpty());
  m_pLbDisablepmiWarning->SetText(strText.c_str());
  m_pIconDisablepmiWarningClose->SetVisible(bClose);
  // Measured at the room the note has in the options panel inside its inset (its text off
  // the note's edge), and given that width, so the label shares its row with nothing but the
  // close icon.
  const RECT rcPanel = m_pPanelDisablepmiWarning->GetPadding();
  const RECT rcInset = m_pPanelDisablepmiWarning->GetInset();
  const RECT rcLabel = m_pLbDisablepmiWarning->GetPadding();
  // The paddings, the inset and, if shown, 20 units for the close icon are taken off the row,
  // leaving the room for the text in pixels.
  const int nWidth = NoteRowWidth() - rcPanel.left - rcPanel.right - rcInset.left - rcInset.right -
                     rcLabel.left - rcLabel.right - (bClose ? ToPixels(m_pPM, 20) : 0);
  // Set in the setters' logical units, rounded down so that laid out the label stays inside
  // the row, and measured at the width it is then given.
  const int nLogicalWidth = std::max(ToLayoutUnitsWithin(m_pPM, nWidth), 1);
  const int nShownWidth = nWidth > 0 ? ToPixels(m_pPM, nLogicalWidth) : 0;
  const SIZE sz = CRenderEngine::NewGetTextSize(
      m_pPM ? m_pPM->GetPaintDC() : nullptr, m_pPM, RECT{0, 0, nShownWidth, 9999}, strText.c_str(),
      m_pLbDisablepmiWarning->GetFont(), m_pLbDisablepmiWarning->GetTextStyle());
  const int nTextHeight = ToLayoutUnits(m_pPM, static_cast<int>(sz.cy));
  m_pLbDisablepmiWarning->SetFixedHeight(nTextHeight);
  m_pLbDisablepmiWarning->SetFixedWidth(nLogicalWidth);
  m_pCtlDisablepmiBlank->SetFixedWidth(0);
  // Adds 16 to the text height but never goes below 32: a text 14 high gives 32, and one 40 high
  // gives 56.
  m_pPanelDisablepmiWarning->SetFixedHeight(std::max(nTextHeight + 16, 32));
  StartRelayoutTimer();
}

// ---- Locks of the host account ----

void CDuiSettingWnd::ApplyProfileLocks() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyProfileLocks");
  // Comes first because several conditions below read m_bLockOccurrenceOrException.
  UpdateOccurrenceLock();
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  // Skips null controls, so a layout that lacks some of them can still use the lists below.
  auto Enable = [](std::initializer_list<CControlUI*> list, bool bEnabled) {
    for (CControlUI* p : list) {
      if (p) {
        p->SetEnabled(bEnabled);
      }
    }
  };
  // In restricted private mode the summary and the query are each blocked unless they are allowed
  // there. The results are combined with the account's locks below, and any one of them is enough
  // to disable a control.
  const bool bPrivate = IsPrivateModeRestricted();
  const bool bSummaryBlocked = bPrivate && !IsMeetingSummaryAllowedInPrivateMode();
  const bool bQueryBlocked = bPrivate && !IsMeetingQueryAllowedInPrivateMode();
  Enable({m_pRadiobtnHostvideoon, m_pRadiobtnHostvideooff}, !pHost->IsHostVideoLocked());
  Enable({m_pRadiobtnAttendeevideoon, m_pRadiobtnAttendeevideooff},
         !pHost->IsParticipantsVideoLocked());
  Enable({m_pRadiobtnAudioTelephony, m_pRadiobtnAudioVoip, m_pRadiobtnAudioBoth,
          m_pRadiobtnAudio3rd, m_pRadiotspAudioTelephony},
         !pHost->IsAudioOptionLocked());
  Enable({m_pChkWaitingroom}, !pHost->IsWaitingRoomLocked());
  if (m_pChkJoinBeforeHost && m_pComboJbhTime) {
    Enable({m_pChkJoinBeforeHost, m_pLbJhbbeforestart}, !pHost->IsJoinBeforeHostLocked());
    // The time combo has its own rule, the same one FillJbhTimeCombo applies, and does not follow
    // the lock of the check box directly.
    m_pComboJbhTime->SetEnabled(IsJbhTimeEnable());
  }
  Enable({m_pChkMuteuponentry}, !pHost->IsMuteOnEntryLocked());
  Enable({m_pChkSignedInUser}, !m_bSignedInUsersLocked);
  m_bAudioWatermarkLocked = pHost->IsAudioWatermarkLocked();
  Enable({m_pChkAudiowatermark}, !m_bAudioWatermarkLocked);
  if (m_pChkWatermark) {
    m_bWatermarkLocked = pHost->UserOption4Bit8() != 0;
    m_pChkWatermark->SetEnabled(!m_bWatermarkLocked);
  }
  Enable({m_pChkAutoMeetingSummary}, !m_bAutoMeetingSummaryLocked && !bSummaryBlocked);
  Enable({m_pChkInvitees}, !m_bMeetingCMCLocked && !bPrivate && !m_bLockOccurrenceOrException);
  Enable({m_pChkAutoMeetingQuery}, !m_bAutoMeetingQueryLocked && !bQueryBlocked);
  // The combo and its label are treated as a pair and left alone if either is missing. Unlike the
  // summary check box above, they are also disabled by the occurrence lock.
  if (m_pComboMeetingSummaryPrivilege && m_pLbMeetingSummaryPrivilege) {
    Enable({m_pComboMeetingSummaryPrivilege, m_pLbMeetingSummaryPrivilege},
           !m_bMeetingSummaryPrivilegeLocked && !bSummaryBlocked && !m_bLockOccurrenceOrException);
  }
  if (m_pComboMeetingQueryPrivilege && m_pLbMeetingQueryPrivilege) {
    Enable({m_pComboMeetingQueryPrivilege, m_pLbMeetingQueryPrivilege},
           !m_bMeetingQueryPrivilegeLocked && !bQueryBlocked && !m_bLockOccurrenceOrException);
  }
  if (m_pComboMeetingSummaryTemplate && m_pLbMeetingSummaryTemplate) {
    Enable({m_pComboMeetingSummaryTemplate, m_pLbMeetingSummaryTemplate},
           !m_bOccurrence && !m_bMeetingSummaryTemplateLocked);
  }
  Enable({m_pChkAutoRecord, m_pRadiobtnLocalRecord, m_pRadiobtnCloudRecord},
         !pHost->IsAutoRecordingLocked());
  Enable({m_pChkPublicEvent}, !pHost->IsMeetingToPublicEventLocked());
  if (m_pPersonalMeetingId) {
    // Both ID options are locked together, since leaving one enabled would still let the user
    // switch.
    Enable({m_pPersonalMeetingId, m_pNewMeetingid}, !pHost->IsUsePMILocked());
  }
  Enable({m_pChkUrlInLocation}, !pHost->UserOption4Bit18());
  Enable({m_pChkQa}, !pHost->IsMeetingQALocked() && !bPrivate && !m_bLockOccurrenceOrException);
}
