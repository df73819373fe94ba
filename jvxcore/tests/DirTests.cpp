// Folder enumeration, the recursive walk and filtered listings on a temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <jvxtest/TempDir.h>
#include <win/utf.h>

#include "jvxkit/JvxDir.h"

namespace {

namespace fs = std::filesystem;

// Builds a small tree in a temporary folder for the tests below. The constructor body may use
// m_dir, though it is declared last, because members are constructed before the body runs.
class DirTest : public ::testing::Test {
 protected:
  DirTest() {
    // a.txt, B.TXT, s\d.txt
    std::ofstream(Native("a.txt")) << "a";
    std::ofstream(Native("B.TXT")) << "b";
    // The folder has to exist before s/d.txt is written, since an ofstream creates a file but no
    // missing folders.
    fs::create_directory(Native("s"));
    std::ofstream(Native("s/d.txt")) << "d";
  }
  std::u16string Root() const { return jvxwin::Utf8ToUtf16(m_dir.str()); }
  // Joins with a backslash because the listings report their paths that way. Native joins with a
  // slash for the calls that touch the disk directly.
  std::u16string Path(const std::string& rel) const {
    return Root() + u'\\' + jvxwin::Utf8ToUtf16(rel);
  }
  std::string Native(const std::string& rel) const { return m_dir.str() + "/" + rel; }

  // Flattens the returned nodes to their paths and keeps the order the library gave, which the
  // pre-order check in ListingFilters relies on.
  std::vector<std::u16string> List(const char16_t* pattern,
                                   Jvx::FileMatchType type,
                                   bool recursive,
                                   bool caseSensitive) const {
    std::vector<std::u16string> paths;
    for (const auto& n : Jvx::JvxGetListDir(Jvx::CStringW(Root().c_str()), Jvx::CStringW(pattern),
                                            type, recursive, caseSensitive))
      paths.emplace_back(n.filePath.c_str());
    return paths;
  }

