// Modal runs, dialog windows and headless message boxes.

#include <cstdio>
#include <deque>

#include <win/dialog.h>
#include <win/gdi.h>

#include "window/WindowState.h"

using namespace jvxwin::detail;

namespace {

constexpr char16_t kDialogClass[] = u"#32770";

struct CDialogInit {
  DLGPROC proc;
};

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
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = kDialogClass;
  RegisterClassExW(&wc);  // a racing thread may have made it first; either is fine
}

bool IsInDialog(HWND hDlg, HWND h) {
  return h == hDlg || IsChild(hDlg, h);
}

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

struct CBoxState {
  std::mutex lock;
  jvxwin::MessageBoxHook hook;
  std::deque<jvxwin::MessageBoxRecord> history;
};

CBoxState& Boxes() {
  static CBoxState* s = new CBoxState;
  return *s;
}

constexpr size_t kMaxHistory = 1000;

}  // namespace

extern "C" {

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

LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, DWLP_DLGPROC));
  if (proc) {
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
    const INT_PTR r = proc(hDlg, Msg, wParam, lParam);
    if (Msg == WM_INITDIALOG) {
      return r;
    }
    if (r) {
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
      if (HANDLE hFont = RemovePropW(hDlg, kDialogFontProp)) {
        DeleteObject(hFont);
      }
      return DefWindowProcW(hDlg, Msg, wParam, lParam);
    default:
      return DefWindowProcW(hDlg, Msg, wParam, lParam);
  }
}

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

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  jvxwin::MessageBoxRecord rec;
  rec.hOwner = hWnd;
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
  const size_t nDef = (uType & MB_DEFMASK) >> 8;
  rec.nDefault = rec.vecButtons[nDef < rec.vecButtons.size() ? nDef : 0];

  jvxwin::MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> lk(Boxes().lock);
    hook = Boxes().hook;
  }
  // The box is modal to its owner: the owner takes no input while the box is up.
  HWND owner = hWnd && IsOwnHandle(hWnd) ? GetAncestor(hWnd, GA_ROOT) : nullptr;
  const bool bDisabled = owner && IsWindowEnabled(owner);
  if (bDisabled) {
    EnableWindow(owner, FALSE);
  }
  const int nHook = hook ? hook(rec) : 0;
  if (bDisabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
  }
  bool bValid = false;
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
    std::lock_guard<std::mutex> lk(Boxes().lock);
    Boxes().history.push_back(rec);
    if (Boxes().history.size() > kMaxHistory) {
      Boxes().history.pop_front();
    }
  }
  return rec.nAnswer;
}

}  // extern "C"

namespace jvxwin {

INT_PTR RunModal(HWND hWnd) {
  auto q = CurrentQueue();
  CState& st = State();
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
    w->bModalEnded = false;
    --w->nModalRuns;
    --q->nModalDepth;
  }
  if (bOwnerWasEnabled && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  return result;
}

BOOL CloseModal(HWND hWnd, INT_PTR nCode) {
  return PostMessageW(hWnd, WM_CLOSE, static_cast<WPARAM>(nCode), 0);
}

int ModalDepth() {
  auto q = CurrentQueue();
  CState& st = State();
  std::lock_guard<std::mutex> lk(st.lock);
  return q->nModalDepth;
}

HWND CreateDialogWindow(HWND hOwner, DLGPROC proc, LPARAM lInit, const DialogSpec& layout) {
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

INT_PTR DialogBoxRun(HWND hOwner, DLGPROC proc, LPARAM lInit, const DialogSpec& layout) {
  DialogSpec hidden = layout;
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
  if (!bEnded) {
    ShowWindow(h, SW_SHOW);
  }
  const INT_PTR r = RunModal(h);
  if (IsWindow(h)) {
    DestroyWindow(h);
  }
  return r;
}

void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lk(Boxes().lock);
  Boxes().hook = std::move(hook);
}

std::vector<MessageBoxRecord> MessageBoxHistory() {
  std::lock_guard<std::mutex> lk(Boxes().lock);
  return {Boxes().history.begin(), Boxes().history.end()};
}

void ClearMessageBoxHistory() {
  std::lock_guard<std::mutex> lk(Boxes().lock);
  Boxes().history.clear();
}

}  // namespace jvxwin
