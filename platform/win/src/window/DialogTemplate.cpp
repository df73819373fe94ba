// Dialogs made from XML dialog templates, their child controls, and the driven modal loop of
// DialogBoxParamW.

#include <tinyxml2.h>
#include <win/dialog.h>
#include <win/gdi.h>
#include <win/resource.h>

#include <algorithm>

#include <cstdio>
#include <map>

#include "window/WindowState.h"

using namespace jvxwin::detail;

namespace {

// Creates dialogs from XML templates and runs them modally even when nobody is there to answer.
// LoadTemplate reads the resource into a CTemplate in dialog units; MakeDialog scales it and
// creates the window with BootstrapProc, which adds controls and font, records the dialog and
// hands over to the caller's procedure. DialogBoxParamW then pumps messages until the dialog ends,
// and after a period without an answer takes the default button, then Cancel. Template names,
// default ids and the idle hook are shared under the lock in Dialogs(), while modal state is kept
// under the separate lock in State().
struct CControlSpec {
  int id = 0;
  std::u16string strClass;
  std::u16string strText;
  RECT rc{0, 0, 0, 0};  // dialog units
  bool bDefault = false;
  DWORD nStyle = 0;  // the template's styles of its class
};

struct CTemplate {
  std::u16string strName;
  std::u16string strCaption;
  int nWidth = 0;  // dialog units, as the controls'
  int nHeight = 0;
  std::vector<CControlSpec> controls;
  // The last control marked as default wins; without one, Enter and the unattended loop use IDOK.
  int nDefaultId = IDOK;
  std::u16string strFont;
  int nFontSize = 0;  // points
};

// The lock guards both the hook and the table. Entries leave through ForgetDialog or through the
// sweep in BootstrapProc.
struct CDialogs {
  std::mutex lock;
  jvxwin::DialogIdleHook hook;
  std::map<HWND, std::pair<std::u16string, int>> info;  // template name, default id
};

// Allocated once and not destroyed, so dialogs closed while the process exits can still reach the
// table.
CDialogs& Dialogs() {
  static CDialogs* p = new CDialogs;
  return *p;
}

// A numeric resource name becomes its decimal digits, so 101 gives "101", and both kinds of name
// can be kept as text.
std::u16string NameOf(LPCWSTR lpName) {
  if (IS_INTRESOURCE(lpName)) {
    return jvxwin::Utf8ToUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(lpName)));
  }
  return std::u16string(jvxwin::View(lpName));
}

// n * nNum / nDen rounded to the nearest, halves away from zero.
int ScaleRounded(int n, int nNum, int nDen) {
  // The product is formed in 64 bits, so two large ints do not overflow it. With 5 * 6 / 4 the
  // steps are (30 + 2) / 4 = 8; with -5 they are (-30 - 2) / 4 = -8, because division truncates
  // toward zero.
  const int64_t v = static_cast<int64_t>(n) * nNum;
  const int64_t r = (v >= 0 ? v + nDen / 2 : v - nDen / 2) / nDen;
  return static_cast<int>(r);
}

// The pixel height of a font of nPoints at dpi, as the template's font is made.
LONG FontPixels(int nPoints, UINT dpi) {
  // A point is 1/72 inch, and adding 36, half of 72, rounds to the nearest: 8 points at 96 dpi are
  // 804 / 72, that is 11 pixels.
  return static_cast<LONG>((nPoints * static_cast<int>(dpi) + 36) / 72);
}

