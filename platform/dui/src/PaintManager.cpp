// The paint manager: the tree of a window, its messages, notifications, focus, timers, fonts and
// images; and the library's process-wide set-up.

#include <dui/Controls.h>
#include <dui/PaintManager.h>
#include <dui/Render.h>
#include <win/gdi.h>
#include <win/input.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <cstdlib>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_set>

#include "Internal.h"

namespace DuiLib {

namespace {

// Keeps one window's control tree working: it turns window messages into control events and
// notifications, and owns the tree, fonts, images and timer records. Init() ties a manager to a
// window and AttachDialog() gives it a tree. From then on MessageHandler() offers each message to
// the filters, then to layout, painting, timers, keys or mouse. Work that must wait until the
// current handler has returned, such as deleting controls or sending asynchronous notifications,
// is queued and picked up through posted private messages. Settings shared by the whole process
// sit in one structure behind a mutex.
struct CGlobals {
  // Guards the other fields. It is not recursive, so code holding it must not call a function here
  // that locks it again.
  std::mutex lock;
  HINSTANCE hInstance = nullptr;
  HINSTANCE hResourceDll = nullptr;
  CDuiString sResourcePath;
  CDuiString sResourceZip;
  // Consulted by CreateControl() only for class names that the built-in controls do not answer to.
  std::map<std::u16string, CPaintManagerUI::ControlFactory> factories;
  // Which manager serves which window. The pointers are not owned; a manager takes its own entry
  // out in its destructor.
  std::map<HWND, CPaintManagerUI*> managers;
  CPaintManagerUI::HighContrastForce eHighContrast =
      CPaintManagerUI::HighContrastForce::kFollowSystem;
  bool bHighContrastSupport = true;
};

// The structure is allocated once and never deleted, so managers destroyed during static
// destruction at process exit can still lock it.
CGlobals& G() {
  static CGlobals* p = new CGlobals;
  return *p;
}

CControlUI* CALLBACK FindByName(CControlUI* p, LPVOID pData) {
  return p->GetName() == static_cast<LPCTSTR>(pData) ? p : nullptr;
}

CControlUI* CALLBACK FindAny(CControlUI* p, LPVOID) {
  return p;
}

// Search state for FindByClass. iIndex is used up while searching, so each search needs a fresh
// one.
struct FindClassData {
  LPCTSTR pstrClass;
  int iIndex;
};

CControlUI* CALLBACK FindByClass(CControlUI* p, LPVOID pData) {
  auto* d = static_cast<FindClassData*>(pData);
  if (CDuiString(p->GetClass()) == d->pstrClass || p->GetInterface(d->pstrClass)) {
    // Counts down over the matches, so the index is zero-based. With iIndex 2 the first match
    // lowers it to 1, the second to 0, and the third is returned. A control also matches when it
    // answers to the class name as an interface, not just by its own class.
    if (d->iIndex-- == 0) {
      return p;
    }
  }
  return nullptr;
}

// Visits a parent before its children, depth first. The count is read again at each step, but p is
// still used after fn(p) returns, so fn must not delete the control it is given.
void Walk(CControlUI* p, const std::function<void(CControlUI*)>& fn) {
  if (!p) {
    return;
  }
  fn(p);
  if (auto* c = static_cast<CContainerUI*>(p->GetInterface(_T("Container")))) {
    for (int i = 0; i < c->GetCount(); ++i) {
      Walk(c->GetItemAt(i), fn);
    }
  }
}

// Width and height of PNG, GIF and BMP bytes.
void SniffSize(const std::string& b, int& x, int& y) {
  auto be32 = [&](size_t o) {
    return (static_cast<uint8_t>(b[o]) << 24) | (static_cast<uint8_t>(b[o + 1]) << 16) |
           (static_cast<uint8_t>(b[o + 2]) << 8) | static_cast<uint8_t>(b[o + 3]);
  };
  auto le16 = [&](size_t o) {
    return static_cast<uint8_t>(b[o]) | (static_cast<uint8_t>(b[o + 1]) << 8);
  };
  // PNG stores its sizes with the high byte first, GIF and BMP with the low byte first. A width of
  // 300 is 00 00 01 2C in a PNG and 2C 01 in a GIF.
  if (b.size() >= 24 && b.compare(1, 3, "PNG") == 0) {
    x = be32(16);
    y = be32(20);
  } else if (b.size() >= 10 && b.compare(0, 3, "GIF") == 0) {
    x = le16(6);
    y = le16(8);
  } else if (b.size() >= 26 && b.compare(0, 2, "BM") == 0) {
    x = le16(18) | (le16(20) << 16);
    y = le16(22) | (le16(24) << 16);
  } else if (const size_t at = b.find("<svg"); at != std::string::npos && at < 256) {
    // A vector image: the width and height of its root element, in pixels.
    const size_t end = b.find('>', at);
    const std::string root = b.substr(at, end == std::string::npos ? std::string::npos : end - at);
    auto attr = [&](const char* name) {
      // The leading space keeps longer names such as stroke-width from matching width. atoi stops
      // at the first character that is no digit, so "24px" gives 24, and a missing attribute gives
      // 0.
      const std::string key = std::string(" ") + name + "=\"";
      const size_t p = root.find(key);
      return p == std::string::npos ? 0 : std::atoi(root.c_str() + p + key.size());
    };
    x = attr("width");
    y = attr("height");
  }
}

}  // namespace

namespace detail {

void ForEachControl(CControlUI* pRoot, const std::function<void(CControlUI*)>& fn) {
  Walk(pRoot, fn);
}

}  // namespace detail

CPaintManagerUI::CPaintManagerUI() {
  m_DefaultFont.sFontName = _T("Segoe UI");
  m_DefaultFont.iSize = 12;
}

// The order matters: the device context is released while its window handle is still known, and
// timers go before the controls they point to. m_pRoot is cleared before the tree is deleted, so
// calls coming back from control destructors find no half-destroyed tree.
CPaintManagerUI::~CPaintManagerUI() {
  if (m_hDcWindow) {
    ReleaseDC(m_hWndPaint, m_hDcWindow);
    m_hDcWindow = nullptr;
  }
  if (m_hWndPaint) {
    std::lock_guard<std::mutex> lk(G().lock);
    auto it = G().managers.find(m_hWndPaint);
    // The entry is erased only if it is still this manager's; another manager may have been
    // initialised for the same window since.
    if (it != G().managers.end() && it->second == this) {
      G().managers.erase(it);
    }
  }
  RemoveAllTimers();
  CleanupDelayed();
  CControlUI* root = m_pRoot;
  m_pRoot = nullptr;
  m_pFocus = nullptr;
  HideToolTip();
  delete root;
  // A second round, for controls that were queued while the tree was being deleted.
  CleanupDelayed();
  // Controls made for this window but never put into its tree forget it.
  for (CControlUI* p : m_setControls) {
    p->m_pManager = nullptr;
  }
  m_setControls.clear();
}

// May be called again to move the manager to another window. The old window's map entry and device
// context are given up first, because ReleaseDC needs the handle the context came from.
void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
  if (m_hWndPaint && m_hWndPaint != hWnd) {
    std::lock_guard<std::mutex> lk(G().lock);
    G().managers.erase(m_hWndPaint);
  }
  if (m_hDcWindow) {
    ReleaseDC(m_hWndPaint, m_hDcWindow);
    m_hDcWindow = nullptr;
  }
  m_hWndPaint = hWnd;
  m_sName = pstrName;
  const UINT dpi = hWnd ? GetDpiForWindow(hWnd) : 0;
  // Without a window, or when its DPI cannot be read, the standard 96 applies.
  m_nDpi = dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
  // Sizes are worked out from the logical size, not from the last scaled one, so repeated calls do
  // not scale a font twice.
  m_DefaultFont.iSize = ScaleForDpi(m_DefaultFont.iLogicalSize);
  for (auto& [id, f] : m_mapFonts) {
    f.iSize = ScaleForDpi(f.iLogicalSize);
  }
  std::lock_guard<std::mutex> lk(G().lock);
  G().managers[hWnd] = this;
}

