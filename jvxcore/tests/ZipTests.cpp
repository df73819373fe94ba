// gzip buffers and zip archives, checked against zlib and the unzip/zcat tools, and hostile
// archives made with minizip directly.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jvxkit/JvxZip.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"

// Exercises the gzip and zip functions of Jvx by packing data, unpacking it again and comparing
// bytes, with zlib, minizip, zcat and unzip as independent judges of the format. The gzip tests
// work mostly on strings in memory. The zip tests share a fixture that gives each test its own
// temporary folder, where archives are written, extracted and then inspected on disk. Hostile
// archives come from RawZip, since it puts entry names into the archive unchanged. Failure cases
// check what is left behind as well as the result: an output string that keeps its old value, or a
// folder without partial files.
extern char** environ;

namespace fs = std::filesystem;
using jvxtest::ReadFileBytes;
using jvxtest::WriteFileBytes;

namespace {

// Runs a tool with its argument vector; stdout goes to outPath (or /dev/null). The exit code.
int RunTool(const std::vector<std::string>& args, const std::string& outPath = "/dev/null") {
  // The pointers refer to the strings inside args, so args must stay unchanged until the spawn
  // call returns. The list must end in a null pointer because posix_spawnp takes no count.
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child, so the test's own stdout and stderr stay as they are.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp looks the tool up in PATH and returns an error number instead of setting errno; a
  // failed start gives -1, which no exit code can equal.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool ended by a signal has no exit code and also gives -1, so a comparison with 0 fails for
  // a crash too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::u16string PathU16(const fs::path& p) {
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());  // test paths are ASCII
}

// Builds exactly cb bytes of compressible text: whole lines are added until there are enough, then
// the last one is cut. The text depends on cb alone, so two calls with the same size can be
// compared with each other.
std::string LogText(size_t cb) {
  std::string s;
  for (size_t i = 0; s.size() < cb; ++i) {
    s += "2026-12-16 20:00:" + std::to_string(i % 60) + " [info] line " + std::to_string(i) + "\n";
  }
  s.resize(cb);
  return s;
}

TEST(Gzip, RoundTripAndZcat) {
  jvxtest::TempDir dir;
  // The three inputs are a run of NUL bytes, which shows that length and not a terminator decides,
  // a text too short to shrink, and a long compressible one.
  for (const std::string& data : {std::string(1000, '\0'), std::string("abcd"), LogText(300000)}) {
    std::string packed;
    ASSERT_TRUE(Jvx::gzip::Compress(data, packed)) << data.size();
    // A gzip member has a 10-byte header and an 8-byte trailer, so even empty data needs 18 bytes;
    // the first two are the magic number 1f 8b.
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
    std::string back;
    ASSERT_TRUE(Jvx::gzip::Decompress(packed, back));
    EXPECT_EQ(back, data);

    auto gz = dir.path() / "data.gz";
    auto out = dir.path() / "data.out";
    WriteFileBytes(gz, packed);
    ASSERT_EQ(RunTool({"zcat", gz.string()}, out.string()), 0);
    EXPECT_EQ(ReadFileBytes(out), data);
  }
}

TEST(Gzip, DecompressAcceptsZlibAndRefusesDamage) {
  const std::string data = LogText(50000);
  // cbZ goes into compress2 as the capacity of the buffer and comes out as the length used;
  // without the resize below, the stream would carry unused zero bytes at its end. The result has
  // a zlib header, not a gzip one.
  uLongf cbZ = compressBound(static_cast<uLong>(data.size()));
  std::string zlibStream(cbZ, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlibStream.data()), &cbZ,
                      reinterpret_cast<const Bytef*>(data.data()), data.size(), 6),
            Z_OK);
  zlibStream.resize(cbZ);
  std::string out;
  ASSERT_TRUE(Jvx::gzip::Decompress(zlibStream, out));
  EXPECT_EQ(out, data);

  std::string packed;
  ASSERT_TRUE(Jvx::gzip::Compress(data, packed));
  // Bytes after the end of the gzip member are ignored and do not make the call fail.
  ASSERT_TRUE(Jvx::gzip::Decompress(packed + "trailing garbage", out));
  EXPECT_EQ(out, data);

  // One marker value serves all the refusals below: the check at the end holds only if none of the
  // failing calls touched out.
  out = "kept";
  EXPECT_FALSE(Jvx::gzip::Decompress(packed.substr(0, packed.size() / 2), out));
  EXPECT_FALSE(Jvx::gzip::Decompress(packed.substr(0, packed.size() - 4), out));  // no size
  EXPECT_FALSE(Jvx::gzip::Decompress("random bytes that are not a stream", out));
  std::string badCrc = packed;
  // The trailer is 4 bytes of CRC followed by 4 bytes of length, so the CRC lies at size-8 to
  // size-5. Offset size-6 is its third byte, and flipping one bit there leaves the compressed data
  // and the length intact.
  badCrc[badCrc.size() - 6] ^= 0x01;
  EXPECT_FALSE(Jvx::gzip::Decompress(badCrc, out));
  EXPECT_EQ(out, "kept");
}

