// The control base class, attribute parsing, image descriptions and accessibility.

#include <dui/Container.h>
#include <dui/Controls.h>
#include <dui/PaintManager.h>
#include <dui/Render.h>
#include <win/gdi.h>
#include <win/prefix.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace DuiLib {

namespace {

// Only these four characters count as blank to the parsers below; other Unicode spaces are treated
// as text.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Reads a signed decimal at p, advancing it; false when there is none.
bool ReadInt(const char16_t*& p, long& v) {
  while (*p && IsBlank(*p)) {
    ++p;
  }
  bool neg = false;
  if (*p == u'-' || *p == u'+') {
    neg = *p == u'-';
    ++p;
  }
  // A failure leaves v untouched, but p may already have moved past blanks and a sign, so a caller
  // must give up rather than go on reading from p.
  if (*p < u'0' || *p > u'9') {
    return false;
  }
  long r = 0;
  while (*p >= u'0' && *p <= u'9') {
    r = r * 10 + (*p - u'0');
    if (r > 1000000000L) {
      return false;
    }
    ++p;
  }
  v = neg ? -r : r;
  return true;
}

}  // namespace

// Reads four numbers as left, top, right and bottom, so "1,2,3,4" gives right 3 and bottom 4. The
// numbers gather in v and reach rc only once all four have been read, so a failed parse leaves the
// caller's rectangle as it was. Text after the fourth number is ignored.
bool ParseRect(LPCTSTR pstrValue, RECT& rc) {
  if (!pstrValue) {
    return false;
  }
  const char16_t* p = pstrValue;
  long v[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (!ReadInt(p, v[i])) {
      return false;
    }
    // one separator character after each number (the last may end the text)
    while (*p && IsBlank(*p)) {
      ++p;
    }
    // Any single non-blank character serves as the separator. Blanks around it are accepted
    // because they are skipped here and again at the start of ReadInt.
    if (*p) {
      ++p;
    } else if (i < 3) {
      return false;
    }
  }
  rc = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
            static_cast<LONG>(v[3])};
  return true;
}

// Works like ParseRect for two numbers: "8,4" gives cx 8 and cy 4, while "8" alone fails and
// leaves sz unchanged.
bool ParseSize(LPCTSTR pstrValue, SIZE& sz) {
  if (!pstrValue) {
    return false;
  }
  const char16_t* p = pstrValue;
  long cx = 0;
  long cy = 0;
  if (!ReadInt(p, cx)) {
    return false;
  }
  while (*p && IsBlank(*p)) {
    ++p;
  }
  if (!*p) {
    return false;
  }
  ++p;
  if (!ReadInt(p, cy)) {
    return false;
  }
  sz = SIZE{static_cast<LONG>(cx), static_cast<LONG>(cy)};
  return true;
}

// Reads up to eight hex digits after an optional "#" or "0x" and stops at the first character that
// is not one. "#FF8000" has six digits and becomes 0xFFFF8000, while "80FF8000" has eight and
// keeps its own top byte of 0x80. Null, or text without a leading hex digit, gives 0.
DWORD ParseColor(LPCTSTR pstrValue) {
  if (!pstrValue) {
    return 0;
  }
  const char16_t* p = pstrValue;
  while (*p && (IsBlank(*p) || *p == u'#')) {
    ++p;
  }
  // p[1] is read only when p[0] is a zero digit, so at worst it is the terminator.
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    p += 2;
  }
  DWORD v = 0;
  int n = 0;
  // Each digit adds four bits, so the limit of eight keeps a DWORD from losing its first digits.
  for (; *p && n < 8; ++p, ++n) {
    const char16_t c = *p;
    int d;
    if (c >= u'0' && c <= u'9') {
      d = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      d = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      d = c - u'A' + 10;
    } else {
      break;
    }
    v = (v << 4) | static_cast<DWORD>(d);
  }
  // Six digits are RGB: fully opaque.
  if (n == 6) {
    v |= 0xFF000000u;
  }
  return v;
}

// Only the word "true", in any letter case, counts as true; "1" and "yes" are false.
bool ParseBool(LPCTSTR pstrValue) {
  return CDuiString(pstrValue).CompareNoCase(_T("true")) == 0;
}

// Unreadable text gives 0, the same result as a real zero. Trailing text is ignored, so "12px"
// gives 12.
int ParseInt(LPCTSTR pstrValue) {
  if (!pstrValue) {
    return 0;
  }
  const char16_t* p = pstrValue;
  long v = 0;
  return ReadInt(p, v) ? static_cast<int>(v) : 0;
}

