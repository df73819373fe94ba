// The settings window's layout: the deferred relayout of the root panel, the heights of the
// option groups, the audio choices' arrangement, folding the advanced rows and the per-language
// adjustments.
#include <dui/Render.h>
#include <win/debug.h>
#include <win/nls.h>

#include <algorithm>
#include <initializer_list>

#include "SettingWndControls.h"
#include "common/AutoFunTrace.h"
#include "common/HostInfo.h"
#include "common/WLog.h"
#include "dialogs/PMIChangeReminder.h"
#include "scheduler/GlobalInfo.h"
#include "settings/DuiSettingWnd.h"

using namespace DuiLib;
using namespace settingwnd;

namespace settingwnd {

void ReportAttachFailure(LPCTSTR pstrName) {
  // One buffer per process, as the window library's debug lines have it: at most 100 characters
  // of the name.
  static char16_t s_szLine[160];
  std::u16string strName(pstrName ? pstrName : u"");
  if (strName.size() > 100) {
    strName.resize(100);
  }
  const std::u16string strLine = strName + u" Attach UI fails. Check XML please!!!\n";
  std::copy(strLine.begin(), strLine.end(), s_szLine);
  s_szLine[strLine.size()] = 0;
  OutputDebugStringW(s_szLine);
}

void SetAccName(CControlUI* p, const W& strName) {
  if (p && p->GetAccObject()) {
    p->GetAccObject()->SetDisplayName(strName.c_str());
  }
}

void SetAccPrefix(CControlUI* p, const W& strPrefix) {
  if (p && p->GetAccObject()) {
    p->GetAccObject()->SetPrefix(strPrefix.c_str());
  }
}

void SetAccSuffix(CControlUI* p, const W& strSuffix) {
  if (p && p->GetAccObject()) {
    p->GetAccObject()->SetSuffix(strSuffix.c_str());
  }
}

// The text without the library's markup (every "{...}" without braces inside), for assistive
// technology.
W WithoutMarkup(const W& strText) {
  const std::u16string strIn(strText.c_str());
  std::u16string strOut;
  size_t i = 0;
  while (i < strIn.size()) {
    if (strIn[i] == u'{') {
      const size_t nEnd = strIn.find_first_of(u"{}", i + 1);
      if (nEnd != std::u16string::npos && strIn[nEnd] == u'}' && nEnd > i + 1) {
        i = nEnd + 1;
        continue;
      }
    }
    strOut += strIn[i++];
  }
  return W(strOut.c_str());
}

void EnableContinue(CControlUI* pContinue, bool bEnable) {
  if (!pContinue) {
    return;
  }
  pContinue->SetEnabled(bEnable);
  pContinue->SetBkColor(bEnable ? 0xFF2D8CFFu : 0xFF9CC3F5u);
}

W TextBefore(const W& strText, const char16_t* szMarker) {
  const std::u16string s(strText.c_str());
  const size_t nAt = s.find(szMarker);
  return nAt == std::u16string::npos ? strText : W(s.substr(0, nAt).c_str());
}

W LinkText(const W& strUrl, const W& strText, bool bColoured) {
  W strLink;
  strLink += u"{f 1}{a ";
  strLink += strUrl;
  strLink += u"}";
  if (bColoured) {
    strLink += u"{c #0C63CE}";
  }
  strLink += strText;
  if (bColoured) {
    strLink += u"{/c}";
  }
  strLink += u"{/a}{/f}";
  return strLink;
}

W PasscodeValidChars(bool bCapability24) {
  W strChars(u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*.?_-");
  if (bCapability24) {
    strChars += u"+";
  }
  strChars += u"=<>()[]{},'\"/\\|:";
  if (bCapability24) {
    strChars += u";";
  }
  strChars += u"~`";
  return strChars;
}

int SumChildHeights(CContainerUI* pContainer, int nFirstChildHeight) {
  int nSum = 0;
  for (int i = 0; i < pContainer->GetCount(); ++i) {
    CControlUI* p = pContainer->GetItemAt(i);
    if (i == 0 && nFirstChildHeight >= 0) {
      nSum += nFirstChildHeight;
      continue;
    }
    if (!p || !p->IsVisible() || p->IsFloat()) {
      continue;
    }
    const RECT rc = p->GetPadding();
    nSum += rc.top + rc.bottom + p->GetFixedHeight();
  }
  return nSum;
}

int ToLayoutUnits(const CPaintManagerUI* pManager, int nPixels) {
  const int64_t nDpi = pManager ? pManager->GetDpi() : USER_DEFAULT_SCREEN_DPI;
  if (nDpi <= 0 || nDpi == USER_DEFAULT_SCREEN_DPI) {
    return nPixels;
  }
  const int64_t n = std::abs(static_cast<int64_t>(nPixels)) * USER_DEFAULT_SCREEN_DPI;
  const int nLogical = static_cast<int>((n + nDpi - 1) / nDpi);
  return nPixels < 0 ? -nLogical : nLogical;
}

int ToLayoutUnitsWithin(const CPaintManagerUI* pManager, int nPixels) {
  const int64_t nDpi = pManager ? pManager->GetDpi() : USER_DEFAULT_SCREEN_DPI;
  if (nDpi <= 0 || nDpi == USER_DEFAULT_SCREEN_DPI || nPixels <= 0) {
    return nPixels;
  }
  return static_cast<int>(static_cast<int64_t>(nPixels) * USER_DEFAULT_SCREEN_DPI / nDpi);
}

}  // namespace settingwnd

// ---- Deferred relayout ----

void CDuiSettingWnd::RelayoutRootPanel() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RelayoutRootPanel");
  if (!m_pPM || !m_hWnd) {
    return;
  }
  if (m_pGroupAudioOption && m_pRadiobtnAudio3rd && m_pEdit3rdPartyAudio) {
    m_pEdit3rdPartyAudio->SetVisible(m_pRadiobtnAudio3rd->IsSelected());
  }
  RelayoutAudioOptions();
  // The signed-in row shows with its box, so a hidden box leaves no blank row.
  if (m_pChkSignedInUser && m_pChkSignedInUser->GetParent() != m_pRootOptionPanel) {
    SetVisibleOf(m_pChkSignedInUser->GetParent(), m_pChkSignedInUser->IsOwnVisible());
  }
  // The private-mode group grows by its note while the note shows; the meeting-id, chat and
  // assistant groups are as tall as the choices they show, the assistant's with its summary
  // template row.
  FitContainerHeight(m_pPanelMeetingid);
  FitContainerHeight(m_pVlPrivateMode);
  FitContainerHeight(m_pVlMeetingChat);
  FitContainerHeight(m_pVlMeetingSummaryTemplate);
  FitContainerHeight(m_pVlAihm);
  // The window in pixels: a relayout that changes nothing leaves it where it is.
  RECT rcWindow{};
  ::GetWindowRect(m_hWnd, &rcWindow);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
  const RECT rcWork = info.rcWork;
  const int nWorkHeight = rcWork.bottom - rcWork.top;
  const DWORD dwStyle = static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_STYLE));
  const DWORD dwExStyle = static_cast<DWORD>(GetWindowLongW(m_hWnd, GWL_EXSTYLE));
  // The settings window has no menu bar.
  RECT rcFrame{0, 0, 0, 0};
  AdjustWindowRectEx(&rcFrame, dwStyle, FALSE, dwExStyle);
  const int nFrameHeight = rcFrame.bottom - rcFrame.top;
  // Heights are summed in the window's pixels, as the getters give them.
  int nOptionHeight = 0;
  if (m_pRootOptionPanel) {
    m_pRootOptionPanel->SetFixedHeight(ToLayoutUnits(m_pPM, SumChildHeights(m_pRootOptionPanel)));
    // Rounded up to the pixels the layout gives it.
    nOptionHeight = m_pRootOptionPanel->GetFixedHeight();
  }
  int nHeight = 0;
  if (auto* pRoot = dynamic_cast<CContainerUI*>(m_pPM->FindControl(u"rootPanel"))) {
    const int nContent = SumChildHeights(pRoot, nOptionHeight);
    // A window taller than the work area is cut to it: its content too.
    const int nCap =
        std::min({ToPixels(m_pPM, 752), GetSystemMetrics(SM_CYSCREEN), nWorkHeight - nFrameHeight});
    nHeight = std::min(nContent, nCap);
    pRoot->SetFixedHeight(nContent > nCap ? nCap * USER_DEFAULT_SCREEN_DPI /
                                                static_cast<int>(std::max(m_pPM->GetDpi(), 1u))
                                          : ToLayoutUnits(m_pPM, nHeight));
    nHeight = pRoot->GetFixedHeight();
    // What the cap takes comes off the options, which scroll, so the footer with Continue and
    // Later stays in the window; rounded down, so that they fit in it.
    const int nFooter = SumChildHeights(pRoot, 0);
    if (m_pRootOptionPanel && pRoot->GetItemAt(0) == m_pRootOptionPanel &&
        nOptionHeight + nFooter > nHeight) {
      m_pRootOptionPanel->SetFixedHeight(std::max(0, nHeight - nFooter) * USER_DEFAULT_SCREEN_DPI /
                                         static_cast<int>(std::max(m_pPM->GetDpi(), 1u)));
    }
  }
  RECT rcNew = rcWindow;
  if (nHeight > 0) {
    rcNew.bottom = rcNew.top + nHeight + nFrameHeight;
  } else if (rcWindow.bottom - rcWindow.top > nWorkHeight) {
    rcNew.top = rcWork.top;
    rcNew.bottom = rcWork.bottom;
  }
  ::SetWindowPos(m_hWnd, nullptr, rcNew.left, rcNew.top, rcNew.right - rcNew.left,
                 rcNew.bottom - rcNew.top, 0x204);
  // Lay the window out at its new size first: the label wraps at its panel's width, which a
  // window shown for the first time has only then.
  RECT rcClient{};
  GetClientRect(m_hWnd, &rcClient);
  if (CControlUI* pRoot = m_pPM->GetRoot()) {
    pRoot->SetPos(rcClient, false);
  }
  FitManualAdmitLabel();
  ::GetWindowRect(m_hWnd, &rcWindow);
  if (rcWindow.bottom > rcWork.bottom) {
    CenterWindow();
  }
  if (m_bScrollToMoreOptions && m_pRootOptionPanel) {
    m_bScrollToMoreOptions = false;
    // Laid out at its new size above, the panel knows how far it scrolls.
    m_pRootOptionPanel->SetScrollPos(SIZE{0, ToPixels(m_pPM, 780)});
  }
}

