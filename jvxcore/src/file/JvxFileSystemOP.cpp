// Copy, move, delete, walk and link resolution on one path at a time.

#include "jvxkit/JvxFileSystemOP.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <string>
#include <vector>

#include <win/fileapi.h>
#include <win/utf.h>

#include "file/FileInternal.h"
#include "jvxkit/JvxDir.h"
#include "jvxkit/JvxFileName.h"
#include "jvxkit/JvxFilePath.h"
#include "path/PathInternal.h"

namespace Jvx {
namespace {

typedef CStringT<char16_t> W;

// GetTargetFilePath looks at up to 20 targets in turn, so two links that point at each other end
// as FileTargetTooDeep instead of looping.
constexpr int kMaxLinkHops = 20;

bool IsSep(char16_t c) {
  return c == u'\\' || c == u'/';
}

// The leading separators of an absolute or UNC path; the path functions drop them.
W RootOf(const W& path) {
  size_t n = 0;
  while (n < path.GetLength() && IsSep(path[n])) {
    ++n;
  }
  return W(path.substr(0, n));
}

// The root is taken from the raw path because NormalizePath drops leading separators; without it
// an absolute path would come back relative.
W NormalizeKeepingRoot(const W& path) {
  return RootOf(path) + NormalizePath(path);
}

// The tests run left to right and stop at the terminator, so a one-character name is not read past
// its end. A name such as "..a" is an ordinary entry.
bool IsDotEntry(const char16_t* name) {
  return (name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0);
}

// The destination of an item below (or being) the source.
bool DestinationOf(const JvxFileSystemOP& source,
                   const JvxFileSystemOP& item,
                   const W& destFolder,
                   W& out) {
  W relative;
  if (!MakeRelativePath(source.GetFilePath(), source.IsDir(), item.GetFilePath(), item.IsDir(),
                        relative)) {
    return false;
  }
  // A single file has no path relative to itself, so its own name is used: \a\f.txt copied to \d
  // becomes \d\f.txt. A source folder keeps the empty name and so stands for destFolder itself,
  // which means its contents land directly in destFolder.
  if (relative.IsEmpty() && !source.IsDir()) {
    relative = LastPathComponent(source.GetFilePath());
  }
  out = JoinFolderAndName(destFolder, relative);
  return true;
}

// While this is set, jvx_fs_rmdirs hands the whole deletion over to it and touches nothing itself.
JvxRmdirsCallback g_pfnRmdirsCallback = nullptr;

// Result kept by jvx_fs_installation_disk_space between calls. An empty root means the volume has
// not been found yet.
struct CInstallVolume {
  W root;
  bool notFixed = false;
};

CInstallVolume& InstallVolume() {
  // The object is not deleted, so the returned reference stays valid even while other statics are
  // being destroyed at exit.
  static auto* volume = new CInstallVolume;
  return *volume;
}

// The mount point holding a folder: the highest ancestor on the same device.
bool VolumeRootOf(const std::string& folder, std::string& root) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) {
    return false;
  }
  std::string current = folder;
  // With a trailing slash left on, the first step up from "/opt/app/" would only reach "/opt/app"
  // again. The size test keeps "/" itself whole.
  while (current.size() > 1 && current.back() == '/') {
    current.pop_back();
  }
  for (;;) {
    const size_t s = current.find_last_of('/');
    if (s == std::string::npos || current == "/") {
      break;
    }
    // For "/opt" the last slash is at 0 and the substring would be empty, so the parent is spelled
    // out as "/".
    const std::string parent = s == 0 ? "/" : current.substr(0, s);
    struct stat up;
    // A different device number means the parent lies on another volume, so current is the mount
    // point. A parent that can't be queried ends the climb in the same way.
    if (::stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) {
      break;
    }
    current = parent;
  }
  root = current;
  return true;
}

