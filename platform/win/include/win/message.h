#pragma once
// Messages, per-thread message queues, timers and the clock of the headless window manager.
// One queue per thread, made on the thread's first message call. Sent messages between threads
// are answered while the sender waits; WM_COPYDATA also travels to windows of other processes of
// the prefix (see window.h).

#include <win/types.h>

#include <cstdint>

// Window messages (standard values).
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_SETICON 0x0080
#define ICON_SMALL 0
#define ICON_BIG 1
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCHITTEST 0x0084
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSEHWHEEL 0x020E
#define WM_MOUSELAST 0x020E
#define WM_USER 0x0400
#define WM_APP 0x8000

// ShowWindow / WM_ACTIVATE helpers
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// PeekMessageW
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// MsgWaitForMultipleObjects
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_ALLEVENTS | QS_SENDMESSAGE)
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#define WAIT_ABANDONED_0 0x00000080u
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#ifndef MWMO_INPUTAVAILABLE
#define MWMO_INPUTAVAILABLE 0x0004u
#endif

// SendMessageTimeoutW
#define SMTO_NORMAL 0x0000u
#define SMTO_BLOCK 0x0001u
#define SMTO_ABORTIFHUNG 0x0002u
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008u
#define SMTO_ERRORONEXIT 0x0020u

// ChangeWindowMessageFilter(Ex)
#define MSGFLT_ADD 1u
#define MSGFLT_REMOVE 2u
#define MSGFLT_RESET 0u
#define MSGFLT_ALLOW 1u
#define MSGFLT_DISALLOW 2u
#define MSGFLTINFO_NONE 0u
#define MSGFLTINFO_ALREADYALLOWED_FORWND 1u
#define MSGFLTINFO_ALREADYDISALLOWED_FORWND 2u
#define MSGFLTINFO_ALLOWED_HIGHER 3u

// Timers
#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

// Errors of this part
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_TLW_WITH_WSCHILD 1406L
#define ERROR_NOT_CHILD_WINDOW 1442L
#define ERROR_INVALID_FILTER_PROC 1427L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_NO_TIMER_RESOURCES 1404L
#define ERROR_INVALID_MESSAGE 1002L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L

typedef DWORD_PTR* PDWORD_PTR;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
typedef MSG* LPMSG;
typedef MSG* PMSG;

struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  LPVOID lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

struct CHANGEFILTERSTRUCT {
  DWORD cbSize;
  DWORD ExtStatus;
};
typedef CHANGEFILTERSTRUCT* PCHANGEFILTERSTRUCT;

extern "C" {

JVXWIN_API DWORD WINAPI GetCurrentThreadId();

JVXWIN_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
JVXWIN_API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
JVXWIN_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Result in *lpdwResult; 0 with ERROR_TIMEOUT when the receiver did not answer in time.
JVXWIN_API LRESULT WINAPI SendMessageTimeoutW(HWND hWnd,
                                              UINT Msg,
                                              WPARAM wParam,
                                              LPARAM lParam,
                                              UINT fuFlags,
                                              UINT uTimeout,
                                              PDWORD_PTR lpdwResult);
JVXWIN_API BOOL WINAPI InSendMessage();
JVXWIN_API BOOL WINAPI ReplyMessage(LRESULT lResult);
JVXWIN_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
JVXWIN_API BOOL WINAPI
PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
JVXWIN_API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
JVXWIN_API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
JVXWIN_API void WINAPI PostQuitMessage(int nExitCode);
JVXWIN_API BOOL WINAPI WaitMessage();
JVXWIN_API DWORD WINAPI GetQueueStatus(UINT flags);
JVXWIN_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount,
                                                  const HANDLE* pHandles,
                                                  BOOL fWaitAll,
                                                  DWORD dwMilliseconds,
                                                  DWORD dwWakeMask);
JVXWIN_API DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount,
                                                    const HANDLE* pHandles,
                                                    DWORD dwMilliseconds,
                                                    DWORD dwWakeMask,
                                                    DWORD dwFlags);

JVXWIN_API UINT_PTR WINAPI SetTimer(HWND hWnd,
                                    UINT_PTR nIDEvent,
                                    UINT uElapse,
                                    TIMERPROC lpTimerFunc);
JVXWIN_API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// The stand-in keeps no per-message filter: every message that can travel is let through.
JVXWIN_API BOOL WINAPI ChangeWindowMessageFilter(UINT message, DWORD dwFlag);
JVXWIN_API BOOL WINAPI ChangeWindowMessageFilterEx(HWND hwnd,
                                                   UINT message,
                                                   DWORD action,
                                                   PCHANGEFILTERSTRUCT pChangeFilterStruct);

}  // extern "C"

namespace jvxwin {

// The clock of timers and message times. Real (monotonic) by default. A test switches the process
// to a virtual clock, which stands still until Advance moves it.
JVXWIN_API void UseVirtualClock(bool bVirtual);
JVXWIN_API bool IsVirtualClock();
// Milliseconds of the message clock (what MSG::time and timers count in).
JVXWIN_API uint64_t ClockMs();

// Runs the calling thread's message loop for nMs milliseconds of the clock: every posted message
// and every timer that comes due is dispatched, in order of due time. On the virtual clock time
// jumps from one due timer to the next, and nested loops (modal runs inside a handler) go on
// stepping it up to the same end. A WM_QUIT ends it early and stays in the queue.
JVXWIN_API void Advance(uint32_t nMs);

// The process id of the sender of the message the calling thread's window procedure is handling:
// the peer's pid (from the socket's credentials) for WM_COPYDATA from another process, this
// process's own pid for messages from inside it, 0 outside any window procedure.
JVXWIN_API DWORD CurrentMessageSenderPid();

// Kernel objects (events, processes) belong to other parts of the stand-in; the message wait asks
// them through this probe whether a handle is signalled (an auto-reset kind consumes it). Without
// a probe no handle is ever signalled. The process handles of the stand-in install their probe
// when the library loads; a probe installed later should pass handles it does not know on to the
// one it replaced, which SetHandleProbe returns. WakeMessageWaiters lets waiting loops look again
// at once.
using HandleProbe = bool (*)(HANDLE hHandle);
JVXWIN_API HandleProbe SetHandleProbe(HandleProbe probe);
JVXWIN_API void WakeMessageWaiters();

}  // namespace jvxwin
