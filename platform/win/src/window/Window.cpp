// Window classes, windows and their state: handles, procedures, styles, rectangles, activation,
// focus, properties and the one monitor.

#include <win/prefix.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "gdi/GdiInternal.h"
#include "window/WindowState.h"

// Keeps the windows of this process in one shared, locked table and answers the window calls from
// it. A call finds its window by handle under the state lock and changes the record there;
// messages go to window procedures after the lock is released, because a procedure may call back
// into these same functions. Creation enters the record first, then sends the creation messages,
// publishes a top-level window for other processes and shows it; destruction withdraws and removes
// it again. Active window and focus belong to a thread's queue, the foreground window to the
// shared state. Screen and monitor answers are worked out from settings on each call.
#define ERROR_CANNOT_FIND_WND_CLASS 1407L

namespace {

// Creations a test asked to fail, by folded class name: how many more, and with which error.
struct CForcedFailures {
  // Separate from the state lock. CreateWindowExW reaches this one while it holds the state lock,
  // so code holding this one must not ask for the state lock, or two threads could wait for each
  // other.
  std::mutex lock;
  // A stored count is at least 1: a request for zero or less removes the entry, and so does the
  // creation that uses up the last one.
  std::map<std::u16string, std::pair<int, DWORD>> byClass;
};

// The local static is built at the first call, so it is ready even when another file's static
// initialiser gets here first.
CForcedFailures& ForcedFailures() {
  static CForcedFailures s;
  return s;
}

// True (and the error set) when this creation of the class is one a test made fail.
bool TakeForcedFailure(const std::u16string& strClass) {
  CForcedFailures& f = ForcedFailures();
  std::lock_guard<std::mutex> lk(f.lock);
  const auto it = f.byClass.find(jvxwin::detail::Fold(strClass));
  if (it == f.byClass.end()) {
    return false;
  }
  // Copied out before the erase below, which ends the entry.
  const DWORD dwError = it->second.second;
  // With a count of 2, the first creation leaves 1, the second reaches 0 and erases the entry, and
  // the third finds nothing and goes ahead.
  if (--it->second.first <= 0) {
    f.byClass.erase(it);
  }
  SetLastError(dwError);
  return true;
}

}  // namespace

namespace jvxwin::detail {

// The caller holds the state lock. A window marked bGone counts as not found, even while someone
// still holds its record. The shared pointer keeps the record alive after the lock is released,
// but not the window, so code that ran a procedure in between has to look the handle up again.
std::shared_ptr<CWnd> FindLocked(CState& st, HWND h) {
  if (!h) {
    return nullptr;
  }
  auto it = st.wnds.find(Key(h));
  return it == st.wnds.end() || it->second->bGone ? nullptr : it->second;
}

// Takes the state lock itself, so code that already holds it must use FindLocked; the mutex is not
// recursive. The window can leave the table as soon as this returns, though its record stays
// readable through the result.
std::shared_ptr<CWnd> Find(HWND h) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return FindLocked(st, h);
}

// A class argument is either text or an atom packed into the pointer value. True means that a name
// was found for it, not that the class exists: text is passed on unchecked, while an atom has to
// match a registered class. On false the output is left as it was.
bool ClassArgName(CState& st, LPCWSTR arg, std::u16string* out) {
  if (!arg) {
    return false;
  }
  // A value that fits in 16 bits is an atom and must not be read as a string.
  if (IS_INTRESOURCE(arg)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(arg));
    for (const auto& [key, cls] : st.classes) {
      if (cls->atom == atom) {
        *out = cls->strName;
        return true;
      }
    }
    return false;
  }
  *out = std::u16string(View(arg));
  return true;
}

