// The warning with do-not-show-again: its look per message id, the box's registry value and the
// links it opens.

#include "dialogs/DuiWarningWithNotShowAgain.h"

#include <common/AutoFunTrace.h>
#include <common/ClientRequests.h>
#include <common/RegSettings.h>
#include <common/ResourceLoader.h>
#include <common/WLog.h>
#include <win/registry.h>

#include "ProfileLinks.h"
#include "scheduler/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;
using DuiLib::TNotifyUI;

// Runs a modal warning whose look depends on a message id, and keeps the user's do-not-show-again
// choice in one registry value per id. ShouldShow reads that value and SaveNotShowAgain writes it
// when a button is clicked. InitWindow attaches the controls and sets defaults, then FillText
// replaces texts, heights and visibility for the id at hand. Notify turns the two buttons into the
// codes 1 and 2, which DoModal passes back to its caller.
const char16_t kPluginRegKey[] = u"SOFTWARE\\Tovi\\OutlookPlugin";

namespace {

constexpr int kLongMessage = 5151;
constexpr int kDeletedMessage = 5257;
constexpr int kMaxOccurrenceMessage = 5473;
constexpr int kNoBackMessage = 5477;
// These ids share one layout in FillText, with their own button texts; 5473 and 5477 belong to the
// list and get one exception each there.
constexpr int kRecurrenceMessages[] = {5472, 5473, 5474, 5475, 5476, 5477, 5479};
// Client capability bit: the profile's own flag decides whether the upgrade link is offered.
constexpr uint64_t kCapUpgradeFlag = 1ull << 28;

}  // namespace

// Reading and writing both take the name from here, so they meet in the same value: id 5257 gives
// "warning_5257".
W WarningValueName(int nMessageId) {
  W strName;
  strName.Format(u"warning_%d", nMessageId);
  return strName;
}

bool ShouldShow(int nMessageId) {
  CAutoFunTrace trace(u"ShouldShow");
  // Starts at 1, so an id for which the read fills nothing in counts as "show"; a stored 0
  // suppresses the warning.
  DWORD dwValue = 1;
  RegReadDWORD(HKEY_CURRENT_USER, kPluginRegKey, WarningValueName(nMessageId).c_str(), &dwValue);
  return dwValue != 0;
}

bool CDuiWarningWithNotShowAgain::IsRecurrenceMessage(int nMessageId) {
  for (int nId : kRecurrenceMessages) {
    if (nId == nMessageId) {
      return true;
    }
  }
  return false;
}

// Gives 1 for the OK button, 2 for the back button and 0 for any other outcome, including a box
// that could not be run.
int CDuiWarningWithNotShowAgain::DoModal() {
  CAutoFunTrace trace(u"CDuiWarningWithNotShowAgain::DoModal");
  if (g_pGlobalInfo) {
    g_pGlobalInfo->InitDuiResource();
  }
  UINT nCode = 0;
  if (!RunCaptionedModal(nCode)) {
    return 0;
  }
  return nCode == 1 || nCode == 2 ? static_cast<int>(nCode) : 0;
}

void CDuiWarningWithNotShowAgain::ForgetControls() {
  m_pBtnOk = nullptr;
  m_pBtnBack = nullptr;
  m_pLbWarning = nullptr;
  m_pLbDurationWarning = nullptr;
  m_pChkNotShowAgain = nullptr;
}

