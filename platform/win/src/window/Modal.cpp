// Modal runs, dialog windows and headless message boxes.

#include <algorithm>
#include <cstdio>
#include <deque>

#include <win/dialog.h>
#include <win/gdi.h>
#include <win/utf.h>

#include "gdi/GdiInternal.h"
#include "window/WindowState.h"

using namespace jvxwin::detail;

namespace {

// The class name Windows itself gives its dialogs, so code that looks a dialog up by class finds
// these as well.
constexpr char16_t kDialogClass[] = u"#32770";

// Handed through CreateWindowExW's creation parameter. It lives on the stack of
// CreateDialogWindow, so it may be read only while the window is being created, as DialogWndProc
// does in WM_NCCREATE.
struct CDialogInit {
  DLGPROC proc;
};

// Sets a window up as a dialog in WM_NCCREATE, before DefDlgProcW first needs the dialog
// procedure, and passes later messages on to DefDlgProcW. The bDialog mark is what makes EndDialog
// hide the window and RunModal route its keys. A window created without a creation parameter gets
// no procedure and falls back to the defaults.
LRESULT CALLBACK DialogWndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
    auto* init = cs ? static_cast<const CDialogInit*>(cs->lpCreateParams) : nullptr;
    if (init) {
      SetWindowLongPtrW(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(init->proc));
    }
    if (auto wnd = Find(h)) {
      wnd->bDialog = true;
    }
    return DefWindowProcW(h, msg, w, l);
  }
  if (msg == WM_CREATE) {
    return 0;  // the dialog procedure starts with WM_INITDIALOG
  }
  return DefDlgProcW(h, msg, w, l);
}

// Called before each dialog is created. The probe makes later calls cheap, as the class is
// registered just once.
void EnsureDialogClass() {
  WNDCLASSEXW probe{};
  probe.cbSize = sizeof(probe);
  if (GetClassInfoExW(nullptr, kDialogClass, &probe)) {
    return;
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = DialogWndProc;
  // The DWLP_ slots that hold the dialog procedure and its message result lie in these extra
  // bytes.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = kDialogClass;
  RegisterClassExW(&wc);  // a racing thread may have made it first; either is fine
}

// The dialog itself counts, and so does a descendant at any depth, such as a control inside a
// group's window.
bool IsInDialog(HWND hDlg, HWND h) {
  return h == hDlg || IsChild(hDlg, h);
}

// The labels serve both the stderr line of MessageBoxW and the buttons of CreateMessageBoxWindow,
// where their width also sizes the button.
const char* ButtonName(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    case IDTRYAGAIN:
      return "Try Again";
    case IDCONTINUE:
      return "Continue";
    default:
      return "?";
  }
}

// Keeps a logged message on one line: "a\r\nb" comes out as a, a backslash, n, b. Going byte by
// byte is sound, since no byte of a multi-byte UTF-8 sequence equals a carriage return or line
// feed.
std::string OneLine(const std::u16string& s) {
  std::string out;
  for (char c : jvxwin::Utf16ToUtf8(s)) {
    if (c == '\r') {
      continue;
    }
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The lock guards both the hook and the history. It is not held while a hook runs.
struct CBoxState {
  std::mutex lock;
  jvxwin::MessageBoxHook hook;
  std::deque<jvxwin::MessageBoxRecord> history;
};

// Allocated once and not freed, so a box raised while static objects are being destroyed at exit
// still finds its state.
CBoxState& Boxes() {
  static CBoxState* s = new CBoxState;
  return *s;
}

constexpr size_t kMaxHistory = 1000;

}  // namespace

extern "C" {

// Ends a modal run without destroying the window: it leaves the result and a flag for RunModal,
// which checks them before it waits for its next message. It may be called from another thread, or
// from WM_INITDIALOG before the run has begun; the flag then stays set and the run returns at
// once.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  CState& st = State();
  bool bHide = false;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    auto w = FindLocked(st, hDlg);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->bModalEnded = true;
    w->nModalResult = nResult;
    // Decided under the lock but acted on after it, because ShowWindow calls window procedures,
    // and one that came back here would block on a lock its own thread holds.
    bHide = w->bDialog && w->tid == GetCurrentThreadId();
    if (auto q = QueueOfLocked(st, w->tid)) {
      PostToQueueLocked(st, *q, nullptr, WM_NULL, 0,
                        0);  // a loop waiting in GetMessage looks again
    }
  }
  if (bHide) {
    ShowWindow(hDlg, SW_HIDE);
  }
  return TRUE;
}

