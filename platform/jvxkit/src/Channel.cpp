/*
 * Turns channel names into socket paths and holds the socket helpers that both ends of a channel
 * share. A name becomes a path only after the name, the folder and the address length have each
 * been checked, and an empty string reports failure at any of these steps. Peer checks go through
 * one credentials reader, which a test can swap for the whole process. The detail functions write
 * whole frames with a timeout and build the hello frame that announces this process.
 */
#include "wqt_ipc/Channel.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <win/prefix.h>
#include <win/unixaddr.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Socket.h"
#include "wqt_ipc/Frame.h"

namespace wqt_ipc {

namespace {

// Atomic because a test may set it while channel threads read it; null means the kernel is asked.
std::atomic<PeerCredentialsReader> g_fnPeerReader{nullptr};

// With no slash allowed and no leading dot, a name cannot leave the ipc folder: "../x" fails at
// its first character and "a/b" at the slash.
bool IsPlainName(const std::string& s) {
  if (s.empty() || s[0] == '.') {
    return false;
  }
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

// The socket folder must be ours and private: other users must not reach or replace sockets.
bool IsPrivateFolder(const std::string& strDir) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link in place of the folder fails the S_ISDIR
  // test.
  if (lstat(strDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    return false;
  }
  // Any group or other bit triggers the chmod: 0755 & 077 is 055, so such a folder is narrowed to
  // 0700 before use.
  if ((st.st_mode & 077) != 0 && chmod(strDir.c_str(), 0700) != 0) {
    return false;
  }
  return true;
}

}  // namespace

std::string Channel::SocketPath(const std::string& strChannelName) {
  if (!IsPlainName(strChannelName)) {
    return std::string();
  }
  const std::string dir = jvxwin::DesktopPath("ipc", true);
  if (dir.empty() || !IsPrivateFolder(dir)) {
    return std::string();
  }
  std::string path = dir + "/" + strChannelName;
  if (!jvxwin::CUnixAddress(path).Valid()) {
    return std::string();
  }
  return path;
}

Channel::Listener::~Listener() = default;
void Channel::Listener::OnChannelConnected(int32_t) {}
void Channel::Listener::OnChannelDisconnected() {}
void Channel::Listener::OnChannelError() {}
void Channel::Listener::ProcessMessage(Jvx::JvxMQ_Msg* pMsg) {
  if (pMsg) {
    OnMessageReceived(pMsg, pMsg->GetType());
  }
}

bool ReadPeerCredentials(int fd, PeerCredentials* pCred) {
  if (PeerCredentialsReader fn = g_fnPeerReader.load()) {
    return fn(fd, pCred);
  }
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return false;
  }
  pCred->nPid = cred.pid;
  pCred->nUid = cred.uid;
  pCred->nGid = cred.gid;
  return true;
}

void SetPeerCredentialsReaderForTesting(PeerCredentialsReader fnReader) {
  g_fnPeerReader.store(fnReader);
}

namespace detail {

bool WriteAll(int fd, const std::string& strBytes, int nTimeoutMs) {
  size_t done = 0;
  while (done < strBytes.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE, and MSG_DONTWAIT
    // leaves the waiting to the poll below, even on a blocking socket.
    const ssize_t n =
        send(fd, strBytes.data() + done, strBytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      // The timeout covers one wait, not the whole write; a peer that keeps draining slowly can
      // make the total longer.
      const int r = poll(&p, 1, nTimeoutMs);
      if (r > 0 && (p.revents & POLLOUT)) {
        continue;
      }
      if (r < 0 && errno == EINTR) {
        continue;
      }
    }
    return false;
  }
  return true;
}

bool PeerIsSameUser(int fd, PeerCredentials* pCred) {
  return ReadPeerCredentials(fd, pCred) && pCred->nUid == geteuid();
}

std::string HelloFrame() {
  const uint32_t pid = static_cast<uint32_t>(getpid());
  std::string payload;
  // Low byte first, as in the frame header: pid 0x1234 is sent as 34 12 00 00.
  for (int i = 0; i < 4; ++i) {
    payload.push_back(static_cast<char>((pid >> (8 * i)) & 0xFF));
  }
  return EncodeFrame(Jvx::JvxMQ_Msg(kMsgTypeHello, std::move(payload)));
}

}  // namespace detail

}  // namespace wqt_ipc