void CDuiSettingWnd::RelayoutNow() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RelayoutNow");
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
  if (m_hWnd) {
    UpdateWindow(m_hWnd);
  }
}

// ---- Heights ----

void CDuiSettingWnd::FitContainerHeight(CContainerUI* pContainer) {
  if (pContainer) {
    pContainer->SetFixedHeight(ToLayoutUnits(m_pPM, SumChildHeights(pContainer)));
  }
}

void CDuiSettingWnd::UpdateOptionGroupHeight() {
  CAutoFunTrace trace(u"CDuiSettingWnd::UpdateOptionGroupHeight");
  const std::initializer_list<CControlUI*> vecReminders = {m_pPanelJoinbeforehostReminder,
                                                           m_pPanelMuteuponentryReminder,
                                                           m_pPanelQaReminder,
                                                           m_pPanelAutoRecordReminder,
                                                           m_pPanelAlternatehostReminder,
                                                           m_pPanelAudiowatermarkReminder,
                                                           m_pPanelWatermarkReminder,
                                                           m_pPanelUnmuteallReminder,
                                                           m_pPanelAllowdenyRegionReminder,
                                                           m_pPanelDcReminder,
                                                           m_pPanelChkFocusModeReminder};
  const std::initializer_list<CControlUI*> vecRows = {m_pChkPublicEvent,
                                                      m_pChkJoinBeforeHost,
                                                      m_pChkMuteuponentry,
                                                      m_pChkAudiowatermark,
                                                      m_pChkWatermark,
                                                      m_pChkAutoRecord,
                                                      m_pPanelAutoRecord,
                                                      m_pChkUrlInLocation,
                                                      m_pChkInvitationTop,
                                                      m_pLbInviteLanguage,
                                                      m_pChkUnmuteAll,
                                                      m_pChkModeratedUnmute,
                                                      m_pChkApproveOrBlock,
                                                      m_pPanelRegionEditor,
                                                      m_pChkCohostLaunchPoll,
                                                      m_pChkFocusMode,
                                                      m_pChkQa};
  const std::initializer_list<CControlUI*> vecOthers = {m_pPanelDcConflictWarning,
                                                        m_pPanelAllowdenyConflictWarning,
                                                        m_pPanelWarningCmrOverused,
                                                        m_pPanelWarningNoJbh,
                                                        m_pChkAdditionalDcRegions,
                                                        m_pPanelUncheckedDcList,
                                                        m_pLbCheckDcNote,
                                                        m_pPanelDataCenterRegion,
                                                        m_pSelectedboxAlternatehost,
                                                        m_pPanelAlternatehost,
                                                        m_pPanelTracking,
                                                        m_pGroupMeetingOption};
  for (auto* list : {&vecReminders, &vecRows, &vecOthers}) {
    if (std::any_of(list->begin(), list->end(), [](CControlUI* p) { return !p; })) {
      return;
    }
  }
  // Summed in the window's pixels, as the getters give them.
  const auto px = [this](int n) { return ToPixels(m_pPM, n); };
  // One reminder shows at a time, as tall as its text needs in the user's language.
  const int nReminderHeight = px(CPMIChangeReminder::HeightForLanguage(GetUserDefaultUILanguage()));
  const int nReminder =
      std::any_of(vecReminders.begin(), vecReminders.end(), IsVisibleOf) ? nReminderHeight : 0;
  const int nRows =
      px(30) * static_cast<int>(std::count_if(vecRows.begin(), vecRows.end(), IsVisibleOf));
  int nWarnings = 0;
  // Their own heights, not those of the last layout: a warning shown since has none yet.
  for (CControlUI* p : {static_cast<CControlUI*>(m_pPanelDcConflictWarning),
                        static_cast<CControlUI*>(m_pPanelAllowdenyConflictWarning),
                        static_cast<CControlUI*>(m_pPanelWarningCmrOverused),
                        static_cast<CControlUI*>(m_pPanelWarningNoJbh)}) {
    nWarnings += p->IsVisible() ? p->GetFixedHeight() : 0;
  }
  int nDataCentre = 0;
  for (CControlUI* p : {static_cast<CControlUI*>(m_pChkAdditionalDcRegions),
                        static_cast<CControlUI*>(m_pPanelUncheckedDcList),
                        static_cast<CControlUI*>(m_pLbCheckDcNote)}) {
    nDataCentre += p->IsVisible() ? p->GetFixedHeight() : 0;
  }
  m_pPanelDataCenterRegion->SetFixedHeight(ToLayoutUnits(m_pPM, nDataCentre));
  if (auto* pBox = dynamic_cast<CBuddySelectBoxUI*>(m_pSelectedboxAlternatehost)) {
    pBox->AdjustHeight();
  }
  const int nBox = m_pSelectedboxAlternatehost->GetFixedHeight();
  m_pPanelAlternatehost->SetFixedHeight(ToLayoutUnits(m_pPM, nBox) + 22);
  const int nAlternate = m_pPanelAlternatehost->IsVisible() ? nBox + px(32) : 0;
  int nTracking = 0;
  for (const auto& pRow : m_vecTrackingRows) {
    if (!pRow->IsVisible()) {
      continue;
    }
    nTracking += px(CTrackingFieldItem::kRowHeight);
    // A row with its reminder was grown by the text handler that showed the reminder.
    if (CControlUI* pReminder = pRow->GetReminderPanel(); pReminder && pReminder->IsVisible()) {
      nTracking += nReminderHeight;
    } else {
      pRow->SetHeight(CTrackingFieldItem::kRowHeight);
    }
  }
  m_pPanelTracking->SetFixedHeight(ToLayoutUnits(m_pPM, nTracking));
  // Without a row to show, the spacer after the rows would be left in a 0-high panel.
  if (m_pTrackingSpacer) {
    m_pTrackingSpacer->SetVisible(nTracking > 0);
  }
  m_pGroupMeetingOption->SetFixedHeight(ToLayoutUnits(
      m_pPM, nReminder + nRows + nWarnings + nDataCentre + nAlternate + px(30) + nTracking));
}

