// Copy, move, delete, walk, link resolution and folder creation on temporary folders.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <jvxtest/Files.h>
#include <jvxtest/TempDir.h>
#include <win/utf.h>

#include "jvxkit/JvxFileSystemOP.h"

namespace {

namespace fs = std::filesystem;
using Jvx::CStringW;
using jvxtest::ReadFileBytes;
using jvxtest::WriteFileBytes;

// Every test gets a fresh fixture, so it starts with its own temporary folder. The code under test
// receives paths from W, while setup and checks go through P and std::filesystem, so a fault in
// the tested path handling cannot hide itself in the checks.
class FileSystemOPTest : public ::testing::Test {
 protected:
  // The product's form of a path: '\' between the parts below the root.
  CStringW W(const std::string& rel) const {
    // The root stays exactly as the temporary folder reports it and only the relative part is
    // rewritten: "a/f.txt" becomes the root followed by "\a\f.txt". The tested functions therefore
    // have to cope with both separators in one path.
    std::u16string text = jvxwin::Utf8ToUtf16(m_dir.str());
    // An empty rel gives the root itself, without a separator at its end.
    if (!rel.empty()) {
      text += u'\\';
      for (char16_t c : jvxwin::Utf8ToUtf16(rel)) {
        text += c == u'/' ? u'\\' : c;
      }
    }
    return CStringW(text.c_str());
  }
  fs::path P(const std::string& rel) const { return m_dir.path() / rel; }
  // Parent folders are made on demand, so a test can name a nested file without creating its
  // folders. A file already at the path gets the new bytes; the copy test relies on that to turn
  // "new" into "old".
  void File(const std::string& rel, const std::string& bytes) {
    fs::create_directories(P(rel).parent_path());
    WriteFileBytes(P(rel), bytes);
  }

