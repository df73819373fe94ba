#pragma once
// State files are replaced whole: the new contents go to a temporary file in the same folder,
// which is flushed and then renamed over the old one, so a crash leaves the old file or the new
// one, never a torn one.

#include <string>

// False when the file could not be written; the old file (if any) is then untouched and no
// temporary file is left behind. One that a killed write left is removed by the next write of the
// same file (a writer at work holds its own locked).
bool WriteFileReplacing(const char16_t* szPath, const std::string& strBytes);