// Cuts an image name at its first "?" or "|" and reads the modifiers that follow.
// "btn.png?hot.16|x0.75" gives the base "btn.png", the modifier "?hot.16|x0.75", the state "hot",
// the state size 16 and the scale 0.75. When a kind of modifier is repeated, the later one wins.
// Returns false, with the whole name as base, when there is no marker or the name starts with one.
bool TDrawInfo::SplitModifiers(const CDuiString& sName,
                               CDuiString& sBase,
                               CDuiString& sModifier,
                               CDuiString& sState,
                               int& nStateSize,
                               double& fScale) {
  const std::u16string& s = sName.str();
  const size_t at = s.find_first_of(u"?|");
  // These are reset before the early return so that a name without modifiers cannot keep the state
  // or scale of an earlier one.
  sState = CDuiString();
  nStateSize = 0;
  fScale = 1.0;
  if (at == std::u16string::npos || at == 0) {
    sBase = sName;
    sModifier = CDuiString();
    return false;
  }
  sBase = CDuiString(s.substr(0, at));
  sModifier = CDuiString(s.substr(at));
  size_t i = at;
  while (i < s.size()) {
    const char16_t c = s[i++];
    // With no further marker the search gives npos, which min turns into the end of the string. A
    // marker at the very end makes i equal to s.size(), which substr accepts, so part is simply
    // empty.
    const size_t end = std::min(s.find_first_of(u"?|", i), s.size());
    const std::u16string part = s.substr(i, end - i);
    if (c == u'?') {
      // "state" or "state.size"
      const size_t dot = part.find(u'.');
      sState = CDuiString(part.substr(0, dot));
      if (dot != std::u16string::npos) {
        nStateSize = std::max(0, ParseInt(CDuiString(part.substr(dot + 1))));
      }
    } else if (part.size() > 1 && (part[0] == u'x' || part[0] == u'X')) {
      // "|x0.75": a scale; anything unreadable or not above 0 leaves the size as it is.
      const std::string n(part.begin() + 1, part.end());
      char* pEnd = nullptr;
      const double f = std::strtod(n.c_str(), &pEnd);
      // The number must fill the rest of the part: "|x1.5a" stops at the "a" and the scale stays
      // 1.0.
      if (pEnd && *pEnd == '\0' && f > 0 && f < 100) {
        fScale = f;
      }
    }
    i = end;
  }
  return true;
}

// Accepts either a bare image name or a list of key='value' pairs. The list is built in a separate
// object and copied over at the end, so a malformed one returns false and changes nothing.
bool TDrawInfo::Parse(LPCTSTR pstrImage) {
  const CDuiString s(pstrImage);
  // Without an equals sign the text is a plain name, which always succeeds. Only the fields named
  // here are written; the rectangles, mask and fade keep what they held, which is why callers
  // parse into a fresh object.
  if (s.Find(u'=') < 0) {
    sDrawString = s;
    sFile = s;
    SplitModifiers(s, sImageName, sModifier, sState, nStateSize, fScale);
    return true;
  }
  TDrawInfo out;
  out.sDrawString = s;
  const char16_t* p = s.GetData();
  while (*p) {
    while (*p && IsBlank(*p)) {
      ++p;
    }
    if (!*p) {
      break;
    }
    std::u16string key;
    while (*p && *p != u'=' && !IsBlank(*p)) {
      key += *p++;
    }
    while (*p && IsBlank(*p)) {
      ++p;
    }
    if (*p != u'=') {
      return false;
    }
    ++p;
    while (*p && IsBlank(*p)) {
      ++p;
    }
    if (*p != u'\'' && *p != u'"') {
      return false;
    }
    // The value runs to the same kind of quote that opened it, so the other kind may appear
    // inside. There is no escape character here, unlike in ApplyAttributeList.
    const char16_t quote = *p++;
    std::u16string value;
    while (*p && *p != quote) {
      value += *p++;
    }
    if (*p != quote) {
      return false;
    }
    ++p;
    const CDuiString v(value);
    if (key == u"file") {
      out.sFile = v;
    } else if (key == u"res") {
      out.sRes = v;
    } else if (key == u"restype") {
      out.sResType = v;
    } else if (key == u"dest") {
      // A bad rectangle rejects the whole description instead of falling back to a default.
      if (!ParseRect(v, out.rcDest)) {
        return false;
      }
    } else if (key == u"source") {
      if (!ParseRect(v, out.rcSource)) {
        return false;
      }
    } else if (key == u"corner") {
      if (!ParseRect(v, out.rcCorner)) {
        return false;
      }
    } else if (key == u"mask") {
      out.dwMask = ParseColor(v);
    } else if (key == u"fade") {
      // Clamped before the narrowing cast: 300 becomes 255, where the cast alone would give 44.
      out.uFade = static_cast<BYTE>(std::clamp(ParseInt(v), 0, 255));
    } else if (key == u"hole") {
      out.bHole = ParseBool(v);
    } else if (key == u"xtiled") {
      out.bTiledX = ParseBool(v);
    } else if (key == u"ytiled") {
      out.bTiledY = ParseBool(v);
    } else {
      // Unknown keys are kept as text and do not make the parse fail.
      out.mapOther[key] = value;
    }
  }
  // A resource name takes precedence over a file name when both are given.
  SplitModifiers(!out.sRes.IsEmpty() ? out.sRes : out.sFile, out.sImageName, out.sModifier,
                 out.sState, out.nStateSize, out.fScale);
  *this = out;
  return true;
}

