// Labels, texts with links, buttons, options, check boxes and edits.

#include <dui/Controls.h>
#include <dui/PaintManager.h>
#include <dui/Render.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Internal.h"

namespace DuiLib {

namespace {

// Implements the basic text controls: a label, and on top of it a link text, a button with option
// and check box, and an edit with a rich edit. Attributes and GetInterface names a class does not
// know go up to its base, and most events do too. Input reaches DoEvent, which changes the shared
// text, selection or state and tells the window through m_pManager's SendNotify; painting later
// reads the same fields. The manager pointer may be null, so it is tested before notifying. In the
// rich edit, colours and scroll range are derived from the text and must follow its changes.
bool IsName(LPCTSTR pstrName, LPCTSTR pstrWanted) {
  return CDuiString(pstrName) == pstrWanted;
}

}  // namespace

// Label ----------------------------------------------------------------------------------------

CLabelUI::CLabelUI() {
  m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
}

// The lookup climbs from the most derived class to CControlUI, so a button also answers to
// "Label". The result is an untyped pointer, so it is cast to the class that was asked for, and
// the caller has to cast it back to that same class.
LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
  if (IsName(pstrName, _T("Label"))) {
    return static_cast<CLabelUI*>(this);
  }
  return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetText(LPCTSTR pstrText) {
  // Compared before the base call, since afterwards the old text is gone. A new text only makes
  // the parent lay out again when the label's size depends on it; a label of fixed size keeps its
  // place.
  const bool bChanged = !(m_sText == pstrText);
  CControlUI::SetText(pstrText);
  if (bChanged && (m_bAutoCalcWidth || m_bAutoCalcHeight)) {
    NeedParentUpdate();
  }
}

void CLabelUI::SetAutoCalcWidth(bool bAuto) {
  m_bAutoCalcWidth = bAuto;
  NeedParentUpdate();
}

void CLabelUI::SetAutoCalcHeight(bool bAuto) {
  m_bAutoCalcHeight = bAuto;
  NeedParentUpdate();
}

void CLabelUI::SetShowHtml(bool bShowHtml) {
  m_bShowHtml = bShowHtml;
  Invalidate();
}

// Gives the fixed size unless an automatic direction is on; then only that direction is replaced
// by the measured text plus padding. With automatic width, 200 available, a maximum of 300 and 10
// of padding across, the text is measured in 190; if it needs 150, the width becomes 160, held
// between minimum and maximum. std::clamp needs a minimum no larger than the maximum.
SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  SIZE sz = DpiScale(m_cxyFixed);
  const SIZE szMin = DpiScale(m_cxyMin);
  const SIZE szMax = DpiScale(m_cxyMax);
  const RECT rcTextPad = GetTextPadding();
  if (!m_bAutoCalcWidth && !m_bAutoCalcHeight) {
    return sz;
  }
  const int padX = rcTextPad.left + rcTextPad.right;
  const int padY = rcTextPad.top + rcTextPad.bottom;
  // With only the height automatic, the text wraps at the fixed width if there is one, otherwise
  // at the smaller of the available and the maximum width. Automatic width ignores the fixed width
  // and takes a missing available width as no limit below the maximum.
  int wrapWidth = sz.cx > 0 ? sz.cx : std::min<int>(szAvailable.cx, szMax.cx);
  if (m_bAutoCalcWidth) {
    wrapWidth = std::min<int>(szMax.cx, szAvailable.cx > 0 ? szAvailable.cx : szMax.cx);
  }
  const RECT rc{0, 0, std::max(0, wrapWidth - padX), 9999};
  // Tags take no room on screen, so they are stripped before measuring; otherwise "{a
  // target}Go{/a}" would be measured far wider than "Go".
  const CDuiString text = m_bShowHtml ? CRenderEngine::StripMarkup(m_sText) : m_sText;
  const SIZE t =
      CRenderEngine::NewGetTextSize(nullptr, m_pManager, rc, text, m_iFont, m_uTextStyle);
  if (m_bAutoCalcWidth) {
    sz.cx = std::clamp<int>(t.cx + padX, szMin.cx, szMax.cx);
  }
  if (m_bAutoCalcHeight) {
    sz.cy = std::clamp<int>(t.cy + padY, szMin.cy, szMax.cy);
  }
  return sz;
}

// Takes the names the label knows and passes the others to CControlUI. Derived classes test their
// own names first and end up here, so a name handled there hides the same name here.
void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  if (name == _T("autocalcwidth")) {
    SetAutoCalcWidth(ParseBool(pstrValue));
  } else if (name == _T("autocalcheight")) {
    SetAutoCalcHeight(ParseBool(pstrValue));
  } else if (name == _T("showhtml")) {
    SetShowHtml(ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CLabelUI::PaintText(HDC hDC) {
  if (!m_bShowHtml) {
    CControlUI::PaintText(hDC);
    return;
  }
  if (m_sText.IsEmpty()) {
    return;
  }
  const RECT rcTextPad = GetTextPadding();
  RECT rc{m_rcItem.left + rcTextPad.left, m_rcItem.top + rcTextPad.top,
          m_rcItem.right - rcTextPad.right, m_rcItem.bottom - rcTextPad.bottom};
  const DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  int nLinks = 0;
  // The null arrays and the zero count mean that no link rectangles are collected; this call only
  // draws.
  CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, color, nullptr, nullptr, nLinks,
                              m_uTextStyle, m_iFont);
}

// Text -----------------------------------------------------------------------------------------

CTextUI::CTextUI() {
  m_uTextStyle = DT_WORDBREAK;
  m_bShowHtml = true;
}

CTextUI::~CTextUI() = default;

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
  if (IsName(pstrName, _T("Text"))) {
    return static_cast<CTextUI*>(this);
  }
  return CLabelUI::GetInterface(pstrName);
}

// The control asks for cursor handling only while it is enabled and has a link, so a plain text
// takes no part in it.
UINT CTextUI::GetControlFlags() const {
  return IsEnabled() && !m_vecLinks.empty() ? UIFLAG_SETCURSOR : 0;
}

// The links are parsed from m_sText, so the base has to store the new text first. They are rebuilt
// on each call, also when the text is the same.
void CTextUI::SetText(LPCTSTR pstrText) {
  CLabelUI::SetText(pstrText);
  ParseLinks();
}

