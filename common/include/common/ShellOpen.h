#pragma once
// Opening links, folders and files for the user through the desktop shell. Each kind of text is
// tested for what it claims to be before the shell sees it; an administrator host never opens
// anything with its own rights (the desktop's shell does it, or a program started un-elevated).

#include <set>
#include <string>
#include <vector>

#include "jvxkit/JvxString.h"

struct IShellDispatch2;

enum EOpenKind {
  kOpenWebUrl = 1,        // "http" or "https" link
  kOpenFolder = 2,        // an existing folder
  kOpenFile = 3,          // a document, or a program file
  kOpenFileSelected = 4,  // show the file selected in its folder
  kOpenMailto = 5,        // "mailto:" link
};

// Opens the trimmed text as its kind says; true when the shell accepted it.
bool OpenByType(int nKind, const Jvx::CStringT<char16_t>& strText);

bool OpenWebUrl(const Jvx::CStringT<char16_t>& strText, const Jvx::CStringT<char16_t>& strScheme);
bool OpenMailto(const Jvx::CStringT<char16_t>& strText);
bool OpenFolder(const Jvx::CStringT<char16_t>& strText);
bool OpenDocumentFile(const Jvx::CStringT<char16_t>& strText,
                      const std::vector<Jvx::CStringT<char16_t>>& allowedExtensions);
bool OpenExecutableFile(const Jvx::CStringT<char16_t>& strText);
bool ShellOpenDocument(const Jvx::CStringT<char16_t>& strText);
bool ShellRunFile(const Jvx::CStringT<char16_t>& strText);
// Through the desktop shell's automation object; *pbUnavailable tells that there was none.
bool ShellExecuteWithDesktopShell(const Jvx::CStringT<char16_t>& strFile, bool* pbUnavailable);
bool ExploreWithDesktopShell(const Jvx::CStringT<char16_t>& strFolder);
// The desktop shell's automation object (the caller releases it), or null; COM must be
// initialised on the thread.
IShellDispatch2* GetShellDispatch();
bool OpenFolderAndSelect(const Jvx::CStringT<char16_t>& strPath);

bool IsExecutableFileType(const Jvx::CStringT<char16_t>& strPath);
// The executable extensions: the built-in list and the elements of a PATHEXT value, normalised.
std::set<std::u16string> ExecutableTypesFrom(const Jvx::CStringT<char16_t>& strPathExt);
// Without leading blanks, control spaces and dots, trailing blanks, control spaces and quotes,
// ASCII letters in lower case.
Jvx::CStringT<char16_t> NormalizeExtension(const Jvx::CStringT<char16_t>& strExtension);
Jvx::CStringT<char16_t> FindExtension(const Jvx::CStringT<char16_t>& strText);
Jvx::CStringT<char16_t> StripOuterQuotes(const Jvx::CStringT<char16_t>& strText);
bool HasDotPathElement(const Jvx::CStringT<char16_t>& strText);
// Scheme and what follows its colon up to the first "?" or "#"; false when either is empty.
bool ParseUrlParts(const Jvx::CStringT<char16_t>& strUrl,
                   Jvx::CStringT<char16_t>& strScheme,
                   Jvx::CStringT<char16_t>& strRest);
// Percent-escapes decoded as UTF-8; false when the result is empty.
bool UnescapeUrl(const Jvx::CStringT<char16_t>& strText, Jvx::CStringT<char16_t>& strOut);
bool IsRelativeOrExistingFile(const char16_t* szPath);
bool IsExistingFileA(const char* szPath);
// The Windows folder's "explorer.exe" when it exists, else empty.
Jvx::CStringT<char16_t> GetExplorerPath();