// During WM_PAINT this is the context from BeginPaint. At other times a window context is fetched
// on first use and kept until Init() or the destructor releases it. The result is null when there
// is no window.
HDC CPaintManagerUI::GetPaintDC() const {
  if (m_hDcPainting) {
    return m_hDcPainting;
  }
  if (!m_hDcWindow && m_hWndPaint) {
    m_hDcWindow = GetDC(m_hWndPaint);
  }
  return m_hDcWindow;
}

CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hWnd) {
  std::lock_guard<std::mutex> lk(G().lock);
  auto it = G().managers.find(hWnd);
  return it == G().managers.end() ? nullptr : it->second;
}

// Takes ownership of the tree. The previous root is queued rather than deleted at once, since the
// call may come from an event handler of one of its own controls. Attaching the current root again
// keeps it.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  if (!pControl) {
    return false;
  }
  if (m_pRoot && m_pRoot != pControl) {
    CControlUI* old = m_pRoot;
    m_pRoot = nullptr;
    m_pFocus = nullptr;
    m_pEventHover = nullptr;
    m_pEventClick = nullptr;
    AddDelayedCleanup(old);
  }
  m_pRoot = pControl;
  InitControls(pControl, nullptr);
  if (m_hWndPaint && (m_szInitWindowSize.cx > 0 || m_szInitWindowSize.cy > 0)) {
    RECT rc{0, 0, 0, 0};
    GetWindowRect(m_hWndPaint, &rc);
    const SIZE sz = GetInitSize();
    // An axis without an initial size keeps the window's present extent: if GetInitSize() gives
    // {800, 0} and the window is 640 by 480, it becomes 800 by 480.
    const int cx = sz.cx > 0 ? sz.cx : rc.right - rc.left;
    const int cy = sz.cy > 0 ? sz.cy : rc.bottom - rc.top;
    SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_bUpdateNeeded = true;
  // Arms the window-init notification again for the new tree. It is posted, not sent, so the
  // caller can finish its set-up before the message loop delivers it.
  m_bInitSent = false;
  if (m_hWndPaint) {
    PostMessageW(m_hWndPaint, detail::kMsgWindowInit, 0, 0);
  }
  UpdateLayout();
  return true;
}

// Before there is both a window and a tree the size is only remembered, and AttachDialog() applies
// it later.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = SIZE{cx, cy};
  if (m_pRoot && m_hWndPaint) {
    SetWindowPos(m_hWndPaint, nullptr, 0, 0, ScaleForDpi(cx), ScaleForDpi(cy),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CPaintManagerUI::SetWindowAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  const CDuiString name(pstrName);
  // The raw text is kept for every name, even an unknown one or a value that fails to parse, so
  // GetWindowAttribute() can return it. A value that does not parse leaves the matching setting as
  // it was.
  m_mapWindowAttr[name.str()] = CDuiString(pstrValue).str();
  SIZE sz{0, 0};
  RECT rc{0, 0, 0, 0};
  if (name == _T("size")) {
    if (ParseSize(pstrValue, sz)) {
      SetInitSize(sz.cx, sz.cy);
    }
  } else if (name == _T("mininfo")) {
    if (ParseSize(pstrValue, sz)) {
      SetMinInfo(sz.cx, sz.cy);
    }
  } else if (name == _T("maxinfo")) {
    if (ParseSize(pstrValue, sz)) {
      SetMaxInfo(sz.cx, sz.cy);
    }
  } else if (name == _T("caption")) {
    if (ParseRect(pstrValue, rc)) {
      SetCaptionRect(rc);
    }
  } else if (name == _T("sizebox")) {
    if (ParseRect(pstrValue, rc)) {
      SetSizeBox(rc);
    }
  } else if (name == _T("roundcorner")) {
    if (ParseSize(pstrValue, sz)) {
      SetRoundCorner(sz.cx, sz.cy);
    }
  }
}

CDuiString CPaintManagerUI::GetWindowAttribute(LPCTSTR pstrName) const {
  auto it = m_mapWindowAttr.find(CDuiString(pstrName).str());
  return it == m_mapWindowAttr.end() ? CDuiString() : CDuiString(it->second);
}

// Null and duplicates are refused, so a notifier hears each notification once. The manager keeps
// only the pointer and does not delete it; notifiers are called in the order they were added.
bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
  if (!pNotifier ||
      std::find(m_aNotifiers.begin(), m_aNotifiers.end(), pNotifier) != m_aNotifiers.end()) {
    return false;
  }
  m_aNotifiers.push_back(pNotifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
  auto it = std::find(m_aNotifiers.begin(), m_aNotifiers.end(), pNotifier);
  if (it == m_aNotifiers.end()) {
    return false;
  }
  m_aNotifiers.erase(it);
  return true;
}

// These filters run in PreMessageHandler(), before Tab navigation; those of AddMessageFilter() run
// at the start of MessageHandler(). The two lists are independent, and neither owns its filters.
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
  if (!pFilter || std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), pFilter) !=
                      m_aPreMessageFilters.end()) {
    return false;
  }
  m_aPreMessageFilters.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
  auto it = std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), pFilter);
  if (it == m_aPreMessageFilters.end()) {
    return false;
  }
  m_aPreMessageFilters.erase(it);
  return true;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
  if (!pFilter || std::find(m_aMessageFilters.begin(), m_aMessageFilters.end(), pFilter) !=
                      m_aMessageFilters.end()) {
    return false;
  }
  m_aMessageFilters.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  auto it = std::find(m_aMessageFilters.begin(), m_aMessageFilters.end(), pFilter);
  if (it == m_aMessageFilters.end()) {
    return false;
  }
  m_aMessageFilters.erase(it);
  return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
  Msg.ptMouse = POINT{0, 0};
  Msg.dwTimestamp = static_cast<DWORD>(jvxwin::ClockMs());
  // The queue holds a copy of the record. Delivery goes through this method again with bAsync
  // false, so the timestamp is then replaced by the time of delivery.
  if (bAsync) {
    m_aAsyncNotify.push_back(Msg);
    if (m_hWndPaint) {
      PostMessageW(m_hWndPaint, detail::kMsgAsyncNotify, 0, 0);
    }
    return;
  }
  // The sending control sees the notification before any outside notifier does.
  if (Msg.pSender) {
    Msg.pSender->OnNotify(&Msg);
  }
  // A notifier may remove itself (or others) while the record goes round.
  const std::vector<INotifyUI*> notifiers = m_aNotifiers;
  for (INotifyUI* n : notifiers) {
    // The loop runs over a copy, so this check skips a notifier that was removed by an earlier one
    // and may no longer exist.
    if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) != m_aNotifiers.end()) {
      n->Notify(Msg);
    }
  }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl,
                                 LPCTSTR pstrMessage,
                                 WPARAM wParam,
                                 LPARAM lParam,
                                 bool bAsync) {
  TNotifyUI msg;
  msg.pSender = pControl;
  msg.sType = pstrMessage;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, bAsync);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  if (!m_pRoot || !pstrName) {
    return nullptr;
  }
  return m_pRoot->FindControl(FindByName, const_cast<LPTSTR>(pstrName),
                              UIFIND_ALL | UIFIND_ME_FIRST);
}

