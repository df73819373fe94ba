// The passcode rule tip and its controller.

#include "dialogs/SchedulerPwdTip.h"
#include "dialogs/ScreenUtils.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>

#include "scheduler/CoreSeams.h"
#include "scheduler/GlobalInfo.h"
#include "scheduler/UserProfile.h"

using DuiLib::CHighDpi;
using W = Jvx::CStringT<char16_t>;

namespace {

// Shows the passcode rules in a tip by the passcode edit while the user types, and marks the ones
// that are met or broken. CSchedulerPwdTipHelper listens to the edit, reads the rules from the
// host's profile and drives the tip: the start of editing shows it, a text change checks the
// passcode again, and the end hides it and settles the error line. CSchedulerPwdTip finds its row
// controls by the names in kRows, whose bits pick the rows in both the rule mask and the broken
// mask. A label's colour also stores the last result: SetRuleStates writes it and
// GetUnmetRulesText reads it, so the check must run before the text is asked for.
struct RuleRow {
  uint32_t nBit;
  const char16_t* szPanel;
  const char16_t* szLabel;
  const char16_t* szMet;
  const char16_t* szUnmet;
  UINT nText;
};

// In the order of the rule bits; the last row sits under the must-not heading.
constexpr RuleRow kRows[CSchedulerPwdTip::kRuleCount] = {
    {0x01, u"panel_only_num", u"panel1_lb_text", u"panel1_icon_right", u"panel1_icon_ini", 5261},
    {0x02, u"panel_limit_char", u"panel2_lb_text", u"panel2_icon_right", u"panel2_icon_ini", 5262},
    {0x04, u"panel_have_letter", u"panel3_lb_text", u"panel3_icon_right", u"panel3_icon_ini", 5263},
    {0x08, u"panel_have_number", u"panel4_lb_text", u"panel4_icon_right", u"panel4_icon_ini", 5264},
    {0x10, u"panel_have_special_char", u"panel5_lb_text", u"panel5_icon_right", u"panel5_icon_ini",
     5265},
    {0x20, u"panel_both_upperlower", u"panel6_lb_text", u"panel6_icon_right", u"panel6_icon_ini",
     5292},
    {0x40, u"panel_consicutive", u"panel_consicutive_lb_text", u"panel_consicutive_icon_right",
     u"panel_consicutive_icon_ini", 5291},
};
// These three follow the table: 0x3F is the sum of the first six bits, 0x01 to 0x20, and 0x40 is
// the seventh. A new row changes them too, and the must-not row has to stay last because
// GetUnmetRulesText takes it by position.
constexpr int kMustRows = 6;
constexpr uint32_t kMustBits = 0x3F;
constexpr uint32_t kMustNotBit = 0x40;

const char16_t kEditImage[] = u"res='input_box.svg' restype='KPIMGRES' corner='10,10,10,10'";
const char16_t kEditFocusImage[] =
    u"res='input_box.svg?focus' restype='KPIMGRES' corner='10,10,10,10'";
const char16_t kEditErrorImage[] =
    u"res='input_box.svg?error' restype='KPIMGRES' corner='10,10,10,10'";

}  // namespace

// ---- The tip ----

CSchedulerPwdTip::CSchedulerPwdTip() : CPopupWindow(true, kContentLayoutId) {}

CSchedulerPwdTip::~CSchedulerPwdTip() {
  CAutoFunTrace trace(u"CSchedulerPwdTip::~CSchedulerPwdTip");
}

// WS_EX_NOACTIVATE keeps the focus in the edit; ShowAtRect reads the same style to choose how to
// show the window. If the tip took the focus, the editing would end and the tip would be hidden.
HWND CSchedulerPwdTip::CreatePopup(HWND hOwner, LPCTSTR pstrName, UINT nFlags) {
  CAutoFunTrace trace(u"CSchedulerPwdTip::CreatePopup");
  return DuiLib::CWindowWnd::Create(hOwner, pstrName, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                    WS_EX_NOACTIVATE | WS_EX_WINDOWEDGE, 0, 0, 0, 0,
                                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nFlags)));
}

