// What the option groups read back when the window is confirmed, and the two checks that may keep
// it open: the data-centre choice and the meeting template.
#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "scheduler/CoreSeams.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

// Turns the confirmed controls back into member state and holds the window open where a choice is
// incomplete. The recording read works out its two flags from the support query, the check box and
// the radio buttons, and reports no failure. The two checks return true to let the confirmation go
// on and false to stop it; they also show or hide their own message, so they are more than
// queries. A control they need that is missing counts as nothing to object to.
void CDuiSettingWnd::ReadAutoRecording() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ReadAutoRecording");
  bool bLocal = false;
  bool bCloud = false;
  GetAutoRecordingSupport(bLocal, bCloud);
  // Both flags are cleared before the early return, so an unsupported or unticked option reads
  // back as off instead of keeping an earlier value.
  m_bAutoRecordingLocal = false;
  m_bAutoRecordingCloud = false;
  if (!(bLocal || bCloud) || !m_pChkAutoRecord || !m_pChkAutoRecord->GetCheck()) {
    return;
  }
  if (bLocal && bCloud) {
    if (m_pRadiobtnLocalRecord && m_pRadiobtnCloudRecord) {
      m_bAutoRecordingLocal = m_pRadiobtnLocalRecord->IsSelected();
      m_bAutoRecordingCloud = m_pRadiobtnCloudRecord->IsSelected();
    }
  } else {
    // With one kind supported the radio buttons are not consulted: local support alone, with the
    // box ticked, gives local true and cloud false.
    m_bAutoRecordingLocal = bLocal;
    m_bAutoRecordingCloud = bCloud;
  }
}

bool CDuiSettingWnd::CheckDataCenterSelection() {
  CAutoFunTrace trace(u"CDuiSettingWnd::CheckDataCenterSelection");
  if (!m_pChkAdditionalDcRegions || !m_pLbCheckDcNote) {
    return true;
  }
  const bool bChecked = m_pChkAdditionalDcRegions->GetCheck();
  bool bValid = true;
  if (bChecked) {
    m_pLbCheckDcNote->SetVisible(true);
    // An empty row list passes, as there is nothing to tick. Otherwise one ticked row is enough,
    // and a row without a check box counts as unticked.
    if (!m_vecDataCenterRows.empty()) {
      bValid = false;
      for (const DataCenterRegionRow& row : m_vecDataCenterRows) {
        bValid = bValid || (row.pCheck && row.pCheck->GetCheck());
      }
      if (bValid) {
        m_pLbCheckDcNote->SetVisible(false);
      }
    }
  }
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
  return bValid;
}

bool CDuiSettingWnd::CheckMeetingTemplateError() {
  CAutoFunTrace trace(u"CDuiSettingWnd::CheckMeetingTemplateError");
  const MeetingTemplateInfo* pChosen = GetSelectedMeetingTemplateData();
  if (!pChosen || !m_pComboMeetingtemplate || !m_pComboMeetingtemplate->IsVisible()) {
    return true;
  }
  W strError;
  if (m_vecMeetingTemplates.empty() || !m_bMeetingTemplatesSupported) {
    strError = LoadResStringEx(5421);
  } else {
    bool bKnown = false;
    for (const MeetingTemplateInfo& t : m_vecMeetingTemplates) {
      bKnown = bKnown || t.templateId.CompareNoCase(pChosen->templateId) == 0;
    }
    // Ids are compared without regard to case, and a choice with an empty id passes without being
    // in the list.
    if (bKnown || pChosen->templateId.IsEmpty()) {
      return true;
    }
    strError = FormatResString(5420, "s", IsolateInserted(pChosen->templateName).c_str());
  }
  if (m_pLbTemplateError) {
    m_pLbTemplateError->SetText(strError.c_str());
    m_pLbTemplateError->SetVisible(true);
    if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
      pCenter->AccNotify(strError, false);
    }
  }
  for (const char16_t* szName : {u"normalimage", u"hotimage", u"focusedimage"}) {
    m_pComboMeetingtemplate->SetAttribute(
        szName, u"res='g_combox.svg?error.24' restype='KPIMGRES' corner='8,8,40,8'");
  }
  SetVisibleOf(m_pPanelViewtemplate, false);
  if (m_pLbTemplateError && m_pPM) {
    RECT rcClient{0, 0, 0, 0};
    ::GetClientRect(m_pPM->GetPaintWindow(), &rcClient);
    const RECT rcPad = m_pLbTemplateError->GetPadding();
    const RECT rcText = m_pLbTemplateError->GetTextPadding();
    // The text wraps to what the paddings leave: a 600 wide client area with 20 of padding and 5
    // of text padding on each side gives 550.
    const int nWidth =
        (rcClient.right - rcClient.left) - rcPad.left - rcPad.right - rcText.left - rcText.right;
    if (nWidth > 0) {
      const SIZE sz = CRenderEngine::NewGetTextSize(
          m_pPM->GetPaintDC(), m_pPM, RECT{0, 0, nWidth, 9999}, m_pLbTemplateError->GetText(),
          m_pLbTemplateError->GetFont(), DT_WORDBREAK);
      m_pLbTemplateError->SetFixedHeight(
          ToLayoutUnits(m_pPM, static_cast<int>(sz.cy) + rcText.top + rcText.bottom));
    }
  }
  FitContainerHeight(m_pPanelMeetingtemplate);
  EnableContinue(m_pBtnContinue, false);
  StartRelayoutTimer();
  return false;
}
