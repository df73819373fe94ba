/*
 * Keeps the last error per thread, so threads never overwrite each other's.
 */
#include <win/types.h>

namespace {
thread_local DWORD t_dwLastError = ERROR_SUCCESS;
}

extern "C" {

DWORD WINAPI GetLastError() {
  return t_dwLastError;
}

void WINAPI SetLastError(DWORD dwErrCode) {
  t_dwLastError = dwErrCode;
}

}  // extern "C"
