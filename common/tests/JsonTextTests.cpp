// The compact JSON form every plug-in file is written in, and whole-file replacement.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/AtomicFile.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "jvxtest/TempDir.h"

// Object members come out sorted by key byte for byte, whatever order they were added in: "B"
// (0x42) precedes "a" (0x61). A null member is written as null rather than dropped, there are no
// spaces, and one newline ends the text.
TEST(JsonText, CompactFormInKeyOrderWithRawUtf8) {
  Json::Value root(Json::objectValue);
  root["b"] = 1;
  root["B"] = "\xC3\xA9\xE4\xB8\xAD";
  root["a"]["z"] = Json::Value(Json::arrayValue);
  root["a"]["y"] = Json::Value();
  root["c"] = 1.5;
  root["d"] = true;
  root["e"] = "quote\" back\\ \n";
  EXPECT_EQ(
      "{\"B\":\"\xC3\xA9\xE4\xB8\xAD\",\"a\":{\"y\":null,\"z\":[]},\"b\":1,\"c\":1.5,"
      "\"d\":true,\"e\":\"quote\\\" back\\\\ \\n\"}\n",
      WriteCompactJson(root));
  // The wide writer gives the same text in UTF-16: the two bytes C3 A9 become the single unit
  // 00E9.
  Json::Value array(Json::arrayValue);
  array.append("\xC3\xA9");
  EXPECT_EQ(Jvx::CStringT<char16_t>(u"[\"\u00e9\"]\n"), WriteCompactJsonW(array));
}

TEST(JsonText, ReadsWithCommentsAndRejectsBrokenText) {
  Json::Value root(7);
  EXPECT_TRUE(ParseJsonText("// note\n{\"a\": /* x */ [1, 2]}", root));
  EXPECT_EQ(2u, root["a"].size());
  // The 7 is a marker. A refused text must leave the caller's value alone, so code may keep a
  // default in it and ignore a failure.
  Json::Value untouched(7);
  // In turn: no text, an object left open, a member without a value, letters after the root, and a
  // second root.
  for (const char* szBad : {"", "{", "{\"a\":}", "[1]x", "{} {}"}) {
    EXPECT_FALSE(ParseJsonText(szBad, untouched)) << szBad;
    EXPECT_EQ(7, untouched.asInt()) << szBad;
  }
  // \u escapes and raw UTF-8 read back the same.
  Json::Value escaped;
  Json::Value raw;
  // The doubled backslash sends a six-character escape to the parser; the next text holds the
  // character itself.
  ASSERT_TRUE(ParseJsonTextW(u"[\"\\u00e9\"]", escaped));
  ASSERT_TRUE(ParseJsonTextW(u"[\"\u00e9\"]", raw));
  EXPECT_EQ(escaped, raw);
}

namespace {

// nArrays arrays one inside the other around the number 1: nArrays + 1 levels.
std::string NestedArrays(size_t nArrays) {
  // For example, 2 gives "[[1]]", which is three levels counting the number.
  return std::string(nArrays, '[') + "1" + std::string(nArrays, ']');
}

}  // namespace

// JsonCpp's own reader reports too much nesting by throwing, while callers here expect a plain
// false. Both parsers must keep to that, at the same limit.
TEST(JsonText, RefusesDeepNestingWithoutThrowing) {
  using Parse = bool (*)(const std::string&, Json::Value&);
  for (const Parse parse : {Parse(&ParseJsonText), Parse(&ParseStrictJsonText)}) {
    Json::Value root(7);
    // One call is checked for two things: the inner macro sees the result, the outer one sees
    // whether an exception escapes.
    EXPECT_NO_THROW(EXPECT_FALSE(parse(NestedArrays(50000), root)));
    EXPECT_NO_THROW(EXPECT_FALSE(parse("{\"a\":" + NestedArrays(50000) + "}", root)));
    // Arrays and objects in turn, 50000 of each and none closed. This shows that mixed nesting is
    // refused without a throw as well.
    std::string strObjects;
    for (int i = 0; i < 50000; ++i) {
      strObjects += "[{\"\":";
    }
    EXPECT_NO_THROW(EXPECT_FALSE(parse(strObjects, root)));
    EXPECT_EQ(7, root.asInt());
    // At the limit the text still reads; one level more does not.
    ASSERT_TRUE(parse(NestedArrays(kJsonNestingLimit - 1), root));
    // Walks down through the first element of each array. With a limit of 3 the text would be
    // "[[1]]": the loop runs for i = 0 and 1, passes two arrays and ends on the number.
    const Json::Value* pInner = &root;
    for (unsigned i = 0; i + 1 < kJsonNestingLimit; ++i) {
      ASSERT_TRUE(pInner->isArray());
      pInner = &(*pInner)[0];
    }
    EXPECT_EQ(1, pInner->asInt());
    // A fresh marker is needed, because root now holds the nested arrays from the successful read.
    Json::Value refused(7);
    EXPECT_FALSE(parse(NestedArrays(kJsonNestingLimit), refused));
    EXPECT_EQ(7, refused.asInt());
  }
}