// Offers each message to the dialog procedure first. A nonzero answer means handled, and the real
// result is then what the procedure left in DWLP_MSGRESULT; zero leads on to the defaults below.
LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
  if (proc) {
    // Cleared first, so that a procedure which sets no result does not return the one from an
    // earlier message.
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
    const INT_PTR r = proc(hDlg, Msg, wParam, lParam);
    // The procedure's own answer is the result here, even zero, so the default TRUE applies only
    // to a dialog without a procedure.
    if (Msg == WM_INITDIALOG) {
      return r;
    }
    // A colour message answers with its brush itself.
    if (Msg == WM_CTLCOLORSTATIC && r) {
      return r;
    }
    if (r) {
      // The procedure may have destroyed its window, and the slot with it.
      return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
    }
  }
  if (!IsWindow(hDlg)) {
    return 0;
  }
  switch (Msg) {
    case WM_CLOSE:
      // Closing a dialog is its Cancel command.
      PostMessageW(hDlg, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_INITDIALOG:
      return TRUE;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(GetPropW(hDlg, kDialogFontProp));
    case WM_NCDESTROY:
      // By WM_NCDESTROY the child controls that draw with this font are gone. Removing the
      // property while fetching it means the font is deleted once.
      if (HANDLE hFont = RemovePropW(hDlg, kDialogFontProp)) {
        DeleteObject(hFont);
      }
      return DefWindowProcW(hDlg, Msg, wParam, lParam);
    default:
      return DefWindowProcW(hDlg, Msg, wParam, lParam);
  }
}

// TRUE means the message has been dealt with, dispatch included, so the caller must not dispatch
// it again. Enter and Escape become IDOK and IDCANCEL whichever control they were aimed at, and
// their WM_KEYDOWN does not reach that control.
BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
  if (!lpMsg || !IsWindow(hDlg) || !lpMsg->hwnd || !IsInDialog(hDlg, lpMsg->hwnd)) {
    return FALSE;
  }
  if (lpMsg->message == WM_KEYDOWN && (lpMsg->wParam == VK_RETURN || lpMsg->wParam == VK_ESCAPE)) {
    SendMessageW(hDlg, WM_COMMAND, lpMsg->wParam == VK_RETURN ? IDOK : IDCANCEL, 0);
    return TRUE;
  }
  TranslateMessage(lpMsg);
  DispatchMessageW(lpMsg);
  return TRUE;
}

