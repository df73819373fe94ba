// The commit payloads, byte for byte: the version 1 record, the version 2 header and JSON, the
// passcode in the log, and the choice of version by the installed client.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/HostInfo.h"
#include "common/WLog.h"
#include "jvxkit/JvxStringConvert.h"
#include "jvxtest/TempDir.h"
#include "meetingclient/TestClient.h"
#include "scheduler/CommitPayload.h"
#include "scheduler/GlobalInfo.h"

namespace {

using W = Jvx::CStringT<char16_t>;

// 65001 is the UTF-8 code page. The converter is a temporary that lives to the end of the
// statement, so its text is copied into a std::string before it goes.
std::string U8(const W& s) {
  return std::string(Jvx::A2BT<65001, char16_t, char>(s).c_str());
}
W Wide(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}

// The members stand in alphabetical order without spaces, which is how the version 2 payload
// writes them. The version 2 tests can therefore paste this text unchanged into what they expect,
// although the payload builder parses it first.
const std::string kAppt =
    "{\"duration\":\"30\",\"recurrence\":false,\"startTime\":\"1767225600\",\"subject\":\"Weekly "
    "sync\",\"timezone\":\"W. Europe Standard Time\"}";
// A version 1 record with a subject also has thirteen semicolons. The version 2 header is thus
// such a record with its first field filled and the other twelve empty, and the JSON follows it.
const std::string kHeader13 = std::string(13, ';');

// An empty key makes the record start with 1 for a new meeting; any key used in these tests makes
// it start with 2 and stands in the second field.
std::string Record(const std::string& strKey,
                   const std::string& strAppt,
                   const std::string& strSetting) {
  return U8(FormatCommitRecord(Wide(strKey), Wide(strAppt), Wide(strSetting)));
}
std::string Version2(const std::string& strKey,
                     const std::string& strAppt,
                     const std::string& strSetting) {
  return U8(FormatAsVersionJson(Wide(strKey), Wide(strAppt), Wide(strSetting)));
}

// Fields 3 to 7 are recurrence, start, duration, time zone and passcode. Field 9 is the host
// video, here 0, between the switches for enableJBH and participants' video, both 1. Fields 11 and
// 12 come from audioOption, and the subject closes the record.
TEST(CommitRecord, ANewMeetingWithAPasscode) {
  EXPECT_EQ("1;;0;1767225600;30;W. Europe Standard Time;4711;1;0;1;1;1;Weekly sync;",
            Record("", kAppt,
                   "{\"audioOption\":2,\"enableHostVideo\":false,\"enableJBH\":true,"
                   "\"enableParticipantsVideo\":true,\"meetingPassword\":\"4711\"}"));
}

// A missing subject drops its field together with the semicolon, whereas an empty passcode keeps
// its place as an empty seventh field. The switches missing from the settings are written as 0.
TEST(CommitRecord, AnUpdateWithoutSubjectEndsAfterTheTwelfthField) {
  EXPECT_EQ("2;123456789;1;1767225600;60;UTC;;0;1;0;0;1;",
            Record("123456789",
                   "{\"duration\":\"60\",\"recurrence\":true,\"startTime\":\"1767225600\","
                   "\"timezone\":\"UTC\"}",
                   "{\"enableHostVideo\":true,\"meetingPassword\":\"\"}"));
}

// The subject is the last field, so semicolons inside it cannot shift the twelve before it.
// Missing texts such as the start time leave empty fields, while missing switches become 0.
TEST(CommitRecord, TheSubjectGoesAsItStandsSemicolonsAndAll) {
  EXPECT_EQ("1;;0;;;;;0;0;0;0;1;Plan; then act;",
            Record("", "{\"subject\":\"Plan; then act\"}", "{}"));
}

// The option maps to a pair of flags: 0 sets the second, 1 the first, 2 both and 3 neither. A
// missing option counts as 0, which is why the other records here end their switches with 0;1.
TEST(CommitRecord, AudioOptionSetsBothAudioFields) {
  struct {
    const char* szSetting;
    const char* szFields;
  } cases[] = {{"{\"audioOption\":0}", "0;1;"},
               {"{\"audioOption\":1}", "1;0;"},
               {"{\"audioOption\":2}", "1;1;"},
               {"{\"audioOption\":3}", "0;0;"},
               {"{}", "0;1;"}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::string("1;;0;;;;;0;0;0;") + c.szFields, Record("", "{}", c.szSetting))
        << c.szSetting;
  }
}