// The strict parser must refuse every text of the table, while the parser for stored files takes
// those marked true. The lenient one thus allows comments, a trailing comma, a repeated key and a
// root that is a bare number or string, but neither text after the root nor single quotes.
TEST(JsonText, OutsideTextIsReadStrictly) {
  struct Case {
    const char* szText;
    bool bStored;  // our own stored files allow comments
  };
  const Case kCases[] = {
      {"{\"a\":1} // note", true}, {"/* x */ {\"a\":1}", true},
      {"{\"a\":1,}", true},        {"[1,2,]", true},
      {"{\"a\":1} x", false},      {"{\"a\":1}{}", false},
      {"{\"a\":1,\"a\":2}", true}, {"5", true},
      {"\"text\"", true},          {"{'a':1}", false},
  };
  for (const Case& c : kCases) {
    Json::Value strict(7);
    EXPECT_FALSE(ParseStrictJsonText(c.szText, strict)) << c.szText;
    EXPECT_EQ(7, strict.asInt()) << c.szText;
    Json::Value stored;
    EXPECT_EQ(c.bStored, ParseJsonText(c.szText, stored)) << c.szText;
  }
  Json::Value root;
  // Strict still allows white space around the root. The wide text is converted on the way in, so
  // the string is held as the UTF-8 bytes C3 A9.
  ASSERT_TRUE(ParseStrictJsonTextW(u" {\"a\": [1, \"\u00e9\"], \"b\": {}}\n", root));
  EXPECT_EQ("\xC3\xA9", root["a"][1].asString());
  EXPECT_TRUE(root["b"].isObject());
  // The same value is used again on purpose: a successful read replaces the earlier object with
  // the array.
  ASSERT_TRUE(ParseStrictJsonText("[]", root));
  EXPECT_TRUE(root.isArray());
}

TEST(JsonText, HalfASurrogatePairIsRefusedEitherHalf) {
  using Parse = bool (*)(const std::string&, Json::Value&);
  for (const Parse parse : {Parse(&ParseJsonText), Parse(&ParseStrictJsonText)}) {
    // In turn: a low half in a key, a low half alone, a high half at the end of a string, a high
    // half before an ordinary escape, a pair split by \n, and a pair in the wrong order. Raw
    // literals keep the backslashes for the parser.
    for (const char* szBad :
         {R"({"\uDFAA":0})", R"(["\udc00"])", R"(["a\uDBFF"])", R"(["\uD83D\u0041"])",
          R"(["\uD83D\n\uDE00"])", R"(["\uDE00\uD83D"])"}) {
      Json::Value untouched(7);
      EXPECT_FALSE(parse(szBad, untouched)) << szBad;
      EXPECT_EQ(7, untouched.asInt()) << szBad;
    }
    Json::Value root;
    ASSERT_TRUE(parse(R"(["\uD83D\uDE00", "\\uDFAA", "\\\uD83D\uDE00x"])", root));
    EXPECT_EQ("\xF0\x9F\x98\x80", root[0].asString());
    EXPECT_EQ("\\uDFAA", root[1].asString());  // an escaped backslash, then letters
    EXPECT_EQ("\\\xF0\x9F\x98\x80x", root[2].asString());
  }
}

// An array of simple values stays on one line, but one that holds an object is spread over several
// lines, its bracket starting a new one. The space left after "list" and its colon belongs to the
// form, so it must stay in the expected text.
TEST(JsonText, StyledFormIndentsThreeSpaces) {
  Json::Value root(Json::objectValue);
  root["b"] = "\u00e9";
  root["a"].append(1);
  root["a"].append(true);
  EXPECT_EQ(WriteStyledJson(root), "{\n   \"a\" : [ 1, true ],\n   \"b\" : \"\u00e9\"\n}\n");
  Json::Value nested(Json::objectValue);
  nested["list"].append(root);
  EXPECT_EQ(WriteStyledJson(nested),
            "{\n   \"list\" : \n   [\n      {\n         \"a\" : [ 1, true ],\n"
            "         \"b\" : \"\u00e9\"\n      }\n   ]\n}\n");
}

