// Launch strings, percent coding, the parameter list, capability minima and language codes.
#include <gtest/gtest.h>
#include <win/prefix.h>

#include <cstring>

#include "common/ClientRequests.h"
#include "common/PluginImpHelper.h"
#include "jvxtest/Cases.h"
#include "jvxtest/TempDir.h"

namespace {

// Compares what the client's text helpers return with literal expected strings and codes, so a
// change in letter case, order, separators or limits shows up as a failure. Most checks run from
// tables: a row holds a name, an input and its expected result, and the name labels the row when
// it fails. The coding rows go through both the string forms and the buffer forms of the same
// functions, and the launch tests then rely on that coding when they fill a helper and build a URL
// or a command line from it. Later tables check version minima on either side of the limit and map
// language ids to codes, which the last test sees appended to a list.
struct CodingCase {
  const char* name;
  std::string plain;
  std::string encoded;
};
// GoogleTest prints a parameter through this operator when a row fails; without it the message
// would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const CodingCase& c) {
  return os << c.name;
}

class UrlCoding : public ::testing::TestWithParam<CodingCase> {};

// One row serves both directions, so its encoded text must be exactly what the encoder writes. A
// row with "%3B" would decode well but fail the first check, because the encoder writes lower-case
// hex digits.
TEST_P(UrlCoding, EncodesAndDecodesBack) {
  EXPECT_EQ(UrlEncode(GetParam().plain), GetParam().encoded);
  EXPECT_EQ(UrlDecode(GetParam().encoded), GetParam().plain);
}

TEST_P(UrlCoding, TheBufferFormsGiveTheSame) {
  const CodingCase& c = GetParam();
  // As the callers allocate: four bytes per input byte and one.
  std::string output(c.plain.size() * 4 + 1, '#');
  // The encoder gets no buffer size, so the caller must provide the room. For "6;;" the buffer has
  // 3 * 4 + 1 = 13 bytes, and the result "6%3b%3b" takes 7 and a terminator. The '#' filling would
  // show up in the comparison if the terminator were not written.
  UrlEncode(c.plain.c_str(), output.data(), static_cast<int>(c.plain.size()));
  EXPECT_EQ(std::string(output.c_str()), c.encoded);
  int nDecoded = -1;
  char* pDecoded = nullptr;
  // A length of 0 tells the decoder to read up to the terminator. The result is the decoded byte
  // count, which is 0 for the Empty row although an array is still handed out.
  EXPECT_EQ(UrlDecode(c.encoded.c_str(), 0, &nDecoded, &pDecoded),
            static_cast<int>(c.plain.size()));
  // Stops here on null, since the next checks read through the pointer.
  ASSERT_NE(pDecoded, nullptr);
  EXPECT_EQ(std::string(pDecoded, static_cast<size_t>(nDecoded)), c.plain);
  EXPECT_EQ(pDecoded[nDecoded], '\0');
  // The array belongs to the caller and must be released with the array form of delete.
  delete[] pDecoded;
}

// A blank becomes %20 and not a plus sign, and a plus sign is itself escaped. Non-ASCII text is
// coded byte by byte, so the two UTF-8 bytes of one letter give two escapes.
INSTANTIATE_TEST_SUITE_P(Cases,
                         UrlCoding,
                         ::testing::Values(CodingCase{"Unreserved", "aZ09-._", "aZ09-._"},
                                           CodingCase{"ProfileText", "6;;", "6%3b%3b"},
                                           CodingCase{"BlankAndNonAscii", "a b\xc3\xa9",
                                                      "a%20b%c3%a9"},
                                           CodingCase{"PlusAndPercent", "+%", "%2b%25"},
                                           CodingCase{"Empty", "", ""}),
                         jvxtest::CaseName());

// An escape needs a percent sign and two hex digits, in either letter case. Anything else passes
// through unchanged, and a plus sign is not turned into a blank.
TEST(UrlDecodeOnly, KeepsWhatIsNotAnEscape) {
  EXPECT_EQ(UrlDecode("x%4"), "x%4");
  EXPECT_EQ(UrlDecode("%41"), "A");
  EXPECT_EQ(UrlDecode("%4a%4A"), "JJ");
  EXPECT_EQ(UrlDecode("a+b"), "a+b");
  EXPECT_EQ(UrlDecode("%zz"), "%zz");
}