// Tries three sources in turn: the display name set on this object, the answer to a query
// notification, and the owner's text. The prefix and suffix are added whichever one supplied the
// name, even when all three are empty.
CDuiString CAccProxyObject::GetName() const {
  CDuiString name = m_sDisplayName;
  if (name.IsEmpty() && m_pOwner) {
    if (CPaintManagerUI* pm = m_pOwner->GetManager()) {
      CDuiString answer;
      // The listener writes its reply through the pointer in LPARAM. That string is a local read
      // on the next line, so the reply has to be written before SendNotify returns.
      pm->SendNotify(m_pOwner, DUI_MSGTYPE_QUERYACCNAME, 0, reinterpret_cast<LPARAM>(&answer));
      name = answer;
    }
  }
  if (name.IsEmpty() && m_pOwner) {
    name = m_pOwner->GetText();
  }
  return m_sPrefix + name + m_sSuffix;
}

// Built from the owner's flags at each call, so there is no stored state to keep in step. Without
// an owner the result is 0.
DWORD CAccProxyObject::GetState() const {
  DWORD dw = 0;
  if (m_pOwner) {
    if (!m_pOwner->IsVisible()) {
      dw |= STATE_SYSTEM_INVISIBLE;
    }
    if (!m_pOwner->IsEnabled()) {
      dw |= STATE_SYSTEM_UNAVAILABLE;
    }
    if (m_pOwner->IsFocused()) {
      dw |= STATE_SYSTEM_FOCUSED;
    }
  }
  return dw;
}

namespace {
struct CAccLog {
  std::mutex lock;
  std::vector<TAccEvent> events;
};
CAccLog& AccLog() {
  // Created on first use, which the language makes thread-safe, and never deleted, so controls
  // destroyed late in shutdown can still log without touching a dead mutex.
  static CAccLog* p = new CAccLog;
  return *p;
}
}  // namespace

void CAccessibility::Announce(LPCTSTR pstrText, DWORD dwFlags) {
  std::lock_guard<std::mutex> lk(AccLog().lock);
  AccLog().events.push_back(TAccEvent{_T("announce"), pstrText, dwFlags, nullptr});
}

namespace {
// What assistive technology reads for a control: a list row's proxy when it has one.
CAccProxyObject* AccObjectOf(CControlUI* pControl) {
  // GetInterface returns a void pointer, and a cast from that cannot adjust for multiple
  // inheritance. An implementation must therefore return the IAccListItemContainerImpl pointer
  // itself, not its own this pointer.
  auto* pRow =
      static_cast<IAccListItemContainerImpl*>(pControl->GetInterface(_T("AccListItemContainer")));
  CAccProxyObject* p = pRow ? pRow->GetAccListItemProxy() : nullptr;
  return p ? p : pControl->GetAccObject();
}
}  // namespace

// Logs which control has the focus, with its name and state at that moment. A null control is
// logged too, with empty text and no state.
void CAccessibility::NotifyFocus(CControlUI* pControl) {
  TAccEvent e{_T("focus"), CDuiString(), 0, pControl};
  if (pControl) {
    const CAccProxyObject* p = AccObjectOf(pControl);
    e.sText = p->GetName();
    e.dwState = p->GetState();
  }
  // Taken only after the name has been read. GetName can run listeners, and one that logged an
  // event while this non-recursive mutex was held would deadlock.
  std::lock_guard<std::mutex> lk(AccLog().lock);
  AccLog().events.push_back(e);
}

// Same path as NotifyFocus, but the third field carries the event number; Announce puts its flags
// there.
void CAccessibility::NotifyEvent(CControlUI* pControl, DWORD dwEvent) {
  TAccEvent e{_T("event"), CDuiString(), dwEvent, pControl};
  if (pControl) {
    const CAccProxyObject* p = AccObjectOf(pControl);
    e.sText = p->GetName();
    e.dwState = p->GetState();
  }
  std::lock_guard<std::mutex> lk(AccLog().lock);
  AccLog().events.push_back(e);
}

void CAccProxyObject::NotifyAccNameChanged() {
  CAccessibility::NotifyEvent(m_pOwner, EVENT_OBJECT_NAMECHANGE);
}