// Shows no window: the hook picks the answer, and without a usable one the default button is
// taken. An unknown button set or a dead owner returns 0 before the hook is asked, and leaves no
// history entry.
int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  jvxwin::MessageBoxRecord rec;
  rec.hOwner = hWnd;
  // Only a null caption becomes "Error"; an empty one stays empty.
  rec.strCaption = lpCaption ? std::u16string(jvxwin::View(lpCaption)) : u"Error";
  rec.strText = lpText ? std::u16string(jvxwin::View(lpText)) : u"";
  rec.uType = uType;
  switch (uType & MB_TYPEMASK) {
    case MB_OK:
      rec.vecButtons = {IDOK};
      break;
    case MB_OKCANCEL:
      rec.vecButtons = {IDOK, IDCANCEL};
      break;
    case MB_ABORTRETRYIGNORE:
      rec.vecButtons = {IDABORT, IDRETRY, IDIGNORE};
      break;
    case MB_YESNOCANCEL:
      rec.vecButtons = {IDYES, IDNO, IDCANCEL};
      break;
    case MB_YESNO:
      rec.vecButtons = {IDYES, IDNO};
      break;
    case MB_RETRYCANCEL:
      rec.vecButtons = {IDRETRY, IDCANCEL};
      break;
    case MB_CANCELTRYCONTINUE:
      rec.vecButtons = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The default-button bits give an index: MB_YESNO with MB_DEFBUTTON2 (0x100) gives 1, so IDNO.
  // MB_DEFBUTTON3 gives 2, which is past the two buttons, so the first one, IDYES, is used.
  const size_t nDef = (uType & MB_DEFMASK) >> 8;
  rec.nDefault = rec.vecButtons[nDef < rec.vecButtons.size() ? nDef : 0];

  jvxwin::MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lk(Boxes().lock);
    // Copied so that it can be called without the lock; a hook may then raise another box or
    // replace itself without deadlock.
    hook = Boxes().hook;
  }
  // The box is modal to its owner: the owner takes no input while the box is up.
  HWND owner = hWnd && IsOwnHandle(hWnd) ? GetAncestor(hWnd, GA_ROOT) : nullptr;
  // Remembered so that only an owner disabled here is enabled again. A nested box leaves an owner
  // alone that an outer one has already disabled.
  const bool bDisabled = owner && IsWindowEnabled(owner);
  if (bDisabled) {
    EnableWindow(owner, FALSE);
  }
  const int nHook = hook ? hook(rec) : 0;
  if (bDisabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
  }
  bool bValid = false;
  // The hook's answer counts only if the box has that button: IDOK for a Yes/No box is dropped for
  // the default. The 0 that stands for no hook matches no button.
  for (int b : rec.vecButtons) {
    bValid = bValid || b == nHook;
  }
  rec.bByHook = bValid;
  rec.nAnswer = bValid ? nHook : rec.nDefault;
  if (!bValid) {
    std::fprintf(stderr, "jvxwin: message box \"%s\": %s -> %s (default)\n",
                 OneLine(rec.strCaption).c_str(), OneLine(rec.strText).c_str(),
                 ButtonName(rec.nAnswer));
  }
  {
    // Stored after the hook has answered, so a box raised from inside a hook comes before the
    // outer one in the history.
    std::lock_guard<std::mutex> lk(Boxes().lock);
    Boxes().history.push_back(rec);
    if (Boxes().history.size() > kMaxHistory) {
      Boxes().history.pop_front();
    }
  }
  return rec.nAnswer;
}

}  // extern "C"

namespace {

// Holds the height of the button band in pixels. CreateMessageBoxWindow sets it while the window
// is still hidden, so it is there for the first paint.
constexpr char16_t kBandProp[] = u"jvx.messagebox.band";

// A laid-out message box paints its message area white and the band of its buttons grey.
INT_PTR CALLBACK MessageBoxWindowProc(HWND h, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    return TRUE;
  }
  if (msg != WM_PAINT) {
    return FALSE;
  }
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  RECT rc{};
  GetClientRect(h, &rc);
  const auto nBand = static_cast<LONG>(reinterpret_cast<INT_PTR>(GetPropW(h, kBandProp)));
  jvxwin::DrawRecord fill;
  fill.strOp = "FillRectangle";
  // With a client height of 200 and a band of 48, white covers 0 to 152 and grey 152 to 200.
  fill.rc = RECT{0, 0, rc.right, rc.bottom - nBand};
  fill.nColor = 0xFFFFFFFFu;
  jvxwin::RecordDrawing(dc, fill);
  fill.rc = RECT{0, rc.bottom - nBand, rc.right, rc.bottom};
  fill.nColor = 0xFFF0F0F0u;
  jvxwin::RecordDrawing(dc, fill);
  EndPaint(h, &ps);
  // TRUE keeps DefDlgProcW from passing the message on to default painting.
  return TRUE;
}

// The system icon of a box's MB_ICON* style, by its resource name; empty for none.
const char16_t* IconName(UINT uType) {
  // A "#" followed by digits is the textual form of an integer resource id. The string becomes the
  // text of the SS_ICON control.
  switch (uType & MB_ICONMASK) {
    case MB_ICONHAND:
      return u"#32513";
    case MB_ICONQUESTION:
      return u"#32514";
    case MB_ICONEXCLAMATION:
      return u"#32515";
    case MB_ICONASTERISK:
      return u"#32516";
    default:
      return nullptr;
  }
}

}  // namespace

