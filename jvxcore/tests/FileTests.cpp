// Jvx::CFile and the whole-file helpers on a temporary folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <jvxtest/Cases.h>
#include <jvxtest/TempDir.h>
#include <win/utf.h>

#include "jvxkit/JvxFile.h"

namespace {

using Jvx::CFile;

// Tests hand Path to the code under test and use Native, Put and Get for setup and checks. Put and
// Get use the standard streams, so what CFile wrote is read back by other code.
class FileTest : public ::testing::Test {
 protected:
  std::u16string Path(const std::string& name) const {
    // Windows-shaped on purpose: the helpers take '\' as a separator.
    std::u16string p = jvxwin::Utf8ToUtf16(m_dir.str());
    p += u'\\';
    p += jvxwin::Utf8ToUtf16(name);
    return p;
  }
  std::string Native(const std::string& name) const { return m_dir.str() + "/" + name; }
  // Opening the stream for output empties an existing file, so Put replaces earlier content.
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Native(name), std::ios::binary) << bytes;
  }
  // A missing file also reads as an empty string, so a result of "" does not prove that the file
  // exists.
  std::string Get(const std::string& name) const {
    std::ifstream in(Native(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  jvxtest::TempDir m_dir{"jvxfile"};
};

TEST(CFileHandle, OwnershipAndNullHandle) {
  CFile none;
  EXPECT_EQ(0, none.IsOpened());
  EXPECT_EQ(nullptr, static_cast<void*>(none));

  // A null handle that is passed in counts as held, unlike the default state. IsOpened therefore
  // answers whether a handle is held, not whether it is non-null.
  CFile null(nullptr);
  EXPECT_NE(0, null.IsOpened());
  null.Close();
  EXPECT_EQ(nullptr, null.GetPlatformFile());
}

TEST_F(FileTest, DetachKeepsTheDescriptorOpenAndSwapExchanges) {
  Put("a", "abc");
  HANDLE h;
  {
    CFile f;
    f.OpenExisting(Path("a").c_str(), CFile::AccessRead);
    ASSERT_NE(0, f.IsOpened());
    CFile other;
    other.Swap(f);
    EXPECT_EQ(0, f.IsOpened());
    // Detach gives up ownership, so the end of this block closes nothing and the caller must pass
    // h to a new owner.
    h = other.Detach();
    EXPECT_EQ(0, other.IsOpened());
  }
  CFile again(h);  // still open after its first owner went away
  // Read adds no terminator; the fourth byte, zeroed here, ends the string.
  char buf[4] = {};
  EXPECT_EQ(3u, again.Read(buf, 3));
  EXPECT_STREQ("abc", buf);
}

TEST_F(FileTest, OpenDispositions) {
  CFile f;
  // A failed open leaves the object without a file and the reason in GetLastError, which must be
  // read before another call can change it.
  f.OpenExisting(Path("missing").c_str(), CFile::AccessRead);
  EXPECT_EQ(0, f.IsOpened());
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());

  f.CreateNew(Path("n").c_str(), CFile::AccessWrite);
  ASSERT_NE(0, f.IsOpened());
  EXPECT_EQ(5u, f.Write("hello", 5));
  f.Close();
  // CreateNew refuses a file that is already there, where OpenAlways below opens it and keeps its
  // five bytes.
  f.CreateNew(Path("n").c_str(), CFile::AccessWrite);
  EXPECT_EQ(0, f.IsOpened());
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());

  f.OpenAlways(Path("n").c_str(), CFile::AccessWrite);
  ASSERT_NE(0, f.IsOpened());
  EXPECT_EQ(5u, f.GetSize());
  f.Close();
  f.TruncateExisting(Path("n").c_str(), CFile::AccessWrite);
  ASSERT_NE(0, f.IsOpened());
  EXPECT_EQ(0u, f.GetSize());
  f.Close();
  // TruncateExisting never creates a file.
  f.TruncateExisting(Path("none").c_str(), CFile::AccessWrite);
  EXPECT_EQ(0, f.IsOpened());

  // A folder is not a file.
  std::filesystem::create_directory(Native("sub"));
  f.OpenExisting(Path("sub").c_str(), CFile::AccessRead);
  EXPECT_EQ(0, f.IsOpened());
}

