/*
 * Helpers on path strings: joining and trimming, finding absolute and unused names, screening
 * paths, and computing one path relative to another. The trimming functions change their argument
 * in place, while the joining ones return new text. NormalizePath splits with FilePath::PathSplit
 * and rebuilds with JoinPathComponents; MakeRelativePath compares two paths normalised that way,
 * piece by piece. Unlike the purely textual helpers, the absolute-path, unique-name and screening
 * functions also consult the platform.
 */
#include "jvxkit/JvxPathString.h"

#include <windows.h>

#include <string>
#include <vector>

#include "jvxkit/JvxFilePath.h"
#include "jvxkit/JvxTextBuffer.h"
#include "path/PathInternal.h"

namespace Jvx {

namespace {

typedef CStringT<char16_t> W;
constexpr size_t npos = W::npos;
constexpr size_t kMaxSafePath = 4096;

bool IsSep(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool EndsWithSep(const W& s) {
  return !s.IsEmpty() && IsSep(s[s.GetLength() - 1]);
}

bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool Contains(const W& s, const char16_t* what) {
  return s.find(what) != npos;
}

// The lengths are compared first because a linguistic comparison can call texts of different
// length equal.
bool PiecesEqualIgnoreCase(const W& a, const W& b) {
  return a.GetLength() == b.GetLength() &&
         CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
             CSTR_EQUAL;
}

}  // namespace

// An empty folder gets no separator, so the name comes back alone and does not turn into a rooted
// path.
W JvxAppendPath(const W& folder, const W& name) {
  W out;
  out.reserve(folder.GetLength() + name.GetLength() + 2);
  out = folder;
  JvxMakePathSlash(out);
  out += name;
  return out;
}

void JvxMakePathSlash(W& path) {
  if (!path.IsEmpty() && !EndsWithSep(path)) {
    path += u'\\';
  }
}

// Removes one separator at most, and never from a single-character path, so the root "\" survives.
void JvxRemovePathSlash(W& path) {
  if (path.GetLength() >= 2 && EndsWithSep(path)) {
    path.resize(path.GetLength() - 1);
  }
}

// Cuts behind the last separator: "C:\a\b.txt" becomes "C:\a\". A path already ending in a
// separator, or having none, is left as it is, and the result is true in each case.
bool JvxRemoveFileSpec(W& path) {
  if (path.GetLength() < 2) {
    return true;
  }
  const size_t s = path.find_last_of(u"\\/");
  if (s != npos && s + 1 != path.GetLength()) {
    path.resize(s + 1);
  }
  return true;
}

bool JvxRemoveLastPath(W& path) {
  const size_t n = path.GetLength();
  if (n < 2) {
    return false;
  }
  // A trailing separator is stepped over, so "C:\a\b\" and "C:\a\b" both become "C:\a\". If no
  // earlier separator exists, the path stays unchanged and the result is false.
  const size_t start = IsSep(path[n - 1]) ? n - 2 : n - 1;
  const size_t s = path.find_last_of(u"\\/", start);
  if (s == npos) {
    return false;
  }
  path.resize(s + 1);
  return true;
}

W JvxGetLongPathForWindows(const W& path) {
  static const char16_t kPrefix[] = u"\\\\?\\";
  // A prefix already there is not added again, so repeated calls do no harm.
  if (path.compare(0, 4, kPrefix) == 0) {
    return path;
  }
  return W(kPrefix) + path;
}

bool JvxGetAbsolutePath(const W& path, W& out) {
  const W copy = path.GetLength() > MAX_PATH ? JvxGetLongPathForWindows(path) : path;
  std::u16string buffer(copy.GetLength() + MAX_PATH, u'\0');
  DWORD got =
      GetFullPathNameW(copy.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (got >= buffer.size()) {
    // The full path is longer than the first guess: ask again with the size it needs, rather
    // than report an empty path as success.
    buffer.assign(got, u'\0');
    got = GetFullPathNameW(copy.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (got >= buffer.size()) {
      return false;
    }
  }
  if (got == 0) {
    return false;
  }
  out = W(buffer.c_str());
  return true;
}

// Returns 0 if the path is empty or not taken, leaving out alone; otherwise the number used. With
// "a.txt" and "a (1).txt" present, it sets out to "a (2).txt" and returns 2. If all 100 candidates
// are taken the result is -1.
int JvxGetUniquePathNumber(const W& path, W& out) {
  if (path.IsEmpty() || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return 0;
  }
  const FilePath base(path);
  for (int n = 1; n <= 100; ++n) {
    const std::u16string suffix = u" (" + [](int v) {
      std::string d = std::to_string(v);
      return std::u16string(d.begin(), d.end());
    }(n) + u")";
    const FilePath candidate = base.InsertBeforeExtension(W(suffix));
    if (GetFileAttributesW(candidate.value().c_str()) == INVALID_FILE_ATTRIBUTES) {
      out = candidate.value();
      return n;
    }
  }
  return -1;
}

// Tells whether some piece is exactly "..", not whether the path lacks a root: "a\..\b" gives
// true, while "a..b" and "a\b" give false.
bool JvxIsRelativePath(const W& path, bool decode) {
  W copy(path);
  if (decode) {
    // Each of these escapes has one letter digit, so two spellings cover it.
    copy.Replace(u"%2e", u".");
    copy.Replace(u"%2E", u".");
    copy.Replace(u"%2f", u"/");
    copy.Replace(u"%2F", u"/");
    copy.Replace(u"%5c", u"\\");
    copy.Replace(u"%5C", u"\\");
  }
  for (const W& piece : copy.SplitString(W(u"/\\"), 1)) {
    if (piece == W(u"..")) {
      return true;
    }
  }
  return false;
}

bool JvxIsSafeFilePath(const W& path, bool decode) {
  if (path.IsEmpty() || path.GetLength() > kMaxSafePath) {
    return false;
  }
  W copy(path);
  if (decode) {
    char16_t* p = copy.GetBuffer();
    // Lower-casing the copy first lets one spelling of each escape suffice below. The caller's
    // path is not changed.
    jvx_wstr_lwr(p, p + copy.GetLength());
    copy.Replace(u"%2e", u".");
    copy.Replace(u"%2f", u"/");
    copy.Replace(u"%5c", u"\\");
    copy.Replace(u"%20", u" ");
  }
  // Built once; function-local statics are initialised thread-safely.
  static const std::vector<W> kForbidden = {W(u".."), W(u"//"), W(u"\\\\"), W(u"\\/"), W(u"/\\")};
  // Searched in the whole text, not per piece, so a name such as "a..b" is refused too, and so is
  // a path beginning with two separators.
  for (const W& bad : kForbidden) {
    if (Contains(copy, bad.c_str())) {
      return false;
    }
  }
  bool first = true;
  for (const W& piece : copy.SplitString(W(u"/\\"), 1)) {
    // Indexing the first and last character below needs a non-empty piece.
    if (piece.IsEmpty()) {
      continue;
    }
    const char16_t head = piece[0];
    const char16_t tail = piece[piece.GetLength() - 1];
    // A trailing dot is dropped by the file system, so "x.exe." would open "x.exe" behind an
    // extension check; a trailing or leading blank likewise.
    if (head == u' ' || tail == u' ' || tail == u'.') {
      return false;
    }
    // A colon is allowed only in the first non-empty piece, where a drive such as "C:" stands.
    if (piece.find_first_of(first ? u"*?\"<>|" : u"*?\"<>|:") != npos) {
      return false;
    }
    first = false;
  }
  if (copy.GetLength() >= 2 && IsAsciiLetter(copy[0]) && copy[1] == u':') {
    const char16_t root[] = {copy[0], u':', u'/', u'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
      return false;
    }
  }
  return true;
}

// A path ending in a separator has an empty last component; callers wanting the folder's name trim
// it first.
W LastPathComponent(const W& path) {
  const size_t s = path.find_last_of(u"\\/");
  return s == npos ? path : W(path.substr(s + 1));
}

W JoinPathComponents(const std::vector<W>& parts) {
  W out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].IsEmpty()) {
      continue;
    }
    out += parts[i];
    if (i + 1 != parts.size()) {
      out += u'\\';
    }
  }
  // When the last part is empty, the separator written after the part before it is left over:
  // {"a", ""} has produced "a\" by now.
  if (EndsWithSep(out)) {
    out.resize(out.GetLength() - 1);
  }
  return out;
}

// Works on the text alone: "a/./b/../c" becomes "a\c". Leading separators are lost, because
// PathSplit drops empty pieces.
W NormalizePath(const W& path) {
  std::vector<W> list;
  for (W& piece : FilePath::PathSplit(path)) {
    if (piece == W(u".")) {
      continue;
    }
    // A ".." with no name to cancel is kept, so "..\..\a" stays as it is.
    if (piece == W(u"..") && !list.empty() && list.back() != W(u"..")) {
      list.pop_back();
      continue;
    }
    list.push_back(std::move(piece));
  }
  return JoinPathComponents(list);
}

W JoinFolderAndName(const W& folder, const W& name) {
  if (folder.IsEmpty()) {
    return name;
  }
  if (name.IsEmpty()) {
    return folder;
  }
  W out(folder);
  if (!EndsWithSep(folder) && !IsSep(name[0])) {
    out += u'\\';
  }
  out += name;
  return out;
}

// Writes the way from one path to the other: from folder "C:\a\b" to file "C:\a\c\d.txt" gives
// "..\c\d.txt". Both paths must be relative or both absolute, and their first pieces must match;
// otherwise the result is false and out is untouched. Two equal paths give an empty text and true.
bool MakeRelativePath(const W& from, bool fromIsFolder, const W& to, bool toIsFolder, W& out) {
  if (from.IsEmpty() || to.IsEmpty()) {
    return false;
  }
  if ((PathIsRelativeW(from.c_str()) != FALSE) != (PathIsRelativeW(to.c_str()) != FALSE)) {
    return false;
  }
  const std::vector<W> f = FilePath::PathSplit(NormalizePath(from));
  const std::vector<W> t = FilePath::PathSplit(NormalizePath(to));
  if (f.empty() || t.empty()) {
    return false;
  }
  // Pieces before the last are folders by position; only the last one needs the caller's flag. A
  // file and a folder of the same name therefore do not match.
  auto isFolder = [](const std::vector<W>& list, size_t i, bool lastIsFolder) {
    return i + 1 != list.size() || lastIsFolder;
  };
  auto match = [&](size_t i) {
    return isFolder(f, i, fromIsFolder) == isFolder(t, i, toIsFolder) &&
           PiecesEqualIgnoreCase(f[i], t[i]);
  };
  if (!match(0)) {
    return false;  // different roots
  }
  size_t i = 0;
  while (i < f.size() && i < t.size() && match(i)) {
    ++i;
  }
  size_t up = 0;
  if (i < f.size()) {
    // One ".." for each unmatched folder; a file at the end of from is not a level to climb. At
    // least one piece is left here, so the subtraction cannot go below zero.
    up = f.size() - i - (fromIsFolder ? 0 : 1);
  }
  std::vector<W> parts(up, W(u".."));
  parts.insert(parts.end(), t.begin() + static_cast<std::ptrdiff_t>(i), t.end());
  W result = JoinPathComponents(parts);
  if (toIsFolder && !result.IsEmpty() && !EndsWithSep(result)) {
    result += u'\\';
  }
  out = result;
  return true;
}

}  // namespace Jvx

// Returns 1 only for an existing file that is not a folder, with no "*" and no ".." component in
// its path. Null and empty give 0.
int jvx_safe_path(const char16_t* path) {
  if (!path || !*path) {
    return 0;
  }
  size_t n = 0;
  auto isSep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  for (; path[n]; ++n) {
    const char16_t c = path[n];
    if (c == u'*') {
      return 0;
    }
    if (isSep(c)) {
      // Looks back from each separator for a ".." at the start of the path or behind another
      // separator. Names like "a.." pass, as the character before the dots is no separator.
      if (n == 2 && path[0] == u'.' && path[1] == u'.') {
        return 0;
      }
      if (n >= 3 && path[n - 1] == u'.' && path[n - 2] == u'.' && isSep(path[n - 3])) {
        return 0;
      }
    }
  }
  // The loop tests components only when it meets a separator, so a ".." at the very end needs this
  // check. For n == 2 the test stops before it would read path[-1].
  if (n >= 2 && path[n - 1] == u'.' && path[n - 2] == u'.' && (n == 2 || isSep(path[n - 3]))) {
    return 0;
  }
  const DWORD attrs = GetFileAttributesW(path);
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0 ? 1 : 0;
}
