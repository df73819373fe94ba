/*
 * Takes paths apart and puts them together as plain text, without asking the file system whether
 * anything exists. Most operations work on a copy: trailing separators are stripped first, then
 * the text is cut at the drive letter, the last separator or the last dot. DirName and BaseName
 * are the base of the rest: GetComponents repeats them until the root is reached, and
 * AppendRelativePath, IsParent and ReferencesParent compare the resulting lists. Both slash and
 * backslash count as separators, while a separator added by Append is a backslash.
 */
#include "jvxkit/JvxFilePath.h"

#include <windows.h>

#include <algorithm>

#include "jvxkit/JvxStringConvert.h"

namespace Jvx {

const FilePath::CharType FilePath::kSeparators[] = u"\\/";
const FilePath::CharType FilePath::kCurrentDirectory[] = u".";
const FilePath::CharType FilePath::kParentDirectory[] = u"..";
const FilePath::CharType FilePath::kExtensionSeparator = u'.';

namespace {

typedef FilePath::StringType StringType;
// Unsigned wrap-around on npos is relied on below: for a path without a drive letter d + 1 is 0, d
// + 2 is 1 and d + 3 is 2, so one formula serves paths with and without a drive.
constexpr size_t npos = StringType::npos;

bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// 1 (the colon's position) for a text that starts with a drive letter, npos otherwise.
size_t DriveLetterPos(const StringType& s) {
  return s.GetLength() >= 2 && s[1] == u':' && IsAsciiLetter(s[0]) ? 1 : npos;
}

size_t LastSeparator(const StringType& s) {
  return s.find_last_of(FilePath::kSeparators);
}

// npos for "." and "..", else the last dot anywhere in the text.
size_t ExtensionPos(const StringType& s) {
  if (s == StringType(u".") || s == StringType(u"..")) {
    return npos;
  }
  return s.rfind(FilePath::kExtensionSeparator);
}

bool IsEmptyOrSpecialDir(const StringType& base) {
  return base.IsEmpty() || base == StringType(u".") || base == StringType(u"..");
}

bool OnlySeparators(const StringType& s) {
  return !s.IsEmpty() && s.find_first_not_of(FilePath::kSeparators) == npos;
}

StringType CutAtNul(const StringType& s) {
  const size_t nul = s.find(u'\0');
  return nul == npos ? s : StringType(s, nul);
}

}  // namespace

FilePath::FilePath() = default;
FilePath::FilePath(const FilePath& that) = default;
FilePath::FilePath(const StringType& path) : m_path(path) {}
FilePath::~FilePath() = default;
FilePath& FilePath::operator=(const FilePath& that) = default;

FilePath::FilePath(const CStringT<char>& utf8) {
  const size_t n = utf8.GetLength();
  if (n == 0) {
    return;
  }
  StringType buffer;
  // As many units as there are bytes are enough: a UTF-8 sequence never needs more UTF-16 units
  // than it has bytes (three bytes give one unit, four give two).
  char16_t* p = buffer.GetBuffer(n);
  const size_t got = jvx_str_convert(CP_UTF8, p, n, utf8.data(), n);
  buffer.SetLength(got);
  m_path = CutAtNul(buffer);
}

FilePath FilePath::FromWStringHack(const std::u16string& s) {
  return FilePath(StringType(s));
}

std::u16string FilePath::ToWStringHack() const {
  return m_path.GetCData();
}

CStringT<char> FilePath::utf8Value() const {
  const CStringT<char> utf8 = CWideToUtf8(m_path);
  const size_t nul = utf8.find('\0');
  return nul == CStringT<char>::npos ? utf8 : CStringT<char>(utf8, nul);
}

// Only the drive letter is compared without regard to case: "c:\a" equals "C:\a" but not "C:\A".
// Slash and backslash count as different here.
bool FilePath::operator==(const FilePath& that) const {
  const size_t d1 = DriveLetterPos(m_path);
  const size_t d2 = DriveLetterPos(that.m_path);
  if (d1 == npos || d2 == npos) {
    return m_path == that.m_path;
  }
  const StringType drive1(m_path, 2), drive2(that.m_path, 2);
  return drive1.CompareNoCase(drive2) == 0 && m_path.substr(2) == that.m_path.substr(2);
}

int FilePath::CompareIgnoreCase(const StringType& a, const StringType& b) {
  const size_t n = std::min(a.GetLength(), b.GetLength());
  for (size_t i = 0; i < n; ++i) {
    // One unit at a time through the platform's single-unit upper-casing.
    const auto ua = static_cast<uint16_t>(
        reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t{a[i]}))));
    const auto ub = static_cast<uint16_t>(
        reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t{b[i]}))));
    if (ua != ub) {
      return ua < ub ? -1 : 1;
    }
  }
  // With the common part equal, the shorter text sorts first: "ab" comes before "ABC".
  if (a.GetLength() == b.GetLength()) {
    return 0;
  }
  return a.GetLength() < b.GetLength() ? -1 : 1;
}

