#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jvxkit/JvxFilePath.h"

using Jvx::FilePath;
typedef FilePath::StringType S;

namespace {

std::string N(const S& s) {
  std::string out;
  for (char16_t c : s.GetCData()) {
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

FilePath P(const char16_t* s) {
  return FilePath(S(s));
}

struct Case {
  const char16_t* in;
  const char16_t* out;
};

void ExpectAll(const char* what, const std::vector<Case>& cases, FilePath (FilePath::*fn)() const) {
  for (const auto& c : cases) {
    EXPECT_EQ(N((P(c.in).*fn)().value()), N(S(c.out))) << what << "(" << N(S(c.in)) << ")";
  }
}

std::string Components(const char16_t* path) {
  std::vector<S> parts;
  P(path).GetComponents(&parts);
  std::string out;
  for (const auto& p : parts) {
    out += "[" + N(p) + "]";
  }
  return out;
}

}  // namespace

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
  ExpectAll("StripTrailingSeparators",
            {{u"a\\\\", u"a"}, {u"\\", u"\\"}, {u"D:\\\\", u"D:\\\\"}, {u"\\\\\\", u"\\"}},
            &FilePath::StripTrailingSeparators);
}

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
    EXPECT_EQ(N(P(c.in).Extension()), N(S(c.ext))) << N(S(c.in));
    EXPECT_EQ(N(P(c.in).RemoveExtension().value()), N(S(c.removed))) << N(S(c.in));
  }
  const S suffix(u" (1)");
  EXPECT_EQ(N(P(u"D:\\d\\file.txt").InsertBeforeExtension(suffix).value()), "D:\\d\\file (1).txt");
  EXPECT_EQ(N(P(u"D:\\d\\folder").InsertBeforeExtension(suffix).value()), "D:\\d\\folder (1)");
  EXPECT_EQ(N(P(u"archive.tar.gz").InsertBeforeExtension(suffix).value()), "archive.tar (1).gz");
  EXPECT_TRUE(P(u"..").InsertBeforeExtension(suffix).empty());
  EXPECT_EQ(N(P(u"x.txt").InsertBeforeExtension(S()).value()), "x.txt");
  EXPECT_EQ(N(P(u"x.txt").InsertBeforeExtensionASCII(" (2)").value()), "x (2).txt");

  EXPECT_EQ(N(P(u"a.txt").ReplaceExtension(S(u"log")).value()), "a.log");
  EXPECT_EQ(N(P(u"a.txt").ReplaceExtension(S(u".log")).value()), "a.log");
  EXPECT_EQ(N(P(u"a.txt").ReplaceExtension(S()).value()), "a");
  EXPECT_EQ(N(P(u"a.txt").ReplaceExtension(S(u".")).value()), "a");
  EXPECT_TRUE(P(u"D:").ReplaceExtension(S(u"x")).empty());

  EXPECT_TRUE(P(u"a.TXT").MatchesExtension(S(u".txt")));
  EXPECT_FALSE(P(u"a.txt").MatchesExtension(S(u"txt")));
  EXPECT_TRUE(P(u"a").MatchesExtension(S()));
}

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
    EXPECT_EQ(N(P(c.base).Append(S(c.comp)).value()), N(S(c.out)))
        << N(S(c.base)) << " + " << N(S(c.comp));
  }
  EXPECT_EQ(N(P(u"a").AppendASCII("b\0c").value()), "a\\b");
  EXPECT_EQ(N(P(u"a").Append(P(u"c")).value()), "a\\c");
}