// Fills m_vecLinks with target and visible text of the links, in text order. For "{a url}Go{/a}"
// the tag closes at 6, the target is the 3 units from 3 on, the inner text is the 2 units from 7
// on, and the search goes on at 13. An unclosed "{a" ends the search.
void CTextUI::ParseLinks() {
  m_vecLinks.clear();
  const std::u16string& s = m_sText.str();
  // The next "}" is kept and looked for again only once passed, so a text of many "{ab" and
  // no "}" is read in one pass.
  size_t nNextClose = 0;
  bool bCloseKnown = false;
  size_t i = 0;
  while ((i = s.find(u"{a", i)) != std::u16string::npos) {
    if (!bCloseKnown || nNextClose < i) {
      nNextClose = s.find(u'}', i);
      bCloseKnown = true;
    }
    const size_t close = nNextClose;
    if (close == std::u16string::npos) {
      break;
    }
    // "{a}" or "{a target}"; "{ab..." is not a link tag
    if (close != i + 2 && s[i + 2] != u' ') {
      i += 2;
      continue;
    }
    Link link;
    if (close > i + 3) {
      link.sTarget = CDuiString(s.substr(i + 3, close - i - 3));
    }
    // Without a closing "{/a}" the link runs to the end of the text and the loop ends. A "{a"
    // inside a link is not found as a link of its own, since the search resumes after the closing
    // tag.
    const size_t end = s.find(u"{/a}", close);
    const std::u16string inner =
        s.substr(close + 1, end == std::u16string::npos ? std::u16string::npos : end - close - 1);
    link.sText = CRenderEngine::StripMarkup(CDuiString(inner));
    // "{a}" and "{a }" carry no target, so the visible text serves as one. This has to come after
    // the markup is stripped, or tags would end up in the target.
    if (link.sTarget.IsEmpty()) {
      link.sTarget = link.sText;
    }
    m_vecLinks.push_back(link);
    i = end == std::u16string::npos ? s.size() : end + 4;
  }
}

// Returns null for an index outside the list. The pointer leads into m_vecLinks, so it is good
// only until the next SetText, which clears and refills that list; a caller that needs the target
// longer must copy it.
CDuiString* CTextUI::GetLinkContent(int iIndex) {
  if (iIndex < 0 || iIndex >= GetLinkCount()) {
    return nullptr;
  }
  return &m_vecLinks[static_cast<size_t>(iIndex)].sTarget;
}

CDuiString CTextUI::GetLinkText(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetLinkCount()) {
    return CDuiString();
  }
  return m_vecLinks[static_cast<size_t>(iIndex)].sText;
}

CDuiString CTextUI::GetPlainText() const {
  return CRenderEngine::StripMarkup(m_sText);
}

void CTextUI::DoEvent(TEventUI& event) {
  // The first 0 is the index of the link, which a handler can pass to GetLinkContent. Without
  // links the release is an ordinary event for the label.
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && !m_vecLinks.empty() && m_pManager) {
    // Headless, a press on the text is a press on its first link.
    m_pManager->SendNotify(this, DUI_MSGTYPE_LINK, 0, 0);
    return;
  }
  CLabelUI::DoEvent(event);
}

// Button ---------------------------------------------------------------------------------------

CButtonUI::CButtonUI() {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
  if (IsName(pstrName, _T("Button"))) {
    return static_cast<CButtonUI*>(this);
  }
  return CLabelUI::GetInterface(pstrName);
}

LPVOID CRoundButtonUI::GetInterface(LPCTSTR pstrName) {
  if (IsName(pstrName, _T("RoundButton"))) {
    return static_cast<CRoundButtonUI*>(this);
  }
  return CButtonUI::GetInterface(pstrName);
}

// Keeps the ends half round by making the rounding equal to the height at every new position. A
// height of 48 pixels at 144 dpi gives 48 * 96 / 144 = 32 logical units. Without a manager 96 dpi
// is assumed, so the height is used as it is.
void CRoundButtonUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CButtonUI::SetPos(rc, bNeedInvalidate);
  if (m_bAutoRound) {
    // The round is logical, as the layout's; the height is in pixels of the window.
    const UINT dpi = m_pManager ? m_pManager->GetDpi() : USER_DEFAULT_SCREEN_DPI;
    const LONG nHeight = (rc.bottom - rc.top) * USER_DEFAULT_SCREEN_DPI / static_cast<LONG>(dpi);
    SetBorderRound(SIZE{nHeight, nHeight});
  }
}

void CRoundButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (CDuiString(pstrName) == _T("borderround")) {
    // A rounding given by attribute wins for good: without clearing the flag, the next SetPos
    // would overwrite it with the height.
    m_bAutoRound = false;
  }
  CButtonUI::SetAttribute(pstrName, pstrValue);
}

UINT CButtonUI::GetControlFlags() const {
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

// The base decides whether the control may be activated; if it refuses, no click is sent.
// Keyboard, mouse and the option's own Activate all come through here, so a click is reported the
// same way whatever caused it.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) {
    return false;
  }
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  }
  return true;
}

void CButtonUI::DoEvent(TEventUI& event) {
  // With the mouse disabled, mouse events skip the button's handling and go to the label, so they
  // neither activate it nor make it hot. Key events still go through the switch, as keyboard use
  // has its own test.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
        Activate();
        return;
      }
      break;
    // The press is consumed without any action; the button acts on release, so a user can still
    // move off it and let go. A double click's second press is treated like the first.
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      return;
    case UIEVENT_BUTTONUP: {
      const POINT pt = event.ptMouse;
      // Only a release inside the button counts. Left and top belong to it, right and bottom do
      // not: with left 10 and right 50, x = 49 activates and x = 50 does not, so two touching
      // buttons never both claim a point.
      if (pt.x >= m_rcItem.left && pt.x < m_rcItem.right && pt.y >= m_rcItem.top &&
          pt.y < m_rcItem.bottom) {
        Activate();
      }
      return;
    }
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      TrackStatusHot(event, this);
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

// Picks one colour by rank: disabled, then focused, then hot, then the plain one. A colour of 0
// means not set and lets the next rank decide, so a focused button without a focus colour can
// still show the hot one.
DWORD CButtonUI::GetStateBkColor() const {
  if (!IsEnabled()) {
    return m_dwDisabledBkColor ? m_dwDisabledBkColor : m_dwBackColor;
  }
  if (IsFocused() && m_dwFocusedBkColor) {
    return m_dwFocusedBkColor;
  }
  if (IsStatusHot() && m_dwHotBkColor) {
    return m_dwHotBkColor;
  }
  return m_dwBackColor;
}

void CButtonUI::PaintBkColor(HDC hDC) {
  CRenderEngine::DrawColor(hDC, m_rcItem, GetStateBkColor());
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  PaintStatusImages(hDC, this, IsFocused());
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  // A status image is also kept as given, so GetAttribute reads it back.
  SetStatusImageAttribute(name, pstrValue);
  if (name == _T("default")) {
    SetDefault(ParseBool(pstrValue));
  } else if (name == _T("hotbkcolor")) {
    SetHotBkColor(ParseColor(pstrValue));
  } else if (name == _T("hottextcolor")) {
    SetHotTextColor(ParseColor(pstrValue));
  } else if (name == _T("focusedbkcolor")) {
    SetFocusedBkColor(ParseColor(pstrValue));
  } else if (name == _T("disabledbkcolor")) {
    SetDisabledBkColor(ParseColor(pstrValue));
  } else {
    CLabelUI::SetAttribute(pstrName, pstrValue);
  }
}

