/*
 * Gives callers two ways to name a desktop folder, a 128-bit identifier or a small CSIDL number,
 * and declares the calls that turn either one into a path. Results come back in three ways, each
 * with its own duty for the caller: memory to be freed (SHGetKnownFolderPath), a caller's buffer
 * with or without a stated size, or a std::string from the jvxwin functions. The environment calls
 * reach the same folders by variable name. Lookups may create the folder they name, so asking for
 * a path can change the disk.
 */
#pragma once
// Known folders, special folders, the temporary and Windows folders and the environment of the
// stand-in desktop. Every folder lies inside the prefix:
//   users/<user>/AppData/Roaming, .../AppData/Local, .../AppData/Local/Temp,
//   users/<user>/Documents, ProgramData, Program Files, Program Files (x86), Windows,
//   Windows/System32 ...
// Paths come back as native paths (the prefix's own form, '/' separators); the product appends
// parts with '\', which the file functions take as a separator.

#include <win/types.h>

// A plain alias, so the compiler accepts any GUID here, an interface or class id included; a wrong
// one shows up only at run time, as E_INVALIDARG or an empty string.
typedef GUID KNOWNFOLDERID;
// A reference, so callers pass the constant itself and not its address, and there is no null case.
typedef const KNOWNFOLDERID& REFKNOWNFOLDERID;

// Being inline, each constant is one object shared by all translation units that include the
// header, so no source file has to define it; being constexpr, it can be used in constant
// expressions. The braces forbid narrowing: a part too large for its field, such as 0x10000 for
// w1, does not compile. The macro leaves out the final semicolon, which each use supplies.
#define JVX_DEFINE_KNOWN_FOLDER(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr KNOWNFOLDERID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// The arguments follow the written form of a GUID, whose fourth group is the first two bytes: this
// one reads {3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}. The values are the identifiers Windows itself
// uses, so they must stay exact; a changed digit still compiles but names no known folder.
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_RoamingAppData,
                        0x3EB685DB,
                        0x65F9,
                        0x4CF6,
                        0xA0,
                        0x3A,
                        0xE3,
                        0xEF,
                        0x65,
                        0x72,
                        0x9F,
                        0x3D);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_LocalAppData,
                        0xF1B32785,
                        0x6FBA,
                        0x4FCF,
                        0x9D,
                        0x55,
                        0x7B,
                        0x8E,
                        0x7F,
                        0x15,
                        0x70,
                        0x91);
// An identifier of its own, not a flag on FOLDERID_LocalAppData; on Windows it is the folder that
// low-integrity processes may write to.
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_LocalAppDataLow,
                        0xA520A1A4,
                        0x1780,
                        0x4FF6,
                        0xBD,
                        0x18,
                        0x16,
                        0x73,
                        0x43,
                        0xC5,
                        0xAF,
                        0x16);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_ProgramData,
                        0x62AB5D82,
                        0xFDC1,
                        0x4DC3,
                        0xA9,
                        0xDD,
                        0x07,
                        0x0D,
                        0x1D,
                        0x49,
                        0x5D,
                        0x97);
// On Windows this one depends on the bitness of the calling process, while the X64 and X86
// identifiers below name one fixed folder each.
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_ProgramFiles,
                        0x905E63B6,
                        0xC1BF,
                        0x494E,
                        0xB2,
                        0x9C,
                        0x65,
                        0xB7,
                        0x32,
                        0xD3,
                        0xD2,
                        0x1A);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_ProgramFilesX64,
                        0x6D809377,
                        0x6AF0,
                        0x444B,
                        0x89,
                        0x57,
                        0xA3,
                        0x77,
                        0x3F,
                        0x02,
                        0x20,
                        0x0E);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_ProgramFilesX86,
                        0x7C5A40EF,
                        0xA0FB,
                        0x4BFC,
                        0x87,
                        0x4A,
                        0xC0,
                        0xF2,
                        0xE0,
                        0xB9,
                        0xFA,
                        0x8E);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_Windows,
                        0xF38BF404,
                        0x1D43,
                        0x42F2,
                        0x93,
                        0x05,
                        0x67,
                        0xDE,
                        0x0B,
                        0x28,
                        0xFC,
                        0x23);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_System,
                        0x1AC14E77,
                        0x02E7,
                        0x4E5D,
                        0xB7,
                        0x44,
                        0x2E,
                        0xB1,
                        0xAE,
                        0x51,
                        0x98,
                        0xB7);
// The folder of the 32-bit system files on 64-bit Windows, where FOLDERID_System names the native
// one.
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_SystemX86,
                        0xD65231B0,
                        0xB2F1,
                        0x4857,
                        0xA4,
                        0xCE,
                        0xA8,
                        0xE7,
                        0xC6,
                        0xEA,
                        0x7D,
                        0x27);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_InternetCache,
                        0x352481E8,
                        0x33BE,
                        0x4251,
                        0xBA,
                        0x85,
                        0x60,
                        0x07,
                        0xCA,
                        0xED,
                        0xCF,
                        0x9D);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_Documents,
                        0xFDD39AD0,
                        0x238F,
                        0x46AF,
                        0xAD,
                        0xB4,
                        0x6C,
                        0x85,
                        0x48,
                        0x03,
                        0x69,
                        0xC7);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_Desktop,
                        0xB4BFCC3A,
                        0xDB2C,
                        0x424C,
                        0xB0,
                        0x29,
                        0x7F,
                        0xE9,
                        0x9A,
                        0x87,
                        0xC6,
                        0x41);
