#pragma once
// Private state of the window manager: windows, classes, per-thread queues and timers. One lock
// guards all of it; window procedures are always called with the lock released.

#include <win/utf.h>
#include <win/window.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Identity.h"
#include "window/HandleTable.h"

namespace jvxwin::detail {

struct CWndClass {
  std::u16string strName;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HICON hIconSm = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = nullptr;
  std::u16string strMenuName;
  int nWindows = 0;
};

struct CWnd {
  HWND h = nullptr;
  std::shared_ptr<CWndClass> cls;
  WNDPROC proc = nullptr;
  std::u16string strTitle;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // WS_CHILD windows only
  HWND owner = nullptr;   // top-level windows only
  bool bMessageOnly = false;
  RECT rc{};  // screen coordinates for top-level windows, parent client ones for children
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE hInstance = nullptr;
  std::vector<uint8_t> extra;
  std::map<std::u16string, HANDLE> props;
  DWORD tid = 0;
  std::vector<HWND> children;  // creation order
  bool bDestroying = false;
  bool bGone = false;
  // Needs WM_PAINT: set when shown and by InvalidateRect, cleared by BeginPaint.
  bool bInvalid = false;
  // Publication in the desktop's list of windows.
  std::string strPublished;
  // Modal run
  bool bDialog = false;
  int nModalRuns = 0;
  bool bModalEnded = false;
  INT_PTR nModalResult = 0;
};

struct CQueue;

// A message sent to another thread (or arriving from another process) that waits for its reply.
struct CSent {
  HWND h = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD senderPid = 0;
  LRESULT result = 0;
  bool bDone = false;
  bool bFailed = false;
  std::shared_ptr<CQueue> replyTo;
  // Called under the state's lock the moment the message is answered, on the answering thread:
  // a send from another process gets its reply before that thread can go on to end the process.
  std::function<void(const CSent&)> onAnswered;
};

struct CTimer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  uint64_t due = 0;
  uint64_t seq = 0;  // order of equal due times
  TIMERPROC proc = nullptr;
};

struct CQueue {
  DWORD tid = 0;
  bool bAlive = true;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<CSent>> sends;
  bool bQuit = false;
  int nQuitCode = 0;
  std::vector<CTimer> timers;
  HWND active = nullptr;
  HWND focus = nullptr;
  // End of the Advance running on this thread (nested loops step the virtual clock up to it).
  int64_t advanceEnd = -1;
  int nModalDepth = 0;
};

struct CState {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<CWnd>> wnds;
  std::vector<HWND> topLevel;  // creation order
  // Local classes are a module's own: keyed by folded name and the registering instance.
  std::map<std::pair<std::u16string, uintptr_t>, std::shared_ptr<CWndClass>> classes;
  ATOM nextAtom = 0xC000;
  uint32_t nextHandle = 0;
  std::unordered_map<DWORD, std::shared_ptr<CQueue>> queues;
  uint64_t timerSeq = 0;
  UINT_PTR nextThreadTimer = 0x7F00;
  bool bVirtualClock = false;
  uint64_t virtualNow = 0;
  HandleProbe probe = nullptr;
  HWND foreground = nullptr;
};

CState& State();

// The font a dialog template gave its dialog (owned by the dialog).
inline constexpr char16_t kDialogFontProp[] = u"jvx.dialog.font";

// Folds ASCII letters for the case-insensitive names of classes and properties.
std::u16string Fold(std::u16string_view s);
// A class name argument (text or MAKEINTATOM) as text; false when it names nothing.
bool ClassArgName(CState& st, LPCWSTR arg, std::u16string* out);
// Drops the classes a module registered when it is freed (those still with windows stay).
void ForgetModuleClasses(HINSTANCE hInstance);

inline uintptr_t Key(HWND h) {
  return reinterpret_cast<uintptr_t>(h);
}

// Lookups under the lock.
std::shared_ptr<CWnd> FindLocked(CState& st, HWND h);
std::shared_ptr<CWnd> Find(HWND h);

// The calling thread's queue, made on first use; removed when the thread ends.
std::shared_ptr<CQueue> CurrentQueue();
std::shared_ptr<CQueue> QueueOfLocked(CState& st, DWORD tid);

uint64_t NowLocked(CState& st);
void NotifyAllLocked(CState& st);

// Calls a window procedure as a message sent from inside this process or from senderPid.
LRESULT CallProc(WNDPROC proc, HWND h, UINT msg, WPARAM w, LPARAM l, DWORD senderPid, bool bInSend);
// Hands a message to the window's own thread and waits for the reply, answering messages sent to
// the calling thread meanwhile. nTimeoutMs = INFINITE waits without limit. False when the window
// is gone or the wait timed out (*pbTimedOut says which).
bool SendAndWait(const std::shared_ptr<CSent>& sent,
                 const std::shared_ptr<CQueue>& target,
                 DWORD nTimeoutMs,
                 bool* pbTimedOut);
// Waits until a sent message completes (the target or an I/O thread marks it done).
bool WaitForReply(const std::shared_ptr<CSent>& sent, DWORD nTimeoutMs, bool* pbTimedOut);

// Drops the window's posted messages and timers (DestroyWindow).
void FlushWindowLocked(CState& st, HWND h, DWORD tid);

// Publication and the process's endpoint (WindowRegistry.cpp).
// False when the entry could not be written (the run folder is missing, full or read-only).
bool Publish(CWnd& w);
void Unpublish(CWnd& w);
struct CRemoteWindow {
  HWND h = nullptr;
  std::u16string strClass;
  std::u16string strTitle;
  DWORD pid = 0;
  DWORD tid = 0;
  bool bMessageOnly = false;
  std::string strEndpoint;
};
// Published windows of other live processes of the current prefix, sorted by handle. Entries of
// dead processes are removed on the way.
std::vector<CRemoteWindow> RemoteWindows();
bool FindRemote(HWND h, CRemoteWindow* out);
// WM_COPYDATA to a window of another process. False (with the last error set) when it could not
// be delivered or the wait timed out.
bool SendRemoteCopyData(const CRemoteWindow& target,
                        WPARAM wParam,
                        const COPYDATASTRUCT* cds,
                        DWORD nTimeoutMs,
                        LRESULT* pResult);

// Marks a sent message answered and wakes its sender. Lock held.
void CompleteSentLocked(CSent& s, LRESULT r, bool bFailed);
// Posts a message to a thread's queue. Lock held.
void PostToQueueLocked(CState& st, CQueue& q, HWND h, UINT msg, WPARAM w, LPARAM l);

// A dialog's end: its template name and default button go with it (DialogTemplate.cpp).
void ForgetDialog(HWND hDlg);
// The window classes of a dialog's controls: STATIC, BUTTON and EDIT (DialogTemplate.cpp).
void EnsureControlClasses();

}  // namespace jvxwin::detail