// FindAny accepts whatever it is offered, so the flags do the choosing: only visible controls
// under the point, topmost first.
CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (!m_pRoot) {
    return nullptr;
  }
  return m_pRoot->FindControl(FindAny, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// A null parent means the root. The parent itself is tested first, so it can be the result.
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
  if (!pParent) {
    pParent = m_pRoot;
  }
  if (!pParent || !pstrName) {
    return nullptr;
  }
  return pParent->FindControl(FindByName, const_cast<LPTSTR>(pstrName),
                              UIFIND_ALL | UIFIND_ME_FIRST);
}

// iIndex counts matches from zero in search order, with the parent included.
CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent,
                                                   LPCTSTR pstrClass,
                                                   int iIndex) {
  if (!pParent) {
    pParent = m_pRoot;
  }
  if (!pParent || !pstrClass) {
    return nullptr;
  }
  FindClassData d{pstrClass, iIndex};
  return pParent->FindControl(FindByClass, &d, UIFIND_ALL | UIFIND_ME_FIRST);
}

void CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (!pControl) {
    return;
  }
  pControl->SetManager(this, pParent, true);
}

// Makes the manager forget a whole subtree that is about to leave the window, without deleting it.
// The controls must still be alive, as the tree is walked to find them.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  Walk(pControl, [this](CControlUI* p) {
    if (p == m_pFocus) {
      m_pFocus = nullptr;
    }
    if (p == m_pEventHover) {
      m_pEventHover = nullptr;
    }
    if (p == m_pEventClick) {
      m_pEventClick = nullptr;
    }
    if (p == m_pToolTip) {
      HideToolTip();
    }
    KillTimer(p);
    for (auto& [name, group] : m_mapOptionGroups) {
      group.erase(std::remove(group.begin(), group.end(), p), group.end());
    }
    for (auto& n : m_aAsyncNotify) {
      if (n.pSender == p) {
        // The queued notification is still delivered, but with no sender, so notifiers have to
        // cope with a null pSender.
        n.pSender = nullptr;
      }
    }
  });
}

// Records the control's address, not its name. The destructor uses this set to clear the manager
// pointer of controls that outlive the manager.
void CPaintManagerUI::RegisterName(CControlUI* pControl) {
  m_setControls.insert(pControl);
}

void CPaintManagerUI::UnregisterName(CControlUI* pControl) {
  m_setControls.erase(pControl);
}

// Drops the references to this one control and does not walk its children, unlike ReapObjects().
// It only compares the pointer and never calls the control, which may be partly destroyed by now.
void CPaintManagerUI::OnControlDestroyed(CControlUI* pControl) {
  UnregisterName(pControl);
  if (pControl == m_pRoot) {
    m_pRoot = nullptr;
  }
  if (pControl == m_pFocus) {
    m_pFocus = nullptr;
  }
  if (pControl == m_pEventHover) {
    m_pEventHover = nullptr;
  }
  if (pControl == m_pEventClick) {
    m_pEventClick = nullptr;
  }
  if (pControl == m_pToolTip) {
    HideToolTip();
  }
  KillTimer(pControl);
  for (auto& [name, group] : m_mapOptionGroups) {
    group.erase(std::remove(group.begin(), group.end(), pControl), group.end());
  }
  // Taken out of the waiting list so that CleanupDelayed() does not delete it a second time.
  m_aDelayedCleanup.erase(std::remove(m_aDelayedCleanup.begin(), m_aDelayedCleanup.end(), pControl),
                          m_aDelayedCleanup.end());
  for (auto& n : m_aAsyncNotify) {
    if (n.pSender == pControl) {
      n.pSender = nullptr;
    }
  }
}

