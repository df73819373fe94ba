#pragma once
// Windows of the headless window manager: classes, windows, their state, one monitor, modal runs,
// dialogs and message boxes. Nothing is drawn; everything else behaves as the product expects.
//
// Top-level windows are published in the desktop's memory (DesktopPath("windows")), so FindWindowW
// and GetWindowThreadProcessId see the windows of every process of the prefix, and SendMessageW
// with WM_COPYDATA reaches them over the owning process's local socket. Window handles carry the
// owning pid in their high bits, so they are unique across the prefix and print as decimals.

#include <win/message.h>
#include <win/types.h>

#include <functional>
#include <string>
#include <vector>

// Window styles
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_LAYERED 0x00080000u
#define WS_EX_NOACTIVATE 0x08000000u

// Class styles
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_GLOBALCLASS 0x4000u
#define CS_DROPSHADOW 0x00020000u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

// Special window handles
#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(-2))
#define HWND_MESSAGE (reinterpret_cast<HWND>(-3))
#define HWND_BROADCAST (reinterpret_cast<HWND>(0xffff))

// Get/SetWindowLongPtrW
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
// Answers of WM_NCHITTEST.
#define HTCLIENT 1
#define HTCAPTION 2
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 48

// GetClassLongPtrW
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCL_CBWNDEXTRA (-18)
#define GCLP_HICON (-14)
#define GCLP_HCURSOR (-12)
#define GCLP_HBRBACKGROUND (-10)

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOSENDCHANGING 0x0400u
#define SWP_ASYNCWINDOWPOS 0x4000u

// GetWindow / GetAncestor
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// Monitors and metrics
#define MONITOR_DEFAULTTONULL 0x00000000u
#define MONITOR_DEFAULTTOPRIMARY 0x00000001u
#define MONITOR_DEFAULTTONEAREST 0x00000002u
#define MONITORINFOF_PRIMARY 0x00000001u
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SPI_GETWORKAREA 0x0030u
#define SPI_GETHIGHCONTRAST 0x0042u
#define SPI_SETHIGHCONTRAST 0x0043u
#define SPIF_UPDATEINIFILE 0x0001u
#define SPIF_SENDCHANGE 0x0002u
#define HCF_HIGHCONTRASTON 0x00000001u
#define USER_DEFAULT_SCREEN_DPI 96

// Message boxes
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR 0x00000010u
#define MB_ICONSTOP 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION 0x00000040u
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// Virtual keys the dialog keyboard handling looks at
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

typedef void* PVOID;
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
typedef WNDCLASSW* LPWNDCLASSW;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
typedef WNDCLASSEXW* LPWNDCLASSEXW;

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCTW* LPCREATESTRUCTW;

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
typedef WINDOWPOS* LPWINDOWPOS;

struct HIGHCONTRASTW {
  UINT cbSize;
  DWORD dwFlags;
  LPWSTR lpszDefaultScheme;
};

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;
#define CCHDEVICENAME 32
// The extended record (104 bytes): GetMonitorInfoW also names the display device.
struct MONITORINFOEXW : MONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
};

extern "C" {

// Classes. Names are case-insensitive; one name space per process.
JVXWIN_API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
JVXWIN_API ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpWndClass);
JVXWIN_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
JVXWIN_API BOOL WINAPI GetClassInfoW(HINSTANCE hInstance,
                                     LPCWSTR lpClassName,
                                     LPWNDCLASSW lpWndClass);
JVXWIN_API BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);
JVXWIN_API int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
JVXWIN_API ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex);

// Windows
JVXWIN_API HWND WINAPI CreateWindowExW(DWORD dwExStyle,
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
                                       LPVOID lpParam);