TEST_F(FileTest, SeekSizeAndEof) {
  CFile f;
  f.CreateAlways(Path("s").c_str(), CFile::AccessReadWrite);
  ASSERT_NE(0, f.IsOpened());
  EXPECT_EQ(10u, f.Write("0123456789", 10));
  EXPECT_EQ(10, f.Tell());
  // The three seeks share one position: set to 4, moved on by 2 to 6, then 2 back from the end of
  // 10 to 8.
  EXPECT_EQ(4, f.SeekSet(4));
  EXPECT_EQ(6, f.SeekCur(2));
  EXPECT_EQ(8, f.SeekEnd(-2));
  f.SetSize(5);  // shrinks and keeps the position
  EXPECT_EQ(5u, f.GetSize());
  EXPECT_EQ(8, f.Tell());
  f.SeekSet(3);
  // SetEof cuts at the current position, so the seek to 3 decides the size and leaves "012".
  f.SetEof();
  EXPECT_EQ(3u, f.GetSize());
  // A position whose low 32 bits are all set is a position, not a failure.
  EXPECT_EQ(0xFFFFFFFFll, f.SeekSet(0xFFFFFFFFll));
  f.Close();
  // Moving far past the end without writing does not make the file longer.
  EXPECT_EQ("012", Get("s"));
  EXPECT_EQ(0, f.SeekSet(1));  // no file held
}

TEST_F(FileTest, ReadLineKeepsEmptyLinesAndLongLines) {
  Put("l", std::string("\x01\x02\r\n\x03\x04\n\n\r\nabcdefg\nend"));
  CFile f;
  f.OpenExisting(Path("l").c_str(), CFile::AccessRead);
  ASSERT_NE(0, f.IsOpened());
  char buf[4];
  // The count leaves out the terminator, so the buffer needs one more byte than is asked for: 3
  // characters in 4 bytes.
  EXPECT_EQ(2, f.ReadLine(buf, 3));
  EXPECT_EQ(std::string("\x01\x02"), buf);
  EXPECT_EQ(2, f.ReadLine(buf, 3));
  EXPECT_EQ(std::string("\x03\x04"), buf);
  // An empty line returns 0 and the end of the file -1, so a reading loop must test for a negative
  // value and not for zero.
  EXPECT_EQ(0, f.ReadLine(buf, 3));  // bare line feed
  EXPECT_EQ(0, f.ReadLine(buf, 3));  // CR LF
  // A line longer than the buffer comes in pieces, no byte lost.
  EXPECT_EQ(3, f.ReadLine(buf, 3));
  EXPECT_STREQ("abc", buf);
  EXPECT_EQ(3, f.ReadLine(buf, 3));
  EXPECT_STREQ("def", buf);
  // The line feed is taken together with the last piece "g", so the next call starts at "end" and
  // reports no extra empty line.
  EXPECT_EQ(1, f.ReadLine(buf, 3));
  EXPECT_STREQ("g", buf);
  EXPECT_EQ(3, f.ReadLine(buf, 3));  // last line without a line feed
  EXPECT_STREQ("end", buf);
  EXPECT_EQ(-1, f.ReadLine(buf, 3));
  EXPECT_EQ(-1, f.ReadLine(nullptr, 3));
  EXPECT_EQ(-1, f.ReadLine(buf, 0));
}

TEST_F(FileTest, FileExist) {
  Put("e", "x");
  std::filesystem::create_directory(Native("d"));
  EXPECT_EQ(1, CFile::FileExist(Path("e").c_str()));
  // Folders count as existing too, although OpenExisting refuses them.
  EXPECT_EQ(1, CFile::FileExist(Path("d").c_str()));
  EXPECT_EQ(0, CFile::FileExist(Path("none").c_str()));
  EXPECT_EQ(0, CFile::FileExist(nullptr));
  EXPECT_EQ(0, CFile::FileExist(u""));
}

