/*
 * Gives the other headers one shared vocabulary of fixed-width typedefs, handle types, status
 * codes, plain structs and word-packing macros, so that code written for Windows compiles with the
 * same sizes on Linux. Two error systems meet here: Win32 codes, which pass through a per-thread
 * last-error value, and signed HRESULTs; HRESULT_FROM_WIN32 carries the first into the second.
 * Apart from the last-error pair, everything is resolved in the header itself, with no state
 * behind it. The struct layouts and integer widths are shared by all code that includes it, so a
 * change to one means rebuilding both sides of the library boundary.
 */
#pragma once
// Base types and constants of the Windows stand-in. Integer widths are the Windows ones
// (LONG/DWORD/ULONG are 32-bit even though Linux is LP64); the UTF-16 unit is char16_t.

#include <cstddef>
#include <cstdint>

#include "jvxwin_export.h"

#define WINAPI
#define STDMETHODCALLTYPE
#define CALLBACK

// An integer, not bool: any nonzero value counts as true, so test against FALSE rather than
// comparing with TRUE, which matches only 1.
typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef uint64_t QWORD;
// The _PTR types follow the pointer width, unlike LONG and DWORD, so a pointer or handle survives
// a round trip through them but would be cut to 32 bits in a LONG.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
typedef char CHAR;
typedef unsigned char UCHAR;
// Text literals need the u"" prefix: wchar_t is 4 bytes on Linux, so L"" literals and the wcs
// functions do not fit this type.
typedef char16_t WCHAR;
typedef void VOID;
typedef void* LPVOID;
typedef void* PVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef LONG HRESULT;
typedef LONG_PTR LRESULT;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef WORD ATOM;
typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD LCTYPE;
typedef LONG LSTATUS;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#define INFINITE 0xFFFFFFFFu

// Handles are opaque pointers of distinct types, as on Windows.
#define JVX_DECLARE_HANDLE(name) \
  struct name##__ {              \
    int unused;                  \
  };                             \
  typedef struct name##__* name
// As a void pointer it accepts every typed handle below without a cast; the way back needs an
// explicit one.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
JVX_DECLARE_HANDLE(HWND);
JVX_DECLARE_HANDLE(HINSTANCE);
JVX_DECLARE_HANDLE(HKEY);
JVX_DECLARE_HANDLE(HMENU);
JVX_DECLARE_HANDLE(HICON);
JVX_DECLARE_HANDLE(HBITMAP);
JVX_DECLARE_HANDLE(HFONT);
JVX_DECLARE_HANDLE(HDC);
JVX_DECLARE_HANDLE(HBRUSH);
JVX_DECLARE_HANDLE(HRSRC);
JVX_DECLARE_HANDLE(HMONITOR);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HANDLE HGLOBAL;
typedef HKEY* PHKEY;
// All bits set, so it is not null: a null test alone does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))

