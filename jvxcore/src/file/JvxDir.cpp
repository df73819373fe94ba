// Folder enumeration over opendir/readdir. Entries are described without following a final
// link: a symbolic link is a reparse point, and a folder as well when it points at one.

#include "jvxkit/JvxDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include <win/nls.h>
#include <win/utf.h>

#include "jvxkit/JvxPathString.h"

namespace {

DIR* DirOf(HANDLE h) {
  return static_cast<DIR*>(h);
}

// 100 ns units since 1601, UTC.
FILETIME FileTimeOf(const struct statx_timestamp& t) {
  constexpr int64_t kSeconds1601To1970 = 11644473600LL;
  const int64_t ticks = (static_cast<int64_t>(t.tv_sec) + kSeconds1601To1970) * 10000000LL +
                        static_cast<int64_t>(t.tv_nsec) / 100;
  // Times before 1601 become 0. The start of 1970 is 116444736000000000 ticks, hex
  // 019DB1DED53E8000, stored as low part D53E8000 and high part 019DB1DE.
  const uint64_t u = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

bool IsDotOrDotDot(const char16_t* name) {
  // Each character is read only if the one before it was a dot, so the test never passes the
  // terminator. A name such as "..." does not match.
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

// Fills the entry from the next directory record; false when there is none.
bool ReadEntry(JvxDir* dir) {
  DIR* d = DirOf(dir->hFind);
  for (;;) {
    dirent* e = readdir(d);
    // readdir returns null at the end and on an error alike; both end the listing. The empty
    // cFileName is the end mark that the loops in this file test.
    if (e == nullptr) {
      dir->data.cFileName[0] = 0;
      return false;
    }
    const std::u16string name = jvxwin::Utf8ToUtf16(e->d_name);
    // Leaves room for at most 259 units and the terminator written below.
    if (name.size() >= 260)
      continue;  // cannot be named through this record
    DWORD attrs = 0;
    uint64_t size = 0;
    FILETIME ftCreation{};
    FILETIME ftAccess{};
    FILETIME ftWrite{};
    struct statx sx {};
    // Looks the name up relative to the open folder, so no full path is needed. If it fails, for
    // example because the entry was just deleted, the entry is still reported with zero times and
    // size.
    if (statx(dirfd(d), e->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) ==
        0) {
      ftAccess = FileTimeOf(sx.stx_atime);
      ftWrite = FileTimeOf(sx.stx_mtime);
      // Not every file system records a creation time; the write time stands in for it.
      ftCreation = (sx.stx_mask & STATX_BTIME) ? FileTimeOf(sx.stx_btime) : ftWrite;
      if (S_ISLNK(sx.stx_mode)) {
        attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target;
        // This call does follow the link. A dangling link fails here and stays a plain reparse
        // point.
        if (fstatat(dirfd(d), e->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode))
          attrs |= FILE_ATTRIBUTE_DIRECTORY;
      } else if (S_ISDIR(sx.stx_mode)) {
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
      } else {
        size = static_cast<uint64_t>(sx.stx_size);
      }
    }
    if (e->d_name[0] == '.' && !IsDotOrDotDot(name.c_str()))
      attrs |= FILE_ATTRIBUTE_HIDDEN;
    // The normal attribute is used only when no other bit is set, as on Windows.
    if (attrs == 0)
      attrs = FILE_ATTRIBUTE_NORMAL;
    dir->data.dwFileAttributes = attrs;
    dir->data.ftCreationTime = ftCreation;
    dir->data.ftLastAccessTime = ftAccess;
    dir->data.ftLastWriteTime = ftWrite;
    dir->data.nFileSize = size;
    std::copy(name.begin(), name.end(), dir->data.cFileName);
    dir->data.cFileName[name.size()] = 0;
    return true;
  }
}

std::u16string Join(std::u16string_view folder, const char16_t* name) {
  std::u16string path(folder);
  // Either slash counts as a separator already present: "a" and "b" give "a\b", while "a/" and "b"
  // give "a/b".
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/')
    path.push_back(u'\\');
  path.append(name);
  return path;
}

// Reports an entry before its contents, and passes "." and ".." to the callback too. The stop flag
// is shared by all levels, so one nonzero value unwinds the whole search. Each level keeps its
// folder open while deeper ones run.
void SearchLevel(const std::u16string& folder,
                 JvxSearchCallback callback,
                 void* user,
                 int depth,
                 int* stop) {
  JvxDir dir{INVALID_HANDLE_VALUE, {}};
  if (jvx_fs_find_first(&dir, folder.c_str()) == 0) {
    // Needed even after a failed first call, as the folder may have been opened and then yielded
    // no entry.
    jvx_fs_find_close(&dir);
    return;
  }
  while (dir.data.cFileName[0] != 0) {
    callback(&dir, depth, stop, user);
    if (*stop != 0)
      break;
    // A link to a folder carries both attributes, so the link test is what keeps the walk from
    // following links into a cycle.
    if (jvx_fs_find_is_dir(&dir) && !jvx_fs_find_is_link(&dir) &&
        !IsDotOrDotDot(dir.data.cFileName)) {
      SearchLevel(Join(folder, dir.data.cFileName), callback, user, depth + 1, stop);
      if (*stop != 0)
        break;
    }
    jvx_fs_find_next(&dir);
  }
  jvx_fs_find_close(&dir);
}

char16_t Fold(char16_t c) {
  // Folds a to z only; other letters, such as accented ones, must match exactly.
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Remembers the last '*' and lets it take one more character after each mismatch. With "a*c" on
// "abcc", the star first takes "b"; 'c' then matches too early with one character left, so the
// star takes "bc" and the last 'c' completes the match.
bool WildMatch(const char16_t* p, const char16_t* pe, const char16_t* s) {
  // Iterative '*' backtracking: linear in practice, never exponential.
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*s != 0) {
    if (p < pe && (*p == u'?' || Fold(*p) == Fold(*s))) {
      ++p;
      ++s;
    } else if (p < pe && *p == u'*') {
      star = p++;
      resume = s;
    } else if (star != nullptr) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  // The name is used up, so only stars, which may match nothing, can remain in the pattern.
  while (p < pe && *p == u'*')
    ++p;
  return p == pe;
}

// '*' and '?' without regard to case; several patterns may be given, separated by ';'.
bool MatchSpec(const char16_t* name, std::u16string_view patterns) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(u';', start);
    if (end == std::u16string_view::npos)
      end = patterns.size();
    size_t b = start;
    while (b < end && patterns[b] == u' ')
      ++b;
    const std::u16string_view one = patterns.substr(b, end - b);
    // "*.*" accepts a name without a dot as well, as on Windows. Leading spaces were dropped, so
    // "*.txt; *.log" gives two usable patterns, and an empty part matches nothing.
    if (one == u"*.*" || (!one.empty() && WildMatch(one.data(), one.data() + one.size(), name)))
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Returns 0 both when the folder cannot be opened and when it has no entry to report; in the
// second case the handle is open, so callers close it either way. A null or empty folder leaves
// dir untouched, which is why callers initialize it first.
int jvx_fs_find_first(JvxDir* dir, const char16_t* folder) {
  if (dir == nullptr || folder == nullptr || folder[0] == 0)
    return 0;
  dir->hFind = INVALID_HANDLE_VALUE;
  dir->data.cFileName[0] = 0;
  DIR* d = opendir(jvxwin::NativePath(jvxwin::View(folder)).c_str());
  if (d == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  dir->hFind = d;
  return ReadEntry(dir) ? 1 : 0;
}

int jvx_fs_find_next(JvxDir* dir) {
  if (dir == nullptr)
    return 0;
  if (dir->hFind == INVALID_HANDLE_VALUE || dir->hFind == nullptr) {
    dir->data.cFileName[0] = 0;
    return 0;
  }
  return ReadEntry(dir) ? 1 : 0;
}

void jvx_fs_find_close(JvxDir* dir) {
  if (dir == nullptr)
    return;
  if (dir->hFind != INVALID_HANDLE_VALUE && dir->hFind != nullptr)
    closedir(DirOf(dir->hFind));
  // Resetting the handle makes a second close do nothing and a later find_next return 0.
  dir->hFind = INVALID_HANDLE_VALUE;
  dir->data.cFileName[0] = 0;
}

int jvx_fs_find_is_dir(const JvxDir* dir) {
  return dir != nullptr && (dir->data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int jvx_fs_find_is_link(const JvxDir* dir) {
  return dir != nullptr && (dir->data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void jvx_fs_search(const char16_t* folder, JvxSearchCallback callback, void* user) {
  if (folder == nullptr || folder[0] == 0 || callback == nullptr)
    return;
  int stop = 0;
  SearchLevel(std::u16string(folder), callback, user, 0, &stop);
}

namespace Jvx {

void CSearchDir::Search(const char16_t* folder) {
  // Passes the object through the user pointer, and the static _Search turns it back into a call
  // of OnFound.
  jvx_fs_search(folder, &CSearchDir::_Search, this);
}

void CSearchDir::_Search(const JvxDir* dir, int depth, int* stop, void* user) {
  static_cast<CSearchDir*>(user)->OnFound(dir, depth, stop);
}

// Lists a folder with the pattern applied to entry names, not paths. An empty pattern accepts
// every name, and a folder that cannot be opened gives an empty list. caseSensitive is read only
// for FileMatchExact.
std::vector<FileListNode> JvxGetListDir(const CStringT<char16_t>& folder,
                                        const CStringT<char16_t>& pattern,
                                        FileMatchType type,
                                        bool recursive,
                                        bool caseSensitive) {
  std::vector<FileListNode> result;
  JvxDir dir{INVALID_HANDLE_VALUE, {}};
  if (jvx_fs_find_first(&dir, folder.c_str()) == 0) {
    jvx_fs_find_close(&dir);
    return result;
  }
  const std::u16string_view pat(pattern.c_str(), pattern.GetLength());
  std::optional<std::regex> re;
  for (; dir.data.cFileName[0] != 0; jvx_fs_find_next(&dir)) {
    const char16_t* name = dir.data.cFileName;
    if (IsDotOrDotDot(name))
      continue;
    bool match = true;
    if (!pat.empty()) {
      if (type == FileMatchNone) {
        match = true;
      } else if (type == FileMatchExact) {
        match = caseSensitive ? pat == jvxwin::View(name)
                              : CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name, -1,
                                               pattern.c_str(),
                                               static_cast<int>(pattern.GetLength())) == CSTR_EQUAL;
      } else if (type == FileMatchRegex) {
        // Compiled at the first entry that needs it, once per folder level. A malformed expression
        // throws, and the handle must be closed by hand before the exception goes on.
        if (!re) {
          try {
            re.emplace(jvxwin::Utf16ToUtf8(pat), std::regex::ECMAScript);
          } catch (...) {
            jvx_fs_find_close(&dir);
            throw;
          }
        }
        // Searches anywhere in the name, so "a" matches "bar" unless the expression is anchored.
        // It works on UTF-8 bytes: a '.' matches one byte, not a whole accented letter.
        match = std::regex_search(jvxwin::Utf16ToUtf8(jvxwin::View(name)), *re);
      } else {
        match = MatchSpec(name, pat);
      }
    }
    const bool isDir = jvx_fs_find_is_dir(&dir) != 0;
    const bool isLink = jvx_fs_find_is_link(&dir) != 0;
    CStringT<char16_t> path = JvxAppendPath(folder, CStringT<char16_t>(name));
    if (match)
      result.push_back(FileListNode{!isDir, isLink, path});
    // Does not depend on match, so a folder whose own name fails the pattern is still searched for
    // entries that fit.
    if (recursive && isDir && !isLink) {
      std::vector<FileListNode> sub;
      try {
        sub = JvxGetListDir(path, pattern, type, recursive, caseSensitive);
      } catch (...) {
        jvx_fs_find_close(&dir);
        throw;
      }
      // Appended after the folder's own node, so a listed folder comes before its contents.
      std::move(sub.begin(), sub.end(), std::back_inserter(result));
    }
  }
  jvx_fs_find_close(&dir);
  return result;
}

bool JvxIsDirectoryEmpty(const CStringT<char16_t>& folder) {
  JvxDir dir{INVALID_HANDLE_VALUE, {}};
  // The result can be ignored because a failed call leaves the name empty and the loop does not
  // run. A folder that cannot be opened therefore counts as empty too.
  jvx_fs_find_first(&dir, folder.c_str());
  bool empty = true;
  for (; dir.data.cFileName[0] != 0; jvx_fs_find_next(&dir)) {
    if (!IsDotOrDotDot(dir.data.cFileName)) {
      empty = false;
      break;
    }
  }
  jvx_fs_find_close(&dir);
  return empty;
}

}  // namespace Jvx