// Passing null just takes the focus away. If the new control is hidden, disabled or belongs to
// another manager, the old one still loses the focus and nobody has it afterwards.
void CPaintManagerUI::SetFocus(CControlUI* pControl, bool bFocusWnd) {
  if (pControl == m_pFocus) {
    return;
  }
  if (bFocusWnd && m_hWndPaint && pControl) {
    ::SetFocus(m_hWndPaint);
  }
  if (CControlUI* old = m_pFocus) {
    // Cleared before the event goes out, so a handler that calls SetFocus() again does not send a
    // second kill-focus to the same control.
    m_pFocus = nullptr;
    TEventUI e;
    e.Type = UIEVENT_KILLFOCUS;
    // In this event pSender is the control that is about to get the focus, or null.
    e.pSender = pControl;
    e.dwTimestamp = static_cast<DWORD>(jvxwin::ClockMs());
    old->Event(e);
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
  }
  if (pControl && pControl->GetManager() == this && pControl->IsVisible() &&
      pControl->IsEnabled()) {
    m_pFocus = pControl;
    TEventUI e;
    e.Type = UIEVENT_SETFOCUS;
    e.pSender = pControl;
    e.dwTimestamp = static_cast<DWORD>(jvxwin::ClockMs());
    pControl->Event(e);
    // The handler of the focus event may have moved the focus on.
    if (m_pFocus == pControl) {
      SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
    }
  }
}

// Works out the text and place of the tip and stores them. A null or foreign control leaves the
// current tip alone, while a hidden control or one without text also hides a tip shown for another
// control.
bool CPaintManagerUI::ShowToolTip(CControlUI* pControl) {
  if (!pControl || pControl->GetManager() != this) {
    return false;
  }
  const CDuiString sText = pControl->GetToolTip();
  if (!pControl->IsVisible() || sText.IsEmpty()) {
    HideToolTip();
    return false;
  }
  // Brings GetPos() up to date before the tip is placed against it.
  UpdateLayout();
  // A small frame around the text, which wraps at the control's tool tip width.
  constexpr int kInset = 4;
  constexpr int kGap = 2;
  // Both side insets come off the wrap width, and at least one pixel is left for very small
  // settings.
  const int nWrap = std::max(1, pControl->GetToolTipWidth() - 2 * kInset);
  const SIZE szText = CRenderEngine::NewGetTextSize(nullptr, this, RECT{0, 0, nWrap, 9999}, sText,
                                                    -1, DT_WORDBREAK);
  const int cx = szText.cx + 2 * kInset;
  const int cy = szText.cy + 2 * kInset;
  const RECT& rcControl = pControl->GetPos();
  RECT rcClient{0, 0, 0, 0};
  if (m_hWndPaint) {
    GetClientRect(m_hWndPaint, &rcClient);
  }
  int x = rcControl.left;
  int y = rcControl.bottom + kGap;
  if (rcClient.right > rcClient.left && rcClient.bottom > rcClient.top) {
    // The tip moves above the control only if it does not fit below and does fit above. For a
    // control from y 50 to 70, a tip 24 high and a client 80 high, y starts at 72; 72 + 24 passes
    // 80, and 50 - 2 - 24 = 24 is inside, so the tip goes to 24.
    if (y + cy > rcClient.bottom && rcControl.top - kGap - cy >= rcClient.top) {
      y = rcControl.top - kGap - cy;
    }
    // The outer max wins when the tip is larger than the client, so its left and top edges stay in
    // view and the far side is cut off.
    x = std::max<int>(rcClient.left, std::min<int>(x, rcClient.right - cx));
    y = std::max<int>(rcClient.top, std::min<int>(y, rcClient.bottom - cy));
  }
  m_pToolTip = pControl;
  m_sToolTipText = sText;
  m_rcToolTip = RECT{x, y, x + cx, y + cy};
  return true;
}

// With null any tip is hidden; with a control, only the tip that belongs to it.
void CPaintManagerUI::HideToolTip(CControlUI* pControl) {
  if (!m_pToolTip || (pControl && pControl != m_pToolTip)) {
    return;
  }
  m_pToolTip = nullptr;
  m_sToolTipText.Empty();
  m_rcToolTip = RECT{0, 0, 0, 0};
}

// Tab order is tree order, collected afresh on each call so that hidden or disabled controls drop
// out at once. It returns false only when there is no stop at all.
bool CPaintManagerUI::SetNextTabControl(bool bForward) {
  std::vector<CControlUI*> stops;
  Walk(m_pRoot, [&](CControlUI* p) {
    if (p->IsVisible() && p->IsEnabled() && p->IsKeyboardEnabled() && p->IsTabStop()) {
      stops.push_back(p);
    }
  });
  if (stops.empty()) {
    return false;
  }
  auto it = std::find(stops.begin(), stops.end(), m_pFocus);
  CControlUI* next = nullptr;
  // The focus is on nothing, or on a control that is no stop: start from the first or last one. At
  // either end the walk wraps round.
  if (it == stops.end()) {
    next = bForward ? stops.front() : stops.back();
  } else if (bForward) {
    next = (it + 1 == stops.end()) ? stops.front() : *(it + 1);
  } else {
    next = (it == stops.begin()) ? stops.back() : *(it - 1);
  }
  SetFocus(next);
  return true;
}

// The group comes into being with its first member. The list holds plain pointers, which
// ReapObjects() and OnControlDestroyed() take out again.
bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  auto& group = m_mapOptionGroups[CDuiString(pStrGroupName).str()];
  if (std::find(group.begin(), group.end(), pControl) != group.end()) {
    return false;
  }
  group.push_back(pControl);
  return true;
}

// The pointer leads into the map itself and is valid only while the group exists;
// RemoveOptionGroup() deletes a group when its last member leaves.
std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
  auto it = m_mapOptionGroups.find(CDuiString(pStrGroupName).str());
  return it == m_mapOptionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  auto it = m_mapOptionGroups.find(CDuiString(pStrGroupName).str());
  if (it == m_mapOptionGroups.end()) {
    return;
  }
  auto& g = it->second;
  g.erase(std::remove(g.begin(), g.end(), pControl), g.end());
  if (g.empty()) {
    m_mapOptionGroups.erase(it);
  }
}

void CPaintManagerUI::RemoveAllOptionGroups() {
  m_mapOptionGroups.clear();
}