void CAccProxyObject::NotifyAccStateChanged() {
  CAccessibility::NotifyEvent(m_pOwner, EVENT_OBJECT_STATECHANGE);
}

namespace {
// -1: follow the prefix setting; 0 or 1: a test's choice.
std::atomic<int> g_nAccSupportForTesting{-1};
}  // namespace

bool CAccessibility::IsSupported() {
  // Loaded once, so the test and the result use the same value even if another thread changes the
  // override in between.
  const int n = g_nAccSupportForTesting.load();
  return n < 0 ? jvxwin::SettingBool("accessibility", true) : n != 0;
}

void CAccessibility::SetSupportedForTesting(bool bOn) {
  g_nAccSupportForTesting = bOn ? 1 : 0;
}

void CAccessibility::ResetSupportedForTesting() {
  g_nAccSupportForTesting = -1;
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on logging.
std::vector<TAccEvent> CAccessibility::GetEvents() {
  std::lock_guard<std::mutex> lk(AccLog().lock);
  return AccLog().events;
}

void CAccessibility::ClearEvents() {
  std::lock_guard<std::mutex> lk(AccLog().lock);
  AccLog().events.clear();
}

CControlUI::CControlUI() = default;

// The destroy handlers run first, while the manager still knows the control. Derived parts are
// already gone by now, so virtual calls made from here reach the versions in this class.
CControlUI::~CControlUI() {
  OnDestroy(this);
  if (m_pManager) {
    m_pManager->OnControlDestroyed(this);
  }
}

// Answers only to "Control" and gives null for other names, so callers must test the result before
// using it.
LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  if (CDuiString(pstrName) == _T("Control")) {
    return this;
  }
  return nullptr;
}

bool CControlUI::Activate() {
  return IsVisible() && IsEnabled();
}

// Attaches the control to a manager and a parent, or detaches it when the manager is null. A
// previous, different manager is told first that the control is gone, so that it can drop what it
// holds about it.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  if (m_pManager && m_pManager != pManager) {
    m_pManager->OnControlDestroyed(this);
  }
  m_pManager = pManager;
  m_pParent = pParent;
  if (pManager) {
    pManager->RegisterName(this);
  }
  // Runs last so that DoInit and the init handlers already find the manager, the parent and the
  // registered name in place.
  if (bInit) {
    Init();
  }
}

void CControlUI::SetText(LPCTSTR pstrText) {
  // Setting the same text again costs no repaint. A real change asks for a repaint only, not for a
  // new layout.
  if (m_sText == pstrText) {
    return;
  }
  m_sText = pstrText;
  Invalidate();
}

void CControlUI::SetBkColor(DWORD dwColor) {
  m_dwBackColor = dwColor;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD dwColor) {
  m_dwBorderColor = dwColor;
  Invalidate();
}

void CControlUI::SetBorderSize(int nSize) {
  m_nBorderSize = nSize;
  Invalidate();
}

void CControlUI::SetBkImage(LPCTSTR pStrImage) {
  m_sBkImage = pStrImage;
  TDrawInfo di;
  // If the text cannot be parsed the description is emptied, so no background is drawn, but the
  // string itself is still kept.
  if (!m_sBkImage.IsEmpty() && di.Parse(m_sBkImage)) {
    m_diBk = di;
  } else {
    m_diBk = TDrawInfo{};
  }
  Invalidate();
}

void CControlUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}

void CControlUI::SetTextColor(DWORD dwColor) {
  m_dwTextColor = dwColor;
  Invalidate();
}

void CControlUI::SetTextStyle(UINT uStyle) {
  m_uTextStyle = uStyle;
  Invalidate();
}

void CControlUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  NeedUpdate();
}

// Stores the final rectangle and reports a change of size. An inverted rectangle collapses to zero
// size: left 10 with right 5 becomes right 10. A move that keeps the size raises no OnSize.
void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  (void)bNeedInvalidate;
  if (rc.right < rc.left) {
    rc.right = rc.left;
  }
  if (rc.bottom < rc.top) {
    rc.bottom = rc.top;
  }
  const bool bSizeChanged = (rc.right - rc.left) != (m_rcItem.right - m_rcItem.left) ||
                            (rc.bottom - rc.top) != (m_rcItem.bottom - m_rcItem.top);
  m_rcItem = rc;
  // Cleared before OnSize so that an update requested by a size handler is not lost.
  m_bUpdateNeeded = false;
  // The guard stops recursion: a size handler that calls SetPos again has its rectangle stored,
  // but OnSize is not raised a second time from inside itself.
  if (bSizeChanged && !m_bSetPos) {
    m_bSetPos = true;
    OnSize(this);
    m_bSetPos = false;
  }
}