DuiLib::CControlUI* CSchedulerPwdTip::CreateControl(LPCTSTR pstrClass) {
  CAutoFunTrace trace(u"CSchedulerPwdTip::CreateControl");
  return m_pPaintManager ? CPopupWindow::CreateControl(pstrClass) : nullptr;
}

void CSchedulerPwdTip::ForgetControls() {
  for (RuleControls& rule : m_rules) {
    rule = RuleControls{};
  }
  m_pTopMust = m_pTopMustNot = nullptr;
  m_pTitleMust = m_pTitleMustNot = nullptr;
  CPopupWindow::ForgetControls();
}

void CSchedulerPwdTip::SetRules(uint32_t nRules, int nMinLength, int nRunLength) {
  m_nRules = nRules;
  m_nMinLength = nMinLength;
  m_nRunLength = nRunLength;
}

void CSchedulerPwdTip::FindRuleControls() {
  CAutoFunTrace trace(u"CSchedulerPwdTip::FindRuleControls");
  if (!m_pPaintManager) {
    return;
  }
  const auto find = [this](const char16_t* szName) { return m_pPaintManager->FindControl(szName); };
  const auto label = [&find](const char16_t* szName) -> DuiLib::CLabelUI* {
    DuiLib::CControlUI* p = find(szName);
    return p ? static_cast<DuiLib::CLabelUI*>(p->GetInterface(u"Label")) : nullptr;
  };
  for (int i = 0; i < kRuleCount; ++i) {
    m_rules[i].pPanel = find(kRows[i].szPanel);
    m_rules[i].pLabel = label(kRows[i].szLabel);
    m_rules[i].pMet = find(kRows[i].szMet);
    m_rules[i].pUnmet = find(kRows[i].szUnmet);
  }
  m_pTopMust = find(u"top_panel_must");
  m_pTopMustNot = find(u"top_panel_mustnot");
  m_pTitleMust = label(u"lb_title_must");
  m_pTitleMustNot = label(u"lb_title_mustnot");
}

// Callers ask for the first five panels, so a layout without the last two rows still works; those
// rows are checked for null one by one.
bool CSchedulerPwdTip::HasRulePanels(int nCount) const {
  for (int i = 0; i < nCount; ++i) {
    if (!m_rules[i].pPanel) {
      return false;
    }
  }
  return true;
}

void CSchedulerPwdTip::SetRuleTexts() {
  CAutoFunTrace trace(u"CSchedulerPwdTip::SetRuleTexts");
  if (m_pTitleMust) {
    m_pTitleMust->SetText(LoadResStringEx(5267).c_str());
  }
  if (m_pTitleMustNot) {
    m_pTitleMustNot->SetText(LoadResStringEx(5290).c_str());
  }
  for (int i = 0; i < kRuleCount; ++i) {
    DuiLib::CLabelUI* pLabel = m_rules[i].pLabel;
    if (!pLabel) {
      continue;
    }
    W strText;
    if (kRows[i].nBit == 0x02) {
      strText = FormatResString(kRows[i].nText, "d", m_nMinLength);
    } else if (kRows[i].nBit == kMustNotBit) {
      strText = FormatResString(kRows[i].nText, "d", m_nRunLength);
    } else {
      strText = LoadResStringEx(kRows[i].nText);
    }
    pLabel->SetText(strText.c_str());
  }
}

