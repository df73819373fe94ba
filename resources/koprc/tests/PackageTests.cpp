// The resource package as built from the source tree, and the builder on fixture trees.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DataFile.h"
#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "strbank/strbank.h"

// Checks the built packages and the builder program. The KoprcPackage tests open finished packages
// through Module and compare them with what the product needs: strings read both from the string
// blocks and through the string bank, the conversions in format strings, and the images named in
// the sources. The KoprcBuilder tests write small source trees, run the builder as a child process
// through RunBuilder and examine its exit status, error text and output. BankString relies on
// shared state, so tests call StrbankStartup before it and StrbankShutdown before their Module
// closes.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The conversions each format string carries, in order, as its callers pass their arguments.
// A string with a conversion that is not listed here fails the check below. 5407 holds "%1",
// where the settings window splits it: it is never formatted.
// clang-format off
const std::map<UINT, std::string> kFormatStrings = {
    {5151, "s"}, {5241, "s"}, {5257, "s"}, {5284, "s"}, {5285, "ss"}, {5438, "s"},
    {5442, "s"}, {5448, "s"}, {5449, "s"}, {5452, "s"}, {5453, "s"}, {5460, "d"},
    {5473, "d"}, {5420, "s"},
    {5148, "s"}, {5149, "ss"}, {5150, "sd"}, {5125, "ss"}, {5226, "ss"},
    {5144, "d"}, {5191, "s"}, {5192, "sd"}, {5262, "d"}, {5291, "d"}, {5435, "sd"},
    {5436, "s"}, {5437, "s"}, {5447, "ss"},
    {5239, "s"}, {5433, "s"}, {5486, "s"}, {5489, "d"}, {5407, "!"},
    {5249, "d"}, {5255, "s"}, {5260, "d"}, {5281, "s"}, {5283, "s"},
    {5323, "s"}, {5324, "s"}, {5420, "s"},
};
// clang-format on

class Module {
 public:
  explicit Module(const fs::path& path) : m_h(jvxwin::OpenDataFileModule(path.string(), 2)) {}
  ~Module() {
    if (m_h) {
      jvxwin::CloseDataFileModule(m_h);
    }
  }
  HMODULE get() const { return m_h; }

  std::string Bytes(LPCWSTR name, LPCWSTR type) const {
    HRSRC res = FindResourceW(m_h, name, type);
    if (!res) {
      return "<none>";
    }
    return std::string(static_cast<const char*>(LockResource(LoadResource(m_h, res))),
                       SizeofResource(m_h, res));
  }

 private:
  HMODULE m_h;
};

// LoadStringW reads the string blocks, which the builder makes from table 5000 alone. A missing
// string returns 0 and gives an empty result; text beyond 1023 units would be cut, as the buffer
// also holds the terminator.
std::u16string String(HMODULE h, UINT id) {
  char16_t buf[1024];
  const int n = LoadStringW(h, id, buf, 1024);
  return std::u16string(buf, static_cast<size_t>(n));
}

// The first call passes no buffer and gets the length; the second fills a buffer with one more
// unit for the terminator, which the final resize drops.
std::u16string BankString(UINT id) {
  const int len = LoadStringFromRes(id, nullptr, 0);
  std::u16string buf(static_cast<size_t>(len) + 1, u'\0');
  LoadStringFromRes(id, buf.data(), len + 1);
  buf.resize(static_cast<size_t>(len));
  return buf;
}

// The strings of a "STRBANK/<n>" table (records of u16 id, u16 length, UTF-16LE units).
std::map<UINT, std::u16string> BankTable(const Module& m, int n) {
  std::map<UINT, std::u16string> out;
  const std::string b = m.Bytes(MAKEINTRESOURCEW(n), u"STRBANK");
  if (b == "<none>") {
    return out;
  }
  auto u16 = [&](size_t pos) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[pos]) |
                                 static_cast<unsigned char>(b[pos + 1]) << 8);
  };
  // A header needs four bytes. A record whose length runs past the end gives the units that are
  // there; pos then lies beyond the end and the loop stops.
  for (size_t pos = 0; pos + 4 <= b.size();) {
    const UINT id = u16(pos);
    const size_t len = u16(pos + 2);
    pos += 4;
    std::u16string text;
    for (size_t i = 0; i < len && pos + 2 * i + 1 < b.size(); ++i) {
      text.push_back(static_cast<char16_t>(u16(pos + 2 * i)));
    }
    pos += 2 * len;
    out[id] = text;
  }
  return out;
}