TEST_F(FileTest, ReadWholeFile) {
  // The length is given explicitly because the bytes contain a zero, which would otherwise end the
  // string after "a".
  const std::string bytes("a\0b\xff", 4);
  Put("r", bytes);
  std::string out = "old";
  EXPECT_EQ(1, jvx_fs_read(Path("r").c_str(), out));
  EXPECT_EQ(bytes, out);

  out = "old";
  EXPECT_EQ(0, jvx_fs_read(Path("missing").c_str(), out));
  // A failed read leaves the caller's string as it was.
  EXPECT_EQ("old", out);
  EXPECT_EQ(0, jvx_fs_read_v2(Path("missing").c_str(), out));

  Put("empty", "");
  EXPECT_EQ(1, jvx_fs_read(Path("empty").c_str(), out));
  EXPECT_EQ("", out);
  // This variant returns 0 for an empty file as well as for a missing one, so its callers cannot
  // tell the two apart.
  EXPECT_EQ(0, jvx_fs_read_v2(Path("empty").c_str(), out));
  EXPECT_EQ(1, jvx_fs_read_v2(Path("r").c_str(), out));
  EXPECT_EQ(bytes, out);
}

// What is at the path, and what the bounded reader makes of it (bound 8 bytes).
struct BoundedReadCase {
  const char* name;
  const char* szMake;  // "file:BYTES", "fifo", "link:TARGET", "folder", "none"
  Jvx::EBoundedRead result;
  const char* szBytes;
};
// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BoundedReadCase& c) {
  return os << c.name;
}

class BoundedReadTest : public FileTest, public ::testing::WithParamInterface<BoundedReadCase> {};

TEST_P(BoundedReadTest, ReadsARegularFileWithinTheBoundOnlyAndNeverWaits) {
  const BoundedReadCase& c = GetParam();
  const std::string strMake = c.szMake;
  // rfind with position 0 can match only at the start, so this is a prefix test. Both "file:" and
  // "link:" have five characters, hence substr(5). The word "none" matches no branch and leaves
  // the path empty.
  if (strMake.rfind("file:", 0) == 0) {
    Put("f", strMake.substr(5));
  } else if (strMake == "fifo") {
    // A plain open for reading would wait here until a writer appeared, so the reader has to avoid
    // that to return at all.
    ASSERT_EQ(0, ::mkfifo(Native("f").c_str(), 0600));
  } else if (strMake.rfind("link:", 0) == 0) {
    std::filesystem::create_symlink(strMake.substr(5), Native("f"));
  } else if (strMake == "folder") {
    std::filesystem::create_directory(Native("f"));
  }
  // The old text must go in each case: a failed bounded read leaves an empty string, while
  // jvx_fs_read leaves the string alone.
  std::string out = "old";
  EXPECT_EQ(c.result, Jvx::ReadBoundedFile(Path("f").c_str(), 8, out));
  EXPECT_EQ(c.szBytes, out);
}

// The bound is inclusive: 8 bytes pass, and 9 are refused without handing over the first 8. Links
// are judged by their target, so one to a device is no file and one to nothing is missing.
const BoundedReadCase kBoundedReadCases[] = {
    {"Empty", "file:", Jvx::EBoundedRead::Ok, ""},
    {"AtTheBound", "file:12345678", Jvx::EBoundedRead::Ok, "12345678"},
    {"OnePastTheBound", "file:123456789", Jvx::EBoundedRead::TooLarge, ""},
    {"Missing", "none", Jvx::EBoundedRead::Missing, ""},
    {"Fifo", "fifo", Jvx::EBoundedRead::NotAFile, ""},
    {"LinkToDevZero", "link:/dev/zero", Jvx::EBoundedRead::NotAFile, ""},
    {"LinkToNothing", "link:/nonexistent-target", Jvx::EBoundedRead::Missing, ""},
    {"Folder", "folder", Jvx::EBoundedRead::NotAFile, ""},
};

INSTANTIATE_TEST_SUITE_P(Kinds,
                         BoundedReadTest,
                         ::testing::ValuesIn(kBoundedReadCases),
                         jvxtest::CaseName());

TEST_F(FileTest, ReadWholeFileReportsAReadError) {
  // A folder opens on POSIX but cannot be read; its "content" must not pass as data.
  std::filesystem::create_directory(Native("d"));
  std::string out = "old";
  EXPECT_EQ(0, jvx_fs_read(Path("d").c_str(), out));
  EXPECT_EQ("old", out);
}