TEST(FilePath, ComponentsAndRelations) {
  EXPECT_EQ(Components(u"D:\\a\\b"), "[D:][\\][a][b]");
  EXPECT_EQ(Components(u"\\\\srv\\share"), "[\\\\][srv][share]");
  EXPECT_EQ(Components(u"a/b/"), "[a][b]");
  EXPECT_EQ(Components(u"/"), "[/]");
  EXPECT_EQ(Components(u""), "");
  EXPECT_EQ(Components(u"d:\\x"), "[d:][\\][x]");
  P(u"a").GetComponents(nullptr);

  FilePath out = P(u"x");
  EXPECT_TRUE(P(u"D:\\a").AppendRelativePath(P(u"d:\\a\\b\\e"), &out));
  EXPECT_EQ(N(out.value()), "x\\b\\e");
  EXPECT_FALSE(P(u"D:\\a").IsParent(P(u"D:\\a")));
  EXPECT_FALSE(P(u"D:\\a").IsParent(P(u"D:\\A\\b")));
  EXPECT_FALSE(P(u"D:\\a").IsParent(P(u"E:\\a\\b")));
  EXPECT_TRUE(P(u"\\\\srv").IsParent(P(u"\\\\srv\\share")));

  EXPECT_TRUE(P(u"a\\..\\b").ReferencesParent());
  EXPECT_TRUE(P(u"..\\a").ReferencesParent());
  EXPECT_TRUE(P(u"a\\..").ReferencesParent());
  EXPECT_FALSE(P(u"a\\..b\\e").ReferencesParent());
}

TEST(FilePath, AbsoluteEqualityAndCase) {
  for (const char16_t* abs : {u"D:\\x", u"\\\\srv", u"//x", u"D:/"}) {
    EXPECT_TRUE(P(abs).IsAbsolute()) << N(S(abs));
  }
  for (const char16_t* rel : {u"D:x", u"D:", u"\\x", u"x", u""}) {
    EXPECT_FALSE(P(rel).IsAbsolute()) << N(S(rel));
  }
  EXPECT_TRUE(P(u"D:\\a") == P(u"d:\\a"));
  EXPECT_FALSE(P(u"D:\\a") == P(u"D:\\A"));
  EXPECT_FALSE(P(u"D:\\a") == P(u"D:/a"));
  EXPECT_TRUE(P(u"a") == P(u"a"));
  EXPECT_FALSE(P(u"A") == P(u"a"));
  EXPECT_FALSE(FilePath(S(u"a\0b", 3)) == FilePath(S(u"a\0c", 3)));  // inner NULs count

  EXPECT_EQ(FilePath::CompareIgnoreCase(S(u"abc"), S(u"ABD")), -1);
  EXPECT_EQ(FilePath::CompareIgnoreCase(S(u"a"), S(u"A")), 0);
  EXPECT_EQ(FilePath::CompareIgnoreCase(S(u"ab"), S(u"a")), 1);
  EXPECT_EQ(FilePath::CompareIgnoreCase(S(u"\u00e9"), S(u"\u00c9")), 0);
  EXPECT_TRUE(FilePath::CompareLessIgnoreCase(S(u"a"), S(u"B")));
  EXPECT_FALSE(FilePath::IsSeparator(u'\0'));
}

TEST(FilePath, SplittingSeparatorsAndNarrowText) {
  const auto pieces = FilePath::PathSplit(S(u"\\\\srv//share\\"));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(N(pieces[0]), "srv");
  EXPECT_EQ(N(pieces[1]), "share");
  EXPECT_TRUE(FilePath::PathSplit(S(u"\\")).empty());
  EXPECT_EQ(N(P(u"a/b\\e/").NormalizeWindowsPathSeparators().value()), "a\\b\\e\\");

  const FilePath umlaut(Jvx::CStringA("\xc3\x84"));
  EXPECT_EQ(umlaut.value(), S(u"\u00c4"));
  EXPECT_EQ(umlaut.utf8Value(), Jvx::CStringA("\xc3\x84"));
  EXPECT_EQ(FilePath(Jvx::CStringA("ab\0cd", 5)).value(), S(u"ab"));
  EXPECT_EQ(FilePath::FromWStringHack(u"x\\y").ToWStringHack(), u"x\\y");
  FilePath f = P(u"q");
  f.clear();
  EXPECT_TRUE(f.empty());
}