namespace jvxwin {

// Measures everything first, then creates the hidden dialog, its font and its controls, and shows
// it last. It returns without waiting for an answer, and the caller owns the window.
HWND CreateMessageBoxWindow(const MessageBoxRecord& rec) {
  if (rec.vecButtons.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EnsureControlClasses();
  const LONG dpi = static_cast<LONG>(GetDpiForSystem() ? GetDpiForSystem() : 96);
  // Scales a size given for 96 dpi and drops the fraction: px(24) is 36 at 144 dpi, px(11) is 13
  // at 120 dpi.
  const auto px = [dpi](LONG n) { return n * dpi / 96; };
  // The message font: Segoe UI of 9 points.
  gdi::TFont font;
  // A point is 1/72 inch; adding 36 rounds to the nearest pixel, giving 12 at 96 dpi and 18 at
  // 144.
  font.nSize = (9 * dpi + 36) / 72;
  HMONITOR hMon = MonitorFromWindow(rec.hOwner, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!GetMonitorInfoW(hMon, &mi)) {
    mi.rcWork = RECT{0, 0, 1920, 1040};
  }
  const LONG nWorkWidth = mi.rcWork.right - mi.rcWork.left;
  // The message area: the icon at its top left, the text beside it; the band below holds the
  // buttons at its right. The text wraps within 480 pixels (at 96 dpi), less on a work area so
  // narrow that 5/8 of it would not hold that.
  const LONG nPad = px(24);
  const LONG nIcon = IconName(rec.uType) ? px(32) : 0;
  const LONG nTextLeft = nPad + (nIcon ? nIcon + px(12) : 0);
  // At 96 dpi with an icon the text starts at 24 + 32 + 12 = 68. A work area 1920 wide would allow
  // 1200 - 68 - 24 = 1108, so 480 holds; one 800 wide allows 500 - 92 = 408. It never falls below
  // px(100).
  const LONG nTextLimit =
      std::max(px(100), std::min(px(480), nWorkWidth * 5 / 8 - nTextLeft - nPad));
  const std::vector<std::u16string> lines = gdi::WrapLines(font, rec.strText, nTextLimit);
  LONG nTextWidth = 0;
  for (const std::u16string& line : lines) {
    nTextWidth = std::max(nTextWidth, gdi::TextWidth(font, line));
  }
  const LONG nTextHeight = gdi::LineHeight(font) * static_cast<LONG>(lines.size());
  const LONG nButtonHeight = px(26);
  const LONG nButtonGap = px(8);
  const LONG nBandPad = px(11);
  std::vector<LONG> vecButtonWidths;
  LONG nButtons = 0;
  for (int id : rec.vecButtons) {
    const LONG w = std::max(px(88), gdi::TextWidth(font, Utf8ToUtf16(ButtonName(id))) + px(20));
    vecButtonWidths.push_back(w);
    // The gap goes between buttons only: two of 88 pixels make 88 + 8 + 88 = 184.
    nButtons += w + (nButtons > 0 ? nButtonGap : 0);
  }
  // The title bar's text and close box fit too.
  const LONG nCaption = gdi::TextWidth(font, rec.strCaption) + px(16 + 46);
  const LONG nWidth =
      std::max({nTextLeft + nTextWidth + nPad, nButtons + 2 * nBandPad, nCaption, px(160)});
  const LONG nArea = std::max(nIcon, nTextHeight) + 2 * nPad;
  const LONG nBand = nButtonHeight + 2 * nBandPad;
  const LONG nHeight = nArea + nBand;
  // Centred on the owner, else on the work area, and kept inside the work area.
  RECT rcAround = mi.rcWork;
  if (rec.hOwner && IsWindow(rec.hOwner)) {
    GetWindowRect(rec.hOwner, &rcAround);
  }
  // std::clamp needs its upper bound to be no less than its lower. The inner max ensures that for
  // a box wider than the work area, which then starts at the left edge; the same goes for the
  // height.
  const LONG x = std::clamp((rcAround.left + rcAround.right - nWidth) / 2, mi.rcWork.left,
                            std::max(mi.rcWork.left, mi.rcWork.right - nWidth));
  const LONG y = std::clamp((rcAround.top + rcAround.bottom - nHeight) / 2, mi.rcWork.top,
                            std::max(mi.rcWork.top, mi.rcWork.bottom - nHeight));
  DialogLayout layout;
  layout.strTitle = rec.strCaption;
  layout.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  layout.rc = RECT{x, y, x + nWidth, y + nHeight};
  HWND h = CreateDialogWindow(rec.hOwner, MessageBoxWindowProc, 0, layout);
  if (!h) {
    return nullptr;
  }
  SetPropW(h, kBandProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(nBand)));
  LOGFONTW lf{};
  // A negative height asks for the character height rather than the cell height, to match the size
  // the text was measured with.
  lf.lfHeight = -font.nSize;
  lf.lfWeight = FW_NORMAL;
  // Eight characters and the terminator.
  std::copy_n(u"Segoe UI", 9, lf.lfFaceName);
  HFONT hFont = CreateFontIndirectW(&lf);
  // The dialog owns its font (WM_GETFONT) and lets it go with its window.
  SetPropW(h, kDialogFontProp, hFont);
  const auto child = [&](const char16_t* szClass, const std::u16string& strText, DWORD dwStyle,
                         int id, RECT rc) {
    HWND c = CreateWindowExW(0, szClass, strText.c_str(), WS_CHILD | WS_VISIBLE | dwStyle, rc.left,
                             rc.top, rc.right - rc.left, rc.bottom - rc.top, h,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
  };
  if (const char16_t* szIcon = IconName(rec.uType)) {
    child(u"STATIC", szIcon, SS_ICON, 20, RECT{nPad, nPad, nPad + nIcon, nPad + nIcon});
  }
  // A text lower than the icon stands beside its middle.
  const LONG nTextTop = nPad + std::max<LONG>(0, (nIcon - nTextHeight) / 2);
  // SS_NOPREFIX keeps an "&" in the message as it is instead of underlining the next character.
  child(u"STATIC", rec.strText, SS_LEFT | SS_NOPREFIX, 0xFFFF,
        RECT{nTextLeft, nTextTop, nTextLeft + nTextWidth, nTextTop + nTextHeight});
  // Starts where the row ends one band padding short of the right edge: a width of 300 and buttons
  // of 184 give 300 - 11 - 184 = 105.
  LONG bx = nWidth - nBandPad - nButtons;
  for (size_t i = 0; i < rec.vecButtons.size(); ++i) {
    const int id = rec.vecButtons[i];
    child(u"BUTTON", Utf8ToUtf16(ButtonName(id)),
          WS_TABSTOP | (id == rec.nDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), id,
          RECT{bx, nArea + nBandPad, bx + vecButtonWidths[i], nArea + nBandPad + nButtonHeight});
    bx += vecButtonWidths[i] + nButtonGap;
  }
  ShowWindow(h, SW_SHOWNOACTIVATE);
  UpdateWindow(h);
  return h;
}

// Runs a message loop on the calling thread, which must be the window's own, until the window is
// gone, EndDialog has flagged it, or WM_QUIT arrives. It returns the stored result, or -1 for a
// quit or a window it can't run. It does not destroy the window.
INT_PTR RunModal(HWND hWnd) {
  auto q = CurrentQueue();
  CState& st = State();
  // Shared ownership keeps the record readable after the window is destroyed, which is how the
  // loop sees bGone and fetches the result.
  std::shared_ptr<CWnd> w;
  HWND owner = nullptr;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    w = FindLocked(st, hWnd);
    if (!w || w->tid != q->tid) {
      SetLastError(w ? ERROR_WINDOW_OF_OTHER_THREAD : ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    owner = w->owner;
    ++w->nModalRuns;
    ++q->nModalDepth;
  }
  const bool bOwnerWasEnabled = owner && IsWindowEnabled(owner);
  if (bOwnerWasEnabled) {
    EnableWindow(owner, FALSE);
  }
  bool bQuit = false;
  for (;;) {
    bool bDialog = false;
    {
      // The lock is held for the checks only; the message handling below takes it again, here and
      // in EndDialog.
      std::lock_guard<std::mutex> lk(st.lock);
      if (w->bGone || w->bModalEnded) {
        break;
      }
      bDialog = w->bDialog;
    }
    MSG m;
    const BOOL r = GetMessageW(&m, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop must see it too
      bQuit = true;
      break;
    }
    if (r < 0) {
      break;
    }
    // For a window that is no dialog, WM_CLOSE carries the result in wParam (see CloseModal). It
    // is saved before dispatch, as handling the message may destroy the window and so end the run.
    if (m.message == WM_CLOSE && m.hwnd == hWnd && !bDialog) {
      std::lock_guard<std::mutex> lk(st.lock);
      w->nModalResult = static_cast<INT_PTR>(m.wParam);
    }
    if (bDialog && IsDialogMessageW(hWnd, &m)) {
      continue;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  INT_PTR result = 0;
  {
    std::lock_guard<std::mutex> lk(st.lock);
    result = bQuit ? -1 : w->nModalResult;
    // Cleared so that the same window can be run again without ending at once.
    w->bModalEnded = false;
    --w->nModalRuns;
    --q->nModalDepth;
  }
  // Enabled before it is activated, and left alone if it was already disabled before this run, as
  // under an outer modal run.
  if (bOwnerWasEnabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  return result;
}

// Only posts, so it returns before the run has ended, and TRUE says no more than that the message
// was queued. A dialog turns WM_CLOSE into its Cancel command by default and does not take nCode;
// EndDialog is what gives it a result.
BOOL CloseModal(HWND hWnd, INT_PTR nCode) {
  return PostMessageW(hWnd, WM_CLOSE, static_cast<WPARAM>(nCode), 0);
}

// Counts the runs nested on the calling thread, not those of other threads; 0 means none.
int ModalDepth() {
  auto q = CurrentQueue();
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return q->nModalDepth;
}

// Creates the window hidden, sends WM_INITDIALOG and only then shows it if the layout asks for
// that, so the procedure can fill it in unseen. Returns null as well when the procedure destroyed
// the window during WM_INITDIALOG.
HWND CreateDialogWindow(HWND hOwner, DLGPROC proc, LPARAM lInit, const DialogLayout& layout) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EnsureDialogClass();
  CDialogInit init{proc};
  const DWORD style = layout.dwStyle & ~WS_VISIBLE;
  HWND h = CreateWindowExW(layout.dwExStyle, kDialogClass, layout.strTitle.c_str(), style,
                           layout.rc.left, layout.rc.top, layout.rc.right - layout.rc.left,
                           layout.rc.bottom - layout.rc.top, hOwner, nullptr, nullptr, &init);
  if (!h) {
    return nullptr;
  }
  SendMessageW(h, WM_INITDIALOG, 0, lInit);
  if (IsWindow(h) && (layout.dwStyle & WS_VISIBLE)) {
    ShowWindow(h, SW_SHOW);
  }
  return IsWindow(h) ? h : nullptr;
}

// Creates, runs and destroys a dialog, returning the value given to EndDialog, or -1 if it could
// not be created.
INT_PTR DialogBoxRun(HWND hOwner, DLGPROC proc, LPARAM lInit, const DialogLayout& layout) {
  DialogLayout hidden = layout;
  hidden.dwStyle &= ~WS_VISIBLE;
  HWND h = CreateDialogWindow(hOwner, proc, lInit, hidden);
  if (!h) {
    return -1;
  }
  auto w = Find(h);
  bool bEnded = false;
  {
    CState& st = State();
    std::lock_guard<std::mutex> lk(st.lock);
    bEnded = w->bModalEnded;
  }
  // A procedure that called EndDialog in WM_INITDIALOG has already answered. The dialog is then
  // not shown, and RunModal returns its result without waiting for a message.
  if (!bEnded) {
    ShowWindow(h, SW_SHOW);
  }
  const INT_PTR r = RunModal(h);
  // EndDialog only hides the dialog, so it is destroyed here, unless its own procedure has done so
  // already.
  if (IsWindow(h)) {
    DestroyWindow(h);
  }
  return r;
}

// An empty hook goes back to default answers. A box already being answered keeps the copy it took.
void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lk(Boxes().lock);
  Boxes().hook = std::move(hook);
}

// Returns a copy, oldest first, that later boxes do not change.
std::vector<MessageBoxRecord> MessageBoxHistory() {
  std::lock_guard<std::mutex> lk(Boxes().lock);
  return {Boxes().history.begin(), Boxes().history.end()};
}

void ClearMessageBoxHistory() {
  std::lock_guard<std::mutex> lk(Boxes().lock);
  Boxes().history.clear();
}

}  // namespace jvxwin
