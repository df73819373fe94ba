// The list-menu element: headings and separators inside drop-down lists.

#include "dialogs/ListMenuElement.h"

// Draws one list element as HTML text, as plain heading text or as a separator line, checked in
// that order. Nothing is drawn without an owner, whose list info supplies colours, padding and
// style, or for a text item with empty text. The state colour is worked out first and is used by
// the HTML branch.
void CListMenuElementUI::DrawItemText(HDC hDC, const RECT& rcItem, bool bPlain) {
  if ((m_bTextItem && m_sText.IsEmpty()) || !m_pOwner) {
    return;
  }
  const DuiLib::TListInfoUI* pInfo = m_pOwner->GetListInfo();
  DWORD dwState = pInfo->dwTextColor;
  if (DuiLib::CPaintManagerUI::IsHighContrast()) {
    dwState = DuiLib::CPaintManagerUI::GetHighContrastColor(IsEnabled() ? 0 : 1);
    if (!bPlain && (m_bHot || m_bSelected)) {
      dwState = DuiLib::CPaintManagerUI::GetHighContrastColor(7);
    }
  } else {
    // Later checks override earlier ones: selected beats hot, and disabled beats both.
    if (!bPlain && m_bHot) {
      dwState = pInfo->dwHotTextColor;
    }
    if (!bPlain && m_bSelected) {
      dwState = pInfo->dwSelectedTextColor;
    }
    if (!IsEnabled()) {
      dwState = pInfo->dwDisabledTextColor;
    }
  }
  // An item of 0, 0, 200, 24 with padding 8, 2, 8, 2 leaves 8, 2, 192, 22 for the text.
  RECT rcText{rcItem.left + pInfo->rcTextPadding.left, rcItem.top + pInfo->rcTextPadding.top,
              rcItem.right - pInfo->rcTextPadding.right,
              rcItem.bottom - pInfo->rcTextPadding.bottom};
  if (pInfo->bShowHtml) {
    int nLinks = 0;
    DuiLib::CRenderEngine::DrawHtmlText(hDC, m_pManager, rcText, m_sText, dwState, nullptr, nullptr,
                                        nLinks, pInfo->uTextStyle | DT_SINGLELINE);
    return;
  }
  if (m_bTextItem) {
    DuiLib::CRenderEngine::DrawText(hDC, m_pManager, rcText, m_sText, m_dwItemTextColor,
                                    m_iItemFont == -1 ? pInfo->iFont : m_iItemFont,
                                    pInfo->uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS);
    return;
  }
  // From top 10 to bottom 31 the line lies at 10 + 21 / 2 = 20.
  const int nMiddle = m_rcItem.top + (m_rcItem.bottom - m_rcItem.top) / 2;
  // A pen has no alpha: the colour is drawn opaque.
  DuiLib::CRenderEngine::DrawLine(hDC, RECT{m_rcItem.left, nMiddle, m_rcItem.right, nMiddle},
                                  DuiLib::CHighDpi::ToPhysical(1),
                                  GetAdjustColor(m_dwSeparatorColor) | 0xFF000000u);
}