TEST_F(FileTest, WriteTruncatesOrOverwritesInPlace) {
  Put("w", "0123456789");
  // With the last argument false nothing is cut: "abcd" covers the first four bytes and "456789"
  // stays. With true the file holds just the new bytes.
  EXPECT_EQ(4u, jvx_fs_write(Path("w").c_str(), "abcd", 4, false));
  EXPECT_EQ("abcd456789", Get("w"));
  EXPECT_EQ(2u, jvx_fs_write(Path("w").c_str(), "xy", 2, true));
  EXPECT_EQ("xy", Get("w"));
  // Zero is the result for an empty write and for a failed one, so the test looks at the file
  // itself to tell them apart.
  EXPECT_EQ(0u, jvx_fs_write(Path("w").c_str(), "", 0, true));
  EXPECT_EQ("", Get("w"));
  EXPECT_EQ(0u, jvx_fs_write(Path("new").c_str(), "", 0, false));
  EXPECT_TRUE(std::filesystem::exists(Native("new")));
  EXPECT_EQ(0u, jvx_fs_write(Path("no\\such\\dir").c_str(), "a", 1, true));

  EXPECT_EQ(3u, Jvx::JvxWriteFile(Path("j").c_str(), Jvx::CStringA("a\0c", 3)));
  EXPECT_EQ(std::string("a\0c", 3), Get("j"));
  EXPECT_EQ(0u, Jvx::JvxWriteFile(Path("j").c_str(), Jvx::CStringA()));
  EXPECT_EQ("", Get("j"));
}

TEST_F(FileTest, ReadRange) {
  Put("r", "0123456789");
  Jvx::CStringA out("keep");
  // An offset equal to the size is past the last byte, so nothing is read and the string keeps
  // "keep".
  EXPECT_EQ(0u, Jvx::JvxReadFile(Path("r").c_str(), out, 10, 1));
  EXPECT_EQ("keep", out.GetCData());
  EXPECT_EQ(0u, Jvx::JvxReadFile(Path("r").c_str(), out, 0, 0));
  // The largest size_t means "to the end" and must not overflow when added to the offset: 10 minus
  // 3 leaves 7 bytes.
  EXPECT_EQ(7u, Jvx::JvxReadFile(Path("r").c_str(), out, 3, static_cast<size_t>(-1)));
  EXPECT_EQ("3456789", out.GetCData());
  EXPECT_EQ(2u, Jvx::JvxReadFile(Path("r").c_str(), out, 1, 2));
  EXPECT_EQ("12", out.GetCData());
  // A range reaching past the end is shortened: from 8 only two of the five bytes exist.
  EXPECT_EQ(2u, Jvx::JvxReadFile(Path("r").c_str(), out, 8, 5));
  EXPECT_EQ("89", out.GetCData());
  EXPECT_EQ(0u, Jvx::JvxReadFile(Path("missing").c_str(), out, 0, 5));
}

TEST_F(FileTest, ContentsEqual) {
  Put("a", std::string(10000, 'x'));
  Put("b", std::string(10000, 'x'));
  std::string c(10000, 'x');
  c[9000] = 'y';  // differs in the last chunk only
  Put("c", c);
  Put("short", "x");
  Put("e1", "");
  Put("e2", "");
  using W = Jvx::CStringW;
  EXPECT_TRUE(Jvx::JvxContentsEqual(W(Path("a").c_str()), W(Path("b").c_str())));
  EXPECT_FALSE(Jvx::JvxContentsEqual(W(Path("a").c_str()), W(Path("c").c_str())));
  EXPECT_FALSE(Jvx::JvxContentsEqual(W(Path("a").c_str()), W(Path("short").c_str())));
  EXPECT_TRUE(Jvx::JvxContentsEqual(W(Path("e1").c_str()), W(Path("e2").c_str())));
  // There is no folder x, so the file system itself could not resolve this path. It works only
  // when ".." is folded in the text first.
  std::u16string same = Path("x\\..\\a");
  EXPECT_TRUE(Jvx::JvxContentsEqual(W(same.c_str()), W(Path("a").c_str())));
  // A file that cannot be read is never equal to one that can.
  chmod(Native("b").c_str(), 0);
  // A privileged user can read the file whatever its mode, so the check runs only where access is
  // really denied.
  if (access(Native("b").c_str(), R_OK) != 0) {
    EXPECT_FALSE(Jvx::JvxContentsEqual(W(Path("a").c_str()), W(Path("b").c_str())));
  }
}