TEST(UrlCodingBuffers, LengthsAndRefusals) {
  char out[16];
  std::memset(out, '#', sizeof out);
  UrlEncode("a b;c", out, 3);  // only the first three bytes
  EXPECT_STREQ(out, "a%20b");
  // For the encoder a length of 0 means no input, so it writes just the terminator. The decoder
  // takes 0 as the whole text, so the two length arguments are not interchangeable.
  UrlEncode("abc", out, 0);
  EXPECT_STREQ(out, "");
  // Filled again because the calls above wrote to the buffer; the '#' still in the first byte then
  // proves that the null input wrote nothing there.
  std::memset(out, '#', sizeof out);
  UrlEncode(nullptr, out, 3);
  UrlEncode("abc", nullptr, 3);
  EXPECT_EQ(out[0], '#');

  // With length 5, "%41%42" is read as "%41%4": the first escape gives A, the cut one stays as two
  // characters, so the result is 3. A whole text of exactly kMaxValueBytes is accepted, and one
  // byte more is refused rather than shortened.
  struct {
    const char* name;
    std::string text;
    int nLength;
    int nResult;
    bool bSet;
    std::string decoded;
  } cases[] = {
      {"FirstBytesOnly", "%41%42", 3, 1, true, "A"},
      {"AnEscapeCutByTheLengthStays", "%41%42", 5, 3, true, "A%4"},
      {"PercentAndOneDigitAtTheEnd", "x%4", 0, 3, true, "x%4"},
      {"Empty", "", 0, 0, true, ""},
      {"LongestWholeText", std::string(CPluginImpHelper::kMaxValueBytes, 'x'), 0,
       static_cast<int>(CPluginImpHelper::kMaxValueBytes), true,
       std::string(CPluginImpHelper::kMaxValueBytes, 'x')},
      {"WholeTextTooLongIsNotCut", std::string(CPluginImpHelper::kMaxValueBytes + 1, 'x'), 0, 0,
       false, ""},
      {"NegativeLength", "abc", -1, 0, false, ""},
  };
  for (const auto& c : cases) {
    // No row expects -7, so finding it afterwards shows that a refused call left the count alone.
    int nDecoded = -7;
    char* pDecoded = nullptr;
    EXPECT_EQ(UrlDecode(c.text.c_str(), c.nLength, &nDecoded, &pDecoded), c.nResult) << c.name;
    // The pointer is what tells an empty result from a refusal: Empty and NegativeLength both
    // return 0, but only Empty gets an array.
    EXPECT_EQ(pDecoded != nullptr, c.bSet) << c.name;
    if (pDecoded != nullptr) {
      EXPECT_EQ(nDecoded, c.nResult) << c.name;
      EXPECT_EQ(std::string(pDecoded), c.decoded) << c.name;
      delete[] pDecoded;
    } else {
      EXPECT_EQ(nDecoded, -7) << c.name;
    }
  }
  int nDecoded = -7;
  char* pDecoded = nullptr;
  EXPECT_EQ(UrlDecode(nullptr, 0, &nDecoded, &pDecoded), 0);
  EXPECT_EQ(pDecoded, nullptr);
  EXPECT_EQ(nDecoded, -7);
}

struct MaskCase {
  const char* name;
  std::string params;
  std::string shown;
};

std::ostream& operator<<(std::ostream& os, const MaskCase& c) {
  return os << c.name;
}

// A value is replaced only when its whole name matches, so "xpwd", "tokens" and "mytk" keep
// theirs. The value ends at an ampersand, at a blank before the next option or at the end of the
// text. An empty value stays empty instead of becoming "***", and the names and the other members
// stay readable.
class LaunchSecrets : public ::testing::TestWithParam<MaskCase> {};

