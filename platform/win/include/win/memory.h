#pragma once
// Local and global memory blocks: what FormatMessage hands out, what streams on memory and the
// clipboard carry. A fixed block's handle is its address; a movable block's handle is locked to
// reach its bytes.

#include <win/types.h>

typedef HANDLE HLOCAL;

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
// Accepted for the clipboard's sake; every block may be shared here.
#ifndef GMEM_DDESHARE
#define GMEM_DDESHARE 0x2000
#endif

extern "C" {

JVXWIN_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
JVXWIN_API HLOCAL WINAPI LocalFree(HLOCAL hMem);

JVXWIN_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
JVXWIN_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
JVXWIN_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
JVXWIN_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
JVXWIN_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
JVXWIN_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);

}  // extern "C"