  jvxtest::TempDir m_dir{"jvxfsop"};
};

TEST_F(FileSystemOPTest, ObjectReportsWhatThePathIs) {
  File("f.txt", "x");
  fs::create_directory(P("d"));
  fs::create_directory_symlink(P("d"), P("ld"));
  // The target is never created, so this link exists while what it names does not.
  fs::create_symlink(P("gone"), P("dangling"));
  struct Case {
    const char* rel;
    bool exists, dir, link;
  } cases[] = {{"f.txt", true, false, false},
               {"d", true, true, false},
               {"ld", true, true, true},
               {"dangling", true, false, true},
               {"missing", false, false, false}};
  // The table fixes how links are judged. Existence is that of the link itself, so "dangling"
  // exists, but IsDir looks through the link, so "ld" is a folder and a link at once. The object
  // and the free functions must agree on each row.
  for (const Case& c : cases) {
    Jvx::JvxFileSystemOP op(W(c.rel));
    EXPECT_EQ(op.IsFileExist(), c.exists) << c.rel;
    EXPECT_EQ(static_cast<bool>(op), c.exists) << c.rel;
    EXPECT_EQ(op.IsDir(), c.dir) << c.rel;
    EXPECT_EQ(op.IsSymlnk(), c.link) << c.rel;
    EXPECT_EQ(Jvx::JvxIsDirectory(W(c.rel)), c.dir) << c.rel;
    EXPECT_EQ(Jvx::JvxIsSymlnk(W(c.rel)), c.link) << c.rel;
  }
  // An object without a path answers like a missing file, with attributes of 0.
  Jvx::JvxFileSystemOP empty;
  EXPECT_FALSE(empty.IsFileExist());
  EXPECT_EQ(empty.GetFileAttrs(), 0u);
}

TEST_F(FileSystemOPTest, CopyFileIntoFolder) {
  File("a/f.txt", "new");
  // The second argument names a folder, not the new file. Both b and b/c are missing here and get
  // created, and the file lands in b/c under its own name.
  ASSERT_EQ(Jvx::JvxCopyFile(W("a/f.txt"), W("b/c"), false), Jvx::FileOPSuccess);
  EXPECT_EQ(ReadFileBytes(P("b/c/f.txt")), "new");
  EXPECT_EQ(ReadFileBytes(P("a/f.txt")), "new");

  File("b/c/f.txt", "old");
  // With the last argument false an existing file is kept and the call reports a partial failure;
  // the same call with true replaces it.
  EXPECT_EQ(Jvx::JvxCopyFile(W("a/f.txt"), W("b/c"), false), Jvx::FileOPSomeFailed);
  EXPECT_EQ(ReadFileBytes(P("b/c/f.txt")), "old");
  EXPECT_EQ(Jvx::JvxCopyFile(W("a/f.txt"), W("b/c"), true), Jvx::FileOPSuccess);
  EXPECT_EQ(ReadFileBytes(P("b/c/f.txt")), "new");
  // Nothing but the copies is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(P("b/c")), fs::directory_iterator()), 1);
}

TEST_F(FileSystemOPTest, CopyFolderCopiesItsContents) {
  File("a/x.txt", "x");
  File("a/s/y.txt", "y");
  fs::create_directory(P("a/empty"));
  ASSERT_EQ(Jvx::JvxCopyFile(W("a"), W("b"), false), Jvx::FileOPSuccess);
  EXPECT_EQ(ReadFileBytes(P("b/x.txt")), "x");
  EXPECT_EQ(ReadFileBytes(P("b/s/y.txt")), "y");
  EXPECT_TRUE(fs::is_directory(P("b/empty")));
  // The contents of a go straight into b, so a/x.txt becomes b/x.txt and not b/a/x.txt.
  EXPECT_FALSE(fs::exists(P("b/a")));
  EXPECT_TRUE(fs::exists(P("a/s/y.txt")));
}

TEST_F(FileSystemOPTest, CopyRefusals) {
  EXPECT_EQ(Jvx::JvxCopyFile(W("missing"), W("b"), false), Jvx::FileOPSourceMissing);
  // A missing source must be noticed before the destination is made, otherwise a failed copy would
  // leave an empty folder behind.
  EXPECT_FALSE(fs::exists(P("b")));
  File("a/f.txt", "x");
  File("plain", "p");
  // No folder can be made below a regular file, so the destination fails before any file is
  // touched. Move has to keep its source in that case.
  EXPECT_EQ(Jvx::JvxCopyFile(W("a/f.txt"), W("plain/below"), false), Jvx::FileOPDestinationFailed);
  EXPECT_EQ(Jvx::JvxMoveFile(W("a/f.txt"), W("plain/below")), Jvx::FileOPDestinationFailed);
  EXPECT_TRUE(fs::exists(P("a/f.txt")));
}

TEST_F(FileSystemOPTest, LinksAreNeverCopiedOrFollowed) {
  File("outside/secret.txt", "s");
  File("a/x.txt", "x");
  fs::create_directory_symlink(P("outside"), P("a/link"));
  // A skipped link does not count as a failure for a copy. The move of a folder differs: there a
  // link left behind makes the result FileOPSomeFailed.
  ASSERT_EQ(Jvx::JvxCopyFile(W("a"), W("b"), false), Jvx::FileOPSuccess);
  EXPECT_EQ(ReadFileBytes(P("b/x.txt")), "x");
  // symlink_status looks at the entry itself. Without it, a copied link whose target cannot be
  // found would pass as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("b/link"))));
  // A source that is itself a link: the destination is made, nothing lands in it.
  EXPECT_EQ(Jvx::JvxCopyFile(W("a/link"), W("c"), false), Jvx::FileOPSuccess);
  EXPECT_TRUE(fs::is_empty(P("c")));
}

TEST_F(FileSystemOPTest, MoveNeverReplaces) {
  File("a/f.txt", "moving");
  File("b/f.txt", "staying");
  // Move has no overwrite argument: a file of the same name in the destination blocks it, and both
  // files keep their bytes.
  EXPECT_EQ(Jvx::JvxMoveFile(W("a/f.txt"), W("b")), Jvx::FileOPSomeFailed);
  EXPECT_EQ(ReadFileBytes(P("a/f.txt")), "moving");
  EXPECT_EQ(ReadFileBytes(P("b/f.txt")), "staying");
  EXPECT_EQ(Jvx::JvxMoveFile(W("a/f.txt"), W("c")), Jvx::FileOPSuccess);
  EXPECT_FALSE(fs::exists(P("a/f.txt")));
  EXPECT_EQ(ReadFileBytes(P("c/f.txt")), "moving");
}

TEST_F(FileSystemOPTest, MoveFolderLeavesLinksBehind) {
  File("a/x.txt", "x");
  File("a/s/y.txt", "y");
  File("target/t.txt", "t");
  fs::create_symlink(P("target/t.txt"), P("a/s/link"));
  // The link stays in a/s, so neither a/s nor a becomes empty and neither can be removed. The
  // files around it still move, which is why the result is a partial failure and not a refusal.
  EXPECT_EQ(Jvx::JvxMoveFile(W("a"), W("b")), Jvx::FileOPSomeFailed);
  EXPECT_EQ(ReadFileBytes(P("b/x.txt")), "x");
  EXPECT_EQ(ReadFileBytes(P("b/s/y.txt")), "y");
  EXPECT_FALSE(fs::exists(P("a/x.txt")));
  EXPECT_TRUE(fs::is_symlink(P("a/s/link")));
  EXPECT_TRUE(fs::is_directory(P("a/s")));
  // The link's target must not be moved in the link's place.
  EXPECT_EQ(ReadFileBytes(P("target/t.txt")), "t");

  File("m/one", "1");
  fs::create_directory(P("m/sub"));
  // Without a link in the tree the emptied source folders go as well, and the empty folder sub is
  // recreated at the destination.
  EXPECT_EQ(Jvx::JvxMoveFile(W("m"), W("n")), Jvx::FileOPSuccess);
  EXPECT_FALSE(fs::exists(P("m")));
  EXPECT_TRUE(fs::is_directory(P("n/sub")));
}

TEST_F(FileSystemOPTest, DeleteTrees) {
  // Deleting something that is not there counts as success.
  EXPECT_EQ(Jvx::JvxDeleteFileOrFolder(W("missing")), Jvx::FileOPSuccess);

  File("t/a.txt", "a");
  File("t/s/ro.txt", "r");
  File("t/s/b.txt", "b");
  // On POSIX, removing a file depends on the rights of its folder, not on those of the file. A
  // file without a write bit is therefore kept only because the delete function itself respects
  // the mode.
  fs::permissions(P("t/s/ro.txt"), fs::perms::owner_read | fs::perms::group_read);
  // One file that is refused does not end the deletion: a.txt and b.txt still go, while ro.txt
  // keeps t/s and t alive.
  EXPECT_EQ(Jvx::JvxDeleteFileOrFolder(W("t")), Jvx::FileOPSomeFailed);
  EXPECT_FALSE(fs::exists(P("t/a.txt")));
  EXPECT_FALSE(fs::exists(P("t/s/b.txt")));
  EXPECT_TRUE(fs::exists(P("t/s/ro.txt")));
  fs::permissions(P("t/s/ro.txt"), fs::perms::owner_all);
  // Once the write bit is back, a second call finishes what the first one left.
  EXPECT_EQ(Jvx::JvxDeleteFileOrFolder(W("t")), Jvx::FileOPSuccess);
  EXPECT_FALSE(fs::exists(P("t")));
}

TEST_F(FileSystemOPTest, DeletingALinkLeavesItsTarget) {
  File("target/keep.txt", "k");
  fs::create_directory_symlink(P("target"), P("dirlink"));
  fs::create_symlink(P("target/keep.txt"), P("filelink"));
  File("tree/inner.txt", "i");
  fs::create_directory_symlink(P("target"), P("tree/link"));
  // A link to a folder must be removed as a link. Entering it would delete keep.txt, which three
  // links lead to here: two directly and one from inside the tree.
  EXPECT_EQ(Jvx::JvxDeleteFileOrFolder(W("dirlink")), Jvx::FileOPSuccess);
  EXPECT_EQ(Jvx::JvxDeleteFileOrFolder(W("filelink")), Jvx::FileOPSuccess);
  EXPECT_EQ(Jvx::JvxDeleteFileOrFolder(W("tree")), Jvx::FileOPSuccess);
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("dirlink"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("filelink"))));
  EXPECT_FALSE(fs::exists(P("tree")));
  EXPECT_EQ(ReadFileBytes(P("target/keep.txt")), "k");
}

