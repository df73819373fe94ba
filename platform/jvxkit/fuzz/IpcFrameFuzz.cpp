// The meeting client's bytes on the channel: frames, then the response message inside them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "wqt_ipc/Frame.h"
#include "wqt_ipc/OutlookMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small maximum so that refused lengths are reached as often as accepted ones.
  wqt_ipc::CFrameDecoder decoder(4096);
  std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>> messages;
  // Fed in two pieces to reach the partial-header and partial-payload states.
  const size_t half = size / 2;
  decoder.Feed(data, half, messages);
  decoder.Feed(data + half, size - half, messages);
  for (const auto& msg : messages) {
    CWQMBMessage_OutlookResponse resp;
    CWQMBMessage_OutlookRequest req;
    CWQMBMessage_OutlookStartMeetingRequest start;
    if (resp.ParseMsg(msg.get())) {
      std::unique_ptr<Jvx::JvxMQ_Msg> again(resp.MakeMsg());
      if (!again || again->GetPayload() != msg->GetPayload()) {
        __builtin_trap();  // a parsed response must encode back to the same bytes
      }
    }
    req.ParseMsg(msg.get());
    start.ParseMsg(msg.get());
  }
  return 0;
}
