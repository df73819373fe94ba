#pragma once
// Version resources. Our programs and libraries carry no resources, so a file's version
// information comes from a text file beside it, "<file>.version" (UTF-8):
//
//   FileVersion=5.17.0.1234        fixed file information, file version
//   ProductVersion=5.17.0.1234     fixed file information, product version
//   CompanyName=Example Ltd        any other key: "\StringFileInfo\040904b0\<Key>"
//
// A file holding just "a.b.c.d" sets both versions. Version numbers have one to four parts
// (missing ones are 0), each 0..65535. Blank lines are skipped; every other line is Key=Value.
// "\VarFileInfo\Translation" is 0x0409/1200 (US English, Unicode). The block that
// GetFileVersionInfoW fills is laid out as a VS_VERSIONINFO resource.
//
// Errors (GetLastError): ERROR_FILE_NOT_FOUND when the file itself is missing,
// ERROR_RESOURCE_TYPE_NOT_FOUND when it has no "<file>.version", ERROR_INVALID_DATA when that
// sidecar cannot be read as above (the reason goes to stderr).

#include <win/types.h>

#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif

typedef UINT* PUINT;

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_UNKNOWN 0x00000000u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};

extern "C" {

// Size of the block GetFileVersionInfo fills; 0 on error. *lpdwHandle (if given) becomes 0.
JVXWIN_API DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
JVXWIN_API DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);

// Fills lpData with the version block. A buffer smaller than the block fails with
// ERROR_INSUFFICIENT_BUFFER and is left untouched (never a truncated block that a later query
// would read past).
JVXWIN_API BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename,
                                           DWORD dwHandle,
                                           DWORD dwLen,
                                           LPVOID lpData);
JVXWIN_API BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename,
                                           DWORD dwHandle,
                                           DWORD dwLen,
                                           LPVOID lpData);

// A value of the block by path: "\" (VS_FIXEDFILEINFO, length in bytes),
// "\VarFileInfo\Translation" (DWORDs, length in bytes), "\StringFileInfo\040904b0\<Key>" (text,
// length in characters with the terminator). Names compare without regard to case. FALSE with
// *puLen 0 when there is no such value. The pointer points into pBlock.
JVXWIN_API BOOL WINAPI VerQueryValueW(LPCVOID pBlock,
                                      LPCWSTR lpSubBlock,
                                      LPVOID* lplpBuffer,
                                      PUINT puLen);
// The same with an ANSI path; string values come back in the ANSI code page (the block holds
// a converted copy of each).
JVXWIN_API BOOL WINAPI VerQueryValueA(LPCVOID pBlock,
                                      LPCSTR lpSubBlock,
                                      LPVOID* lplpBuffer,
                                      PUINT puLen);

}  // extern "C"