// HRESULT
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
// Only the sign bit decides, so S_FALSE (1) counts as success; code that must tell it from S_OK
// has to compare explicitly.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
// Goes through uint32_t so that codes with the top bit set become negative 32-bit values:
// 0x80004005 gives -2147467259. Without the cast, a comparison with an HRESULT would be between
// signed and unsigned.
#define JVX_HR(v) static_cast<HRESULT>(static_cast<uint32_t>(v))
#define S_OK JVX_HR(0x00000000u)
#define S_FALSE JVX_HR(0x00000001u)
#define E_NOTIMPL JVX_HR(0x80004001u)
#define E_NOINTERFACE JVX_HR(0x80004002u)
#define E_POINTER JVX_HR(0x80004003u)
#define E_ABORT JVX_HR(0x80004004u)
#define E_FAIL JVX_HR(0x80004005u)
#define E_UNEXPECTED JVX_HR(0x8000FFFFu)
#define E_ACCESSDENIED JVX_HR(0x80070005u)
#define E_HANDLE JVX_HR(0x80070006u)
#define E_OUTOFMEMORY JVX_HR(0x8007000Eu)
#define E_INVALIDARG JVX_HR(0x80070057u)
#define CLASS_E_NOAGGREGATION JVX_HR(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE JVX_HR(0x80040111u)
#define REGDB_E_CLASSNOTREG JVX_HR(0x80040154u)
#define CONNECT_E_NOCONNECTION JVX_HR(0x80040200u)
#define CONNECT_E_ADVISELIMIT JVX_HR(0x80040201u)
#define CONNECT_E_CANNOTCONNECT JVX_HR(0x80040202u)
#define DISP_E_UNKNOWNINTERFACE JVX_HR(0x80020001u)
#define DISP_E_MEMBERNOTFOUND JVX_HR(0x80020003u)
#define DISP_E_PARAMNOTFOUND JVX_HR(0x80020004u)
#define DISP_E_TYPEMISMATCH JVX_HR(0x80020005u)
#define DISP_E_UNKNOWNNAME JVX_HR(0x80020006u)
#define DISP_E_BADVARTYPE JVX_HR(0x80020008u)
#define DISP_E_EXCEPTION JVX_HR(0x80020009u)
#define DISP_E_OVERFLOW JVX_HR(0x8002000Au)
#define DISP_E_BADINDEX JVX_HR(0x8002000Bu)
#define DISP_E_BADPARAMCOUNT JVX_HR(0x8002000Eu)
#define DISP_E_PARAMNOTOPTIONAL JVX_HR(0x8002000Fu)
// Keeps the low 16 bits and puts 0x8007 above them: 5 becomes 0x80070005, which is E_ACCESSDENIED,
// while 0 stays S_OK. The argument must be a Win32 code, since an HRESULT would lose its upper
// half, and it is evaluated twice, so store a call's result first.
#define HRESULT_FROM_WIN32(x) \
  ((x) == 0 ? S_OK : JVX_HR((static_cast<uint32_t>(x) & 0x0000FFFFu) | 0x80070000u))

// Win32 error codes (GetLastError, registry results).
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_NOT_LOCKED 158L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define WAIT_TIMEOUT 258L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_DLL_INIT_FAILED 1114L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_KEY_DELETED 1018L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_TIMEOUT 1460L
#define ERROR_ELEVATION_REQUIRED 740L

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;
struct SIZE {
  LONG cx;
  LONG cy;
};
typedef SIZE* LPSIZE;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

// Months count from 1 and days of the week from 0 for Sunday. In the time zone structures, a rule
// date uses wDay for the week of the month.
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
  // The low half comes first and the struct is only 4-byte aligned; for arithmetic, copy both
  // halves into a ULARGE_INTEGER and use QuadPart.
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

// The halves line up with QuadPart because the low one comes first, which suits a little-endian
// machine: a QuadPart of -1 reads as LowPart 0xFFFFFFFF and HighPart -1.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

// The fields fill 16 bytes without padding. Data1 to Data3 are numbers in host byte order, while
// Data4 holds bytes in the order they are written in the text form.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
// IID and CLSID are the same type as GUID, so the compiler does not notice when one is passed for
// the other.
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef GUID* LPGUID;
typedef CLSID* LPCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
    return false;
  }
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) {
      return false;
    }
  }
  return true;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) {
  return IsEqualGUID(a, b);
}

// The argument must be an integer, as static_cast rejects a pointer. Bits above the low 32 are
// ignored by this pair: 0x12345678 gives 0x5678 here and 0x1234 from HIWORD.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
// The first argument is the low half: MAKELONG(0x5678, 0x1234) is 0x12345678. Cutting each to a
// WORD first keeps a negative low half from spilling its sign into the high one, so MAKELONG(-1,
// 0) is 0x0000FFFF.
#define MAKELONG(a, b)                                            \
  (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) | \
                     (static_cast<DWORD>(static_cast<WORD>(b))) << 16))
#define MAKEWORD(a, b) \
  (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b))) << 8))
// The primary language takes the low 10 bits and the sublanguage the 6 above: MAKELANGID(9, 1) is
// 0x0409, which the two macros below split back into 9 and 1.
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3ff)
#define SUBLANGID(lgid) (static_cast<WORD>(lgid) >> 10)

extern "C" {
// Last error, kept per thread.
JVXWIN_API DWORD WINAPI GetLastError();
// Later calls on the same thread may replace the value, so read it right after the failure, before
// any cleanup.
JVXWIN_API void WINAPI SetLastError(DWORD dwErrCode);
}
