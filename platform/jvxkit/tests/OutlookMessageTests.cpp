/*
 * Checks the payload format of the Outlook messages without any socket. Each class is written with
 * MakeMsg and read back into a fresh object, then responses are fed damaged payloads to show that
 * parsing fails as a whole and changes nothing. The channel name format is checked here too.
 */
#include "wqt_ipc/OutlookMessages.h"

#include <gtest/gtest.h>

#include <memory>

#include "jvxtest/Cases.h"
#include "jvxtest/Files.h"
#include "wqt_ipc/IPCChannelThread.h"

namespace {

TEST(OutlookMessages, RoundTripKeepsActionAndUtf8Text) {
  const std::string text = "5;k\xC3\xA4se;\xE4\xB8\xAD\0x";
  CWQMBMessage_OutlookRequest req;
  req.SetIPCAction(16);
  req.SetRequestInfo(text);
  std::unique_ptr<Jvx::JvxMQ_Msg> m1(req.MakeMsg());
  ASSERT_TRUE(m1);
  EXPECT_EQ(m1->GetType(), 40360u);
  CWQMBMessage_OutlookRequest req2;
  ASSERT_TRUE(req2.ParseMsg(m1.get()));
  EXPECT_EQ(req2.GetIPCAction(), 16u);
  EXPECT_EQ(req2.GetRequestInfo(), text);

  CWQMBMessage_OutlookResponse resp;
  resp.SetIPCAction(4);
  resp.SetResponseInfo("");
  std::unique_ptr<Jvx::JvxMQ_Msg> m2(resp.MakeMsg());
  CWQMBMessage_OutlookResponse resp2;
  // Starts with other text, so the test notices if an empty response failed to overwrite it.
  resp2.SetResponseInfo("old");
  ASSERT_TRUE(resp2.ParseMsg(m2.get()));
  EXPECT_EQ(resp2.GetIPCAction(), 4u);
  EXPECT_EQ(resp2.GetResponseInfo(), "");

  CWQMBMessage_OutlookStartMeetingRequest start;
  start.SetRequestInfo("Tovi --sid=fakedsid");
  std::unique_ptr<Jvx::JvxMQ_Msg> m3(start.MakeMsg());
  // 0x13 is 19, the byte length of the text; no action comes before it.
  EXPECT_EQ(jvxtest::HexBytes(m3->GetPayload().substr(0, 4)), "13 00 00 00");
  CWQMBMessage_OutlookStartMeetingRequest start2;
  ASSERT_TRUE(start2.ParseMsg(m3.get()));
  EXPECT_EQ(start2.GetRequestInfo(), "Tovi --sid=fakedsid");
}

struct BadPayload {
  std::string name;
  uint32_t nType;
  std::string hex;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const BadPayload& c, std::ostream* os) {
  *os << c.name;
}

class OutlookResponseRejects : public ::testing::TestWithParam<BadPayload> {};

TEST_P(OutlookResponseRejects, MalformedPayloadLeavesFieldsAlone) {
  const BadPayload& c = GetParam();
  Jvx::JvxMQ_Msg msg(c.nType, jvxtest::FromHex(c.hex));
  CWQMBMessage_OutlookResponse resp;
  // Values that none of the payloads contain, so even a partial write would show.
  resp.SetIPCAction(77);
  resp.SetResponseInfo("kept");
  EXPECT_EQ(resp.ParseMsg(&msg), 0);
  EXPECT_EQ(resp.GetIPCAction(), 77u);
  EXPECT_EQ(resp.GetResponseInfo(), "kept");
}

// The first case is well formed but has the request's type. Of the others, short_text claims 3
// bytes and holds 2, while trailing_byte claims 1 and holds 2, as the length must match exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    OutlookResponseRejects,
    ::testing::Values(BadPayload{"request_type", 40360, "01 00 00 00 00 00 00 00"},
                      BadPayload{"empty", 40361, ""},
                      BadPayload{"no_length", 40361, "01 00 00 00"},
                      BadPayload{"short_text", 40361, "01 00 00 00 03 00 00 00 61 62"},
                      BadPayload{"trailing_byte", 40361, "01 00 00 00 01 00 00 00 61 62"},
                      BadPayload{"huge_length", 40361, "01 00 00 00 ff ff ff ff 61"}),
    jvxtest::CaseName());

TEST(OutlookMessages, NullMessageIsNotParsed) {
  CWQMBMessage_OutlookRequest req;
  CWQMBMessage_OutlookStartMeetingRequest start;
  EXPECT_EQ(req.ParseMsg(nullptr), 0);
  EXPECT_EQ(start.ParseMsg(nullptr), 0);
}

TEST(OutlookMessages, ChannelNameIsPrefixAndDecimalPid) {
  EXPECT_EQ(wqt_ipc::CIPCChannelThread::GenChannelName(u"com.tovi.ipc.outlookpluginapp_", 4242),
            u"com.tovi.ipc.outlookpluginapp_4242");
  // A null prefix counts as empty, leaving just the number.
  EXPECT_EQ(wqt_ipc::CIPCChannelThread::GenChannelName(nullptr, 0), u"0");
}

}  // namespace
