// The base64 decoder every message text goes through, and the audio-conference account list.

#include <gtest/gtest.h>

#include <schema/SchemaSamples.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/Base64Decode.h"
#include "common/PacAccountList.h"
#include "common/ResourceLoader.h"
#include "jvxkit/JvxStringConvert.h"

namespace pb = ::com::vandrel::webapp::proto;
using W = Jvx::CStringT<char16_t>;

namespace {

// Decodes into a heap buffer of exactly the documented size, so the sanitizer sees any byte
// written past it.
std::vector<unsigned char> DecodeExact(const std::string& strText, size_t& nCount) {
  std::vector<unsigned char> buffer(Base64DecodedBufferSize(strText.size()));
  nCount = Base64Decode(buffer.data(), strText.c_str(), strText.size());
  // Strictly less, because the byte after the decoded data must still lie in the buffer: it holds
  // the terminating zero checked next. "TWFu" decodes to 3 bytes and so needs at least 4.
  EXPECT_LT(nCount, buffer.size());
  EXPECT_EQ(0, buffer[nCount]);
  return buffer;
}

}  // namespace

TEST(Base64Decode, CountsOfTheLastGroup) {
  // Each group of four characters that is begun counts 3 bytes, and each "=" takes one off.
  // "TWFuTWE=" gives 3 + 3 - 1 = 5. A group cut short without "=" is not reduced, so "T" gives 3
  // and "TWFuT" gives 6.
  const struct {
    const char* szText;
    size_t nCount;
  } kCases[] = {{"TWFu", 3}, {"TWE=", 2},     {"TQ==", 1},     {"T", 3}, {"TW", 3},
                {"TWF", 3},  {"TWFuTQ==", 4}, {"TWFuTWE=", 5}, {"", 0},  {"TWFuT", 6}};
  for (const auto& c : kCases) {
    size_t nCount = 0;
    DecodeExact(c.szText, nCount);
    EXPECT_EQ(c.nCount, nCount) << c.szText;
    // Without an output buffer the call just counts, and with a length of 0 it has to find the end
    // of the text by its terminator. The count must equal that of a real decode.
    EXPECT_EQ(c.nCount, Base64Decode(nullptr, c.szText, 0)) << c.szText;
  }
}

TEST(Base64Decode, AgreesWithAStrictDecoderOnValidText) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Sizes 0 to 69 cover the empty text and every remainder modulo 3, hence endings with no, one
  // and two "=".
  for (size_t nSize = 0; nSize < 70; ++nSize) {
    std::string strBytes(nSize, '\0');
    for (char& ch : strBytes) {
      ch = static_cast<char>(random() & 0xFF);
    }
    const std::string strText = jvxtest::schema::Base64Encode(strBytes);
    EXPECT_EQ(strBytes, Base64DecodeToBytes(strText)) << nSize;
  }
}

TEST(Base64Decode, CharactersOutsideTheAlphabetStayInTheBuffer) {
  const struct {
    const char* szName;
    std::string strText;
  } kCases[] = {{"one character", "Q"},
                {"non-ASCII", "\xC3\xA9\xC3\xA9\xE4\xB8\xAD"},
                {"outside the alphabet", "!!!!"},
                {"blanks and breaks", "TW Fu\r\nTQ"},
                {"high bytes", std::string("\xFF\x80\xFE", 3)}};
  for (const auto& c : kCases) {
    size_t nCount = 0;
    const std::vector<unsigned char> bytes = DecodeExact(c.strText, nCount);
    // Blanks and line breaks are not skipped but count like other characters. "TW Fu\r\nTQ" has 9
    // characters, which begin three groups and so give 9 bytes. No case contains "=", so the count
    // is the buffer size less the terminator.
    EXPECT_EQ(Base64DecodedBufferSize(c.strText.size()) - 1, nCount) << c.szName;
  }
  size_t nCount = 0;
  const std::vector<unsigned char> bytes = DecodeExact("!!!!", nCount);
  // Four characters outside the alphabet give 24 one bits, as if each stood for six ones, which
  // fills three bytes with 0xFF.
  EXPECT_EQ(0xFF, bytes[0]);
  EXPECT_EQ(0xFF, bytes[1]);
  EXPECT_EQ(0xFF, bytes[2]);
}

TEST(ParseMessageFromArray, NullsAndDamage) {
  pb::Response response;
  EXPECT_FALSE(ParseMessageFromArray(nullptr, "x", 1));
  EXPECT_FALSE(ParseMessageFromArray(&response, nullptr, 0));
  const std::string strBytes =
      jvxtest::schema::SerializeBytes(jvxtest::schema::SamplePacResponse());
  // A message cut in half still returns true, so the result does not tell a caller that the
  // message was complete.
  EXPECT_TRUE(
      ParseMessageFromArray(&response, strBytes.data(), static_cast<int>(strBytes.size() / 2)));
}

// ---- audio-conference accounts ----

namespace {

// Appends an account and returns it for further fields; the response owns it. An id of nullopt
// leaves the dial-in code unset, which is a different state from a code of 0.
pb::PACMeeting* AddAccount(pb::Response& response,
                           std::vector<std::string> vecNumbers3,
                           std::vector<std::string> vecNumbers2,
                           std::optional<int64_t> id) {
  pb::PACMeeting* account = response.mutable_pacinfo()->add_accounts();
  for (const std::string& s : vecNumbers3) {
    account->add_dialinnumbers3()->set_number(s);
  }
  for (const std::string& s : vecNumbers2) {
    account->add_dialinnumbers2()->set_number(s);
  }
  if (id) {
    account->set_dialincode(*id);
  }
  return account;
}

W Text(const pb::Response& response) {
  // Code page 65001 is UTF-8. The base64 text is widened because ParsePacResponse takes a wide
  // string.
  return Jvx::A2BT<65001, char, char16_t>(jvxtest::schema::ToBase64(response));
}

}  // namespace