// Needs a window. Setting the same control and ID again restarts the existing timer with the new
// interval instead of adding another.
bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  if (!pControl || !m_hWndPaint) {
    return false;
  }
  for (auto& t : m_aTimers) {
    if (t.pSender == pControl && t.nLocalID == nTimerID) {
      return ::SetTimer(m_hWndPaint, t.uWinTimer, uElapse, nullptr) != 0;
    }
  }
  // Two controls may use the same local ID, so each timer gets a window-wide ID from a counter.
  // WM_TIMER maps it back to the control and its local ID.
  const UINT_PTR id = ++m_uTimerNext;
  if (!::SetTimer(m_hWndPaint, id, uElapse, nullptr)) {
    return false;
  }
  m_aTimers.push_back(Timer{pControl, nTimerID, id});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
    if (it->pSender == pControl && it->nLocalID == nTimerID) {
      if (m_hWndPaint) {
        ::KillTimer(m_hWndPaint, it->uWinTimer);
      }
      m_aTimers.erase(it);
      return true;
    }
  }
  return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
    if (it->pSender == pControl) {
      if (m_hWndPaint) {
        ::KillTimer(m_hWndPaint, it->uWinTimer);
      }
      it = m_aTimers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (const auto& t : m_aTimers) {
    // The window may already be destroyed when the manager goes, and its timers went with it.
    if (m_hWndPaint && IsWindow(m_hWndPaint)) {
      ::KillTimer(m_hWndPaint, t.uWinTimer);
    }
  }
  m_aTimers.clear();
}

// Takes ownership of a control that may still be running code further up the call stack.
// References to it are dropped now, and the deletion waits for the posted message. Without a
// window it waits until the destructor.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
  if (!pControl) {
    return;
  }
  ReapObjects(pControl);
  pControl->SetManager(this, nullptr, false);
  m_aDelayedCleanup.push_back(pControl);
  if (m_hWndPaint) {
    PostMessageW(m_hWndPaint, detail::kMsgCleanup, 0, 0);
  }
}

void CPaintManagerUI::CleanupDelayed() {
  std::vector<CControlUI*> v;
  // The list is emptied first because OnControlDestroyed() edits m_aDelayedCleanup, which must not
  // change under this loop.
  v.swap(m_aDelayedCleanup);
  for (CControlUI* p : v) {
    delete p;
  }
}

// Many calls lead to one posted layout. During a layout nothing is posted, since the raised flag
// alone makes UpdateLayout() run another pass.
void CPaintManagerUI::NeedUpdate() {
  m_bUpdateNeeded = true;
  if (!m_bLayoutPosted && m_hWndPaint && !m_bInLayout) {
    m_bLayoutPosted = true;
    PostMessageW(m_hWndPaint, detail::kMsgLayout, 0, 0);
  }
}

void CPaintManagerUI::UpdateLayout() {
  // m_bInLayout stops a control from starting a nested layout while it is being placed.
  if (!m_pRoot || !m_hWndPaint || m_bInLayout) {
    return;
  }
  RECT rc{0, 0, 0, 0};
  GetClientRect(m_hWndPaint, &rc);
  // A client with no area, as in a minimised window, is not laid out. The update flag stays set,
  // so the layout is made up for later.
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    return;
  }
  m_bInLayout = true;
  // A control may change a size while it is placed (it fits itself to its content): a few passes
  // settle that; a tree that never settles keeps the last pass.
  for (int pass = 0; pass < 4; ++pass) {
    const RECT& cur = m_pRoot->GetPos();
    const bool bMoved = cur.left != rc.left || cur.top != rc.top || cur.right != rc.right ||
                        cur.bottom != rc.bottom;
    // A further pass runs only if something asked for it during the last one or the root did not
    // end up with the client rectangle.
    if (!m_bUpdateNeeded && !bMoved) {
      break;
    }
    m_bUpdateNeeded = false;
    m_pRoot->SetPos(rc, true);
    // Placing the controls can make the root go away, so it is checked before the next pass uses
    // it.
    if (!m_pRoot) {
      break;
    }
  }
  m_bUpdateNeeded = false;
  m_bInLayout = false;
}

// A size of zero or less becomes 12. An existing ID is overwritten; a negative one asks for the
// next free number above the highest, so with fonts 0, 1 and 7 the new one is 8.
int CPaintManagerUI::AddFont(int id,
                             LPCTSTR pStrFontName,
                             int nSize,
                             bool bBold,
                             bool bUnderline,
                             bool bItalic) {
  TFontInfo f;
  f.sFontName = pStrFontName;
  f.iLogicalSize = nSize > 0 ? nSize : 12;
  f.iSize = ScaleForDpi(f.iLogicalSize);
  f.bBold = bBold;
  f.bUnderline = bUnderline;
  f.bItalic = bItalic;
  if (id < 0) {
    id = m_mapFonts.empty() ? 0 : m_mapFonts.rbegin()->first + 1;
  }
  m_mapFonts[id] = f;
  return id;
}

const TFontInfo* CPaintManagerUI::GetFontInfo(int id) const {
  auto it = m_mapFonts.find(id);
  return it == m_mapFonts.end() ? nullptr : &it->second;
}

const TFontInfo& CPaintManagerUI::GetDefaultFontInfo() const {
  return m_DefaultFont;
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName,
                                     int nSize,
                                     bool bBold,
                                     bool bUnderline,
                                     bool bItalic) {
  m_DefaultFont.sFontName = pStrFontName;
  m_DefaultFont.iLogicalSize = nSize > 0 ? nSize : 12;
  m_DefaultFont.iSize = ScaleForDpi(m_DefaultFont.iLogicalSize);
  m_DefaultFont.bBold = bBold;
  m_DefaultFont.bUnderline = bUnderline;
  m_DefaultFont.bItalic = bItalic;
}

// Names are compared without regard to case. The tree is laid out again because text in another
// family takes up different space.
void CPaintManagerUI::ReplaceFontFamily(LPCTSTR pstrFrom, LPCTSTR pstrTo) {
  if (!pstrFrom || !pstrTo) {
    return;
  }
  if (m_DefaultFont.sFontName.CompareNoCase(pstrFrom) == 0) {
    m_DefaultFont.sFontName = pstrTo;
  }
  for (auto& [id, f] : m_mapFonts) {
    if (f.sFontName.CompareNoCase(pstrFrom) == 0) {
      f.sFontName = pstrTo;
    }
  }
  if (m_pRoot) {
    m_pRoot->NeedUpdate();
  }
}

namespace {
// The resource behind an image name: a vector image's state and scale ("a.svg?focus",
// "a.svg|x0.75") are no part of it.
CDuiString ImageResourceName(LPCTSTR bitmap) {
  CDuiString sBase, sModifier, sState;
  int nSize = 0;
  double fScale = 1.0;
  TDrawInfo::SplitModifiers(CDuiString(bitmap), sBase, sModifier, sState, nSize, fScale);
  return sBase;
}
}  // namespace

