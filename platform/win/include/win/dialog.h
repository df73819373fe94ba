#pragma once
// Dialogs from templates. A dialog template (RT_DIALOG resource of a module) is XML here:
//   <dialog width="227" height="80" caption="..." font="Segoe UI" fontSize="9">
//     <control id="301" class="STATIC" x="13" y="42" width="200" height="20" text="..."/>
//     <control id="2" class="BUTTON" x="165" y="66" width="53" height="11" default="true"/>
//     <control id="303" class="STATIC" x="6" y="4" width="66" height="9" style="SS_CENTER"/>
//   </dialog>
// in dialog units of the template's font: a quarter of its average character width across, an
// eighth of its line height down, at the window's dpi (without a font, those of the system font:
// 8 by 16 pixels at 96 dpi), each of x, y, width and height rounded to the nearest pixel. The
// 9-point Segoe UI is 12 pixels at 96 dpi (6 by 17: 1.5 and 2.125 pixels a unit), 15 at 120
// (8 by 21), 18 at 144 (9 by 25) and 24 at 192 (12 by 33). A control's style names its SS_ (or BS_)
// styles, separated by "|", added to WS_CHILD | WS_VISIBLE. Each control becomes a child window of
// its class (STATIC, BUTTON or EDIT) with its id, before the dialog procedure gets WM_INITDIALOG. A
// button sends WM_COMMAND (id, BN_CLICKED) to the dialog when clicked (BM_CLICK).
//
// DialogBoxParamW runs the dialog in a loop of its own: Enter presses the default button (the
// control marked default, else IDOK), Escape is IDCANCEL. Whenever the queue is empty it asks the
// dialog idle hook (the user-automation driver plays the user there). When nobody acts, the
// dialog is left to itself (its timers and messages run) for the patience time of the message
// clock (5000 ms); then it takes its default button and, 5000 ms later still open, is ended with
// IDCANCEL, with a line on stderr each time.

#include <win/message.h>
#include <win/types.h>
#include <win/window.h>

#include <functional>
#include <string>

#include "jvxwin_export.h"

#ifndef WM_SETFONT
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#endif
#ifndef BM_CLICK
#define BM_CLICK 0x00F5
#define BN_CLICKED 0
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define DM_GETDEFID (WM_USER + 0)
#define DC_HASDEFID 0x534B
#endif
#ifndef SS_LEFT
#define SS_LEFT 0x00000000u
#define SS_CENTER 0x00000001u
#define SS_RIGHT 0x00000002u
#define SS_ICON 0x00000003u
#define SS_BLACKRECT 0x00000004u
#define SS_GRAYRECT 0x00000005u
#define SS_WHITERECT 0x00000006u
#define SS_BLACKFRAME 0x00000007u
#define SS_GRAYFRAME 0x00000008u
#define SS_WHITEFRAME 0x00000009u
#define SS_SIMPLE 0x0000000Bu
#define SS_LEFTNOWORDWRAP 0x0000000Cu
#define SS_ETCHEDFRAME 0x00000012u
#define SS_TYPEMASK 0x0000001Fu
#define SS_NOPREFIX 0x00000080u
#define SS_SUNKEN 0x00001000u
#endif
#ifndef DS_MODALFRAME
#define DS_MODALFRAME 0x80u
#define DS_SETFONT 0x40u
#endif

extern "C" {
// -1 when the template cannot be found or read, or the dialog cannot be made.
JVXWIN_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance,
                                          LPCWSTR lpTemplateName,
                                          HWND hWndParent,
                                          DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam);
JVXWIN_API HWND WINAPI CreateDialogParamW(HINSTANCE hInstance,
                                          LPCWSTR lpTemplateName,
                                          HWND hWndParent,
                                          DLGPROC lpDialogFunc,
                                          LPARAM dwInitParam);
}

namespace jvxwin {

// The template a dialog was made from ("300", or its name) and its default button id.
JVXWIN_API std::u16string DialogTemplateName(HWND hDlg);
JVXWIN_API int DialogDefaultId(HWND hDlg);

// Called on the dialog's thread whenever a DialogBoxParamW loop is idle; answers whether it acted.
// Process-wide; an empty function removes it.
using DialogIdleHook = std::function<bool(HWND hDlg)>;
JVXWIN_API void SetDialogIdleHook(DialogIdleHook hook);

// Patience of an undriven dialog, in milliseconds of the message clock.
constexpr uint32_t kDialogPatienceMs = 5000;

}  // namespace jvxwin
