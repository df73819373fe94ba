#pragma once
// Signature checks of the meeting client's program files, and the small wide-text helpers beside
// them. A file passes when the system's trust check of it succeeds and one of its signers is the
// client's maker, with a chain that holds an accepted certification authority.

#include <win/trust.h>
#include <win/version.h>

#include <cstdint>
#include <string>

// True when the file's signature verifies and its signer chain passes CheckSignerChain. The file
// is opened and checked through VerifyOpenFileSignature; one that cannot be opened is checked by
// its path.
bool VerifyFileSignature(const char16_t* szFilePath, const char16_t* szExpectedSigner);
// The same check over the bytes of a file already open for reading (a regular file): what is
// read is the open file, never what its path names meanwhile, so a start through the same
// descriptor runs the bytes that passed. False for a descriptor below 0 or of no regular file.
bool VerifyOpenFileSignature(int nFd, const char16_t* szExpectedSigner);
// Test seam: called with false just before the open file is checked and with true once the
// verdict is in (null: no hook).
using SignatureCheckHook = void (*)(bool bChecked);
void SetSignatureCheckHookForTesting(SignatureCheckHook fnHook);

// Over the trust state of a verified file: with an expected signer, a certificate whose name
// contains it; without one, a certificate named as the maker (ignoring case) and, anywhere in
// the chains, one whose name holds an accepted authority text.
bool CheckSignerChain(HANDLE hTrustState, const char16_t* szExpectedSigner);

// The maker's company names a client signer must carry (configuration of the check).
const char16_t* const* ClientMakerNames(size_t* pnCount);

// The system's "version.dll", loaded only from the system folder: by the restricted search when
// the system has the secure search (kernel32 exports "RemoveDllDirectory"), else by its full
// path there, never by a bare name. Null when it cannot be had; free it with FreeLibrary.
HMODULE LoadSystemVersionDll();
// The folder, a "\" unless it already ends in one (or "/"), and "version.dll"; null for a null
// or empty folder or when memory cannot be had. Free with LocalFree.
char16_t* MakeSystemDllPath(const char16_t* szFolder);
// How LoadSystemVersionDll loads: 0 not yet decided, 1 by full path, 2 by restricted search.
// Decided once per process; the setter is for tests (0 decides again).
LONG VersionDllLoadMode();
void SetVersionDllLoadModeForTesting(LONG nMode);

// The version functions a reader calls: the version library's, or those linked in.
struct CVersionFunctions {
  DWORD(WINAPI* pfnGetSize)(LPCWSTR, LPDWORD);
  BOOL(WINAPI* pfnGetInfo)(LPCWSTR, DWORD, DWORD, LPVOID);
  BOOL(WINAPI* pfnQuery)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
};
enum class EVersionRead { kRead, kNoVersionInfo, kFailed };
// The product version of the file's fixed file information, as four 16-bit numbers (major,
// minor, build, revision) without adjustment; nothing written unless kRead.
EVersionRead ReadFixedProductVersion(const CVersionFunctions& fns,
                                     const char16_t* szFilePath,
                                     uint16_t nVersion[4]);

// The product version of a file through the system's version library, without adjustment.
bool ReadProductVersionW(const char16_t* szFilePath,
                         uint16_t* pMajor,
                         uint16_t* pMinor,
                         uint16_t* pBuild,
                         uint16_t* pRevision);

// 8-bit text of the ANSI code page as wide text (free with LocalFree);
// null for null or unconvertible text.
char16_t* ToWideString(const char* sz);
// First occurrence of part in text, or null; an empty part is found at the start.
const char16_t* FindWideSubstring(const char16_t* szText, const char16_t* szPart);
// Copies at most capacity-1 units and a NUL; a null or empty source or a capacity below 2 leave
// the destination untouched.
void CopyWideBounded(char16_t* szDest, size_t nCapacity, const char16_t* szSrc);

// Whether the running process is a meeting client: its image passes VerifyFileSignature. The
// answer is kept per process id and image, so each peer is checked once.
bool IsVerifiedClientProcess(DWORD dwPid);
// Forgets the kept answers (tests that re-sign files).
void ResetVerifiedClientProcesses();
// Test seam: decides in place of the image check (null restores it).
using ClientProcessCheck = bool (*)(DWORD dwPid);
void SetClientProcessCheckForTesting(ClientProcessCheck fnCheck);