void CSchedulerPwdTip::LayoutRules() {
  CAutoFunTrace trace(u"CSchedulerPwdTip::LayoutRules");
  if (!HasRulePanels(5)) {
    return;
  }
  if (m_pTopMust) {
    m_pTopMust->SetVisible(true);
  }
  if (m_pTopMustNot) {
    m_pTopMustNot->SetVisible(true);
  }
  for (int i = 0; i < kRuleCount; ++i) {
    if (m_rules[i].pPanel) {
      // With rules 0x45, which is 0x40 + 0x04 + 0x01, rows 1, 3 and 7 are shown, and both headings
      // with them.
      m_rules[i].pPanel->SetVisible((m_nRules & kRows[i].nBit) != 0);
    }
  }
  const bool bMust = (m_nRules & kMustBits) != 0;
  const bool bMustNot = (m_nRules & kMustNotBit) != 0;
  if (m_pTopMust) {
    m_pTopMust->SetVisible(bMust);
  }
  if (m_pTopMustNot) {
    m_pTopMustNot->SetVisible(bMustNot);
  }
  // The prefixes are kept for GetUnmetRulesText, which therefore needs a finished LayoutRules
  // before it.
  m_strMustPrefix = W(u" ") + LoadResStringEx(5267);
  m_strMustNotPrefix = W(u" ") + LoadResStringEx(5290);

  int nTotal = 0;
  const HDC hDC = m_pPaintManager ? m_pPaintManager->GetPaintDC() : nullptr;
  // The text is measured in the window's pixels; the rows and the content are logical.
  const UINT nDpi = m_pPaintManager ? m_pPaintManager->GetDpi() : USER_DEFAULT_SCREEN_DPI;
  const int nTextWidth = m_pPaintManager ? m_pPaintManager->ScaleForDpi(kTextWidth) : kTextWidth;
  for (RuleControls& rule : m_rules) {
    if (!rule.pPanel || !rule.pPanel->IsVisible() || !rule.pLabel) {
      continue;
    }
    // The width is fixed and the height of 9999 leaves room to wrap, so the result is the height
    // the wrapped text needs. The label must have its final text by now.
    const SIZE sz = DuiLib::CRenderEngine::NewGetTextSize(
        hDC, m_pPaintManager, RECT{0, 0, nTextWidth, 9999}, rule.pLabel->GetText().GetData(),
        rule.pLabel->GetFont(), rule.pLabel->GetTextStyle());
    // A text 32 pixels high at 192 dpi counts as 16 logical units before kRowExtra is added.
    const int nHeight = PixelsToLogical(static_cast<int>(sz.cy), nDpi) + kRowExtra;
    rule.pLabel->SetFixedHeight(nHeight);
    rule.pPanel->SetFixedHeight(nHeight);
    nTotal += nHeight;
  }
  int nHeight = nTotal;
  if (m_pTopMust && m_pTopMust->IsVisible()) {
    nHeight += kHeadingHeight;
  }
  if (m_pTopMustNot && m_pTopMustNot->IsVisible()) {
    nHeight += kHeadingHeight;
  }
  // GetContentSize hands this size to the placement code, so the layout has to be done before
  // UpdatePosition.
  m_szContent = SIZE{kContentWidth, nHeight};
}

// A set bit in llBroken means a broken rule: 0x12 marks rows 2 and 5 as unmet and the others as
// met. Hidden rows are marked as well, since the panels' visibility is decided in LayoutRules.
void CSchedulerPwdTip::SetRuleStates(int64_t llBroken) {
  CAutoFunTrace trace(u"CSchedulerPwdTip::SetRuleStates");
  if (!HasRulePanels(5)) {
    return;
  }
  for (int i = 0; i < kRuleCount; ++i) {
    const bool bBroken = (static_cast<uint64_t>(llBroken) & kRows[i].nBit) != 0;
    RuleControls& rule = m_rules[i];
    if (rule.pMet) {
      rule.pMet->SetVisible(!bBroken);
    }
    if (rule.pUnmet) {
      rule.pUnmet->SetVisible(bBroken);
    }
    if (rule.pLabel) {
      rule.pLabel->SetTextColor(bBroken ? kUnmetColor : kMetColor);
    }
  }
}