void CDuiSettingWnd::RelayoutAudioOptions() {
  CAutoFunTrace trace(u"CDuiSettingWnd::RelayoutAudioOptions");
  if (!m_pAudioLayout || !m_pAudioSimpleLayout || !m_pGroupAudioOption ||
      !m_pRadiobtnAudioTelephony || !m_pRadiobtnAudioVoip || !m_pRadiobtnAudioBoth ||
      !m_pRadiobtnAudio3rd || !m_pEdit3rdPartyAudio || !m_pCtlAudioTeleBlank ||
      !m_pPanelCountrySelector || !m_pComboTsp || !m_pChkReduceBitRateForAudio) {
    return;
  }
  const int n = CountVisible({m_pRadiobtnAudioTelephony, m_pRadiotspAudioTelephony,
                              m_pRadiobtnAudioVoip, m_pRadiobtnAudioBoth, m_pRadiobtnAudio3rd});
  if (n == 0) {
    return;
  }
  // Lines of choices beyond the first.
  int nMoreLines = 0;
  if (n > 3) {
    MoveAudioChoicesToTwoColumns();
    m_pAudioLayout->SetItemSize(SIZE{0, 0});
    for (COptionUI* p : {m_pRadiobtnAudioVoip, m_pRadiobtnAudioBoth, m_pRadiobtnAudio3rd,
                         m_pRadiobtnAudioTelephony}) {
      p->SetFixedWidth(0);
    }
    m_pAudioLayout->SetColumns(2);
    m_pAudioLayout->SetFixedHeight(60);
    nMoreLines = 1;
  } else {
    MoveAudioChoicesToOneRow();
    for (int i = m_pAudioSimpleLayout->GetCount() - 1; i >= 0; --i) {
      if (CControlUI* p = m_pAudioSimpleLayout->GetItemAt(i)) {
        p->SetFixedWidth(0);
      }
    }
    int nWanted = 0;
    for (COptionUI* p : {m_pRadiotspAudioTelephony, m_pRadiobtnAudioTelephony, m_pRadiobtnAudioVoip,
                         m_pRadiobtnAudioBoth, m_pRadiobtnAudio3rd}) {
      p->SetAutoCalcWidth(true);
      nWanted += p->IsVisible() ? p->EstimateSize(SIZE{9999, 28}).cx : 0;
    }
    if (nWanted > AudioRowWidth()) {
      // Long choice texts (a telephone service's name) do not share a line: one a line.
      MoveAudioChoicesToTwoColumns();
      m_pAudioLayout->SetItemSize(SIZE{0, 0});
      m_pAudioLayout->SetColumns(1);
      m_pAudioLayout->SetFixedHeight(30 * n);
      nMoreLines = n - 1;
    }
    m_pAudioSimpleLayout->NeedUpdate();
  }
  if (m_pComboTsp->IsVisible() && m_pComboTsp->GetCount() > 0) {
    // As wide as its widest account, so no row of the drop list cuts its name.
    const SIZE szArea{ToPixels(m_pPM, 1000), ToPixels(m_pPM, 100)};
    int w = 0;
    for (int i = 0; i < m_pComboTsp->GetCount(); ++i) {
      if (CControlUI* pItem = m_pComboTsp->GetItemAt(i)) {
        pItem->SetFixedWidth(0);
        w = std::max(w, static_cast<int>(pItem->EstimateSize(szArea).cx));
      }
    }
    // The margin is at least the box's own text padding, or the box would cut the row it shows.
    const RECT rcPad = m_pComboTsp->GetTextPadding();
    const int nWidth =
        ToLayoutUnits(m_pPM, w + std::max<int>(ToPixels(m_pPM, 30), rcPad.left + rcPad.right));
    m_pComboTsp->SetFixedWidth(nWidth);
    for (int i = 0; i < m_pComboTsp->GetCount(); ++i) {
      m_pComboTsp->GetItemAt(i)->SetFixedWidth(nWidth);
    }
  }
  // The group's "Audio" heading has a line of its own above the choices (the layout's top
  // inset), 16 more than the choices' row leaves free.
  constexpr int kHeadingRoom = 16;
  int nHeight = 43 + kHeadingRoom;
  nHeight += m_pEdit3rdPartyAudio->IsVisible() ? 84 : 0;
  for (CControlUI* p :
       {static_cast<CControlUI*>(m_pChkReduceBitRateForAudio),
        static_cast<CControlUI*>(m_pComboTsp), static_cast<CControlUI*>(m_pPanelCountrySelector)}) {
    nHeight += p->IsVisible() ? 30 : 0;
  }
  nHeight += 30 * nMoreLines;
  nHeight = std::min(nHeight, 247 + kHeadingRoom + 30 * 2);
  m_pGroupAudioOption->SetFixedHeight(nHeight);
  // The heading's text is centred in the top inset only, above the choices.
  const RECT rcInset = m_pGroupAudioOption->GetInset();
  m_pGroupAudioOption->SetTextPadding(
      RECT{0, 0, 0, std::max(0, nHeight - ToLayoutUnits(m_pPM, rcInset.top))});
}

