#pragma once
// Jvx::FilePath: a Windows path held as UTF-16 text, with its parts worked out on the text alone
// ("\" and "/" separate, "D:" and "\\" belong to the root, the extension starts at the last dot
// of the last component). Nothing here touches the file system.

#include <string>
#include <vector>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"
#include "jvxkit/JvxStringPiece.h"

namespace Jvx {

class JVXCORE_API FilePath {
 public:
  typedef CStringT<char16_t> StringType;
  typedef char16_t CharType;

  static const CharType kSeparators[];
  static const CharType kCurrentDirectory[];
  static const CharType kParentDirectory[];
  static const CharType kExtensionSeparator;

  FilePath();
  FilePath(const FilePath& that);
  explicit FilePath(const StringType& path);
  explicit FilePath(const CStringT<char>& utf8);  // UTF-8; a failed conversion is the empty path
  ~FilePath();
  FilePath& operator=(const FilePath& that);

  static FilePath FromWStringHack(const std::u16string& s);
  std::u16string ToWStringHack() const;

  const StringType& value() const { return m_path; }
  CStringT<char> utf8Value() const;
  bool empty() const { return m_path.IsEmpty() != 0; }
  void clear() { m_path.clear(); }

  bool operator==(const FilePath& that) const;  // the drive letter's case does not count
  bool operator!=(const FilePath& that) const { return !(*this == that); }
  bool operator<(const FilePath& that) const { return m_path < that.m_path; }

  static int CompareIgnoreCase(const StringType& a, const StringType& b);
  static bool CompareEqualIgnoreCase(const StringType& a, const StringType& b) {
    return CompareIgnoreCase(a, b) == 0;
  }
  static bool CompareLessIgnoreCase(const StringType& a, const StringType& b) {
    return CompareIgnoreCase(a, b) < 0;
  }
  static bool IsSeparator(CharType c);

  FilePath DirName() const;
  FilePath BaseName() const;
  StringType Extension() const;
  FilePath RemoveExtension() const;
  FilePath InsertBeforeExtension(const StringType& suffix) const;
  FilePath InsertBeforeExtensionASCII(const StringPiece& suffix) const;
  FilePath ReplaceExtension(const StringType& extension) const;
  bool MatchesExtension(const StringType& extension) const;
  FilePath Append(const StringType& component) const;
  FilePath Append(const FilePath& component) const;
  FilePath AppendASCII(const StringPiece& component) const;
  bool AppendRelativePath(const FilePath& child, FilePath* path) const;
  bool IsParent(const FilePath& child) const;
  void GetComponents(std::vector<StringType>* components) const;
  bool IsAbsolute() const;
  bool ReferencesParent() const;
  FilePath StripTrailingSeparators() const;
  FilePath NormalizeWindowsPathSeparators() const;

  template <typename S>
  static std::vector<S> PathSplit(const S& path);

 private:
  void StripTrailingSeparatorsInternal();

  StringType m_path;
};

extern template JVXCORE_API std::vector<CStringT<char16_t>> FilePath::PathSplit(
    const CStringT<char16_t>& path);

}  // namespace Jvx