// The text starts out empty and stays so when a label is missing. With rows 1 and 3 broken it is
// the must prefix followed by both row texts, each closed by a full stop; the must-not part comes
// after.
void CSchedulerPwdTip::GetUnmetRulesText(W& strText) const {
  CAutoFunTrace trace(u"CSchedulerPwdTip::GetUnmetRulesText");
  strText = W();
  for (const RuleControls& rule : m_rules) {
    if (!rule.pLabel) {
      return;
    }
  }
  const auto unmet = [](const RuleControls& rule) {
    // The panel has to be visible because a hidden row can carry the unmet colour too. pLabel
    // needs no test here, as the loop above has returned if one was null.
    return rule.pPanel && rule.pPanel->IsVisible() && rule.pLabel->GetTextColor() != kMetColor;
  };
  W strMust;
  for (int i = 0; i < kMustRows; ++i) {
    if (unmet(m_rules[i])) {
      strMust += W(m_rules[i].pLabel->GetText().GetData()) + W(u".");
    }
  }
  if (!strMust.IsEmpty()) {
    strText = m_strMustPrefix + strMust;
  }
  const RuleControls& run = m_rules[kRuleCount - 1];
  if (unmet(run)) {
    strText += m_strMustNotPrefix + W(run.pLabel->GetText().GetData()) + W(u".");
  }
}

void CSchedulerPwdTip::PrepareContent() {
  CAutoFunTrace trace(u"CSchedulerPwdTip::PrepareContent");
  // The order matters: the texts go into the controls found here, and the layout measures those
  // texts.
  FindRuleControls();
  SetRuleTexts();
  LayoutRules();
  if (m_hWnd) {
    ::SetPropW(m_hWnd, kLayeredProp, reinterpret_cast<HANDLE>(m_hWnd));
  }
}

SIZE CSchedulerPwdTip::GetContentSize(int) {
  // The layout size is logical, while ComputePosition adds it to margins in pixels.
  return SIZE{CHighDpi::ToPhysical(static_cast<int>(m_szContent.cx)),
              CHighDpi::ToPhysical(static_cast<int>(m_szContent.cy))};
}

void CSchedulerPwdTip::PaintTransparent(HDC hDC) {
  CPopupWindow::PaintTransparent(hDC);
  if (!m_pPaintManager || !DuiLib::CPaintManagerUI::IsHighContrast()) {
    return;
  }
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  // In high contrast a flat fill and a thin frame cover the bubble the base class has just
  // painted.
  DuiLib::CRenderEngine::DrawColor(hDC, rc, DuiLib::CPaintManagerUI::GetHighContrastColor(2));
  DuiLib::CRenderEngine::DrawRect(hDC, rc, 1, DuiLib::CPaintManagerUI::GetHighContrastColor(5));
}

// ---- The controller ----

CSchedulerPwdTipHelper::~CSchedulerPwdTipHelper() {
  CAutoFunTrace trace(u"CSchedulerPwdTipHelper::~CSchedulerPwdTipHelper");
  // Detaching first takes the helper off the edit and the message filters, so it no longer reacts
  // to them while the tip is being destroyed.
  Detach();
  DestroyTip();
}

void CSchedulerPwdTipHelper::DestroyTip() {
  if (!m_pTip) {
    return;
  }
  // The tip's window is owned by the paint window and may have gone with it, while the object
  // still has to be deleted.
  if (m_pTip->IsWindow()) {
    m_pTip->DestroyWindow();
  }
  delete m_pTip;
  m_pTip = nullptr;
}

void CSchedulerPwdTipHelper::Detach() {
  if (!m_pParent || !m_pEdit) {
    return;
  }
  // Once the paint window is gone the edit and the manager may be gone as well, so the pointers
  // are then dropped without being used.
  if (PaintWindowAlive()) {
    m_pEdit->OnNotify -= DuiLib::MakeDelegate(this, &CSchedulerPwdTipHelper::OnEditNotify);
    if (m_pManager) {
      m_pManager->RemovePreMessageFilter(this);
      m_pManager->RemoveMessageFilter(this);
    }
  }
  m_pSink = nullptr;
  m_pParent = nullptr;
  m_pEdit = nullptr;
  m_pScheduleFor = nullptr;
  m_pErrorLabel = nullptr;
}