// Option ---------------------------------------------------------------------------------------

COptionUI::~COptionUI() {
  if (!m_sGroupName.IsEmpty() && m_pManager) {
    m_pManager->RemoveOptionGroup(m_sGroupName, this);
  }
}

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
  if (IsName(pstrName, _T("Option"))) {
    return static_cast<COptionUI*>(this);
  }
  return CButtonUI::GetInterface(pstrName);
}

// A group name set before there was a manager could not be registered by SetGroup, so that is made
// up for here. The base call comes first because it sets m_pManager, which the test below relies
// on.
void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CButtonUI::SetManager(pManager, pParent, bInit);
  if (bInit && !m_sGroupName.IsEmpty() && m_pManager) {
    m_pManager->AddOptionGroup(m_sGroupName, this);
  }
}

// In a group a click can only switch on, so clicking the selected option again changes nothing;
// without a group each click toggles. The base sends the click notification before the selection
// changes, so a click handler still sees the old state.
bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) {
    return false;
  }
  if (!m_sGroupName.IsEmpty()) {
    Selected(true);
  } else {
    Selected(!m_bSelected);
  }
  return true;
}

// The option leaves the old group before the name is overwritten, since the name is the key for
// removal. Setting the same name again returns early, so the option is not added twice.
void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
  const CDuiString group(pStrGroupName);
  if (group == m_sGroupName) {
    return;
  }
  if (!m_sGroupName.IsEmpty() && m_pManager) {
    m_pManager->RemoveOptionGroup(m_sGroupName, this);
  }
  m_sGroupName = group;
  if (!m_sGroupName.IsEmpty() && m_pManager) {
    m_pManager->AddOptionGroup(m_sGroupName, this);
  }
  Selected(m_bSelected, false);
}

// Switching on inside a group first switches the others off, then sets this one. With A selected
// and B chosen, the window hears a selection change with 0 from A, then one with 1 from B. The
// early return for an unchanged state keeps repeated calls silent, and bTriggerEvent = false
// silences the others as well.
void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  if (m_bSelected == bSelected) {
    return;
  }
  if (bSelected && !m_sGroupName.IsEmpty() && m_pManager) {
    // Copy: a handler may change the group while it runs.
    if (auto* group = m_pManager->GetOptionGroup(m_sGroupName)) {
      const std::vector<CControlUI*> others = *group;
      for (CControlUI* p : others) {
        // The group holds base pointers, so each member is asked for its option part. A check box
        // answers too, because its GetInterface falls back to the option's.
        auto* opt = static_cast<COptionUI*>(p->GetInterface(_T("Option")));
        if (opt && opt != this && opt->IsSelected()) {
          opt->Selected(false, bTriggerEvent);
        }
      }
    }
  }
  m_bSelected = bSelected;
  Invalidate();
  if (bTriggerEvent && m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, bSelected ? 1 : 0, 0);
  }
}

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  if (name == _T("group")) {
    SetGroup(pstrValue);
  } else if (name == _T("selected")) {
    // Set without a notification, so a selection that comes from an attribute does not look like a
    // user's choice to the handlers.
    Selected(ParseBool(pstrValue), false);
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
  }
}

void COptionUI::DescribeState(std::vector<std::string>& vecParts) const {
  if (m_bSelected) {
    vecParts.emplace_back("selected");
  }
  if (!m_sGroupName.IsEmpty()) {
    vecParts.push_back("group=" + ToUtf8(m_sGroupName.str()));
  }
}

void COptionUI::PaintStatusImage(HDC hDC) {
  if (!DrawsOwnMark()) {
    CButtonUI::PaintStatusImage(hDC);
    return;
  }
  // A circle of 13 pixels at 96 dpi, centred in the height, 2 pixels in from the left, as 16
  // chords; scaled with the window's dpi as the skin's own images would be.
  constexpr int kSteps = 16;
  const int nSide = DpiScale(13);
  // With a side of 13 the radius is 6, not 6.5: the ring's outermost pixel centres lie 6 from the
  // middle, which keeps it within 13 pixels.
  const double r = (nSide - 1) / 2.0;
  const double cx = m_rcItem.left + DpiScale(2) + nSide / 2.0;
  const double cy = (m_rcItem.top + m_rcItem.bottom) / 2.0;
  const int nLine = DpiScale(1);
  const DWORD dwFrame = IsEnabled() ? 0xFF606060u : 0xFFB0B0B0u;
  auto At = [&](int i, double radius) {
    const double a = 2 * 3.14159265358979 * i / kSteps;
    return POINT{static_cast<LONG>(std::lround(cx + radius * std::cos(a))),
                 static_cast<LONG>(std::lround(cy + radius * std::sin(a)))};
  };
  // Each chord runs from step i to i + 1. The last one ends at step 16, a full turn and thus the
  // same point as step 0, which closes the ring.
  for (int i = 0; i < kSteps; ++i) {
    const POINT a = At(i, r);
    const POINT b = At(i + 1, r);
    CRenderEngine::DrawLine(hDC, RECT{a.x, a.y, b.x, b.y}, nLine, dwFrame);
  }
  if (m_bSelected) {
    // The dot: rows of a disc of radius 3 at 96 dpi.
    const int nDot = DpiScale(3);
    for (int dy = -nDot; dy <= nDot; ++dy) {
      // Half the width of a row follows from the circle's equation. For a radius of 3 the rows
      // from dy = -3 to 3 get 0, 2, 3, 3, 3, 2 and 0, each drawn as a line to both sides of the
      // centre.
      const LONG w = static_cast<LONG>(std::lround(std::sqrt(double(nDot * nDot - dy * dy))));
      const LONG y = static_cast<LONG>(std::lround(cy)) + dy;
      const LONG x = static_cast<LONG>(std::lround(cx));
      CRenderEngine::DrawLine(hDC, RECT{x - w, y, x + w, y}, 1, dwFrame);
    }
  }
}

void COptionUI::PaintText(HDC hDC) {
  if (!DrawsOwnMark()) {
    CButtonUI::PaintText(hDC);
    return;
  }
  if (m_sText.IsEmpty()) {
    return;
  }
  const RECT rcTextPad = GetTextPadding();
  // The text starts at the larger of its own padding and the indent for the mark, so a small
  // padding cannot bring it under the circle or box, while a larger one is respected.
  RECT rc{m_rcItem.left + std::max<LONG>(rcTextPad.left, TextIndent()),
          m_rcItem.top + rcTextPad.top, m_rcItem.right - rcTextPad.right,
          m_rcItem.bottom - rcTextPad.bottom};
  const DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  // The button's constructor sets DT_CENTER. Beside a mark the text has to begin at the indent, so
  // centre and right alignment are removed for this drawing only; m_uTextStyle stays as it is.
  const UINT uStyle = m_uTextStyle & ~static_cast<UINT>(DT_CENTER | DT_RIGHT);
  if (m_bShowHtml) {
    int nLinks = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, m_sText, color, nullptr, nullptr, nLinks,
                                uStyle, m_iFont);
  } else {
    CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, uStyle);
  }
}

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
  if (IsName(pstrName, _T("CheckBox"))) {
    return static_cast<CCheckBoxUI*>(this);
  }
  return COptionUI::GetInterface(pstrName);
}