  jvxtest::TempDir m_dir{"jvxdir"};
};

// Takes a copy so that callers can pass temporaries. The file system sets the order of entries in
// a folder, so comparisons sort both sides first.
std::vector<std::u16string> Sorted(std::vector<std::u16string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::set<std::u16string> Names(const std::u16string& folder) {
  std::set<std::u16string> names;
  JvxDir dir{INVALID_HANDLE_VALUE, {}};
  for (int ok = jvx_fs_find_first(&dir, folder.c_str()); ok; ok = jvx_fs_find_next(&dir))
    names.insert(dir.data.cFileName);
  // Once the loop ends, whether the entries ran out or the first find failed, the record's name
  // has to be empty.
  EXPECT_EQ(0, dir.data.cFileName[0]);
  jvx_fs_find_close(&dir);
  jvx_fs_find_close(&dir);  // twice is fine
  EXPECT_EQ(INVALID_HANDLE_VALUE, dir.hFind);
  return names;
}

TEST_F(DirTest, FindContextSeesEveryEntryWhateverTheTrailingSeparator) {
  const std::set<std::u16string> expected{u".", u"..", u"a.txt", u"B.TXT", u"s"};
  EXPECT_EQ(expected, Names(Root()));
  EXPECT_EQ(expected, Names(Root() + u"\\"));
  EXPECT_EQ(expected, Names(Root() + u"/"));

  JvxDir dir{INVALID_HANDLE_VALUE, {}};
  dir.data.cFileName[0] = u'x';
  // An empty folder name is refused before the record is touched, so the 'x' stays. A missing
  // folder also returns 0, but it clears the name, as the check further down shows.
  EXPECT_EQ(0, jvx_fs_find_first(&dir, u""));
  EXPECT_EQ(u'x', dir.data.cFileName[0]);  // untouched
  EXPECT_EQ(0, jvx_fs_find_first(nullptr, Root().c_str()));
  EXPECT_EQ(0, jvx_fs_find_first(&dir, Path("missing").c_str()));
  EXPECT_EQ(0, dir.data.cFileName[0]);
  EXPECT_EQ(INVALID_HANDLE_VALUE, dir.hFind);
  EXPECT_EQ(0, jvx_fs_find_next(nullptr));
}

TEST_F(DirTest, ListingFilters) {
  using Jvx::FileMatchType;
  // With case folded, a.TXT finds a.txt. The next two checks set the flag: b.txt then misses
  // B.TXT, and only the exact spelling matches.
  EXPECT_EQ(std::vector<std::u16string>{Path("a.txt")},
            List(u"a.TXT", Jvx::FileMatchExact, false, false));
  EXPECT_TRUE(List(u"b.txt", Jvx::FileMatchExact, false, true).empty());
  EXPECT_EQ(std::vector<std::u16string>{Path("B.TXT")},
            List(u"B.TXT", Jvx::FileMatchExact, false, true));

  // The folder s does not match *.txt and is left out, yet the walk still enters it and finds
  // s\d.txt.
  EXPECT_EQ(Sorted({Path("a.txt"), Path("B.TXT"), Path("s\\d.txt")}),
            Sorted(List(u"*.txt", Jvx::FileMatchWildcard, true, false)));
  // The unnamed type value 7 is handled as a wildcard, and B.TXT matches ?.txt although the
  // case-sensitive flag is set.
  EXPECT_EQ(Sorted({Path("a.txt"), Path("B.TXT")}),
            Sorted(List(u"?.txt", static_cast<FileMatchType>(7), false, true)));
  // A semicolon separates alternatives: a* takes a.txt and s takes the folder. Without recursion
  // d.txt is not reached.
  EXPECT_EQ(Sorted({Path("a.txt"), Path("s")}),
            Sorted(List(u"a*;s", Jvx::FileMatchWildcard, false, false)));

  // The anchor shows that the expression is applied to the entry's name and not to its full path,
  // which starts with the temporary folder.
  for (bool cs : {false, true})
    EXPECT_EQ(std::vector<std::u16string>{Path("a.txt")},
              List(u"^a", Jvx::FileMatchRegex, true, cs));
  // A match anywhere in the name is enough: "a." in a.txt and "d." in d.txt, with no need to cover
  // the whole name.
  EXPECT_EQ(Sorted({Path("a.txt"), Path("s\\d.txt")}),
            Sorted(List(u"[ad]\\.", Jvx::FileMatchRegex, true, true)));
  // A malformed expression is not turned into an empty list; the exception reaches the caller.
  EXPECT_THROW(List(u"(", Jvx::FileMatchRegex, false, true), std::regex_error);

  // No filter, or an empty pattern: everything, folders included; a sub-folder comes before its
  // contents.
  const auto all = List(u"", Jvx::FileMatchExact, true, true);
  EXPECT_EQ(Sorted({Path("a.txt"), Path("B.TXT"), Path("s"), Path("s\\d.txt")}), Sorted(all));
  const auto s = std::find(all.begin(), all.end(), Path("s"));
  EXPECT_LT(s, std::find(all.begin(), all.end(), Path("s\\d.txt")));
  // With FileMatchNone the pattern is ignored: no entry is called x, yet the whole tree comes
  // back.
  EXPECT_EQ(Sorted(all), Sorted(List(u"x", Jvx::FileMatchNone, true, true)));

  const auto nodes = Jvx::JvxGetListDir(Jvx::CStringW(Root().c_str()), Jvx::CStringW(u"s"),
                                        Jvx::FileMatchExact, false, true);
  ASSERT_EQ(1u, nodes.size());
  EXPECT_FALSE(nodes[0].isFile);
  EXPECT_FALSE(nodes[0].isLink);

  EXPECT_TRUE(Jvx::JvxGetListDir(Jvx::CStringW(Path("none").c_str()), Jvx::CStringW(),
                                 Jvx::FileMatchNone, true, true)
                  .empty());
}

TEST_F(DirTest, LinkLoopsAreListedButNotEntered) {
  // The link points back at the root, so a walk that entered it would go round in circles.
  fs::create_directory_symlink(m_dir.path(), Native("s/up"));
  const auto nodes = Jvx::JvxGetListDir(Jvx::CStringW(Root().c_str()), Jvx::CStringW(),
                                        Jvx::FileMatchNone, true, true);
  ASSERT_EQ(5u, nodes.size());
  const auto up = std::find_if(nodes.begin(), nodes.end(), [&](const Jvx::FileListNode& n) {
    return Path("s\\up") == n.filePath.c_str();
  });
  ASSERT_NE(up, nodes.end());
  EXPECT_TRUE(up->isLink);
  EXPECT_FALSE(up->isFile);

  struct Count {
    int entries = 0;
    int maxDepth = 0;
  } count;
  // The callback carries no captures, so the counters travel through the user pointer.
  jvx_fs_search(
      Root().c_str(),
      [](const JvxDir*, int depth, int*, void* user) {
        auto* c = static_cast<Count*>(user);
        ++c->entries;
        c->maxDepth = std::max(c->maxDepth, depth);
      },
      &count);
  // . .. a.txt B.TXT s, then . .. d.txt up inside s; the link is not walked.
  EXPECT_EQ(9, count.entries);
  EXPECT_EQ(1, count.maxDepth);
}

struct SearchRecorder : Jvx::CSearchDir {
  std::vector<std::pair<int, std::u16string>> seen;
  bool stopInSub = false;
  // Runs once per entry found. The name is copied into a string, so the list does not depend on
  // the record after the call returns.
  void OnFound(const JvxDir* dir, int depth, int* stop) override {
    seen.emplace_back(depth, dir->data.cFileName);
    if (stopInSub && depth == 1)
      *stop = 1;
  }
};

TEST_F(DirTest, SearchIsPreOrderStopsAtOnceAndKeepsTheCurrentFolder) {
  const fs::path cwd = fs::current_path();
  SearchRecorder all;
  all.Search((Root() + u"\\").c_str());
  EXPECT_EQ(fs::current_path(), cwd);
  // Five entries in the root (. .. a.txt B.TXT s) and three in s (. .. d.txt).
  ASSERT_EQ(8u, all.seen.size());
  const auto sAt =
      std::find(all.seen.begin(), all.seen.end(), std::make_pair(0, std::u16string(u"s")));
  ASSERT_NE(sAt, all.seen.end());
  // Right after the folder's own entry come its contents.
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(1, (sAt + i)->first);

  SearchRecorder stopping;
  stopping.stopInSub = true;
  stopping.Search(Root().c_str());
  EXPECT_EQ(fs::current_path(), cwd);
  // Stopping inside s must end the outer level too. Otherwise a second entry of depth 1, or later
  // root entries of depth 0, would follow the one that set the flag.
  ASSERT_FALSE(stopping.seen.empty());
  EXPECT_EQ(1, stopping.seen.back().first);
  EXPECT_EQ(1, std::count_if(stopping.seen.begin(), stopping.seen.end(),
                             [](const auto& e) { return e.first == 1; }));

  SearchRecorder none;
  none.Search(Path("missing").c_str());
  EXPECT_TRUE(none.seen.empty());
}

TEST_F(DirTest, DirectoryEmpty) {
  fs::create_directory(Native("e"));
  EXPECT_TRUE(Jvx::JvxIsDirectoryEmpty(Jvx::CStringW(Path("e").c_str())));
  std::ofstream(Native("e/.hidden")) << "";
  EXPECT_FALSE(Jvx::JvxIsDirectoryEmpty(Jvx::CStringW(Path("e").c_str())));
  // A missing path and a plain file both count as empty, so a true result does not prove that the
  // folder exists.
  EXPECT_TRUE(Jvx::JvxIsDirectoryEmpty(Jvx::CStringW(Path("missing").c_str())));
  EXPECT_TRUE(Jvx::JvxIsDirectoryEmpty(Jvx::CStringW(Path("a.txt").c_str())));
  EXPECT_FALSE(Jvx::JvxIsDirectoryEmpty(Jvx::CStringW(Root().c_str())));
}

}  // namespace
