/*
 * Declares the registry's root keys, access rights, value types and functions with the Windows
 * signatures. A caller opens or creates a key below a root or another open key, reads, writes or
 * enumerates through the handle, and closes it with RegCloseKey. The functions return their error
 * code directly as an LSTATUS, so GetLastError is not the place to look. Data sizes are in bytes,
 * while the lengths of key and value names are in characters.
 */
#pragma once
// The registry of the stand-in desktop: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE (64- and 32-bit
// views) and HKEY_CLASSES_ROOT (the merged classes view). Each hive is a JSON file in the
// prefix's registry/ folder, shared by every process of the prefix.

#include <win/types.h>

// The cast through LONG sign-extends: with 64-bit pointers 0x80000001 becomes 0xFFFFFFFF80000001.
// Without it the constant would differ from a root handle formed the Windows way.
#define JVX_PREDEFINED_HKEY(v) \
  (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(v))))
#define HKEY_CLASSES_ROOT JVX_PREDEFINED_HKEY(0x80000000u)
#define HKEY_CURRENT_USER JVX_PREDEFINED_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE JVX_PREDEFINED_HKEY(0x80000002u)
#define HKEY_USERS JVX_PREDEFINED_HKEY(0x80000003u)

typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

#ifndef DELETE
#define DELETE 0x00010000L
#endif
#define READ_CONTROL 0x00020000L
#ifndef SYNCHRONIZE
// The process header defines the same name with the same value under the same guard, so the two
// can be included in either order.
#define SYNCHRONIZE 0x00100000L
#endif
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
// This and the next flag choose a registry view and grant no access; they are added to the rights
// in samDesired. KEY_WOW64_RES is the mask of both.
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_WOW64_RES 0x0300
// READ_CONTROL plus query, enumerate and notify: 0x20000 + 0x1 + 0x8 + 0x10. KEY_WRITE is
// READ_CONTROL plus set value and create subkey, so it does not allow reading values.
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
// Covers the six specific rights (0x3F) and no view flag, so a view still has to be added.
#define KEY_ALL_ACCESS 0xF003F

#define REG_NONE 0
// The stored size counts the terminating NUL: "ab" takes 6 bytes.
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
// Same number as REG_DWORD, so a switch cannot have a case for both.
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
// Each string ends in a NUL and one more NUL ends the list: "a" and "b" take 5 characters, 10
// bytes.
#define REG_MULTI_SZ 7
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// RegGetValueW flags.
#define RRF_RT_REG_NONE 0x00000001
// Up to REG_DWORD the bit is 1 shifted by the type number, but REG_MULTI_SZ (7) is 0x20 and
// REG_QWORD (11) is 0x40, so a type cannot be turned into its flag by shifting.
#define RRF_RT_REG_SZ 0x00000002
#define RRF_RT_REG_EXPAND_SZ 0x00000004
#define RRF_RT_REG_BINARY 0x00000008
#define RRF_RT_REG_DWORD 0x00000010
#define RRF_RT_REG_MULTI_SZ 0x00000020
#define RRF_RT_REG_QWORD 0x00000040
// Accepts a REG_BINARY value as well as a REG_DWORD one, provided that its data has the size of a
// DWORD.
#define RRF_RT_DWORD (RRF_RT_REG_BINARY | RRF_RT_REG_DWORD)
#define RRF_RT_QWORD (RRF_RT_REG_BINARY | RRF_RT_REG_QWORD)
#define RRF_RT_ANY 0x0000ffff
// The view flags lie above the 16 type bits of RRF_RT_ANY and differ in value from KEY_WOW64_64KEY
// and KEY_WOW64_32KEY; the two sets are not interchangeable.
#define RRF_SUBKEY_WOW6464KEY 0x00010000
#define RRF_SUBKEY_WOW6432KEY 0x00020000
// Without this flag a REG_EXPAND_SZ value has its environment references replaced and is reported
// as REG_SZ.
#define RRF_NOEXPAND 0x10000000
#define RRF_ZEROONFAILURE 0x20000000

#define ERROR_BAD_PATHNAME 161L
#define ERROR_UNSUPPORTED_TYPE 1630L