void CCheckBoxUI::PaintStatusImage(HDC hDC) {
  // A 13-pixel box at 96 dpi, centred in the height, 2 pixels in from the left; scaled with the
  // window's dpi as the skin's own images would be.
  const int nBox = DpiScale(13);
  // For an item from 0 to 20 and a box of 13 this gives (20 - 13) / 2 = 3, so the box covers 3 to
  // 16. The fill comes before the frame, which would otherwise be painted over.
  const int top = (m_rcItem.top + m_rcItem.bottom - nBox) / 2;
  const LONG left = m_rcItem.left + DpiScale(2);
  const RECT rcBox{left, top, left + nBox, top + nBox};
  const DWORD dwFrame = IsEnabled() ? 0xFF606060u : 0xFFB0B0B0u;
  CRenderEngine::DrawColor(hDC, rcBox, 0xFFFFFFFFu);
  CRenderEngine::DrawRect(hDC, rcBox, DpiScale(1), dwFrame);
  if (m_bSelected) {
    // The tick: down to the lower third, then up to the top right.
    const POINT a{rcBox.left + DpiScale(3), rcBox.top + DpiScale(6)};
    const POINT b{rcBox.left + DpiScale(5), rcBox.top + DpiScale(9)};
    const POINT c{rcBox.left + DpiScale(10), rcBox.top + DpiScale(3)};
    CRenderEngine::DrawLine(hDC, RECT{a.x, a.y, b.x, b.y}, DpiScale(2), dwFrame);
    CRenderEngine::DrawLine(hDC, RECT{b.x, b.y, c.x, c.y}, DpiScale(2), dwFrame);
  }
}

// Replaces the option's description instead of adding to it: there is exactly one word in either
// state, and the group is not listed.
void CCheckBoxUI::DescribeState(std::vector<std::string>& vecParts) const {
  vecParts.emplace_back(m_bSelected ? "checked" : "unchecked");
}

// Edit -----------------------------------------------------------------------------------------

CEditUI::CEditUI() {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
}

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
  if (IsName(pstrName, _T("Edit"))) {
    return static_cast<CEditUI*>(this);
  }
  return CLabelUI::GetInterface(pstrName);
}

UINT CEditUI::GetControlFlags() const {
  if (!IsEnabled()) {
    return 0;
  }
  return UIFLAG_SETCURSOR | UIFLAG_TABSTOP | UIFLAG_WANTRETURN;
}

void CEditUI::SetText(LPCTSTR pstrText) {
  CLabelUI::SetText(pstrText);
  // The caret goes to the end with nothing selected. The old positions belong to the old text and
  // could lie beyond the end of a shorter new one.
  m_nSelStart = m_nSelEnd = m_sText.GetLength();
}

// A unit must pass both filters; an empty m_sValidChars filters nothing. With numbers only and
// "123" as valid characters, "7" passes the first test and fails the second.
bool CEditUI::Accepts(TCHAR ch) const {
  if (m_bNumberOnly && (ch < u'0' || ch > u'9')) {
    return false;
  }
  if (!m_sValidChars.IsEmpty() && m_sValidChars.Find(ch) < 0) {
    return false;
  }
  return true;
}

// Replaces the selection with the accepted units and returns their number. With "hello", 1 to 3
// selected and a limit of 4, typing "XY" first leaves "hlo", takes X, stops at Y and gives "hXlo"
// with the caret at 2. A result of 0 does not mean an unchanged text, as an empty input still
// deletes the selection.
int CEditUI::TypeText(LPCTSTR pstrText) {
  if (m_bReadOnly || !IsEnabled()) {
    return 0;
  }
  std::u16string text = m_sText.str();
  // The selection may have been made in either direction, so its ends are sorted here, and held
  // inside the text because erase throws for a start beyond the end.
  long s = std::clamp<long>(std::min(m_nSelStart, m_nSelEnd), 0, static_cast<long>(text.size()));
  long e = std::clamp<long>(std::max(m_nSelStart, m_nSelEnd), 0, static_cast<long>(text.size()));
  text.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
  std::u16string accepted;
  for (const char16_t* p = pstrText; p && *p; ++p) {
    if (!Accepts(*p)) {
      continue;
    }
    // A refused unit is skipped and the next one tried, but a full edit ends the loop. The
    // selection is already erased at this point, so its room counts as free. The limit is in
    // UTF-16 units, and 0 means none.
    if (m_uMaxChar > 0 && text.size() + accepted.size() >= m_uMaxChar) {
      break;
    }
    accepted += *p;
  }
  text.insert(static_cast<size_t>(s), accepted);
  // Compared with the stored text before that is replaced, so typing "a" over a selected "a" moves
  // the caret but sends no change notification.
  const bool bChanged = text != m_sText.str();
  m_sText = CDuiString(text);
  m_nSelStart = m_nSelEnd = s + static_cast<long>(accepted.size());
  Invalidate();
  if (bChanged && m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
  }
  return static_cast<int>(accepted.size());
}

namespace {

// The caret steps over a character, never into the middle of a surrogate pair.
bool IsPairAt(const std::u16string& text, long n) {
  return n > 0 && n < static_cast<long>(text.size()) &&
         text[static_cast<size_t>(n - 1)] >= 0xD800 && text[static_cast<size_t>(n - 1)] < 0xDC00 &&
         text[static_cast<size_t>(n)] >= 0xDC00 && text[static_cast<size_t>(n)] < 0xE000;
}

// For "a" followed by a surrogate pair the length is 3. From 3 the position 2 splits the pair, so
// the step goes to 1; from 1 it goes to 0, where it stays.
long StepBack(const std::u16string& text, long n) {
  return n <= 0 ? 0 : IsPairAt(text, n - 1) ? n - 2 : n - 1;
}

// The mirror of StepBack: if n + 1 would split a pair, the step is two units. In "a" plus a pair,
// 1 leads to 3, and the end of the text stays where it is.
long StepForward(const std::u16string& text, long n) {
  const long nLength = static_cast<long>(text.size());
  return n >= nLength ? nLength : IsPairAt(text, n + 1) ? n + 2 : n + 1;
}

}  // namespace