// Looks only at images already loaded. The pointer stays valid until the image is removed or
// AddImage() loads the same name again.
const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) {
  auto it = m_mapImages.find(ImageResourceName(bitmap).str());
  return it == m_mapImages.end() ? nullptr : it->second.get();
}

// The cache is keyed by name alone, so type matters only when the image has to be loaded.
const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR type, DWORD mask) {
  if (const TImageInfo* p = GetImage(bitmap)) {
    return p;
  }
  return AddImage(bitmap, type, mask);
}

// Returns null and caches nothing when the image cannot be found, so the next GetImageEx() tries
// again. On success it replaces an entry of the same name, and pointers to the old one become
// invalid.
const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, LPCTSTR type, DWORD mask) {
  (void)mask;
  const CDuiString name = ImageResourceName(bitmap);
  const CDuiString sType(type);
  if (name.IsEmpty()) {
    return nullptr;
  }
  std::string bytes;
  bool bFound = false;
  // An empty type or "FILE" means a file on disk; any other type names a resource kind inside the
  // module.
  if (!sType.IsEmpty() && sType.CompareNoCase(_T("FILE")) != 0) {
    HINSTANCE h = GetResourceDll();
    CDuiString upper = name;
    // Resource compilers store names in upper case.
    upper.MakeUpper();
    HRSRC r = h ? FindResourceW(h, upper, sType) : nullptr;
    if (r) {
      const void* p = LockResource(LoadResource(h, r));
      const DWORD n = SizeofResource(h, r);
      if (p) {
        bytes.assign(static_cast<const char*>(p), n);
        bFound = true;
      }
    }
  } else {
    // A file name stays inside the resource folder: no absolute paths, no "..".
    const std::u16string& s = name.str();
    // "icons/a.png" passes, while "../a.png", "/a.png" and "C:a.png" do not. The test is on plain
    // text, so a name like "a..b.png" is turned down as well. Reading s[0] is allowed because an
    // empty name has already returned.
    if (s.find(u"..") == std::u16string::npos && s[0] != u'/' && s[0] != u'\\' &&
        s.find(u':') == std::u16string::npos) {
      const std::string path = jvxwin::NativePath((GetResourcePath() + name).str());
      std::ifstream in(path, std::ios::binary);
      if (in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        bytes = ss.str();
        bFound = true;
      }
    }
  }
  if (!bFound) {
    return nullptr;
  }
  auto info = std::make_unique<TImageInfo>();
  info->sName = name;
  info->sResType = sType;
  info->strBytes = std::move(bytes);
  SniffSize(info->strBytes, info->nX, info->nY);
  // Fetched before the move, which leaves info empty; the map owns the object from then on.
  TImageInfo* p = info.get();
  m_mapImages[name.str()] = std::move(info);
  return p;
}

bool CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
  return m_mapImages.erase(ImageResourceName(bitmap).str()) > 0;
}

void CPaintManagerUI::RemoveAllImages() {
  m_mapImages.clear();
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName,
                                              LPCTSTR pStrControlAttrList) {
  m_mapDefaultAttr[CDuiString(pStrControlName).str()] = CDuiString(pStrControlAttrList).str();
}

CDuiString CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
  auto it = m_mapDefaultAttr.find(CDuiString(pStrControlName).str());
  return it == m_mapDefaultAttr.end() ? CDuiString() : CDuiString(it->second);
}

bool CPaintManagerUI::IsShowFocusIndicators() const {
  return m_bKeyCues || jvxwin::SettingBool("showFocusIndicators", false);
}

// Handles a key before it is dispatched. Filters come first and can claim any message, even Tab. A
// true result means the message is used up and lRes holds its answer.
bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN) {
    m_bKeyCues = true;
  }
  const std::vector<IMessageFilterUI*> filters = m_aPreMessageFilters;
  for (IMessageFilterUI* f : filters) {
    if (std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), f) ==
        m_aPreMessageFilters.end()) {
      continue;
    }
    bool bHandled = false;
    const LRESULT r = f->MessageHandler(uMsg, wParam, lParam, bHandled);
    if (bHandled) {
      lRes = r;
      return true;
    }
  }
  // In dialog mode Tab is consumed even when there is no tab stop to go to.
  if (uMsg == WM_KEYDOWN && wParam == VK_TAB && m_bDialogKeys) {
    // Shift+Tab walks back.
    SetNextTabControl(GetKeyState(VK_SHIFT) >= 0);
    lRes = 0;
    return true;
  }
  return false;
}

// Only keyboard messages for this window or one of its children are looked at. False lets the
// message loop carry on with the message.
bool CPaintManagerUI::TranslateMessage(const LPMSG pMsg) {
  if (!pMsg || !m_hWndPaint) {
    return false;
  }
  if (pMsg->hwnd != m_hWndPaint && !IsChild(m_hWndPaint, pMsg->hwnd)) {
    return false;
  }
  if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
    LRESULT lRes = 0;
    return PreMessageHandler(pMsg->message, pMsg->wParam, pMsg->lParam, lRes);
  }
  return false;
}

// The order decides who gets the key: Escape goes to the dialog even if a control has the focus,
// then the focused control gets its turn, and Enter left over goes to the default button. A
// focused control that is given a key counts as having handled it.
bool CPaintManagerUI::HandleKeyDown(WPARAM vk) {
  TEventUI e;
  e.Type = UIEVENT_KEYDOWN;
  e.chKey = static_cast<TCHAR>(vk);
  e.wParam = vk;
  e.dwTimestamp = static_cast<DWORD>(jvxwin::ClockMs());
  if (vk == VK_ESCAPE && m_bDialogKeys) {
    SendNotify(m_pRoot, DUI_MSGTYPE_DIALOGIDCANCEL);
    return true;
  }
  if (CControlUI* f = m_pFocus) {
    // Enter presses a focused push button; on a check box or option it is the dialog's Enter.
    const bool bTakesReturn =
        (f->GetControlFlags() & UIFLAG_WANTRETURN) != 0 ||
        (f->GetInterface(_T("Button")) != nullptr && f->GetInterface(_T("Option")) == nullptr);
    if (vk != VK_RETURN || bTakesReturn) {
      e.pSender = f;
      f->Event(e);
      return true;
    }
  }
  if (vk == VK_RETURN && m_bDialogKeys) {
    CButtonUI* pDefault = nullptr;
    Walk(m_pRoot, [&](CControlUI* p) {
      auto* b = static_cast<CButtonUI*>(p->GetInterface(_T("Button")));
      // The first default button in tree order wins, and hidden or disabled ones are passed over.
      // Without one the root reports the dialog's OK instead.
      if (!pDefault && b && b->IsDefault() && b->IsVisible() && b->IsEnabled()) {
        pDefault = b;
      }
    });
    if (pDefault) {
      pDefault->Activate();
    } else {
      SendNotify(m_pRoot, DUI_MSGTYPE_DIALOGIDOK);
    }
    return true;
  }
  return false;
}