JVXWIN_API BOOL WINAPI DestroyWindow(HWND hWnd);
JVXWIN_API BOOL WINAPI IsWindow(HWND hWnd);
JVXWIN_API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
JVXWIN_API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
JVXWIN_API LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
JVXWIN_API LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
JVXWIN_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
JVXWIN_API LRESULT WINAPI
CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
JVXWIN_API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
JVXWIN_API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
JVXWIN_API int WINAPI GetWindowTextLengthW(HWND hWnd);
JVXWIN_API BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
JVXWIN_API BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
JVXWIN_API BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam);
JVXWIN_API HWND WINAPI GetParent(HWND hWnd);
JVXWIN_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
JVXWIN_API HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
JVXWIN_API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
JVXWIN_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
JVXWIN_API int WINAPI GetDlgCtrlID(HWND hWnd);
JVXWIN_API HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
JVXWIN_API HWND WINAPI FindWindowExW(HWND hWndParent,
                                     HWND hWndChildAfter,
                                     LPCWSTR lpszClass,
                                     LPCWSTR lpszWindow);
JVXWIN_API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

// State
JVXWIN_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
JVXWIN_API BOOL WINAPI IsWindowVisible(HWND hWnd);
JVXWIN_API BOOL WINAPI IsIconic(HWND hWnd);
JVXWIN_API BOOL WINAPI IsZoomed(HWND hWnd);
JVXWIN_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
JVXWIN_API BOOL WINAPI IsWindowEnabled(HWND hWnd);
JVXWIN_API HWND WINAPI GetActiveWindow();
// The desktop: a handle of its own that is no window of the table; the monitor lookups take it
// as the primary screen.
JVXWIN_API HWND WINAPI GetDesktopWindow();
JVXWIN_API HWND WINAPI SetActiveWindow(HWND hWnd);
JVXWIN_API HWND WINAPI GetForegroundWindow();
JVXWIN_API BOOL WINAPI SetForegroundWindow(HWND hWnd);
JVXWIN_API HWND WINAPI SetFocus(HWND hWnd);
JVXWIN_API HWND WINAPI GetFocus();
JVXWIN_API BOOL WINAPI
SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
JVXWIN_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
// Windows have no frame here: the client area is the whole window.
JVXWIN_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
JVXWIN_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
JVXWIN_API BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect,
                                          DWORD dwStyle,
                                          BOOL bMenu,
                                          DWORD dwExStyle);
JVXWIN_API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
JVXWIN_API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
JVXWIN_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
JVXWIN_API BOOL WINAPI UpdateWindow(HWND hWnd);
JVXWIN_API BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
JVXWIN_API HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString);
JVXWIN_API HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString);

// The one monitor: size, work area and DPI from the prefix settings "screenWidth",
// "screenHeight", "workAreaLeft/Top/Right/Bottom" and "dpi" (1920x1080, work area without a
// 40-pixel task bar at the bottom, 96).
JVXWIN_API HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD dwFlags);
JVXWIN_API HMONITOR WINAPI MonitorFromRect(LPCRECT lprc, DWORD dwFlags);
JVXWIN_API HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags);
JVXWIN_API BOOL WINAPI GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi);
JVXWIN_API int WINAPI GetSystemMetrics(int nIndex);
// SPI_GETWORKAREA; SPI_GET/SETHIGHCONTRAST (a HIGHCONTRASTW of its own size) read and write the
// prefix setting "highContrast". With SPIF_SENDCHANGE a change is made known as the system makes
// the user's switch known: WM_SYSCOLORCHANGE, then WM_SETTINGCHANGE (SPI_SETHIGHCONTRAST) to
// every top-level window of the process, and every window of theirs is invalidated.
JVXWIN_API BOOL WINAPI SystemParametersInfoW(UINT uiAction,
                                             UINT uiParam,
                                             PVOID pvParam,
                                             UINT fWinIni);
JVXWIN_API UINT WINAPI GetDpiForWindow(HWND hwnd);
JVXWIN_API UINT WINAPI GetDpiForSystem();

// Dialogs and modal runs
JVXWIN_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
JVXWIN_API BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
JVXWIN_API LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// Headless: the user-automation hook answers (see jvxwin::SetMessageBoxHook), else the default
// button is taken and one line goes to stderr.
JVXWIN_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

}  // extern "C"