// Shifts the rectangle in place; the size cannot change, so OnSize is not raised and no layout is
// requested.
void CControlUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  (void)bNeedInvalidate;
  m_rcItem.left += szOffset.cx;
  m_rcItem.right += szOffset.cx;
  m_rcItem.top += szOffset.cy;
  m_rcItem.bottom += szOffset.cy;
}

void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE szXY) {
  m_cXY = szXY;
  NeedParentUpdate();
}

// A negative width is ignored and the earlier one stays. The other width and height setters below
// follow the same rule.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) {
    return;
  }
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) {
    return;
  }
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
  if (cx < 0) {
    return;
  }
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0) {
    return;
  }
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
  if (cy < 0) {
    return;
  }
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0) {
    return;
  }
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

// The base control ignores the space on offer and asks for its fixed size. Sizes are stored
// unscaled and scaled only when read, so they must not be scaled before they are set.
SIZE CControlUI::EstimateSize(SIZE szAvailable) {
  (void)szAvailable;
  return DpiScale(m_cxyFixed);
}

// Until a manager is attached there is no DPI to follow, and values pass through unchanged.
int CControlUI::DpiScale(int n) const {
  return m_pManager ? m_pManager->ScaleForDpi(n) : n;
}

SIZE CControlUI::DpiScale(SIZE sz) const {
  return SIZE{DpiScale(static_cast<int>(sz.cx)), DpiScale(static_cast<int>(sz.cy))};
}

RECT CControlUI::DpiScale(RECT rc) const {
  return RECT{DpiScale(static_cast<int>(rc.left)), DpiScale(static_cast<int>(rc.top)),
              DpiScale(static_cast<int>(rc.right)), DpiScale(static_cast<int>(rc.bottom))};
}

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) {
    return;
  }
  // Focus and layout follow IsVisible() rather than the flag alone, so the parent is asked for a
  // new layout only when the outcome really changes.
  const bool bWasVisible = IsVisible();
  m_bVisible = bVisible;
  if (m_bFocused && !IsVisible() && m_pManager) {
    m_pManager->SetFocus(nullptr);
  }
  if (IsVisible() != bWasVisible) {
    NeedParentUpdate();
  }
}

// Drops the focus when hiding, but unlike SetVisible it requests no layout, so a caller that needs
// one must ask for it.
void CControlUI::SetInternVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  if (!bVisible && m_bFocused && m_pManager) {
    m_pManager->SetFocus(nullptr);
  }
}

void CControlUI::SetEnabled(bool bEnable) {
  if (m_bEnabled == bEnable) {
    return;
  }
  m_bEnabled = bEnable;
  // A disabled control must not keep the focus, or key input would still be aimed at it.
  if (!bEnable && m_bFocused && m_pManager) {
    m_pManager->SetFocus(nullptr);
  }
  Invalidate();
}

void CControlUI::SetFocus() {
  if (m_pManager) {
    m_pManager->SetFocus(this);
  }
}

void CControlUI::SetFloat(bool bFloat) {
  if (m_bFloat == bFloat) {
    return;
  }
  m_bFloat = bFloat;
  NeedParentUpdate();
}

// Applies the filters in uFlags and lets Proc decide only if the control passes them. With
// UIFIND_HITTEST, pData must point to a POINT, and Proc receives that same pointer.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) {
    return nullptr;
  }
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) {
    return nullptr;
  }
  if ((uFlags & UIFIND_HITTEST)) {
    const POINT* pt = static_cast<const POINT*>(pData);
    // The right and bottom edges lie outside: a control from 0 to 10 is hit at 0 through 9, so
    // neighbours sharing an edge never both match. A control with the mouse turned off is not hit
    // at all.
    if (!pt || pt->x < m_rcItem.left || pt->x >= m_rcItem.right || pt->y < m_rcItem.top ||
        pt->y >= m_rcItem.bottom || !m_bMouseEnabled) {
      return nullptr;
    }
  }
  return Proc(this, pData);
}

void CControlUI::Invalidate() {
  if (m_pManager) {
    m_pManager->Invalidate(m_rcItem);
  }
}

// Marks this control and tells the manager that layout is due; SetPos clears the mark again.
void CControlUI::NeedUpdate() {
  m_bUpdateNeeded = true;
  if (m_pManager) {
    m_pManager->NeedUpdate();
  }
}

// Used for changes that affect how the parent places this control. A control without a parent
// updates itself instead.
void CControlUI::NeedParentUpdate() {
  if (m_pParent) {
    m_pParent->NeedUpdate();
  } else {
    NeedUpdate();
  }
}

void CControlUI::Init() {
  if (m_bInited) {
    return;
  }
  // Set before the calls below, so an Init reached from DoInit or a handler returns at once
  // instead of running twice.
  m_bInited = true;
  DoInit();
  OnInit(this);
}