TEST_F(FileTest, TemporaryNames) {
  const std::u16string dir = Path("t");
  std::filesystem::create_directory(Native("t"));
  char16_t first[260];
  char16_t second[260];
  const int n = jvx_fs_tmpfile(first, dir.c_str(), u"ab", 0);
  ASSERT_GT(n, 0);
  // The folder is given with a trailing separator this time, and the result must still contain
  // just one.
  ASSERT_GT(jvx_fs_tmpfile(second, (dir + u'\\').c_str(), u"ab", 0), 0);
  std::u16string a(first, n);
  std::u16string b(second);
  // "<dir>\ab<pid><counter>.tmp": one separator, and the counter moved on by one.
  const std::u16string head = dir + u"\\ab";
  ASSERT_EQ(head, a.substr(0, head.size()));
  ASSERT_EQ(head, b.substr(0, head.size()));
  ASSERT_EQ(u".tmp", a.substr(a.size() - 4));
  // What remains between the prefix and the four characters of ".tmp" is the process id followed
  // by the counter, both in hexadecimal.
  const std::string hexA = jvxwin::Utf16ToUtf8(a.substr(head.size(), a.size() - head.size() - 4));
  const std::string hexB = jvxwin::Utf16ToUtf8(b.substr(head.size(), b.size() - head.size() - 4));
  char pid[16];
  snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(getpid()));
  ASSERT_EQ(pid, hexA.substr(0, strlen(pid)));
  const unsigned long ca = std::stoul(hexA.substr(strlen(pid)), nullptr, 16);
  const unsigned long cb = std::stoul(hexB.substr(strlen(pid)), nullptr, 16);
  // The cast lets the counter wrap at 32 bits: after ffffffff comes 0.
  EXPECT_EQ(static_cast<uint32_t>(ca + 1), cb);
  // With a last argument of 0 only a name is made, no file.
  EXPECT_FALSE(std::filesystem::exists(jvxwin::NativePath(a)));

  // With create: a new empty file each time, never one that is there already.
  char16_t made[260];
  char16_t next[260];
  ASSERT_GT(jvx_fs_tmpfile(made, dir.c_str(), u"c", 1), 0);
  const std::string madeNative = jvxwin::NativePath(made);
  // Data goes into the first file, so reusing its name or emptying it would show in the checks
  // below.
  Put("t/" + std::filesystem::path(madeNative).filename().string(), "data");
  ASSERT_GT(jvx_fs_tmpfile(next, dir.c_str(), u"c", 1), 0);
  EXPECT_NE(std::u16string(made), std::u16string(next));
  EXPECT_EQ("data", Get("t/" + std::filesystem::path(madeNative).filename().string()));
  struct stat st;
  ASSERT_EQ(0, stat(jvxwin::NativePath(next).c_str(), &st));
  EXPECT_EQ(0, st.st_size);
  // The mask 077 covers the rights of group and others.
  EXPECT_EQ(0u, static_cast<unsigned>(st.st_mode & 077));  // nobody else may read it

  // A name of more than 259 units is cut and reported.
  const std::u16string longPrefix(300, u'p');
  char16_t cut[260];
  // The return value is -1, yet the buffer still holds the first 259 units and a terminator, which
  // fills its 260 places.
  EXPECT_EQ(-1, jvx_fs_tmpfile(cut, dir.c_str(), longPrefix.c_str(), 0));
  EXPECT_EQ(259u, std::u16string(cut).size());
  // No folder for the file: every attempt fails.
  EXPECT_EQ(0, jvx_fs_tmpfile(cut, Path("none").c_str(), u"z", 1));
}

using FileTmpPath = jvxtest::PrefixTest;

TEST_F(FileTmpPath, EndsInASeparator) {
  const std::u16string tmp = jvx_fs_tmppath();
  ASSERT_FALSE(tmp.empty());
  // Callers can append a file name directly, and either separator will do.
  EXPECT_TRUE(tmp.back() == u'\\' || tmp.back() == u'/');
  EXPECT_EQ(jvx_fs_tmppath(), jvx_fs_tmppath());
}

}  // namespace