// The desktop shared by all users; FOLDERID_Desktop is the current user's own.
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_PublicDesktop,
                        0xC4AA340D,
                        0xF20F,
                        0x4863,
                        0xAF,
                        0xEF,
                        0xF8,
                        0x7E,
                        0xF2,
                        0xE6,
                        0xBA,
                        0x25);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_PublicDocuments,
                        0xED4824AF,
                        0xDCE4,
                        0x45A8,
                        0x81,
                        0xE2,
                        0xFC,
                        0x79,
                        0x65,
                        0x08,
                        0x36,
                        0x34);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_Profile,
                        0x5E6C858F,
                        0x0E22,
                        0x4760,
                        0x9A,
                        0xFE,
                        0xEA,
                        0x33,
                        0x17,
                        0xB6,
                        0x71,
                        0x73);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_Programs,
                        0xA77F5D77,
                        0x2E2B,
                        0x44C3,
                        0xA6,
                        0xA2,
                        0xAB,
                        0xA6,
                        0x01,
                        0x05,
                        0x4A,
                        0x51);
JVX_DEFINE_KNOWN_FOLDER(FOLDERID_Startup,
                        0xB97D20BB,
                        0xF46A,
                        0x4C97,
                        0xBA,
                        0x10,
                        0x5E,
                        0x36,
                        0x08,
                        0x43,
                        0x08,
                        0x54);

// Zero, so it cannot be tested for with &; it means that none of the other flags is set.
#define KF_FLAG_DEFAULT 0x00000000
#define KF_FLAG_DONT_VERIFY 0x00004000
// The same bit as CSIDL_FLAG_CREATE, just as the two DONT_VERIFY flags share 0x4000. Here it goes
// into dwFlags, whereas the CSIDL form is added to the folder number.
#define KF_FLAG_CREATE 0x00008000

// Zero is a real folder, so a zeroed or forgotten csidl asks for the desktop and cannot serve as
// "none".
#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
// The user's documents folder, the counterpart of FOLDERID_Documents.
#define CSIDL_PERSONAL 0x0005
#define CSIDL_STARTUP 0x0007
// The desktop as a folder on disk; in the Windows shell CSIDL_DESKTOP is the virtual root of the
// namespace.
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_INTERNET_CACHE 0x0020
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROFILE 0x0028
#define CSIDL_SYSTEMX86 0x0029
#define CSIDL_PROGRAM_FILESX86 0x002a
#define CSIDL_COMMON_DOCUMENTS 0x002e
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_DONT_VERIFY 0x4000
// Splits a combined argument into flags and number. CSIDL_APPDATA | CSIDL_FLAG_CREATE is 0x801A:
// masking with 0xFF00 gives the flag 0x8000, and the remaining low byte 0x1A is the folder. This
// works because every number above fits in one byte.
#define CSIDL_FLAG_MASK 0xFF00

// Values for the dwFlags of SHGetFolderPathW, which picks the current or the default path there;
// the KF_FLAG_ values do not belong in that argument, and creation is asked for through csidl.
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

extern "C" {

// The folder's path in memory of CoTaskMemAlloc (the caller frees it with CoTaskMemFree).
// E_INVALIDARG for an unknown folder; the folder is created (with its parents) on first use.
JVXWIN_API HRESULT WINAPI SHGetKnownFolderPath(REFKNOWNFOLDERID rfid,
                                               DWORD dwFlags,
                                               HANDLE hToken,
                                               PWSTR* ppszPath);
// pszPath holds MAX_PATH units. FALSE for an unknown CSIDL or a path that does not fit.
JVXWIN_API BOOL WINAPI SHGetSpecialFolderPathW(HWND hwndOwner,
                                               LPWSTR pszPath,
                                               int csidl,
                                               BOOL fCreate);
// No buffer size is passed, so pszPath must have room for MAX_PATH units. Failure is an HRESULT
// here, not the FALSE of SHGetSpecialFolderPathW, so test it with FAILED: S_OK is zero.
JVXWIN_API HRESULT WINAPI
SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);

// The user's temporary folder with a trailing separator; the length copied without the
// terminator, or the size needed (with it) when the buffer is too small, 0 on failure.
JVXWIN_API DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// Buffer first and size second, the reverse of GetTempPathW. Sizes count UTF-16 units, not bytes.
// As in Windows, a result of uSize or more is the size needed and means that the buffer holds no
// usable path.
JVXWIN_API UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
JVXWIN_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
JVXWIN_API UINT WINAPI GetSystemWow64DirectoryW(LPWSTR lpBuffer, UINT uSize);

// The environment: the desktop's own variables (APPDATA, LOCALAPPDATA, TEMP, TMP, USERPROFILE,
// USERNAME, ProgramFiles, ProgramFiles(x86), ProgramData, ALLUSERSPROFILE, PUBLIC, windir,
// SystemRoot, PATHEXT ...) name folders of the prefix; any other name is the process's own.
// Names compare without regard to case.
JVXWIN_API DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
// Unlike ExpandEnvironmentStringsW, whose result counts the terminator, a successful result here
// leaves it out. A value of "abc" therefore gives 3 but needs nSize of at least 4.
JVXWIN_API DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
// By the Windows contract a null lpValue deletes the variable, while an empty text is a value.
JVXWIN_API BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);

}  // extern "C"

#include <string>

namespace jvxwin {

// The native path of a known folder for the calling thread's user, created when bCreate.
// Empty for an unknown folder.
JVXWIN_API std::string KnownFolderPath(const KNOWNFOLDERID& id, bool bCreate = true);
// Takes the same numbers as the SHGet calls but returns a narrow string that owns its memory, so
// there is nothing to free and no MAX_PATH buffer. Pass false for bCreate when only the path is
// wanted, since the default may make the folder. It stands outside the extern "C" block because it
// returns a C++ class type.
JVXWIN_API std::string CsidlPath(int csidl, bool bCreate = true);

}  // namespace jvxwin
