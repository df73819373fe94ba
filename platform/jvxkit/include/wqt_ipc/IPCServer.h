#pragma once
// The meeting client's end of a named channel: listens on the channel's socket, accepts
// connections from processes of the same user only, and reads them on one thread of its own,
// which calls the listener. Answers go back to the connection a request came from.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "jvxkit_export.h"
#include "wqt_ipc/Channel.h"
#include "wqt_ipc/JvxMQ_Msg.h"

namespace wqt_ipc {

class JVXKIT_API CIPCServer {
 public:
  using ConnectionId = uint64_t;

  class JVXKIT_API Listener {
   public:
    virtual ~Listener();
    virtual void OnClientConnected(ConnectionId nConnection, int32_t nPid);
    virtual void OnClientMessage(ConnectionId nConnection, const Jvx::JvxMQ_Msg& msg) = 0;
    virtual void OnClientDisconnected(ConnectionId nConnection);
    // A bad frame (too large); the connection is closed right after.
    virtual void OnClientError(ConnectionId nConnection);
    // A process of another user tried to connect and was turned away.
    virtual void OnClientRefused(int32_t nPid, uint32_t nUid);
  };

  CIPCServer(std::string strChannelName, Listener* pListener);
  ~CIPCServer();
  CIPCServer(const CIPCServer&) = delete;
  CIPCServer& operator=(const CIPCServer&) = delete;

  // Binds the channel's socket and starts the thread. False for a bad name, when another server
  // listens on the name already, or when the socket cannot be made. A socket file left by a
  // server that is gone is replaced.
  bool Start();
  // Closes every connection, removes the socket file and joins the thread. Not from the listener.
  void Stop();
  bool IsRunning() const { return m_thread.joinable(); }

  // Sends to one connection and takes the message over. False when the connection is gone or
  // the write fails. Any thread.
  bool Send(ConnectionId nConnection, Jvx::JvxMQ_Msg* pMsg);
  // Sends to every connection; the number reached.
  size_t Broadcast(const Jvx::JvxMQ_Msg& msg);
  // Closes one connection (the listener hears OnClientDisconnected).
  void Disconnect(ConnectionId nConnection);

  const std::string& GetChannelName() const { return m_strName; }
  const std::string& GetSocketPath() const { return m_strPath; }

 private:
  struct Connection;
  void Run();
  void Accept();
  void Wake();
  bool SendTo(const std::shared_ptr<Connection>& conn, const std::string& strFrame);
  void Close(ConnectionId nConnection, bool bError);

  std::string m_strName;
  std::string m_strPath;
  Listener* m_pListener;
  int m_listenFd = -1;
  int m_wakeFd = -1;
  uint64_t m_nSocketIno = 0;
  bool m_bStopping = false;
  std::mutex m_lock;
  std::map<ConnectionId, std::shared_ptr<Connection>> m_connections;
  std::map<ConnectionId, bool> m_pendingClose;
  ConnectionId m_nNextId = 1;
  std::thread m_thread;
};

}  // namespace wqt_ipc
