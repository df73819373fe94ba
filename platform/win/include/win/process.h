#pragma once
// Processes of the stand-in desktop: CreateProcessW starts a program with the argument vector that
// the Windows rules give its command line (never through a shell); process handles wait, report
// exit codes and terminate; a snapshot lists the processes of the machine from /proc.

#include <win/types.h>

#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000L
#endif

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

#define DEBUG_PROCESS 0x00000001
#define CREATE_SUSPENDED 0x00000004
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_NO_WINDOW 0x08000000

#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#define WAIT_ABANDONED 0x00000080u
#define STILL_ACTIVE 259

#define PROCESS_TERMINATE 0x0001
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define PROCESS_ALL_ACCESS 0x001FFFFF

#define TH32CS_SNAPPROCESS 0x00000002
#define TH32CS_SNAPMODULE 0x00000008
#define TH32CS_SNAPMODULE32 0x00000010

#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_PARTIAL_COPY 299L

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[MAX_PATH];
};
typedef PROCESSENTRY32W* LPPROCESSENTRY32W;

#define MAX_MODULE_NAME32 255
struct MODULEENTRY32W {
  DWORD dwSize;
  DWORD th32ModuleID;
  DWORD th32ProcessID;
  DWORD GlblcntUsage;
  DWORD ProccntUsage;
  BYTE* modBaseAddr;
  DWORD modBaseSize;
  HMODULE hModule;
  WCHAR szModule[MAX_MODULE_NAME32 + 1];
  WCHAR szExePath[MAX_PATH];
};
typedef MODULEENTRY32W* LPMODULEENTRY32W;

extern "C" {

// lpApplicationName (if given) names the program, else the command line's first argument does;
// a bare name is looked for beside this program, in the current folder, in the prefix's
// Windows/System32 and Windows, then on PATH, with ".exe" tried as well. The program gets the
// argument vector of CommandLineToArgvW(lpCommandLine). ERROR_FILE_NOT_FOUND when there is no
// such program, ERROR_BAD_EXE_FORMAT when it cannot be run.
JVXWIN_API BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName,
                                      LPWSTR lpCommandLine,
                                      LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                      LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                      BOOL bInheritHandles,
                                      DWORD dwCreationFlags,
                                      LPVOID lpEnvironment,
                                      LPCWSTR lpCurrentDirectory,
                                      LPSTARTUPINFOW lpStartupInfo,
                                      LPPROCESS_INFORMATION lpProcessInformation);

JVXWIN_API BOOL WINAPI CloseHandle(HANDLE hObject);
JVXWIN_API BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle,
                                       HANDLE hSourceHandle,
                                       HANDLE hTargetProcessHandle,
                                       LPHANDLE lpTargetHandle,
                                       DWORD dwDesiredAccess,
                                       BOOL bInheritHandle,
                                       DWORD dwOptions);
// Process handles (and their thread handles) are signalled when the process has ended.
JVXWIN_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
JVXWIN_API DWORD WINAPI WaitForMultipleObjects(DWORD nCount,
                                               const HANDLE* lpHandles,
                                               BOOL bWaitAll,
                                               DWORD dwMilliseconds);
// STILL_ACTIVE while it runs; the exit status, or 128 + the signal for a killed program (the
// code of TerminateProcess when it was ended that way by this process).
JVXWIN_API BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
JVXWIN_API BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);

JVXWIN_API HANDLE WINAPI GetCurrentProcess();
JVXWIN_API DWORD WINAPI GetCurrentProcessId();
JVXWIN_API DWORD WINAPI GetProcessId(HANDLE Process);
JVXWIN_API HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
JVXWIN_API BOOL WINAPI ProcessIdToSessionId(DWORD dwProcessId, DWORD* pSessionId);
JVXWIN_API BOOL WINAPI QueryFullProcessImageNameW(HANDLE hProcess,
                                                  DWORD dwFlags,
                                                  LPWSTR lpExeName,
                                                  LPDWORD lpdwSize);
// hModule null: the process's program file.
JVXWIN_API DWORD WINAPI GetModuleFileNameExW(HANDLE hProcess,
                                             HMODULE hModule,
                                             LPWSTR lpFilename,
                                             DWORD nSize);

// The process's command line: the arguments joined by the Windows quoting rules.
JVXWIN_API LPWSTR WINAPI GetCommandLineW();

JVXWIN_API HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID);
JVXWIN_API BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
JVXWIN_API BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe);
JVXWIN_API BOOL WINAPI Module32FirstW(HANDLE hSnapshot, LPMODULEENTRY32W lpme);
JVXWIN_API BOOL WINAPI Module32NextW(HANDLE hSnapshot, LPMODULEENTRY32W lpme);

JVXWIN_API void WINAPI Sleep(DWORD dwMilliseconds);

}  // extern "C"