TEST_P(LaunchSecrets, AreMaskedForTheDebuggerOutput) {
  EXPECT_EQ(MaskLaunchSecrets(GetParam().params), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table,
    LaunchSecrets,
    ::testing::Values(
        MaskCase{"NothingSecret", "  --url=tovilaunch://win.launch?action=profile&uname=6%3b%3b&",
                 "  --url=tovilaunch://win.launch?action=profile&uname=6%3b%3b&"},
        MaskCase{"UrlMembers",
                 "  --url=tovilaunch://win.launch?action=join&pwd=s%20e&tk=t1&token=t2&rtoken=t3&"
                 "pk=k1&kc=k2&sid=s1&confno=815&",
                 "  --url=tovilaunch://win.launch?action=join&pwd=***&tk=***&token=***&rtoken=***&"
                 "pk=***&kc=***&sid=***&confno=815&"},
        MaskCase{"FirstMemberAndLastWithoutAmpersand", "tovilaunch://win.launch?pwd=a&x=1&tk=b",
                 "tovilaunch://win.launch?pwd=***&x=1&tk=***"},
        MaskCase{"ExtraCommandOptions", " --pwd=secret --uid=7 --rtoken=abc",
                 " --pwd=*** --uid=7 --rtoken=***"},
        MaskCase{"EmptyValuesStayEmpty", "?pwd=&tk=&", "?pwd=&tk=&"},
        MaskCase{"NamesThatOnlyEndInASecretName", "?xpwd=1&tokens=2&mytk=3&",
                 "?xpwd=1&tokens=2&mytk=3&"},
        MaskCase{"Empty", "", ""}),
    jvxtest::CaseName());

class LaunchStrings : public ::testing::Test {
 protected:
  // Each test starts with an empty list, which the exact URLs and the null result for an unset
  // name depend on.
  void SetUp() override { m_helper.ResetParams(); }
  CPluginImpHelper m_helper;
};

TEST_F(LaunchStrings, TheProfileLaunchUrl) {
  m_helper.SetParam("action", "profile");
  m_helper.SetParam("uname", "6;;");
  EXPECT_EQ(m_helper.ActionCode(), 5);
  // Members appear in the order they were set, with their values encoded, and each one ends in an
  // ampersand, the last included.
  EXPECT_EQ(m_helper.BuildLaunchUrl(), "tovilaunch://win.launch?action=profile&uname=6%3b%3b&");
}

// Without the third argument the text is stored as it comes. Already encoded text has to be
// decoded on the way in, or building a URL would escape its percent signs again and turn "%3b"
// into "%253b".
TEST_F(LaunchStrings, OnlyTheThreeArgumentSetParamDecodes) {
  EXPECT_TRUE(m_helper.SetParam("uname", "6%3b%3b"));
  EXPECT_STREQ(m_helper.GetParam("uname"), "6%3b%3b");
  EXPECT_TRUE(m_helper.SetParam("uname", "6%3b%3b", true));
  EXPECT_STREQ(m_helper.GetParam("uname"), "6;;");
  EXPECT_TRUE(m_helper.SetParam("action", "%70rofile", true));
  EXPECT_EQ(m_helper.ActionCode(), 5);  // the decoded word sets the code
}

// The false argument affects uname alone; "from" is still encoded in the same URL.
TEST_F(LaunchStrings, UnameCanGoUnencoded) {
  m_helper.SetParam("action", "schedule");
  m_helper.SetParam("uname", "4;8 x");
  m_helper.SetParam("from", "a b");
  EXPECT_EQ(m_helper.BuildLaunchUrl(false),
            "tovilaunch://win.launch?action=schedule&uname=4;8 x&from=a%20b&");
  EXPECT_EQ(m_helper.BuildLaunchUrl(),
            "tovilaunch://win.launch?action=schedule&uname=4%3b8%20x&from=a%20b&");
}

TEST_F(LaunchStrings, TheStartLaunchUrlKeepsTheOrderOfSetting) {
  m_helper.SetParam("action", "start");
  m_helper.SetParam("sid", "fakedsid");
  m_helper.SetParam("launchtype", "groupShare");
  m_helper.SetParam("from", "winOutlookPlugin");
  m_helper.SetParam("sid", "fakedsid");  // a second set keeps the place
  EXPECT_EQ(m_helper.BuildLaunchUrl(),
            "tovilaunch://win.launch?action=start&sid=fakedsid&launchtype=groupShare&"
            "from=winOutlookPlugin&");
}

// The options come in a fixed order whatever the order of setting, and unset ones are written with
// nothing after the equals sign. The action is not among them. Encoding turns the blank in uname
// into %20, so the value stays one piece between the blanks that separate options.
TEST_F(LaunchStrings, TheCommandLineOfARunningClient) {
  m_helper.SetParam("action", "schedule");
  m_helper.SetParam("uname", "4;815 x;msOutlook;0;;");
  std::string strLine;
  ASSERT_TRUE(m_helper.BuildClientCommandLine("", strLine));
  EXPECT_EQ(strLine,
            "Tovi --cid= --conf.no= --kc= --pwd= --pk= --tk= --browser= --sid= --stype= --token= "
            "--uid= --uname=4%3b815%20x%3bmsOutlook%3b0%3b%3b --rtoken=");
  // Unlike the fixed options, mcv appears only once it has been set, even to an empty value. The
  // extra text goes after it, at the end.
  m_helper.SetParam("mcv", "");
  ASSERT_TRUE(m_helper.BuildClientCommandLine("--extra=1", strLine));
  EXPECT_NE(strLine.find(" --rtoken= --mcv= --extra=1"), std::string::npos);
}

TEST_F(LaunchStrings, ActionCodesFollowExactWordsOnly) {
  struct {
    const char* word;
    int code;
    // The two numberings differ: profile has action code 5 but copy-data action 6, so a code must
    // go through CopyDataActionOfCode and not be sent as it is.
    ULONG_PTR copyData;
  } cases[] = {{"join", 1, 1},     {"start", 2, 2},   {"launch", 3, 3},
               {"schedule", 4, 4}, {"profile", 5, 6}, {"getpac", 0, 0}};
  for (const auto& c : cases) {
    // A word that matches nothing can leave the earlier code standing, as the end of this test
    // shows, so without the reset the 5 of profile could carry over into the getpac round.
    m_helper.ResetParams();
    m_helper.SetParam("action", c.word);
    EXPECT_EQ(m_helper.ActionCode(), c.code) << c.word;
    EXPECT_EQ(CopyDataActionOfCode(m_helper.ActionCode()), c.copyData) << c.word;
  }
  m_helper.SetParam("action", "profile");
  // The capital S prevents a match, so the code stays 5 while the stored text changes. The text
  // and the code can therefore disagree after a second set.
  m_helper.SetParam("action", "Schedule");
  EXPECT_EQ(m_helper.ActionCode(), 5);
  EXPECT_STREQ(m_helper.GetParam("action"), "Schedule");
}

TEST_F(LaunchStrings, AValueTooLongIsRefusedNotCut) {
  const std::string strLong(CPluginImpHelper::kMaxValueBytes + 1, 'x');
  EXPECT_FALSE(m_helper.SetParam("uname", strLong.c_str()));
  EXPECT_EQ(m_helper.GetParam("uname"), nullptr);
  // Dropping one character leaves exactly kMaxValueBytes, the longest value accepted.
  EXPECT_TRUE(m_helper.SetParam("uname", strLong.substr(1).c_str()));
  CParamList list;
  // Names have their own limit of 127 bytes, and a null value is refused. The count of 1 below
  // shows that the refused calls left no entry behind.
  EXPECT_FALSE(list.Set(std::string(128, 'n').c_str(), "v"));
  EXPECT_TRUE(list.Set(std::string(127, 'n').c_str(), "v"));
  EXPECT_FALSE(list.Set("empty", nullptr));
  EXPECT_EQ(list.Count(), 1u);
}

// Each minimum of the table: met exactly, and just missed.
struct MinimumCase {
  const char* name;
  int bit;
  uint32_t major, minor, build;
  // False for minima whose build is 0. Subtracting 1 there would wrap the unsigned build to
  // 4294967295 instead of going below the minimum.
  bool buildCounts;
};
std::ostream& operator<<(std::ostream& os, const MinimumCase& c) {
  return os << c.name;
}

class CapabilityBoundary : public ::testing::TestWithParam<MinimumCase> {};

TEST_P(CapabilityBoundary, MetAtTheMinimumAndMissedJustBelow) {
  const MinimumCase& c = GetParam();
  ClientCapabilities caps;
  caps.SetVersion(c.major, c.minor, c.build);
  EXPECT_TRUE(caps.IsSupported(c.bit));
  if (c.buildCounts) {
    caps.SetVersion(c.major, c.minor, c.build - 1);
  } else {
    // Goes one minor version down with a high build instead: for Bit30, 5.6.99999 must still miss
    // 5.7.0, so a large build cannot make up for a lower minor version. This needs a minor version
    // of at least 1 in such rows.
    caps.SetVersion(c.major, c.minor - 1, 99999);
  }
  EXPECT_FALSE(caps.IsSupported(c.bit));
  // A higher major version is enough by itself: 4.0.0 meets Bit6, whose minimum is 3.5.16146,
  // although its minor version and build are smaller.
  caps.SetVersion(c.major + 1, 0, 0);
  EXPECT_TRUE(caps.IsSupported(c.bit));
}

// Minima do not always rise with the bit number: 4.3.39696 is enough for Bit17 but not for Bit16.
// Support for one bit therefore says nothing certain about a lower one.
INSTANTIATE_TEST_SUITE_P(Table,
                         CapabilityBoundary,
                         ::testing::Values(MinimumCase{"Bit6", 6, 3, 5, 16146, true},
                                           MinimumCase{"Bit7", 7, 3, 5, 22742, true},
                                           MinimumCase{"Bit8", 8, 3, 5, 22742, true},
                                           MinimumCase{"Bit9", 9, 3, 6, 17038, true},
                                           MinimumCase{"Bit11", 11, 4, 0, 24613, true},
                                           MinimumCase{"Bit12", 12, 4, 0, 39248, true},
                                           MinimumCase{"Bit13", 13, 4, 0, 39248, true},
                                           MinimumCase{"Bit14", 14, 4, 1, 12158, true},
                                           MinimumCase{"Bit15", 15, 4, 2, 38900, true},
                                           MinimumCase{"Bit16", 16, 4, 3, 41374, true},
                                           MinimumCase{"Bit17", 17, 4, 3, 39696, true},
                                           MinimumCase{"Bit18", 18, 4, 4, 1, true},
                                           MinimumCase{"Bit19", 19, 4, 5, 1, true},
                                           MinimumCase{"Bit20", 20, 4, 6, 1, true},
                                           MinimumCase{"Bit21", 21, 4, 6, 13990, true},
                                           MinimumCase{"Bit22", 22, 4, 6, 15592, true},
                                           MinimumCase{"Bit24", 24, 4, 6, 20350, true},
                                           MinimumCase{"Bit25", 25, 5, 0, 22415, true},
                                           MinimumCase{"Bit26", 26, 5, 2, 28995, true},
                                           MinimumCase{"Bit27", 27, 5, 3, 44433, true},
                                           MinimumCase{"Bit28", 28, 5, 5, 1, true},
                                           MinimumCase{"Bit29", 29, 5, 6, 1, true},
                                           MinimumCase{"Bit30", 30, 5, 7, 0, false},
                                           MinimumCase{"Bit31", 31, 5, 7, 0, false},
                                           MinimumCase{"Bit32", 32, 5, 8, 3, true},
                                           MinimumCase{"Bit33", 33, 5, 8, 6, true},
                                           MinimumCase{"Bit34", 34, 5, 9, 0, false},
                                           MinimumCase{"Bit35", 35, 5, 10, 0, false},
                                           MinimumCase{"Bit36", 36, 5, 12, 0, false},
                                           MinimumCase{"Bit37", 37, 5, 13, 0, false},
                                           MinimumCase{"Bit38", 38, 5, 14, 0, false},
                                           MinimumCase{"Bit39", 39, 6, 3, 0, false},
                                           MinimumCase{"Bit41", 41, 6, 4, 5, true},
                                           MinimumCase{"Bit42", 42, 6, 4, 5, true},
                                           MinimumCase{"Bit43", 43, 6, 4, 5, true},
                                           MinimumCase{"Bit44", 44, 6, 4, 5, true},
                                           MinimumCase{"Bit45", 45, 6, 5, 5, true},
                                           MinimumCase{"Bit46", 46, 7, 2, 0, false},
                                           MinimumCase{"Bit47", 47, 7, 2, 0, false},
                                           MinimumCase{"Bit48", 48, 7, 2, 0, false}),
                         jvxtest::CaseName());

TEST(Capabilities, BitsOutsideTheTableAreNeverSupported) {
  ClientCapabilities caps;
  // This version is above the minima in the table, so a false result must come from the bit having
  // no entry and not from a version that is too low.
  caps.SetVersion(99, 99, 99999);
  for (int bit : {0, 1, 2, 3, 4, 5, 10, 23, 40, 49, 63}) {
    EXPECT_FALSE(caps.IsSupported(bit)) << bit;
  }
}

// Regional variants can share a code, as 0x040C and 0x0C0C both give "fr". Chinese needs the full
// id: 0x0804 and 0x0404 have the same primary language in their low ten bits but give "zh-CN" and
// "en". The comparison is case-sensitive, so "Ru", "Vi" and "It" must keep their capitals.
TEST(WebLanguage, CodesByLanguageWithTheirLetterCase) {
  struct {
    LANGID lang;
    const char16_t* code;
  } cases[] = {{0x0804, u"zh-CN"}, {0x0404, u"en"},    {0x040C, u"fr"},    {0x0C0C, u"fr"},
               {0x0407, u"de"},    {0x0C0A, u"es"},    {0x0411, u"ja"},    {0x0416, u"pt-pt"},
               {0x0816, u"pt-pt"}, {0x0419, u"Ru"},    {0x0412, u"ko-KO"}, {0x042A, u"Vi"},
               {0x0410, u"It"},    {0x0415, u"pl-PL"}, {0x041F, u"tr-TR"}, {0x0421, u"id"},
               {0x0413, u"nl"},    {0x041D, u"sv"},    {0x0409, u"en"}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(WebLanguageCodeOf(c.lang).c_str()), c.code) << c.lang;
  }
}

