/*
 * Checks how messages become frames and how the decoder rebuilds them from a byte stream cut at
 * arbitrary points. A frame is a little-endian type, a payload length and the payload. The decoder
 * keeps partial input between Feed calls, and an oversized length puts it in a lasting error
 * state.
 */
#include "wqt_ipc/Frame.h"

#include <gtest/gtest.h>

#include "jvxtest/Files.h"
#include "wqt_ipc/OutlookMessages.h"

namespace {

// Ignores Feed's result, so callers check HasError() themselves; chunk must not be 0 or the loop
// would never advance.
std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>> FeedAll(wqt_ipc::CFrameDecoder& dec,
                                                     const std::string& bytes,
                                                     size_t chunk) {
  std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>> out;
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    dec.Feed(bytes.data() + i, std::min(chunk, bytes.size() - i), out);
  }
  return out;
}

TEST(IpcFrame, LittleEndianLayout) {
  CWQMBMessage_OutlookRequest req;
  req.SetIPCAction(9);
  req.SetRequestInfo("ab");
  std::unique_ptr<Jvx::JvxMQ_Msg> msg(req.MakeMsg());
  ASSERT_TRUE(msg);
  // Type 40360, payload length 10 (4 for the action, 4 for the text length, 2 for the text),
  // action 9, text length 2, then "ab".
  EXPECT_EQ(jvxtest::HexBytes(wqt_ipc::EncodeFrame(*msg)),
            "a8 9d 00 00 0a 00 00 00 09 00 00 00 02 00 00 00 61 62");
}

TEST(IpcFrame, SplitAnywhereGivesTheSameMessages) {
  std::string stream;
  for (uint32_t i = 0; i < 3; ++i) {
    stream += wqt_ipc::EncodeFrame(Jvx::JvxMQ_Msg(40360 + i, std::string(i * 5, 'x')));
  }
  // Sizes 1 and 3 split the headers, 8 matches a header exactly, and the full 39 bytes deliver
  // three messages in one call. The first payload is empty, so that message ends with its header.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{8}, stream.size()}) {
    wqt_ipc::CFrameDecoder dec;
    auto msgs = FeedAll(dec, stream, chunk);
    ASSERT_EQ(msgs.size(), 3u) << "chunk " << chunk;
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(msgs[i]->GetType(), 40360 + i);
      EXPECT_EQ(msgs[i]->GetPayload(), std::string(i * 5, 'x'));
    }
    EXPECT_TRUE(dec.IsIdle());
    EXPECT_FALSE(dec.HasError());
  }
}

TEST(IpcFrame, OversizedLengthIsRefusedBeforeAnyBufferIsReserved) {
  wqt_ipc::CFrameDecoder dec;
  std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>> out;
  const std::string header = jvxtest::FromHex("69 9d 00 00 ff ff ff ff");
  EXPECT_FALSE(dec.Feed(header.data(), header.size(), out));
  EXPECT_TRUE(dec.HasError());
  EXPECT_TRUE(out.empty());
  EXPECT_LT(dec.BufferCapacity(), 64u);
  // Once in error nothing more is read, even a good frame.
  const std::string good = wqt_ipc::EncodeFrame(Jvx::JvxMQ_Msg(1, "x"));
  EXPECT_FALSE(dec.Feed(good.data(), good.size(), out));
  EXPECT_TRUE(out.empty());
}

TEST(IpcFrame, LimitIsInclusive) {
  wqt_ipc::CFrameDecoder dec(4);
  std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>> out;
  const std::string four = wqt_ipc::EncodeFrame(Jvx::JvxMQ_Msg(7, "abcd"));
  EXPECT_TRUE(dec.Feed(four.data(), four.size(), out));
  ASSERT_EQ(out.size(), 1u);
  const std::string five = wqt_ipc::EncodeFrame(Jvx::JvxMQ_Msg(7, "abcde"));
  EXPECT_FALSE(dec.Feed(five.data(), five.size(), out));
  EXPECT_EQ(out.size(), 1u);
}

TEST(IpcFrame, PayloadAboveTheMaximumIsNotEncoded) {
  EXPECT_TRUE(
      wqt_ipc::EncodeFrame(Jvx::JvxMQ_Msg(1, std::string(wqt_ipc::kMaxFramePayload + 1, 'a')))
          .empty());
  CWQMBMessage_OutlookRequest req;
  // The text alone would just fit, but the action and the length add 8 bytes, so MakeMsg returns
  // null.
  req.SetRequestInfo(std::string(wqt_ipc::kMaxFramePayload, 'a'));
  EXPECT_EQ(req.MakeMsg(), nullptr);
}

}  // namespace