// The limit is inclusive: 1048576 bytes are refused under a limit of 1048575 and accepted under
// 1048576. The refused call leaves out alone.
TEST(Gzip, DecompressCapsOutput) {
  std::string packed;
  ASSERT_TRUE(Jvx::gzip::Compress(std::string(1 << 20, 'z'), packed));
  std::string out = "kept";
  EXPECT_FALSE(Jvx::gzip::Decompress(packed, out, (1 << 20) - 1));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(Jvx::gzip::Decompress(packed, out, 1 << 20));
  EXPECT_EQ(out.size(), size_t{1} << 20);
}

// GoogleTest builds a new fixture object for each test, so file names such as "out" can be reused
// between tests without meeting old files.
class ZipTest : public ::testing::Test {
 protected:
  fs::path P(const std::string& name) const { return m_dir.path() / name; }
  jvxtest::TempDir m_dir;
};

TEST_F(ZipTest, BuffersRoundTripThroughUnzip) {
  const std::string big = LogText(200000);
  // The entries cover a plain name, a name with a folder that Extract has to create, empty
  // content, and a non-ASCII name. U+00E9 becomes the two bytes c3 a9 in the extracted file's
  // name.
  std::vector<std::pair<std::u16string, std::string>> buffers = {{u"readme.txt", "hello zip"},
                                                                 {u"logs/big.log", big},
                                                                 {u"empty.bin", ""},
                                                                 {u"caf\u00e9.txt", "utf-8 name"}};
  ASSERT_TRUE(Jvx::zip::ZipBuffers(buffers, PathU16(P("b.zip"))));
  EXPECT_EQ(RunTool({"unzip", "-tq", P("b.zip").string()}), 0);

  ASSERT_TRUE(Jvx::zip::Extract(PathU16(P("b.zip")), PathU16(P("out"))));
  EXPECT_EQ(ReadFileBytes(P("out/readme.txt")), "hello zip");
  EXPECT_EQ(ReadFileBytes(P("out/logs/big.log")), big);
  EXPECT_EQ(ReadFileBytes(P("out/empty.bin")), "");
  EXPECT_EQ(ReadFileBytes(P("out/caf\xc3\xa9.txt")), "utf-8 name");

  // An empty list of buffers is refused before any file appears, whereas ZipFiles accepts an empty
  // list and writes an archive that Extract can open.
  EXPECT_FALSE(Jvx::zip::ZipBuffers({}, PathU16(P("none.zip"))));
  EXPECT_FALSE(fs::exists(P("none.zip")));
}

TEST_F(ZipTest, FilesStopAtMissingOne) {
  WriteFileBytes(P("one.txt"), "one");
  WriteFileBytes(P("two.txt"), LogText(10000));
  ASSERT_TRUE(
      Jvx::zip::ZipFiles({PathU16(P("one.txt")), PathU16(P("two.txt"))}, PathU16(P("f.zip"))));
  EXPECT_EQ(RunTool({"unzip", "-tq", P("f.zip").string()}), 0);
  ASSERT_TRUE(Jvx::zip::Extract(PathU16(P("f.zip")), PathU16(P("out"))));
  EXPECT_EQ(ReadFileBytes(P("out/two.txt")), LogText(10000));

  // A missing input makes the call fail, yet the archive is still closed properly: it opens and
  // holds the files listed before the gap, and none after it.
  EXPECT_FALSE(
      Jvx::zip::ZipFiles({PathU16(P("one.txt")), PathU16(P("missing.txt")), PathU16(P("two.txt"))},
                         PathU16(P("g.zip"))));
  ASSERT_TRUE(Jvx::zip::Extract(PathU16(P("g.zip")), PathU16(P("g"))));
  EXPECT_TRUE(fs::exists(P("g/one.txt")));
  EXPECT_FALSE(fs::exists(P("g/two.txt")));

  ASSERT_TRUE(Jvx::zip::ZipFiles({}, PathU16(P("empty.zip"))));
  EXPECT_TRUE(Jvx::zip::Extract(PathU16(P("empty.zip")), PathU16(P("e"))));
}