void CSchedulerPwdTipHelper::Init(DuiLib::CComboUI* pScheduleFor,
                                  DuiLib::CEditUI* pEdit,
                                  DuiLib::CLabelUI* pErrorLabel,
                                  ISchedulePwdValidateSink* pSink) {
  CAutoFunTrace trace(u"CSchedulerPwdTipHelper::Init");
  if (!pEdit) {
    return;
  }
  // The old edit is released before its pointer is overwritten; otherwise it would keep a delegate
  // to this helper and the filters would be added twice.
  Detach();
  m_pParent = pEdit->GetParent();
  m_pEdit = pEdit;
  m_pErrorLabel = pErrorLabel;
  m_pScheduleFor = pScheduleFor;
  DuiLib::CPaintManagerUI* pManager = m_pParent ? m_pParent->GetManager() : nullptr;
  if (!pManager) {
    return;
  }
  m_pManager = pManager;
  m_pSink = pSink;
  m_pManager->AddPreMessageFilter(this);
  m_pManager->AddMessageFilter(this);
  HWND hWnd = m_pManager->GetPaintWindow();
  if (!hWnd || !::IsWindow(hWnd)) {
    return;
  }
  // An existing tip is owned by the previous paint window, so it is dropped here and ShowTip makes
  // a new one.
  DestroyTip();
  m_hWndPaint = hWnd;
  m_pEdit->OnNotify += DuiLib::MakeDelegate(this, &CSchedulerPwdTipHelper::OnEditNotify);
  if (m_pErrorLabel) {
    m_pErrorLabel->SetVisible(false);
    m_pEdit->SetAttribute(u"normalimage", kEditImage);
    m_pEdit->SetAttribute(u"focusedimage", kEditFocusImage);
    m_pEdit->SetBkImage(kEditImage);
    m_pEdit->SetAttribute(u"focusedimage", kEditFocusImage);
  }
  LoadRules();
}

CUserProfile* CSchedulerPwdTipHelper::HostProfile() const {
  W strHostId;
  if (m_pScheduleFor) {
    // Row 0 and no selection both leave the host id empty. For the other rows the tag is read as a
    // HostInfo pointer, so the combo's owner must keep those objects alive; a zero tag is passed
    // over.
    const int nSel = m_pScheduleFor->GetCurSel();
    DuiLib::CControlUI* pItem = nSel >= 1 ? m_pScheduleFor->GetItemAt(nSel) : nullptr;
    // The rows of the schedule-for combo carry their host in the tag.
    const auto* pHost = pItem ? reinterpret_cast<const HostInfo*>(pItem->GetTag()) : nullptr;
    if (pHost) {
      strHostId = pHost->hostId;
    }
  }
  return g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(strHostId) : nullptr;
}

void CSchedulerPwdTipHelper::LoadRules() {
  CUserProfile* pProfile = HostProfile();
  if (!pProfile) {
    // With no profile the mask is zero, and ShowTip then shows nothing.
    m_nRules = 0;
    return;
  }
  m_nRules = pProfile->GetPasswordRulesOption();
  m_nMinLength = pProfile->GetPasswordMinLength();
  m_nRunLength = pProfile->GetPasswordConsecutiveLength();
}

bool CSchedulerPwdTipHelper::CheckPasscode(const W& strText, int64_t& llBroken) const {
  llBroken = 0;
  CUserProfile* pProfile = HostProfile();
  // No profile means no rules to break, so the passcode counts as valid with an empty broken mask.
  return !pProfile || pProfile->CheckPasswordRules(strText, llBroken);
}

W CSchedulerPwdTipHelper::TrimmedText() const {
  W strText(m_pEdit->GetText().GetData());
  strText.Trim();
  return strText;
}

void CSchedulerPwdTipHelper::SetEditImages(bool bValid) {
  const char16_t* szNormal = bValid ? kEditImage : kEditErrorImage;
  m_pEdit->SetAttribute(u"normalimage", szNormal);
  m_pEdit->SetBkImage(szNormal);
  m_pEdit->SetAttribute(u"focusedimage", bValid ? kEditFocusImage : kEditErrorImage);
}

void CSchedulerPwdTipHelper::GetUnmetRulesText(W& strText) const {
  CAutoFunTrace trace(u"CSchedulerPwdTipHelper::GetUnmetRulesText");
  if (m_pTip) {
    m_pTip->GetUnmetRulesText(strText);
  }
}

