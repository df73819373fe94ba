#pragma once
// Starting the plug-ins' helper programs (the update launcher and what it starts): a path joined
// with one separator, a program started in its folder, a started program waited for.

#include <win/types.h>

#include "jvxkit/JvxString.h"

// Removes every leading "/" and "\" from the element and every trailing one from the path, then
// appends "\" and the element; a null element changes nothing.
void AppendPathElement(Jvx::CStringT<char16_t>& strPath, const char16_t* szElement);

// Starts folder\file with the parameters (split into arguments by the Windows rules) in the
// folder, without environment substitution; with bWait it waits for the program to end.
// False for a null argument, a missing file or a failed start (each said on the debugger
// output). *pdwExitCode, when given, receives the exit code (STILL_ACTIVE without waiting).
bool LaunchProcess(const char16_t* szFolder,
                   const char16_t* szFile,
                   const char16_t* szParameters,
                   bool bWait,
                   DWORD* pdwExitCode = nullptr);

// How a start of LaunchVerifiedProcess ended.
enum class EVerifiedStart {
  kStarted,
  kMissing,     // no file at the path (said on the debugger output)
  kRefused,     // not a regular file, failed the check or was replaced during it
  kNotStarted,  // a null argument, or the start itself failed
};

// The same for a program that must pass the signature check first (null signer: the maker's
// names and accepted roots). What is started is the open file that passed, never what the path
// names afterwards. *peResult (when given) says how it ended; nothing is started unless
// kStarted.
bool LaunchVerifiedProcess(const char16_t* szFolder,
                           const char16_t* szFile,
                           const char16_t* szParameters,
                           bool bWait,
                           const char16_t* szExpectedSigner,
                           EVerifiedStart* peResult,
                           DWORD* pdwExitCode = nullptr);

// False for a null or invalid handle. With bWait it waits without a time limit; then the exit
// code goes to *pdwExitCode when given (a failed read is said on the debugger output and still
// gives true).
bool WaitForProcess(HANDLE hProcess, bool bWait, DWORD* pdwExitCode);
