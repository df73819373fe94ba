/*
 * Runs the listening end of a channel on one thread that polls a wake descriptor, the listening
 * socket and the client connections. That thread accepts clients, decodes their bytes and makes
 * the listener calls. Other threads may send directly, but they ask for a close by leaving an
 * entry in m_pendingClose and waking the poll. m_lock guards the connection maps and the stop
 * flag, while each connection's writeLock guards its descriptor and keeps frames whole. Stop joins
 * the thread before it closes what is left.
 */
#include "wqt_ipc/IPCServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <win/unixaddr.h>

#include "Socket.h"
#include "wqt_ipc/Frame.h"

namespace wqt_ipc {

// Held through shared_ptr so that a sender that has looked it up can finish after the connection
// leaves the map. The decoder is used by the server thread alone; fd is -1 once closed.
struct CIPCServer::Connection {
  int fd = -1;
  int32_t nPid = 0;
  CFrameDecoder decoder;
  std::mutex writeLock;  // held while writing and while closing fd
};

CIPCServer::Listener::~Listener() = default;
void CIPCServer::Listener::OnClientConnected(ConnectionId, int32_t) {}
void CIPCServer::Listener::OnClientDisconnected(ConnectionId) {}
void CIPCServer::Listener::OnClientError(ConnectionId) {}
void CIPCServer::Listener::OnClientRefused(int32_t, uint32_t) {}

CIPCServer::CIPCServer(std::string strChannelName, Listener* pListener)
    : m_strName(std::move(strChannelName)), m_pListener(pListener) {}

CIPCServer::~CIPCServer() {
  Stop();
}

bool CIPCServer::Start() {
  if (m_thread.joinable() || !m_pListener) {
    return false;
  }
  m_strPath = Channel::SocketPath(m_strName);
  if (m_strPath.empty()) {
    return false;
  }
  const jvxwin::CUnixAddress addr(m_strPath);
  if (!addr.Valid()) {
    return false;
  }
  // Non-blocking, because Accept keeps taking clients until the call reports that none is waiting.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return false;
  }
  const sockaddr* sa = addr.Get();
  if (bind(fd, sa, addr.Size()) != 0) {
    struct stat st;
    bool bReplaced = false;
    // The type check means that an ordinary file under this name is left alone and Start fails
    // instead.
    if (errno == EADDRINUSE && lstat(m_strPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
      // A socket file with nobody listening is what a crashed server leaves; a live one wins.
      const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool bLive = probe >= 0 && connect(probe, sa, addr.Size()) == 0;
      // Only a refused connection proves that nobody listens; any other failure keeps the existing
      // file. errno is read here because the close below could change it.
      const bool bRefused = !bLive && errno == ECONNREFUSED;
      if (probe >= 0) {
        close(probe);
      }
      bReplaced = bRefused && unlink(m_strPath.c_str()) == 0 && bind(fd, sa, addr.Size()) == 0;
    }
    if (!bReplaced) {
      close(fd);
      return false;
    }
  }
  struct stat st;
  if (listen(fd, 16) != 0 || stat(m_strPath.c_str(), &st) != 0) {
    close(fd);
    unlink(m_strPath.c_str());
    return false;
  }
  // The inode identifies our own socket file, so that Stop can tell it from one made later under
  // the same path.
  m_nSocketIno = st.st_ino;
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) {
    close(fd);
    unlink(m_strPath.c_str());
    return false;
  }
  // The descriptors and the flag are set before the thread is created, since Run uses them from
  // its first round.
  m_listenFd = fd;
  m_bStopping = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CIPCServer::Stop() {
  if (!m_thread.joinable()) {
    return;
  }
  {
    // The flag is set before the wake, so the thread finds it when it returns to the top of its
    // loop. Without the wake it could stay in poll forever, as that has no timeout.
    std::lock_guard<std::mutex> guard(m_lock);
    m_bStopping = true;
  }
  Wake();
  m_thread.join();
  std::map<ConnectionId, std::shared_ptr<Connection>> conns;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The map is emptied first, so later sends find no connection. A sender that already holds one
    // is waited for through writeLock and after that sees fd = -1. The listener gets no
    // OnClientDisconnected for these.
    conns.swap(m_connections);
    m_pendingClose.clear();
  }
  for (auto& [id, conn] : conns) {
    std::lock_guard<std::mutex> guard(conn->writeLock);
    close(conn->fd);
    conn->fd = -1;
  }
  // Remove the socket file only while it is still ours (a later server may have replaced it).
  struct stat st;
  if (stat(m_strPath.c_str(), &st) == 0 && st.st_ino == m_nSocketIno) {
    unlink(m_strPath.c_str());
  }
  close(m_listenFd);
  close(m_wakeFd);
  m_listenFd = m_wakeFd = -1;
}