bool CSchedulerPwdTipHelper::OnEditNotify(DuiLib::TNotifyUI* pMsg) {
  if (!pMsg || pMsg->pSender != m_pEdit || !PaintWindowAlive() || !m_pParent || !m_pEdit) {
    return true;
  }
  const DuiLib::CDuiString& sType = pMsg->sType;
  if (sType == DuiLib::CDuiString(DUI_MSGTYPE_EDITSTART)) {
    ShowTip();
    const long nLength = static_cast<long>(m_pEdit->GetText().GetLength());
    m_pEdit->SetSel(nLength, nLength);
    m_nEditState = kStateStarted;
  } else if (sType == DuiLib::CDuiString(DUI_MSGTYPE_TEXTCHANGED)) {
    m_nEditState = kStateTyping;
    ValidateTyping();
    RefreshAccName();
    // Until m_bAnnounced is set, a change that leaves text in the edit starts the delay, and
    // OnTimer then speaks the unmet rules. An emptied edit starts no timer.
    if (!m_pEdit->GetText().IsEmpty() && !m_bAnnounced) {
      SetTimer(kAnnounceTimer, kAnnounceDelay);
    }
  } else if (sType == DuiLib::CDuiString(DUI_MSGTYPE_EDITEND)) {
    m_nEditState = kStateEnded;
    ValidateLeaving();
    RefreshAccName();
  }
  return true;
}

void CSchedulerPwdTipHelper::ShowTip() {
  CAutoFunTrace trace(u"CSchedulerPwdTipHelper::ShowTip");
  // The rules are read again at each start of editing, because another host may have been chosen
  // since Init.
  LoadRules();
  if (m_nRules == 0) {
    return;
  }
  // GetPos is relative to the paint window, while ShowAtRect wants screen pixels.
  RECT rc = m_pEdit->GetPos();
  POINT ptTopLeft{rc.left, rc.top};
  POINT ptBottomRight{rc.right, rc.bottom};
  ::ClientToScreen(m_hWndPaint, &ptTopLeft);
  ::ClientToScreen(m_hWndPaint, &ptBottomRight);
  rc = RECT{ptTopLeft.x, ptTopLeft.y, ptBottomRight.x, ptBottomRight.y};
  if (!m_pTip) {
    m_pTip = new CSchedulerPwdTip;
  }
  // The values go in before the window is created, since PrepareContent builds its texts and rows
  // from them. A reused window gets them through the SetRuleTexts and LayoutRules calls below.
  m_pTip->SetRules(m_nRules, m_nMinLength, m_nRunLength);
  if (!m_pTip->IsWindow()) {
    m_pTip->CreatePopup(m_hWndPaint, u"", static_cast<UINT>(-1));
  }
  m_pTip->SetRuleTexts();
  ValidateTyping();
  m_pTip->LayoutRules();
  m_pTip->UpdatePosition();
  // The tip is wanted below the edit with the arrow 30 percent along its travel. The gap of -5
  // lets the tip reach 5 logical units into the edit, which is 10 pixels at 192 dpi.
  m_pTip->ShowAtRect(rc, CPopupWindow::kBelow, 0.3f, -5, false);
  m_pTip->Invalidate();
}

void CSchedulerPwdTipHelper::ValidateTyping() {
  if (!m_pEdit || !PaintWindowAlive() || !TipWindowAlive()) {
    return;
  }
  int64_t llBroken = 0;
  const bool bValid = CheckPasscode(TrimmedText(), llBroken);
  m_pTip->SetRuleStates(llBroken);
  SetEditImages(bValid);
}