void CDuiWarningWithNotShowAgain::InitWindow() {
  CAutoFunTrace trace(u"CDuiWarningWithNotShowAgain::InitWindow");
  if (m_nMessageId == kDeletedMessage) {
    SetAccWindowTitle(LoadResStringEx(5193).c_str());
  }
  m_pLbWarning = Attach<DuiLib::CLabelUI>(u"lb_warning", u"Label");
  m_pLbDurationWarning = Attach<DuiLib::CTextUI>(u"lb_durationWarning", u"Text");
  m_pBtnBack = Attach<DuiLib::CButtonUI>(u"btn_back", u"Button");
  m_pBtnOk = Attach<DuiLib::CButtonUI>(u"btn_ok", u"Button");
  // Only the long message starts with the second text and the back button visible. FillText
  // changes this for the deleted and recurrence ids, so it has to run after these defaults.
  const bool bLong = m_nMessageId == kLongMessage;
  if (m_pLbWarning) {
    m_pLbWarning->SetVisible(!bLong);
  }
  if (m_pLbDurationWarning) {
    m_pLbDurationWarning->SetVisible(bLong);
  }
  if (m_pBtnBack) {
    m_pBtnBack->SetText(LoadResStringEx(5155).c_str());
    m_pBtnBack->SetVisible(bLong);
  }
  if (m_pBtnOk) {
    m_pBtnOk->SetText(LoadResStringEx(m_nMessageId == kDeletedMessage ? 5258 : 5156).c_str());
  }
  // FillText uses the global object and the profile without checking them, so this test has to
  // stay ahead of it. Leaving here also leaves the check box unattached, and SaveNotShowAgain then
  // writes nothing.
  if (!g_pGlobalInfo || !g_pGlobalInfo->GetUserProfile(W())) {
    CONSOLE_LOG(0) << u"[CDuiWarningWithNotShowAgain::InitWindow] no profile: no message text";
    return;
  }
  FillText();
  m_pChkNotShowAgain = Attach<DuiLib::CCheckBoxUI>(u"chk_notshowagain", u"CheckBox");
  if (m_pChkNotShowAgain) {
    m_pChkNotShowAgain->SetText(LoadResStringEx(5157).c_str());
    // The stored value is inverted for display: 0 gives a checked box, 1 or no value a clear one.
    m_pChkNotShowAgain->SetCheck(!ShouldShow(m_nMessageId), false);
  }
}

void CDuiWarningWithNotShowAgain::FillText() {
  CAutoFunTrace trace(u"CDuiWarningWithNotShowAgain::FillText");
  CUserProfile* pProfile = g_pGlobalInfo->GetUserProfile(W());
  if (m_nMessageId == kLongMessage) {
    if (m_pLbWarning) {
      m_pLbWarning->SetFixedHeight(0);
    }
    // Starts at 0, so capabilities that are not filled in lead to the upgrade info below, not to
    // the profile's flag.
    uint64_t llCaps = 0;
    GetClientCapabilities(&llCaps);
    const UpgradeInfo upgrade = pProfile->GetUpgradeInfo();
    const bool bOffered =
        (llCaps & kCapUpgradeFlag) ? pProfile->GetPBFlagA() : upgrade.isShowUpgradeLink != 0;
    W strText;
    if (bOffered) {
      strText = FormatResString(kLongMessage, "s", upgrade.upgradeLink.c_str());
    } else {
      strText = LoadResStringEx(kLongMessage);
      // With no link to offer, the text stops where the link markup begins: "Too long. {a
      // x}Upgrade{/a}" is shown as "Too long. ". A text without "{a" is kept whole.
      const size_t nCut = strText.find(u"{a");
      if (nCut != std::u16string::npos) {
        strText = W(strText.substr(0, nCut).c_str());
      }
    }
    if (m_pLbDurationWarning) {
      m_pLbDurationWarning->SetText(strText.c_str());
    }
    return;
  }
  if (m_nMessageId == kDeletedMessage) {
    if (m_pLbDurationWarning) {
      m_pLbDurationWarning->SetVisible(true);
      m_pLbDurationWarning->SetFixedHeight(60);
      m_pLbDurationWarning->SetText(
          FormatResString(kDeletedMessage, "s", pProfile->GetTrashCanLink().c_str()).c_str());
    }
    if (m_pLbWarning) {
      m_pLbWarning->SetVisible(false);
      m_pLbWarning->SetFixedHeight(0);
    }
    return;
  }
  if (IsRecurrenceMessage(m_nMessageId)) {
    if (m_pLbWarning) {
      m_pLbWarning->SetVisible(false);
      m_pLbWarning->SetFixedHeight(0);
    }
    if (m_pLbDurationWarning) {
      m_pLbDurationWarning->SetVisible(true);
      m_pLbDurationWarning->SetFixedHeight(60);
      const W strText = m_nMessageId == kMaxOccurrenceMessage
                            ? GetOutOfMaxOccurrenceInfo()
                            : LoadResStringEx(static_cast<UINT>(m_nMessageId));
      m_pLbDurationWarning->SetText(strText.c_str());
    }
    if (m_pBtnOk) {
      m_pBtnOk->SetText(LoadResStringEx(5470).c_str());
      m_pBtnOk->SetVisible(true);
    }
    if (m_pBtnBack) {
      if (m_nMessageId == kNoBackMessage) {
        m_pBtnBack->SetVisible(false);
      } else {
        m_pBtnBack->SetText(LoadResStringEx(5471).c_str());
        m_pBtnBack->SetVisible(true);
      }
    }
    return;
  }
  if (m_pLbWarning) {
    m_pLbWarning->SetMaxWidth(502);
    m_pLbWarning->SetAutoCalcWidth(true);
    m_pLbWarning->SetAutoCalcHeight(true);
    m_pLbWarning->SetText(LoadResStringEx(static_cast<UINT>(m_nMessageId)).c_str());
    // Measured after SetText, at a width of 502 with 9999 as room to grow, so the height set next
    // is that of the wrapped text.
    const SIZE sz = m_pLbWarning->EstimateSize(SIZE{502, 9999});
    m_pLbWarning->SetFixedHeight(sz.cy);
  }
  if (m_pLbDurationWarning) {
    m_pLbDurationWarning->SetFixedHeight(0);
  }
}