// Deletes the selection if there is one, otherwise the character before the caret, which may be
// two units long. At the start of the text with nothing selected it returns without a
// notification, because nothing changed.
void CEditUI::TypeBackspace() {
  if (m_bReadOnly || !IsEnabled()) {
    return;
  }
  std::u16string text = m_sText.str();
  long s = std::clamp<long>(std::min(m_nSelStart, m_nSelEnd), 0, static_cast<long>(text.size()));
  long e = std::clamp<long>(std::max(m_nSelStart, m_nSelEnd), 0, static_cast<long>(text.size()));
  if (s == e) {
    if (s == 0) {
      return;
    }
    s = StepBack(text, s);
  }
  text.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
  m_sText = CDuiString(text);
  m_nSelStart = m_nSelEnd = s;
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
  }
}

// A negative end stands for the end of the text, so (0, -1) selects everything. Both ends are held
// inside the text but not put in order; code that needs the lower or upper end takes the minimum
// or maximum itself.
void CEditUI::SetSel(long nStartChar, long nEndChar) {
  const long n = m_sText.GetLength();
  if (nEndChar < 0) {
    nEndChar = n;
  }
  m_nSelStart = std::clamp<long>(nStartChar, 0, n);
  m_nSelEnd = std::clamp<long>(nEndChar, 0, n);
}

// The program's own way to replace the selection: unlike TypeText it does not look at read-only,
// the character filters or the limit, and sends no change notification. Null deletes the
// selection. Both ends have to lie inside the text, since replace throws for a start beyond it.
void CEditUI::SetReplaceSel(LPCTSTR lpszReplace) {
  std::u16string text = m_sText.str();
  const long s = std::min(m_nSelStart, m_nSelEnd);
  const long e = std::max(m_nSelStart, m_nSelEnd);
  const std::u16string_view r =
      lpszReplace ? std::u16string_view(lpszReplace) : std::u16string_view();
  text.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), r);
  m_sText = CDuiString(text);
  m_nSelStart = m_nSelEnd = s + static_cast<long>(r.size());
  Invalidate();
}

void CEditUI::GetSel(long& nStartChar, long& nEndChar) const {
  nStartChar = m_nSelStart;
  nEndChar = m_nSelEnd;
}

void CEditUI::SetFocus() {
  CLabelUI::SetFocus();
}

void CEditUI::PaintStatusImage(HDC hDC) {
  PaintStatusImages(hDC, this, IsFocused());
}

void CEditUI::PaintText(HDC hDC) {
  // The prompt stands in only while the text is empty; as soon as there is text, or if no prompt
  // is set, the label's painting takes over.
  if (!m_sText.IsEmpty() || m_sPromptText.IsEmpty()) {
    CLabelUI::PaintText(hDC);
    return;
  }
  RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sPromptText, GetPromptColor(), m_iFont,
                          m_uTextStyle);
}

void CEditUI::DoEvent(TEventUI& event) {
  // Runs ahead of the switch because several cases return early, and the hot state should follow
  // the mouse whatever the event does next.
  TrackStatusHot(event, this);
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      if (m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_EDITSTART);
      }
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      if (m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_EDITEND);
      }
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled() && m_pManager) {
        m_pManager->SetFocus(this);
      }
      return;
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_RETURN && m_pManager) {
        m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
      }
      if (event.chKey == VK_BACK) {
        TypeBackspace();
        return;
      }
      if (event.chKey == VK_LEFT) {
        // With a selection the step counts from its near end and drops the selection: with 2 to 5
        // selected, left leads to 1 and right to 6, if no surrogate pair is in the way.
        m_nSelStart = m_nSelEnd = StepBack(m_sText.str(), std::min(m_nSelStart, m_nSelEnd));
        return;
      }
      if (event.chKey == VK_RIGHT) {
        m_nSelStart = m_nSelEnd = StepForward(m_sText.str(), std::max(m_nSelStart, m_nSelEnd));
        return;
      }
      if (event.chKey == VK_HOME) {
        m_nSelStart = m_nSelEnd = 0;
        return;
      }
      if (event.chKey == VK_END) {
        m_nSelStart = m_nSelEnd = m_sText.GetLength();
        return;
      }
      // Other keys end here and do not reach the label; their text, if they have any, comes
      // separately as UIEVENT_CHAR.
      return;
    case UIEVENT_CHAR: {
      const TCHAR s[2] = {event.chKey, 0};
      // Codes below 0x20 are control characters such as tab or backspace. They must not become
      // text; the keys that matter here are handled as key presses above.
      if (event.chKey >= 0x20) {
        TypeText(s);
      }
      return;
    }
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  // A status image is also kept as given, so GetAttribute reads it back.
  SetStatusImageAttribute(name, pstrValue);
  if (name == _T("readonly")) {
    SetReadOnly(ParseBool(pstrValue));
  } else if (name == _T("numberonly")) {
    SetNumberOnly(ParseBool(pstrValue));
  } else if (name == _T("password")) {
    SetPasswordMode(ParseBool(pstrValue));
  } else if (name == _T("maxchar")) {
    SetMaxChar(static_cast<UINT>(ParseInt(pstrValue)));
  } else if (name == _T("prompttext") || name == _T("prompt")) {
    SetPromptText(pstrValue);
  } else if (name == _T("promptcolor") || name == _T("prompttextcolor")) {
    SetPromptColor(ParseColor(pstrValue));
  } else if (name == _T("validchars")) {
    SetValidChars(pstrValue);
  } else {
    CLabelUI::SetAttribute(pstrName, pstrValue);
  }
}

void CEditUI::DescribeState(std::vector<std::string>& vecParts) const {
  // The prompt is listed only under the condition in which PaintText shows it, so the description
  // matches the screen.
  if (m_sText.IsEmpty() && !m_sPromptText.IsEmpty()) {
    vecParts.push_back("prompt=\"" + ToUtf8(m_sPromptText.str()) + "\"");
  }
  if (m_bPasswordMode) {
    vecParts.emplace_back("password");
  }
  if (m_bReadOnly) {
    vecParts.emplace_back("readonly");
  }
}

// Rich edit ------------------------------------------------------------------------------------

CRichEditUI::CRichEditUI() {
  m_uMaxChar = 0;
  m_uTextStyle = DT_LEFT | DT_TOP;
}

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (IsName(pstrName, _T("RichEdit"))) {
    return static_cast<CRichEditUI*>(this);
  }
  return CEditUI::GetInterface(pstrName);
}

UINT CRichEditUI::GetControlFlags() const {
  if (!IsEnabled()) {
    return 0;
  }
  return UIFLAG_SETCURSOR | UIFLAG_TABSTOP | UIFLAG_WANTRETURN;
}

// Hands back the former mask, so a caller can switch notifications off for a while and then
// restore what was set before.
DWORD CRichEditUI::SetEventMask(DWORD dwEventMask) {
  const DWORD old = static_cast<DWORD>(m_lEventMask);
  m_lEventMask = static_cast<LONG>(dwEventMask);
  return old;
}

