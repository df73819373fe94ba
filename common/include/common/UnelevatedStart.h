#pragma once
// Starting a program for the user without the host's administrator rights: with a copy of the
// desktop shell's token, so the program runs as the signed-in user, un-elevated.

#include <win/types.h>

// True when the thread's effective token is in the built-in Administrators group (a filtered
// token of an administrator is not).
bool IsAdministratorsMember();
// A new primary token of the process owning the taskbar window ("Shell_TrayWnd"), or null. The
// caller closes it.
HANDLE GetShellProcessToken();
// Starts the command line with the token (CreateProcessWithTokenW, looked up at run time); true
// when the process was created. Nothing waits for it.
bool CreateProcessWithShellToken(const char16_t* szCommandLine, HANDLE hToken);
// Starts the command line (program path quoted) un-elevated: with the shell's token when this
// process is an administrator, otherwise as an ordinary new process of the user.
bool RunUnelevated(const char16_t* szCommandLine);