// Broken input is not reported: the result is the same record that two empty objects would give,
// with 0;1 for the audio fields.
TEST(CommitRecord, TextsThatDoNotParseGiveEmptyFields) {
  EXPECT_EQ("1;;0;;;;;0;0;0;0;1;", Record("", "not json", "[1,"));
}

TEST(CommitVersion2, EmptySettingsGiveOnlyAnEmptyPasscodeAndTheSource) {
  EXPECT_EQ("1" + kHeader13 + "{\"apptInfo\":" + kAppt +
                ",\"setting\":{\"meetingPassword\":\"\",\"qvSrc\":\"msOutlook\"}}\n",
            Version2("", kAppt, "{}"));
}

// An unreadable appointment stays in the payload as null instead of being left out, and an empty
// settings text acts like an empty object. The key appears twice in meaning: as the leading 2 and
// as the meetingKey member.
TEST(CommitVersion2, AnUpdateCarriesItsKeyAndAnApptThatDoesNotParseIsNull) {
  EXPECT_EQ("2" + kHeader13 +
                "{\"apptInfo\":null,\"meetingKey\":\"987654321\",\"setting\":{\"meetingPassword\":"
                "\"\",\"qvSrc\":\"msOutlook\"}}\n",
            Version2("987654321", "{\"subject\":", ""));
}

// A qvSrc in the settings is overwritten by the value for the host, and someOther is dropped
// because it is not on the list. The nested array in trackingFields goes through whole.
TEST(CommitVersion2, OnlyTheListedMembersOfTheSettingsAreSent) {
  EXPECT_EQ("1" + kHeader13 +
                "{\"apptInfo\":{},\"setting\":{\"audioOption\":1,\"enableE2ee\":true,"
                "\"meetingMasterEventId\":\"m-1\",\"meetingPassword\":\"x9\",\"qvSrc\":"
                "\"msOutlook\",\"trackingFields\":[{\"a\":1}]}}\n",
            Version2("", "{}",
                     "{\"audioOption\":1,\"enableE2ee\":true,\"meetingMasterEventId\":\"m-1\","
                     "\"meetingPassword\":\"x9\",\"qvSrc\":\"forged\",\"someOther\":5,"
                     "\"trackingFields\":[{\"a\":1}]}"));
}

// The presence of the switch decides, not its value: in the second case enableAutoMeetingQuery is
// false and q1 is still sent. Without the switches both ids are dropped.
TEST(CommitVersion2, PrivilegeIdsGoOnlyWithTheirSwitches) {
  const std::string strIds =
      "\"meetingQueryPrivilegeId\":\"q1\",\"meetingSummaryPrivilegeId\":\"s1\"";
  EXPECT_EQ(
      "1" + kHeader13 +
          "{\"apptInfo\":{},\"setting\":{\"meetingPassword\":\"\",\"qvSrc\":\"msOutlook\"}}\n",
      Version2("", "{}", "{" + strIds + "}"));
  EXPECT_EQ("1" + kHeader13 +
                "{\"apptInfo\":{},\"setting\":{\"enableAutoMeetingQuery\":false,"
                "\"enableAutoMeetingSummary\":true,\"meetingPassword\":\"\"," +
                strIds + ",\"qvSrc\":\"msOutlook\"}}\n",
            Version2("", "{}",
                     "{\"enableAutoMeetingQuery\":false,\"enableAutoMeetingSummary\":true," +
                         strIds + "}"));
}

TEST(CommitVersion2, TheSourceNamesTheHostKind) {
  SetPluginProductType(1);
  const std::string strNotes = Version2("", "{}", "{}");
  // The product type outlives the call that sets it, so it goes back to 0 here, both for the
  // Outlook check below and for tests that run later.
  SetPluginProductType(0);
  EXPECT_NE(std::string::npos, strNotes.find("\"qvSrc\":\"ibmNotes\""));
  EXPECT_NE(std::string::npos, Version2("", "{}", "{}").find("\"qvSrc\":\"msOutlook\""));
}