// An eventfd adds up its writes, so several wakes before the thread looks are cleared by one read.
// Nothing is lost, because the actual requests sit in m_bStopping and m_pendingClose.
void CIPCServer::Wake() {
  const uint64_t one = 1;
  if (m_wakeFd >= 0) {
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
  }
}

// fd is checked under the same lock that covers closing it, so a write cannot land on a descriptor
// number that has since been reused.
bool CIPCServer::SendTo(const std::shared_ptr<Connection>& conn, const std::string& strFrame) {
  std::lock_guard<std::mutex> guard(conn->writeLock);
  return conn->fd >= 0 && detail::WriteAll(conn->fd, strFrame, detail::kSendTimeoutMs);
}

bool CIPCServer::Send(ConnectionId nConnection, Jvx::JvxMQ_Msg* pMsg) {
  std::unique_ptr<Jvx::JvxMQ_Msg> msg(pMsg);
  if (!msg) {
    return false;
  }
  // Only the lookup holds m_lock. The write may wait for a slow client, and holding the lock that
  // long would stall the server thread and the other senders.
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_connections.find(nConnection);
    if (it == m_connections.end()) {
      return false;
    }
    conn = it->second;
  }
  const std::string frame = EncodeFrame(*msg);
  return !frame.empty() && SendTo(conn, frame);
}

size_t CIPCServer::Broadcast(const Jvx::JvxMQ_Msg& msg) {
  const std::string frame = EncodeFrame(msg);
  if (frame.empty()) {
    return 0;
  }
  // Sends to a snapshot of the connections, with the frame encoded once. A connection closed in
  // the meantime is simply not counted.
  std::vector<std::shared_ptr<Connection>> conns;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& [id, conn] : m_connections) {
      conns.push_back(conn);
    }
  }
  size_t reached = 0;
  for (auto& conn : conns) {
    reached += SendTo(conn, frame) ? 1 : 0;
  }
  return reached;
}

void CIPCServer::Disconnect(ConnectionId nConnection) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_connections.count(nConnection) == 0) {
      return;
    }
    // Only notes the request; the server thread does the closing, since it may be polling that
    // descriptor now. Repeated calls before then share one entry and lead to one close.
    m_pendingClose[nConnection] = false;
  }
  Wake();
}

// Called on the server thread. Taking the connection out of the map first stops new lookups, and
// writeLock then waits for a write in progress. The listener is called with neither lock held, so
// it may call Send or Disconnect from the callback. After a bad frame it hears OnClientError
// first, then OnClientDisconnected.
void CIPCServer::Close(ConnectionId nConnection, bool bError) {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_connections.find(nConnection);
    if (it == m_connections.end()) {
      return;
    }
    conn = it->second;
    m_connections.erase(it);
    m_pendingClose.erase(nConnection);
  }
  {
    std::lock_guard<std::mutex> guard(conn->writeLock);
    close(conn->fd);
    conn->fd = -1;
  }
  if (bError) {
    m_pListener->OnClientError(nConnection);
  }
  m_pListener->OnClientDisconnected(nConnection);
}