// One entry for each callback: the path relative to the walked root, and whether the call came
// before the folder's contents.
typedef std::vector<std::pair<std::string, bool>> Visits;

// Runs Traverse and records each visit until stopAt is reached. An empty stopAt never matches,
// because the root is recorded as "." and anything else has a name, so "" means a full walk.
Visits Walk(const CStringW& root, bool followLinks, bool recursive, const std::string& stopAt) {
  Visits visits;
  const std::string base = jvxwin::Utf16ToUtf8(root.GetCData());
  Jvx::JvxFileSystemOP op(root);
  op.Traverse(
      followLinks,
      [&](Jvx::JvxFileSystemOP& item, bool before) {
        std::string rel = jvxwin::NativePath(item.GetFilePath().GetCData());
        // Only the length of base matters, so it may use other separators than the native path.
        // One more character is dropped for the separator: root plus "/s/g.txt" gives "s/g.txt".
        rel = rel.size() > base.size() ? rel.substr(base.size() + 1) : ".";
        visits.emplace_back(rel, before);
        // Returning true ends the walk. The visit is recorded first, so the stopping entry is the
        // last one in the list.
        return rel == stopAt;
      },
      recursive);
  return visits;
}

TEST_F(FileSystemOPTest, TraverseOrderAndStops) {
  File("r/f.txt", "f");
  File("r/s/g.txt", "g");
  const Visits all = Walk(W("r"), false, true, "");
  // Folders are visited twice and files once: two visits each for r and s, plus one each for f.txt
  // and g.txt, make six.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all.front(), (std::pair<std::string, bool>{".", true}));
  EXPECT_EQ(all.back(), (std::pair<std::string, bool>{".", false}));
  // The folder's before-visit comes before its contents and its after-visit after them.
  size_t sBefore = 0, sAfter = 0, g = 0;
  // Entries of a folder come in no fixed order, so the test compares positions instead of one
  // exact list.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == std::pair<std::string, bool>{"s", true})
      sBefore = i;
    if (all[i] == std::pair<std::string, bool>{"s", false})
      sAfter = i;
    if (all[i].first == "s/g.txt")
      g = i;
  }
  EXPECT_LT(sBefore, g);
  EXPECT_LT(g, sAfter);

  // Without recursion the subfolder s is not reported at all. A file's single visit carries false
  // as its flag.
  EXPECT_EQ(Walk(W("r"), false, false, ""), (Visits{{".", true}, {"f.txt", false}, {".", false}}));
  // A stop leaves out the after-visits that are still due, here that of the root and in the next
  // case those of s and r.
  EXPECT_EQ(Walk(W("r"), false, true, "."), (Visits{{".", true}}));
  const Visits stopped = Walk(W("r"), false, true, "s/g.txt");
  EXPECT_EQ(stopped.back(), (std::pair<std::string, bool>{"s/g.txt", false}));

  Jvx::JvxFileSystemOP op(W("r"));
  // An empty callback and a missing root both make Traverse return false instead of calling
  // anything.
  EXPECT_FALSE(op.Traverse(false, Jvx::JvxFileSystemOP::TraverseCallback(), true));
  Jvx::JvxFileSystemOP missing(W("missing"));
  EXPECT_FALSE(missing.Traverse(
      false, [](Jvx::JvxFileSystemOP&, bool) { return false; }, true));
}

