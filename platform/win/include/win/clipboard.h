#pragma once
// The clipboard of the stand-in desktop, shared by the processes of one prefix: its contents
// live in the desktop's memory, clipboard.json (written atomically), and the open clipboard is
// held with a lock on clipboard.lock there, so one opener at a time across processes and a crashed
// opener never keeps it. Data handed to SetClipboardData is copied and its block freed (the system
// owns it); handles from GetClipboardData stay valid until CloseClipboard or EmptyClipboard.
// CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT are offered for one another, converted through the
// ANSI and OEM code pages.

#include <win/memory.h>
#include <win/types.h>

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_HDROP 15
#define CF_LOCALE 16

#ifndef GMEM_DDESHARE
#define GMEM_DDESHARE 0x2000
#endif

#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123L
#endif

extern "C" {

// Opens the clipboard for the calling thread; FALSE with ERROR_ACCESS_DENIED while another
// thread or process has it open. Opening it again on the same thread succeeds.
JVXWIN_API BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
JVXWIN_API BOOL WINAPI CloseClipboard();
// Clears every format; the window that opened the clipboard becomes its owner.
JVXWIN_API BOOL WINAPI EmptyClipboard();
// Stores the block's bytes under uFormat and frees the block. Needs the clipboard open
// (ERROR_CLIPBOARD_NOT_OPEN); a null block (delayed rendering) is not supported.
JVXWIN_API HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
// A movable global block holding the format's bytes, owned by the clipboard; null when the
// format is absent or the clipboard is not open.
JVXWIN_API HANDLE WINAPI GetClipboardData(UINT uFormat);
JVXWIN_API BOOL WINAPI IsClipboardFormatAvailable(UINT format);
JVXWIN_API int WINAPI CountClipboardFormats();
// Formats in the order they were set; 0 after the last (GetLastError 0) or on error.
JVXWIN_API UINT WINAPI EnumClipboardFormats(UINT format);
JVXWIN_API HWND WINAPI GetClipboardOwner();
JVXWIN_API DWORD WINAPI GetClipboardSequenceNumber();
// A format id in 0xC000..0xFFFF for a name, the same for every process of the prefix; names
// compare without regard to case.
JVXWIN_API UINT WINAPI RegisterClipboardFormatW(LPCWSTR lpszFormat);
JVXWIN_API int WINAPI GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount);

}  // extern "C"