// The edit's TypeText notifies only through a manager, so the pointer is taken away for the call
// when ENM_CHANGE is off. It has to be back before UpdateScroll, which needs the manager's fonts
// to measure the lines. The old text is saved beforehand so the colours can be matched to the new
// one.
int CRichEditUI::TypeText(LPCTSTR pstrText) {
  // The change notification is the event mask's business.
  CPaintManagerUI* pm = m_pManager;
  if (!(m_lEventMask & ENM_CHANGE)) {
    m_pManager = nullptr;
  }
  const std::u16string strOld = m_sText.str();
  const int n = CEditUI::TypeText(pstrText);
  m_pManager = pm;
  KeepBkColors(strOld);
  // Typed text, as the automation sets it, may need the bar at once.
  UpdateScroll();
  return n;
}

// Mutes the notification in the same way as TypeText. The scroll range is not touched here; for a
// key press, DoEvent follows up with ScrollToCaret, which updates it.
void CRichEditUI::TypeBackspace() {
  CPaintManagerUI* pm = m_pManager;
  if (!(m_lEventMask & ENM_CHANGE)) {
    m_pManager = nullptr;
  }
  const std::u16string strOld = m_sText.str();
  CEditUI::TypeBackspace();
  m_pManager = pm;
  KeepBkColors(strOld);
}

void CRichEditUI::ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo) {
  (void)bCanUndo;
  SetReplaceSel(lpszNewText);
}

void CRichEditUI::SetReplaceSel(LPCTSTR lpszReplace) {
  const std::u16string strOld = m_sText.str();
  CEditUI::SetReplaceSel(lpszReplace);
  KeepBkColors(strOld);
  UpdateScroll();
}

void CRichEditUI::SetText(LPCTSTR pstrText) {
  // The whole text is replaced, so no colour is carried over, not even where old and new text
  // agree.
  m_vecBkColors.clear();
  CEditUI::SetText(pstrText);
  UpdateScroll();
}

// The units the change left at both ends keep their colours; new units have none.
void CRichEditUI::KeepBkColors(const std::u16string& strOld) {
  // An empty list means that no unit has a colour, which spares the comparison for ordinary text.
  // Otherwise the list holds one entry for each unit of the text.
  if (m_vecBkColors.empty()) {
    return;
  }
  const std::u16string& strNew = m_sText.str();
  const size_t nMin = std::min(strOld.size(), strNew.size());
  size_t nHead = 0;
  while (nHead < nMin && strOld[nHead] == strNew[nHead]) {
    ++nHead;
  }
  size_t nTail = 0;
  // The tail may only use what the head left over. From "aa" to "aaa" the head takes 2, so the
  // tail gets 0 and one entry is inserted; if the tail counted the same units again, the unsigned
  // subtraction below would wrap around.
  while (nTail < nMin - nHead &&
         strOld[strOld.size() - 1 - nTail] == strNew[strNew.size() - 1 - nTail]) {
    ++nTail;
  }
  m_vecBkColors.resize(strOld.size(), kNoBkColor);
  // From "abcd" to "abXYd" the head is 2 and the tail 1: the entry of "c" goes and two uncoloured
  // ones take its place, so "d" keeps its colour and the list again has the length of the text.
  m_vecBkColors.erase(m_vecBkColors.begin() + static_cast<std::ptrdiff_t>(nHead),
                      m_vecBkColors.end() - static_cast<std::ptrdiff_t>(nTail));
  m_vecBkColors.insert(m_vecBkColors.begin() + static_cast<std::ptrdiff_t>(nHead),
                       strNew.size() - nHead - nTail, kNoBkColor);
}

// Of the character format only the background colour is applied; a format without it, or an empty
// selection, is accepted and changes nothing. CFE_AUTOBACKCOLOR removes the colour from the
// selected units.
bool CRichEditUI::SetSelectionCharFormat(CHARFORMAT2& cf) {
  if (!(cf.dwMask & CFM_BACKCOLOR)) {
    return true;
  }
  const long n = m_sText.GetLength();
  const long s = std::clamp<long>(std::min(m_nSelStart, m_nSelEnd), 0, n);
  const long e = std::clamp<long>(std::max(m_nSelStart, m_nSelEnd), 0, n);
  if (s == e) {
    return true;
  }
  m_vecBkColors.resize(static_cast<size_t>(n), kNoBkColor);
  const DWORD cr = (cf.dwEffects & CFE_AUTOBACKCOLOR) ? kNoBkColor : (cf.crBackColor & 0xFFFFFF);
  std::fill(m_vecBkColors.begin() + s, m_vecBkColors.begin() + e, cr);
  Invalidate();
  return true;
}

DWORD CRichEditUI::GetBkColorAt(long i) const {
  return i >= 0 && static_cast<size_t>(i) < m_vecBkColors.size() ? m_vecBkColors[i] : kNoBkColor;
}

// Joins neighbouring units of one colour into half-open runs. If units 2, 3 and 4 share a colour
// the result is one run from 2 to 5; an uncoloured unit or another colour ends the run. The runs
// come out in text order and do not overlap.
std::vector<CRichEditUI::TBkColorRun> CRichEditUI::GetBkColorRuns() const {
  std::vector<TBkColorRun> vec;
  for (size_t i = 0; i < m_vecBkColors.size(); ++i) {
    const DWORD cr = m_vecBkColors[i];
    if (cr == kNoBkColor) {
      continue;
    }
    if (!vec.empty() && vec.back().nEnd == static_cast<long>(i) && vec.back().crBack == cr) {
      ++vec.back().nEnd;
    } else {
      vec.push_back(TBkColorRun{static_cast<long>(i), static_cast<long>(i) + 1, cr});
    }
  }
  return vec;
}

void CRichEditUI::DescribeState(std::vector<std::string>& vecParts) const {
  CEditUI::DescribeState(vecParts);
  for (const TBkColorRun& run : GetBkColorRuns()) {
    char buf[64];
    // The brackets show that the end is not included. The value is printed as stored, and a
    // COLORREF has red in its low byte, so pure red reads 0000FF.
    std::snprintf(buf, sizeof buf, "bk[%ld,%ld)=%06X", run.nStart, run.nEnd,
                  static_cast<unsigned>(run.crBack));
    vecParts.emplace_back(buf);
  }
}

POINT CRichEditUI::GetCaretPos() const {
  const TFontInfo font = m_pManager
                             ? (m_pManager->GetFontInfo(m_iFont) ? *m_pManager->GetFontInfo(m_iFont)
                                                                 : m_pManager->GetDefaultFontInfo())
                             : TFontInfo{};
  const RECT rcText = GetTextRect();
  const std::u16string_view text(m_sText.str());
  const long n = std::clamp<long>(m_nSelEnd, 0, static_cast<long>(text.size()));
  // The caret can stand behind the last unit, so n may equal the length of the text and CaretStops
  // has to supply one stop more than there are units.
  const int x = rcText.left + CRenderEngine::CaretStops(font, text)[static_cast<size_t>(n)];
  return POINT{x, rcText.top};
}