void CIPCServer::Accept() {
  for (;;) {
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;  // EAGAIN: no more waiting; other errors: try again on the next wake
    }
    PeerCredentials cred;
    // Checked before the connection gets an id, so a refused client never enters the map and
    // cannot be sent anything. If the credentials cannot be read, it is refused as well.
    if (!detail::PeerIsSameUser(fd, &cred)) {
      close(fd);
      m_pListener->OnClientRefused(cred.nPid, cred.nUid);
      continue;
    }
    auto conn = std::make_shared<Connection>();
    conn->fd = fd;
    conn->nPid = cred.nPid;
    ConnectionId id;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Ids count up from 1 and are not reused, so a late Send to a closed connection cannot reach
      // a newer client.
      id = m_nNextId++;
      m_connections[id] = conn;
    }
    // Sent before the callback, so an answer given from OnClientConnected comes after the hello.
    SendTo(conn, detail::HelloFrame());
    m_pListener->OnClientConnected(id, cred.nPid);
  }
}

void CIPCServer::Run() {
  std::vector<pollfd> fds;
  std::vector<ConnectionId> ids;
  std::vector<char> buf(64 * 1024);
  std::vector<std::unique_ptr<Jvx::JvxMQ_Msg>> messages;
  for (;;) {
    std::vector<std::pair<ConnectionId, bool>> toClose;
    fds.assign({{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}});
    // ids runs parallel to fds. The first two slots, the wake and listening descriptors, get 0,
    // which no connection uses.
    ids.assign(2, 0);
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_bStopping) {
        return;
      }
      // The requests are copied out because Close takes m_lock itself, and locking a std::mutex
      // twice on one thread is not allowed.
      for (auto& [id, bError] : m_pendingClose) {
        toClose.emplace_back(id, bError);
      }
      for (auto& [id, conn] : m_connections) {
        fds.push_back({conn->fd, POLLIN, 0});
        ids.push_back(id);
      }
    }
    if (!toClose.empty()) {
      for (auto& [id, bError] : toClose) {
        Close(id, bError);
      }
      // Starts over, since the poll list built above still holds the descriptors just closed.
      continue;
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      [[maybe_unused]] ssize_t n = read(m_wakeFd, &v, sizeof v);
      // Skipping the other results loses nothing: poll reports a descriptor again as long as its
      // data is unread.
      continue;  // stop or a pending close: look again
    }
    if (fds[1].revents & POLLIN) {
      // Clients accepted here are not in fds yet; they are polled from the next round on.
      Accept();
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      // Any event counts, not just POLLIN, so a hang-up or socket error also reaches recv, which
      // then tells how the connection ended.
      if (!fds[i].revents) {
        continue;
      }
      std::shared_ptr<Connection> conn;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_connections.find(ids[i]);
        if (it == m_connections.end()) {
          continue;
        }
        conn = it->second;
      }
      bool bClosed = false;
      bool bError = false;
      // Reads until the socket is empty, which works only because accepted sockets are
      // non-blocking. The decoder keeps a half-read frame for the next round.
      for (;;) {
        const ssize_t n = recv(fds[i].fd, buf.data(), buf.size(), 0);
        if (n < 0 && errno == EINTR) {
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          break;
        }
        // An orderly close (0) and a read error both end the connection without OnClientError;
        // that call is kept for bad frames.
        if (n <= 0) {
          bClosed = true;
          break;
        }
        messages.clear();
        const bool ok = conn->decoder.Feed(buf.data(), static_cast<size_t>(n), messages);
        // Messages completed ahead of a bad frame are still delivered before the connection is
        // closed.
        for (auto& msg : messages) {
          m_pListener->OnClientMessage(ids[i], *msg);
        }
        if (!ok) {
          bClosed = bError = true;
          break;
        }
      }
      if (bClosed) {
        Close(ids[i], bError);
      }
    }
  }
}

}  // namespace wqt_ipc
