// What the invitation reads of its command line and of the client's reply, and the companion's
// arguments it builds: no value can add an argument, and only the service's links go out.

#include <gtest/gtest.h>

#include <win/shell.h>

#include <string>
#include <vector>

#include "LauncherFixture.h"
#include "LyncInvite.h"

namespace launchertest {
namespace {

// Tests the text handling of the Lync invitation in three steps: values read from the command
// line, the join link taken from the client's JSON reply, and the argument string built for the
// companion. Most cases call the parsing functions directly with tables of input and expected
// output. One test drives a whole LyncInviteSession, which needs its target and reply set before
// it sends.
struct ValueCase {
  const char* name;
  const char16_t* line;
  const char16_t* host;
  const char16_t* contacts;
};
std::ostream& operator<<(std::ostream& os, const ValueCase& c) {
  return os << c.name;
}

// A value starts right after its word and ends at the next blank, quotes or not: Host="alice
// smith" gives alice, with the opening quote dropped. A tab does not end it, the first of two
// Host= words wins, and a missing word gives an empty string.
const ValueCase kValues[] = {
    {"Plain", u"/Invite Host=alice Contacts=bob", u"alice", u"bob"},
    {"QuotedHostWithABlankIsCut", u"/Invite Host=\"alice smith\" Contacts=bob", u"alice", u"bob"},
    {"QuotedValues", u"/Invite Host=\"alice\" Contacts=\"bob;carol\"", u"alice", u"bob;carol"},
    {"FirstOccurrence", u"/Invite Host=a Host=b Contacts=c", u"a", u"c"},
    {"AtTheEnd", u"/Invite Contacts=bob Host=", u"", u"bob"},
    {"Missing", u"/Invite Host=alice", u"alice", u""},
    {"TabInside", u"/Invite Host=al\tice Contacts=bob", u"al\tice", u"bob"},
};

class InviteValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(InviteValue, RunsToTheNextBlankWithoutQuotes) {
  const WString line(GetParam().line);
  EXPECT_EQ(WString(GetParam().host), ReadInviteValue(line, u"Host="));
  EXPECT_EQ(WString(GetParam().contacts), ReadInviteValue(line, u"Contacts="));
}

INSTANTIATE_TEST_SUITE_P(Lines, InviteValue, ::testing::ValuesIn(kValues), [](const auto& info) {
  return std::string(info.param.name);
});

TEST(InviteArguments, EachValueArrivesWholeWhateverItHolds) {
  const struct {
    const char16_t* message;
    const char16_t* host;
    const char16_t* contacts;
  } cases[] = {
      {u"Join: https://tovi.com/j/1", u"alice", u"bob"},
      {u"a \" Host=evil \"", u"al\"ice", u"bob\\"},
      {u"ends in \\\\", u"", u"c:\\dir\\"},
  };
  for (const auto& c : cases) {
    const WString args =
        BuildSendLyncMessageArgs(WString(c.message), WString(c.host), WString(c.contacts));
    // The arguments begin with their own blank, so the program name is joined without one. Five
    // parts result: program, switch and three values.
    const std::vector<std::u16string> split =
        jvxwin::SplitCommandLine(std::u16string(u"m_addin_starter.exe") + args.c_str());
    ASSERT_EQ(5u, split.size()) << Narrow(args);
    EXPECT_EQ(u"/SendLyncMessage", split[1]);
    EXPECT_EQ(std::u16string(u"Message=") + c.message, split[2]);
    EXPECT_EQ(std::u16string(u"Host=") + c.host, split[3]);
    EXPECT_EQ(std::u16string(u"Contacts=") + c.contacts, split[4]);
  }
  // The form the companion parses: each value in double quotes after its word.
  EXPECT_EQ(WString(u" /SendLyncMessage Message=\"m\" Host=\"alice\" Contacts=\"bob\""),
            BuildSendLyncMessageArgs(WString(u"m"), WString(u"alice"), WString(u"bob")));
}

// The host must be tovi.com or a name under it, such as eu01web.tovi.com, and the scheme https.
// The text tovi.com elsewhere in the link does not count, and a blank in the link rejects it. A
// joinUrl that is no string, a reply that is no object and text that is no JSON all give an empty
// link.
TEST(InviteReply, OnlyAnHttpsLinkOfTheServiceIsSent) {
  const struct {
    const char16_t* reply;
    const char16_t* link;  // empty: nothing is sent
  } cases[] = {
      {u"{\"joinUrl\":\"https://tovi.com/j/123\"}", u"https://tovi.com/j/123"},
      {u"{\"joinUrl\":\"https://eu01web.tovi.com/j/1?pwd=x\"}",
       u"https://eu01web.tovi.com/j/1?pwd=x"},
      {u"{\"joinUrl\":\"http://tovi.com/j/123\"}", u""},
      {u"{\"joinUrl\":\"https://tovi.com.evil.example/j/1\"}", u""},
      {u"{\"joinUrl\":\"https://evil.example/?tovi.com\"}", u""},
      {u"{\"joinUrl\":\"https://user@evil.example/tovi.com\"}", u""},
      {u"{\"joinUrl\":\"https://tovi.com/j/1 Contacts=all\"}", u""},
      {u"{\"joinUrl\":7}", u""},
      {u"{}", u""},
      {u"[\"https://tovi.com/j/1\"]", u""},
      {u"not json", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WString(c.link), AllowedJoinUrl(WString(c.reply))) << Narrow(WString(c.reply));
  }
}

// Replies nested deeper than the JSON reader allows: it throws rather than answering false.
std::vector<std::u16string> DeepReplies() {
  // 5000 levels lie well above JsonCpp's default limit of 1000. Neither text closes its brackets,
  // but the reader hits the depth limit first.
  std::u16string strObjects;
  for (int i = 0; i < 5000; ++i) {
    strObjects += u"{\"joinUrl\":";
  }
  return {std::u16string(5000, u'['), strObjects + u"\"https://tovi.com/j/1\""};
}

TEST(InviteReply, ADeeplyNestedReplyIsNotALink) {
  for (const std::u16string& strReply : DeepReplies()) {
    WString strLink;
    EXPECT_NO_THROW(strLink = AllowedJoinUrl(WString(strReply.c_str())));
    EXPECT_TRUE(strLink.IsEmpty());
  }
}

class InviteSession : public LauncherPrefixTest {};

TEST_F(InviteSession, ADeeplyNestedReplySendsNothing) {
  for (const std::u16string& strReply : DeepReplies()) {
    LyncInviteSession session;
    session.SetTarget(WString(u"alice"), WString(u"bob"));
    session.IPCActionReceived(8, strReply.c_str());
    // Shows that the reply was kept whole, so the send below really meets the deep nesting: 5000
    // characters for the arrays, 5000 * 11 + 22 = 55022 for the objects.
    ASSERT_EQ(strReply.size(), static_cast<size_t>(session.GetReply().GetLength()));
    EXPECT_NO_THROW(session.SendInviteMessage());
    session.Stop();
  }
}

// Each line lacks one of /Invite, Host= and Contacts=. The last has /invite in small letters,
// which does not count as the word.
TEST(InviteCommand, WithoutAllThreeWordsNothingHappens) {
  for (const char16_t* line : {u"/Invite Host=alice", u"/Invite Contacts=bob",
                               u"Host=alice Contacts=bob", u"/invite Host=alice Contacts=bob"}) {
    EXPECT_EQ(0, RunLyncInvite(WString(line)));  // returns at once: no loop was run
  }
}

}  // namespace
}  // namespace launchertest