extern "C" {

JVXWIN_API LSTATUS WINAPI
RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// Opens the key when it is already there; lpdwDisposition tells the two cases apart with
// REG_CREATED_NEW_KEY and REG_OPENED_EXISTING_KEY.
JVXWIN_API LSTATUS WINAPI RegCreateKeyExW(HKEY hKey,
                                          LPCWSTR lpSubKey,
                                          DWORD Reserved,
                                          LPWSTR lpClass,
                                          DWORD dwOptions,
                                          REGSAM samDesired,
                                          const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                          PHKEY phkResult,
                                          LPDWORD lpdwDisposition);
JVXWIN_API LSTATUS WINAPI RegCloseKey(HKEY hKey);
// Follows the user the calling thread impersonates, so the key can belong to another user than the
// process's. The handle needs RegCloseKey like any opened key.
JVXWIN_API LSTATUS WINAPI RegOpenCurrentUser(REGSAM samDesired, PHKEY phkResult);

// lpcbData holds the buffer size on entry and the data size on return; a null lpData asks for the
// size alone. Text comes back as it was stored, perhaps without a terminating NUL, so do not treat
// it as terminated unchecked.
JVXWIN_API LSTATUS WINAPI RegQueryValueExW(HKEY hKey,
                                           LPCWSTR lpValueName,
                                           LPDWORD lpReserved,
                                           LPDWORD lpType,
                                           LPBYTE lpData,
                                           LPDWORD lpcbData);
// For text cbData must include the terminating NUL, in bytes: (length + 1) * sizeof(WCHAR).
JVXWIN_API LSTATUS WINAPI RegSetValueExW(HKEY hKey,
                                         LPCWSTR lpValueName,
                                         DWORD Reserved,
                                         DWORD dwType,
                                         const BYTE* lpData,
                                         DWORD cbData);
// Does the open, the type check and the read in one call. Strings come back terminated even when
// stored without a NUL, which RegQueryValueExW does not promise.
JVXWIN_API LSTATUS WINAPI RegGetValueW(HKEY hkey,
                                       LPCWSTR lpSubKey,
                                       LPCWSTR lpValue,
                                       DWORD dwFlags,
                                       LPDWORD pdwType,
                                       LPVOID pvData,
                                       LPDWORD pcbData);
JVXWIN_API LSTATUS WINAPI RegSetKeyValueW(HKEY hKey,
                                          LPCWSTR lpSubKey,
                                          LPCWSTR lpValueName,
                                          DWORD dwType,
                                          LPCVOID lpData,
                                          DWORD cbData);
JVXWIN_API LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
JVXWIN_API LSTATUS WINAPI RegDeleteKeyValueW(HKEY hKey, LPCWSTR lpSubKey, LPCWSTR lpValueName);

// Refuses a key that still has subkeys; RegDeleteTreeW removes those too.
JVXWIN_API LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// samDesired serves here to pick the 64- or 32-bit view.
JVXWIN_API LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey,
                                          LPCWSTR lpSubKey,
                                          REGSAM samDesired,
                                          DWORD Reserved);
JVXWIN_API LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

// Count dwIndex up from 0 until ERROR_NO_MORE_ITEMS. lpcchName includes the NUL on entry and
// excludes it on return, so reset it before each call. Deleting a key shifts the later ones down;
// when deleting, go from the last index to 0.
JVXWIN_API LSTATUS WINAPI RegEnumKeyExW(HKEY hKey,
                                        DWORD dwIndex,
                                        LPWSTR lpName,
                                        LPDWORD lpcchName,
                                        LPDWORD lpReserved,
                                        LPWSTR lpClass,
                                        LPDWORD lpcchClass,
                                        FILETIME* lpftLastWriteTime);
JVXWIN_API LSTATUS WINAPI RegEnumValueW(HKEY hKey,
                                        DWORD dwIndex,
                                        LPWSTR lpValueName,
                                        LPDWORD lpcchValueName,
                                        LPDWORD lpReserved,
                                        LPDWORD lpType,
                                        LPBYTE lpData,
                                        LPDWORD lpcbData);
// Despite their cb prefix, the longest subkey and value name lengths are in characters without the
// NUL, so allocate one more. lpcbMaxValueLen is in bytes.
JVXWIN_API LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey,
                                           LPWSTR lpClass,
                                           LPDWORD lpcchClass,
                                           LPDWORD lpReserved,
                                           LPDWORD lpcSubKeys,
                                           LPDWORD lpcbMaxSubKeyLen,
                                           LPDWORD lpcbMaxClassLen,
                                           LPDWORD lpcValues,
                                           LPDWORD lpcbMaxValueNameLen,
                                           LPDWORD lpcbMaxValueLen,
                                           LPDWORD lpcbSecurityDescriptor,
                                           FILETIME* lpftLastWriteTime);
// Ordinary registry writes skip the fsync, so a crash of the machine may lose the latest ones;
// this call is for data that must survive it.
JVXWIN_API LSTATUS WINAPI RegFlushKey(HKEY hKey);

}  // extern "C"