// A font index the manager does not know falls back to its default font, and without a manager a
// default TFontInfo is used. Measuring and painting of the lines choose the font by the same rule,
// which keeps line height and wrapping in step.
int CRichEditUI::LineHeight() const {
  TFontInfo font;
  if (m_pManager) {
    const TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
    font = f ? *f : m_pManager->GetDefaultFontInfo();
  }
  return CRenderEngine::LineHeight(font);
}

// Enabling twice keeps the existing bar and its position. The bar has no parent, so the rich edit
// owns it and has to place it in UpdateScroll and paint it in DoPaint itself.
void CRichEditUI::EnableScrollBar(bool bEnableVertical) {
  if (bEnableVertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = std::make_unique<CScrollBarUI>();
    m_pVerticalScrollBar->SetManager(m_pManager, nullptr, false);
  } else if (!bEnableVertical) {
    m_pVerticalScrollBar.reset();
  }
  UpdateScroll();
  Invalidate();
}

void CRichEditUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  UpdateScroll();
  Invalidate();
}

RECT CRichEditUI::ViewRect() const {
  const RECT rcInset = GetInset();
  RECT rc{m_rcItem.left + rcInset.left, m_rcItem.top + rcInset.top, m_rcItem.right - rcInset.right,
          m_rcItem.bottom - rcInset.bottom};
  // Insets larger than the control would turn the rectangle inside out; it collapses to zero width
  // or height instead.
  rc.right = std::max(rc.left, rc.right);
  rc.bottom = std::max(rc.top, rc.bottom);
  return rc;
}

RECT CRichEditUI::GetTextRect() const {
  const RECT rcView = ViewRect();
  const RECT rcPad = GetTextPadding();
  RECT rc{rcView.left + rcPad.left, rcView.top + rcPad.top, rcView.right - rcPad.right,
          rcView.bottom - rcPad.bottom};
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    // Bar and right padding share the same room rather than adding up. With the view ending at
    // 200, a padding of 5 and a bar of 16, the text ends at min(195, 184) = 184.
    rc.right =
        std::max(rc.left, std::min(rc.right, rcView.right - m_pVerticalScrollBar->GetThickness()));
  }
  return rc;
}

// Gives the first unit of each wrapped line, in ascending order, which the binary searches for the
// caret's line rely on. The wrapping uses GetTextRect, so the result depends on whether the bar is
// visible at the moment; a single-line edit has just the start 0.
std::vector<long> CRichEditUI::GetLineStarts() const {
  std::vector<long> v;
  if (!m_bMultiLine) {
    v.push_back(0);
    return v;
  }
  TFontInfo font;
  if (m_pManager) {
    const TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
    font = f ? *f : m_pManager->GetDefaultFontInfo();
  }
  const RECT rc = GetTextRect();
  for (const auto& l :
       CRenderEngine::WrapLines(font, m_sText, std::max<int>(1, rc.right - rc.left))) {
    v.push_back(static_cast<long>(l.nStart));
  }
  return v;
}

int CRichEditUI::GetScrollPos() const {
  return m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0;
}

void CRichEditUI::SetScrollPos(int nPos) {
  if (m_pVerticalScrollBar && nPos != m_pVerticalScrollBar->GetScrollPos()) {
    m_pVerticalScrollBar->SetScrollPos(nPos);
    Invalidate();
  }
}

// Works out the scroll range and places the bar. With a line height of 20, a view of 100 and 6
// lines, 120 does not fit; if the text wraps to 7 lines beside the bar, the range is 140 - 100 =
// 40. It has to run after changes to text, size or inset.
void CRichEditUI::UpdateScroll() {
  CScrollBarUI* bar = m_pVerticalScrollBar.get();
  if (!bar) {
    return;
  }
  if (!m_bMultiLine || m_rcItem.bottom <= m_rcItem.top) {
    bar->SetScrollRange(0);
    return;
  }
  // The bar takes room from the text only while the text is taller than the edit: measured
  // without it first, then, when it is needed, again beside it.
  const int lh = LineHeight();
  // Read before the range drops to 0 for the first measuring, and put back once the final range is
  // known, so that typing does not throw the view back to the top.
  const int nPos = bar->GetScrollPos();
  const RECT rcView = ViewRect();
  const RECT rcPad = GetTextPadding();
  const int nView = static_cast<int>(rcView.bottom - rcView.top - rcPad.top - rcPad.bottom);
  bar->SetScrollRange(0);
  int nNeeded = static_cast<int>(GetLineStarts().size()) * lh;
  if (nNeeded > nView) {
    // A provisional range that only makes the bar take its room, so that the next GetLineStarts
    // wraps at the narrower width. The final range is at least 1, which keeps the bar in place
    // even if the second measuring would fit.
    bar->SetScrollRange(1);
    nNeeded = static_cast<int>(GetLineStarts().size()) * lh;
    bar->SetScrollRange(std::max(1, nNeeded - nView));
    bar->SetScrollPos(nPos);
  }
  if (bar->IsVisible()) {
    const int n = bar->GetThickness();
    bar->SetPos(RECT{rcView.right - n, rcView.top, rcView.right, rcView.bottom}, false);
  }
}

void CRichEditUI::ScrollToCaret() {
  if (!m_pVerticalScrollBar || !m_bMultiLine) {
    return;
  }
  UpdateScroll();
  const std::vector<long> starts = GetLineStarts();
  const auto it = std::upper_bound(starts.begin(), starts.end(), m_nSelEnd);
  const int nLine = static_cast<int>(std::max<std::ptrdiff_t>(0, it - starts.begin() - 1));
  const int lh = LineHeight();
  const RECT rc = GetTextRect();
  const int nView = static_cast<int>(rc.bottom - rc.top);
  const int nTop = nLine * lh;
  int nPos = GetScrollPos();
  if (nTop < nPos) {
    nPos = nTop;
  } else if (nTop + lh > nPos + nView) {
    nPos = nTop + lh - nView;
  }
  SetScrollPos(nPos);
}

// Keeps the column, counted in units and not in pixels, and shortens it where the target line is
// shorter. With starts 0, 10 and 13, a caret at 8 moved down one line would reach 18 and is held
// at 12. Moves past the first or last line stop there. There must be at least one line start.
void CRichEditUI::MoveCaretByLines(int nLines) {
  const std::vector<long> starts = GetLineStarts();
  const auto it = std::upper_bound(starts.begin(), starts.end(), m_nSelEnd);
  const long nLine = static_cast<long>(std::max<std::ptrdiff_t>(0, it - starts.begin() - 1));
  const long nTarget = std::clamp<long>(nLine + nLines, 0, static_cast<long>(starts.size()) - 1);
  const long nColumn = m_nSelEnd - starts[static_cast<size_t>(nLine)];
  // One less than the next line's start, so that the caret stays on the target line; the last line
  // has no successor and ends with the text.
  const long nEnd = static_cast<size_t>(nTarget) + 1 < starts.size()
                        ? starts[static_cast<size_t>(nTarget) + 1] - 1
                        : m_sText.GetLength();
  const long nStart = starts[static_cast<size_t>(nTarget)];
  m_nSelStart = m_nSelEnd = std::clamp<long>(nStart + nColumn, nStart, std::max(nStart, nEnd));
}

void CRichEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CEditUI::SetPos(rc, bNeedInvalidate);
  if (m_pVerticalScrollBar) {
    // The bar may have been created while the edit had no manager yet, so the current one is
    // handed on before measuring.
    m_pVerticalScrollBar->SetManager(m_pManager, nullptr, false);
    UpdateScroll();
  }
}

void CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CEditUI::DoPaint(hDC, rcPaint);
  // Painted after the edit's own content, so the bar lies on top of it.
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
  }
}

void CRichEditUI::PaintText(HDC hDC) {
  if (!m_bMultiLine || m_sText.IsEmpty()) {
    CEditUI::PaintText(hDC);
    return;
  }
  // Each line that reaches into the text rectangle, from the scroll position down; a line
  // partly inside shows its part.
  const RECT rc = GetTextRect();
  // Lines at the upper and lower edge are drawn at full height, so the clip has to stay in force
  // for the whole loop to cut off what lies outside the text rectangle.
  const detail::CPaintClip clip(hDC, rc);
  const int lh = LineHeight();
  const DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  const std::vector<long> starts = GetLineStarts();
  TFontInfo font;
  if (m_pManager) {
    const TFontInfo* f = m_pManager->GetFontInfo(m_iFont);
    font = f ? *f : m_pManager->GetDefaultFontInfo();
  }
  const auto lines = CRenderEngine::WrapLines(font, m_sText, std::max<int>(1, rc.right - rc.left));
  const UINT uAlign = m_uTextStyle & (DT_CENTER | DT_RIGHT);
  int y = static_cast<int>(rc.top) - GetScrollPos();
  for (const auto& l : lines) {
    if (y + lh > rc.top && y < rc.bottom && l.nEnd > l.nStart) {
      RECT rcLine{rc.left, y, rc.right, y + lh};
      const CDuiString line(std::u16string_view(m_sText.str()).substr(l.nStart, l.nEnd - l.nStart));
      CRenderEngine::DrawText(hDC, m_pManager, rcLine, line, color, m_iFont,
                              DT_SINGLELINE | DT_VCENTER | uAlign);
    }
    y += lh;
  }
}

// The size the text would need, cut to the given limits, so a caller never gets more than it
// offered. Without a manager or with an empty limit there is nothing to measure with, and the size
// is zero.
SIZE CRichEditUI::GetNaturalSize(LONG width, LONG height) const {
  if (!m_pManager || width <= 0 || height <= 0) {
    return SIZE{0, 0};
  }
  const UINT uStyle =
      m_bMultiLine ? static_cast<UINT>(DT_WORDBREAK) : static_cast<UINT>(DT_SINGLELINE);
  SIZE sz = CRenderEngine::NewGetTextSize(m_pManager->GetPaintDC(), m_pManager,
                                          RECT{0, 0, width, height}, m_sText, m_iFont, uStyle);
  sz.cx = std::min<LONG>(sz.cx, width);
  sz.cy = std::min<LONG>(sz.cy, height);
  return sz;
}

void CRichEditUI::DoEvent(TEventUI& event) {
  // Handled before the base, whose DoEvent would report the key and never break the line. The line
  // break goes through TypeText, so read-only, filters and the limit apply to it as to other text.
  if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN) {
    if (m_bWantReturn) {
      TypeText(u"\n");
      ScrollToCaret();
    } else if (m_pManager) {
      m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
    }
    return;
  }
  if (m_bMultiLine && m_pVerticalScrollBar) {
    const int lh = LineHeight();
    const RECT rc = GetTextRect();
    // A page is the number of whole lines that fit: 110 / 20 gives 5. The inner maximum prevents a
    // division by zero, the outer one makes a page key move at least one line in a very low edit.
    const int nPage = std::max(1, static_cast<int>(rc.bottom - rc.top) / std::max(1, lh));
    if (event.Type == UIEVENT_SCROLLWHEEL) {
      // Three lines a notch, as the system's wheel setting has it.
      const int nStep = 3 * lh;
      // A low word of 0 means the wheel turned up, towards smaller positions.
      SetScrollPos(GetScrollPos() + (LOWORD(event.wParam) == 0 ? -nStep : nStep));
      return;
    }
    if (event.Type == UIEVENT_KEYDOWN && (event.chKey == VK_UP || event.chKey == VK_DOWN ||
                                          event.chKey == VK_PRIOR || event.chKey == VK_NEXT)) {
      const int n = event.chKey == VK_UP      ? -1
                    : event.chKey == VK_DOWN  ? 1
                    : event.chKey == VK_PRIOR ? -nPage
                                              : nPage;
      // These keys move the caret and the view follows it, while the wheel above moves only the
      // view and leaves the caret where it is.
      MoveCaretByLines(n);
      ScrollToCaret();
      return;
    }
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) {
    // The rich edit draws itself: no native edit window comes and goes.
    m_bFocused = event.Type == UIEVENT_SETFOCUS;
    return;
  }
  CEditUI::DoEvent(event);
  // The base has by now moved the caret or changed the text, so the view can follow. This is also
  // where the scroll range catches up after a backspace.
  if (event.Type == UIEVENT_KEYDOWN || event.Type == UIEVENT_CHAR) {
    ScrollToCaret();
  }
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  if (name == _T("wantreturn")) {
    SetWantReturn(ParseBool(pstrValue));
  } else if (name == _T("multiline")) {
    SetMultiLine(ParseBool(pstrValue));
  } else if (name == _T("vscrollbar")) {
    EnableScrollBar(ParseBool(pstrValue));
  } else if (name == _T("inset")) {
    RECT rc{0, 0, 0, 0};
    // A value that cannot be parsed leaves the current inset alone rather than setting it to zero.
    if (ParseRect(pstrValue, rc)) {
      SetInset(rc);
    }
  } else if (name == _T("limittext") || name == _T("maxchar")) {
    // "maxchar" is taken here under both of its names, so the edit's own branch for it is not
    // reached from a rich edit.
    SetLimitText(ParseInt(pstrValue));
  } else if (name == _T("eventmask")) {
    SetEventMask(static_cast<DWORD>(ParseInt(pstrValue)));
  } else {
    CEditUI::SetAttribute(pstrName, pstrValue);
  }
}

}  // namespace DuiLib
