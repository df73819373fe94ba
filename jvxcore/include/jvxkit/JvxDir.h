#pragma once
// Folder enumeration: a find context with its cursor functions, a recursive walk that reports
// every entry to a callback, and filtered listings. Paths are UTF-16 text with '\' or '/'.

#include <cstdint>
#include <vector>

#include <win/fileapi.h>
#include <win/types.h>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

// The current entry of a search: its attributes (FILE_ATTRIBUTE_DIRECTORY, and
// FILE_ATTRIBUTE_REPARSE_POINT for a symbolic link), times (UTC; a link's own), size and name
// (empty: no entry). The creation time is the file system's birth time where it keeps one, else
// the last write.
struct JvxFindData {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  uint64_t nFileSize;
  char16_t cFileName[260];
};

// Find context. Before the first use: handle INVALID_HANDLE_VALUE and an empty name.
struct JvxDir {
  HANDLE hFind;
  JvxFindData data;
};

// Starts a search of every entry of folder ("." and ".." included). 0 for a null context or an
// empty folder (context untouched); else 1 when a first entry was found, 0 (name cleared) when not.
// Exported undecorated, as other programs look it up by name.
extern "C" JVXCORE_API int jvx_fs_find_first(JvxDir* dir, const char16_t* folder);
// 1 when the search moved to a next entry, else 0 with the name cleared.
JVXCORE_API int jvx_fs_find_next(JvxDir* dir);
// Closes the search; may be called more than once.
JVXCORE_API void jvx_fs_find_close(JvxDir* dir);
JVXCORE_API int jvx_fs_find_is_dir(const JvxDir* dir);
JVXCORE_API int jvx_fs_find_is_link(const JvxDir* dir);

// Called for each entry with the depth (0 for the folder's own entries) and the walk's stop flag;
// setting the flag ends the whole walk.
typedef void (*JvxSearchCallback)(const JvxDir* dir, int depth, int* stop, void* user);
// Walks the tree below folder, pre-order, "." and ".." reported at every level. Links to folders
// are reported but not entered, so loops end; the current folder of the process is not touched.
// Exported undecorated.
extern "C" JVXCORE_API void jvx_fs_search(const char16_t* folder,
                                          JvxSearchCallback callback,
                                          void* user);

namespace Jvx {

class JVXCORE_API CSearchDir {
 public:
  CSearchDir() = default;
  CSearchDir(const CSearchDir&) {}
  CSearchDir(CSearchDir&&) noexcept {}
  CSearchDir& operator=(const CSearchDir&) { return *this; }
  CSearchDir& operator=(CSearchDir&&) noexcept { return *this; }

  virtual void OnFound(const JvxDir* dir, int depth, int* stop) = 0;
  void Search(const char16_t* folder);

 protected:
  ~CSearchDir() = default;

 private:
  static void _Search(const JvxDir* dir, int depth, int* stop, void* user);
};

struct FileListNode {
  bool isFile;  // not a folder
  bool isLink;  // a symbolic link
  CStringT<char16_t> filePath;
};

enum FileMatchType : int32_t {
  FileMatchNone = 0,      // every entry
  FileMatchExact = 1,     // the whole name equals the pattern
  FileMatchWildcard = 2,  // '*' and '?' (any other value too)
  FileMatchRegex = 3,     // ECMAScript expression found anywhere in the name
};

// The entries of folder (of its tree when recursive) whose names match, as folder-joined paths,
// depth first; links to folders are listed, never entered. An empty pattern matches everything.
// An invalid regular expression raises std::regex_error.
JVXCORE_API std::vector<FileListNode> JvxGetListDir(const CStringT<char16_t>& folder,
                                                    const CStringT<char16_t>& pattern,
                                                    FileMatchType type,
                                                    bool recursive,
                                                    bool caseSensitive);
// False as soon as folder holds an entry other than "." and ".."; true otherwise, also when it
// cannot be listed.
JVXCORE_API bool JvxIsDirectoryEmpty(const CStringT<char16_t>& folder);

}  // namespace Jvx
