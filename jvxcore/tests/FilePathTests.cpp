/*
 * Exercises a path type that treats UTF-16 text by string rules, with no file touched. Tables pair
 * an input with its expected text, and P builds the path while Ascii makes both sides comparable
 * and readable in a failure. Drive letters, the two separator characters and a leading double
 * separator get their own rules, and the tables concentrate on those edges. Operations that yield
 * a path return a new one, and an empty path signals that the request made no sense.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StringTestUtil.h"
#include "jvxkit/JvxFilePath.h"

using Jvx::FilePath;
typedef FilePath::StringType PathText;
using jvxtest::Ascii;

namespace {

FilePath P(const char16_t* s) {
  return FilePath(PathText(s));
}

struct Case {
  const char16_t* in;
  const char16_t* out;
};

// Takes a pointer to a const member function, so one loop serves several path-to-path methods. The
// input is added to the message because the expected text alone does not identify the row.
void ExpectAll(const char* what, const std::vector<Case>& cases, FilePath (FilePath::*fn)() const) {
  for (const auto& c : cases) {
    EXPECT_EQ(Ascii((P(c.in).*fn)().value()), Ascii(PathText(c.out)))
        << what << "(" << Ascii(PathText(c.in)) << ")";
  }
}

// The brackets keep component borders visible, so an empty or wrongly joined component shows up in
// the compared text.
std::string Components(const char16_t* path) {
  std::vector<PathText> parts;
  P(path).GetComponents(&parts);
  std::string out;
  for (const auto& p : parts) {
    out += "[" + Ascii(p) + "]";
  }
  return out;
}

}  // namespace

// Trailing separators go first, so "a\b\\" gives "a". A root gives itself, which means a loop
// climbing upward must stop when the result no longer changes. A bare name gives ".", while "D:a"
// gives "D:" with no separator added, since that would change a drive-relative path into an
// absolute one.
TEST(FilePath, DirName) {
  ExpectAll("DirName",
            {{u"D:\\a\\b", u"D:\\a"},
             {u"D:\\a", u"D:\\"},
             {u"D:\\", u"D:\\"},
             {u"D:a", u"D:"},
             {u"D:", u"D:"},
             {u"a", u"."},
             {u"", u"."},
             {u"/a/", u"/"},
             {u"a\\b\\\\", u"a"},
             {u"\\\\srv\\share", u"\\\\srv"},
             {u"\\\\srv", u"\\\\"},
             {u"\\\\", u"\\\\"},
             {u"\\\\\\x", u"\\\\"}},
            &FilePath::DirName);
}

TEST(FilePath, BaseNameAndStripping) {
  ExpectAll("BaseName",
            {{u"D:\\a\\b.txt", u"b.txt"},
             {u"a\\b\\", u"b"},
             {u"D:\\", u"\\"},
             {u"D:", u""},
             {u"\\\\", u"\\\\"},
             {u"/", u"/"}},
            &FilePath::BaseName);
  // Exactly two separators behind a drive are kept, while three on their own shrink to one.
  ExpectAll("StripTrailingSeparators",
            {{u"a\\\\", u"a"}, {u"\\", u"\\"}, {u"D:\\\\", u"D:\\\\"}, {u"\\\\\\", u"\\"}},
            &FilePath::StripTrailingSeparators);
}

// The last dot of the last component decides. "." and ".." are folder references without an
// extension, and a trailing separator is ignored, so "a.b\" still has ".b".
TEST(FilePath, Extensions) {
  const struct {
    const char16_t* in;
    const char16_t* ext;
    const char16_t* removed;
  } cases[] = {
      {u"a.tar.gz", u".gz", u"a.tar"},
      {u"a.", u".", u"a"},
      {u".profile", u".profile", u""},
      {u"dir.d\\file", u"", u"dir.d\\file"},
      {u".", u"", u"."},
      {u"..", u"", u".."},
      {u"D:\\x\\.profile", u".profile", u"D:\\x\\"},
      {u"a.b\\", u".b", u"a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ascii(P(c.in).Extension()), Ascii(PathText(c.ext))) << Ascii(PathText(c.in));
    EXPECT_EQ(Ascii(P(c.in).RemoveExtension().value()), Ascii(PathText(c.removed)))
        << Ascii(PathText(c.in));
  }
  const PathText suffix(u" (1)");
  EXPECT_EQ(Ascii(P(u"D:\\d\\file.txt").InsertBeforeExtension(suffix).value()),
            "D:\\d\\file (1).txt");
  EXPECT_EQ(Ascii(P(u"D:\\d\\folder").InsertBeforeExtension(suffix).value()), "D:\\d\\folder (1)");
  EXPECT_EQ(Ascii(P(u"archive.tar.gz").InsertBeforeExtension(suffix).value()),
            "archive.tar (1).gz");
  // There is no file name to extend in "..", so the result is an empty path.
  EXPECT_TRUE(P(u"..").InsertBeforeExtension(suffix).empty());
  EXPECT_EQ(Ascii(P(u"x.txt").InsertBeforeExtension(PathText()).value()), "x.txt");
  EXPECT_EQ(Ascii(P(u"x.txt").InsertBeforeExtensionASCII(" (2)").value()), "x (2).txt");

  // The dot is supplied when the new extension lacks it. An empty extension or a lone dot removes
  // the old one.
  EXPECT_EQ(Ascii(P(u"a.txt").ReplaceExtension(PathText(u"log")).value()), "a.log");
  EXPECT_EQ(Ascii(P(u"a.txt").ReplaceExtension(PathText(u".log")).value()), "a.log");
  EXPECT_EQ(Ascii(P(u"a.txt").ReplaceExtension(PathText()).value()), "a");
  EXPECT_EQ(Ascii(P(u"a.txt").ReplaceExtension(PathText(u".")).value()), "a");
  EXPECT_TRUE(P(u"D:").ReplaceExtension(PathText(u"x")).empty());

  // Case is ignored but the leading dot is required. An empty extension matches a name that has
  // none.
  EXPECT_TRUE(P(u"a.TXT").MatchesExtension(PathText(u".txt")));
  EXPECT_FALSE(P(u"a.txt").MatchesExtension(PathText(u"txt")));
  EXPECT_TRUE(P(u"a").MatchesExtension(PathText()));
}

// A "." base disappears, and a bare drive gets no separator, so "D:" plus "a" stays relative to
// that drive. The base loses its surplus separators but the component is taken as it is, so "a"
// plus "\b" ends up with two.
TEST(FilePath, Append) {
  const struct {
    const char16_t* base;
    const char16_t* comp;
    const char16_t* out;
  } cases[] = {
      {u".", u"a", u"a"},        {u"D:", u"a", u"D:a"},     {u"D:\\", u"a", u"D:\\a"},
      {u"a\\\\", u"b", u"a\\b"}, {u"a", u"", u"a"},         {u"", u"b", u"b"},
      {u"\\\\", u"x", u"\\\\x"}, {u"a", u"\\b", u"a\\\\b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ascii(P(c.base).Append(PathText(c.comp)).value()), Ascii(PathText(c.out)))
        << Ascii(PathText(c.base)) << " + " << Ascii(PathText(c.comp));
  }
  // Text behind the NUL is not appended.
  EXPECT_EQ(Ascii(P(u"a").AppendASCII("b\0c").value()), "a\\b");
  EXPECT_EQ(Ascii(P(u"a").Append(P(u"c")).value()), "a\\c");
}

// The drive and the root separator are components of their own, so "D:\a\b" has four. A leading
// double separator forms a single component.
TEST(FilePath, ComponentsAndRelations) {
  EXPECT_EQ(Components(u"D:\\a\\b"), "[D:][\\][a][b]");
  EXPECT_EQ(Components(u"\\\\srv\\share"), "[\\\\][srv][share]");
  EXPECT_EQ(Components(u"a/b/"), "[a][b]");
  EXPECT_EQ(Components(u"/"), "[/]");
  EXPECT_EQ(Components(u""), "");
  EXPECT_EQ(Components(u"d:\\x"), "[d:][\\][x]");
  // A null list must be accepted without a crash.
  P(u"a").GetComponents(nullptr);

  // The remainder is appended to what out already holds, so "x" becomes "x\b\e". The drive letters
  // match despite their case.
  FilePath out = P(u"x");
  EXPECT_TRUE(P(u"D:\\a").AppendRelativePath(P(u"d:\\a\\b\\e"), &out));
  EXPECT_EQ(Ascii(out.value()), "x\\b\\e");
  // A path is not its own parent, and beyond the drive letter case matters.
  EXPECT_FALSE(P(u"D:\\a").IsParent(P(u"D:\\a")));
  EXPECT_FALSE(P(u"D:\\a").IsParent(P(u"D:\\A\\b")));
  EXPECT_FALSE(P(u"D:\\a").IsParent(P(u"E:\\a\\b")));
  EXPECT_TRUE(P(u"\\\\srv").IsParent(P(u"\\\\srv\\share")));

  EXPECT_TRUE(P(u"a\\..\\b").ReferencesParent());
  EXPECT_TRUE(P(u"..\\a").ReferencesParent());
  EXPECT_TRUE(P(u"a\\..").ReferencesParent());
  // Two dots count only as a whole component; "..b" is an ordinary name.
  EXPECT_FALSE(P(u"a\\..b\\e").ReferencesParent());
}

// Absolute means a drive followed by a separator, or two leading separators. "\x" still depends on
// the current drive and "D:x" on that drive's current folder.
TEST(FilePath, AbsoluteEqualityAndCase) {
  for (const char16_t* abs : {u"D:\\x", u"\\\\srv", u"//x", u"D:/"}) {
    EXPECT_TRUE(P(abs).IsAbsolute()) << Ascii(PathText(abs));
  }
  for (const char16_t* rel : {u"D:x", u"D:", u"\\x", u"x", u""}) {
    EXPECT_FALSE(P(rel).IsAbsolute()) << Ascii(PathText(rel));
  }
  EXPECT_TRUE(P(u"D:\\a") == P(u"d:\\a"));
  EXPECT_FALSE(P(u"D:\\a") == P(u"D:\\A"));
  EXPECT_FALSE(P(u"D:\\a") == P(u"D:/a"));
  EXPECT_TRUE(P(u"a") == P(u"a"));
  EXPECT_FALSE(P(u"A") == P(u"a"));
  EXPECT_FALSE(FilePath(PathText(u"a\0b", 3)) ==
               FilePath(PathText(u"a\0c", 3)));  // inner NULs count

  EXPECT_EQ(FilePath::CompareIgnoreCase(PathText(u"abc"), PathText(u"ABD")), -1);
  EXPECT_EQ(FilePath::CompareIgnoreCase(PathText(u"a"), PathText(u"A")), 0);
  EXPECT_EQ(FilePath::CompareIgnoreCase(PathText(u"ab"), PathText(u"a")), 1);
  EXPECT_EQ(FilePath::CompareIgnoreCase(PathText(u"\u00e9"), PathText(u"\u00c9")), 0);
  EXPECT_TRUE(FilePath::CompareLessIgnoreCase(PathText(u"a"), PathText(u"B")));
  // A lookup in a terminated list of separators could match the terminator itself, which this
  // rules out.
  EXPECT_FALSE(FilePath::IsSeparator(u'\0'));
}

TEST(FilePath, SplittingSeparatorsAndNarrowText) {
  // Unlike GetComponents, this drops the leading separators too and yields names alone, so a bare
  // root gives an empty list.
  const auto pieces = FilePath::PathSplit(PathText(u"\\\\srv//share\\"));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(Ascii(pieces[0]), "srv");
  EXPECT_EQ(Ascii(pieces[1]), "share");
  EXPECT_TRUE(FilePath::PathSplit(PathText(u"\\")).empty());
  EXPECT_EQ(Ascii(P(u"a/b\\e/").NormalizeWindowsPathSeparators().value()), "a\\b\\e\\");

  const FilePath umlaut(Jvx::CStringA("\xc3\x84"));
  // The narrow constructor reads UTF-8: the two bytes C3 84 become the single unit U+00C4, and
  // utf8Value turns it back.
  EXPECT_EQ(umlaut.value(), PathText(u"\u00c4"));
  EXPECT_EQ(umlaut.utf8Value(), Jvx::CStringA("\xc3\x84"));
  // Narrow text ends at its first NUL even with a length of 5, whereas the UTF-16 constructor
  // keeps what follows.
  EXPECT_EQ(FilePath(Jvx::CStringA("ab\0cd", 5)).value(), PathText(u"ab"));
  EXPECT_EQ(FilePath::FromWStringHack(u"x\\y").ToWStringHack(), u"x\\y");
  FilePath f = P(u"q");
  f.clear();
  EXPECT_TRUE(f.empty());
}