// Lays out first, so that the hit test uses current positions.
bool CPaintManagerUI::HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  UpdateLayout();
  // The cast to SHORT keeps the sign: a captured mouse can be left of the window, where a low word
  // of 0xFFFB means -5, not 65531.
  const POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  TEventUI e;
  e.ptMouse = pt;
  e.wParam = wParam;
  e.lParam = lParam;
  e.dwTimestamp = static_cast<DWORD>(jvxwin::ClockMs());
  CControlUI* hit = FindControl(pt);
  // A button release does not change the hovered control; the next other mouse message does that.
  if (hit && hit != m_pEventHover && uMsg != WM_LBUTTONUP) {
    if (CControlUI* old = m_pEventHover) {
      TEventUI l = e;
      l.Type = UIEVENT_MOUSELEAVE;
      l.pSender = old;
      m_pEventHover = nullptr;
      old->Event(l);
    }
    m_pEventHover = hit;
    TEventUI en = e;
    en.Type = UIEVENT_MOUSEENTER;
    en.pSender = hit;
    hit->Event(en);
    // The leave and enter handlers may have changed the tree, so the control under the point is
    // looked up again.
    hit = FindControl(pt);
  }
  switch (uMsg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!hit) {
        return false;
      }
      // Set before the focus moves, because removing the control clears this field. The comparison
      // below thus tells whether hit may still be used.
      m_pEventClick = hit;
      if ((hit->GetControlFlags() & UIFLAG_TABSTOP) && hit->IsKeyboardEnabled()) {
        SetFocus(hit);
      }
      if (m_pEventClick != hit) {
        return true;  // the focus change took the control away
      }
      e.Type = uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK;
      e.pSender = hit;
      hit->Event(e);
      return true;
    }
    case WM_LBUTTONUP: {
      // The release goes to the control that took the press, wherever the pointer is now. A
      // release without a press is not handled.
      CControlUI* c = m_pEventClick;
      m_pEventClick = nullptr;
      if (!c) {
        return false;
      }
      e.Type = UIEVENT_BUTTONUP;
      e.pSender = c;
      c->Event(e);
      return true;
    }
    case WM_MOUSEMOVE:
      if (hit) {
        e.Type = UIEVENT_MOUSEMOVE;
        e.pSender = hit;
        hit->Event(e);
      }
      return false;
    default:
      return false;
  }
}

// True means the message is finished with lRes as its result; false passes it on to the window's
// other handling. Message filters see everything first.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (!m_hWndPaint) {
    return false;
  }
  {
    const std::vector<IMessageFilterUI*> filters = m_aMessageFilters;
    for (IMessageFilterUI* f : filters) {
      // Skips a filter that an earlier one removed during this message.
      if (std::find(m_aMessageFilters.begin(), m_aMessageFilters.end(), f) ==
          m_aMessageFilters.end()) {
        continue;
      }
      bool bHandled = false;
      const LRESULT r = f->MessageHandler(uMsg, wParam, lParam, bHandled);
      if (bHandled) {
        lRes = r;
        return true;
      }
    }
  }
  lRes = 0;
  switch (uMsg) {
    case detail::kMsgWindowInit:
      // Attaching several trees in a row posts several messages, but the flag lets only the first
      // send the notification.
      if (!m_bInitSent && m_pRoot) {
        m_bInitSent = true;
        UpdateLayout();
        SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT);
      }
      return true;
    case detail::kMsgLayout:
      // Cleared first, so that a later NeedUpdate() can post again.
      m_bLayoutPosted = false;
      UpdateLayout();
      return true;
    case detail::kMsgCleanup:
      CleanupDelayed();
      return true;
    case detail::kMsgAsyncNotify: {
      std::vector<TNotifyUI> v;
      // One message delivers the whole queue, and later ones may find it empty. Notifications
      // queued by the handlers go into the new list and wait for their own message.
      v.swap(m_aAsyncNotify);
      for (auto& n : v) {
        SendNotify(n, false);
      }
      return true;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC hdc = BeginPaint(m_hWndPaint, &ps);
      if (!hdc) {
        return false;
      }
      // Comes before m_hDcPainting is set, so the controls are in place when drawing starts.
      // GetPaintDC() returns the paint context only between the two assignments.
      UpdateLayout();
      m_hDcPainting = hdc;
      if (m_pRoot && m_pRoot->IsVisible()) {
        m_pRoot->DoPaint(hdc, ps.rcPaint);
      }
      m_hDcPainting = nullptr;
      EndPaint(m_hWndPaint, &ps);
      return true;
    }
    case WM_SIZE:
      m_bUpdateNeeded = true;
      UpdateLayout();
      // Everything moves with the new size: the whole client is painted again.
      InvalidateRect(m_hWndPaint, nullptr, FALSE);
      return false;
    case WM_TIMER:
      for (const auto& t : m_aTimers) {
        if (t.uWinTimer == wParam) {
          TEventUI e;
          e.Type = UIEVENT_TIMER;
          e.pSender = t.pSender;
          e.wParam = t.nLocalID;
          e.dwTimestamp = static_cast<DWORD>(jvxwin::ClockMs());
          t.pSender->Event(e);
          // Returning at once matters: the handler may set or kill timers, which changes the list
          // this loop runs over.
          return true;
        }
      }
      // A timer ID that is not in the list belongs to somebody else and is passed on.
      return false;
    case WM_KEYDOWN:
      m_bKeyCues = true;
      return HandleKeyDown(wParam);
    case WM_CHAR:
      if (m_pFocus) {
        TEventUI e;
        e.Type = UIEVENT_CHAR;
        e.chKey = static_cast<TCHAR>(wParam);
        e.pSender = m_pFocus;
        m_pFocus->Event(e);
        return true;
      }
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
      // The result is dropped on purpose of the flow here: mouse messages go on to the window's
      // own handling even when a control used them.
      HandleMouse(uMsg, wParam, lParam);
      return false;
    case WM_CLOSE:
      // The focused control gets its kill-focus event while the window still exists. The close
      // itself is not consumed.
      SetFocus(nullptr);
      return false;
    default:
      return false;
  }
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst) {
  std::lock_guard<std::mutex> lk(G().lock);
  G().hInstance = hInst;
}