TEST(PacAccountList, DialInTexts) {
  const W strAnd = LoadResStringEx(5120);
  pb::Response response;
  AddAccount(response, {"+1 555 0100", "+1 555 0101"}, {"+49 30 1234"}, 987654321);
  AddAccount(response, {"+44 20 7946"}, {}, std::nullopt);
  AddAccount(response, {}, {}, 42);
  pb::PACMeeting* html = AddAccount(response, {"1"}, {"2"}, 3);
  html->set_invitationhtmlemail("<p>second</p>");
  html->set_invitationemail("second");
  html->set_dedicateddailinnumber("dedicated");
  html->set_location("room");
  CPacAccountList list;
  ASSERT_TRUE(ParsePacResponse(list, Text(response)));
  ASSERT_EQ(4, list.GetCount());
  // Numbers within a list are joined by commas, the two lists by the word from the resource, and
  // the code follows with "#".
  EXPECT_EQ(W(u"+1 555 0100, +1 555 0101 ") + strAnd + u" +49 30 1234, 987654321#",
            list.GetDialInText(0));
  // With one list empty the joining word is left out. The unset code leaves just the "#" after the
  // comma.
  EXPECT_EQ(W(u"+44 20 7946, #"), list.GetDialInText(1));
  // An account without numbers gives an empty text even though its code, 42, is set.
  EXPECT_EQ(W(), list.GetDialInText(2));
  EXPECT_EQ(W(u"1 ") + strAnd + u" 2, 3#", list.GetDialInText(3));
  EXPECT_EQ(W(), list.GetInvitationHtml(0));
  EXPECT_EQ(W(u"<p>second</p>"), list.GetInvitationHtml(3));
  EXPECT_EQ(W(u"second"), list.GetInvitationText(3));
  EXPECT_EQ(W(u"dedicated"), list.GetLocationText(3));
  EXPECT_EQ(W(u"room"), list.GetAltLocationText(3));
  // Valid indexes are 0 to 3. The first one past the end, a negative one and a distant one must
  // all give empty texts.
  for (int nIndex : {4, 5, -1, 1000}) {
    EXPECT_EQ(W(), list.GetInvitationText(nIndex)) << nIndex;
    EXPECT_EQ(W(), list.GetInvitationHtml(nIndex)) << nIndex;
    EXPECT_EQ(W(), list.GetDialInText(nIndex)) << nIndex;
    EXPECT_EQ(W(), list.GetLocationText(nIndex)) << nIndex;
    EXPECT_EQ(W(), list.GetAltLocationText(nIndex)) << nIndex;
  }
  EXPECT_EQ(Text(response), list.GetSource());
}

TEST(PacAccountList, SampleAndFailures) {
  CPacAccountList list;
  ASSERT_TRUE(ParsePacResponse(
      list, Jvx::A2BT<65001, char, char16_t>(jvxtest::schema::SamplePacResponseText())));
  EXPECT_EQ(2, list.GetCount());
  EXPECT_FALSE(list.GetInvitationText(1).IsEmpty());

  // No account information: false, the list as it was.
  EXPECT_FALSE(ParsePacResponse(list, u"bm90IGEgcmVwbHk="));
  EXPECT_EQ(2, list.GetCount());
  // Information without accounts: false.
  pb::Response empty;
  // Calling the mutable accessor is enough to mark the field as present, so this reply has account
  // information with zero accounts in it.
  empty.mutable_pacinfo();
  empty.set_value1(0);
  CPacAccountList none;
  EXPECT_FALSE(ParsePacResponse(none, Text(empty)));
  EXPECT_EQ(0, none.GetCount());
  // An empty text: count 0.
  EXPECT_FALSE(ParsePacResponse(list, W()));
  // The reply without account information left the 2 accounts in place, while the empty text
  // clears them, though both calls return false.
  EXPECT_EQ(0, list.GetCount());
}

TEST(PacAccountList, AccountWithInvalidUtf8GivesNoAccounts) {
  pb::Response response;
  AddAccount(response, {"1"}, {}, 1)->set_invitationemail("good");
  // The marker is four ASCII bytes and is overwritten after serializing with four others. The
  // length prefixes therefore stay right, and the text's encoding is the one thing that breaks.
  AddAccount(response, {"2"}, {}, 2)->set_invitationemail("MARK");
  std::string strBytes = jvxtest::schema::SerializeBytes(response);
  const size_t nAt = strBytes.find("MARK");
  // Without a match, replace would be called with npos and throw.
  ASSERT_NE(std::string::npos, nAt);
  strBytes.replace(nAt, 4, "\xFF\xC3\x28\xE2");
  CPacAccountList list;
  EXPECT_FALSE(ParsePacResponse(
      list, Jvx::A2BT<65001, char, char16_t>(jvxtest::schema::Base64Encode(strBytes))));
  // The first account is valid, but one bad text discards the whole reply, so the count is 0 and
  // not 1.
  EXPECT_EQ(0, list.GetCount());
  EXPECT_EQ(W(), list.GetInvitationText(0));
}