TEST(AtomicFile, ReplacesWholeAndFailsCleanly) {
  jvxtest::TempDir dir;
  const std::filesystem::path file = dir.path() / "state.json";
  const std::u16string strPath(file.u16string());
  ASSERT_TRUE(WriteFileReplacing(strPath.c_str(), "old"));
  ASSERT_TRUE(WriteFileReplacing(strPath.c_str(), "new\n"));
  // Binary mode keeps the newline as written, so the comparison is of the exact bytes.
  std::ifstream in(file, std::ios::binary);
  std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ("new\n", strText);
  size_t nFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++nFiles;
  }
  EXPECT_EQ(1u, nFiles);  // no temporary file left
  // The parent folder "no" does not exist, and the write fails rather than creating it.
  const std::u16string strMissing((dir.path() / "no" / "such.json").u16string());
  EXPECT_FALSE(WriteFileReplacing(strMissing.c_str(), "x"));
  EXPECT_FALSE(WriteFileReplacing(nullptr, "x"));
}

// A write that fails says why: a full disk, a folder that cannot be written. The old file stays
// as it was.
TEST(AtomicFile, AFailedWriteNamesItsCause) {
  jvxtest::TempDir dir;
  const std::filesystem::path file = dir.path() / "state.json";
  const std::u16string strPath(file.u16string());
  ASSERT_TRUE(WriteFileReplacing(strPath.c_str(), "old"));
  // An ordinary file where the third case needs a folder. The unnamed stream closes at the end of
  // this statement, so the file is complete before the cases run.
  std::ofstream(dir.path() / "plain", std::ios::binary) << "a file, not a folder";
  struct Case {
    std::filesystem::path target;
    const char* szFullDisk;  // the folder JVX_FULL_DISK names, or null
    const char16_t* szCause;
  };
  // The first case keeps a pointer into this string, so it has to live as long as the table.
  const std::string strFolder = dir.path().string();
  const Case kCases[] = {
      {file, strFolder.c_str(), u"the disk is full"},
      {dir.path() / "no" / "such.json", nullptr, u"the folder cannot be written"},
      {dir.path() / "plain" / "state.json", nullptr, u"the folder cannot be written"},
  };
  // The observer captures nothing and so cannot reach a local vector directly; a static pointer
  // can be used without a capture.
  static std::vector<std::u16string>* s_pLines = nullptr;
  std::vector<std::u16string> vecLines;
  s_pLines = &vecLines;
  SetConsoleLineObserverForTesting(
      [](const std::u16string& strLine) { s_pLines->push_back(strLine); });
  for (const Case& c : kCases) {
    vecLines.clear();
    if (c.szFullDisk != nullptr) {
      setenv("JVX_FULL_DISK", c.szFullDisk, 1);
    }
    const std::u16string strTarget(c.target.u16string());
    // The result is kept and checked only after the variable is unset. A failed ASSERT leaves the
    // test at once, and the setting would then spill into later tests.
    const bool bWritten = WriteFileReplacing(strTarget.c_str(), "new");
    unsetenv("JVX_FULL_DISK");
    EXPECT_FALSE(bWritten) << c.target;
    // Exactly one line is expected for a failure. This is an ASSERT because the next checks read
    // element 0.
    ASSERT_EQ(1u, vecLines.size()) << c.target;
    EXPECT_NE(std::u16string::npos, vecLines[0].find(strTarget)) << c.target;
    EXPECT_NE(std::u16string::npos, vecLines[0].find(c.szCause)) << c.target;
  }
  // The observer goes first: a line logged after the pointer is cleared would be written through
  // null.
  SetConsoleLineObserverForTesting(nullptr);
  s_pLines = nullptr;
  std::ifstream in(file, std::ios::binary);
  // The first case aimed at this very file, so its old text proves that the failed write never
  // touched it.
  EXPECT_EQ("old",
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(u"the disk is full", WriteFailureCauseOfError(ERROR_DISK_FULL));
}

// A write killed before its rename left "<file>.tmpXXXXXX"; the next write of the file removes it,
// and leaves the one another writer holds while it writes.
TEST(AtomicFile, TheNextWriteRemovesWhatAKilledWriteLeft) {
  jvxtest::TempDir dir;
  const std::filesystem::path file = dir.path() / "userSetting.json";
  // All three leftovers have ".tmp" and six more characters after a target's name; only the first
  // two belong to the file written below.
  const std::filesystem::path stale = dir.path() / "userSetting.json.tmpQ7rT2x";
  const std::filesystem::path live = dir.path() / "userSetting.json.tmpBusy42";
  const std::filesystem::path other = dir.path() / "defaultSetting.json.tmpQ7rT2x";
  for (const auto& p : {stale, live, other}) {
    std::ofstream(p, std::ios::binary) << "{\"half\":";
  }
  // An flock lock belongs to the open file, not to the process, so this descriptor stands in for
  // another writer although the test runs in one process. The lock must be held before the write
  // starts.
  const int held = open(live.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  const std::u16string strPath(file.u16string());
  ASSERT_TRUE(WriteFileReplacing(strPath.c_str(), "{}\n"));
  // Closing drops the lock, so it has to come after the write; earlier, the live file would look
  // like an abandoned one.
  close(held);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));  // another file's, removed by its own next write
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ("{}\n",
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}