W CDuiWarningWithNotShowAgain::GetOutOfMaxOccurrenceInfo() const {
  CAutoFunTrace trace(u"CDuiWarningWithNotShowAgain::GetOutOfMaxOccurrenceInfo");
  if (!g_pGlobalInfo) {
    CONSOLE_LOG(0) << u"[CDuiWarningWithNotShowAgain::GetOutOfMaxOccurrenceInfo] g_Global is "
                      u"nullptr!";
    return W();
  }
  if (!g_pGlobalInfo->GetUserProfile(W())) {
    CONSOLE_LOG(0) << u"[CDuiWarningWithNotShowAgain::GetOutOfMaxOccurrenceInfo] pUserProfile is "
                      u"nullptr!";
    return W();
  }
  return FormatResString(kMaxOccurrenceMessage, "d", static_cast<int>(m_nMaxOccurrence));
}

// A checked box is stored as 0 and a clear one as 1, the form ShouldShow reads. With no check box
// attached, the stored value stays as it was.
void CDuiWarningWithNotShowAgain::SaveNotShowAgain() {
  CAutoFunTrace trace(u"CDuiWarningWithNotShowAgain::SaveNotShowAgain");
  if (!m_pChkNotShowAgain) {
    return;
  }
  // A failed write is not reported: the answer of the dialog does not depend on it.
  RegWriteDWORD(HKEY_CURRENT_USER, kPluginRegKey, WarningValueName(m_nMessageId).c_str(),
                m_pChkNotShowAgain->GetCheck() ? 0 : 1);
}

void CDuiWarningWithNotShowAgain::Notify(TNotifyUI& msg) {
  CAutoFunTrace trace(u"CDuiWarningWithNotShowAgain::Notify");
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (m_pBtnOk && msg.pSender == m_pBtnOk) {
      // Saved before Close, while the check box can still be read; leaving the box without either
      // button stores nothing.
      SaveNotShowAgain();
      Close(1);
    } else if (m_pBtnBack && msg.pSender == m_pBtnBack) {
      SaveNotShowAgain();
      Close(2);
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_LINK && m_pLbDurationWarning &&
      msg.pSender == m_pLbDurationWarning) {
    if (DuiLib::CDuiString* pTarget = m_pLbDurationWarning->GetLinkContent(0)) {
      OpenProfileWebLink(W(pTarget->GetData()), u"CDuiWarningWithNotShowAgain::Notify");
    }
  }
}