// The dialog base units of a template at dpi: the average character width and the line height
// of its font (an advance of (s + 1) / 2, the mean the text engine's faces are sized to, and a
// line of s + s / 3 + 1 for a font of s pixels); without a font, those of the system font (8 by 16
// at 96 dpi). A dialog unit is a quarter of the width and an eighth of the height.
SIZE BaseUnits(const CTemplate& t, UINT dpi) {
  if (t.strFont.empty() || t.nFontSize <= 0) {
    return SIZE{ScaleRounded(8, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
                ScaleRounded(16, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  }
  // For 8 points at 96 dpi s is 11, which gives a width of (11 + 1) / 2 = 6 and a height of 11 + 3
  // + 1 = 15.
  const LONG s = FontPixels(t.nFontSize, dpi);
  return SIZE{(s + 1) / 2, s + s / 3 + 1};
}

// Width and height are scaled by themselves and not as the difference of scaled edges, so controls
// of equal size stay equal wherever they stand. With base units of 6 by 15, a control of 50 by 14
// units becomes 75 by 26 pixels.
RECT DialogUnitsToPixels(const RECT& rc, SIZE base) {
  const int x = ScaleRounded(rc.left, base.cx, 4);
  const int y = ScaleRounded(rc.top, base.cy, 8);
  return RECT{x, y, x + ScaleRounded(rc.right - rc.left, base.cx, 4),
              y + ScaleRounded(rc.bottom - rc.top, base.cy, 8)};
}

// A control's styles: names separated by "|" ("SS_CENTER|SS_NOPREFIX"); false for a name this
// stand-in does not know.
bool ParseStyle(const char* sz, DWORD* pStyle) {
  static const std::pair<const char*, DWORD> kStyles[] = {
      {"SS_LEFT", SS_LEFT},
      {"SS_CENTER", SS_CENTER},
      {"SS_RIGHT", SS_RIGHT},
      {"SS_ICON", SS_ICON},
      {"SS_BLACKRECT", SS_BLACKRECT},
      {"SS_GRAYRECT", SS_GRAYRECT},
      {"SS_WHITERECT", SS_WHITERECT},
      {"SS_BLACKFRAME", SS_BLACKFRAME},
      {"SS_GRAYFRAME", SS_GRAYFRAME},
      {"SS_WHITEFRAME", SS_WHITEFRAME},
      {"SS_SIMPLE", SS_SIMPLE},
      {"SS_LEFTNOWORDWRAP", SS_LEFTNOWORDWRAP},
      {"SS_ETCHEDFRAME", SS_ETCHEDFRAME},
      {"SS_NOPREFIX", SS_NOPREFIX},
      {"SS_SUNKEN", SS_SUNKEN},
  };
  *pStyle = 0;
  const std::string all = sz ? sz : "";
  size_t at = 0;
  // Empty or null text is valid and means no styles. After the last name at is one past the end
  // and the loop stops, whereas a trailing "|" leaves at equal to the size, yields an empty name
  // and so fails.
  while (at <= all.size() && !all.empty()) {
    const size_t bar = std::min(all.find('|', at), all.size());
    std::string name = all.substr(at, bar - at);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    const auto* it = std::find_if(std::begin(kStyles), std::end(kStyles),
                                  [&](const auto& k) { return name == k.first; });
    if (it == std::end(kStyles)) {
      return false;
    }
    *pStyle |= it->second;
    at = bar + 1;
  }
  return true;
}

bool LoadTemplate(HINSTANCE hInst, LPCWSTR lpName, CTemplate& t) {
  HRSRC r = hInst && lpName ? FindResourceW(hInst, lpName, RT_DIALOG) : nullptr;
  if (!r) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  const char* p = static_cast<const char*>(LockResource(LoadResource(hInst, r)));
  // Resource data carries its own size and no terminator, so the string is built from pointer and
  // length.
  std::string bytes(p ? p : "", p ? SizeofResource(hInst, r) : 0);
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    bytes.erase(0, 3);
  }
  tinyxml2::XMLDocument doc;
  const tinyxml2::XMLElement* root = nullptr;
  // Text that is not well-formed XML and a root other than "dialog" are reported alike, as
  // unusable resource data.
  if (doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS ||
      !(root = doc.RootElement()) || std::string(root->Name()) != "dialog") {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  t.strName = NameOf(lpName);
  t.strCaption = jvxwin::Utf8ToUtf16(root->Attribute("caption") ? root->Attribute("caption") : "");
  t.nWidth = root->IntAttribute("width", 0);
  t.nHeight = root->IntAttribute("height", 0);
  t.strFont = jvxwin::Utf8ToUtf16(root->Attribute("font") ? root->Attribute("font") : "");
  t.nFontSize = root->IntAttribute("fontSize", 0);
  for (const auto* c = root->FirstChildElement("control"); c;
       c = c->NextSiblingElement("control")) {
    CControlSpec s;
    s.id = c->IntAttribute("id", 0);
    // A control without a class is a STATIC, and absent numbers count as 0.
    s.strClass = jvxwin::Utf8ToUtf16(c->Attribute("class") ? c->Attribute("class") : "STATIC");
    s.strText = jvxwin::Utf8ToUtf16(c->Attribute("text") ? c->Attribute("text") : "");
    const int x = c->IntAttribute("x", 0);
    const int y = c->IntAttribute("y", 0);
    s.rc = RECT{x, y, x + c->IntAttribute("width", 0), y + c->IntAttribute("height", 0)};
    s.bDefault = c->BoolAttribute("default", false);
    // One unknown style name rejects the whole template, so a misspelling shows up as a failed
    // dialog and not as a control that looks wrong.
    if (!ParseStyle(c->Attribute("style"), &s.nStyle)) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return false;
    }
    if (s.bDefault) {
      t.nDefaultId = s.id;
    }
    t.controls.push_back(s);
  }
  return true;
}

LRESULT CALLBACK ControlProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_SETFONT:
      // The handle is only remembered for WM_GETFONT; the control neither copies nor deletes the
      // font.
      SetPropW(h, u"JvxFont", reinterpret_cast<HANDLE>(w));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(GetPropW(h, u"JvxFont"));
    default:
      return DefWindowProcW(h, msg, w, l);
  }
}

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // A programmatic click and a released mouse button take the same path: the parent gets
  // WM_COMMAND with the id in the low word and BN_CLICKED in the high word. Disabled or hidden
  // buttons swallow both. The send is synchronous and may destroy the button, so h is not used
  // afterwards.
  if (msg == BM_CLICK || msg == WM_LBUTTONUP) {
    if (IsWindowEnabled(h) && IsWindowVisible(h)) {
      SendMessageW(GetParent(h), WM_COMMAND,
                   static_cast<WPARAM>(MAKELONG(GetDlgCtrlID(h), BN_CLICKED)),
                   reinterpret_cast<LPARAM>(h));
    }
    return 0;
  }
  return ControlProc(h, msg, w, l);
}

}  // namespace