TEST_F(FileSystemOPTest, TraverseThroughALinkLoopEnds) {
  File("r/f.txt", "f");
  File("outside/o.txt", "o");
  fs::create_directory_symlink(P("r"), P("r/back"));
  fs::create_directory_symlink(P("outside"), P("r/out"));
  // Matches on the path alone, so a before-visit and an after-visit count the same.
  auto has = [](const Visits& v, const std::string& rel) {
    for (const auto& visit : v) {
      if (visit.first == rel) {
        return true;
      }
    }
    return false;
  };
  const Visits noFollow = Walk(W("r"), false, true, "");
  EXPECT_EQ(noFollow.size(), 5u);  // r before, f.txt, back, out (neither entered), r after
  EXPECT_FALSE(has(noFollow, "out/o.txt"));
  // The link back leads to r, which is already being walked, so it is reported but not entered;
  // otherwise the walk would go round for ever. The link out is entered: r before, f.txt, back,
  // out before, out/o.txt, out after and r after make seven.
  const Visits follow = Walk(W("r"), true, true, "");
  EXPECT_TRUE(has(follow, "out/o.txt"));
  EXPECT_TRUE(has(follow, "back"));
  EXPECT_FALSE(has(follow, "back/f.txt"));
  EXPECT_EQ(follow.size(), 7u);  // and out before and after
}

