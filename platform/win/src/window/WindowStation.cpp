// The window station a process runs in: interactive unless the prefix says it is a service's.

#include <win/prefix.h>
#include <win/winsta.h>

#include <cstring>

namespace {

// One station per process; the handle is a fixed token, never a kernel object.
HWINSTA StationHandle() {
  static char s_station;
  return &s_station;
}

}  // namespace

extern "C" {

HWINSTA WINAPI GetProcessWindowStation() {
  return StationHandle();
}

BOOL WINAPI GetUserObjectInformationW(HANDLE hObj,
                                      int nIndex,
                                      PVOID pvInfo,
                                      DWORD nLength,
                                      LPDWORD lpnLengthNeeded) {
  if (hObj != StationHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const bool bInteractive = jvxwin::SettingBool("interactiveStation", true);
  if (nIndex == UOI_FLAGS) {
    if (lpnLengthNeeded) {
      *lpnLengthNeeded = sizeof(USEROBJECTFLAGS);
    }
    if (!pvInfo || nLength < sizeof(USEROBJECTFLAGS)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    USEROBJECTFLAGS flags{FALSE, FALSE, bInteractive ? static_cast<DWORD>(WSF_VISIBLE) : 0u};
    std::memcpy(pvInfo, &flags, sizeof(flags));
    return TRUE;
  }
  if (nIndex == UOI_NAME) {
    const char16_t* szName = bInteractive ? u"WinSta0" : u"Service-0x0-3e7$";
    const DWORD cb = static_cast<DWORD>((std::char_traits<char16_t>::length(szName) + 1) * 2);
    if (lpnLengthNeeded) {
      *lpnLengthNeeded = cb;
    }
    if (!pvInfo || nLength < cb) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(pvInfo, szName, cb);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // extern "C"