void jvxwin::detail::EnsureControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::pair<const char16_t*, WNDPROC> kClasses[] = {
        {u"STATIC", ControlProc}, {u"BUTTON", ButtonProc}, {u"EDIT", ControlProc}};
    for (const auto& [name, proc] : kClasses) {
      WNDCLASSEXW probe{};
      probe.cbSize = sizeof(probe);
      // A class that is already registered keeps its procedure. The others are added as global
      // classes, so that controls created with any module's instance find them.
      if (GetClassInfoExW(nullptr, name, &probe)) {
        continue;
      }
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.style = CS_GLOBALCLASS;
      wc.lpfnWndProc = proc;
      wc.lpszClassName = name;
      RegisterClassExW(&wc);
    }
  });
}

namespace {

// Lives on MakeDialog's stack and points to the caller's template, so it may be used only while
// the window is being created, that is, during WM_INITDIALOG.
struct CBootstrap {
  const CTemplate* pTemplate;
  SIZE base;  // dialog base units at the window's dpi
  HINSTANCE hInst;
  DLGPROC real;
  LPARAM lReal;
};

// The first procedure of a template dialog: makes the controls, then hands the dialog to its own
// procedure for WM_INITDIALOG and everything after.
INT_PTR CALLBACK BootstrapProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  (void)w;
  // Messages that arrive before WM_INITDIALOG are left unhandled: the caller's procedure has not
  // been initialised, and l is not a CBootstrap there.
  if (msg != WM_INITDIALOG) {
    return FALSE;
  }
  const auto* b = reinterpret_cast<const CBootstrap*>(l);
  for (const CControlSpec& c : b->pTemplate->controls) {
    DWORD style = WS_CHILD | WS_VISIBLE | c.nStyle;
    // Only buttons become tab stops here. The comparison is exact, so a class written in other
    // case gets no button styles.
    if (c.strClass == u"BUTTON") {
      style |= WS_TABSTOP | (c.bDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    }
    const RECT rc = DialogUnitsToPixels(c.rc, b->base);
    CreateWindowExW(0, c.strClass.c_str(), c.strText.c_str(), style, rc.left, rc.top,
                    rc.right - rc.left, rc.bottom - rc.top, h,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), b->hInst, nullptr);
  }
  if (!b->pTemplate->strFont.empty() && b->pTemplate->nFontSize > 0) {
    // The template's font is the dialog's (WM_GETFONT) and every control's, before
    // WM_INITDIALOG, as a dialog with DS_SETFONT gets it.
    LOGFONTW lf{};
    const UINT dpi = GetDpiForWindow(h) ? GetDpiForWindow(h) : USER_DEFAULT_SCREEN_DPI;
    // A negative height asks for the character height without internal leading. It uses the same
    // FontPixels as BaseUnits, so the text fits the grid the controls were laid out on.
    lf.lfHeight = -FontPixels(b->pTemplate->nFontSize, dpi);
    lf.lfWeight = FW_NORMAL;
    // One place is left for the terminator, which the zeroed LOGFONTW already supplies; a longer
    // face name is cut.
    const size_t n = std::min<size_t>(b->pTemplate->strFont.size(), LF_FACESIZE - 1);
    std::copy_n(b->pTemplate->strFont.data(), n, lf.lfFaceName);
    HFONT hFont = CreateFontIndirectW(&lf);
    SetPropW(h, kDialogFontProp, hFont);
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    }
  }
  {
    std::lock_guard<std::mutex> lk(Dialogs().lock);
    // Handles whose window is gone are dropped before the new entry is added, so the table does
    // not grow with dead dialogs.
    for (auto it = Dialogs().info.begin(); it != Dialogs().info.end();) {
      it = IsWindow(it->first) ? std::next(it) : Dialogs().info.erase(it);
    }
    Dialogs().info[h] = {b->pTemplate->strName, b->pTemplate->nDefaultId};
  }
  // The procedure is switched before it is called, so that messages caused by its own
  // WM_INITDIALOG work reach it and not this function. Its return value is passed on as the answer
  // to WM_INITDIALOG.
  SetWindowLongPtrW(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(b->real));
  return b->real(h, WM_INITDIALOG, 0, b->lReal);
}