TEST_F(FileSystemOPTest, LinkTargets) {
  File("plain.txt", "p");
  // Starts with a value other than the one expected first, so a call that never writes the result
  // is noticed.
  Jvx::EFileTargeResult result = Jvx::FileTargetNoSource;
  // A path that is no link comes back unchanged and counts as an existing target.
  EXPECT_EQ(Jvx::JvxGetFinalPathFromLink(W("plain.txt"), &result), W("plain.txt"));
  EXPECT_EQ(result, Jvx::FileTargetExists);
  Jvx::JvxFileSystemOP plain(W("plain.txt"));
  EXPECT_EQ(plain.GetTargetFilePath(false, &result), W("plain.txt"));
  EXPECT_EQ(result, Jvx::FileTargetExists);

  EXPECT_TRUE(Jvx::JvxGetFinalPathFromLink(W("missing"), &result).IsEmpty());
  EXPECT_EQ(result, Jvx::FileTargetNoSource);

  // A relative link resolves against its own folder.
  fs::create_directory(P("sub"));
  fs::create_symlink("../plain.txt", P("sub/rel"));
  const CStringW resolved = Jvx::JvxGetFinalPathFromLink(W("sub/rel"), &result);
  EXPECT_EQ(result, Jvx::FileTargetExists);
  // fs::path compares by text, so this also requires that "sub/.." has been folded away and not
  // merely appended.
  EXPECT_EQ(fs::path(jvxwin::NativePath(resolved.GetCData())), P("plain.txt"));

  File("victim.txt", "v");
  fs::create_symlink(P("victim.txt"), P("dangling"));
  // The target disappears after the link is made. Its path is still returned, and only the result
  // code tells that nothing is there.
  fs::remove(P("victim.txt"));
  const CStringW gone = Jvx::JvxGetFinalPathFromLink(W("dangling"), &result);
  EXPECT_EQ(result, Jvx::FileTargetMissing);
  EXPECT_EQ(fs::path(jvxwin::NativePath(gone.GetCData())), P("victim.txt"));
}

TEST_F(FileSystemOPTest, LinkChainsStopAfterTwentyHops) {
  File("end.txt", "e");
  // l0 -> l1 -> ... -> l(n-1) -> end.txt
  auto chain = [&](const std::string& tag, int n) {
    // Built from the far end, so each link's target exists when the link is made. With n = 21 the
    // last link is a20, and a0 is 21 hops from end.txt.
    for (int i = n - 1; i >= 0; --i) {
      const fs::path to = i + 1 == n ? P("end.txt") : P(tag + std::to_string(i + 1));
      fs::create_symlink(to, P(tag + std::to_string(i)));
    }
  };
  chain("a", 21);
  chain("b", 25);
  Jvx::EFileTargeResult result = Jvx::FileTargetNoSource;
  // The limit is twenty hops. From a0 it takes 21, so the result is FileTargetTooDeep although the
  // path returned has already reached end.txt; from a1 it takes exactly 20 and succeeds.
  CStringW out = Jvx::JvxGetFinalPathFromLink(W("a0"), &result);
  EXPECT_EQ(result, Jvx::FileTargetTooDeep);
  EXPECT_EQ(fs::path(jvxwin::NativePath(out.GetCData())), P("end.txt"));
  out = Jvx::JvxGetFinalPathFromLink(W("a1"), &result);
  EXPECT_EQ(result, Jvx::FileTargetExists);
  EXPECT_EQ(fs::path(jvxwin::NativePath(out.GetCData())), P("end.txt"));
  out = Jvx::JvxGetFinalPathFromLink(W("b0"), &result);
  EXPECT_EQ(result, Jvx::FileTargetTooDeep);
  // The walk gives up after hop 21 and returns where it stands: b0 plus 21 hops is b21, four links
  // short of the end.
  EXPECT_EQ(fs::path(jvxwin::NativePath(out.GetCData())), P("b21"));

  fs::create_symlink(P("loop2"), P("loop1"));
  fs::create_symlink(P("loop1"), P("loop2"));
  // A loop has no end to find, so the hop limit is what makes this call return.
  Jvx::JvxGetFinalPathFromLink(W("loop1"), &result);
  EXPECT_EQ(result, Jvx::FileTargetTooDeep);
}

