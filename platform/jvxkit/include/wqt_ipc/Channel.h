#pragma once
// Channel constants and the listener that a channel calls, always on the channel's own thread.

#include <cstdint>
#include <string>

#include "jvxkit_export.h"
#include "wqt_ipc/JvxMQ_Msg.h"

namespace wqt_ipc {

// Largest payload a frame may carry; a frame that announces more ends the connection unread.
constexpr uint32_t kMaxFramePayload = 16u * 1024u * 1024u;

// The library's own message: each end announces its process id (u32) with it when the channel
// comes up. Listeners see it like any other message.
constexpr uint32_t kMsgTypeHello = 10007;

class JVXKIT_API Channel {
 public:
  // Channel modes of CIPCChannelThread. Servers are CIPCServer objects.
  static constexpr int kModeServer = 1;
  static constexpr int kModeClient = 2;
  // Flag of CIPCChannelThread: announce our process id (kMsgTypeHello) once started.
  static constexpr int kFlagAnnounce = 1;

  // The socket file of a channel name: ipc/<name> in the desktop's memory, the folder 0700.
  // Empty when the name is not a plain file name ([A-Za-z0-9._-], not starting with '.') or
  // the path would not fit a socket address.
  static std::string SocketPath(const std::string& strChannelName);

  class JVXKIT_API Listener {
   public:
    virtual ~Listener();
    // A message from the other end. The channel owns the message; it is freed after the call.
    virtual void OnMessageReceived(Jvx::JvxMQ_Msg* pMsg, uint32_t nType) = 0;
    // The channel is up; the other end's process id.
    virtual void OnChannelConnected(int32_t nPeerPid);
    // The other end closed the channel.
    virtual void OnChannelDisconnected();
    // The channel failed (the other end went away, a bad frame, a read error); the channel
    // thread has ended.
    virtual void OnChannelError();
    // Called by the channel for every message; passes it to OnMessageReceived.
    virtual void ProcessMessage(Jvx::JvxMQ_Msg* pMsg);
  };
};

// The uid and pid of the other end of a connected local socket (SO_PEERCRED).
struct PeerCredentials {
  int32_t nPid = 0;
  uint32_t nUid = 0;
  uint32_t nGid = 0;
};

// Reads the peer's credentials of a connected socket; false when they cannot be read.
JVXKIT_API bool ReadPeerCredentials(int fd, PeerCredentials* pCred);

// Test seam: a function that stands in for SO_PEERCRED in this process (null restores it), so a
// test can play a peer of another user.
using PeerCredentialsReader = bool (*)(int fd, PeerCredentials* pCred);
JVXKIT_API void SetPeerCredentialsReaderForTesting(PeerCredentialsReader fnReader);

}  // namespace wqt_ipc