HWND MakeDialog(const CTemplate& t, HINSTANCE hInst, HWND hOwner, DLGPROC proc, LPARAM lInit) {
  // Refused before a window exists, because BootstrapProc calls the procedure without a test.
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The classes have to be registered before BootstrapProc creates controls of them.
  EnsureControlClasses();
  jvxwin::DialogLayout dlg;
  dlg.strTitle = t.strCaption;
  dlg.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // The window is not made yet: its dpi is the system's, as every window's here.
  const UINT dpi = GetDpiForSystem() ? GetDpiForSystem() : USER_DEFAULT_SCREEN_DPI;
  const SIZE base = BaseUnits(t, dpi);
  dlg.rc = DialogUnitsToPixels(RECT{0, 0, t.nWidth, t.nHeight}, base);
  CBootstrap b{&t, base, hInst, proc, lInit};
  return jvxwin::CreateDialogWindow(hOwner, BootstrapProc, reinterpret_cast<LPARAM>(&b), dlg);
}

// Takes the state lock, so it must not be called with that lock held. The shared pointer keeps the
// record readable after the window itself is gone.
bool Ended(const std::shared_ptr<CWnd>& w) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return w->bGone || w->bModalEnded;
}

}  // namespace

extern "C" {

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance,
                               LPCWSTR lpTemplateName,
                               HWND hWndParent,
                               DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  CTemplate t;
  if (!LoadTemplate(hInstance, lpTemplateName, t)) {
    return nullptr;
  }
  HWND h = MakeDialog(t, hInstance, hWndParent, lpDialogFunc, dwInitParam);
  if (h) {
    // A modeless dialog is shown and returned at once; its messages are left to the caller's loop.
    ShowWindow(h, SW_SHOW);
  }
  return h;
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance,
                               LPCWSTR lpTemplateName,
                               HWND hWndParent,
                               DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  CTemplate t;
  if (!LoadTemplate(hInstance, lpTemplateName, t)) {
    return -1;
  }
  HWND h = MakeDialog(t, hInstance, hWndParent, lpDialogFunc, dwInitParam);
  if (!h) {
    return -1;
  }
  auto w = Find(h);
  auto q = CurrentQueue();
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    // Both counters are lowered again at the end of this function, so an early return added
    // between here and there would leave them raised.
    ++w->nModalRuns;
    ++q->nModalDepth;
  }
  const HWND owner = GetWindow(h, GW_OWNER);
  // Remembered so that an owner that was already disabled, for instance by an outer dialog, is not
  // enabled when this one closes.
  const bool bOwnerWasEnabled = owner && IsWindowEnabled(owner);
  if (bOwnerWasEnabled) {
    EnableWindow(owner, FALSE);
  }
  // A dialog that its procedure ended during WM_INITDIALOG is not shown.
  if (!Ended(w)) {
    ShowWindow(h, SW_SHOW);
  }
  const std::string strName = jvxwin::Utf16ToUtf8(t.strName);
  bool bQuit = false;
  int nPhase = 0;  // 0 waiting, 1 default button taken
  uint64_t nIdleSince = 0;
  bool bIdle = false;
  while (!Ended(w)) {
    MSG m;
    while (!Ended(w) && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // WM_QUIT was taken off the queue here, so it is posted again for the loop outside, with
        // its exit code. The dialog itself then returns -1.
        PostQuitMessage(static_cast<int>(m.wParam));
        bQuit = true;
        break;
      }
      // Messages for other windows of the thread are also fetched by this loop, but they are only
      // dispatched and get no dialog key handling.
      const bool bOurs = m.hwnd && (m.hwnd == h || IsChild(h, m.hwnd));
      if (bOurs && m.message == WM_KEYDOWN && m.wParam == VK_RETURN) {
        // Enter is the default button's, whichever control has the focus.
        SendMessageW(h, WM_COMMAND, static_cast<WPARAM>(MAKELONG(t.nDefaultId, BN_CLICKED)),
                     reinterpret_cast<LPARAM>(GetDlgItem(h, t.nDefaultId)));
        continue;
      }
      if (bOurs && IsDialogMessageW(h, &m)) {
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (bQuit || Ended(w)) {
      break;
    }
    jvxwin::DialogIdleHook hook;
    {
      std::lock_guard<std::mutex> lk(Dialogs().lock);
      // The hook is copied and then called without the lock, since it may itself call
      // SetDialogIdleHook or DialogDefaultId, which take the same lock and would block forever.
      hook = Dialogs().hook;
    }
    // A hook that returns true has acted on the dialog, so the waiting time starts afresh and new
    // messages are handled first.
    if (hook && hook(h)) {
      bIdle = false;
      continue;
    }
    if (Ended(w)) {
      break;
    }
    // Nobody plays the user: the dialog is left to its timers and messages for a while.
    const uint64_t now = jvxwin::ClockMs();
    // The wait runs from the first turn in which the queue was empty. Ordinary messages do not
    // restart it, so a dialog with a steady timer still runs out of patience.
    if (!bIdle) {
      bIdle = true;
      nIdleSince = now;
    }
    if (now - nIdleSince >= jvxwin::kDialogPatienceMs) {
      // The first expiry presses the default button and grants one more full period, since the
      // dialog may stay open after it. The second ends the dialog with IDCANCEL.
      if (nPhase == 0) {
        std::fprintf(stderr, "jvxwin: dialog %s: nobody answers: takes its default button (%d)\n",
                     strName.c_str(), t.nDefaultId);
        nPhase = 1;
        nIdleSince = now;
        SendMessageW(h, WM_COMMAND, static_cast<WPARAM>(MAKELONG(t.nDefaultId, BN_CLICKED)),
                     reinterpret_cast<LPARAM>(GetDlgItem(h, t.nDefaultId)));
      } else {
        std::fprintf(stderr, "jvxwin: dialog %s: still open: ended with Cancel\n", strName.c_str());
        EndDialog(h, IDCANCEL);
      }
      continue;
    }
    // Waits at most 100 ms, or less when the end is nearer: with 30 ms of patience left the step
    // is 30. The test above guarantees that some patience remains, so the subtraction cannot wrap
    // and the step is at least 1.
    const uint32_t step = static_cast<uint32_t>(
        std::min<uint64_t>(100, jvxwin::kDialogPatienceMs - (now - nIdleSince)));
    // A virtual clock moves only when it is advanced, so a real wait would not bring the timeout
    // closer. Otherwise the wait ends early when input arrives.
    if (jvxwin::IsVirtualClock()) {
      jvxwin::Advance(step);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, step, QS_ALLINPUT);
    }
  }
  INT_PTR result = 0;
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    // The result is read from the record and not from the window, which may already be destroyed.
    result = bQuit ? -1 : w->nModalResult;
    w->bModalEnded = false;
    --w->nModalRuns;
    --q->nModalDepth;
  }
  // The owner is enabled before the dialog is destroyed. A disabled owner cannot take the
  // activation, and Windows would give it to some other window.
  if (bOwnerWasEnabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  if (IsWindow(h)) {
    DestroyWindow(h);
  }
  return result;
}

}  // extern "C"

namespace jvxwin {

namespace detail {

// Does nothing for a handle that is not in the table, so it can be called for dialogs that were
// not made from a template.
void ForgetDialog(HWND hDlg) {
  std::lock_guard<std::mutex> lk(Dialogs().lock);
  Dialogs().info.erase(hDlg);
}

}  // namespace detail

// Returns a copy made under the lock, or an empty name for a handle that is not in the table.
std::u16string DialogTemplateName(HWND hDlg) {
  std::lock_guard<std::mutex> lk(Dialogs().lock);
  auto it = Dialogs().info.find(hDlg);
  return it == Dialogs().info.end() ? std::u16string() : it->second.first;
}

int DialogDefaultId(HWND hDlg) {
  std::lock_guard<std::mutex> lk(Dialogs().lock);
  auto it = Dialogs().info.find(hDlg);
  return it == Dialogs().info.end() ? IDOK : it->second.second;
}

// An empty hook switches the feature off. Modal loops fetch the hook anew on each idle turn, so a
// change also reaches dialogs that are already open.
void SetDialogIdleHook(DialogIdleHook hook) {
  std::lock_guard<std::mutex> lk(Dialogs().lock);
  Dialogs().hook = std::move(hook);
}

}  // namespace jvxwin