// KeepLine has no parameter for the test's vector and finds it here. The pointer does not own the
// vector, so it must be null again before that local variable goes out of scope.
std::vector<std::u16string>* g_pLines = nullptr;
void KeepLine(const std::u16string& strLine) {
  if (g_pLines) {
    g_pLines->push_back(strLine);
  }
}

TEST(CommitVersion2, ThePasscodeIsMaskedInTheLogAndSentInThePayload) {
  std::vector<std::u16string> lines;
  g_pLines = &lines;
  SetConsoleLineObserverForTesting(&KeepLine);
  const std::string strPayload = Version2("", kAppt, "{\"meetingPassword\":\"s3cr3t-42\"}");
  // The observer is removed before the pointer is cleared and before the checks, so lines logged
  // later are not added to the vector.
  SetConsoleLineObserverForTesting(nullptr);
  g_pLines = nullptr;
  EXPECT_NE(std::string::npos, strPayload.find("\"meetingPassword\":\"s3cr3t-42\""));
  // The absence of the passcode alone would also hold if nothing were logged; this flag demands
  // that the masked settings were really written to the log.
  bool bMasked = false;
  for (const std::u16string& line : lines) {
    const std::string s = U8(W(line.c_str()));
    EXPECT_EQ(std::string::npos, s.find("s3cr3t-42")) << s;
    bMasked = bMasked || s.find("\"meetingPassword\":\"******\"") != std::string::npos;
  }
  EXPECT_TRUE(bMasked);
}

// The function changes the string in place. When it masks something, the JSON is written anew and
// gains a line end, as in the first case; in the other cases the text returns exactly as it came,
// without one. A meetingPassword outside the setting object is left as it is.
TEST(CommitVersion2, MaskingChangesOnlyTheSettingsPasscode) {
  struct {
    const char* szIn;
    const char* szOut;
  } cases[] = {
      {"{\"setting\":{\"meetingPassword\":\"abc\",\"x\":1}}",
       "{\"setting\":{\"meetingPassword\":\"******\",\"x\":1}}\n"},
      {"{\"meetingPassword\":\"abc\"}", "{\"meetingPassword\":\"abc\"}"},
      {"{\"setting\":{\"x\":1}}", "{\"setting\":{\"x\":1}}"},
      {"{\"setting\":\"abc\"}", "{\"setting\":\"abc\"}"},
      {"not json", "not json"},
      {"[1]", "[1]"},
  };
  for (const auto& c : cases) {
    W str = Wide(c.szIn);
    MaskMeetingPasswordForLog(str);
    EXPECT_EQ(c.szOut, U8(str)) << c.szIn;
  }
}

// BuildCommitPayload gets no global object as an argument and depends on one existing, so the
// fixture keeps it alive. A test may release it early, since resetting an empty pointer in
// TearDown does nothing.
class CommitPayloadByClient : public jvxtest::PrefixTest {
 protected:
  void SetUp() override { m_pGlobal = std::make_unique<CGlobalInfo>(); }
  void TearDown() override { m_pGlobal.reset(); }
  std::unique_ptr<CGlobalInfo> m_pGlobal;
};

TEST_F(CommitPayloadByClient, EmptyWithoutClientThenTheVersionTheClientReads) {
  EXPECT_TRUE(BuildCommitPayload(W(), Wide(kAppt), W(u"{}")).IsEmpty());
  struct {
    const char* szVersion;
    std::string strStart;
  } cases[] = {{"3.4.9.0", "1;;0;1767225600;"}, {"7.2.0.0", "1" + kHeader13 + "{"}};
  for (const auto& c : cases) {
    toviclient::CInstallOptions options;
    options.strClientVersion = c.szVersion;
    ASSERT_TRUE(toviclient::testing::InstallSignedClient(options).bOk);
    const std::string strPayload = U8(BuildCommitPayload(W(), Wide(kAppt), W(u"{}")));
    // Comparing the start is enough to tell the two forms apart. A payload shorter than the
    // expected start fails the comparison without an exception, because substr begins at 0.
    EXPECT_EQ(c.strStart, strPayload.substr(0, c.strStart.size())) << c.szVersion;
  }
  // Without a global state there is no version to ask.
  m_pGlobal.reset();
  EXPECT_TRUE(BuildCommitPayload(W(), Wide(kAppt), W(u"{}")).IsEmpty());
}

}  // namespace