bool FilePath::IsSeparator(CharType c) {
  return c == u'\\' || c == u'/';
}

void FilePath::StripTrailingSeparatorsInternal() {
  // A single root separator ("\", "D:\") stays, a leading pair ("\\", "D:\\") stays a pair.
  const size_t start = DriveLetterPos(m_path) + 2;  // npos + 2 wraps to 1
  size_t last = npos;
  for (size_t pos = m_path.GetLength(); pos > start && IsSeparator(m_path[pos - 1]); --pos) {
    // Position start + 1 is the second separator of a possible leading pair. A pair alone is kept,
    // but once a third separator has been removed (last is start + 2) the second goes as well, so
    // "\\\" ends as "\". A name in front, as in "a\", also lets it go.
    if (pos != start + 1 || last == start + 2 || !IsSeparator(m_path[start - 1])) {
      m_path.resize(pos - 1);
      last = pos;
    }
  }
}

FilePath FilePath::StripTrailingSeparators() const {
  FilePath copy(*this);
  copy.StripTrailingSeparatorsInternal();
  return copy;
}

// Cuts at the last separator but keeps the root: "D:\a\b" gives "D:\a", "D:\a" gives "D:\",
// "\\srv" gives "\\", "D:a" gives "D:" and a lone "a" gives ".". A root gives itself, the fixed
// point at which GetComponents stops.
FilePath FilePath::DirName() const {
  FilePath copy(*this);
  copy.StripTrailingSeparatorsInternal();
  StringType& t = copy.m_path;
  const size_t d = DriveLetterPos(t);
  const size_t s = LastSeparator(t);
  if (s == npos) {
    t.resize(d + 1);
  } else if (s == d + 1) {
    t.resize(d + 2);
  } else if (s == d + 2 && IsSeparator(t[d + 1])) {
    t.resize(d + 3);
  } else if (s != 0) {
    t.resize(s);
  }
  // Removes what a doubled separator leaves at the cut: "a\\b" has only been shortened to "a\" so
  // far.
  copy.StripTrailingSeparatorsInternal();
  if (t.IsEmpty()) {
    t = kCurrentDirectory;
  }
  return copy;
}

FilePath FilePath::BaseName() const {
  FilePath copy(*this);
  copy.StripTrailingSeparatorsInternal();
  StringType& t = copy.m_path;
  const size_t d = DriveLetterPos(t);
  if (d != npos) {
    t.erase(0, d + 1);
  }
  const size_t s = LastSeparator(t);
  // A separator still in last place belongs to a root, since others were stripped above. It stays,
  // so the base name of "D:\" is "\" and not empty.
  if (s != npos && s != t.GetLength() - 1) {
    t.erase(0, s + 1);
  }
  return copy;
}

// Starts at the last dot of the base name and includes it: "x.tar.gz" gives ".gz", "x." gives "."
// and ".cfg" gives all of itself.
StringType FilePath::Extension() const {
  const StringType base = BaseName().m_path;
  const size_t dot = ExtensionPos(base);
  return dot == npos ? StringType() : StringType(base.substr(dot));
}

FilePath FilePath::RemoveExtension() const {
  // The check on the base name has to come first, because the search below covers the whole path:
  // "a.b\c" has no extension, yet would be cut to "a".
  if (Extension().IsEmpty()) {
    return *this;
  }
  const size_t dot = ExtensionPos(m_path);
  return dot == npos ? *this : FilePath(StringType(m_path, dot));
}

FilePath FilePath::InsertBeforeExtension(const StringType& suffix) const {
  if (suffix.IsEmpty()) {
    return *this;
  }
  // No name to extend: an empty base, "." or ".." gives an empty path, which callers can test for.
  if (IsEmptyOrSpecialDir(BaseName().m_path)) {
    return FilePath();
  }
  StringType out = RemoveExtension().m_path;
  out += suffix;
  out += Extension();
  return FilePath(out);
}

FilePath FilePath::InsertBeforeExtensionASCII(const StringPiece& suffix) const {
  StringType wide;
  if (!suffix.empty()) {
    _cstring_set(wide, 0, suffix.data(), suffix.size());
  }
  return InsertBeforeExtension(CutAtNul(wide));
}

FilePath FilePath::ReplaceExtension(const StringType& extension) const {
  if (IsEmptyOrSpecialDir(BaseName().m_path)) {
    return FilePath();
  }
  FilePath without = RemoveExtension();
  // A lone "." counts as no extension, so the old one is just removed.
  if (extension.IsEmpty() || extension == StringType(kCurrentDirectory)) {
    return without;
  }
  if (extension[0] != kExtensionSeparator) {
    without.m_path += kExtensionSeparator;
  }
  without.m_path += extension;
  return without;
}

// The dot is part of the comparison: ".TXT" can match "a.txt", while "txt" already fails on the
// length.
bool FilePath::MatchesExtension(const StringType& extension) const {
  const StringType own = Extension();
  return own.GetLength() == extension.GetLength() && CompareEqualIgnoreCase(extension, own);
}