// The conversion letters of a printf-style format ("%%" is none); "!" for a '%' that starts no
// valid conversion.
std::string Conversions(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != u'%') {
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == u'%') {
      ++i;
      continue;
    }
    // Flags, then width and precision, then length prefixes are passed over in that order, so only
    // the letter remains: %-5.2f gives f and %I64d gives d.
    ++i;
    while (i < s.size() && std::u16string_view(u"-+ #0").find(s[i]) != std::u16string::npos) {
      ++i;
    }
    while (i < s.size() && ((s[i] >= u'0' && s[i] <= u'9') || s[i] == u'.' || s[i] == u'*')) {
      ++i;
    }
    while (i < s.size() && std::u16string_view(u"hlLqjzt").find(s[i]) != std::u16string::npos) {
      ++i;
    }
    if (i + 2 < s.size() && s.compare(i, 3, u"I64") == 0) {
      i += 3;
    }
    if (i >= s.size() ||
        std::u16string_view(u"diouxXcsSeEfgGp").find(s[i]) == std::u16string::npos) {
      // Stops at the first bad conversion but keeps the letters found before it, so "%d %y" gives
      // "d!".
      return out + "!";
    }
    out.push_back(static_cast<char>(s[i]));
  }
  return out;
}

TEST(KoprcPackage, CarriesTheStringsLayoutsAndImagesOfTheWaitDialogAndTheClientRoad) {
  Module m(KOPRC_PACKAGE);
  ASSERT_NE(m.get(), nullptr) << KOPRC_PACKAGE;

  // Read as the resource library's own string table (captions by id and language offset).
  EXPECT_FALSE(String(m.get(), 608).empty());
  ASSERT_EQ(StrbankStartup(m.get(), 5000), 1);
  // The builder writes table 5000 both as a bank and as string blocks, so both readers must return
  // the same text.
  for (UINT id : {1003u, 5101u, 5131u, 5132u, 5306u}) {
    EXPECT_FALSE(BankString(id).empty()) << id;
    EXPECT_EQ(BankString(id), String(m.get(), id)) << id;
  }
  StrbankShutdown();

  const std::string dialog = m.Bytes(MAKEINTRESOURCEW(300), RT_DIALOG);
  for (const char* control : {"id=\"301\"", "id=\"302\"", "id=\"2\""}) {
    EXPECT_NE(dialog.find(control), std::string::npos) << control;
  }

  // The animation needs a GIF of more than one frame.
  const std::string gif = m.Bytes(u"WAITING2.GIF", u"KPIMGRES");
  ASSERT_GT(gif.size(), 13u);
  EXPECT_EQ(gif.substr(0, 6), "GIF89a");
  // Bytes 0 to 12 are the signature and the screen descriptor. When bit 7 of byte 10 is set, a
  // colour table of 3 * 2^(n+1) bytes follows, n being the low three bits: n = 7 gives 768 bytes,
  // so the blocks start at 781.
  size_t pos = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0);
  int frames = 0;
  while (pos < gif.size() && gif[pos] != 0x3B) {
    if (gif[pos] == 0x2C) {
      ++frames;
      const unsigned char packed = static_cast<unsigned char>(gif[pos + 9]);
      // Passes the 10-byte image descriptor, its own colour table if there is one, and the single
      // byte of LZW code size before the data.
      pos += 10 + ((packed & 0x80) ? 3u << ((packed & 7) + 1) : 0) + 1;
    } else {
      pos += 2;  // extension introducer and label
    }
    // Image data and extensions both end in a chain of sub-blocks, each a length byte and that
    // many bytes, closed by a zero length; the ++pos below steps over that zero.
    while (pos < gif.size() && gif[pos] != 0) {
      pos += static_cast<unsigned char>(gif[pos]) + 1u;
    }
    ++pos;
  }
  EXPECT_GT(frames, 1);
}

