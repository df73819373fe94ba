/*
 * Works on paths as text with either separator, creates folders, finds the plug-in's data folder
 * and reads text files of limited size. The text helpers build on RootLength, so that neither
 * cutting nor ".." eats into a drive or share, and the POSIX calls get their names through
 * NativePath. GetPluginAppDataPath puts these together: it joins, creates and then checks the
 * folder before giving out a path, and GetPluginAppDataPathError names a cause without changing
 * anything on disk.
 */
#include "common/PathApi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "common/DebugOutput.h"
#include "common/HostInfo.h"
#include "common/WLog.h"
#include "jvxkit/JvxFile.h"
#include "jvxkit/JvxStringConvert.h"

namespace {

using W = Jvx::CStringT<char16_t>;

bool IsSep(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Units of the path's root that removing elements never touches: "C:\" 3, "C:" 2, "\" or "/" 1,
// "\\server\share\" for UNC paths.
size_t RootLength(const W& strPath) {
  const size_t n = strPath.GetLength();
  if (n >= 2 && IsSep(strPath[0]) && IsSep(strPath[1])) {
    // For "\\srv\share\x" the first pass ends at 6, past the separator, and the second stops on
    // the separator at 11, so the root is "\\srv\share" without a separator after it.
    size_t i = 2;
    for (int part = 0; part < 2 && i < n; ++part) {
      while (i < n && !IsSep(strPath[i])) {
        ++i;
      }
      if (part == 0 && i < n) {
        ++i;
      }
    }
    return i;
  }
  if (n >= 2 && IsDriveLetter(strPath[0]) && strPath[1] == u':') {
    return (n >= 3 && IsSep(strPath[2])) ? 3 : 2;
  }
  return (n >= 1 && IsSep(strPath[0])) ? 1 : 0;
}

std::string NativePath(const W& strPath) {
  std::string out = Jvx::CWideToUtf8(strPath).GetCData();
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    }
  }
  return out;
}

// Follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& strNative) {
  struct stat st {};
  return stat(strNative.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolderBelow(const W& strNormalPath, const KNOWNFOLDERID& id) {
  const std::string strFolder = jvxwin::KnownFolderPath(id, false);
  if (strFolder.empty()) {
    return false;
  }
  W strRoot = NormalizePathText(Jvx::CUtf8ToWide(strFolder));
  if (strRoot.IsEmpty()) {
    return false;
  }
  // The closing separator keeps "Program Files Extra" from matching "Program Files". It also means
  // the folder itself does not count as below itself.
  if (strRoot[strRoot.GetLength() - 1] != u'/') {
    strRoot += u'/';
  }
  // The comparison reads as many units of the path as the root has, so a shorter path must be
  // turned away first.
  if (strNormalPath.GetLength() < strRoot.GetLength()) {
    return false;
  }
  return CompareStringOrdinal(strNormalPath.c_str(), static_cast<int>(strRoot.GetLength()),
                              strRoot.c_str(), static_cast<int>(strRoot.GetLength()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace

// Cuts the last element in place: "C:\a\b" and "C:\a\b\" both become "C:\a", then "C:\", where it
// stays. A lone name becomes empty.
void CPathApi::RemoveFileSpec(W& strPath) {
  if (strPath.IsEmpty()) {
    CONSOLE_LOG(0) << u"CPathApi::RemoveFileSpec strSrc is Null";
    return;
  }
  const size_t nRoot = RootLength(strPath);
  size_t nEnd = strPath.GetLength();
  // A trailing separator belongs to the last element.
  if (nEnd > nRoot && IsSep(strPath[nEnd - 1])) {
    --nEnd;
  }
  size_t nCut = nEnd;
  while (nCut > nRoot && !IsSep(strPath[nCut - 1])) {
    --nCut;
  }
  // nCut is now just after the separator before the last element (or at the root).
  if (nCut > nRoot) {
    --nCut;
  }
  strPath.resize(nCut);
}

// The result includes the dot. The search runs from the end and stops at a separator, so "a.b\c"
// has no extension.
W GetExtensionOf(const char16_t* szPath) {
  if (!szPath) {
    return W();
  }
  const W strPath(szPath);
  for (size_t i = strPath.GetLength(); i > 0; --i) {
    const char16_t c = strPath[i - 1];
    if (IsSep(c)) {
      break;
    }
    if (c == u'.') {
      return W(strPath.Mid(i - 1));
    }
  }
  return W();
}

// Puts one separator at the joint: "a\" and "\b" give "a\b". An empty folder returns the name
// untouched, and an empty name leaves the folder with a closing separator.
W PathJoin(const W& strFolder, const W& strName) {
  if (strFolder.IsEmpty()) {
    return strName;
  }
  W out(strFolder);
  if (!IsSep(out[out.GetLength() - 1])) {
    out += u'\\';
  }
  size_t nSkip = 0;
  while (nSkip < strName.GetLength() && IsSep(strName[nSkip])) {
    ++nSkip;
  }
  out += strName.Mid(nSkip);
  return out;
}

bool CreateFolderPath(const W& strFolder) {
  const std::string strNative = NativePath(strFolder);
  if (strNative.empty()) {
    return false;
  }
  // Starts at 1 so that a leading slash is not tried as an empty name; "/a/b" makes "/a" and then
  // "/a/b".
  for (size_t pos = 1; pos <= strNative.size(); ++pos) {
    if (pos == strNative.size() || strNative[pos] == '/') {
      const std::string strPart = strNative.substr(0, pos);
      // An existing name is accepted here even when it is a plain file, which is why the whole
      // path is tested as a folder at the end. Only newly made folders get mode 0700.
      if (mkdir(strPart.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
      }
    }
  }
  return IsFolder(strNative);
}

namespace {

// Gives an empty string when the path cannot be resolved. The buffer comes from realpath and is
// freed here, which does nothing for null.
std::string RealPathOf(const std::string& strNative) {
  char* szReal = realpath(strNative.c_str(), nullptr);
  const std::string strReal = szReal != nullptr ? szReal : "";
  free(szReal);
  return strReal;
}

// The plug-in folder holds the user's state: one that is a link out of its parent or that
// belongs to another user is not used, and one that others can write is made the user's alone.
bool IsOwnPluginFolder(const W& strParent, const W& strFolder) {
  const std::string strNative = NativePath(strFolder);
  struct stat st {};
  // Looks at the name itself and not at a link's target, otherwise the link test below could not
  // succeed.
  if (lstat(strNative.c_str(), &st) != 0) {
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    const std::string strReal = RealPathOf(strNative);
    const std::string strRealParent = RealPathOf(NativePath(strParent));
    const size_t nSlash = strReal.rfind('/');
    // A link passes only if its target lies directly in the real parent. The last stat then
    // replaces the link's data with the target's, which the owner and mode tests below need.
    if (strReal.empty() || strRealParent.empty() || nSlash == std::string::npos ||
        strReal.substr(0, nSlash) != strRealParent || stat(strNative.c_str(), &st) != 0) {
      CONSOLE_LOG(0) << u"GetPluginAppDataPath: " << strFolder
                     << u" is a link out of its folder; it is not used";
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    CONSOLE_LOG(0) << u"GetPluginAppDataPath: " << strFolder
                   << u" is not a folder of this user; it is not used";
    return false;
  }
  if ((st.st_mode & 0077) != 0) {
    if (chmod(strNative.c_str(), 0700) != 0) {
      CONSOLE_LOG(0) << u"GetPluginAppDataPath: " << strFolder
                     << u" can be written by others and cannot be made private; it is not used";
      return false;
    }
    CONSOLE_LOG(1) << u"GetPluginAppDataPath: " << strFolder
                   << u" could be read or written by others; it is the user's alone now";
  }
  return true;
}

// The user's roaming application-data folder; empty when the desktop names none.
W RoamingAppDataFolder() {
  W strFolder;
  PWSTR pszRoaming = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &pszRoaming)) &&
      pszRoaming) {
    strFolder = pszRoaming;
  }
  // Freed whether or not the call succeeded; a null pointer is accepted.
  CoTaskMemFree(pszRoaming);
  return strFolder;
}

}  // namespace

// Writes the full path but returns the length of the folder part alone: with a folder of 20 units
// the result is 20 and pBuffer[20] is the separator before szSubPath. The buffer needs room for
// MAX_PATH units, and 0 reports failure.
int GetPluginAppDataPath(const char16_t* szSubPath, char16_t* pBuffer) {
  if (!szSubPath || !pBuffer) {
    return 0;
  }
  W strPath = RoamingAppDataFolder();
  if (strPath.GetLength() >= MAX_PATH) {
    return 0;
  }
  if (!strPath.IsEmpty()) {
    CreateFolderPath(strPath);
  }
  const W strRoaming = strPath;
  const int nType = GetPluginProductType();
  if (nType == 0 || nType == 1) {
    strPath = PathJoin(strPath, u"Tovi Plugin");
  } else {
    CDebugOutputLine() << u"Unknown product type";
  }
  const size_t nFolderLength = strPath.GetLength();
  W strFull = PathJoin(strPath, szSubPath);
  // Nothing cut: a path that does not fit is no path at all.
  if (strFull.GetLength() >= MAX_PATH) {
    pBuffer[0] = u'\0';
    return 0;
  }
  if (!strPath.IsEmpty()) {
    CreateFolderPath(strPath);
    // For other product types nothing was appended, so strPath is the shared roaming folder, whose
    // mode must not be changed here.
    if ((nType == 0 || nType == 1) && !IsOwnPluginFolder(strRoaming, strPath)) {
      pBuffer[0] = u'\0';
      return 0;
    }
  }
  std::char_traits<char16_t>::copy(pBuffer, strFull.c_str(), strFull.GetLength() + 1);
  return static_cast<int>(nFolderLength);
}

// Returns an errno value for the first obstacle, or 0 for none, and sets strFolder in every case
// for use in a message. A link gives ELOOP wherever it leads, and EACCES stands for any group or
// other permission bit.
int GetPluginAppDataPathError(W& strFolder) {
  const W strRoaming = RoamingAppDataFolder();
  if (strRoaming.IsEmpty()) {
    strFolder = W(u"Tovi Plugin");
    return ENOENT;
  }
  strFolder = PathJoin(strRoaming, u"Tovi Plugin");
  if (strFolder.GetLength() >= MAX_PATH) {
    return ENAMETOOLONG;
  }
  struct stat st {};
  if (lstat(NativePath(strFolder).c_str(), &st) != 0) {
    return errno;
  }
  if (S_ISLNK(st.st_mode)) {
    return ELOOP;
  }
  if (!S_ISDIR(st.st_mode)) {
    return ENOTDIR;
  }
  if (st.st_uid != geteuid()) {
    return EPERM;
  }
  return (st.st_mode & 0077) != 0 ? EACCES : 0;
}

HMODULE GetCurrentModuleHandle() {
  HMODULE hModule = nullptr;
  // The address of this very function picks the module that contains it, not the host's
  // executable. The reference count is left alone, so the caller must not free the handle.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&GetCurrentModuleHandle)),
          &hModule)) {
    return nullptr;
  }
  return hModule;
}

// Bytes FF FE at the start mean UTF-16 with the low byte first, so 41 00 becomes "A"; anything
// else is read as UTF-8. Either way the text ends at the first null.
W TextOfFileBytes(const std::string& bytes) {
  W strText;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // An odd last byte pairs with the zero padding after the file, as one unit.
    for (size_t i = 2; i < bytes.size(); i += 2) {
      const unsigned lo = static_cast<unsigned char>(bytes[i]);
      const unsigned hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
      const char16_t unit = static_cast<char16_t>(lo | (hi << 8));
      if (unit == 0) {
        break;
      }
      strText += unit;
    }
    return strText;
  }
  const size_t nZero = bytes.find('\0');
  strText = Jvx::CUtf8ToWide(bytes.data(), nZero == std::string::npos ? bytes.size() : nZero);
  return strText;
}

