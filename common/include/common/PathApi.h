#pragma once
// Small path and file helpers of the plug-ins: the plug-in's folder in the roaming application
// data, the module that holds this code, whole text files, path pieces.

#include <win/types.h>

#include <cstddef>
#include <string>

#include "jvxkit/JvxString.h"

class CPathApi {
 public:
  // Removes the last element of the path in place ("C:\a\b.txt" -> "C:\a", "/a/b" -> "/a",
  // "C:\a" -> "C:\", "name" -> ""). An empty path is left as it is and logged as an error.
  static void RemoveFileSpec(Jvx::CStringT<char16_t>& strPath);
};

// The extension of the path's last element with its dot (".gif", letters as written); empty when
// the last element has none or the path is null.
Jvx::CStringT<char16_t> GetExtensionOf(const char16_t* szPath);

// Joins two path pieces with one separator ("\" when the folder has none of its own).
Jvx::CStringT<char16_t> PathJoin(const Jvx::CStringT<char16_t>& strFolder,
                                 const Jvx::CStringT<char16_t>& strName);

// Creates a folder (and its parents); true when it exists as a folder afterwards.
bool CreateFolderPath(const Jvx::CStringT<char16_t>& strFolder);

// Writes the roaming application-data folder, "Tovi Plugin" and szSubPath, joined, into pBuffer
// (MAX_PATH units, zeroed by the caller), creating both folders. Returns the length of the folder
// path without the sub-path; 0 for a null argument or a path that does not fit (buffer then
// left empty).
int GetPluginAppDataPath(const char16_t* szSubPath, char16_t* pBuffer);

// Why GetPluginAppDataPath gives no path, as an errno value (0 when nothing is wrong with the
// folder), with the folder it looked at in strFolder.
int GetPluginAppDataPathError(Jvx::CStringT<char16_t>& strFolder);

// The module that contains this code, without taking a reference; null on failure.
HMODULE GetCurrentModuleHandle();

// How a whole-file read went, for callers that must not overwrite a file they could not read.
enum class ETextFileRead {
  Ok,          // read, not empty
  Empty,       // the file exists and holds nothing
  Missing,     // no such file
  Unreadable,  // it exists but could not be opened or read (locked, no access, not a regular
               // file, past the bound)
};

// The bound on a data file of the plug-in folder: the largest profile, settings or cache text
// the product writes is far below it.
inline constexpr size_t kMaxDataFileBytes = 4u * 1024u * 1024u;

// The file's whole contents as wide text, read through the bounded reader (a pipe, a device, a
// folder or a file past kMaxDataFileBytes is Unreadable, never waited on nor read whole): UTF-16LE
// after an FF FE mark, up to the first null unit; otherwise UTF-8 up to the first zero byte (a
// UTF-8 mark stays, as U+FEFF). Empty on any failure; pResult, when given, tells the failures
// apart.
Jvx::CStringT<char16_t> ReadTextFileToString(const char16_t* szPath,
                                             ETextFileRead* pResult = nullptr);
// The same reading of a file's bytes already in hand.
Jvx::CStringT<char16_t> TextOfFileBytes(const std::string& bytes);

// The path with "." and ".." resolved and every separator written as "/" (a ".." above the root
// stays at the root).
Jvx::CStringT<char16_t> NormalizePathText(const Jvx::CStringT<char16_t>& strPath);

// True when the normalised path lies below the 32-bit or the 64-bit Program Files folder
// (compared without regard to case, each folder with its trailing separator).
bool IsUnderProgramFiles(const char16_t* szPath);