int CDuiSettingWnd::AudioRowWidth() const {
  for (CControlUI* p : {static_cast<CControlUI*>(m_pGroupAudioOption),
                        static_cast<CControlUI*>(m_pRootOptionPanel)}) {
    if (auto* c = dynamic_cast<CContainerUI*>(p); c && c->GetWidth() > 0) {
      const RECT rc = c->GetInset();
      return c->GetWidth() - rc.left - rc.right;
    }
  }
  RECT rcClient{};
  GetClientRect(m_hWnd, &rcClient);
  // The option panel's insets of 24 on either side.
  return rcClient.right - rcClient.left - 48;
}

int CDuiSettingWnd::NoteRowWidth() const {
  RECT rcClient{0, 0, 0, 0};
  if (m_hWnd) {
    GetClientRect(m_hWnd, &rcClient);
  }
  int nWidth = rcClient.right - rcClient.left;
  if (m_pRootOptionPanel) {
    const RECT rcInset = m_pRootOptionPanel->GetInset();
    nWidth -= rcInset.left + rcInset.right;
    // Measured as if the options scrolled, a note fits whether its bar shows or not.
    if (CScrollBarUI* pBar = m_pRootOptionPanel->GetVerticalScrollBar()) {
      nWidth -= pBar->GetThickness();
    }
  }
  return nWidth;
}

