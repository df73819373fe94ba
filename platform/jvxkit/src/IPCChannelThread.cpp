/*
 * Connects to a server's socket in the constructor, then reads it on a thread that Start launches.
 * The reader feeds received bytes to a frame decoder and hands each finished message to the
 * listener. Sending happens on the caller's thread, under a lock shared with the hello frame.
 * m_bGood opens the way for Start and sending, and it drops when the connection ends or Stop runs.
 */
#include "wqt_ipc/IPCChannelThread.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include <win/unixaddr.h>

#include "Socket.h"
#include "wqt_ipc/Frame.h"

namespace wqt_ipc {

// The prefix u"abc" with process id 42 gives u"abc42"; a null prefix leaves just the digits.
std::u16string CIPCChannelThread::GenChannelName(const char16_t* szPrefix, uint32_t nPid) {
  std::u16string name = szPrefix ? szPrefix : u"";
  for (char c : std::to_string(nPid)) {
    name.push_back(static_cast<char16_t>(c));
  }
  return name;
}

CIPCChannelThread::CIPCChannelThread(const char* szChannelName,
                                     int nMode,
                                     Channel::Listener* pListener,
                                     int nFlags)
    : m_strName(szChannelName ? szChannelName : ""), m_pListener(pListener), m_nFlags(nFlags) {
  // Each early return leaves m_fd at -1 and m_bGood false, so a failed object can still be queried
  // and destroyed, and Start refuses it.
  if (nMode != Channel::kModeClient || !pListener) {
    return;
  }
  const std::string path = Channel::SocketPath(m_strName);
  if (path.empty()) {
    return;
  }
  const jvxwin::CUnixAddress addr(path);
  if (!addr.Valid()) {
    return;
  }
  m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) {
    return;
  }
  int r;
  do {
    r = connect(m_fd, addr.Get(), addr.Size());
  } while (r != 0 && errno == EINTR);
  PeerCredentials cred;
  // A server run by another user is never talked to.
  if (r != 0 || !detail::PeerIsSameUser(m_fd, &cred)) {
    close(m_fd);
    m_fd = -1;
    return;
  }
  m_nPeerPid = cred.nPid;
  m_bGood = true;
}

CIPCChannelThread::~CIPCChannelThread() {
  Stop();
  if (m_fd >= 0) {
    close(m_fd);
  }
}

bool CIPCChannelThread::IsServerGood() const {
  return m_bGood.load();
}

bool CIPCChannelThread::Start() {
  // m_bStopping is not reset, so an object that was stopped cannot be started again.
  if (!m_bGood || m_thread.joinable() || m_bStopping) {
    return false;
  }
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CIPCChannelThread::Stop() {
  m_bStopping = true;
  if (m_fd >= 0) {
    // Shutdown wakes a recv that is blocking the reader, which lets the join finish. The
    // descriptor itself stays open until the destructor.
    shutdown(m_fd, SHUT_RDWR);
  }
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id()) {
      m_thread.detach();  // called from our own listener: the loop ends on its own
    } else {
      m_thread.join();
    }
  }
  m_bGood = false;
}

int CIPCChannelThread::SendMessageW(Jvx::JvxMQ_Msg* pMsg) {
  std::unique_ptr<Jvx::JvxMQ_Msg> msg(pMsg);
  if (!msg || !m_bGood) {
    return 0;
  }
  const std::string frame = EncodeFrame(*msg);
  // A valid frame has at least its eight header bytes, so empty means that the payload was too
  // large.
  if (frame.empty()) {
    return 0;
  }
  // WriteAll may need several sends for one frame; the lock keeps two callers' bytes from mixing.
  std::lock_guard<std::mutex> guard(m_sendLock);
  if (!detail::WriteAll(m_fd, frame, detail::kSendTimeoutMs)) {
    return 0;
  }
  return 1;
}

void CIPCChannelThread::Run() {
  // The hello goes out before the listener is told, so a message sent from OnChannelConnected
  // follows it.
  if (m_nFlags & Channel::kFlagAnnounce) {
    std::lock_guard<std::mutex> guard(m_sendLock);
    detail::WriteAll(m_fd, detail::HelloFrame(), detail::kSendTimeoutMs);
  }
  m_pListener->OnChannelConnected(m_nPeerPid);

  CFrameDecoder decoder;
  std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>> messages;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    const ssize_t n = recv(m_fd, buf.data(), buf.size(), 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // Tested before the result is judged, because Stop's shutdown also makes recv return 0 and
    // must not be reported as a lost server.
    if (m_bStopping) {
      break;
    }
    if (n == 0 || (n < 0 && errno == ECONNRESET)) {
      // The server went away (closed, or gone before it took the connection).
      m_bGood = false;
      m_pListener->OnChannelDisconnected();
      m_pListener->OnChannelError();
      break;
    }
    if (n < 0) {
      m_bGood = false;
      m_pListener->OnChannelError();
      break;
    }
    messages.clear();
    const bool ok = decoder.Feed(buf.data(), static_cast<size_t>(n), messages);
    // Messages completed before a refused frame are still delivered; the error is handled after
    // them.
    for (auto& msg : messages) {
      m_pListener->ProcessMessage(msg.get());
    }
    if (!ok) {
      // A frame larger than any message: the stream cannot be trusted past it.
      m_bGood = false;
      shutdown(m_fd, SHUT_RDWR);
      m_pListener->OnChannelError();
      break;
    }
  }
}

}  // namespace wqt_ipc