// Drops the classes a module registered, except those that still have windows, whose records point
// at the class. A null instance is refused at once, because it would match the classes registered
// without a module.
void ForgetModuleClasses(HINSTANCE hInstance) {
  if (!hInstance) {
    return;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  for (auto it = st.classes.begin(); it != st.classes.end();) {
    if (it->second->hInstance == hInstance && it->second->nWindows == 0) {
      // The erase returns the next position, so the other branch alone steps forward; stepping
      // here too would skip a class.
      it = st.classes.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace jvxwin::detail

using namespace jvxwin::detail;
using jvxwin::View;

namespace {

// The class a module sees by that name: its own, then a global one, then one of the system (no
// instance). A caller without an instance takes the first class of the name, as the stand-in's
// own callers always did.
std::shared_ptr<CWndClass> FindClassLocked(CState& st, LPCWSTR name, HINSTANCE hInstance) {
  std::u16string text;
  if (!ClassArgName(st, name, &text)) {
    return nullptr;
  }
  const std::u16string key = Fold(text);
  // The exact pair of name and instance is tried first, so a module's own class hides a global or
  // system class of the same name.
  auto it = st.classes.find({key, reinterpret_cast<uintptr_t>(hInstance)});
  if (it != st.classes.end()) {
    return it->second;
  }
  std::shared_ptr<CWndClass> system, any;
  // Keys sort by name and then by instance, so starting at instance 0 visits every registration of
  // this name in one run, which ends where the name changes.
  for (auto at = st.classes.lower_bound({key, 0}); at != st.classes.end() && at->first.first == key;
       ++at) {
    if (at->second->style & CS_GLOBALCLASS) {
      return at->second;
    }
    // Remembered rather than returned, since a global class further along the run still goes
    // before it.
    if (!at->second->hInstance && !system) {
      system = at->second;
    }
    if (!any) {
      any = at->second;
    }
  }
  if (system) {
    return system;
  }
  return hInstance ? nullptr : any;
}

// Builds the same pair that RegisterClassExW stores under. If the two differed, UnregisterClassW
// would report success and erase nothing.
std::pair<std::u16string, uintptr_t> ClassKey(const CWndClass& cls) {
  return {Fold(cls.strName), reinterpret_cast<uintptr_t>(cls.hInstance)};
}

// One monitor. The rectangles exclude their right and bottom edges: a screen 1920 wide covers
// columns 0 to 1919 and has right = 1920.
struct CScreen {
  RECT monitor;
  RECT work;
  UINT dpi;
};

// Builds the primary screen from the settings and keeps nothing between calls. Width and height
// are clamped to 1 through 65535, so the screen has an area whatever the settings say.
CScreen Screen() {
  CScreen s{};
  const LONG w =
      static_cast<LONG>(std::clamp<int64_t>(jvxwin::SettingInt("screenWidth", 1920), 1, 65535));
  const LONG h =
      static_cast<LONG>(std::clamp<int64_t>(jvxwin::SettingInt("screenHeight", 1080), 1, 65535));
  s.monitor = RECT{0, 0, w, h};
  // With no settings a 1920 by 1080 screen gets the work area 0,0,1920,1040. A screen 40 high or
  // less gives up no strip, as nothing would be left of it.
  s.work = RECT{static_cast<LONG>(jvxwin::SettingInt("workAreaLeft", 0)),
                static_cast<LONG>(jvxwin::SettingInt("workAreaTop", 0)),
                static_cast<LONG>(jvxwin::SettingInt("workAreaRight", w)),
                static_cast<LONG>(jvxwin::SettingInt("workAreaBottom", h > 40 ? h - 40 : h))};
  // A work area that is empty or leaves the screen is no work area: take the whole screen.
  if (s.work.left < 0 || s.work.top < 0 || s.work.right > w || s.work.bottom > h ||
      s.work.left >= s.work.right || s.work.top >= s.work.bottom) {
    s.work = s.monitor;
  }
  const int64_t dpi = jvxwin::SettingInt("dpi", USER_DEFAULT_SCREEN_DPI);
  // A value out of range is replaced, not clamped: 1000 gives the default of 96, not 960.
  s.dpi = dpi >= 48 && dpi <= 960 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
  return s;
}

// A monitor handle is this base plus the index in the list, so index 0 is 0x10001 and index 2 is
// 0x10003. No handle is null, and GetMonitorInfoW gets the index back by subtraction. The handle
// names a place in the list: when the list changes, the same handle can mean another monitor.
constexpr uintptr_t kFirstMonitor = 0x10001;

HMONITOR MonitorHandle(size_t nIndex) {
  return reinterpret_cast<HMONITOR>(kFirstMonitor + nIndex);
}

// The monitors of the desktop: the prefix setting "monitors" lists them as
// "left,top,right,bottom[,workLeft,workTop,workRight,workBottom]" separated by ";" (the first is
// the primary one; an empty list is a desktop without a display); without the setting, the one
// monitor of the screen settings.
std::vector<CScreen> Monitors() {
  // Also the template for the listed monitors, which take their dpi from it.
  const CScreen primary = Screen();
  // The default is a marker that no list of numbers contains. It tells a setting that is absent,
  // which gives the one screen, from one that is present but empty, which gives no monitor.
  const std::string strList = jvxwin::SettingString("monitors", "\x01");
  if (strList == "\x01") {
    return {primary};
  }
  std::vector<CScreen> vec;
  size_t nStart = 0;
  while (nStart < strList.size()) {
    size_t nEnd = strList.find(';', nStart);
    if (nEnd == std::string::npos) {
      nEnd = strList.size();
    }
    std::vector<long> v;
    const std::string strItem = strList.substr(nStart, nEnd - nStart);
    const char* p = strItem.c_str();
    while (*p) {
      char* pEnd = nullptr;
      // Reads numbers up to the first text that is not a number, or the first number not followed
      // by a comma; what was read until then is kept and judged by its count below. Without the
      // break on no progress the loop would not end.
      const long n = std::strtol(p, &pEnd, 10);
      if (pEnd == p) {
        break;
      }
      v.push_back(n);
      p = *pEnd == ',' ? pEnd + 1 : pEnd;
      if (*pEnd != ',') {
        break;
      }
    }
    // An item with another count of numbers, or without an area, is skipped, and the later ones
    // move up: if the first item is skipped, the second becomes index 0 and so the primary
    // monitor.
    if ((v.size() == 4 || v.size() == 8) && v[0] < v[2] && v[1] < v[3]) {
      CScreen s = primary;
      s.monitor = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]),
                       static_cast<LONG>(v[3])};
      s.work = s.monitor;
      // The work area has to lie inside its monitor and have an area itself.
      // "0,0,800,600,0,0,800,560" gives a work area 560 high; with 700 as the last number the
      // whole monitor is used.
      if (v.size() == 8 && v[4] >= v[0] && v[5] >= v[1] && v[6] <= v[2] && v[7] <= v[3] &&
          v[4] < v[6] && v[5] < v[7]) {
        s.work = RECT{static_cast<LONG>(v[4]), static_cast<LONG>(v[5]), static_cast<LONG>(v[6]),
                      static_cast<LONG>(v[7])};
      }
      vec.push_back(s);
    }
    // Steps over the separator. After the last item this lands past the end of the text, which
    // ends the loop.
    nStart = nEnd + 1;
  }
  return vec;
}

// The distance from a rectangle to a monitor, squared (0 when they meet).
int64_t DistanceSquared(const RECT& rc, const RECT& m) {
  // The 1 is added because right and bottom edges are exclusive: a rectangle that starts exactly
  // at the monitor's right edge does not meet it and has distance 1, not 0. With left = 1930 and a
  // monitor ending at 1920, dx is 11, and with dy = 0 the result is 121.
  const int64_t dx = rc.right <= m.left   ? m.left - rc.right + 1
                     : rc.left >= m.right ? rc.left - m.right + 1
                                          : 0;
  const int64_t dy = rc.bottom <= m.top   ? m.top - rc.bottom + 1
                     : rc.top >= m.bottom ? rc.top - m.bottom + 1
                                          : 0;
  return dx * dx + dy * dy;
}

// Asks for values until one is free in the table. Null is passed through at once, since it means
// that no handle could be had; CreateWindowExW turns it into an error.
HWND NewHandleLocked(CState& st) {
  for (;;) {
    HWND h = reinterpret_cast<HWND>(NextWindowHandleValue());
    if (!h || st.wnds.find(Key(h)) == st.wnds.end()) {
      return h;
    }
  }
}

// The screen position of a window's client origin.
POINT OriginLocked(CState& st, const CWnd& w) {
  // A child's rectangle is relative to its parent, so the corners of all ancestors are added. A
  // child at (10,20) in a child at (5,5) in a top-level window at (100,100) starts at (115,125).
  // Owners are not followed, as they do not shift a window.
  POINT p{w.rc.left, w.rc.top};
  for (auto parent = FindLocked(st, w.parent); parent; parent = FindLocked(st, parent->parent)) {
    p.x += parent->rc.left;
    p.y += parent->rc.top;
  }
  return p;
}

// Climbs by parent and not by owner, so an owned dialog is its own root. If a parent is already
// gone, the last window reached is the answer; an unknown handle gives null.
HWND RootLocked(CState& st, HWND h) {
  auto w = FindLocked(st, h);
  while (w && w->parent) {
    auto p = FindLocked(st, w->parent);
    if (!p) {
      break;
    }
    w = p;
  }
  return w ? w->h : nullptr;
}

// Makes one kind of key from both kinds of name: the number 5 becomes "#5", and text is folded so
// that its case does not matter. The text "#5" therefore names the same property as the number 5.
// Callers turn null away first, as it would pass for the number 0.
std::u16string PropKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) {
    return u"#" + jvxwin::Utf8ToUtf16(std::to_string(reinterpret_cast<ULONG_PTR>(name)));
  }
  return Fold(View(name));
}

// Looked up anew for each message, so a procedure replaced through SetWindowLongPtrW gets the very
// next one. The lock is free again before the procedure runs.
WNDPROC ProcOf(HWND h) {
  auto w = Find(h);
  return w ? w->proc : nullptr;
}

// Calls the window's procedure directly (the caller is on the window's thread).
LRESULT Direct(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return CallProc(ProcOf(h), h, msg, wp, lp, SelfPid(), false);
}

// Pre-order list of the window and its descendants.
void TreeLocked(CState& st, HWND h, std::vector<HWND>* out) {
  auto w = FindLocked(st, h);
  if (!w) {
    return;
  }
  // The parent goes in before its children, so walking the list backwards meets children before
  // their parents; DestroyWindow relies on both directions. Handles are appended, so one list can
  // collect several trees.
  out->push_back(h);
  for (HWND c : w->children) {
    TreeLocked(st, c, out);
  }
}

// This process's top-level windows but the message-only ones.
std::vector<HWND> OwnTopLevelWindows() {
  // Returns a copy, so that callers can run callbacks and procedures without the lock. A handle in
  // it may have been destroyed by the time it is used.
  std::vector<HWND> list;
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  for (HWND h : st.topLevel) {
    auto w = FindLocked(st, h);
    if (w && !w->bMessageOnly) {
      list.push_back(h);
    }
  }
  return list;
}

// Undoes what CreateWindowExW registered and clears what still names the window: the class count,
// the parent's or the top-level list, the queue, the foreground, the properties and the table
// entry. The caller holds the state lock and its own shared pointer, which keeps the record alive
// past the erase. Children are not touched, so they have to be removed first.
void RemoveLocked(CState& st, const std::shared_ptr<CWnd>& w) {
  // From here on FindLocked no longer returns the window, and code that still holds the record can
  // see that it has ended.
  w->bGone = true;
  if (w->cls) {
    --w->cls->nWindows;
  }
  if (auto p = FindLocked(st, w->parent)) {
    std::erase(p->children, w->h);
  }
  // Done for children too; erasing a handle that is not in the list changes nothing.
  std::erase(st.topLevel, w->h);
  FlushWindowLocked(st, w->h, w->tid);
  if (auto q = QueueOfLocked(st, w->tid)) {
    if (q->active == w->h) {
      q->active = nullptr;
    }
    if (q->focus == w->h) {
      q->focus = nullptr;
    }
    if (w->nModalRuns > 0) {
      PostToQueueLocked(st, *q, nullptr, WM_NULL, 0, 0);  // the modal loop looks again
    }
  }
  if (st.foreground == w->h) {
    st.foreground = nullptr;
  }
  w->props.clear();
  ReleaseWindowHandle(w->h);
  st.wnds.erase(Key(w->h));
}