TEST_F(FileSystemOPTest, TimesAndSizes) {
  File("f.txt", "12345");
  File("g.txt", "1");
  const struct utimbuf when = {1000000000, 1000000000};  // 2001-09-09 01:46:40 UTC
  ASSERT_EQ(::utime(P("f.txt").c_str(), &when), 0);
  // Times are in microseconds since the Unix epoch: 1000000000 seconds times 1000000.
  EXPECT_EQ(Jvx::JvxGetFileUpdatetime(W("f.txt"), false), 1000000000000000LL);
  fs::create_symlink(P("f.txt"), P("l1"));
  fs::create_symlink(P("l1"), P("l2"));
  EXPECT_EQ(Jvx::JvxGetFileUpdatetime(W("l2"), true), 1000000000000000LL);
  Jvx::JvxFileSystemOP op(W("f.txt"));
  EXPECT_EQ(op.GetFileUpdatetime(true), 1000000000000000LL);
  Jvx::JvxFileSystemOP link(W("l1"));
  EXPECT_EQ(link.GetFileUpdatetime(true), 1000000000000000LL);
  // Without following, the time is the link's own, which was set when the test made the link a
  // moment ago.
  EXPECT_NE(link.GetFileUpdatetime(false), 1000000000000000LL);
  // Zero stands for "no time" on an empty or missing path, so callers cannot tell it from the
  // epoch itself.
  EXPECT_EQ(Jvx::JvxGetFileUpdatetime(CStringW(), false), 0);
  EXPECT_EQ(Jvx::JvxGetFileUpdatetime(W("missing"), false), 0);

  // Two links are followed to f.txt, whose five bytes are counted rather than the length of a
  // link's text.
  EXPECT_EQ(Jvx::JvxGetFileSize(W("l2"), true), 5u);
  EXPECT_EQ(Jvx::JvxGetFileSize(W("g.txt"), false), 1u);
  EXPECT_EQ(Jvx::JvxGetFileSize(W("missing"), true), 0u);
}

TEST_F(FileSystemOPTest, RecursiveCreateKeepsTheRoot) {
  ASSERT_TRUE(Jvx::JvxRecursiveCreateDirectory(W("x/y/z"), false));
  EXPECT_TRUE(fs::is_directory(P("x/y/z")));
  // A folder that already exists counts as success.
  EXPECT_TRUE(Jvx::JvxRecursiveCreateDirectory(W("x/y/z"), true));
  EXPECT_FALSE(Jvx::JvxRecursiveCreateDirectory(CStringW(), false));
  File("file", "f");
  EXPECT_FALSE(Jvx::JvxRecursiveCreateDirectory(W("file/below"), false));

  // An absolute path is made where it says, not below the current folder.
  const fs::path before = fs::current_path();
  fs::create_directory(P("cwd"));
  // The current folder belongs to the whole process, so it is put back before the results are
  // checked. If the root were lost, "abs/one" would appear inside cwd, which must stay empty.
  fs::current_path(P("cwd"));
  const bool made = Jvx::JvxRecursiveCreateDirectory(W("abs/one"), false);
  fs::current_path(before);
  EXPECT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(P("abs/one")));
  EXPECT_TRUE(fs::is_empty(P("cwd")));

  EXPECT_TRUE(Jvx::JvxFileSystemOP::MakeDir(W("single")));
  EXPECT_TRUE(Jvx::JvxFileSystemOP::MakeDir(W("single")));
  // MakeDir makes one level only: an existing folder is fine, a missing parent is a failure.
  EXPECT_FALSE(Jvx::JvxFileSystemOP::MakeDir(W("none/deeper")));
  EXPECT_FALSE(Jvx::JvxFileSystemOP::MakeDir(CStringW()));
}