void CDuiSettingWnd::FitManualAdmitLabel() {
  CAutoFunTrace trace(u"CDuiSettingWnd::FitManualAdmitLabel");
  if (!m_pPanelWaitingroomSuboptions || !m_pRadiobtnWrManualAdmit ||
      !m_pPanelWaitingroomSuboptions->IsVisible()) {
    return;
  }
  const RECT rcPad = m_pRadiobtnWrManualAdmit->GetPadding();
  const int nWidth = m_pPanelWaitingroomSuboptions->GetWidth() - rcPad.left - rcPad.right;
  if (nWidth < 1) {
    return;
  }
  if (m_pRadiobtnWrManualAdmit->GetMaxWidth() != nWidth) {
    m_pRadiobtnWrManualAdmit->SetMaxWidth(ToLayoutUnits(m_pPM, nWidth));
    m_pRadiobtnWrManualAdmit->SetFixedWidth(0);
  }
  // Wrapped in the room its text has inside the text padding: the width it was laid out at
  // when its row gives it less than the panel (the time combo beside it).
  const RECT rcTextPad = m_pRadiobtnWrManualAdmit->GetTextPadding();
  const int nLaidOut = m_pRadiobtnWrManualAdmit->GetWidth();
  // A choice that draws its own mark keeps room for it left of the text.
  const int nLeft = m_pRadiobtnWrManualAdmit->DrawsOwnMark()
                        ? std::max<int>(rcTextPad.left, ToPixels(m_pPM, 20))
                        : rcTextPad.left;
  const int nTextWidth = std::max<int>(
      0, (nLaidOut > 0 ? std::min(nWidth, nLaidOut) : nWidth) - nLeft - rcTextPad.right);
  const SIZE szText = CRenderEngine::NewGetTextSize(
      m_pPM->GetPaintDC(), m_pPM, RECT{0, 0, nTextWidth, 9999}, m_pRadiobtnWrManualAdmit->GetText(),
      m_pRadiobtnWrManualAdmit->GetFont(), DT_WORDBREAK);
  const int h = szText.cy;
  if (h <= 0) {
    return;
  }
  // More than a line: wrapped, however high the font's lines are at the window's dpi.
  const SIZE szLine = CRenderEngine::NewGetTextSize(
      m_pPM->GetPaintDC(), m_pPM, RECT{0, 0, 9999, 9999}, m_pRadiobtnWrManualAdmit->GetText(),
      m_pRadiobtnWrManualAdmit->GetFont(), DT_SINGLELINE);
  const bool bTwoLines = h >= ToPixels(m_pPM, 30) || szLine.cx > nTextWidth;
  const int nWanted = bTwoLines ? std::max(30, ToLayoutUnits(m_pPM, h) + 4) : 30;
  const UINT uStyle = m_pRadiobtnWrManualAdmit->GetTextStyle();
  m_pRadiobtnWrManualAdmit->SetTextStyle(bTwoLines ? (uStyle | DT_WORDBREAK) & ~DT_SINGLELINE
                                                   : (uStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
  if (ToPixels(m_pPM, nWanted) == m_pRadiobtnWrManualAdmit->GetFixedHeight()) {
    return;
  }
  m_pRadiobtnWrManualAdmit->SetFixedHeight(nWanted);
  // Its row and the panel grow with it, laid out at the next relayout.
  if (CControlUI* pRow = m_pRadiobtnWrManualAdmit->GetParent()) {
    pRow->SetFixedHeight(std::max(32, nWanted));
    FitContainerHeight(m_pPanelWaitingroomSuboptions);
    StartRelayoutTimer();
  }
  // Set back in logical units, as the setter takes them.
  RECT rcText = m_pRadiobtnWrManualAdmit->GetTextPadding();
  rcText = RECT{ToLayoutUnits(m_pPM, rcText.left), bTwoLines ? 0 : 6,
                ToLayoutUnits(m_pPM, rcText.right), ToLayoutUnits(m_pPM, rcText.bottom)};
  m_pRadiobtnWrManualAdmit->SetTextPadding(rcText);
}

// ---- Folding ----

void CDuiSettingWnd::ShowMoreOptions(bool bShow) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowMoreOptions");
  CUserProfile* pHost = HostProfile();
  if (!pHost) {
    return;
  }
  SetVisibleOf(m_pBtnLess, bShow);
  SetVisibleOf(m_pBtnMore, !bShow);
  UpdateJoinBeforeHostPanel();
  if (m_pChkJoinBeforeHost) {
    m_pChkJoinBeforeHost->SetVisible(bShow);
    m_pChkJoinBeforeHost->SetText(LoadResStringEx(5408).c_str());
  }
  if (m_pComboJbhTime && m_pLbJhbbeforestart) {
    const bool bTimeOffered = IsJbhTimeSupported() &&
                              !(m_pPersonalMeetingId && m_pPersonalMeetingId->IsSelected()) &&
                              !(m_bRecurrence && m_nRecurrenceType == 0);
    m_pLbJhbbeforestart->SetVisible(bShow && bTimeOffered);
    m_pComboJbhTime->SetVisible(
        bShow && bTimeOffered &&
        !(pHost->IsJoinBeforeHostLocked() && pHost->IsJoinBeforeHostOnByDefault()));
    // The check box reads the start of the sentence the time and the label end.
    SetJoinBeforeHostText(bTimeOffered);
    UpdateJoinBeforeHostAccessibility();
  }
  SetVisibleOf(m_pChkMuteuponentry, bShow);
  UpdateWatermarkVisibility();
  UpdateAutoRecordingVisibility();
  const bool bPublic = bShow && IsPublicEventSupported();
  SetVisibleOf(m_pChkPublicEvent, bPublic);
  SetVisibleOf(m_pPublcEventLayout, bPublic);
  if (m_pChkPublicEvent && m_pChkPublicEvent->GetCheck()) {
    SetVisibleOf(m_pTxtPublicEvent, true);
  }
  SetVisibleOf(m_pChkUnmuteAll, bShow && CapBit(26) && pHost->UserOption3Bit49());
  SetVisibleOf(m_pChkModeratedUnmute, bShow && CapBit(39) && pHost->UserOption8Bit37());
  if (pHost->UserOption8Bit37() && pHost->IsModerateUnmuteLocked()) {
    if (m_pChkModeratedUnmute) {
      m_pChkModeratedUnmute->SetCheck(true);
      m_pChkModeratedUnmute->SetEnabled(false);
    }
    if (m_pChkUnmuteAll) {
      m_pChkUnmuteAll->SetEnabled(false);
    }
  }
  const bool bLanguage = bShow && ClientSupportsInvitationLanguage();
  SetVisibleOf(m_pPanelInviteLanguage, bLanguage);
  SetVisibleOf(m_pLbInviteLanguage, bLanguage);
  SetVisibleOf(m_pComboInviteLanguage, bLanguage);
  if (m_pChkAudiowatermark && m_pChkSignedInUser) {
    m_pChkAudiowatermark->SetVisible(bShow && m_pChkSignedInUser->GetCheck() &&
                                     IsSignedInUsersSupported() && !m_vecMeetingAuths.empty() &&
                                     m_bAudioWatermarkSupported);
  }
  SetVisibleOf(m_pChkUrlInLocation, bShow && GetPluginProductType() != 1);
  SetVisibleOf(m_pChkInvitationTop, bShow && !m_bChangingSetting);
  if (m_pPanelAlternatehost && m_pLbAlternatehost && m_pSelectedboxAlternatehost) {
    const bool bAlternate = bShow && IsAlternateHostSupported();
    m_pPanelAlternatehost->SetVisible(bAlternate);
    m_pLbAlternatehost->SetVisible(bAlternate);
    m_pSelectedboxAlternatehost->SetVisible(bAlternate);
  }
  if (m_pChkApproveOrBlock && m_pLbApproveOrBlock && m_pLinkAbCountryEdit) {
    const bool bOffered =
        (!pHost->IsAllowDenyRegionLocked() || pHost->IsAllowDenyRegionOnByDefault()) &&
        ClientSupportsCapability28();
    m_pChkApproveOrBlock->SetVisible(bShow && bOffered);
    const bool bEditor = bShow && bOffered && m_pChkApproveOrBlock->GetCheck();
    SetVisibleOf(m_pPanelRegionEditor, bEditor);
    m_pLbApproveOrBlock->SetVisible(bEditor);
    m_pLinkAbCountryEdit->SetVisible(bEditor);
  }
  ShowTrackingRowsAndReminder(bShow);
  if (m_pPanelDataCenterRegion && m_pPanelUncheckedDcList && m_pChkAdditionalDcRegions &&
      m_pPanelDataCenterRegion->IsVisible()) {
    m_pChkAdditionalDcRegions->SetVisible(bShow);
    m_pPanelUncheckedDcList->SetVisible(bShow && m_pChkAdditionalDcRegions->GetCheck());
    if (!bShow) {
      SetVisibleOf(m_pLbCheckDcNote, false);
    }
  }
  UpdateJoinRegionVisibility();
  UpdateConflictWarnings();
  UpdateCoHostLaunchPollVisibility();
  UpdateFocusModeVisibility();
  UpdateQAOption();
  UpdateJbhLockedText();
  UpdateOptionGroupHeight();
  StartRelayoutTimer();
  if (m_hWnd) {
    UpdateWindow(m_hWnd);
  }
  m_bMoreOptionsShown = bShow;
}

void CDuiSettingWnd::ShowTrackingRowsAndReminder(bool bShow) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowTrackingRowsAndReminder");
  for (const auto& pRow : m_vecTrackingRows) {
    if (!pRow->IsRequired()) {
      pRow->SetVisible(bShow);
    }
  }
  CControlUI* pPanel = m_pChangeReminder ? m_pChangeReminder->GetPanel() : nullptr;
  if (!pPanel) {
    return;
  }
  pPanel->SetVisible(bShow);
  // A reminder under a required row stays with its row.
  for (const auto& pRow : m_vecTrackingRows) {
    if (pRow->IsRequired() && pRow->GetReminderPanel() == pPanel) {
      pPanel->SetVisible(true);
    }
  }
}