// Attached handlers see the event first, and one that makes OnEvent return false keeps it from
// DoEvent.
void CControlUI::Event(TEventUI& event) {
  if (OnEvent(&event)) {
    DoEvent(event);
  }
}

void CControlUI::DoEvent(TEventUI& event) {
  // Focus events end here and are not passed up, so a parent is not marked as focused along with
  // its child.
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  if (m_pParent) {
    // Mouse and key events a control does not use go to its parent: a focused check box in a
    // list row leaves the arrows to its list.
    if ((event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND &&
         event.Type != UIEVENT_MOUSEENTER && event.Type != UIEVENT_MOUSELEAVE) ||
        event.Type == UIEVENT_SCROLLWHEEL ||
        (event.Type > UIEVENT__KEYBEGIN && event.Type < UIEVENT__KEYEND)) {
      // Enter and leave are held back above because they concern this control's own area. The call
      // goes straight to the parent's DoEvent, so handlers attached to the parent do not see
      // forwarded events.
      m_pParent->DoEvent(event);
    }
  }
}

// Turns one name and value from a skin into a setter call. Names are matched exactly, including
// letter case. A rectangle or size that cannot be parsed leaves the property alone, while an
// unreadable number is passed on as 0.
void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  const CDuiString value(pstrValue);
  RECT rc{0, 0, 0, 0};
  SIZE sz{0, 0};
  if (name == _T("pos")) {
    if (ParseRect(value, rc)) {
      // The value holds two corners, not a position and a size: "10,20,110,50" places the control
      // at 10,20 with a fixed size of 100 by 30.
      m_cXY = SIZE{rc.left, rc.top};
      m_cxyFixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
      NeedParentUpdate();
    }
  } else if (name == _T("padding")) {
    if (ParseRect(value, rc)) {
      SetPadding(rc);
    }
  } else if (name == _T("bkcolor") || name == _T("bkcolor1")) {
    SetBkColor(ParseColor(value));
    m_mapAttributes[u"bkcolor"] = value.str();  // the skin's own, whatever is set later
  } else if (name == _T("bordercolor")) {
    SetBorderColor(ParseColor(value));
  } else if (name == _T("focusbordercolor")) {
    SetFocusBorderColor(ParseColor(value));
  } else if (name == _T("bordersize")) {
    SetBorderSize(ParseInt(value));
  } else if (name == _T("borderstyle")) {
    SetBorderStyle(ParseInt(value));
  } else if (name == _T("borderround")) {
    if (ParseSize(value, sz)) {
      SetBorderRound(sz);
    }
  } else if (name == _T("bkimage")) {
    SetBkImage(value);
  } else if (name == _T("width")) {
    SetFixedWidth(ParseInt(value));
  } else if (name == _T("height")) {
    SetFixedHeight(ParseInt(value));
  } else if (name == _T("minwidth")) {
    SetMinWidth(ParseInt(value));
  } else if (name == _T("minheight")) {
    SetMinHeight(ParseInt(value));
  } else if (name == _T("maxwidth")) {
    SetMaxWidth(ParseInt(value));
  } else if (name == _T("maxheight")) {
    SetMaxHeight(ParseInt(value));
  } else if (name == _T("name")) {
    SetName(value);
  } else if (name == _T("text")) {
    SetText(value);
  } else if (name == _T("tooltip")) {
    SetToolTip(value);
  } else if (name == _T("userdata")) {
    SetUserData(value);
  } else if (name == _T("tag")) {
    SetTag(static_cast<UINT_PTR>(ParseInt(value)));
  } else if (name == _T("enabled")) {
    SetEnabled(ParseBool(value));
  } else if (name == _T("mouse")) {
    SetMouseEnabled(ParseBool(value));
  } else if (name == _T("keyboard")) {
    SetKeyboardEnabled(ParseBool(value));
  } else if (name == _T("visible")) {
    SetVisible(ParseBool(value));
  } else if (name == _T("float")) {
    SetFloat(ParseBool(value));
  } else if (name == _T("tabstop")) {
    SetTabStop(ParseBool(value));
  } else if (name == _T("shortcut")) {
    // Only the first character counts; an empty value clears the shortcut.
    SetShortcut(value.IsEmpty() ? 0 : value[0]);
  } else if (name == _T("font")) {
    SetFont(ParseInt(value));
  } else if (name == _T("textcolor")) {
    SetTextColor(ParseColor(value));
    m_mapAttributes[u"textcolor"] = value.str();  // the skin's own, whatever is set later
  } else if (name == _T("disabledtextcolor")) {
    SetDisabledTextColor(ParseColor(value));
  } else if (name == _T("textpadding")) {
    if (ParseRect(value, rc)) {
      SetTextPadding(rc);
    }
  } else if (name == _T("align")) {
    // The old alignment bits go first so that two cannot be combined. DT_LEFT is zero, so a value
    // naming neither centre nor right ends up left-aligned.
    UINT s = m_uTextStyle & ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (value.Find(_T("center")) >= 0) {
      s |= DT_CENTER;
    } else if (value.Find(_T("right")) >= 0) {
      s |= DT_RIGHT;
    }
    SetTextStyle(s);
  } else if (name == _T("valign")) {
    UINT s = m_uTextStyle & ~(DT_VCENTER | DT_BOTTOM);
    if (value.Find(_T("vcenter")) >= 0 || value.Find(_T("center")) >= 0) {
      s |= DT_VCENTER;
    } else if (value.Find(_T("bottom")) >= 0) {
      s |= DT_BOTTOM;
    }
    SetTextStyle(s);
  } else if (name == _T("endellipsis")) {
    SetTextStyle(ParseBool(value) ? (m_uTextStyle | DT_END_ELLIPSIS)
                                  : (m_uTextStyle & ~DT_END_ELLIPSIS));
  } else if (name == _T("wordbreak") || name == _T("multiline")) {
    // The two flags are switched as a pair because single-line text drawing does not wrap.
    SetTextStyle(ParseBool(value) ? ((m_uTextStyle | DT_WORDBREAK) & ~DT_SINGLELINE)
                                  : ((m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE));
  } else if (name == _T("accname")) {
    // Creates the accessibility object if the control has none yet.
    GetAccObject()->SetDisplayName(value);
  } else {
    // Kept as given: looks (images of states, cursors) and the product's own attributes.
    m_mapAttributes[name.str()] = value.str();
  }
}

