#pragma once
// Operations on files and folders by path: copy, move and delete of files and whole trees, a
// depth-first walk, link resolution and folder creation. A link (symbolic link) is never
// followed by copy, move or delete: a link is removed itself and its target stays untouched.

#include <cstdint>
#include <functional>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

enum FileOPResult : int32_t {
  FileOPSuccess = 0,            // every item was handled (also: nothing to delete)
  FileOPDestinationFailed = 1,  // the destination folder could not be created
  FileOPSomeFailed = 2,         // at least one item failed; the others were still tried
  FileOPSourceMissing = 3,      // the source does not exist
};

enum EFileTargeResult : int32_t {
  FileTargetExists = 1,    // the returned path exists (a non-link returns itself)
  FileTargetNoSource = 2,  // the object's own path does not exist; the path is empty
  FileTargetMissing = 3,   // the returned target does not exist
  FileTargetTooDeep = 4,   // 20 links in a row; the one-hop target of the 20th is returned
};

// One path and what the file system said about it when the path was set.
class JVXCORE_API JvxFileSystemOP {
 public:
  // The visited item and whether this is the visit before a folder's contents; true stops.
  typedef std::function<bool(JvxFileSystemOP& item, bool beforeContents)> TraverseCallback;

  JvxFileSystemOP();
  explicit JvxFileSystemOP(const CStringT<char16_t>& path);
  ~JvxFileSystemOP();

  void SetFilePath(const CStringT<char16_t>& path);
  const CStringT<char16_t>& GetFilePath() const { return filePath; }
  uint32_t GetFileAttrs() const { return fileAttrs; }
  bool IsFileExist() const { return fileExist; }
  explicit operator bool() const { return fileExist; }
  bool IsDir() const { return isDir; }
  bool IsSymlnk() const { return isSymlnk; }

  // A file lands in the folder under its own name; a folder's contents land in the folder.
  FileOPResult Copy(const CStringT<char16_t>& destFolder, bool overwrite);
  // As Copy, but moves; an existing destination file is never replaced.
  FileOPResult Move(const CStringT<char16_t>& destFolder);
  FileOPResult Delete();
  // False when the path does not exist or the callback is empty. Links to folders are entered
  // only with followLinks; sub-folders only with recursive.
  bool Traverse(bool followLinks, const TraverseCallback& callback, bool recursive);
  // One hop, or up to 20 hops with final.
  CStringT<char16_t> GetTargetFilePath(bool final, EFileTargeResult* result = nullptr);
  // Last-write time in microseconds since 1970-01-01 UTC; 0 on failure.
  int64_t GetFileUpdatetime(bool followLink);

  static bool MakeDir(const CStringT<char16_t>& path);
  // Every missing folder along the path; the root of an absolute or UNC path is kept.
  static bool RecursiveCreateDirectory(const CStringT<char16_t>& path, bool allowLongPath);

 private:
  void Reset();
  void QueryFileAttrs();
  void ParseTarget();
  bool LinkToTarget(CStringT<char16_t>& target) const;
  FileOPResult CopyMoveImpl(const CStringT<char16_t>& destFolder, bool isCopy, bool overwrite);
  bool TraverseDir(bool followLinks, const TraverseCallback& callback, bool recursive);
  bool TraverseSingleDir(bool followLinks, const TraverseCallback& callback, bool recursive);

  CStringT<char16_t> filePath;
  CStringT<char16_t> targetFilePath;
  uint32_t fileAttrs = 0;
  bool targetParsed = false;
  bool isDir = false;
  bool fileExist = false;
  bool isSymlnk = false;
};

JVXCORE_API FileOPResult JvxCopyFile(const CStringT<char16_t>& source,
                                     const CStringT<char16_t>& destFolder,
                                     bool overwrite);
JVXCORE_API FileOPResult JvxMoveFile(const CStringT<char16_t>& source,
                                     const CStringT<char16_t>& destFolder);
JVXCORE_API FileOPResult JvxDeleteFileOrFolder(const CStringT<char16_t>& path);
JVXCORE_API bool JvxIsDirectory(const CStringT<char16_t>& path);
JVXCORE_API bool JvxIsSymlnk(const CStringT<char16_t>& path);
JVXCORE_API bool JvxRecursiveCreateDirectory(const CStringT<char16_t>& path, bool allowLongPath);
JVXCORE_API CStringT<char16_t> JvxGetFinalPathFromLink(const CStringT<char16_t>& path,
                                                       EFileTargeResult* result = nullptr);
JVXCORE_API uint64_t JvxGetFileSize(const CStringT<char16_t>& path, bool followLink);
JVXCORE_API int64_t JvxGetFileUpdatetime(const CStringT<char16_t>& path, bool followLink);
JVXCORE_API bool JvxHasEnoughDiskSpace(const CStringT<char16_t>& path, uint64_t bytes);

}  // namespace Jvx

// Creates every folder along the path in order; reports nothing.
JVXCORE_API void jvx_fs_mkdirs(const char16_t* path);
// Deletes a folder tree (links are removed, never followed): 1 on success and for a path that
// does not exist, 0 on failure. With a callback set, only the callback runs.
JVXCORE_API int jvx_fs_rmdirs(const char16_t* path);
typedef int (*JvxRmdirsCallback)(const char16_t* path);
JVXCORE_API void jvx_fs_set_rmdirs_callback(JvxRmdirsCallback callback);
// The volume of the running program: its root (size units with NUL), total bytes, bytes free
// to the caller and whether it is not a local file system. False when it cannot be measured.
JVXCORE_API bool jvx_fs_installation_disk_space(char16_t* volume,
                                                uint32_t size,
                                                uint64_t* total,
                                                uint64_t* freeBytes,
                                                bool* notFixed);