void CDuiSettingWnd::ShowMoreOptionsAndFocus(bool bShow) {
  CAutoFunTrace trace(u"CDuiSettingWnd::ShowMoreOptionsAndFocus");
  ShowMoreOptions(bShow);
  if (!m_pPM) {
    return;
  }
  if (bShow) {
    if (m_pRootOptionPanel) {
      m_pRootOptionPanel->SetScrollPos(SIZE{0, ToPixels(m_pPM, 780)});
      // The panel gets its scrolling height only at the deferred relayout: scroll again then.
      m_bScrollToMoreOptions = true;
    }
    if (m_pChkJoinBeforeHost && m_pChkJoinBeforeHost->IsVisible()) {
      m_pPM->SetFocus(m_pChkJoinBeforeHost, false);
    }
  } else if (m_pBtnMore) {
    m_pPM->SetFocus(m_pBtnMore, false);
  }
}

// ---- Per-language layout ----

void CDuiSettingWnd::ApplyLanguageLayout() {
  CAutoFunTrace trace(u"CDuiSettingWnd::ApplyLanguageLayout");
  enum : int {
    kGerman = 0x07,
    kEnglish = 0x09,
    kSpanish = 0x0A,
    kFrench = 0x0C,
    kItalian = 0x10,
    kJapanese = 0x11,
    kKorean = 0x12,
    kDutch = 0x13,
    kPolish = 0x15,
    kPortuguese = 0x16,
    kRussian = 0x19,
    kTurkish = 0x1F,
    kIndonesian = 0x21,
    kVietnamese = 0x2A,
  };
  const LANGID wLanguage = GetUserDefaultUILanguage();
  const bool bChineseSimplified = wLanguage == 0x0804;
  const int nPrimary = wLanguage & 0x3FF;
  const auto is = [nPrimary](std::initializer_list<int> list) {
    return std::find(list.begin(), list.end(), nPrimary) != list.end();
  };
  if (bChineseSimplified && m_durationWarnLayout) {
    m_durationWarnLayout->SetFixedHeight(69);
  }
  int nWidth = 0;
  switch (nPrimary) {
    case kSpanish:
    case kGerman:
      nWidth = 620;
      break;
    case kVietnamese:
    case kItalian:
      nWidth = 610;
      break;
    case kPolish:
      nWidth = 590;
      break;
    case kTurkish:
      nWidth = 600;
      break;
    case kIndonesian:
    case kJapanese:
      nWidth = 560;
      break;
    case kDutch:
      nWidth = 650;
      break;
    case kRussian:
      nWidth = 680;
      break;
    case kFrench:
    case kPortuguese:
      nWidth = 570;
      break;
    default:
      break;
  }
  if (nWidth > 0 && m_hWnd) {
    ResizeClient(CHighDpi::ToPhysical(nWidth), -1);
  }
  if (is({kPolish, kTurkish, kIndonesian, kDutch})) {
    return;
  }
  if (m_pComboJbhTime && (nPrimary == kSpanish || nPrimary == kVietnamese)) {
    m_pComboJbhTime->SetFixedWidth(nPrimary == kSpanish ? 140 : 110);
  }
  if (m_pChkSignedInUser && is({kRussian, kJapanese, kGerman, kItalian})) {
    m_pChkSignedInUser->SetToolTip(m_pChkSignedInUser->GetText());
  }
  if (is({kKorean, kGerman, kRussian, kEnglish, kJapanese, kVietnamese, kPortuguese, kItalian,
          kFrench, kSpanish})) {
    if (m_pPanelSecurityWarning) {
      m_pPanelSecurityWarning->SetFixedHeight(52);
    }
    if (m_pLbSecurityWarning) {
      m_pLbSecurityWarning->SetFixedHeight(52);
    }
    SetPaddingOf(m_pBtnSecurityWarningClose, RECT{4, 13, 13, 13});
  }
  if (m_pPanelUsingwebsettingWarning &&
      (bChineseSimplified || is({kItalian, kKorean, kRussian, kVietnamese, kSpanish, kJapanese}))) {
    m_pPanelUsingwebsettingWarning->SetFixedHeight(55);
  }
  if (m_pPanelEncryptionNote && (bChineseSimplified || is({kVietnamese, kKorean}))) {
    m_pPanelEncryptionNote->SetFixedHeight(52);
  }
  if (m_pTextEncryptionNote &&
      is({kVietnamese, kRussian, kSpanish, kFrench, kItalian, kPortuguese})) {
    m_pTextEncryptionNote->SetMaxWidth(nPrimary == kFrench       ? 495
                                       : nPrimary == kPortuguese ? 475
                                                                 : 515);
  }
}