// Returns the stored text, or an empty string for a name that was not stored. Of the names
// SetAttribute handles itself, only the background and text colours are recorded; "width", for
// instance, is not found here.
CDuiString CControlUI::GetAttribute(LPCTSTR pstrName) const {
  auto it = m_mapAttributes.find(CDuiString(pstrName).str());
  return it == m_mapAttributes.end() ? CDuiString() : CDuiString(it->second);
}

// Applies the pairs from left to right, so a repeated name ends with its last value. Reading stops
// at the first malformed pair, and the pairs before it stay applied. Returns the control itself so
// that calls can be chained.
CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
  // name="value" pairs; a value may hold the other quote and escaped quotes (\").
  const char16_t* p = pstrList;
  if (!p) {
    return this;
  }
  while (*p) {
    while (*p && IsBlank(*p)) {
      ++p;
    }
    if (!*p) {
      break;
    }
    std::u16string name;
    while (*p && *p != u'=' && !IsBlank(*p)) {
      name += *p++;
    }
    while (*p && IsBlank(*p)) {
      ++p;
    }
    if (*p != u'=') {
      break;
    }
    ++p;
    while (*p && IsBlank(*p)) {
      ++p;
    }
    if (*p != u'"' && *p != u'\'') {
      break;
    }
    const char16_t quote = *p++;
    std::u16string value;
    while (*p && *p != quote) {
      // The backslash is dropped only before the quote that closes this value. Elsewhere it is
      // ordinary text, so a path such as C:\img keeps its backslash.
      if (*p == u'\\' && p[1] == quote) {
        ++p;
      }
      value += *p++;
    }
    if (*p != quote) {
      break;
    }
    ++p;
    SetAttribute(name.c_str(), value.c_str());
  }
  return this;
}

std::unique_ptr<CAccProxyObject> CControlUI::CreateAccObject() {
  return std::make_unique<CAccProxyObject>(this);
}

// Creates the object on first request and keeps it for the life of the control. If CreateAccObject
// returns null a plain proxy takes its place, because callers such as NotifyFocus use the result
// without a check.
CAccProxyObject* CControlUI::GetAccObject() {
  if (!m_pAcc) {
    m_pAcc = CreateAccObject();
    if (!m_pAcc) {
      m_pAcc = std::make_unique<CAccProxyObject>(this);
    }
  }
  return m_pAcc.get();
}

void CControlUI::DescribeState(std::vector<std::string>& vecParts) const {
  (void)vecParts;
}

namespace {

// Writes the overlap to out only when there is one. Rectangles that merely touch, such as one
// ending at 10 and one starting at 10, do not overlap.
bool IntersectPaint(const RECT& a, const RECT& b, RECT* out) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    return false;
  }
  *out = r;
  return true;
}

}  // namespace

