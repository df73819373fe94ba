#pragma once
// State files are replaced whole: the new contents go to a temporary file in the same folder,
// which is flushed and then renamed over the old one, so a crash leaves the old file or the new
// one, never a torn one.

#include <win/types.h>

#include <string>

// False when the file could not be written; the old file (if any) is then untouched and no
// temporary file is left behind. One that a killed write left is removed by the next write of the
// same file (a writer at work holds its own locked).
bool WriteFileReplacing(const char16_t* szPath, const std::string& strBytes);

// What a failed write's errno means to the user: "the disk is full", "the folder cannot be
// written", else the system's text. A failed write's log line names it.
std::u16string WriteFailureCause(int nErrno);
// The same for a system error code (ERROR_DISK_FULL, ERROR_ACCESS_DENIED), else its number.
std::u16string WriteFailureCauseOfError(DWORD dwError);
