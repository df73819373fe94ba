#pragma once
// GDI+ of the stand-in: start-up and shut-down with counted tokens. Nothing is drawn; a
// module that starts GDI+ must shut it down with the token it was given, and tests read how
// many start-ups are still open.

#include <win/types.h>

namespace Gdiplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

typedef void(WINAPI* DebugEventProc)(int level, CHAR* message);

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  DebugEventProc DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

// Version 1 only; a start-up that suppresses the background thread needs an output to take the
// hooks, as GDI+ asks.
JVXWIN_API Status WINAPI GdiplusStartup(ULONG_PTR* token,
                                        const GdiplusStartupInput* input,
                                        GdiplusStartupOutput* output);
// A token that is not open is ignored.
JVXWIN_API void WINAPI GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus

namespace jvxwin {
// Start-ups of this process not yet shut down.
JVXWIN_API int GdiplusOpenCount();
}  // namespace jvxwin