// An archive written by minizip itself with any names and methods, for hostile cases.
void RawZip(const fs::path& path,
            const std::vector<std::pair<std::string, std::string>>& entries,
            int method = Z_DEFLATED) {
  // The ASSERT macros return from the function they stand in, which is why this helper returns
  // void. A failure here ends the helper, not the test that called it.
  zipFile zf = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const auto& [name, data] : entries) {
    zip_fileinfo info{};
    // Method 0 stores the data as it is, so the level is 0 as well; otherwise deflate runs at
    // level 6.
    ASSERT_EQ(zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    method, method == 0 ? 0 : 6, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

TEST_F(ZipTest, FolderEntriesAndBothSeparators) {
  // A name ending in a slash makes a folder, and a backslash separates folders just as a slash
  // does, so the last entry lands in out/deep/er.
  RawZip(P("s.zip"), {{"sub/", ""}, {"sub/a.txt", "A"}, {"deep\\er\\b.txt", "B"}});
  ASSERT_TRUE(Jvx::zip::Extract(PathU16(P("s.zip")), PathU16(P("out"))));
  EXPECT_EQ(ReadFileBytes(P("out/sub/a.txt")), "A");
  EXPECT_EQ(ReadFileBytes(P("out/deep/er/b.txt")), "B");
}

TEST_F(ZipTest, RefusesNamesThatLeaveTheFolder) {
  // The names climb out with "..", start at a root, carry a colon, or hold a "." part. For
  // example, "sub/../../evil.txt" goes into sub, back to out, and then up to the temporary folder,
  // where the last check looks.
  for (const char* evil : {"../evil.txt", "sub/../../evil.txt", "/tmp/evil.txt", "\\evil.txt",
                           "C:evil.txt", "sub\\..\\..\\evil.txt", "./x", "a:b"}) {
    SCOPED_TRACE(evil);
    // Without this, first.txt from the previous round could satisfy the check below.
    fs::remove_all(P("out"));
    // The bad name sits between two good ones to show that extraction stops there: the entry
    // before it stays on disk and the one after it is not written.
    RawZip(P("e.zip"), {{"first.txt", "1"}, {evil, "evil"}, {"after.txt", "2"}});
    EXPECT_FALSE(Jvx::zip::Extract(PathU16(P("e.zip")), PathU16(P("out"))));
    EXPECT_EQ(ReadFileBytes(P("out/first.txt")), "1");
    EXPECT_FALSE(fs::exists(P("out/after.txt")));
    EXPECT_FALSE(fs::exists(P("evil.txt")));
  }
}

TEST_F(ZipTest, CrcMismatchRemovesThePartialFile) {
  const std::string data = "stored data whose checksum will not match";
  // Storing without compression keeps the text readable in the archive, so it can be found and
  // changed in place. Flipping 0x20 turns the first "s" into "S" while the recorded CRC stays the
  // same.
  RawZip(P("c.zip"), {{"c.txt", data}}, 0);
  std::string bytes = ReadFileBytes(P("c.zip"));
  size_t at = bytes.find(data);
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x20;
  WriteFileBytes(P("c.zip"), bytes);
  EXPECT_FALSE(Jvx::zip::Extract(PathU16(P("c.zip")), PathU16(P("out"))));
  // is_empty throws for a missing path, so this also needs the out folder itself to exist.
  EXPECT_TRUE(fs::is_empty(P("out")));
}

TEST_F(ZipTest, SizeLimitStopsABomb) {
  // 3 MiB of zeros pack into less than 20000 bytes, so the size of the archive says little about
  // what it unpacks to.
  RawZip(P("bomb.zip"), {{"a.bin", std::string(3 << 20, '\0')}, {"b.bin", "x"}});
  EXPECT_LT(fs::file_size(P("bomb.zip")), 20000u);
  Jvx::zip::ExtractLimits_s limits;
  // With 1 MiB allowed, the first entry already exceeds the total; its partial file is removed and
  // b.bin is not reached.
  limits.cbMaxTotal = 1 << 20;
  EXPECT_FALSE(Jvx::zip::Extract(PathU16(P("bomb.zip")), PathU16(P("out")), limits));
  EXPECT_TRUE(fs::is_empty(P("out")));
  // The size limit is raised to 1 GiB so that only the entry count, two against a limit of one,
  // can cause the refusal.
  limits.cMaxEntries = 1;
  limits.cbMaxTotal = uint64_t{1} << 30;
  EXPECT_FALSE(Jvx::zip::Extract(PathU16(P("bomb.zip")), PathU16(P("out")), limits));
}

TEST_F(ZipTest, NeverFollowsExistingLinks) {
  fs::create_directories(P("out"));
  fs::create_directories(P("outside"));
  WriteFileBytes(P("outside/target.txt"), "untouched");
  // A link at the place of the file itself is replaced by a new regular file, while a link in
  // place of a folder makes extraction fail. The final check on target.txt covers both cases.
  fs::create_symlink(P("outside/target.txt"), P("out/a.txt"));
  fs::create_directory_symlink(P("outside"), P("out/sub"));

  RawZip(P("l.zip"), {{"a.txt", "new content"}});
  ASSERT_TRUE(Jvx::zip::Extract(PathU16(P("l.zip")), PathU16(P("out"))));
  EXPECT_FALSE(fs::is_symlink(P("out/a.txt")));
  EXPECT_EQ(ReadFileBytes(P("out/a.txt")), "new content");

  RawZip(P("l2.zip"), {{"sub/target.txt", "through the link"}});
  EXPECT_FALSE(Jvx::zip::Extract(PathU16(P("l2.zip")), PathU16(P("out"))));
  EXPECT_EQ(ReadFileBytes(P("outside/target.txt")), "untouched");
}

// A memory stream for the encoder, with a switch to make Seek fail.
class MemoryStream : public Jvx::IZipOutStream {
 public:
  int Read(void* p, uint32_t cb, uint32_t& cbRead) override {
    // A read near the end is shortened to what is left; at the end it succeeds with a count of 0.
    cbRead = static_cast<uint32_t>(std::min<size_t>(cb, m_data.size() - m_pos));
    std::memcpy(p, m_data.data() + m_pos, cbRead);
    m_pos += cbRead;
    return 1;
  }
  int Write(const void* p, uint32_t cb, uint32_t& cbWritten) override {
    // Writing inside the existing data overwrites it, and the buffer grows only when the write
    // passes its end, so an encoder can go back and patch earlier bytes.
    if (m_pos + cb > m_data.size())
      m_data.resize(m_pos + cb);
    std::memcpy(m_data.data() + m_pos, p, cb);
    m_pos += cb;
    cbWritten = cb;
    return 1;
  }
  int Seek(int64_t off, int origin) override {
    if (m_failSeek)
      return 0;
    // Origin 0 counts from the start, 1 from the current position and any other value from the
    // end: with 10 bytes stored, offset -4 from the end gives position 6. A target before the
    // start is refused and the position stays.
    int64_t base = origin == 0   ? 0
                   : origin == 1 ? static_cast<int64_t>(m_pos)
                                 : static_cast<int64_t>(m_data.size());
    if (base + off < 0)
      return 0;
    m_pos = static_cast<size_t>(base + off);
    return 1;
  }
  uint32_t Tell() override { return static_cast<uint32_t>(m_pos); }

  std::string m_data;
  size_t m_pos = 0;
  bool m_failSeek = false;
};

TEST_F(ZipTest, MemoryEncoder) {
  // The stream is declared before the encoder, so it is destroyed after it.
  MemoryStream stream;
  Jvx::ZipMemoryEncoder enc;
  // Calls out of order return 0: adding before Open, opening twice, closing twice.
  EXPECT_EQ(enc.AddFile(u"early.txt", "x", 1), 0);
  ASSERT_EQ(enc.Open(stream), 1);
  EXPECT_EQ(enc.Open(stream), 0);
  const std::string log = LogText(70000);
  EXPECT_EQ(enc.AddFile(u"trace.log", log.data(), static_cast<uint32_t>(log.size())), 1);
  // A null pointer is accepted with length 0 and refused with length 5. The refused calls do not
  // spoil the archive, which unzip tests below.
  EXPECT_EQ(enc.AddFile(u"empty.txt", nullptr, 0), 1);
  EXPECT_EQ(enc.AddFile(u"", "x", 1), 0);
  EXPECT_EQ(enc.AddFile(u"null.txt", nullptr, 5), 0);
  EXPECT_EQ(enc.Close(), 1);
  EXPECT_EQ(enc.Close(), 0);

  WriteFileBytes(P("m.zip"), stream.m_data);
  EXPECT_EQ(RunTool({"unzip", "-tq", P("m.zip").string()}), 0);
  ASSERT_TRUE(Jvx::zip::Extract(PathU16(P("m.zip")), PathU16(P("out"))));
  EXPECT_EQ(ReadFileBytes(P("out/trace.log")), log);
  EXPECT_EQ(ReadFileBytes(P("out/empty.txt")), "");

  MemoryStream broken;
  // Open itself reports a stream that cannot seek, before any file is added.
  broken.m_failSeek = true;
  Jvx::ZipMemoryEncoder enc2;
  EXPECT_EQ(enc2.Open(broken), 0);
}

}  // namespace
