// The meeting-template check.

#include "dialogs/MeetingTemplateCheckWnd.h"

#include <common/AutoFunTrace.h>
#include <common/ResourceLoader.h>

#include <algorithm>

using W = Jvx::CStringT<char16_t>;

// The shadow's message handling comes first and can consume a message, even one that the hit test
// or the base would otherwise get.
LRESULT CMeetingTemplateCheckWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lShadow = 0;
  if (ProcessWindowMessage(m_hWnd, uMsg, wParam, lParam, lShadow)) {
    return lShadow;
  }
  if (uMsg == WM_NCHITTEST) {
    return HitTest(lParam);
  }
  return CKUIWindowBaseImpl::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CMeetingTemplateCheckWnd::HitTest(LPARAM lParam) const {
  // Screen coordinates are negative left of or above the primary monitor. The cast to short keeps
  // the sign: 0xFFF6 is -10, not 65526.
  POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ::ScreenToClient(m_hWnd, &pt);
  // The controls' positions are compared in logical units, so the point is converted first.
  pt = DuiLib::CHighDpi::ToLogical(pt);
  for (DuiLib::CControlUI* pControl : {static_cast<DuiLib::CControlUI*>(m_pLbWarning),
                                       static_cast<DuiLib::CControlUI*>(m_pBtnChange),
                                       static_cast<DuiLib::CControlUI*>(m_pBtnClear)}) {
    if (!pControl || !pControl->IsVisible()) {
      continue;
    }
    const RECT& rc = pControl->GetPos();
    if (pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom) {
      return HTCLIENT;
    }
  }
  // Everything outside the three controls counts as caption, so the window can be dragged by its
  // background.
  return HTCAPTION;
}

void CMeetingTemplateCheckWnd::ForgetControls() {
  m_pLbWarning = nullptr;
  m_pBtnChange = nullptr;
  m_pBtnClear = nullptr;
}

// Returns the height left for the warning text and stores its width. A window 200 high with insets
// 10 and 10, two buttons of 30, child padding 8 and text padding 4 and 4 leaves 200 - 20 - 60 - 16
// - 8 = 96. Without a label, container or manager it returns 0 and leaves pWidth untouched, so the
// caller must preset it.
int CMeetingTemplateCheckWnd::TextRoom(int* pWidth) const {
  auto* pRoot =
      m_pLbWarning ? dynamic_cast<DuiLib::CContainerUI*>(m_pLbWarning->GetParent()) : nullptr;
  if (!pRoot || !m_pPaintManager) {
    return 0;
  }
  const SIZE szWindow = m_pPaintManager->GetInitSize();
  const RECT rcInset = pRoot->GetInset();
  int nRoom = szWindow.cy - rcInset.top - rcInset.bottom;
  int nShown = 0;
  for (int i = 0; i < pRoot->GetCount(); ++i) {
    DuiLib::CControlUI* p = pRoot->GetItemAt(i);
    // Hidden and floating children take no place in the column, so they count neither for height
    // nor for the gaps.
    if (!p->IsVisible() || p->IsFloat()) {
      continue;
    }
    ++nShown;
    if (p != m_pLbWarning) {
      nRoom -= p->GetFixedHeight();
    }
  }
  nRoom -= std::max(0, nShown - 1) * pRoot->GetChildPadding();
  const RECT rcPadding = m_pLbWarning->GetPadding();
  *pWidth = szWindow.cx - rcInset.left - rcInset.right - rcPadding.left - rcPadding.right;
  return nRoom - rcPadding.top - rcPadding.bottom;
}

void CMeetingTemplateCheckWnd::ShowName() {
  CAutoFunTrace trace(u"CMeetingTemplateCheckWnd::ShowName");
  // The name on the sentence's lines, of at most 100 characters; then, measured, as much of it
  // as the text's room holds, so the buttons stay inside whatever its letters' width: a name of
  // very wide ligatures ends with an ellipsis sooner than one of narrow letters.
  constexpr size_t kMaxShown = 100;
  const W strName = OnOneLine(m_strTemplateName);
  int nWidth = 0;
  const int nRoom = TextRoom(&nWidth);
  auto textOf = [&](size_t nMax) {
    return FormatResString(5442, "s", IsolateInserted(ShortenWithEllipsis(strName, nMax)).c_str());
  };
  // Measuring has a side effect: the label keeps the candidate text.
  auto fits = [&](size_t nMax) {
    m_pLbWarning->SetText(textOf(nMax).c_str());
    return m_pLbWarning->EstimateSize(SIZE{nWidth, nRoom}).cy <= nRoom;
  };
  size_t nMax = std::min(strName.GetLength(), kMaxShown);
  if (nRoom > 0 && nWidth > 0 && !fits(nMax)) {
    // The longest cut that fits: one character and the ellipsis fit any window of ours.
    size_t nLow = 1;
    size_t nHigh = nMax;
    // nHigh is a length known not to fit and nLow the best one accepted so far. From 1 and 100 the
    // first try is 50; the search ends when the two are neighbours.
    while (nHigh - nLow > 1) {
      const size_t nMid = nLow + (nHigh - nLow) / 2;
      (fits(nMid) ? nLow : nHigh) = nMid;
    }
    nMax = nLow;
  }
  // Set again because the last probe may have left a rejected length in the label.
  m_pLbWarning->SetText(textOf(nMax).c_str());
}

void CMeetingTemplateCheckWnd::InitWindow() {
  CAutoFunTrace trace(u"CMeetingTemplateCheckWnd::InitWindow");
  m_pLbWarning = Attach<DuiLib::CTextUI>(u"lb_warning", u"Text");
  // With no template name the label keeps the text from the skin.
  if (m_pLbWarning && !m_strTemplateName.IsEmpty()) {
    ShowName();
  }
  m_pBtnChange = Attach<DuiLib::CRoundButtonUI>(u"btn_change", u"RoundButton");
  if (m_pBtnChange) {
    m_pBtnChange->SetText(LoadResStringEx(5443).c_str());
  }
  m_pBtnClear = Attach<DuiLib::CRoundButtonUI>(u"btn_clear", u"RoundButton");
  if (m_pBtnClear) {
    m_pBtnClear->SetText(LoadResStringEx(5444).c_str());
  }
}

// Replaces the base routing: only clicks on the two buttons matter, and each closes the window
// with its own result code.
void CMeetingTemplateCheckWnd::Notify(DuiLib::TNotifyUI& msg) {
  CAutoFunTrace trace(u"CMeetingTemplateCheckWnd::Notify");
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
    return;
  }
  if (m_pBtnChange && msg.pSender == m_pBtnChange) {
    Close(kChangeSettings);
  } else if (m_pBtnClear && msg.pSender == m_pBtnClear) {
    Close(kClearTemplate);
  }
}

void CMeetingTemplateCheckWnd::OnCancel() {
  PostMessage(WM_CLOSE);
}