// Paints from back to front, so the order of the calls matters: text lies over the images, and the
// border and focus frame lie over the text. The overlap only decides whether to paint; each step
// then draws for the whole control.
void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rc{};
  if (!IntersectPaint(rcPaint, m_rcItem, &rc)) {
    return;
  }
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
  if (m_bOutlineFocus && IsFocused() && IsEnabled()) {
    PaintFocusFrame(hDC);
  }
}

void CControlUI::PaintBkColor(HDC hDC) {
  CRenderEngine::DrawColor(hDC, m_rcItem, m_dwBackColor);
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (!m_diBk.IsEmpty()) {
    CRenderEngine::DrawImage(hDC, m_pManager, m_rcItem, m_rcItem, m_diBk);
  }
}

void CControlUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty()) {
    return;
  }
  const RECT pad = GetTextPadding();
  // The padding shrinks the text area from each side, so large padding in a small control can
  // leave no room for text.
  RECT rc{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
          m_rcItem.bottom - pad.bottom};
  const DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
}

void CControlUI::PaintBorder(HDC hDC) {
  const int nBorder = GetBorderSize();
  if (nBorder <= 0) {
    return;
  }
  // A focus border colour of 0 means none is set, and the ordinary border colour stays in use.
  const DWORD color =
      IsFocused() && m_dwFocusBorderColor != 0 ? m_dwFocusBorderColor : m_dwBorderColor;
  CRenderEngine::DrawRect(hDC, m_rcItem, nBorder, color, m_nBorderStyle);
}

void CControlUI::PaintFocusFrame(HDC hDC) {
  // Pulled in by one pixel on each side so that the dotted frame sits inside the control's edge.
  const RECT rc{m_rcItem.left + 1, m_rcItem.top + 1, m_rcItem.right - 1, m_rcItem.bottom - 1};
  CRenderEngine::DrawRect(hDC, rc, 1, 0xFF000000u, PS_DOT);
}

// Status images ---------------------------------------------------------------------------------

void CStatusImages::Set(CDuiString& s, TDrawInfo& di, LPCTSTR psz) {
  s = psz;
  // Emptied before parsing because a bare image name sets only some fields, and the rest would
  // otherwise carry over from the previous image.
  di = TDrawInfo();
  if (!s.IsEmpty() && !di.Parse(s)) {
    di = TDrawInfo();
  }
}

// Returns false for a name it does not handle, so the caller can pass the attribute on elsewhere.
bool CStatusImages::SetStatusImageAttribute(const CDuiString& name, LPCTSTR pstrValue) {
  if (name == _T("normalimage")) {
    SetNormalImage(pstrValue);
  } else if (name == _T("hotimage")) {
    SetHotImage(pstrValue);
  } else if (name == _T("focusedimage")) {
    SetFocusedImage(pstrValue);
  } else if (name == _T("disabledimage")) {
    SetDisabledImage(pstrValue);
  } else {
    return false;
  }
  return true;
}

void CStatusImages::TrackStatusHot(const TEventUI& event, CControlUI* pControl) {
  if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
    // Entering a disabled control does not make it hot, while leaving always clears the mark, even
    // if the control was disabled in the meantime.
    const bool bHot = event.Type == UIEVENT_MOUSEENTER && pControl->IsEnabled();
    if (bHot != m_bStatusHot) {
      m_bStatusHot = bHot;
      pControl->Invalidate();
    }
  }
}

// Picks one image by priority: disabled, focused, hot, then normal. A state without an image of
// its own falls through, so a focused control with only a hot image shows that one while the mouse
// is over it. Null means there is nothing to draw. The result points into this object and changes
// when that image is set again.
const TDrawInfo* CStatusImages::Current(const CControlUI* pControl, bool bFocused) const {
  if (!pControl->IsEnabled() && !m_diDisabled.IsEmpty()) {
    return &m_diDisabled;
  }
  if (pControl->IsEnabled() && bFocused && !m_diFocused.IsEmpty()) {
    return &m_diFocused;
  }
  if (pControl->IsEnabled() && m_bStatusHot && !m_diHot.IsEmpty()) {
    return &m_diHot;
  }
  return m_diNormal.IsEmpty() ? nullptr : &m_diNormal;
}

// Uses the same choice as painting, so the text returned describes the image that would be drawn.
CDuiString CStatusImages::StatusImageFor(const CControlUI* pControl, bool bFocused) const {
  const TDrawInfo* p = Current(pControl, bFocused);
  return p ? p->sDrawString : CDuiString();
}

void CStatusImages::PaintStatusImages(HDC hDC, CControlUI* pControl, bool bFocused) {
  if (const TDrawInfo* p = Current(pControl, bFocused)) {
    CRenderEngine::DrawImage(hDC, pControl->GetManager(), pControl->GetPos(), pControl->GetPos(),
                             *p);
  }
}

}  // namespace DuiLib
