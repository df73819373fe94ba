#pragma once
// Hot keys and synthetic keyboard input of the stand-in desktop.
//
// Hot keys are registered desktop-wide: the registrations of every process of the prefix live
// in the desktop's memory, hotkeys.json (under a lock), so a combination that another live process
// holds cannot be registered again; the registrations of processes that have ended are dropped.
//
// Synthetic key events (SendInput, keybd_event) have no keyboard to go to. They go to the hook
// that a host program installs with jvxwin::SetKeyInputHook; with no hook they are appended to
// run/input.log (one line per event), which jvxwin::ReadKeyInputLog gives back to tests.

#include <win/types.h>

#include <functional>
#include <vector>

#define MOD_ALT 0x0001
#define MOD_CONTROL 0x0002
#define MOD_SHIFT 0x0004
#define MOD_WIN 0x0008
#define MOD_NOREPEAT 0x4000

#ifndef WM_HOTKEY
#define WM_HOTKEY 0x0312
#endif

#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define INPUT_HARDWARE 2

#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_UNICODE 0x0004
#define KEYEVENTF_SCANCODE 0x0008

#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

#define ERROR_HOTKEY_ALREADY_REGISTERED 1409L
#define ERROR_HOTKEY_NOT_REGISTERED 1419L

struct MOUSEINPUT {
  LONG dx;
  LONG dy;
  DWORD mouseData;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};

struct KEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};

struct HARDWAREINPUT {
  DWORD uMsg;
  WORD wParamL;
  WORD wParamH;
};

struct INPUT {
  DWORD type;
  union {
    MOUSEINPUT mi;
    KEYBDINPUT ki;
    HARDWAREINPUT hi;
  };
};
typedef INPUT* LPINPUT;

extern "C" {

// FALSE with ERROR_HOTKEY_ALREADY_REGISTERED when a live process of the prefix holds the same
// modifiers and key (MOD_NOREPEAT aside); ERROR_INVALID_PARAMETER for no key or unknown modifiers.
JVXWIN_API BOOL WINAPI RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk);
// This process's registration of (hWnd, id); FALSE with ERROR_HOTKEY_NOT_REGISTERED if none.
JVXWIN_API BOOL WINAPI UnregisterHotKey(HWND hWnd, int id);

// The number of events delivered. Keyboard events only: the first other event stops the run
// (ERROR_NOT_SUPPORTED); a cbSize other than sizeof(INPUT) gives 0 (ERROR_INVALID_PARAMETER).
JVXWIN_API UINT WINAPI SendInput(UINT cInputs, LPINPUT pInputs, int cbSize);
JVXWIN_API void WINAPI keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo);

// The high bit (the value is negative) while the key is held on this thread's keyboard; VK_SHIFT,
// VK_CONTROL and VK_MENU are held while either of their left and right keys is.
JVXWIN_API SHORT WINAPI GetKeyState(int nVirtKey);

}  // extern "C"

namespace jvxwin {

// Receives each synthetic key event, in order, on the thread that sent it, before SendInput or
// keybd_event returns. A host that plays the real desktop (where the events are handled after
// the sender's call returns) posts itself a message from the hook.
using KeyInputHook = std::function<void(const KEYBDINPUT&)>;

// Installs the hook (an empty one removes it); returns the previous hook.
JVXWIN_API KeyInputHook SetKeyInputHook(KeyInputHook hook);

// The stand-in desktop has no keyboard: whoever plays the user (the automation driver) holds and
// lets go of keys here, and GetKeyState of the same thread reads them.
JVXWIN_API void SetKeyHeld(int nVirtKey, bool bHeld);

// The events recorded in run/input.log while no hook was installed, oldest first (any process
// of the prefix). dwExtraInfo is not kept.
JVXWIN_API std::vector<KEYBDINPUT> ReadKeyInputLog();

}  // namespace jvxwin