// Unlike the check while typing, this one treats an empty passcode as invalid without asking the
// profile, and it also drives the error line. Without a tip window, as when the host has no rules
// and no tip was made, nothing is marked.
void CSchedulerPwdTipHelper::ValidateLeaving() {
  if (!m_pEdit || !PaintWindowAlive() || !TipWindowAlive()) {
    return;
  }
  const W strText = TrimmedText();
  int64_t llBroken = 0;
  const bool bValid = !strText.IsEmpty() && CheckPasscode(strText, llBroken);
  SetEditImages(bValid);
  ShowErrorLabel(!bValid);
  // The tip is hidden and not destroyed, so the next start of editing can use it again.
  m_pTip->Hide();
}

void CSchedulerPwdTipHelper::ShowErrorLabel(bool bShow) {
  if (!m_pEdit || !m_pErrorLabel || !PaintWindowAlive()) {
    return;
  }
  // A pending show is cancelled first, so a passcode that has become valid cannot be followed by a
  // late error line.
  KillTimer(kErrorLabelTimer);
  if (bShow && !m_pErrorLabel->IsVisible()) {
    // The focus leaves the edit on a press: the line and the relayout it brings wait for the
    // release, so the control pressed is still under the mouse and gets its click.
    SetTimer(kErrorLabelTimer, 0);
    return;
  }
  ApplyErrorLabel(bShow);
}

void CSchedulerPwdTipHelper::ApplyErrorLabel(bool bShow) {
  if (!m_pEdit || !m_pErrorLabel || !PaintWindowAlive()) {
    return;
  }
  // Nothing goes on when the state is unchanged, so the sink is called and the error spoken just
  // when the line really appears or disappears.
  if (m_pErrorLabel->IsVisible() == bShow) {
    return;
  }
  m_pErrorLabel->SetVisible(bShow);
  if (m_pSink) {
    m_pSink->OnPwdValidate();
  }
  if (bShow) {
    if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
      pCenter->AccNotify(LoadResStringEx(5266), false);
    }
  }
}

void CSchedulerPwdTipHelper::RefreshAccName() {
  if (!m_pEdit || !TipWindowAlive() || !PaintWindowAlive()) {
    return;
  }
  // Outside editing the accessible name is left alone, which is why OnEditNotify sets the state
  // before it calls this.
  if (m_nEditState != kStateStarted && m_nEditState != kStateTyping) {
    return;
  }
  DuiLib::CAccProxyObject* pAcc = m_pEdit->GetAccessibleObject();
  if (!pAcc) {
    return;
  }
  W strText;
  m_pTip->GetUnmetRulesText(strText);
  pAcc->SetDisplayName(strText.c_str());
  pAcc->NotifyAccNameChanged();
}

void CSchedulerPwdTipHelper::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  CAutoFunTrace trace(u"CSchedulerPwdTipHelper::OnTimer");
  if (wParam == kErrorLabelTimer) {
    // A window timer repeats until it is killed, so it is stopped before the work to run once.
    KillTimer(kErrorLabelTimer);
    ApplyErrorLabel(true);
    return;
  }
  if (wParam != kAnnounceTimer) {
    return;
  }
  KillTimer(kAnnounceTimer);
  // Without a tip there is nothing to read; m_bAnnounced stays as it is, so later typing can start
  // the delay again.
  if (!TipWindowAlive()) {
    return;
  }
  W strText;
  m_pTip->GetUnmetRulesText(strText);
  if (IAccNotifyCenter* pCenter = AccNotifyCenterGetInstance()) {
    pCenter->AccNotify(strText, true);
  }
  m_bAnnounced = true;
}

LRESULT CSchedulerPwdTipHelper::MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& bHandled) {
  if (uMsg == WM_MOVE) {
    if (m_pParent && m_pEdit && PaintWindowAlive() && m_pParent->IsVisible() && TipWindowAlive() &&
        m_pTip->IsWindowVisible()) {
      // Taking the focus away ends the editing, and that closes the tip.
      m_pParent->SetFocus();
    }
  } else if (uMsg == WM_MOUSEWHEEL || uMsg == WM_MOUSEHWHEEL) {
    if (TipWindowAlive() && m_pTip->IsWindowVisible()) {
      // The wheel is swallowed while the tip is up, because scrolling could move the edit away
      // from a tip that stays at its place on the screen.
      bHandled = true;
    }
  }
  return 0;
}