namespace jvxwin {

// Makes the next nCount CreateWindowExW calls for a window class (name, ignoring case) fail with
// dwError as the last error, as a desktop out of resources would; nCount 0 cancels. Process-wide.
JVXWIN_API void FailNextWindowCreations(const std::u16string& strClass, int nCount, DWORD dwError);

// A window handle as the decimal text the product sends ("0" for null), and back (null when the
// text is not a decimal number).
JVXWIN_API std::string HandleToDecimal(HWND hWnd);
JVXWIN_API HWND HandleFromDecimal(const std::string& strText);

// Modal runs. RunModal runs a nested message loop for hWnd until EndDialog(hWnd, code) or until
// the window is destroyed; a WM_CLOSE posted to the window with a code in wParam (CloseModal) sets
// the result the run returns when the close destroys the window. The owner (GW_OWNER) is disabled
// while the run lasts and enabled again after it, when it was enabled before. Runs nest to any
// depth. A WM_QUIT ends the run with -1 and stays queued for the outer loop.
JVXWIN_API INT_PTR RunModal(HWND hWnd);
// Posts WM_CLOSE with the code in wParam: the "run until Close(code)" of skin windows.
JVXWIN_API BOOL CloseModal(HWND hWnd, INT_PTR nCode);
// How many modal runs are active on the calling thread.
JVXWIN_API int ModalDepth();

// Dialog windows without templates (the skin and dialog layers build their content themselves).
// The dialog procedure gets WM_INITDIALOG with lInit; WM_CLOSE becomes WM_COMMAND IDCANCEL and
// Enter/Escape become IDOK/IDCANCEL, as the default dialog procedure does.
struct DialogLayout {
  std::u16string strTitle;
  DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  DWORD dwExStyle = WS_EX_DLGMODALFRAME;
  RECT rc{0, 0, 0, 0};
};
JVXWIN_API HWND CreateDialogWindow(HWND hOwner,
                                   DLGPROC proc,
                                   LPARAM lInit,
                                   const DialogLayout& layout = {});
// Creates, initialises, shows and runs the dialog modally; destroys it when EndDialog ended it.
// The result is EndDialog's code (-1 when the dialog could not be made).
JVXWIN_API INT_PTR DialogBoxRun(HWND hOwner,
                                DLGPROC proc,
                                LPARAM lInit,
                                const DialogLayout& layout = {});

// Message boxes. The user-automation hook (a test or demo script plays the user) gets each box
// and answers with a button id; 0, or a button the box does not have, takes the default button.
// Every box is recorded with the answer it got.
struct MessageBoxRecord {
  HWND hOwner = nullptr;
  std::u16string strCaption;
  std::u16string strText;
  UINT uType = 0;
  std::vector<int> vecButtons;  // ids in the box's order
  int nDefault = IDOK;
  int nAnswer = 0;
  bool bByHook = false;
};
using MessageBoxHook = std::function<int(const MessageBoxRecord&)>;
// An empty function removes the hook. Process-wide; called on the thread that shows the box,
// with the owner disabled. A hook that plays a user who takes a while calls Advance(ms): the
// thread's messages and timers are dispatched meanwhile, as the box's own loop would.
JVXWIN_API void SetMessageBoxHook(MessageBoxHook hook);
JVXWIN_API std::vector<MessageBoxRecord> MessageBoxHistory();
// A box as the system lays one out, for its picture: a visible dialog window ("#32770") with the
// box's caption and a system menu, centred on the owner (else on the work area) and kept in the
// work area; in the message font (Segoe UI, 9 points) a white message area with the icon of the
// MB_ICON* style (32 pixels at 96 dpi: an SS_ICON static, id 20, whose text names the system
// icon: "#32513" hand, "#32514" question, "#32515" exclamation, "#32516" asterisk) at its top
// left and the text wrapped at words beside it (SS_LEFT | SS_NOPREFIX, id 0xFFFF), beside the
// icon's middle when lower than it; below it a grey band with the buttons in the box's order at
// its right, the default one BS_DEFPUSHBUTTON. The text wraps within 480 pixels at 96 dpi (less
// when 5/8 of the work area is narrower); the box is wide enough for the buttons and the caption.
// Nothing answers it: the caller destroys it.
JVXWIN_API HWND CreateMessageBoxWindow(const MessageBoxRecord& rec);
JVXWIN_API void ClearMessageBoxHistory();

}  // namespace jvxwin
