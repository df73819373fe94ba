#pragma once
// The process's window station. It is interactive (WSF_VISIBLE) unless the prefix's setting
// "interactiveStation" is false, as for a program started by a service without a desktop.

#include <win/types.h>

typedef HANDLE HWINSTA;

#define UOI_FLAGS 1
#define UOI_NAME 2
#define WSF_VISIBLE 0x0001L

typedef struct tagUSEROBJECTFLAGS {
  BOOL fInherit;
  BOOL fReserved;
  DWORD dwFlags;
} USEROBJECTFLAGS;
typedef USEROBJECTFLAGS* PUSEROBJECTFLAGS;

extern "C" {

JVXWIN_API HWINSTA WINAPI GetProcessWindowStation();
// UOI_FLAGS (a USEROBJECTFLAGS) and UOI_NAME ("WinSta0" or "Service-0x0-3e7$") of the process's
// station; another handle is ERROR_INVALID_HANDLE, a short buffer ERROR_INSUFFICIENT_BUFFER with
// the size needed.
JVXWIN_API BOOL WINAPI GetUserObjectInformationW(HANDLE hObj,
                                                 int nIndex,
                                                 PVOID pvInfo,
                                                 DWORD nLength,
                                                 LPDWORD lpnLengthNeeded);

}  // extern "C"