W ReadTextFileToString(const char16_t* szPath, ETextFileRead* pResult) {
  ETextFileRead result = ETextFileRead::Missing;
  W strText;
  std::string bytes;
  switch (Jvx::ReadBoundedFile(szPath, kMaxDataFileBytes, bytes)) {
    case Jvx::EBoundedRead::Ok:
      // Empty is judged by bytes, not text: a file holding only FF FE counts as Ok although its
      // text is empty.
      result = bytes.empty() ? ETextFileRead::Empty : ETextFileRead::Ok;
      strText = TextOfFileBytes(bytes);
      break;
    case Jvx::EBoundedRead::Missing:
      break;
    case Jvx::EBoundedRead::NotAFile:
      CONSOLE_LOG(0) << u"ReadTextFileToString: not a regular file, not read: " << szPath;
      result = ETextFileRead::Unreadable;
      break;
    case Jvx::EBoundedRead::TooLarge:
      CONSOLE_LOG(0) << u"ReadTextFileToString: larger than "
                     << static_cast<unsigned>(kMaxDataFileBytes) << u" bytes, not read: " << szPath;
      result = ETextFileRead::Unreadable;
      break;
    case Jvx::EBoundedRead::Unreadable:
      result = ETextFileRead::Unreadable;
      break;
  }
  if (pResult) {
    *pResult = result;
  }
  return strText;
}

// Resolves "." and ".." on the text alone: "C:\a\.\b\..\c" becomes "C:/a/c". The result has
// forward slashes and no closing one, except where the root itself ends in one.
W NormalizePathText(const W& strPath) {
  W strRoot(strPath.Left(RootLength(strPath)));
  strRoot.Replace(u'\\', u'/');
  std::vector<W> parts;
  for (const W& piece : W(strPath.Mid(RootLength(strPath))).SplitString(u"\\/", 1)) {
    if (piece.IsEmpty() || piece == u".") {
      continue;
    }
    if (piece == u"..") {
      // With nothing left to remove, ".." is dropped, so a path cannot climb above its root and
      // "..\a" becomes "a".
      if (!parts.empty()) {
        parts.pop_back();
      }
      continue;
    }
    parts.push_back(piece);
  }
  W out(strRoot);
  for (size_t i = 0; i < parts.size(); ++i) {
    // A relative path gets no slash in front and "C:/" already has one, but a share root such as
    // "//srv/share" needs it added.
    if (i > 0 || (!out.IsEmpty() && out[out.GetLength() - 1] != u'/')) {
      out += u'/';
    }
    out += parts[i];
  }
  return out;
}

bool IsUnderProgramFiles(const char16_t* szPath) {
  if (!szPath || !*szPath) {
    return false;
  }
  // Normalized before comparing, so a path that enters Program Files and leaves it again by ".."
  // does not count. The path itself need not exist.
  const W strNormal = NormalizePathText(W(szPath));
  return IsFolderBelow(strNormal, FOLDERID_ProgramFilesX86) ||
         IsFolderBelow(strNormal, FOLDERID_ProgramFilesX64);
}