TEST(KoprcPackage, TheNotesHostsPackageHasItsCaption) {
  Module m(KNPRC_PACKAGE);
  ASSERT_NE(m.get(), nullptr) << KNPRC_PACKAGE;
  ASSERT_EQ(StrbankStartup(m.get(), 5000), 1);
  EXPECT_FALSE(BankString(1003).empty());
  StrbankShutdown();
}

TEST(KoprcPackage, EveryFormatCarriesExactlyItsCallersConversions) {
  Module m(KOPRC_PACKAGE);
  ASSERT_NE(m.get(), nullptr);
  const auto base = BankTable(m, 5000);
  ASSERT_FALSE(base.empty());
  // Without this first loop a listed string that vanished from the package would go unnoticed, as
  // the second loop sees only strings that exist.
  for (const auto& [id, conv] : kFormatStrings) {
    auto it = base.find(id);
    ASSERT_NE(it, base.end()) << "format string " << id << " is missing";
    EXPECT_EQ(Conversions(it->second), conv) << "string " << id;
  }
  // Covers the other tables too, so a translation must carry the same conversions in the same
  // order as the base text. A table that is not packaged reads as empty and is passed over.
  for (int table = 5000; table <= 5015; ++table) {
    for (const auto& [id, text] : BankTable(m, table)) {
      const std::string conv = Conversions(text);
      auto it = kFormatStrings.find(id);
      EXPECT_EQ(conv, it == kFormatStrings.end() ? "" : it->second)
          << "table " << table << " string " << id;
    }
  }
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The image names ("name.png", ".svg", ".gif") that the layouts and the product's own sources
// (not their tests) name, read from the source tree.
std::set<std::string> NamedImages() {
  const fs::path root = fs::path(KOPRC_SOURCE_DIR).parent_path().parent_path();
  std::set<std::string> names;
  for (const char* szFolder : {"planDesk", "calBridge", "addin_Starter", "common",
                               "resources/koprc/XML", "resources/koprc/DIALOG"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / szFolder)) {
      const std::string strPath = entry.path().generic_string();
      const std::string strExt = entry.path().extension().string();
      if (!entry.is_regular_file() || strPath.find("/tests/") != std::string::npos ||
          (strExt != ".cpp" && strExt != ".h" && strExt != ".xml")) {
        continue;
      }
      const std::string strText = jvxtest::ReadFileBytes(entry.path());
      // Examines each dot as a possible extension. The character after the extension must not
      // continue a name, so .pngx is refused. From the dot the scan walks back over letters,
      // digits and underscores: images/popup.png yields popup.png, and a bare .png yields nothing.
      for (size_t nDot = strText.find('.'); nDot != std::string::npos;
           nDot = strText.find('.', nDot + 1)) {
        std::string strExt = strText.substr(nDot, 4);
        std::transform(strExt.begin(), strExt.end(), strExt.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool bImage = strExt == ".png" || strExt == ".svg" || strExt == ".gif";
        if (!bImage || (nDot + 4 < strText.size() && IsNameChar(strText[nDot + 4]))) {
          continue;
        }
        size_t nStart = nDot;
        while (nStart > 0 && IsNameChar(strText[nStart - 1])) {
          --nStart;
        }
        if (nStart < nDot) {
          // The name keeps the spelling of the source, while the builder stores upper case, so the
          // lookup of these names must ignore case.
          names.insert(strText.substr(nStart, nDot + 4 - nStart));
        }
      }
    }
  }
  return names;
}

TEST(KoprcPackage, EveryImageTheLayoutsAndTheProductNameIsPackaged) {
  Module m(KOPRC_PACKAGE);
  ASSERT_NE(m.get(), nullptr);
  const std::set<std::string> names = NamedImages();
  // The scan reaches the layouts and the code: both kinds of naming are among the names.
  EXPECT_TRUE(names.count("g_combox.svg"));
  EXPECT_TRUE(names.count("popup.png"));
  for (const std::string& strName : names) {
    EXPECT_NE(m.Bytes(std::u16string(strName.begin(), strName.end()).c_str(), u"KPIMGRES"),
              "<none>")
        << strName;
  }
}

TEST(KoprcFormats, ConversionsAreReadAsPrintfReadsThem) {
  EXPECT_EQ(Conversions(u"100%% of %d items, %-5.2f%% and %ls / %I64d"), "dfsd");
  EXPECT_EQ(Conversions(u"trailing %"), "!");
  EXPECT_EQ(Conversions(u"%y"), "!");
}

// Runs the builder; its exit status, with its error text in *pErr.
int RunBuilder(const fs::path& src, const fs::path& out, std::string* pErr) {
  int err[2];
  // O_CLOEXEC closes both pipe ends in the child when it executes the builder; the copy that dup2
  // puts on descriptor 2 stays open.
  if (pipe2(err, O_CLOEXEC) != 0) {
    return -1;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  std::string prog = KOPRC_BUILDER, s = src.string(), o = out.string();
  char* argv[] = {prog.data(), s.data(), o.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write end before reading, or read would never report the end. Waiting
  // only after the pipe is drained keeps a builder with much output from blocking on a full pipe.
  close(err[1]);
  char buf[512];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) {
    pErr->append(buf, static_cast<size_t>(n));
  }
  close(err[0]);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

class KoprcBuilder : public ::testing::Test {
 protected:
  void Write(const std::string& rel, const std::string& bytes) {
    fs::create_directories((m_src.path() / rel).parent_path());
    jvxtest::WriteFileBytes(m_src.path() / rel, bytes);
  }
  fs::path Out() const { return m_out.path() / "koprc.dll"; }
  jvxtest::TempDir m_src;
  jvxtest::TempDir m_out;
};

TEST_F(KoprcBuilder, IdsNamesRawBytesAndLanguageTables) {
  // A French interface: strings 700 + 200 and layouts 601 + 200 carry the translation.
  Write("STRING/5000.txt",
        "# base\n700=Meeting\n900=R\xC3\xA9union\n5132=Cancel\n5133=Two\\nlines \\\\ \\t!\r\n");
  Write("STRING/5004.txt", "5132=Annuler\n");
  Write("XML/601.xml", "\xEF\xBB\xBF<a/>");
  // The length is given because the UTF-16 bytes contain NULs, where a plain literal would end: 2
  // bytes of byte order mark and 4 units of 2 bytes make 10.
  Write("XML/801.xml", std::string("\xFF\xFE<\0b\0/\0>\0", 10));
  Write("JSON/12.json", "{}");
  Write("KPIMGRES/Shadow.png", "PNG");
  Write("notatype/ignored.txt", "x");
  Write("XML/.hidden", "x");
  std::string err;
  ASSERT_EQ(RunBuilder(m_src.path(), Out(), &err), 0) << err;

  Module m(Out());
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(String(m.get(), 700), u"Meeting");
  EXPECT_EQ(String(m.get(), 700 + 200), u"R\u00e9union");
  EXPECT_EQ(String(m.get(), 5133), u"Two\nlines \\ \t!");
  EXPECT_EQ(m.Bytes(MAKEINTRESOURCEW(601), u"XML"), "\xEF\xBB\xBF<a/>");
  EXPECT_EQ(m.Bytes(MAKEINTRESOURCEW(601 + 200), u"XML"), std::string("\xFF\xFE<\0b\0/\0>\0", 10));
  EXPECT_EQ(m.Bytes(MAKEINTRESOURCEW(12), u"JSON"), "{}");
  EXPECT_EQ(m.Bytes(u"SHADOW.PNG", u"KPIMGRES"), "PNG");
  EXPECT_EQ(m.Bytes(u"ignored.txt", u"NOTATYPE"), "<none>");

  ASSERT_EQ(StrbankStartup(m.get(), 5000), 1);
  // LoadResXml puts table 5004 over the base: 5132 now comes from the translation, while 700,
  // which 5004 lacks, still comes from 5000.
  ASSERT_EQ(LoadResXml(5004), 1);
  EXPECT_EQ(BankString(5132), u"Annuler");
  EXPECT_EQ(BankString(700), u"Meeting");
  StrbankShutdown();

  // The same tree gives the same bytes.
  const std::string first = jvxtest::ReadFileBytes(Out());
  ASSERT_EQ(RunBuilder(m_src.path(), Out(), &err), 0) << err;
  EXPECT_EQ(jvxtest::ReadFileBytes(Out()), first);
}

// One addition to a good tree that must make the build fail. A file ending in '/' stands for a
// folder and leaves bytes unused; message is a part of the expected error text.
struct BadTree {
  std::string name;
  std::string file;
  std::string bytes;
  std::string message;
};

void PrintTo(const BadTree& c, std::ostream* os) {
  *os << c.name;
}

class KoprcBuilderRefuses : public KoprcBuilder, public ::testing::WithParamInterface<BadTree> {};

TEST_P(KoprcBuilderRefuses, WithAMessageAndLeavesTheOldPackage) {
  Write("STRING/5000.txt", "1=one\n");
  Write("XML/603.xml", "<x/>");
  Write("KPIMGRES/a.gif", "GIF");
  std::string err;
  ASSERT_EQ(RunBuilder(m_src.path(), Out(), &err), 0) << err;
  const std::string before = jvxtest::ReadFileBytes(Out());

  const BadTree& c = GetParam();
  if (c.file.back() == '/') {
    fs::create_directories(m_src.path() / c.file);
  } else {
    Write(c.file, c.bytes);
  }
  // RunBuilder appends to err, so the text of the first run is dropped.
  err.clear();
  EXPECT_EQ(RunBuilder(m_src.path(), Out(), &err), 1);
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  EXPECT_EQ(jvxtest::ReadFileBytes(Out()), before);
  EXPECT_FALSE(fs::exists(Out().string() + ".tmp"));
}

// Some cases clash with files the test writes first: 603.json meets 603.xml, and A.GIF meets
// a.gif, which takes a file system that tells case apart. In bad_utf8, 0xC3 needs a continuation
// byte and '(' is none; 65536 has an allowed five digits but exceeds 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    KoprcBuilderRefuses,
    ::testing::Values(BadTree{"duplicate_id", "STRING/5004.txt", "5=a\n5=b\n",
                              "5004.txt:2: string 5 is defined twice"},
                      BadTree{"bad_escape", "STRING/5004.txt", "5=a\\q\n", "unknown escape"},
                      BadTree{"bad_utf8", "STRING/5004.txt", "5=\xC3(\n", "not valid UTF-8"},
                      BadTree{"overlong_utf8", "STRING/5004.txt", "5=\xC0\xAF\n",
                              "not valid UTF-8"},
                      BadTree{"no_id", "STRING/5004.txt", "hello\n", "expected <id>=<text>"},
                      BadTree{"id_too_big", "STRING/5004.txt", "65536=x\n", "expected <id>=<text>"},
                      BadTree{"empty_string", "STRING/5004.txt", "5=\n", "1 to 65535"},
                      BadTree{"table_name", "STRING/french.txt", "5=x\n", "<table number>.txt"},
                      BadTree{"same_id_twice", "XML/603.json", "{}", "XML/603 is given twice"},
                      BadTree{"same_name_twice", "KPIMGRES/A.GIF", "", "given twice"},
                      BadTree{"subfolder", "XML/more/", "", "only files"}),
    jvxtest::CaseName());

}  // namespace
