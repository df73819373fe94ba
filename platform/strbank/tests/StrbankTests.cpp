/*
 * Runs the string bank against a resource library built for each test: a zip file whose entries
 * are named by type and number. The fixture writes a base table, a good language table and a cut
 * one, then opens the file as a module. The tests cover the order of lookup, what failed loads
 * leave behind, and the limits of the caller's buffer.
 */
#include "strbank/strbank.h"

#include <win/resource.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DataFile.h"
#include "jvxtest/TempDir.h"

namespace {

using Strings = std::vector<std::pair<unsigned, std::u16string>>;

// Builds a table in the bank's record format, low byte first. {5132, "Cancel"} gives 0C 14 for the
// id, 06 00 for the length and 12 bytes of text.
std::string Table(const Strings& strings) {
  std::string out;
  auto put16 = [&](unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  for (const auto& [id, text] : strings) {
    put16(id);
    put16(static_cast<unsigned>(text.size()));
    for (char16_t c : text) {
      put16(c);
    }
  }
  return out;
}

class Strbank : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = (m_dir.path() / "koprc.dll").string();
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    // 5000 is the base table. 5004 overrides one of its strings and adds 5200, which the base
    // lacks. 5005 keeps 7 bytes: a full record header, then 3 of the 18 text bytes it announces.
    const std::pair<std::string, std::string> entries[] = {
        {"STRBANK/5000", Table({{5101, u"Tovi Meetings"}, {5132, u"Cancel"}, {1003, u"Notes"}})},
        {"STRBANK/5004", Table({{5132, u"Annuler"}, {5200, u"\u00e9l\u00e9ment"}})},
        {"STRBANK/5005", Table({{5132, u"Abbrechen"}}).substr(0, 7)},  // cut inside a string
    };
    for (const auto& [name, bytes] : entries) {
      zip_fileinfo info{};
      ASSERT_EQ(
          zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0),
          ZIP_OK);
      ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
      ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
    m_hModule = jvxwin::OpenDataFileModule(path, 2);
    ASSERT_NE(m_hModule, nullptr);
  }
  // The bank keeps the module handle, so it is shut down before the module is closed.
  void TearDown() override {
    StrbankShutdown();
    jvxwin::CloseDataFileModule(m_hModule);
  }

  // Asks for the length first, then copies into a buffer with one more unit for the null; both
  // calls must agree.
  static std::u16string Get(UINT id) {
    const int len = LoadStringFromRes(id, nullptr, 0);
    std::u16string buf(static_cast<size_t>(len) + 1, u'\0');
    EXPECT_EQ(LoadStringFromRes(id, buf.data(), len + 1), len);
    buf.resize(static_cast<size_t>(len));
    return buf;
  }

  jvxtest::TempDir m_dir;
  HMODULE m_hModule = nullptr;
};

TEST_F(Strbank, LanguageTableFirstThenTheBase) {
  ASSERT_EQ(StrbankStartup(m_hModule, 5000), 1);
  EXPECT_EQ(Get(5132), u"Cancel");
  ASSERT_EQ(LoadResXml(5004), 1);
  EXPECT_EQ(Get(5132), u"Annuler");
  EXPECT_EQ(Get(5200), u"\u00e9l\u00e9ment");
  EXPECT_EQ(Get(5101), u"Tovi Meetings");  // not translated: the base string
  EXPECT_EQ(Get(1003), u"Notes");
  EXPECT_EQ(LoadStringFromRes(4999, nullptr, 0), 0);

  // A language table that is missing or malformed leaves only the base.
  EXPECT_EQ(LoadResXml(5009), 0);
  EXPECT_EQ(Get(5132), u"Cancel");
  ASSERT_EQ(LoadResXml(5004), 1);
  // The failed load also drops the language table loaded just before, so the base string is back.
  EXPECT_EQ(LoadResXml(5005), 0);
  EXPECT_EQ(Get(5132), u"Cancel");

  // A new start-up forgets the language table.
  ASSERT_EQ(LoadResXml(5004), 1);
  ASSERT_EQ(StrbankStartup(m_hModule, 5000), 1);
  EXPECT_EQ(Get(5132), u"Cancel");
}

TEST_F(Strbank, BuffersAreNeverOverrun) {
  ASSERT_EQ(StrbankStartup(m_hModule, 5000), 1);
  char16_t buf[8] = u"xxxxxxx";
  // Four units and the null fill buf[0] to buf[4]; buf[5] must keep its x.
  EXPECT_EQ(LoadStringFromRes(5101, buf, 5), 4);
  EXPECT_EQ(std::u16string(buf), u"Tovi");
  EXPECT_EQ(buf[5], u'x');
  // Capacity 1 has room for the null alone.
  EXPECT_EQ(LoadStringFromRes(5101, buf, 1), 0);
  EXPECT_EQ(buf[0], 0);
  buf[0] = u'x';
  EXPECT_EQ(LoadStringFromRes(777, buf, 8), 0);
  EXPECT_EQ(buf[0], 0);
  buf[0] = u'x';
  // A buffer with capacity 0 is refused and nothing is written, not even a null.
  EXPECT_EQ(LoadStringFromRes(5101, buf, 0), 0);
  EXPECT_EQ(buf[0], u'x');
  EXPECT_EQ(LoadStringFromRes(5101, nullptr, 8), 0);
  EXPECT_EQ(LoadStringFromRes(5101, buf, -1), 0);
}

TEST_F(Strbank, WithoutALibraryTheBankIsEmpty) {
  // The bank lives as long as the process, so this relies on the TearDown of earlier tests having
  // emptied it.
  EXPECT_EQ(LoadResXml(5004), 0);
  EXPECT_EQ(LoadStringFromRes(5101, nullptr, 0), 0);
  EXPECT_EQ(StrbankStartup(nullptr, 5000), 0);
  EXPECT_EQ(LoadStringFromRes(5101, nullptr, 0), 0);
  // A failed start-up replaces a good one.
  ASSERT_EQ(StrbankStartup(m_hModule, 5000), 1);
  EXPECT_EQ(StrbankStartup(m_hModule, 5005), 0);
  EXPECT_EQ(LoadStringFromRes(5132, nullptr, 0), 0);
  // 5004 is a good table, but the failed start-up also dropped the module it would be read from.
  EXPECT_EQ(LoadResXml(5004), 0);
}

}  // namespace
