/*
 * Answers Windows questions about file names on a POSIX system: attributes, full paths, drive
 * types and whether a path is relative. GetFileAttributesW and GetDriveTypeW turn a name into a
 * native path with NativePath before they ask the file system. GetFullPathNameW works on the text,
 * apart from asking for the current folder: it picks a root by the form of the name and leaves the
 * rest to Resolve. GetFileAttributesW and GetFullPathNameW report failure through SetLastError,
 * with errno mapped by ErrorFromErrno.
 */
#include <win/fileapi.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

bool IsSep(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool HasDrive(std::u16string_view s) {
  return s.size() >= 2 && s[1] == u':' && IsAsciiLetter(s[0]);
}

// Pass errno on before another call can overwrite it. A code without a case here, such as ERANGE
// from getcwd, comes out as ERROR_INVALID_FUNCTION.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Resolves "." and ".." of the components after `root`, keeping the root as it stands.
std::u16string Resolve(std::u16string_view root, std::u16string_view rest, char16_t sep) {
  std::vector<std::u16string> parts;
  size_t i = 0;
  // The bound includes rest.size(), so a final separator is followed by one empty piece, which is
  // dropped below; substr accepts that position.
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) {
      ++j;
    }
    std::u16string piece(rest.substr(i, j - i));
    if (piece == u"..") {
      // With nothing left to remove, ".." is dropped, so a path cannot climb above its root:
      // C:\..\a gives C:\a.
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!piece.empty() && piece != u".") {
      parts.push_back(std::move(piece));
    }
    i = j + 1;
  }
  // The last element loses its trailing dots and blanks, as Windows trims it; one made only of
  // them goes, and its separator stays.
  bool bTrailingSep = !rest.empty() && IsSep(rest.back());
  if (!bTrailingSep && !parts.empty()) {
    std::u16string& last = parts.back();
    const size_t keep = last.find_last_not_of(u". ");
    if (keep == std::u16string::npos) {
      parts.pop_back();
      bTrailingSep = true;
    } else {
      last.resize(keep + 1);
    }
  }
  std::u16string out(root);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0 || (!out.empty() && !IsSep(out.back()))) {
      out += sep;
    }
    out += parts[k];
  }
  // A trailing separator of the input is kept, as Windows keeps it.
  if (bTrailingSep && !parts.empty()) {
    out += sep;
  }
  return out;
}

}  // namespace