FilePath FilePath::Append(const StringType& component) const {
  if (m_path == StringType(kCurrentDirectory)) {
    return FilePath(component);
  }
  FilePath copy(*this);
  copy.StripTrailingSeparatorsInternal();
  StringType& t = copy.m_path;
  // A bare drive gets no separator, because "D:" plus "a" must stay relative to the drive's
  // current folder as "D:a"; "D:\a" would be another place. An empty component adds none either.
  if (!component.IsEmpty() && !t.IsEmpty() && !IsSeparator(t[t.GetLength() - 1]) &&
      t.GetLength() != DriveLetterPos(t) + 1) {
    t += kSeparators[0];
  }
  t += component;
  return copy;
}

FilePath FilePath::Append(const FilePath& component) const {
  return Append(component.m_path);
}

FilePath FilePath::AppendASCII(const StringPiece& component) const {
  StringType wide;
  if (!component.empty()) {
    _cstring_set(wide, 0, component.data(), component.size());
  }
  return Append(CutAtNul(wide));
}

// Lists the parts from root to leaf: "D:\a\b" gives "D:", "\", "a", "b", and "a\b" gives "a", "b".
// The root separator is a component of its own, so "D:\a" and "D:a" yield different lists.
void FilePath::GetComponents(std::vector<StringType>* components) const {
  if (!components) {
    return;
  }
  components->clear();
  if (m_path.IsEmpty()) {
    return;
  }
  std::vector<StringType> list;
  FilePath current(*this);
  for (FilePath parent = current.DirName(); current != parent; parent = current.DirName()) {
    StringType base = current.BaseName().m_path;
    // A path made of surplus separators, such as "\\\", differs from its parent "\" and enters the
    // loop; without this test the root would be listed twice.
    if (!OnlySeparators(base)) {
      list.push_back(std::move(base));
    }
    current = parent;
  }
  StringType base = current.BaseName().m_path;
  if (!base.IsEmpty() && base != StringType(kCurrentDirectory)) {
    list.push_back(std::move(base));
  }
  const FilePath dir = current.DirName();
  if (DriveLetterPos(dir.m_path) != npos) {
    list.push_back(StringType(dir.m_path, 2));
  }
  // Collected from leaf to root, hence the reversal.
  components->assign(list.rbegin(), list.rend());
}

// Succeeds only if child lies strictly below this path; equal paths fail on the size test. The
// leftover parts are appended to what *path already holds: this "C:\a", child "c:\a\b\d" and *path
// "X" give "X\b\d". On failure *path is untouched.
bool FilePath::AppendRelativePath(const FilePath& child, FilePath* path) const {
  std::vector<StringType> parent, kid;
  GetComponents(&parent);
  child.GetComponents(&kid);
  if (parent.empty() || parent.size() >= kid.size()) {
    return false;
  }
  size_t i = 0;
  if (DriveLetterPos(parent[0]) != npos && DriveLetterPos(kid[0]) != npos) {
    if (parent[0].CompareNoCase(kid[0]) != 0) {
      return false;
    }
    i = 1;
  }
  for (; i < parent.size(); ++i) {
    if (parent[i] != kid[i]) {
      return false;
    }
  }
  if (path) {
    for (; i < kid.size(); ++i) {
      *path = path->Append(kid[i]);
    }
  }
  return true;
}

bool FilePath::IsParent(const FilePath& child) const {
  return AppendRelativePath(child, nullptr);
}

// "D:\a" and "\\srv" are absolute. "D:a" and "\a" are not, as they still depend on a current
// folder or drive.
bool FilePath::IsAbsolute() const {
  const size_t d = DriveLetterPos(m_path);
  if (d != npos) {
    return m_path.GetLength() > d + 1 && IsSeparator(m_path[d + 1]);
  }
  return m_path.GetLength() >= 2 && IsSeparator(m_path[0]) && IsSeparator(m_path[1]);
}

bool FilePath::ReferencesParent() const {
  std::vector<StringType> parts;
  GetComponents(&parts);
  return std::any_of(parts.begin(), parts.end(),
                     [](const StringType& c) { return c == StringType(kParentDirectory); });
}

FilePath FilePath::NormalizeWindowsPathSeparators() const {
  FilePath copy(*this);
  copy.m_path.Replace(u'/', u'\\');
  return copy;
}

template <typename S>
std::vector<S> FilePath::PathSplit(const S& path) {
  std::vector<S> pieces = path.SplitString(S(kSeparators), 1);
  // Dropping empty pieces also drops leading separators, so "\a" and "a" split alike.
  pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const S& p) { return p.IsEmpty(); }),
               pieces.end());
  return pieces;
}

// The template is defined in this source file, so callers elsewhere can link only to the types
// instantiated here.
template JVXCORE_API std::vector<CStringT<char16_t>> FilePath::PathSplit(
    const CStringT<char16_t>& path);

}  // namespace Jvx