TEST_F(FileSystemOPTest, OlderHelpers) {
  jvx_fs_mkdirs(W("p/q/r").c_str());
  EXPECT_TRUE(fs::is_directory(P("p/q/r")));
  jvx_fs_mkdirs(nullptr);
  jvx_fs_mkdirs(u"");

  // Here 1 means success, also for a path that is already gone, and 0 is the answer to a null
  // path.
  EXPECT_EQ(jvx_fs_rmdirs(W("missing").c_str()), 1);
  EXPECT_EQ(jvx_fs_rmdirs(nullptr), 0);
  // Counted afresh on every run of the test (a repeated run finds the last run's count).
  static int s_nCalls;
  s_nCalls = 0;
  // The callback takes over the deletion completely: its return value is passed on and p stays on
  // disk. The lambda captures nothing, so it converts to a plain function pointer, and the static
  // counter is how it reports back.
  jvx_fs_set_rmdirs_callback([](const char16_t*) {
    ++s_nCalls;
    return 7;
  });
  EXPECT_EQ(jvx_fs_rmdirs(W("p").c_str()), 7);
  // The callback outlives the call that used it, so it has to be cleared before the real deletion
  // below can run.
  jvx_fs_set_rmdirs_callback(nullptr);
  EXPECT_EQ(s_nCalls, 1);
  EXPECT_TRUE(fs::is_directory(P("p/q/r")));
  File("p/q/f.txt", "f");
  File("p/ro.txt", "r");
  fs::permissions(P("p/ro.txt"), fs::perms::owner_read);
  File("kept/k.txt", "k");
  fs::permissions(P("kept/k.txt"), fs::perms::owner_read);
  fs::create_directory_symlink(P("kept"), P("p/link"));
  // Unlike JvxDeleteFileOrFolder, this helper also removes files without a write bit, such as
  // p/ro.txt.
  EXPECT_EQ(jvx_fs_rmdirs(W("p").c_str()), 1);
  EXPECT_FALSE(fs::exists(P("p")));
  // What a link in the tree points at is neither deleted nor made writable.
  EXPECT_EQ(ReadFileBytes(P("kept/k.txt")), "k");
  EXPECT_EQ(fs::status(P("kept/k.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(FileSystemOPTest, DiskSpace) {
  char16_t volume[260];
  uint64_t total = 0;
  uint64_t freeBytes = 0;
  bool notFixed = true;
  ASSERT_TRUE(jvx_fs_installation_disk_space(volume, 260, &total, &freeBytes, &notFixed));
  EXPECT_NE(volume[0], 0);
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);
  // Each output is optional, so a caller may ask for nothing but success or failure.
  EXPECT_TRUE(jvx_fs_installation_disk_space(nullptr, 0, nullptr, nullptr, nullptr));
  // Filled with letters so that a zero at the end must have been written. The capacity of 2
  // includes the terminator, which leaves room for one character.
  char16_t tiny[2] = {u'x', u'x'};
  EXPECT_TRUE(jvx_fs_installation_disk_space(tiny, 2, nullptr, nullptr, nullptr));
  EXPECT_EQ(tiny[1], 0);

  File("f", "x");
  EXPECT_TRUE(Jvx::JvxHasEnoughDiskSpace(W("f"), 1));
  // The largest 64-bit number is more than a volume can have free, so this must be refused and
  // must not wrap round to a small value.
  EXPECT_FALSE(Jvx::JvxHasEnoughDiskSpace(W("f"), ~uint64_t{0}));
}

}  // namespace

namespace {

TEST(FileSystemOPVolumes, MoveFileAcrossVolumesNeverReplaces) {
  struct stat a {};
  struct stat b {};
  jvxtest::TempDir dir("jvxfsvol");
  // Different st_dev values mean different file systems. Where /dev/shm is absent or shares the
  // device of the temporary folder, the case cannot be produced and the test is skipped.
  if (::stat("/dev/shm", &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second volume";
  }
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char name[] = "/dev/shm/jvxvolXXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const fs::path other = name;
  jvxtest::WriteFileBytes(dir.path() / "f.txt", "moving");
  const CStringW from(jvxwin::Utf8ToUtf16((dir.path() / "f.txt").string()).c_str());
  const CStringW to(jvxwin::Utf8ToUtf16(other.string()).c_str());
  jvxtest::WriteFileBytes(other / "f.txt", "staying");
  // rename cannot cross file systems, so the move needs another way here, and the rule against
  // replacing files has to hold on that way too.
  EXPECT_EQ(Jvx::JvxMoveFile(from, to), Jvx::FileOPSomeFailed);
  EXPECT_EQ(jvxtest::ReadFileBytes(other / "f.txt"), "staying");
  EXPECT_TRUE(fs::exists(dir.path() / "f.txt"));
  fs::remove(other / "f.txt");
  EXPECT_EQ(Jvx::JvxMoveFile(from, to), Jvx::FileOPSuccess);
  EXPECT_EQ(jvxtest::ReadFileBytes(other / "f.txt"), "moving");
  EXPECT_FALSE(fs::exists(dir.path() / "f.txt"));
  // This folder lies outside the temporary folder, so it has to be removed by hand.
  fs::remove_all(other);
}

}  // namespace