HINSTANCE CPaintManagerUI::GetInstance() {
  std::lock_guard<std::mutex> lk(G().lock);
  return G().hInstance;
}

// Gives the folder with its trailing separator, or an empty string if the path is unknown or does
// not fit the buffer. A null instance means the program's own file.
CDuiString CPaintManagerUI::GetInstancePath() {
  HINSTANCE h = GetInstance();
  char16_t buf[4096];
  const DWORD n = GetModuleFileNameW(h, buf, 4096);
  if (n == 0 || n >= 4096) {
    return CDuiString();
  }
  CDuiString path(buf, static_cast<int>(n));
  const int a = path.ReverseFind(u'/');
  const int b = path.ReverseFind(u'\\');
  // Either kind of slash may come last: "C:\app\a.exe" has its last one at index 6, so the first 7
  // characters, "C:\app\", are kept.
  const int cut = std::max(a, b);
  return cut >= 0 ? path.Left(cut + 1) : CDuiString();
}

// A separator is added if missing, because AddImage() simply joins path and name. An empty path
// stays empty and does not turn into the root folder.
void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
  CDuiString p(pStrPath);
  if (!p.IsEmpty() && p[p.GetLength() - 1] != u'/' && p[p.GetLength() - 1] != u'\\') {
    p += u'/';
  }
  std::lock_guard<std::mutex> lk(G().lock);
  G().sResourcePath = p;
}

CDuiString CPaintManagerUI::GetResourcePath() {
  std::lock_guard<std::mutex> lk(G().lock);
  return G().sResourcePath;
}

void CPaintManagerUI::SetResourceDll(HINSTANCE hInst) {
  std::lock_guard<std::mutex> lk(G().lock);
  G().hResourceDll = hInst;
}

// Without a separate resource module the program's instance serves.
HINSTANCE CPaintManagerUI::GetResourceDll() {
  std::lock_guard<std::mutex> lk(G().lock);
  return G().hResourceDll ? G().hResourceDll : G().hInstance;
}

void CPaintManagerUI::SetResourceZip(LPCTSTR pstrZip) {
  std::lock_guard<std::mutex> lk(G().lock);
  G().sResourceZip = pstrZip;
}

CDuiString CPaintManagerUI::GetResourceZip() {
  std::lock_guard<std::mutex> lk(G().lock);
  return G().sResourceZip;
}

// Built-in classes come first, so a registered factory cannot replace one. An unknown class gives
// null.
CControlUI* CPaintManagerUI::CreateControl(LPCTSTR pstrClass) {
  if (CControlUI* p = detail::CreateBuiltinControl(pstrClass)) {
    return p;
  }
  ControlFactory f;
  {
    std::lock_guard<std::mutex> lk(G().lock);
    auto it = G().factories.find(CDuiString(pstrClass).str());
    if (it != G().factories.end()) {
      // The factory is copied and called after the lock is released; it may call back into
      // functions that take the same lock, which would hang otherwise.
      f = it->second;
    }
  }
  return f ? f() : nullptr;
}

// An empty factory removes the registration; registering a name again replaces the earlier
// factory.
void CPaintManagerUI::RegisterControl(LPCTSTR pstrClass, ControlFactory factory) {
  std::lock_guard<std::mutex> lk(G().lock);
  if (factory) {
    G().factories[CDuiString(pstrClass).str()] = std::move(factory);
  } else {
    G().factories.erase(CDuiString(pstrClass).str());
  }
}

// A forced value wins even when support is switched off. Only then does missing support mean no,
// and only after that is the system setting asked, with the lock already released.
bool CPaintManagerUI::IsHighContrast() {
  {
    std::lock_guard<std::mutex> lk(G().lock);
    if (G().eHighContrast != HighContrastForce::kFollowSystem) {
      return G().eHighContrast == HighContrastForce::kOn;
    }
    if (!G().bHighContrastSupport) {
      return false;
    }
  }
  return jvxwin::SettingBool("highContrast", false);
}

void CPaintManagerUI::SetHighContrastSupport(bool bOn) {
  std::lock_guard<std::mutex> lk(G().lock);
  G().bHighContrastSupport = bOn;
}

bool CPaintManagerUI::IsHighContrastSupport() {
  std::lock_guard<std::mutex> lk(G().lock);
  return G().bHighContrastSupport;
}

void CPaintManagerUI::SetHighContrast(bool bOn) {
  SetHighContrastForce(bOn ? HighContrastForce::kOn : HighContrastForce::kOff);
}

void CPaintManagerUI::FollowSystemHighContrast() {
  SetHighContrastForce(HighContrastForce::kFollowSystem);
}

CPaintManagerUI::HighContrastForce CPaintManagerUI::GetHighContrastForce() {
  std::lock_guard<std::mutex> lk(G().lock);
  return G().eHighContrast;
}

void CPaintManagerUI::SetHighContrastForce(HighContrastForce eForce) {
  std::lock_guard<std::mutex> lk(G().lock);
  G().eHighContrast = eForce;
}

DWORD CPaintManagerUI::GetHighContrastColor(int iIndex) {
  // The system's high-contrast black scheme.
  static const DWORD kPalette[] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF000000, 0xFF3FF23F,
                                   0xFF000000, 0xFFFFFFFF, 0xFF1AEBFF, 0xFF000000};
  // An index outside the table gives opaque black instead of reading past its end.
  if (iIndex < 0 || iIndex >= static_cast<int>(sizeof(kPalette) / sizeof(kPalette[0]))) {
    return 0xFF000000;
  }
  return kPalette[iIndex];
}

// Returns the control it changed, or null when the manager is null or no control has that name.
CControlUI* ctrl_SetText(CPaintManagerUI* pManager, LPCTSTR pstrName, LPCTSTR pstrText) {
  CControlUI* p = pManager ? pManager->FindControl(pstrName) : nullptr;
  if (p) {
    p->SetText(pstrText);
  }
  return p;
}

CControlUI* ctrl_SetToolTip(CPaintManagerUI* pManager, LPCTSTR pstrName, LPCTSTR pstrText) {
  CControlUI* p = pManager ? pManager->FindControl(pstrName) : nullptr;
  if (p) {
    p->SetToolTip(pstrText);
  }
  return p;
}

bool CUIlibApp::IsLogPackage() {
  return jvxwin::SettingBool("duiLogPackage", false);
}

}  // namespace DuiLib