class ScheduleForList : public jvxtest::PrefixTest {};

// The entry is found in any of the letter cases used here and with blanks around it. The code is
// added to the caller's string after a semicolon, and the text before it, trailing blank included,
// stays as it was.
TEST_F(ScheduleForList, TheLanguageCodeFollowsADataCenterEntryOnly) {
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x041D));
  Jvx::CStringT<char16_t> strList(u"ScheduleFor, scheduledatacenter ");
  AppendWebLanguageCode(strList);
  EXPECT_EQ(std::u16string(strList.c_str()), u"ScheduleFor, scheduledatacenter ;sv");
  // The language is still set at this point, so the unchanged text is due to the missing entry
  // alone.
  Jvx::CStringT<char16_t> strPlain(u"ScheduleFor");
  AppendWebLanguageCode(strPlain);
  EXPECT_EQ(std::u16string(strPlain.c_str()), u"ScheduleFor");
  // Changing the setting between calls shows that the language is read anew: the next list ends in
  // "en", not in the earlier "sv".
  ASSERT_TRUE(jvxwin::SetSettingInt("uiLanguage", 0x0404));
  Jvx::CStringT<char16_t> strTaiwan(u"ScheduleDataCenter");
  AppendWebLanguageCode(strTaiwan);
  EXPECT_EQ(std::u16string(strTaiwan.c_str()), u"ScheduleDataCenter;en");
}

}  // namespace