// Network and user-space file systems are not local fixed drives.
bool IsRemoteVolume(const std::string& root) {
  struct statfs fs;
  if (::statfs(root.c_str(), &fs) != 0) {
    // When the volume can't be queried it is reported as not fixed, the cautious answer.
    return true;
  }
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == 0x6969ul /* nfs */ || type == 0x517Bul /* smb */ ||
         type == 0xFF534D42ul /* cifs */ || type == 0xFE534D42ul /* smb2 */ ||
         type == 0x65735546ul /* fuse */;
}

}  // namespace

JvxFileSystemOP::JvxFileSystemOP() = default;

JvxFileSystemOP::JvxFileSystemOP(const W& path) {
  SetFilePath(path);
}

JvxFileSystemOP::~JvxFileSystemOP() = default;

void JvxFileSystemOP::Reset() {
  filePath.clear();
  targetFilePath.clear();
  fileAttrs = 0;
  targetParsed = false;
  isDir = false;
  fileExist = false;
  isSymlnk = false;
}

void JvxFileSystemOP::SetFilePath(const W& path) {
  // QueryFileAttrs writes its fields only on success, so the state of an earlier path must be
  // cleared first. The flags are a snapshot; later changes on disk are not seen until the path is
  // set again.
  Reset();
  filePath = path;
  QueryFileAttrs();
  isDir = fileExist && (fileAttrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Both flags can be true for one item, a link to a folder. That is why the walks test isSymlnk
  // beside isDir before entering anything.
  isSymlnk = fileExist && (fileAttrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void JvxFileSystemOP::QueryFileAttrs() {
  if (filePath.IsEmpty()) {
    return;
  }
  const DWORD attrs = ::GetFileAttributesW(filePath.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    return;
  }
  fileAttrs = attrs;
  fileExist = true;
}

FileOPResult JvxFileSystemOP::Copy(const W& destFolder, bool overwrite) {
  return CopyMoveImpl(destFolder, true, overwrite);
}

FileOPResult JvxFileSystemOP::Move(const W& destFolder) {
  return CopyMoveImpl(destFolder, false, false);
}

FileOPResult JvxFileSystemOP::CopyMoveImpl(const W& destFolder, bool isCopy, bool overwrite) {
  if (!fileExist) {
    return FileOPSourceMissing;
  }
  if (!RecursiveCreateDirectory(destFolder, false)) {
    return FileOPDestinationFailed;
  }
  // The action returns false throughout, so a failure does not stop the walk; it is remembered
  // here and turns the final result into FileOPSomeFailed.
  bool ok = true;
  auto action = [&](JvxFileSystemOP& item, bool before) {
    // Links are left where they are. A copy has nothing to do on the visit after a folder's
    // contents, while a move uses that visit to remove the emptied source folder.
    if (item.IsSymlnk() || (isCopy && item.IsDir() && !before)) {
      return false;
    }
    W dest;
    if (!DestinationOf(*this, item, destFolder, dest)) {
      ok = false;
      return false;
    }
    if (item.IsDir()) {
      if (before) {
        const DWORD made = MakeFolder(dest.c_str());
        // A folder that is already there counts as made, so a tree can be merged into an existing
        // one. destFolder itself was created before the walk and normally takes this path.
        ok = ok && (made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS);
      } else {
        // The short circuit matters: once anything has failed, no further source folder is
        // removed.
        ok = ok && RemoveFolder(item.GetFilePath().c_str()) == ERROR_SUCCESS;
      }
      return false;
    }
    if (isCopy) {
      // After the first failure the short circuit also skips the remaining file copies, although
      // the walk itself runs on.
      ok = ok && CopyOneFile(item.GetFilePath().c_str(), dest.c_str(), overwrite) == ERROR_SUCCESS;
      return false;
    }
    DWORD moved = MoveNoReplace(item.GetFilePath().c_str(), dest.c_str());
    if (moved == ERROR_NOT_SAME_DEVICE) {
      // Another volume: copy without replacing, then delete the original.
      moved = CopyOneFile(item.GetFilePath().c_str(), dest.c_str(), false);
      if (moved == ERROR_SUCCESS) {
        // The original goes only after its copy has succeeded. If this delete fails, both files
        // remain and the move counts as failed.
        moved = DeleteOneFile(item.GetFilePath().c_str());
      }
    }
    ok = ok && moved == ERROR_SUCCESS;
    return false;
  };
  if (!isDir || isSymlnk) {
    action(*this, false);
  } else {
    // TraverseDir visits only the contents, so the source folder's own two visits are made by
    // hand: first to create the destination, last to remove the source when moving.
    action(*this, true);
    TraverseDir(false, action, true);
    action(*this, false);
  }
  return ok ? FileOPSuccess : FileOPSomeFailed;
}

FileOPResult JvxFileSystemOP::Delete() {
  // A path that is already gone is the state the caller asked for, hence success.
  if (!fileExist) {
    return FileOPSuccess;
  }
  bool ok = true;
  auto action = [&ok](JvxFileSystemOP& item, bool before) {
    // A folder can be removed only once it is empty, so it waits for the visit after its contents.
    // A link to a folder has no contents of its own to wait for.
    if (item.IsDir() && before && !item.IsSymlnk()) {
      return false;
    }
    const DWORD removed = item.IsDir() ? RemoveFolder(item.GetFilePath().c_str())
                                       : DeleteOneFile(item.GetFilePath().c_str());
    // An item that vanished between the listing and this call is not a failure.
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
      ok = false;
    }
    return false;
  };
  if (!isDir || isSymlnk) {
    action(*this, false);
  } else {
    action(*this, true);
    TraverseDir(false, action, true);
    action(*this, false);
  }
  return ok ? FileOPSuccess : FileOPSomeFailed;
}

// The callback returns true to stop the walk. The result here only says that the walk began, so a
// stopped walk returns true as well.
bool JvxFileSystemOP::Traverse(bool followLinks, const TraverseCallback& callback, bool recursive) {
  if (!fileExist || !callback) {
    return false;
  }
  TraverseSingleDir(followLinks, callback, recursive);
  return true;
}

// The visit of one item; true when the walk was stopped.
bool JvxFileSystemOP::TraverseSingleDir(bool followLinks,
                                        const TraverseCallback& callback,
                                        bool recursive) {
  // An entered folder is visited twice, with true before its contents and false after them; a file
  // or an unfollowed link gets only the false visit. A stop returns at once, so folders still open
  // on the way down miss their second visit.
  if (isDir && (!isSymlnk || followLinks)) {
    if (callback(*this, true)) {
      return true;
    }
    if (TraverseDir(followLinks, callback, recursive)) {
      return true;
    }
  }
  return callback(*this, false);
}

// The walk of a folder's contents; true when it was stopped. A link to a folder is entered
// only with followLinks, and a folder already on the way down is never entered again, so a
// link loop ends.
bool JvxFileSystemOP::TraverseDir(bool followLinks,
                                  const TraverseCallback& callback,
                                  bool recursive) {
  JvxDir dir{INVALID_HANDLE_VALUE, {}};
  bool stopped = false;
  for (int found = jvx_fs_find_first(&dir, filePath.c_str()); found && !stopped;
       found = jvx_fs_find_next(&dir)) {
    if (IsDotEntry(dir.data.cFileName)) {
      continue;
    }
    JvxFileSystemOP item(JoinFolderAndName(filePath, W(dir.data.cFileName)));
    // The entry may have disappeared since it was listed.
    if (!item.IsFileExist()) {
      continue;
    }
    // Without recursion subfolders are left out altogether; the callback does not see them even as
    // items.
    if (item.IsDir() && !recursive) {
      continue;
    }
    if (item.IsDir() && item.IsSymlnk() && followLinks) {
      // A link back into the folders being walked would never end.
      struct stat target;
      const std::string native = jvxwin::NativePath(item.GetFilePath().GetCData());
      // stat follows the link and so identifies the target. If that fails the link is treated like
      // a loop: reported, but not entered.
      bool loop = ::stat(native.c_str(), &target) != 0;
      if (!loop) {
        W up = filePath;
        // The target is compared by device and inode with this folder and each ancestor. For
        // \a\b\link pointing to \a, the first round tests \a\b and the second matches \a. The
        // depth limit ends the climb should the parent path fail to settle.
        for (int depth = 0; depth < 4096 && !loop; ++depth) {
          struct stat st;
          if (::stat(jvxwin::NativePath(up.GetCData()).c_str(), &st) != 0) {
            break;
          }
          loop = st.st_dev == target.st_dev && st.st_ino == target.st_ino;
          W parent = FilePath(up).DirName().value();
          // At the top a path is its own parent, and there is nothing further to compare.
          if (parent == up) {
            break;
          }
          up = parent;
        }
      }
      if (loop) {
        // A looping link gets a single visit with false, as a file would.
        stopped = callback(item, false);
        continue;
      }
    }
    stopped = item.TraverseSingleDir(followLinks, callback, recursive);
  }
  jvx_fs_find_close(&dir);
  return stopped;
}

// Resolves one hop. False means only that the link text could not be read; a missing item or an
// empty text returns true and leaves target as it was.
bool JvxFileSystemOP::LinkToTarget(W& target) const {
  if (filePath.IsEmpty() || !fileExist) {
    return true;
  }
  W stored;
  if (!ReadLinkText(filePath.c_str(), stored)) {
    return false;
  }
  if (stored.IsEmpty()) {
    return true;
  }
  W resolved;
  if (::PathIsRelativeW(stored.c_str())) {
    // Relative link text counts from the folder holding the link, not from the working directory.
    // For \opt\a\cur the folder is \opt\a\, with its separator kept.
    const size_t s = filePath.find_last_of(u"\\/");
    const W folder = s == W::npos ? W() : W(filePath.substr(0, s + 1));
    resolved = NormalizeKeepingRoot(JoinFolderAndName(folder, stored));
  } else {
    resolved = stored;
  }
  if (!resolved.IsEmpty()) {
    target = resolved;
  }
  return true;
}

void JvxFileSystemOP::ParseTarget() {
  if (!fileExist) {
    return;
  }
  if (!isSymlnk) {
    targetFilePath = filePath;
  } else if (!LinkToTarget(targetFilePath)) {
    targetFilePath.clear();
  }
  // Set even when the link could not be read, so the empty result is kept and the link is not read
  // again until the path is set anew.
  targetParsed = true;
}

// Without final this gives the next hop only, cached in targetFilePath; with it the chain is
// followed to its end. The result pointer may be null.
W JvxFileSystemOP::GetTargetFilePath(bool final, EFileTargeResult* result) {
  if (!final) {
    if (!targetParsed) {
      ParseTarget();
    }
    if (result) {
      if (!fileExist) {
        *result = FileTargetNoSource;
      } else {
        *result =
            JvxFileSystemOP(targetFilePath).IsFileExist() ? FileTargetExists : FileTargetMissing;
      }
    }
    return targetFilePath;
  }
  auto report = [result](EFileTargeResult r) {
    if (result) {
      *result = r;
    }
  };
  if (!fileExist) {
    report(FileTargetNoSource);
    return W();
  }
  if (!isSymlnk) {
    report(FileTargetExists);
    return filePath;
  }
  W current = GetTargetFilePath(false, nullptr);
  // For a link A to B to the file C, current starts as B, the first round moves on to C and the
  // second reports it as existing. An unreadable link yields an empty path, which the next round
  // reports as FileTargetMissing.
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    JvxFileSystemOP next(current);
    if (!next.IsFileExist()) {
      report(FileTargetMissing);
      return current;
    }
    if (!next.IsSymlnk()) {
      report(FileTargetExists);
      return current;
    }
    current = next.GetTargetFilePath(false, nullptr);
  }
  report(FileTargetTooDeep);
  return current;
}

int64_t JvxFileSystemOP::GetFileUpdatetime(bool followLink) {
  // Only one hop is followed here, while JvxGetFileUpdatetime goes to the end of the chain.
  const W path = followLink ? GetTargetFilePath(false, nullptr) : filePath;
  int64_t fileTime = 0;
  if (!LastWriteFileTime(path.c_str(), fileTime)) {
    return 0;
  }
  // File times count 100 ns steps from 1601; the constant is the distance to 1970 and the division
  // gives microseconds. 116444736010000000 leaves 10000000, which becomes 1000000, one second
  // after the epoch.
  return (fileTime - 116444736000000000LL) / 10;
}

bool JvxFileSystemOP::MakeDir(const W& path) {
  if (path.IsEmpty()) {
    return false;
  }
  const DWORD made = MakeFolder(path.c_str());
  return made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS;
}

bool JvxFileSystemOP::RecursiveCreateDirectory(const W& path, bool /*allowLongPath*/) {
  // This file system has no short path limit that a long form would lift, so allowLongPath
  // changes nothing here.
  if (path.IsEmpty()) {
    return false;
  }
  W accumulated = RootOf(path);
  for (const W& piece : FilePath::PathSplit(path)) {
    accumulated = JoinFolderAndName(accumulated, piece);
    if (accumulated.IsEmpty() || !IsSep(accumulated[accumulated.GetLength() - 1])) {
      accumulated += u'\\';
    }
    // Existing levels are passed over without trying to create them, so a parent that may not be
    // written to does no harm.
    const DWORD attrs = ::GetFileAttributesW(accumulated.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    const DWORD made = MakeFolder(accumulated.c_str());
    // Another process may create the folder after the check above. On a real failure the levels
    // made so far stay behind.
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  return true;
}

FileOPResult JvxCopyFile(const W& source, const W& destFolder, bool overwrite) {
  return JvxFileSystemOP(source).Copy(destFolder, overwrite);
}

FileOPResult JvxMoveFile(const W& source, const W& destFolder) {
  return JvxFileSystemOP(source).Move(destFolder);
}

FileOPResult JvxDeleteFileOrFolder(const W& path) {
  return JvxFileSystemOP(path).Delete();
}

bool JvxIsDirectory(const W& path) {
  return JvxFileSystemOP(path).IsDir();
}

bool JvxIsSymlnk(const W& path) {
  return JvxFileSystemOP(path).IsSymlnk();
}

bool JvxRecursiveCreateDirectory(const W& path, bool allowLongPath) {
  return JvxFileSystemOP::RecursiveCreateDirectory(path, allowLongPath);
}

W JvxGetFinalPathFromLink(const W& path, EFileTargeResult* result) {
  return JvxFileSystemOP(path).GetTargetFilePath(true, result);
}

uint64_t JvxGetFileSize(const W& path, bool followLink) {
  if (!followLink) {
    return FindFileSize(path.c_str());
  }
  const W target = JvxGetFinalPathFromLink(path, nullptr);
  // FindFileSize also gives 0 for a missing path or anything but a regular file, so 0 does not
  // prove that an empty file exists.
  return target.IsEmpty() ? 0 : FindFileSize(target.c_str());
}

int64_t JvxGetFileUpdatetime(const W& path, bool followLink) {
  if (path.IsEmpty()) {
    return 0;
  }
  const W item = followLink ? JvxGetFinalPathFromLink(path, nullptr) : path;
  int64_t fileTime = 0;
  if (!LastWriteFileTime(item.c_str(), fileTime)) {
    return 0;
  }
  return (fileTime - 116444736000000000LL) / 10;
}

bool JvxHasEnoughDiskSpace(const W& path, uint64_t bytes) {
  return CFileName::HasEnoughDiskSpace(path, bytes);
}

}  // namespace Jvx

using Jvx::W;

void jvx_fs_mkdirs(const char16_t* path) {
  if (path == nullptr || *path == 0) {
    return;
  }
  const W full(path);
  // Starting at 1 avoids an empty prefix for a leading separator. \a\b makes \a at i = 2 and the
  // whole path at i = 4, its length. Results are ignored, since levels that exist are expected to
  // refuse, and the caller is told nothing.
  for (size_t i = 1; i <= full.GetLength(); ++i) {
    if (i == full.GetLength() || Jvx::IsSep(full[i])) {
      const W prefix(full.substr(0, i));
      Jvx::MakeFolder(prefix.c_str());
    }
  }
}

int jvx_fs_rmdirs(const char16_t* path) {
  if (path == nullptr || *path == 0) {
    return 0;
  }
  const W copy(path);
  if (Jvx::g_pfnRmdirsCallback) {
    return Jvx::g_pfnRmdirsCallback(copy.c_str());
  }
  // Nothing to delete counts as done and returns 1.
  if (!Jvx::PathIsThere(copy.c_str())) {
    return 1;
  }
  // The shell's delete takes read-only files too; links are neither followed nor touched.
  Jvx::JvxFileSystemOP tree(copy);
  // This first walk only adds the owner's write permission; Delete then walks the tree again to
  // remove it. The callback ignores the before flag because it acts on plain files, which are
  // visited once.
  tree.Traverse(
      false,
      [](Jvx::JvxFileSystemOP& item, bool) {
        if (!item.IsSymlnk() && !item.IsDir()) {
          const std::string native = jvxwin::NativePath(item.GetFilePath().GetCData());
          struct stat st;
          // lstat describes the entry itself, so one that turned into a link since its attributes
          // were read fails the regular-file test.
          if (::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
              (st.st_mode & S_IWUSR) == 0) {
            ::chmod(native.c_str(), st.st_mode | S_IWUSR);
          }
        }
        return false;
      },
      true);
  return tree.Delete() == Jvx::FileOPSuccess ? 1 : 0;
}

void jvx_fs_set_rmdirs_callback(JvxRmdirsCallback callback) {
  // Passing null brings the built-in deletion back.
  Jvx::g_pfnRmdirsCallback = callback;
}

bool jvx_fs_installation_disk_space(char16_t* volume,
                                    uint32_t size,
                                    uint64_t* total,
                                    uint64_t* freeBytes,
                                    bool* notFixed) {
  // Outputs are cleared first so that an early failure leaves zeros rather than old values. Each
  // pointer is optional.
  if (total) {
    *total = 0;
  }
  if (freeBytes) {
    *freeBytes = 0;
  }
  if (notFixed) {
    *notFixed = false;
  }
  if (volume && size > 0) {
    volume[0] = 0;
  }
  Jvx::CInstallVolume& install = Jvx::InstallVolume();
  // The root is stored only once it has been found, so a failed attempt is repeated on the next
  // call, while the space figures are asked for afresh each time.
  if (install.root.IsEmpty()) {
    Jvx::CFileName exe;
    exe.GetExecutablePath();
    const size_t s = exe.find_last_of(u"\\/");
    if (s == W::npos) {
      return false;
    }
    const W folder(exe.substr(0, s + 1));
    std::string root;
    if (!Jvx::VolumeRootOf(jvxwin::NativePath(folder.GetCData()), root)) {
      return false;
    }
    install.root = W(jvxwin::Utf8ToUtf16(root));
    install.notFixed = Jvx::IsRemoteVolume(root);
  }
  if (notFixed) {
    *notFixed = install.notFixed;
  }
  uint64_t freeToCaller = 0;
  uint64_t totalBytes = 0;
  uint64_t freeAll = 0;
  if (!Jvx::VolumeSpace(install.root.c_str(), freeToCaller, totalBytes, freeAll)) {
    return false;
  }
  if (volume && size > 0) {
    // size counts the terminator too: with size 4, "/data" is cut to "/da". The test for size > 0
    // keeps size - 1 from wrapping around.
    const size_t n = std::min<size_t>(install.root.GetLength(), size - 1);
    std::char_traits<char16_t>::copy(volume, install.root.c_str(), n);
    volume[n] = 0;
  }
  if (total) {
    *total = totalBytes;
  }
  // Reports what this caller may use, which quotas or reserved blocks can make smaller than
  // freeAll.
  if (freeBytes) {
    *freeBytes = freeToCaller;
  }
  return true;
}
