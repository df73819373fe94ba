/*
 * Exercises the channel client and the server against each other over real Unix sockets, within
 * one process and across two. A recording listener collects what the client side sees, and an
 * answering server replies in a predictable way, so tests can compare both ends. Callbacks arrive
 * on other threads, so both helpers guard their records with a mutex and let the test thread wait
 * on a condition variable. Some tests replace the credentials reader or speak raw bytes to reach
 * the refusal paths. In the usual order the server starts first, then the client connects, sends
 * and waits for answers.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "jvxtest/Files.h"
#include "jvxtest/TempDir.h"
#include "win/prefix.h"
#include "win/utf.h"
#include "wqt_ipc/Frame.h"
#include "wqt_ipc/IPCChannelThread.h"
#include "wqt_ipc/IPCServer.h"
#include "wqt_ipc/OutlookMessages.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
// An upper bound only: the waits return as soon as their condition holds, so just a failing wait
// takes the full ten seconds.
constexpr auto kWait = 10s;

// What a plug-in-side listener saw, in order, with the thread of every call.
class CRecordingListener : public wqt_ipc::Channel::Listener {
 public:
  struct Event {
    std::string kind;  // "connected", "msg", "disconnected", "error"
    uint32_t nType = 0;
    std::string payload;
    std::thread::id thread;
    int32_t nPid = 0;
  };

  void OnMessageReceived(Jvx::JvxMQ_Msg* pMsg, uint32_t nType) override {
    // The payload is kept as a string of its own, so the event doesn't depend on how long pMsg
    // lives.
    Add({"msg", nType, pMsg->GetPayload(), std::this_thread::get_id()});
  }
  void OnChannelConnected(int32_t nPid) override {
    Add({"connected", 0, "", std::this_thread::get_id(), nPid});
  }
  void OnChannelDisconnected() override {
    Add({"disconnected", 0, "", std::this_thread::get_id()});
  }
  void OnChannelError() override { Add({"error", 0, "", std::this_thread::get_id()}); }

  // Runs pred with m_lock held, first at once and then after each notification; false means the
  // time ran out. The predicate must use the list it is given, because calling Events() or
  // Responses() from it would lock the same non-recursive mutex again.
  bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred) {
    std::unique_lock<std::mutex> lk(m_lock);
    return m_cv.wait_for(lk, kWait, [&] { return pred(m_events); });
  }
  bool WaitForKind(const std::string& kind) {
    return WaitFor([&](const std::vector<Event>& ev) {
      for (auto& e : ev) {
        if (e.kind == kind) {
          return true;
        }
      }
      return false;
    });
  }
  // Responses (40361) received so far.
  std::vector<CWQMBMessage_OutlookResponse> Responses() {
    std::lock_guard<std::mutex> lk(m_lock);
    std::vector<CWQMBMessage_OutlookResponse> out;
    for (auto& e : m_events) {
      // Only type and payload were stored, so a message is rebuilt for ParseMsg, which drops the
      // hello and other types by returning 0.
      Jvx::JvxMQ_Msg msg(e.nType, e.payload);
      CWQMBMessage_OutlookResponse r;
      if (e.kind == "msg" && r.ParseMsg(&msg)) {
        out.push_back(r);
      }
    }
    return out;
  }
  // Counts by kind and type within the predicate instead of calling Responses(), which would try
  // to take m_lock a second time.
  bool WaitForResponses(size_t n) {
    return WaitFor([&](const std::vector<Event>& ev) {
      size_t k = 0;
      for (auto& e : ev) {
        k += (e.kind == "msg" && e.nType == CWQMBMessage_OutlookResponse::kMsgType) ? 1 : 0;
      }
      return k >= n;
    });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_events;
  }

 private:
  // Called on the channel's thread while the test thread may be reading or waiting, hence the lock
  // around the append.
  void Add(Event e) {
    std::lock_guard<std::mutex> lk(m_lock);
    m_events.push_back(std::move(e));
    m_cv.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<Event> m_events;
};

// A meeting-client-like server in this process: answers 40360 with the same action and the
// text reversed, 40362 with action 2.
class CAnsweringServer : public wqt_ipc::CIPCServer::Listener {
 public:
  explicit CAnsweringServer(const std::string& name) : m_server(name, this) {}
  wqt_ipc::CIPCServer& server() { return m_server; }

  void OnClientConnected(wqt_ipc::CIPCServer::ConnectionId, int32_t nPid) override {
    std::lock_guard<std::mutex> lk(m_lock);
    m_connectedPids.push_back(nPid);
    m_cv.notify_all();
  }
  void OnClientMessage(wqt_ipc::CIPCServer::ConnectionId nConn,
                       const Jvx::JvxMQ_Msg& msg) override {
    CWQMBMessage_OutlookRequest req;
    CWQMBMessage_OutlookStartMeetingRequest start;
    CWQMBMessage_OutlookResponse resp;
    if (req.ParseMsg(&msg)) {
      resp.SetIPCAction(req.GetIPCAction());
      // "4;key;msOutlook" comes back as "kooltuOsm;yek;4", so a test can tell a computed answer
      // from an echo. Both iterators must belong to one string, which needs GetRequestInfo() to
      // return a reference.
      resp.SetResponseInfo(std::string(req.GetRequestInfo().rbegin(), req.GetRequestInfo().rend()));
    } else if (start.ParseMsg(&msg)) {
      resp.SetIPCAction(2);
      resp.SetResponseInfo("start " + start.GetRequestInfo());
    } else {
      // A message that parses as neither request, such as a hello, gets no answer and so doesn't
      // disturb the response counts.
      return;
    }
    m_server.Send(nConn, resp.MakeMsg());
  }
  void OnClientError(wqt_ipc::CIPCServer::ConnectionId) override { Bump(m_nErrors); }
  void OnClientDisconnected(wqt_ipc::CIPCServer::ConnectionId) override { Bump(m_nDisconnects); }
  void OnClientRefused(int32_t nPid, uint32_t nUid) override {
    std::lock_guard<std::mutex> lk(m_lock);
    m_refused.emplace_back(nPid, nUid);
    m_cv.notify_all();
  }

  // The predicate runs with m_lock held and may read the public fields below directly, but must
  // not lock it itself.
  bool WaitUntil(const std::function<bool()>& pred) {
    std::unique_lock<std::mutex> lk(m_lock);
    return m_cv.wait_for(lk, kWait, pred);
  }

  std::mutex m_lock;
  std::condition_variable m_cv;
  std::vector<int32_t> m_connectedPids;
  std::vector<std::pair<int32_t, uint32_t>> m_refused;
  int m_nErrors = 0;
  int m_nDisconnects = 0;

 private:
  // Takes the counter by reference; it has to be one of the fields guarded by m_lock, or waiting
  // predicates could miss the change.
  void Bump(int& n) {
    std::lock_guard<std::mutex> lk(m_lock);
    ++n;
    m_cv.notify_all();
  }
  // Declared last so that it is destroyed first, while the lock, the condition variable and the
  // records its callbacks use still exist.
  wqt_ipc::CIPCServer m_server;
};

// Returns a raw pointer that is meant to go straight into SendMessageW, which takes it over and
// frees it even when nothing is sent.
Jvx::JvxMQ_Msg* Request(uint32_t nAction, const std::string& text) {
  CWQMBMessage_OutlookRequest req;
  req.SetIPCAction(nAction);
  req.SetRequestInfo(text);
  return req.MakeMsg();
}

Jvx::JvxMQ_Msg* StartMeeting(const std::string& text) {
  CWQMBMessage_OutlookStartMeetingRequest req;
  req.SetRequestInfo(text);
  return req.MakeMsg();
}

// Has to match what GenChannelName builds for this pid: the first test starts the server under
// this name and connects the client under the generated one.
std::string OwnChannel() {
  return "com.tovi.ipc.outlookpluginapp_" + std::to_string(getpid());
}

// A socket connected to a channel without any of the library's checks.
int RawConnect(const std::string& name) {
  const std::string path = wqt_ipc::Channel::SocketPath(name);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds; as addr starts zeroed, the path stays
  // terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the socket is on the listening side (its own address is the channel's path).
bool IsServerSide(int fd) {
  sockaddr_un addr{};
  socklen_t len = sizeof addr;
  // An accepted socket reports the path its listener was bound to. A client socket that was never
  // bound reports only the address family, so its length doesn't reach past the start of sun_path.
  return getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
         len > offsetof(sockaddr_un, sun_path) && addr.sun_path[0] != '\0';
}

// Plays a peer of another user on one side of the connection; the other side reads the truth.
bool Forge(int fd, wqt_ipc::PeerCredentials* pCred, bool bServerSide) {
  // The side not being fooled gets the kernel's answer. With bServerSide true the server sees a
  // foreign client, while the client's own check of the server still passes, so a test reaches
  // exactly one of the two checks.
  if (IsServerSide(fd) != bServerSide) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
      return false;
    }
    pCred->nPid = cred.pid;
    pCred->nUid = cred.uid;
    pCred->nGid = cred.gid;
    return true;
  }
  pCred->nPid = 4321;
  // One above our own uid is sure to differ from it, whoever runs the tests. The gid stays our
  // own, so the uid alone marks the peer as foreign.
  pCred->nUid = geteuid() + 1;
  pCred->nGid = getegid();
  return true;
}

// The replaceable reader is called with a socket and a result pointer only, so the side to fool is
// fixed in a wrapper.
bool ForgeOtherUserOnServerSide(int fd, wqt_ipc::PeerCredentials* pCred) {
  return Forge(fd, pCred, true);
}

bool ForgeOtherUserOnClientSide(int fd, wqt_ipc::PeerCredentials* pCred) {
  return Forge(fd, pCred, false);
}

class IpcChannel : public jvxtest::PrefixTest {
 protected:
  // The reader is set through a free function and would outlast the test, so it is cleared here to
  // keep a forged one from reaching the next test.
  void TearDown() override { wqt_ipc::SetPeerCredentialsReaderForTesting(nullptr); }
};

TEST_F(IpcChannel, TwoThreadsExchangeInOrderOnTheChannelThread) {
  CAnsweringServer srv(OwnChannel());
  ASSERT_TRUE(srv.server().Start());

  CRecordingListener listener;
  const std::string name = jvxwin::Utf16ToUtf8(wqt_ipc::CIPCChannelThread::GenChannelName(
      u"com.tovi.ipc.outlookpluginapp_", static_cast<uint32_t>(getpid())));
  wqt_ipc::CIPCChannelThread channel(name.c_str(), wqt_ipc::Channel::kModeClient, &listener,
                                     wqt_ipc::Channel::kFlagAnnounce);
  ASSERT_TRUE(channel.IsServerGood());
  ASSERT_TRUE(channel.Start());
  // A channel that is already running refuses a second start.
  EXPECT_FALSE(channel.Start());

  // All three go out before any answer is awaited, so the answers 4, 2, 6 below also prove the
  // order. The start-meeting request has no action of its own; the server answers it with 2.
  EXPECT_EQ(channel.SendMessageW(Request(4, "4;key;msOutlook")), 1);
  EXPECT_EQ(channel.SendMessageW(StartMeeting("Tovi --launchtype=groupVideo")), 1);
  EXPECT_EQ(channel.SendMessageW(Request(6, "12345;6;;")), 1);
  ASSERT_TRUE(listener.WaitForResponses(3));

  auto resp = listener.Responses();
  ASSERT_EQ(resp.size(), 3u);
  EXPECT_EQ(resp[0].GetIPCAction(), 4u);
  EXPECT_EQ(resp[0].GetResponseInfo(), "kooltuOsm;yek;4");
  EXPECT_EQ(resp[1].GetIPCAction(), 2u);
  EXPECT_EQ(resp[1].GetResponseInfo(), "start Tovi --launchtype=groupVideo");
  EXPECT_EQ(resp[2].GetIPCAction(), 6u);

  auto events = listener.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, "connected");
  EXPECT_EQ(events[0].nPid, getpid());
  // The server's hello reaches the listener like any message.
  EXPECT_EQ(events[1].kind, "msg");
  EXPECT_EQ(events[1].nType, wqt_ipc::kMsgTypeHello);
  // The listener may rely on being called from one thread throughout, and that thread is not the
  // one that created the channel.
  for (auto& e : events) {
    EXPECT_NE(e.thread, std::this_thread::get_id());
    EXPECT_EQ(e.thread, events[0].thread);
  }
  ASSERT_TRUE(srv.WaitUntil([&] { return !srv.m_connectedPids.empty(); }));
  EXPECT_EQ(srv.m_connectedPids[0], getpid());

  channel.Stop();
  // A stop of our own is no channel error.
  for (auto& e : listener.Events()) {
    EXPECT_NE(e.kind, "error");
  }
  // After Stop() a send reports 0 instead of queueing the message.
  EXPECT_EQ(channel.SendMessageW(Request(4, "late")), 0);
}

TEST_F(IpcChannel, ServerAnswersEachConnectionItsOwn) {
  CAnsweringServer srv("com.tovi.ipc.outlookpluginapp_1");
  ASSERT_TRUE(srv.server().Start());
  CRecordingListener a, b;
  wqt_ipc::CIPCChannelThread ca("com.tovi.ipc.outlookpluginapp_1", 2, &a, 1);
  wqt_ipc::CIPCChannelThread cb("com.tovi.ipc.outlookpluginapp_1", 2, &b, 1);
  ASSERT_TRUE(ca.Start());
  ASSERT_TRUE(cb.Start());
  // The client that was started second sends first, so answers handed out by connection order
  // would reach the wrong listener. Each must get back its own action, 13 for a and 11 for b.
  EXPECT_EQ(cb.SendMessageW(Request(11, "b")), 1);
  EXPECT_EQ(ca.SendMessageW(Request(13, "a")), 1);
  ASSERT_TRUE(a.WaitForResponses(1));
  ASSERT_TRUE(b.WaitForResponses(1));
  EXPECT_EQ(a.Responses()[0].GetIPCAction(), 13u);
  EXPECT_EQ(b.Responses()[0].GetIPCAction(), 11u);
  EXPECT_EQ(a.Responses().size(), 1u);
}

TEST_F(IpcChannel, TwoProcessesExchangeAndAServerThatGoesAwayIsAChannelError) {
  const std::string name = "com.tovi.ipc.outlookpluginapp_77";
  int out[2], in[2];
  // The child's stdout goes to out and its stdin comes from in. Close-on-exec keeps the child from
  // inheriting the original descriptors; the copies made by adddup2 on 0 and 1 stay open.
  // Otherwise the child would hold the write end of its own stdin and never see it close.
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  std::string prog = JVXKIT_TEST_PEER;
  std::vector<char*> argv = {prog.data(), const_cast<char*>(name.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, prog.c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // Drops the parent's copies of the child's ends; with out[1] still open here, the read below
  // would block forever if the child died before printing.
  close(out[1]);
  close(in[0]);
  char ready[6] = {};
  // Blocks until the peer has printed "ready\n", six bytes, which it does only after its server
  // has started. Connecting earlier could find no socket.
  ASSERT_EQ(read(out[0], ready, 6), 6);
  EXPECT_EQ(std::string(ready, 6), "ready\n");

  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(name.c_str(), 2, &listener, 1);
  ASSERT_TRUE(channel.IsServerGood());
  ASSERT_TRUE(channel.Start());
  EXPECT_EQ(channel.SendMessageW(Request(9, "0")), 1);
  EXPECT_EQ(channel.SendMessageW(StartMeeting("Tovi --sid=fakedsid")), 1);
  EXPECT_EQ(channel.SendMessageW(Request(16, "meetingNumber=1")), 1);
  ASSERT_TRUE(listener.WaitForResponses(3));
  auto resp = listener.Responses();
  // The peer puts its own pid in front of the text, so the answer to "0" reads "pid <child>: 0"
  // and proves it came from the other process.
  const std::string who = "pid " + std::to_string(child) + ": ";
  EXPECT_EQ(resp[0].GetIPCAction(), 9u);
  EXPECT_EQ(resp[0].GetResponseInfo(), who + "0");
  EXPECT_EQ(resp[1].GetIPCAction(), 2u);
  EXPECT_EQ(resp[1].GetResponseInfo(), "started: Tovi --sid=fakedsid");
  EXPECT_EQ(resp[2].GetIPCAction(), 16u);
  EXPECT_EQ(listener.Events()[0].nPid, child);

  // The peer exits at once on action 999, as a crashing client would.
  EXPECT_EQ(channel.SendMessageW(Request(999, "")), 1);
  int status = 0;
  // Collects the child so that no zombie remains, and makes sure it is gone before the error is
  // awaited. Its _exit(0) counts as a normal exit even though the server was never stopped.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  ASSERT_TRUE(listener.WaitForKind("error"));
  EXPECT_FALSE(channel.IsServerGood());
  // Once the error has been reported the channel is no longer good, and sends return 0.
  EXPECT_EQ(channel.SendMessageW(Request(9, "0")), 0);
  close(out[0]);
  close(in[1]);
}

TEST_F(IpcChannel, ServerStopGivesTheClientAChannelError) {
  // Held by pointer so that the server can be destroyed in the middle of the test.
  auto srv = std::make_unique<CAnsweringServer>(OwnChannel());
  ASSERT_TRUE(srv->server().Start());
  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(OwnChannel().c_str(), 2, &listener, 0);
  ASSERT_TRUE(channel.Start());
  ASSERT_TRUE(listener.WaitForKind("connected"));
  // A Unix connect can complete before the server accepts it, so both sides must have recorded the
  // connection before the server is destroyed.
  ASSERT_TRUE(srv->WaitUntil([&] { return !srv->m_connectedPids.empty(); }));
  srv.reset();
  ASSERT_TRUE(listener.WaitForKind("error"));
  auto ev = listener.Events();
  // Losing the server gives "disconnected" first and "error" last; a listener may depend on that
  // order.
  EXPECT_EQ(ev[ev.size() - 2].kind, "disconnected");
  EXPECT_EQ(ev.back().kind, "error");
  EXPECT_FALSE(std::filesystem::exists(wqt_ipc::Channel::SocketPath(OwnChannel())));
}

TEST_F(IpcChannel, NoServerMeansNotGoodAndNothingSent) {
  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(OwnChannel().c_str(), 2, &listener, 1);
  EXPECT_FALSE(channel.IsServerGood());
  EXPECT_FALSE(channel.Start());
  EXPECT_EQ(channel.SendMessageW(Request(9, "0")), 0);  // freed all the same (ASan: no leak)
  EXPECT_EQ(channel.SendMessageW(nullptr), 0);
  // Only client mode connects.
  CAnsweringServer srv(OwnChannel());
  // With a live server under the same name, the failure below can only come from the mode
  // argument.
  ASSERT_TRUE(srv.server().Start());
  wqt_ipc::CIPCChannelThread server_mode(OwnChannel().c_str(), 1, &listener, 1);
  EXPECT_FALSE(server_mode.IsServerGood());
}

TEST_F(IpcChannel, ClientOfAnotherUserIsRefused) {
  wqt_ipc::SetPeerCredentialsReaderForTesting(&ForgeOtherUserOnServerSide);
  CAnsweringServer srv(OwnChannel());
  ASSERT_TRUE(srv.server().Start());
  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(OwnChannel().c_str(), 2, &listener, 1);
  // Starting succeeds because the client still reads the server's true credentials; the refusal
  // happens on the server and reaches the client later as a channel error.
  ASSERT_TRUE(channel.Start());
  ASSERT_TRUE(srv.WaitUntil([&] { return !srv.m_refused.empty(); }));
  EXPECT_EQ(srv.m_refused[0].first, 4321);
  EXPECT_EQ(srv.m_refused[0].second, geteuid() + 1);
  ASSERT_TRUE(listener.WaitForKind("error"));
  // The return value is left unchecked, as the send races with the closing connection. What
  // matters is that the server never lists the client and no answer arrives.
  channel.SendMessageW(Request(4, "never answered"));
  EXPECT_TRUE(srv.m_connectedPids.empty());
  EXPECT_TRUE(listener.Responses().empty());
}

TEST_F(IpcChannel, ServerOfAnotherUserIsNotTalkedTo) {
  wqt_ipc::SetPeerCredentialsReaderForTesting(&ForgeOtherUserOnClientSide);
  CAnsweringServer srv(OwnChannel());
  ASSERT_TRUE(srv.server().Start());
  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(OwnChannel().c_str(), 2, &listener, 1);
  // Here the client's own check sees the foreign uid, so it fails before any message could be
  // sent.
  EXPECT_FALSE(channel.IsServerGood());
  EXPECT_FALSE(channel.Start());
}

TEST_F(IpcChannel, ServerDropsAClientThatAnnouncesAHugeFrame) {
  CAnsweringServer srv(OwnChannel());
  ASSERT_TRUE(srv.server().Start());
  const int fd = RawConnect(OwnChannel());
  ASSERT_GE(fd, 0);
  // The last four bytes are the little-endian payload length, 0xF0000000 or 4026531840. No payload
  // follows, so the server has to decide from the header alone.
  const std::string header = jvxtest::FromHex("a8 9d 00 00 00 00 00 f0");
  ASSERT_EQ(write(fd, header.data(), header.size()), 8);
  // Expects both callbacks, exactly one error and one disconnect, for the dropped connection.
  ASSERT_TRUE(srv.WaitUntil([&] { return srv.m_nErrors == 1 && srv.m_nDisconnects == 1; }));
  close(fd);
  // The server keeps serving others.
  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(OwnChannel().c_str(), 2, &listener, 1);
  ASSERT_TRUE(channel.Start());
  EXPECT_EQ(channel.SendMessageW(Request(6, "x")), 1);
  EXPECT_TRUE(listener.WaitForResponses(1));
}

TEST_F(IpcChannel, ClientRefusesAHugeFrameFromTheServer) {
  // A server that speaks raw bytes.
  const std::string path = wqt_ipc::Channel::SocketPath(OwnChannel());
  ASSERT_FALSE(path.empty());
  const int lfd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(lfd, 1), 0);

  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(OwnChannel().c_str(), 2, &listener, 0);
  // The kernel completes a connect once it is queued in the listen backlog, so Start() can return
  // before accept() is called on this same thread.
  ASSERT_TRUE(channel.Start());
  const int cfd = accept(lfd, nullptr, nullptr);
  ASSERT_GE(cfd, 0);
  // A valid frame and a header claiming 4294967295 bytes go out in one write, so the client may
  // read both together and still has to deliver the first.
  const std::string bytes =
      wqt_ipc::EncodeFrame(Jvx::JvxMQ_Msg(1, "ok")) + jvxtest::FromHex("69 9d 00 00 ff ff ff ff");
  ASSERT_EQ(write(cfd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_TRUE(listener.WaitForKind("error"));
  auto ev = listener.Events();
  // These are the connect, the good frame and the error. Unlike a server that goes away, a refused
  // frame gives no "disconnected" before the error.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].nType, 1u);  // the good frame before it still arrives
  EXPECT_EQ(ev[2].kind, "error");
  EXPECT_FALSE(channel.IsServerGood());
  close(cfd);
  close(lfd);
}

TEST_F(IpcChannel, StaleSocketIsReplacedLiveServerIsNot) {
  {
    // A socket file nobody listens on any more.
    const std::string path = wqt_ipc::Channel::SocketPath(OwnChannel());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing a bound Unix socket leaves its file behind, and a later bind to that path would fail
    // unless the file is removed first.
    close(fd);
  }
  CAnsweringServer first(OwnChannel());
  EXPECT_TRUE(first.server().Start());
  CAnsweringServer second(OwnChannel());
  EXPECT_FALSE(second.server().Start());
  // Stopping a server that never got the channel must not remove the socket file, which belongs to
  // the first one; the client check below depends on it.
  second.server().Stop();
  // The live server's socket survives the failed second one.
  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(OwnChannel().c_str(), 2, &listener, 0);
  EXPECT_TRUE(channel.IsServerGood());
}

TEST_F(IpcChannel, ChannelNamesArePlainFileNamesInThePrivateFolder) {
  // An empty name, path separators, a leading dot, a space and non-ASCII bytes are each refused,
  // both when asking for the path and when starting a server.
  for (const char* bad : {"", "../x", "a/b", ".hidden", "sp ace", "uml\xC3\xA4ut"}) {
    EXPECT_EQ(wqt_ipc::Channel::SocketPath(bad), "") << bad;
    CAnsweringServer srv(bad);
    EXPECT_FALSE(srv.server().Start()) << bad;
  }
  const std::string path = wqt_ipc::Channel::SocketPath("com.tovi.ipc.outlookpluginapp_5");
  EXPECT_EQ(std::filesystem::path(path),
            std::filesystem::path(jvxwin::DesktopPath("ipc")) / "com.tovi.ipc.outlookpluginapp_5");
  // Opens the folder to everyone on purpose; the SocketPath call that follows must bring it back
  // to owner-only access.
  std::filesystem::permissions(std::filesystem::path(jvxwin::DesktopPath("ipc")),
                               std::filesystem::perms::all);
  EXPECT_FALSE(wqt_ipc::Channel::SocketPath("x").empty());
  EXPECT_EQ(
      std::filesystem::status(std::filesystem::path(jvxwin::DesktopPath("ipc"))).permissions(),
      std::filesystem::perms::owner_all);
  // This is refused for the length of the name itself; a long folder in front of a normal name is
  // accepted, as the next fixture shows.
  EXPECT_EQ(wqt_ipc::Channel::SocketPath(std::string(200, 'a')), "");
}

// A prefix of 150 characters: the channel's socket path is far over the 108 bytes of a Unix
// socket address, and the channel still works with its socket where the prefix says.
class IpcChannelUnderALongPrefix : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    std::string deep = prefix().string() + "/";
    while (deep.size() < 150) {
      deep += "long-folder-name/";
    }
    // Each turn of the loop adds 17 characters and may overshoot, so the path is cut to exactly
    // 150.
    m_long = deep.substr(0, 150);
    std::filesystem::create_directories(m_long);
    // Has to be set before the test asks for any path, since the channel's folder is expected
    // under this prefix.
    setenv("JVX_PREFIX", m_long.c_str(), 1);
  }
  // Puts the fixture's normal prefix back so that later tests in this process don't use the long
  // one.
  void TearDown() override { setenv("JVX_PREFIX", prefix().c_str(), 1); }
  std::string m_long;
};

TEST_F(IpcChannelUnderALongPrefix, ServerAndClientExchange) {
  ASSERT_EQ(m_long.size(), 150u);
  const std::string name = "com.tovi.ipc.outlookpluginapp_" + std::to_string(getpid());
  const std::string path = wqt_ipc::Channel::SocketPath(name);
  ASSERT_EQ(path, jvxwin::DesktopPath("ipc") + "/" + name);
  CAnsweringServer srv(name);
  ASSERT_TRUE(srv.server().Start());
  struct stat st {};
  // lstat doesn't follow links, so the check passes only if the socket itself lies at the long
  // path and not a link to a shorter one.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  CRecordingListener listener;
  wqt_ipc::CIPCChannelThread channel(name.c_str(), wqt_ipc::Channel::kModeClient, &listener, 0);
  ASSERT_TRUE(channel.IsServerGood());
  ASSERT_TRUE(channel.Start());
  EXPECT_EQ(channel.SendMessageW(Request(4, "4;key;msOutlook")), 1);
  ASSERT_TRUE(listener.WaitForResponses(1));
  EXPECT_EQ(listener.Responses()[0].GetResponseInfo(), "kooltuOsm;yek;4");
  channel.Stop();
  srv.server().Stop();
  // Stopping the server must remove the socket file under the long path too.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
