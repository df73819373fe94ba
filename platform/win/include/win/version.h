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

// The running Windows, as the version checks see it: the machine's
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion" (64-bit view) values
// "CurrentMajorVersionNumber", "CurrentMinorVersionNumber" (REG_DWORD) and "CurrentBuildNumber"
// (REG_SZ), each 10, 0 and "19045" when missing; service pack 0.0, platform VER_PLATFORM_WIN32_NT,
// a workstation.
#ifndef ERROR_OLD_WIN_VERSION
#define ERROR_OLD_WIN_VERSION 1150L
#endif

typedef ULONGLONG DWORDLONG;

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOEXW* LPOSVERSIONINFOEXW;

#define VER_MINORVERSION 0x0000001u
#define VER_MAJORVERSION 0x0000002u
#define VER_BUILDNUMBER 0x0000004u
#define VER_PLATFORMID 0x0000008u
#define VER_SERVICEPACKMINOR 0x0000010u
#define VER_SERVICEPACKMAJOR 0x0000020u
#define VER_SUITENAME 0x0000040u
#define VER_PRODUCT_TYPE 0x0000080u

#define VER_EQUAL 1
#define VER_GREATER 2
#define VER_GREATER_EQUAL 3
#define VER_LESS 4
#define VER_LESS_EQUAL 5
#define VER_AND 6
#define VER_OR 7

#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001

// Sets the condition of each type in TypeMask: three bits per type, by the type's bit index.
JVXWIN_API ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask,
                                                DWORD TypeMask,
                                                BYTE Condition);
// TRUE when the running Windows meets every condition. Major version, minor version and the
// service pack's major and minor are compared as one number, under the condition of the first of
// them given. FALSE with ERROR_OLD_WIN_VERSION when a condition fails, ERROR_INVALID_PARAMETER
// for an empty type mask, a type without a condition or a wrong structure size.
JVXWIN_API BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation,
                                          DWORD dwTypeMask,
                                          DWORDLONG dwlConditionMask);

}  // extern "C"