// The bit may be a mask of several: ShowWindow clears the minimised and maximised bits in one
// call. The caller holds the state lock.
void SetStyleBit(CWnd& w, DWORD bit, bool on) {
  w.style = on ? (w.style | bit) : (w.style & ~bit);
}

// Renews what other processes see of a window that was published before. A window with nothing
// published, such as a child, is left alone, so a title set during WM_CREATE does not publish the
// window ahead of CreateWindowExW.
bool Republish(HWND h) {
  auto w = Find(h);
  if (w && !w->strPublished.empty()) {
    Publish(*w);
  }
  return true;
}

}  // namespace

extern "C" {

// Checks the description and copies it into a new class record, so the caller may free its strings
// afterwards. The name has to be real text: an atom is refused, as it could name no new class.
// Zero is the failure answer and the last error tells why.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName || wc->cbWndExtra < 0 ||
      wc->cbWndExtra > 40000 || wc->cbClsExtra < 0 || wc->cbClsExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  // The instance is part of the key, so two modules can each register a class of the same name;
  // the same name and instance twice is an error.
  const std::pair<std::u16string, uintptr_t> key{Fold(View(wc->lpszClassName)),
                                                 reinterpret_cast<uintptr_t>(wc->hInstance)};
  if (st.classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<CWndClass>();
  cls->strName = std::u16string(View(wc->lpszClassName));
  cls->atom = st.nextAtom++;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->cbClsExtra = wc->cbClsExtra;
  cls->cbWndExtra = wc->cbWndExtra;
  cls->hInstance = wc->hInstance;
  cls->hIcon = wc->hIcon;
  cls->hIconSm = wc->hIconSm;
  cls->hCursor = wc->hCursor;
  cls->hbrBackground = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
    cls->strMenuName = std::u16string(View(wc->lpszMenuName));
  }
  st.classes[key] = cls;
  return cls->atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The values follow the field order of WNDCLASSEXW. The last one is the small icon, which
  // WNDCLASSW does not have; the checks and errors are those of RegisterClassExW.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                 wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                 wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto cls = FindClassLocked(st, lpClassName, hInstance);
  // The lookup can fall back to a global or system class. A caller that names its instance may
  // remove that module's classes alone, so a class of another instance counts as not found.
  if (!cls || (hInstance && cls->hInstance != hInstance)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Windows keep pointing at their class and count themselves in it, so the class stays until the
  // last of them is removed.
  if (cls->nWindows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  st.classes.erase(ClassKey(*cls));
  return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto cls = FindClassLocked(st, lpszClass, hInstance);
  if (!cls || !lpwcx) {
    SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  lpwcx->style = cls->style;
  lpwcx->lpfnWndProc = cls->proc;
  lpwcx->cbClsExtra = cls->cbClsExtra;
  lpwcx->cbWndExtra = cls->cbWndExtra;
  lpwcx->hInstance = cls->hInstance;
  lpwcx->hIcon = cls->hIcon;
  lpwcx->hIconSm = cls->hIconSm;
  lpwcx->hCursor = cls->hCursor;
  lpwcx->hbrBackground = cls->hbrBackground;
  lpwcx->lpszMenuName = nullptr;
  // Hands back the caller's own pointer, which may be an atom, so no string here has to outlive
  // the call.
  lpwcx->lpszClassName = lpszClass;
  // The result doubles as the class atom, not just TRUE.
  return cls->atom;
}

BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof(ex);
  // The pointer is tested first, so the error set below belongs to a missing output; for an
  // unknown class GetClassInfoExW has already set its own.
  if (!lpWndClass || !GetClassInfoExW(hInstance, lpClassName, &ex)) {
    if (!lpWndClass) {
      SetLastError(ERROR_INVALID_PARAMETER);
    }
    return FALSE;
  }
  *lpWndClass =
      WNDCLASSW{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  std::u16string name;
  if (auto w = Find(hWnd)) {
    name = w->cls->strName;
  } else {
    CRemoteWindow rw;
    // A handle of this process that is not in the table belongs to a window that is gone, so other
    // processes are asked about foreign handles alone.
    if (!hWnd || IsOwnHandle(hWnd) || !FindRemote(hWnd, &rw)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    name = rw.strClass;
  }
  if (!lpClassName || nMaxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // One place is kept for the terminator: "Button" with room for 5 gives "Butt" and returns 4.
  // With room for 1 the result is an empty string and 0.
  const size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(name.data(), n, lpClassName);
  lpClassName[n] = 0;
  return static_cast<int>(n);
}

// Reads the class, not the window: a procedure replaced on one window does not show here. Windows
// of other processes are not found.
ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (nIndex) {
    case GCLP_WNDPROC:
      return reinterpret_cast<ULONG_PTR>(w->cls->proc);
    case GCL_STYLE:
      return w->cls->style;
    case GCL_CBWNDEXTRA:
      return static_cast<ULONG_PTR>(w->cls->cbWndExtra);
    case GCLP_HICON:
      return reinterpret_cast<ULONG_PTR>(w->cls->hIcon);
    case GCLP_HCURSOR:
      return reinterpret_cast<ULONG_PTR>(w->cls->hCursor);
    case GCLP_HBRBACKGROUND:
      return reinterpret_cast<ULONG_PTR>(w->cls->hbrBackground);
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// Works in two halves. Under the lock it checks the arguments and registers the window; after
// that, without the lock, it sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, publishes a
// top-level window and shows it if asked. The window is in the table before its first message, so
// the procedure can use the handle at once. A failure in the second half takes the registration
// back.
HWND WINAPI CreateWindowExW(DWORD dwExStyle,
                            LPCWSTR lpClassName,
                            LPCWSTR lpWindowName,
                            DWORD dwStyle,
                            int X,
                            int Y,
                            int nWidth,
                            int nHeight,
                            HWND hWndParent,
                            HMENU hMenu,
                            HINSTANCE hInstance,
                            LPVOID lpParam) {
  CurrentQueue();
  CState& st = State();
  const CScreen screen = Screen();
  auto w = std::make_shared<CWnd>();
  {
    std::lock_guard<std::mutex> lk(st.lock);
    w->cls = FindClassLocked(st, lpClassName, hInstance);
    if (!w->cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // The error is already set, and nothing is registered yet, so there is nothing to undo.
    if (TakeForcedFailure(w->cls->strName)) {
      return nullptr;
    }
    const bool bChild = (dwStyle & WS_CHILD) != 0;
    // A message-only window gets no parent and ends up in the top-level list; its flag is what
    // keeps it out of enumerations. Dropping the visible bit here also stops the ShowWindow call
    // at the end.
    if (hWndParent == HWND_MESSAGE) {
      w->bMessageOnly = true;
      dwStyle &= ~(WS_CHILD | WS_VISIBLE);
    } else if (bChild) {
      if (!hWndParent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      if (!FindLocked(st, hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      w->parent = hWndParent;
      // For a child window the menu argument carries its control id, the value GetDlgItem searches
      // for.
      w->id = reinterpret_cast<LONG_PTR>(hMenu);
    } else if (hWndParent) {
      if (!FindLocked(st, hWndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      w->owner = RootLocked(st, hWndParent);  // the owner of a top-level window is top-level
    }
    const bool bOverlapped = !bChild && !(dwStyle & WS_POPUP) && !w->bMessageOnly;
    // The default in X decides for both coordinates, and the given Y is then ignored; the width
    // does the same for the height.
    if (X == CW_USEDEFAULT) {
      X = bOverlapped ? screen.work.left : 0;
      Y = bOverlapped ? screen.work.top : 0;
    }
    if (nWidth == CW_USEDEFAULT) {
      // Three quarters of the work area: 1920 by 1040 gives 1440 by 780. Pop-up, child and
      // message-only windows get 0 by 0.
      nWidth = bOverlapped ? (screen.work.right - screen.work.left) * 3 / 4 : 0;
      nHeight = bOverlapped ? (screen.work.bottom - screen.work.top) * 3 / 4 : 0;
    }
    nWidth = std::max(nWidth, 0);
    nHeight = std::max(nHeight, 0);
    w->h = NewHandleLocked(st);
    if (!w->h) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // the prefix's handle table is full or unwritable
      return nullptr;
    }
    w->proc = w->cls->proc;
    // The visible bit is held back so that ShowWindow at the end finds a change from hidden to
    // visible. With the bit set here it would send no WM_SHOWWINDOW.
    w->style = dwStyle & ~WS_VISIBLE;
    w->exStyle = dwExStyle;
    w->rc = RECT{X, Y, X + nWidth, Y + nHeight};
    w->hInstance = hInstance;
    // Zeroed, and as long as the class asks; GetWindowLongPtrW and its relatives check their
    // offsets against this length.
    w->extra.assign(static_cast<size_t>(w->cls->cbWndExtra), 0);
    w->tid = GetCurrentThreadId();
    // The class count, the table entry and the list entry are made under one lock, so no other
    // thread sees a half-registered window. RemoveLocked takes back all three.
    ++w->cls->nWindows;
    st.wnds[Key(w->h)] = w;
    HoldWindowHandle(w->h);
    if (w->parent) {
      // The lookup cannot fail: the parent was checked above and the lock has been held since.
      FindLocked(st, w->parent)->children.push_back(w->h);
    } else {
      st.topLevel.push_back(w->h);
    }
  }
  HWND h = w->h;
  // Holds the position and size after the defaults were filled in, and the style with its visible
  // bit, unlike the record. The structure lists height before width and y before x.
  CREATESTRUCTW cs{lpParam,
                   hInstance,
                   hMenu,
                   hWndParent,
                   nHeight,
                   nWidth,
                   Y,
                   X,
                   static_cast<LONG>(dwStyle),
                   lpWindowName,
                   lpClassName,
                   dwExStyle};
  // A refusal here ends the window early: it gets WM_NCDESTROY but no WM_DESTROY, and is removed
  // directly, as it was not published yet.
  if (!Direct(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    Direct(h, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::mutex> lk(st.lock);
    RemoveLocked(st, w);
    return nullptr;
  }
  // By now the window counts as made, so a refusal goes through DestroyWindow and the procedure
  // receives both closing messages.
  if (Direct(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!IsWindow(h)) {
    return nullptr;  // destroyed itself while being made
  }
  // Two numbers travel in one value, the width in the low 16 bits: 800 by 600 is 600 * 65536 + 800
  // = 39322400.
  Direct(h, WM_SIZE, 0, MAKELONG(nWidth, nHeight));
  Direct(h, WM_MOVE, 0, MAKELONG(w->rc.left, w->rc.top));
  // A window other processes cannot find is not made; its error names why (a full disk, a folder
  // that cannot be written), as far as the desktop knows it.
  if (!w->parent && !Publish(*w)) {
    // Saved first because DestroyWindow runs procedures and other calls that can change errno. The
    // last error is set after it for the same reason.
    const int err = errno;
    DestroyWindow(h);
    SetLastError(err == ENOSPC || err == EDQUOT                  ? ERROR_DISK_FULL
                 : err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED
                                                                 : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (dwStyle & WS_VISIBLE) {
    ShowWindow(h, (dwExStyle & WS_EX_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
  }
  return h;
}

// Destroys owned windows, then the window with its whole tree. The tree is marked and hidden,
// withdrawn from other processes, and activation passes to the owner; then WM_DESTROY runs from
// parent to child, and WM_NCDESTROY with the removal from child to parent. The window's own thread
// alone may do it, since the procedures are called directly.
BOOL WINAPI DestroyWindow(HWND hWnd) {
  CState& st = State();
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    auto w = FindLocked(st, hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A procedure that destroys its window again while handling WM_DESTROY lands here, which ends
    // the recursion.
    if (w->bDestroying) {
      return TRUE;
    }
    // The handles are gathered first and destroyed after the lock is released, since each
    // destruction takes the lock itself and shortens this list. Owned windows of other threads are
    // left out, because destroying them from here is refused.
    for (HWND t : st.topLevel) {
      auto o = FindLocked(st, t);
      if (o && o->owner == hWnd && o->tid == w->tid && !o->bDestroying) {
        owned.push_back(t);
      }
    }
  }
  // Owned windows go first, as their owner's end would leave them ownerless.
  for (HWND o : owned) {
    DestroyWindow(o);
  }
  std::vector<HWND> tree;
  std::shared_ptr<CWnd> top;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    top = FindLocked(st, hWnd);
    // Looked up again, as the procedures of the owned windows may have destroyed this one in the
    // meantime.
    if (!top || top->bDestroying) {
      return TRUE;
    }
    TreeLocked(st, hWnd, &tree);
    for (HWND t : tree) {
      // Every handle in the tree was found under this same lock, so the lookup cannot return null.
      // Marking the descendants too makes a child's own DestroyWindow call during the messages do
      // nothing.
      FindLocked(st, t)->bDestroying = true;
    }
    SetStyleBit(*top, WS_VISIBLE, false);
  }
  Unpublish(*top);
  if (top->owner) {
    // Activation goes back to the owner when the active window goes.
    auto q = CurrentQueue();
    bool bWasActive = false;
    {
      std::lock_guard<std::mutex> lk(st.lock);
      bWasActive = q->active == hWnd;
    }
    // Done while the closing window is still in the table, so it still receives its WM_ACTIVATE.
    // With a disabled owner nothing is activated, and RemoveLocked clears the active window later.
    if (bWasActive && IsWindow(top->owner) && IsWindowEnabled(top->owner)) {
      SetActiveWindow(top->owner);
    }
  }
  for (HWND t : tree) {
    // All windows of the tree still exist here, so a parent can still reach its children while it
    // handles the message.
    Direct(t, WM_DESTROY, 0, 0);
  }
  // Backwards through the list: top, a, a1, b ends as b, a1, a, top. Each window is removed after
  // its descendants, so no child is left pointing at a removed parent.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    Direct(*it, WM_NCDESTROY, 0, 0);
    {
      std::lock_guard<std::mutex> lk(st.lock);
      if (auto w = FindLocked(st, *it)) {
        RemoveLocked(st, w);
      }
    }
    // What the stand-in keeps per handle goes too: a window of a later prefix can get the same
    // handle value.
    jvxwin::gdi::ForgetWindowDrawing(*it);
    ForgetDialog(*it);
  }
  return TRUE;
}

// The table alone decides about handles of this process; for the others the windows published by
// their processes are searched.
BOOL WINAPI IsWindow(HWND hWnd) {
  if (!hWnd) {
    return FALSE;
  }
  if (IsOwnHandle(hWnd)) {
    return Find(hWnd) ? TRUE : FALSE;
  }
  return FindRemote(hWnd, nullptr) ? TRUE : FALSE;
}

// Negative indexes name fields of the window; an index from 0 up is a byte offset into the extra
// bytes the class asked for.
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (nIndex) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->hInstance);
    case GWLP_HWNDPARENT:
      // One index serves both relations: the parent of a child window, else the owner.
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    default:
      break;
  }
  // The sign is tested first, because -1 converted to an unsigned size plus 8 wraps round to 7 and
  // could pass. With 16 extra bytes, offsets 0 to 8 can hold a value of 8 bytes, and 9 is refused.
  if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v = 0;
  // Copied bytewise, as the offset need not be aligned for the type.
  std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
  return v;
}

// Uses the same indexes as GetWindowLongPtrW and returns the previous value. That value can itself
// be 0, and success does not clear the last error, so 0 alone does not prove a failure.
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!IsOwnHandle(hWnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR old = 0;
  switch (nIndex) {
    case GWLP_WNDPROC:
      if (!dwNewLong) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // The caller needs the old procedure to pass messages on through CallWindowProcW.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->hInstance);
      w->hInstance = reinterpret_cast<HINSTANCE>(dwNewLong);
      return old;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->owner);
      if (!w->parent) {
        w->owner = reinterpret_cast<HWND>(dwNewLong);
      }
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = dwNewLong;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      // Stored as given and without a message: a visible bit changed here causes no WM_SHOWWINDOW
      // and no activation, unlike ShowWindow.
      w->style = static_cast<DWORD>(dwNewLong);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(dwNewLong);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = dwNewLong;
      return old;
    default:
      break;
  }
  if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
  std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
  return old;
}

// Reads a LONG of 4 bytes at an offset, so with 12 extra bytes offset 8 is valid here but not in
// the pointer-sized form. Negative indexes go to that form and the result is cut to 32 bits, so
// pointers have to be read with GetWindowLongPtrW.
LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
  if (nIndex >= 0) {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    auto w = FindLocked(st, hWnd);
    if (!w || static_cast<size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
      SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    LONG v = 0;
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  if (nIndex >= 0) {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    auto w = FindLocked(st, hWnd);
    if (!w || static_cast<size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
      SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    LONG old = 0;
    std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
    std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

// What a window does with messages its procedure passes on; the rest are answered with 0. Several
// cases send further messages or take the state lock, so the caller must not hold it.
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The first title is stored here, so a procedure that answers WM_NCCREATE itself gets none.
      // The TRUE below is what lets CreateWindowExW go on.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        if (auto w = Find(hWnd)) {
          CState& st = State();
          std::lock_guard<std::mutex> lk(st.lock);
          w->strTitle = std::u16string(View(cs->lpszName));
        }
      }
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_PAINT:
      // A window that does not paint is valid again, so it gets one WM_PAINT per invalidation.
      if (auto w = Find(hWnd)) {
        CState& st = State();
        std::lock_guard<std::mutex> lk(st.lock);
        w->bInvalid = false;
      }
      return 0;
    case WM_SETTEXT: {
      auto w = Find(hWnd);
      if (!w) {
        return FALSE;
      }
      {
        CState& st = State();
        std::lock_guard<std::mutex> lk(st.lock);
        w->strTitle = lParam ? std::u16string(View(reinterpret_cast<LPCWSTR>(lParam))) : u"";
      }
      // Called after the lock is released, since Republish takes it again. It passes the new title
      // on to other processes.
      Republish(hWnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto w = Find(hWnd);
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!w || !buf || wParam == 0) {
        return 0;
      }
      CState& st = State();
      std::lock_guard<std::mutex> lk(st.lock);
      // The size in wParam includes the terminator; 0 was turned away above, so the subtraction
      // cannot wrap.
      const size_t n = std::min(w->strTitle.size(), static_cast<size_t>(wParam - 1));
      std::copy_n(w->strTitle.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      auto w = Find(hWnd);
      return w ? static_cast<LRESULT>(w->strTitle.size()) : 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) {
        return 0;
      }
      // WM_MOVE and WM_SIZE after a SetWindowPos come from here, so a procedure that keeps
      // WM_WINDOWPOSCHANGED to itself does not get them. SetWindowPos sets the two flags when
      // nothing changed, which keeps both messages away.
      if (!(wp->flags & SWP_NOMOVE)) {
        Direct(hWnd, WM_MOVE, 0, MAKELONG(wp->x, wp->y));
      }
      if (!(wp->flags & SWP_NOSIZE)) {
        Direct(hWnd, WM_SIZE, 0, MAKELONG(wp->cx, wp->cy));
      }
      return 0;
    }
    case WM_NCHITTEST:
      return 1;  // HTCLIENT
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off:
      // 0xF063 counts as 0xF060.
      if ((wParam & 0xFFF0u) == 0xF060u) {  // SC_CLOSE
        return SendMessageW(hWnd, WM_CLOSE, 0, 0);
      }
      return 0;
    default:
      return 0;
  }
}

LRESULT WINAPI
CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!Find(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sent as a message, so the window's procedure can react to the text or refuse it;
  // DefWindowProcW is what stores it.
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

// Takes the stored title without sending WM_GETTEXT, so a procedure that makes up its own text is
// not asked. A window of another process answers with the title it published.
int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  std::u16string text;
  if (auto w = Find(hWnd)) {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    text = w->strTitle;
  } else {
    CRemoteWindow rw;
    if (!hWnd || IsOwnHandle(hWnd) || !FindRemote(hWnd, &rw)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    text = rw.strTitle;
  }
  if (!lpString || nMaxCount <= 0) {
    return 0;
  }
  const size_t n = std::min(text.size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(text.data(), n, lpString);
  lpString[n] = 0;
  return static_cast<int>(n);
}

// The terminator is not counted, so a buffer for GetWindowTextW needs one place more.
int WINAPI GetWindowTextLengthW(HWND hWnd) {
  if (auto w = Find(hWnd)) {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    return static_cast<int>(w->strTitle.size());
  }
  CRemoteWindow rw;
  if (hWnd && !IsOwnHandle(hWnd) && FindRemote(hWnd, &rw)) {
    return static_cast<int>(rw.strTitle.size());
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!hWndParent) {
    return EnumWindows(lpEnumFunc, lParam);
  }
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<HWND> tree;
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    // The whole tree is listed before the first callback, which therefore runs without the lock
    // and may create or destroy windows.
    TreeLocked(st, hWndParent, &tree);
  }
  // Entry 0 is the parent itself and is not reported. Each handle is checked again because an
  // earlier callback may have destroyed it. Stopping early still returns TRUE, unlike EnumWindows.
  for (size_t i = 1; i < tree.size(); ++i) {
    if (IsWindow(tree[i]) && !lpEnumFunc(tree[i], lParam)) {
      break;
    }
  }
  return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
  if (!lpEnumFunc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Windows of this process are reported first, those of other processes after them; message-only
  // windows are left out in both.
  std::vector<HWND> list = OwnTopLevelWindows();
  for (const auto& rw : RemoteWindows()) {
    if (!rw.bMessageOnly) {
      list.push_back(rw.h);
    }
  }
  for (HWND h : list) {
    if (!lpEnumFunc(h, lParam)) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
  if (!lpfn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<HWND> list;
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    for (HWND h : st.topLevel) {
      auto w = FindLocked(st, h);
      if (w && w->tid == dwThreadId && !w->bMessageOnly) {
        list.push_back(h);
      }
    }
  }
  for (HWND h : list) {
    if (IsWindow(h) && !lpfn(h, lParam)) {
      return FALSE;
    }
  }
  // FALSE also stands for a thread without windows, not just for a callback that stopped.
  return list.empty() ? FALSE : TRUE;
}

HWND WINAPI GetParent(HWND hWnd) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A child answers its parent. An overlapped window with an owner gets null below, while
  // GetWindow with GW_OWNER still names that owner.
  if (w->parent) {
    return w->parent;
  }
  // A pop-up window answers its owner, as Windows does.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (uCmd == GW_OWNER) {
    return w->owner;
  }
  if (uCmd == GW_CHILD) {
    return w->children.empty() ? nullptr : w->children.front();
  }
  auto parent = FindLocked(st, w->parent);
  // Siblings are the parent's children or, for a window without a parent, the whole top-level
  // list, message-only windows included. CreateWindowExW appends to these lists.
  const std::vector<HWND>& sib = parent ? parent->children : st.topLevel;
  auto it = std::find(sib.begin(), sib.end(), hWnd);
  switch (uCmd) {
    case GW_HWNDFIRST:
      return sib.empty() ? nullptr : sib.front();
    case GW_HWNDLAST:
      return sib.empty() ? nullptr : sib.back();
    case GW_HWNDNEXT:
      return it == sib.end() || it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == sib.end() || it == sib.begin() ? nullptr : *(it - 1);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hwnd);
  if (!w) {
    return nullptr;
  }
  switch (gaFlags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
      return RootLocked(st, hwnd);
    case GA_ROOTOWNER: {
      HWND h = RootLocked(st, hwnd);
      // Goes up by owner and then to that window's root until no living owner is left. From a
      // button in a dialog owned by a pop-up owned by the main window, it passes the dialog and
      // the pop-up and ends at the main window.
      for (auto r = FindLocked(st, h); r && r->owner && FindLocked(st, r->owner);
           r = FindLocked(st, h)) {
        h = RootLocked(st, r->owner);
      }
      return h;
    }
    default:
      return nullptr;
  }
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  // Any depth counts, but a window is not its own child, and ownership does not count.
  for (auto w = FindLocked(st, hWnd); w && w->parent; w = FindLocked(st, w->parent)) {
    if (w->parent == hWndParent) {
      return TRUE;
    }
  }
  return FALSE;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hDlg);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Searches the direct children alone, and the first with the id wins when several share it.
  for (HWND c : w->children) {
    auto cw = FindLocked(st, c);
    if (cw && cw->id == nIDDlgItem) {
      return c;
    }
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
  auto w = Find(hWnd);
  if (!w || !w->parent) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(w->id);
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  return FindWindowExW(nullptr, nullptr, lpClassName, lpWindowName);
}

// Collects candidates with copies of their names under the lock, then compares them without it. A
// null parent means the normal top-level windows, HWND_MESSAGE the message-only ones, and another
// handle that window's direct children. Other processes are searched for the first two kinds,
// after this process's own windows.
HWND WINAPI FindWindowExW(HWND hWndParent,
                          HWND hWndChildAfter,
                          LPCWSTR lpszClass,
                          LPCWSTR lpszWindow) {
  struct CCandidate {
    HWND h;
    std::u16string strClass;
    std::u16string strTitle;
  };
  std::vector<CCandidate> list;
  std::u16string wantClass;
  bool bAnyClass = lpszClass == nullptr;
  CState& st = State();
  {
    std::lock_guard<std::mutex> lk(st.lock);
    // An atom is turned into its class name here, because the candidates are compared by name.
    if (!bAnyClass && !ClassArgName(st, lpszClass, &wantClass)) {
      return nullptr;  // an atom that names no class matches nothing
    }
    const bool bMessage = hWndParent == HWND_MESSAGE;
    if (hWndParent && !bMessage) {
      auto p = FindLocked(st, hWndParent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      for (HWND c : p->children) {
        auto w = FindLocked(st, c);
        list.push_back({c, w->cls->strName, w->strTitle});
      }
    } else {
      for (HWND h : st.topLevel) {
        auto w = FindLocked(st, h);
        if (w && !w->bDestroying && w->bMessageOnly == bMessage) {
          list.push_back({h, w->cls->strName, w->strTitle});
        }
      }
    }
  }
  if (!hWndParent || hWndParent == HWND_MESSAGE) {
    for (auto& rw : RemoteWindows()) {
      if (rw.bMessageOnly == (hWndParent == HWND_MESSAGE)) {
        list.push_back({rw.h, std::move(rw.strClass), std::move(rw.strTitle)});
      }
    }
  }
  const std::u16string foldClass = Fold(wantClass);
  // Class names are compared as Fold makes them, without a folded copy of each candidate's.
  const auto sameClass = [&](const std::u16string& strClass) {
    // The lengths have to match first: std::equal is given no end for the second range and would
    // read past it.
    return strClass.size() == foldClass.size() &&
           std::equal(
               strClass.begin(), strClass.end(), foldClass.begin(), [](char16_t c, char16_t f) {
                 return (c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c) == f;
               });
  };
  bool bStarted = hWndChildAfter == nullptr;
  for (const auto& c : list) {
    if (!bStarted) {
      // Candidates up to and including the given window are passed over, so feeding each result
      // back in walks through all matches. If that window is not in the list, nothing is found.
      bStarted = c.h == hWndChildAfter;
      continue;
    }
    if ((bAnyClass || sameClass(c.strClass)) && (!lpszWindow || c.strTitle == View(lpszWindow))) {
      return c.h;
    }
  }
  return nullptr;
}

// For a window of another process both numbers come from what that process published. On failure
// the output is left untouched.
DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  if (auto w = Find(hWnd)) {
    if (lpdwProcessId) {
      *lpdwProcessId = SelfPid();
    }
    return w->tid;
  }
  CRemoteWindow rw;
  if (hWnd && !IsOwnHandle(hWnd) && FindRemote(hWnd, &rw)) {
    if (lpdwProcessId) {
      *lpdwProcessId = rw.pid;
    }
    return rw.tid;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

// Returns whether the window was visible before, not whether the call worked. The minimised and
// maximised bits change first, then WM_SHOWWINDOW is sent, then the visible bit changes, and
// activation comes last.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const CScreen screen = Screen();
  CState& st = State();
  bool bWas = false;
  bool bNow = true;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    bWas = (w->style & WS_VISIBLE) != 0;
    switch (nCmdShow) {
      case SW_HIDE:
        bNow = false;
        break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
        SetStyleBit(*w, WS_MINIMIZE, true);
        SetStyleBit(*w, WS_MAXIMIZE, false);
        break;
      case SW_SHOWMAXIMIZED:
        SetStyleBit(*w, WS_MINIMIZE, false);
        SetStyleBit(*w, WS_MAXIMIZE, true);
        // A maximised top-level window fills the work area; a child keeps its rectangle.
        if (!w->parent) {
          w->rc = screen.work;
        }
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
        SetStyleBit(*w, WS_MINIMIZE | WS_MAXIMIZE, false);
        break;
      default:
        break;
    }
    if (w->bMessageOnly) {
      bNow = false;  // message-only windows are never shown
    }
  }
  if (bWas != bNow) {
    // Sent before the bit changes, so IsWindowVisible still gives the old answer inside the
    // handler. Showing a visible window again sends nothing.
    Direct(hWnd, WM_SHOWWINDOW, bNow ? TRUE : FALSE, 0);
    std::lock_guard<std::mutex> lk(st.lock);
    SetStyleBit(*w, WS_VISIBLE, bNow);
    if (bNow) {
      w->bInvalid = true;
      NotifyAllLocked(st);
    }
  }
  // The remaining commands, such as SW_SHOWNA, SW_SHOWNOACTIVATE and the minimising ones, leave
  // activation as it is.
  const bool bActivate = nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOW ||
                         nCmdShow == SW_SHOWMAXIMIZED || nCmdShow == SW_RESTORE ||
                         nCmdShow == SW_SHOWDEFAULT;
  if (bNow && bActivate && !w->parent && !(w->exStyle & WS_EX_NOACTIVATE)) {
    SetActiveWindow(hWnd);
  } else if (!bNow && GetActiveWindow() == hWnd) {
    SetActiveWindow(w->owner && IsWindow(w->owner) ? w->owner : nullptr);
  }
  return bWas ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w) {
    return FALSE;
  }
  // A window is visible when it and all its ancestors have the bit; a hidden parent hides its
  // children without changing their own bit. The owner plays no part.
  for (; w; w = FindLocked(st, w->parent)) {
    if (!(w->style & WS_VISIBLE)) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
  auto w = Find(hWnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hWnd) {
  auto w = Find(hWnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call worked.
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  CState& st = State();
  bool bWasDisabled = false;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    bWasDisabled = (w->style & WS_DISABLED) != 0;
    SetStyleBit(*w, WS_DISABLED, !bEnable);
    if (!bEnable) {
      if (auto q = QueueOfLocked(st, w->tid); q && q->focus == hWnd) {
        q->focus = nullptr;
      }
    }
  }
  // Sent on a real change alone: enabling an enabled window compares false with false and sends
  // nothing.
  if (bWasDisabled != !bEnable) {
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  }
  return bWasDisabled ? TRUE : FALSE;
}

// Looks at the window's own bit; a disabled parent does not count here.
BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  auto w = Find(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND WINAPI GetDesktopWindow() {
  // Block 0 is never handed out, so the value names no window of the table.
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x0010));
}

// Answers for the calling thread's queue. A handle whose window has gone reads as null.
HWND WINAPI GetActiveWindow() {
  auto q = CurrentQueue();
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return FindLocked(st, q->active) ? q->active : nullptr;
}

// Works on the calling thread's windows alone, as WM_ACTIVATE is delivered by a direct call. A
// child stands for its root. Null takes activation away and leaves the foreground window as it is.
// Returns the window that was active before.
HWND WINAPI SetActiveWindow(HWND hWnd) {
  auto q = CurrentQueue();
  CState& st = State();
  HWND prev = nullptr;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    if (hWnd) {
      auto w = FindLocked(st, hWnd);
      if (!w || w->tid != q->tid) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      hWnd = RootLocked(st, hWnd);
    }
    prev = FindLocked(st, q->active) ? q->active : nullptr;
    // Nothing is sent when the window is already active, which also ends the recursion when a
    // WM_ACTIVATE handler activates the same window again.
    if (prev == hWnd) {
      return prev;
    }
    // Recorded before the messages, so handlers that call GetActiveWindow see the new state. The
    // old window is told first, the new one after it.
    q->active = hWnd;
    if (hWnd) {
      st.foreground = hWnd;
    }
  }
  if (prev) {
    Direct(prev, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hWnd));
  }
  if (hWnd) {
    Direct(hWnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(prev));
  }
  return prev;
}

HWND WINAPI GetForegroundWindow() {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return FindLocked(st, st.foreground) ? st.foreground : nullptr;
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
  auto w = Find(hWnd);
  if (!w) {
    return FALSE;
  }
  // A window of another thread cannot be activated from here, so for it just the foreground
  // changes.
  if (w->tid == GetCurrentThreadId()) {
    SetActiveWindow(hWnd);
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  st.foreground = RootLocked(st, hWnd);
  return TRUE;
}

// Moves the focus within the calling thread's queue and returns the previous holder. Asking for
// the window that already has it sends nothing.
HWND WINAPI SetFocus(HWND hWnd) {
  auto q = CurrentQueue();
  CState& st = State();
  HWND prev = nullptr;
  HWND root = nullptr;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    if (hWnd) {
      auto w = FindLocked(st, hWnd);
      if (!w || w->tid != q->tid) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      root = RootLocked(st, hWnd);
    }
    prev = FindLocked(st, q->focus) ? q->focus : nullptr;
    if (prev == hWnd) {
      return prev;
    }
    // Recorded before activation and messages, so every handler called from here already finds the
    // new window through GetFocus.
    q->focus = hWnd;
  }
  // The top-level window is activated before the focus messages, so WM_SETFOCUS arrives in an
  // active window.
  if (root && GetActiveWindow() != root) {
    SetActiveWindow(root);
  }
  if (prev) {
    Direct(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  }
  if (hWnd) {
    Direct(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
  }
  return prev;
}

HWND WINAPI GetFocus() {
  auto q = CurrentQueue();
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return FindLocked(st, q->focus) ? q->focus : nullptr;
}

// Offers the planned place to the window in WM_WINDOWPOSCHANGING, applies what comes back, shows
// or hides, and reports the result in WM_WINDOWPOSCHANGED. Activation follows at the end, and for
// a visible top-level window alone.
BOOL WINAPI
SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  auto w = Find(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  CState& st = State();
  WINDOWPOS wp{hWnd, hWndInsertAfter, X, Y, std::max(cx, 0), std::max(cy, 0), uFlags};
  {
    std::lock_guard<std::mutex> lk(st.lock);
    // For a part that is not to change, the present values are filled in. The handler then sees
    // real numbers, and the rectangle can be set below without looking at the flags.
    if (uFlags & SWP_NOMOVE) {
      wp.x = w->rc.left;
      wp.y = w->rc.top;
    }
    if (uFlags & SWP_NOSIZE) {
      wp.cx = w->rc.right - w->rc.left;
      wp.cy = w->rc.bottom - w->rc.top;
    }
  }
  if (!(uFlags & SWP_NOSENDCHANGING)) {
    Direct(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  }
  {
    std::lock_guard<std::mutex> lk(st.lock);
    // The handler may have destroyed the window.
    if (!FindLocked(st, hWnd)) {
      return FALSE;
    }
    const RECT old = w->rc;
    // The sizes are limited again because the handler may have written negative ones.
    w->rc = RECT{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    // Flags what did not change after all. Moving a 100 by 100 window by 10 without resizing it
    // sets SWP_NOSIZE, so DefWindowProcW sends WM_MOVE and no WM_SIZE.
    if (old.left == w->rc.left && old.top == w->rc.top) {
      wp.flags |= SWP_NOMOVE;
    }
    if (old.right - old.left == wp.cx && old.bottom - old.top == wp.cy) {
      wp.flags |= SWP_NOSIZE;
    }
    if (!(uFlags & SWP_NOZORDER)) {
      if (hWndInsertAfter == HWND_TOPMOST) {
        w->exStyle |= WS_EX_TOPMOST;
      } else if (hWndInsertAfter == HWND_NOTOPMOST) {
        w->exStyle &= ~WS_EX_TOPMOST;
      }
    }
  }
  if (uFlags & SWP_SHOWWINDOW) {
    ShowWindow(hWnd, (uFlags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  } else if (uFlags & SWP_HIDEWINDOW) {
    ShowWindow(hWnd, SW_HIDE);
  }
  Direct(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (!(uFlags & SWP_NOACTIVATE) && !w->parent && IsWindowVisible(hWnd) &&
      !(w->exStyle & WS_EX_NOACTIVATE)) {
    SetActiveWindow(hWnd);
  }
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  (void)bRepaint;
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w || !lpRect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The stored rectangle is relative to the parent. A child at (10,10), 50 by 20, in a window at
  // (100,100) gives 110,110,160,130.
  const POINT o = OriginLocked(st, *w);
  *lpRect = RECT{o.x, o.y, o.x + (w->rc.right - w->rc.left), o.y + (w->rc.bottom - w->rc.top)};
  return TRUE;
}

// The client area always starts at 0,0 and is as large as the window, as windows here have no
// frame.
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w || !lpRect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *lpRect = RECT{0, 0, w->rc.right - w->rc.left, w->rc.bottom - w->rc.top};
  return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
  (void)dwStyle;
  (void)bMenu;
  (void)dwExStyle;
  return lpRect ? TRUE : FALSE;  // no frames: the window is its client area
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w || !lpPoint) {
    return FALSE;
  }
  // ScreenToClient subtracts this same origin, so the two calls undo each other as long as no
  // window moves in between.
  const POINT o = OriginLocked(st, *w);
  lpPoint->x += o.x;
  lpPoint->y += o.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w || !lpPoint) {
    return FALSE;
  }
  const POINT o = OriginLocked(st, *w);
  lpPoint->x -= o.x;
  lpPoint->y -= o.y;
  return TRUE;
}

// The whole client area is invalidated, whatever the rectangle: nothing is rasterised, so a
// window repaints all of it.
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  (void)lpRect;
  (void)bErase;
  if (!hWnd) {
    return TRUE;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Just a mark: no message is sent here. UpdateWindow turns it into a WM_PAINT at once.
  w->bInvalid = true;
  NotifyAllLocked(st);
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
  auto w = Find(hWnd);
  if (!w) {
    return FALSE;
  }
  bool bPaint = false;
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    // Decided under the lock, while the message goes out after it, since handling WM_PAINT takes
    // the lock again.
    bPaint = w->bInvalid && (w->style & WS_VISIBLE) && !w->bGone;
  }
  if (bPaint) {
    SendMessageW(hWnd, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
  if (!lpString) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A second value under the same name replaces the first. Just the handle is kept: whoever set it
  // still owns what it refers to, and RemoveLocked drops it without closing anything.
  w->props[PropKey(lpString)] = hData;
  return TRUE;
}

HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
  if (!lpString) {
    return nullptr;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w) {
    return nullptr;
  }
  auto it = w->props.find(PropKey(lpString));
  return it == w->props.end() ? nullptr : it->second;
}

// Gives the stored handle back so that the caller can release what it refers to; null means that
// there was no such property.
HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
  if (!lpString) {
    return nullptr;
  }
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  auto w = FindLocked(st, hWnd);
  if (!w) {
    return nullptr;
  }
  auto it = w->props.find(PropKey(lpString));
  if (it == w->props.end()) {
    return nullptr;
  }
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
  RECT rc{};
  if (IsWindow(hwnd) && GetWindowRect(hwnd, &rc)) {
    return MonitorFromRect(&rc, dwFlags);
  }
  // Also reached for a window of another process: IsWindow knows it, but GetWindowRect knows this
  // process's windows alone. The flags then choose between the primary monitor and none.
  return MonitorFromRect(nullptr, dwFlags);
}

HMONITOR WINAPI MonitorFromRect(LPCRECT lprc, DWORD dwFlags) {
  const std::vector<CScreen> monitors = Monitors();
  if (monitors.empty()) {
    return nullptr;
  }
  if (!lprc) {
    return dwFlags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(0);
  }
  // An empty rectangle stands for its corner.
  RECT rc = *lprc;
  if (rc.right <= rc.left || rc.bottom <= rc.top) {
    rc = RECT{lprc->left, lprc->top, lprc->left + 1, lprc->top + 1};
  }
  // The monitor with the largest part of the rectangle, else (when asked) the nearest.
  int64_t nBestArea = 0;
  // An index past the end means that no monitor was found yet.
  size_t nBest = monitors.size();
  for (size_t i = 0; i < monitors.size(); ++i) {
    const RECT& m = monitors[i].monitor;
    const int64_t w = std::min(rc.right, m.right) - std::max(rc.left, m.left);
    const int64_t h = std::min(rc.bottom, m.bottom) - std::max(rc.top, m.top);
    // Both sides have to be positive, as two negative ones would multiply to a positive area. A
    // rectangle from 1900 to 2000 over monitors meeting at 1920 overlaps them by 20 and 80
    // columns, so the second wins. On a tie the earlier monitor stays.
    if (w > 0 && h > 0 && w * h > nBestArea) {
      nBestArea = w * h;
      nBest = i;
    }
  }
  if (nBest < monitors.size()) {
    return MonitorHandle(nBest);
  }
  if (dwFlags == MONITOR_DEFAULTTONULL) {
    return nullptr;
  }
  if (dwFlags == MONITOR_DEFAULTTOPRIMARY) {
    return MonitorHandle(0);
  }
  int64_t nBestDistance = INT64_MAX;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t d = DistanceSquared(rc, monitors[i].monitor);
    if (d < nBestDistance) {
      nBestDistance = d;
      nBest = i;
    }
  }
  return MonitorHandle(nBest);
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags) {
  // An empty rectangle, which MonitorFromRect widens to the one pixel at the point.
  RECT rc{pt.x, pt.y, pt.x, pt.y};
  return MonitorFromRect(&rc, dwFlags);
}

BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
  const std::vector<CScreen> monitors = Monitors();
  const uintptr_t v = reinterpret_cast<uintptr_t>(hMonitor);
  // The lower bound is tested first, because the subtraction after it would wrap for a smaller
  // handle.
  if (v < kFirstMonitor || v - kFirstMonitor >= monitors.size() || !lpmi ||
      lpmi->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t nIndex = v - kFirstMonitor;
  const CScreen& s = monitors[nIndex];
  lpmi->rcMonitor = s.monitor;
  lpmi->rcWork = s.work;
  lpmi->dwFlags = nIndex == 0 ? MONITORINFOF_PRIMARY : 0;
  // The size the caller filled in tells which structure it passed. Writing the device name into
  // the short one would run past its end.
  if (lpmi->cbSize >= sizeof(MONITORINFOEXW)) {
    const std::string strDevice = "\\\\.\\DISPLAY" + std::to_string(nIndex + 1);
    WCHAR* pDevice = static_cast<MONITORINFOEXW*>(lpmi)->szDevice;
    size_t i = 0;
    // Stops one place early to leave room for the terminator.
    for (; i < strDevice.size() && i + 1 < CCHDEVICENAME; ++i) {
      pDevice[i] = static_cast<WCHAR>(strDevice[i]);
    }
    pDevice[i] = 0;
  }
  return TRUE;
}

int WINAPI GetSystemMetrics(int nIndex) {
  const CScreen s = Screen();
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return s.monitor.right;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return s.monitor.bottom;
    case SM_CXFULLSCREEN:
      return s.work.right - s.work.left;
    case SM_CYFULLSCREEN:
      return s.work.bottom - s.work.top;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}

BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
  if (uiAction == SPI_GETWORKAREA && pvParam) {
    *static_cast<RECT*>(pvParam) = Screen().work;
    return TRUE;
  }
  auto* pContrast = static_cast<HIGHCONTRASTW*>(pvParam);
  // The size has to be right both in the argument and in the structure before any other field is
  // read or written.
  if ((uiAction == SPI_GETHIGHCONTRAST || uiAction == SPI_SETHIGHCONTRAST) && pContrast &&
      uiParam == sizeof(HIGHCONTRASTW) && pContrast->cbSize == sizeof(HIGHCONTRASTW)) {
    if (uiAction == SPI_GETHIGHCONTRAST) {
      pContrast->dwFlags = jvxwin::SettingBool("highContrast", false) ? HCF_HIGHCONTRASTON : 0;
      pContrast->lpszDefaultScheme = nullptr;
      return TRUE;
    }
    // If the setting cannot be stored the call fails here, before any window is told of a change.
    if (!jvxwin::SetSettingBool("highContrast", (pContrast->dwFlags & HCF_HIGHCONTRASTON) != 0)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (fWinIni & SPIF_SENDCHANGE) {
      // As the system does when the user switches the mode: the new colours, then the changed
      // setting, to every top-level window, and every window painted again.
      const std::vector<HWND> list = OwnTopLevelWindows();
      for (HWND h : list) {
        // A handler of an earlier window may have destroyed this one.
        if (IsWindow(h)) {
          SendMessageW(h, WM_SYSCOLORCHANGE, 0, 0);
          SendMessageW(h, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        }
      }
      // Listed after the messages, so windows created by the handlers are painted too.
      // InvalidateRect takes the lock itself and is therefore called after this block.
      std::vector<HWND> tree;
      {
        CState& st = State();
        std::lock_guard<std::mutex> lk(st.lock);
        for (HWND h : list) {
          TreeLocked(st, h, &tree);
        }
      }
      for (HWND h : tree) {
        InvalidateRect(h, nullptr, TRUE);
      }
    }
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// All windows share the dpi of the screen settings; 0 means that the handle names no window.
UINT WINAPI GetDpiForWindow(HWND hwnd) {
  return IsWindow(hwnd) ? Screen().dpi : 0;
}

UINT WINAPI GetDpiForSystem() {
  return Screen().dpi;
}

}  // extern "C"

namespace jvxwin {

// A new request replaces what is left of an earlier one for the class instead of adding to it, and
// a count of 0 or less cancels it. The name is folded as in TakeForcedFailure, or the two would
// not meet.
void FailNextWindowCreations(const std::u16string& strClass, int nCount, DWORD dwError) {
  CForcedFailures& f = ForcedFailures();
  std::lock_guard<std::mutex> lk(f.lock);
  if (nCount <= 0) {
    f.byClass.erase(detail::Fold(strClass));
  } else {
    f.byClass[detail::Fold(strClass)] = {nCount, dwError};
  }
}

// Written as a signed number, so HWND_MESSAGE becomes "-3"; HandleFromDecimal reads the same form
// back.
std::string HandleToDecimal(HWND hWnd) {
  return std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(hWnd)));
}

HWND HandleFromDecimal(const std::string& strText) {
  // The longest 64-bit value, -9223372036854775808, has 20 characters.
  if (strText.empty() || strText.size() > 20) {
    return nullptr;
  }
  char* end = nullptr;
  // Overflow shows in errno, which strtoll does not clear on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long v = std::strtoll(strText.c_str(), &end, 10);
  // The whole text has to be a number: "12x" gives null. So does "0", which cannot be told from a
  // failure.
  if (errno || !end || *end || end == strText.c_str()) {
    return nullptr;
  }
  return reinterpret_cast<HWND>(static_cast<intptr_t>(v));
}

}  // namespace jvxwin
