// A meeting-client-like server in a process of its own: answers every request on the channel
// named by argv[1] and prints "ready" once it listens. A request with action 999 makes it exit
// without closing anything first, as a crashing client would.

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "wqt_ipc/IPCServer.h"
#include "wqt_ipc/OutlookMessages.h"

namespace {

class CEchoListener : public wqt_ipc::CIPCServer::Listener {
 public:
  wqt_ipc::CIPCServer* m_pServer = nullptr;

  void OnClientMessage(wqt_ipc::CIPCServer::ConnectionId nConn,
                       const Jvx::JvxMQ_Msg& msg) override {
    CWQMBMessage_OutlookResponse resp;
    CWQMBMessage_OutlookRequest req;
    CWQMBMessage_OutlookStartMeetingRequest start;
    if (req.ParseMsg(&msg)) {
      if (req.GetIPCAction() == 999) {
        std::fflush(stdout);
        _exit(0);
      }
      resp.SetIPCAction(req.GetIPCAction());
      resp.SetResponseInfo("pid " + std::to_string(getpid()) + ": " + req.GetRequestInfo());
    } else if (start.ParseMsg(&msg)) {
      resp.SetIPCAction(2);
      resp.SetResponseInfo("started: " + start.GetRequestInfo());
    } else {
      return;  // hello and anything else
    }
    m_pServer->Send(nConn, resp.MakeMsg());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <channel name>\n", argv[0]);
    return 2;
  }
  CEchoListener listener;
  wqt_ipc::CIPCServer server(argv[1], &listener);
  listener.m_pServer = &server;
  if (!server.Start()) {
    std::fprintf(stderr, "cannot listen on %s\n", argv[1]);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  // Runs until stdin closes (the test ended) or a request asks it to exit.
  char c;
  while (read(0, &c, 1) > 0) {
  }
  server.Stop();
  return 0;
}
