// The meeting information with its join-link rewrite, the character filter and the address cache.

#include <gtest/gtest.h>
#include <schema/SchemaSamples.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/utf.h>

#include <filesystem>
#include <regex>

#include "TestSupport.h"
#include "common/PathApi.h"
#include "common/ResourceLoader.h"
#include "common/ServiceDomains.h"
#include "global/CharFilter.h"
#include "global/Ex2SmtpCache.h"
#include "global/JsonRead.h"
#include "global/MeetingInfo.h"
#include "jvxtest/Files.h"

using W = Jvx::CStringT<char16_t>;
namespace sch = jvxtest::schema;

namespace calbridgetest {
namespace {

// The expression as the ECMAScript form writes it, for short texts.
std::string ReferenceRewrite(const std::string& s) {
  // Matches an optional subdomain, one of the production domains in any case, and an id of at
  // least one character that ends before &, a quote, < or white space. It is static so that the
  // expression is compiled once.
  static const std::regex re("https://([\\w.-]+\\.)?(" TOVI_PRODUCTION_DOMAINS
                             ")/launch/edl\\?muid=[^&\"<\\s]+",
                             std::regex::ECMAScript | std::regex::icase);
  // In the replacement "$&" stands for the whole match, and the second & is the literal one that
  // begins "&from=plugin".
  return std::regex_replace(s, re, "$&&from=plugin");
}

std::string Rewrite(const std::string& s) {
  return calbridge::RewriteJoinLinksUtf8(s);
}

TEST(JoinLinkRewrite, MatchesTheReferenceForm) {
  // Besides plain links, these cover two links in one text, a link inside an HTML attribute, upper
  // case, and forms that must stay as they are: another host, http, another parameter name and an
  // empty id.
  const char* kCases[] = {
      "https://tovi.com/launch/edl?muid=abc123",
      ("Join: https://us02web.tovi.com/launch/edl?muid=X-1 and "
       "https://us02web.tovi.com/launch/edl?muid=X-1."),
      "https://tovi.com/launch/edl?muid=abc&pwd=1",
      "https://example.com/launch/edl?muid=abc",
      "https://tovi.com/launch/edl?id=abc",
      "<a href=\"https://TOVI.COM.BR/launch/edl?muid=q\">x</a>",
      "http://tovi.com/launch/edl?muid=abc",
      "https://tovi.io/launch/edl?muid=",
      "",
  };
  for (const char* sz : kCases) {
    EXPECT_EQ(Rewrite(sz), ReferenceRewrite(sz)) << sz;
  }
  // A fixed expectation beside the comparison pins where the parameter goes: straight after the id
  // and before any later parameter.
  EXPECT_EQ(Rewrite("https://tovi.com/launch/edl?muid=abc&pwd=1"),
            "https://tovi.com/launch/edl?muid=abc&from=plugin&pwd=1");
}

// The expected text is built alongside the input, because the reference expression is meant for
// short texts. A thousand lines of a little over 1030 characters each pass the million checked
// below.
TEST(JoinLinkRewrite, ALongInvitationIsRewrittenWhole) {
  std::string strText;
  std::string strExpected;
  const std::string strFiller(1000, 'x');
  for (int i = 0; i < 1000; ++i) {
    const std::string strLink = "https://tovi.com/launch/edl?muid=m" + std::to_string(i);
    strText += strFiller + " " + strLink + "\n";
    strExpected += strFiller + " " + strLink + "&from=plugin\n";
  }
  ASSERT_GT(strText.size(), 1000000u);
  EXPECT_EQ(Rewrite(strText), strExpected);
}

TEST(MeetingInfo, OptionWordAAndKeys) {
  sch::pb::MeetingProto m = sch::SampleMeeting();
  // Bits 21 and 20 are both set to show which one wins. Bit 59 is clear, so no restrictJoinDomains
  // member may appear.
  m.set_number29((int64_t{1} << 60) | (int64_t{1} << 21) | (int64_t{1} << 20));
  m.set_originalmeetingnumber(777);
  m.set_joinurl("https://tovi.com/launch/edl?muid=abc");
  m.set_recurringtype(2);
  calbridge::CMeetingInfo info;
  ASSERT_TRUE(info.ParseFromPBString(W(Wide(sch::ToBase64(m)).c_str())));
  const Json::Value& j = info.m_jsonMeeting;
  EXPECT_FALSE(j["isSignedInUsersMeetingOn"].asBool());
  EXPECT_FALSE(j.isMember("restrictJoinDomains"));
  EXPECT_EQ(j["audioOption"].asInt(), 0);  // bit 21 before bit 20
  // The original meeting number takes the place of the meeting key, both in the JSON and in the
  // member.
  EXPECT_EQ(j["meetingKey"].asString(), "777");
  EXPECT_EQ(j["originalMeetingNumber"].asString(), "777");
  EXPECT_EQ(std::u16string(info.m_strMeetingKey.c_str()), u"777");
  EXPECT_EQ(j["joinUrl"].asString(), "https://tovi.com/launch/edl?muid=abc&from=plugin");
  EXPECT_FALSE(j.isMember("hostId"));
  EXPECT_EQ(info.m_nRecurringType, 2);
  // Empty text is a parse failure, not an empty meeting.
  EXPECT_FALSE(info.ParseFromPBString(W()));
}

// The bits are ranked: 25 gives 3, then 21 gives 0, then 20 gives 1, and with none of them the
// answer is 2. The last case sets only bit 59, which leaves the audio at 2 but brings in
// restrictJoinDomains.
TEST(MeetingInfo, AudioOptionOverBits) {
  struct Case {
    int64_t llWord;
    int nAudio;
  } kCases[] = {{int64_t{1} << 25 | int64_t{1} << 21, 3},
                {int64_t{1} << 21, 0},
                {int64_t{1} << 20, 1},
                {0, 2},
                {int64_t{1} << 59, 2}};
  for (const Case& c : kCases) {
    sch::pb::MeetingProto m;
    m.set_number29(c.llWord);
    m.set_meetingkey(5);
    calbridge::CMeetingInfo info;
    ASSERT_TRUE(info.ParseFromPBString(W(Wide(sch::ToBase64(m)).c_str())));
    EXPECT_EQ(info.m_jsonMeeting["audioOption"].asInt(), c.nAudio) << c.llWord;
    EXPECT_EQ(info.m_jsonMeeting.isMember("restrictJoinDomains"), ((c.llWord >> 59) & 1) == 1);
    // Without an original number the meeting's own key is used.
    EXPECT_EQ(info.m_jsonMeeting["meetingKey"].asString(), "5");
  }
}

// The UTF-8 form in which texts enter JSON values and the address cache's keys: the text up to
// its first NUL, a unit without its other half as U+FFFD.
TEST(JsonReadText, Utf8OfWideTextUpToItsFirstNul) {
  // Texts that contain a NUL are given with an explicit length, since a plain literal would
  // already end there. The long case turns 300 units into 600 bytes, so a result sized by the
  // number of units would be cut short.
  const struct {
    std::u16string strWide;
    std::string strUtf8;
  } kCases[] = {
      {u"", ""},
      {u"/o=Org/cn=carl", "/o=Org/cn=carl"},
      {u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},
      {u"\u4F1A\u8BAE", "\xE4\xBC\x9A\xE8\xAE\xAE"},
      {u"\U0001F600!", "\xF0\x9F\x98\x80!"},
      {std::u16string(u"ab\0cd", 5), "ab"},
      {std::u16string(u"\0x", 2), ""},
      {std::u16string(1, u'a') + char16_t(0xD800) + u"b",
       "a\xEF\xBF\xBD"
       "b"},
      {std::u16string(300, u'\u00fc'),
       [] {
         std::string s;
         for (int i = 0; i < 300; ++i) {
           s += "\xC3\xBC";
         }
         return s;
       }()},
  };
  for (const auto& c : kCases) {
    const std::string strGot = calbridge::json::Utf8(W(c.strWide));
    EXPECT_EQ(strGot, c.strUtf8) << jvxwin::Utf16ToUtf8(c.strWide);
    EXPECT_EQ(strGot.size(), c.strUtf8.size());
  }
}

TEST(CharFilter, ParseCodePoints) {
  // Each code point is hexadecimal and ends with a space. 1F600 becomes a surrogate pair, values
  // above 10FFFF such as 110000 are dropped, and a character that is no hex digit yields a NUL
  // unit before the parsing goes on.
  struct Case {
    const char16_t* szIn;
    std::u16string strOut;
  } kCases[] = {
      {u"41 ", u"A"},
      {u"1F600 ", u"\xD83D\xDE00"},
      {u"110000 41 ", u"A"},
      {u"  42 43 ", u"BC"},
      {u"z41 ", std::u16string(1, u'\0') + u"A"},
      {u"FFFFFFFFFF 41 ", u"A"},
  };
  for (const Case& c : kCases) {
    const W s = calbridge::CCharFilter::ParseCodePoints(W(c.szIn));
    // Built from data and length because one expected result begins with a NUL, which c_str would
    // cut to nothing.
    EXPECT_EQ(std::u16string(s.data(), s.GetLength()), c.strOut) << jvxwin::NativePath(c.szIn);
  }
}

TEST(CharFilter, ReplacesEveryOccurrenceFromTheTable) {
  calbridge::CCharFilter filter;
  filter.LoadFromText(W(u"[{\"cp\":{\"o\":\"202E \"}},{\"cp\":{\"o\":\"1F600 \"}},{\"x\":1}]"));
  // The third entry has no "cp" and is skipped, which leaves two sequences.
  EXPECT_EQ(filter.Sequences().size(), 2u);
  W s(u"a\u202Eb\u202Ec\u202E \xD83D\xDE00");
  filter.Filter(s);
  // The surrogate pair is replaced as one sequence, so it gives a single dash and not two.
  EXPECT_EQ(std::u16string(s.c_str()), u"a-b-c- -");
}

TEST(CharFilter, LoadsResource409OfThePackage) {
  CResourceLoader loader;
  ASSERT_TRUE(loader.LoadFromFolder(W(Wide(CALBRIDGE_TEST_INSTALL).c_str()), u"koprc.dll"));
  calbridge::CCharFilter filter(&loader);
  // No table is loaded by hand here, so the replacement proves that the filter got its sequences
  // through the loader.
  W s(u"x\u202Ey");
  filter.Filter(s);
  EXPECT_EQ(std::u16string(s.c_str()), u"x-y");
  EXPECT_FALSE(filter.Sequences().empty());
}

class AddressCacheTest : public GlobalStateTest {
 protected:
  std::filesystem::path CachePath() {
    char16_t szPath[MAX_PATH] = {};
    EXPECT_GT(GetPluginAppDataPath(u"ex2smtp.json", szPath), 0);
    return jvxwin::NativePath(szPath);
  }
};

// A second store under the same key replaces the list instead of adding to it. An empty list is
// written to the file, yet a lookup of it reports a miss, just like an unknown key.
TEST_F(AddressCacheTest, StoreReplacesAndLookupMissesEmpty) {
  ASSERT_TRUE(m_pGlobal->StoreEx2Smtp(W(u"/o=ex/cn=a"), {W(u"a@x.com"), W(u"b@x.com")}));
  ASSERT_TRUE(m_pGlobal->StoreEx2Smtp(W(u"/o=ex/cn=a"), {W(u"c@x.com")}));
  ASSERT_TRUE(m_pGlobal->StoreEx2Smtp(W(u"/o=ex/cn=e"), {}));
  EXPECT_EQ(jvxtest::ReadFileBytes(CachePath()),
            "{\"/o=ex/cn=a\":[\"c@x.com\"],\"/o=ex/cn=e\":[]}\n");
  // A new state has nothing in memory, so its answers must come from the file.
  calbridge::CGlobalInfo fresh;
  std::vector<W> vec;
  EXPECT_TRUE(fresh.LookupEx2Smtp(W(u"/o=ex/cn=a"), vec));
  ASSERT_EQ(vec.size(), 1u);
  EXPECT_EQ(std::u16string(vec[0].c_str()), u"c@x.com");
  EXPECT_FALSE(fresh.LookupEx2Smtp(W(u"/o=ex/cn=e"), vec));
  EXPECT_FALSE(fresh.LookupEx2Smtp(W(u"/o=ex/cn=none"), vec));
}

TEST_F(AddressCacheTest, ACorruptOrNonObjectFileIsReplacedByTheNextStore) {
  // The four texts are a cut-off object, an array, a bare string and a valid object whose value
  // has the wrong type. None may give an address or block the next store.
  for (const char* szBad : {"{\"a\":[", "[1,2]", "\"text\"", "{\"k\":\"notarray\"}"}) {
    jvxtest::WriteFileBytes(CachePath(), szBad);
    calbridge::CGlobalInfo fresh;
    std::vector<W> vec;
    EXPECT_FALSE(fresh.LookupEx2Smtp(W(u"k"), vec)) << szBad;
    ASSERT_TRUE(fresh.StoreEx2Smtp(W(u"k"), {W(u"k@x.com")}));
    EXPECT_TRUE(fresh.LookupEx2Smtp(W(u"k"), vec));
    Json::Value root;
    EXPECT_TRUE(calbridge::CEx2SmtpCache::ReadCacheText(jvxtest::ReadFileBytes(CachePath()), root));
  }
}

TEST_F(AddressCacheTest, AProcessKilledDuringAStoreLeavesTheOldOrTheNewFile) {
  ASSERT_TRUE(m_pGlobal->StoreEx2Smtp(W(u"old"), {W(u"old@x.com")}));
  const std::string strOld = jvxtest::ReadFileBytes(CachePath());
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  // The child stores over and over until it is killed, so that the kill can fall in the middle of
  // a write.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipefd[0]);
    calbridge::CGlobalInfo child;
    // A long list makes each store take longer and so widens the time in which the kill can
    // interrupt one.
    std::vector<W> vecMany;
    for (int i = 0; i < 2000; ++i) {
      vecMany.push_back(W(u"someone@example.com"));
    }
    for (int i = 0;; ++i) {
      child.StoreEx2Smtp(W(u"new"), vecMany);
      // One byte after the first finished store tells the parent that "new" has reached the file
      // at least once.
      if (i == 0) {
        const char c = 'x';
        (void)!write(pipefd[1], &c, 1);
      }
    }
  }
  // The parent gives up its write end, so if the child dies early the read returns 0 and the test
  // fails instead of waiting forever.
  close(pipefd[1]);
  char c = 0;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  close(pipefd[0]);
  kill(pid, SIGKILL);
  int status = 0;
  // The child is reaped before the file is read, so nothing can still be writing to it.
  waitpid(pid, &status, 0);
  Json::Value root;
  const std::string strNow = jvxtest::ReadFileBytes(CachePath());
  EXPECT_TRUE(calbridge::CEx2SmtpCache::ReadCacheText(strNow, root)) << strNow.substr(0, 80);
  // Both keys must be there: the child's store keeps the entries already in the file, and an
  // interrupted one must not lose them.
  EXPECT_TRUE(root.isMember("old"));
  EXPECT_TRUE(root.isMember("new"));
}

}  // namespace
}  // namespace calbridgetest
