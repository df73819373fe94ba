#pragma once
// The shell of the stand-in desktop: command-line splitting and joining by the Windows rules, and
// ShellExecute. An executable starts as a process; a URL or a document has no program to open it
// here, so each such open is recorded as one line in the prefix's run/shell.log, with the
// process and user that performed it.

#include <win/types.h>

#include <string>
#include <string_view>
#include <vector>

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define SEE_MASK_NOASYNC 0x00000100
#define SEE_MASK_DOENVSUBST 0x00000200

// ShellExecute results at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
#define ERROR_NO_ASSOCIATION 1155L

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;

extern "C" {

// The arguments of a command line; the array (pointers and texts in one block) is freed with
// LocalFree. An empty command line gives the path of this program.
JVXWIN_API LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs);

// Verb "open" (or null). An executable file starts with lpParameters as its arguments; anything
// else (a URL, a document, a folder) is recorded in run/shell.log. Result > 32 on success.
JVXWIN_API HINSTANCE WINAPI ShellExecuteW(HWND hwnd,
                                          LPCWSTR lpOperation,
                                          LPCWSTR lpFile,
                                          LPCWSTR lpParameters,
                                          LPCWSTR lpDirectory,
                                          INT nShowCmd);
// With SEE_MASK_NOCLOSEPROCESS the started program's handle comes back in hProcess (null for
// a recorded open, as Windows gives none when no new process was made).
JVXWIN_API BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo);

}  // extern "C"

namespace jvxwin {

// Splits a command line by the rules of CommandLineToArgvW (the first argument by the program-name
// rule: quotes delimit, backslashes are plain).
JVXWIN_API std::vector<std::u16string> SplitCommandLine(std::u16string_view cmdLine);
// The inverse: quotes an argument when it is empty or holds blanks, tabs or quotes, doubling the
// backslashes before a quote or the closing quote; splitting the result gives the same vector.
JVXWIN_API std::u16string QuoteArgument(std::u16string_view arg);
JVXWIN_API std::u16string JoinCommandLine(const std::vector<std::u16string>& args);

// The lines of run/shell.log: "open<TAB>file<TAB>parameters<TAB>directory".
JVXWIN_API std::vector<std::string> ShellLog();

// The same opens with who performed them: the process, its user and whether its token was
// elevated (so a test sees whether the host or the desktop shell opened a thing).
struct ShellLogRecord {
  std::string strVerb;
  std::string strFile;
  std::string strParameters;
  std::string strDirectory;
  DWORD dwPid = 0;
  std::string strUser;
  bool bElevated = false;
};
JVXWIN_API std::vector<ShellLogRecord> ShellLogRecords();

}  // namespace jvxwin