extern "C" {

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  const std::u16string_view name = jvxwin::View(lpFileName);
  if (name.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  const std::string path = jvxwin::NativePath(name);
  struct stat st;
  // lstat looks at the link itself, so a link whose target is gone still has attributes; the stat
  // below merely adds the directory bit.
  if (lstat(path.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = 0;
  if (S_ISLNK(st.st_mode)) {
    attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
    struct stat target;
    if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      attrs |= FILE_ATTRIBUTE_DIRECTORY;
    }
  } else if (S_ISDIR(st.st_mode)) {
    attrs |= FILE_ATTRIBUTE_DIRECTORY;
  }
  // The owner's write bit decides for the owner (an access list's owner entry is that bit), so
  // only a file of another user is asked about.
  const bool bOwnerMayWrite =
      !S_ISLNK(st.st_mode) && st.st_uid == getuid() && (st.st_mode & S_IWUSR) != 0;
  // For a link, access asks about the target. Only EACCES sets the bit, so a dangling link is not
  // reported as read-only.
  if (!bOwnerMayWrite && access(path.c_str(), W_OK) != 0 && errno == EACCES) {
    attrs |= FILE_ATTRIBUTE_READONLY;
  }
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() > 1 && base[0] == '.' && base != "..") {
    attrs |= FILE_ATTRIBUTE_HIDDEN;
  }
  // A plain writable file has no bit set so far; ARCHIVE keeps the result from being 0.
  if (attrs == 0) {
    attrs = FILE_ATTRIBUTE_ARCHIVE;
  }
  SetLastError(ERROR_SUCCESS);
  return attrs;
}

// Returns the length without the terminator on success, but the size with it when the buffer is
// null or too small, and then writes nothing. For C:\a, a buffer of 4 returns 5 and a buffer of 5
// returns 4.
DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName,
                              DWORD nBufferLength,
                              LPWSTR lpBuffer,
                              LPWSTR* lpFilePart) {
  const std::u16string_view name = jvxwin::View(lpFileName);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::u16string full;
  if (name.size() >= 4 && name.substr(0, 4) == u"\\\\?\\") {
    full = std::u16string(name);  // the long-path form is taken literally
  } else if (HasDrive(name)) {
    std::u16string root(name.substr(0, 2));
    root += u'\\';
    // C:foo is resolved from the root of the drive, as C:\foo; no current folder per drive is
    // kept.
    const size_t start = name.size() > 2 && IsSep(name[2]) ? 3 : 2;
    full = Resolve(root, name.substr(start), u'\\');
  } else if (name.size() >= 2 && IsSep(name[0]) && IsSep(name[1])) {
    // \\server\share: the server and share stay, the rest resolves below them.
    size_t end = 2;
    // Stops at the second separator after the leading two: //srv/share/a/../b gives the root
    // \\srv\share and the rest a/../b, so the result is \\srv\share\b.
    for (int seps = 0; end < name.size(); ++end) {
      if (IsSep(name[end]) && ++seps == 2) {
        break;
      }
    }
    std::u16string root(u"\\\\");
    for (size_t k = 2; k < end; ++k) {
      root += IsSep(name[k]) ? u'\\' : name[k];
    }
    full = Resolve(root, end < name.size() ? name.substr(end + 1) : std::u16string_view(), u'\\');
  } else if (IsSep(name[0])) {
    full = Resolve(u"/", name.substr(1), u'/');
  } else {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
      SetLastError(ErrorFromErrno(errno));
      return 0;
    }
    std::u16string base = jvxwin::Utf8ToUtf16(cwd);
    // getcwd gives an absolute path; its first slash is cut because the root supplies it.
    full = Resolve(u"/", base.substr(1) + u"/" + std::u16string(name), u'/');
  }
  if (full.size() + 1 > nBufferLength || !lpBuffer) {
    return static_cast<DWORD>(full.size() + 1);
  }
  full.copy(lpBuffer, full.size());
  lpBuffer[full.size()] = u'\0';
  if (lpFilePart) {
    // A path that ends in a separator has no file part, so the caller gets null.
    const size_t last = full.find_last_of(u"\\/");
    *lpFilePart = (last == std::u16string::npos || last + 1 == full.size())
                      ? (last == std::u16string::npos ? lpBuffer : nullptr)
                      : lpBuffer + last + 1;
  }
  return static_cast<DWORD>(full.size());
}

UINT WINAPI GetDriveTypeW(LPCWSTR lpRootPathName) {
  const std::u16string_view root = jvxwin::View(lpRootPathName);
  if (root.empty()) {
    return DRIVE_FIXED;  // the current folder's drive
  }
  if (HasDrive(root)) {
    const std::string drives = jvxwin::SettingString("drives", "C");
    // Clearing bit 0x20 makes an ASCII letter upper case ('c' 0x63 becomes 'C' 0x43); HasDrive has
    // already made sure that it is a letter.
    const char letter = static_cast<char>(root[0] & ~0x20);
    for (char d : drives) {
      if ((d & ~0x20) == letter) {
        return DRIVE_FIXED;
      }
    }
    return DRIVE_NO_ROOT_DIR;
  }
  struct stat st;
  const std::string path = jvxwin::NativePath(root);
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

BOOL WINAPI PathIsRelativeW(LPCWSTR pszPath) {
  const std::u16string_view path = jvxwin::View(pszPath);
  if (path.empty()) {
    return TRUE;
  }
  // C:foo counts as not relative, in line with GetFullPathNameW, which roots it at the drive.
  return IsSep(path[0]) || HasDrive(path) ? FALSE : TRUE;
}

}  // extern "C"
