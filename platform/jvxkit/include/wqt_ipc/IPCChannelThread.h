#pragma once
// The plug-in's end of a named channel: connects to the server listening on the channel's
// socket and runs a thread of its own that reads messages and calls the listener.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "jvxkit_export.h"
#include "wqt_ipc/Channel.h"
#include "wqt_ipc/JvxMQ_Msg.h"

namespace wqt_ipc {

class JVXKIT_API CIPCChannelThread {
 public:
  // The channel name for a prefix and a process id: the prefix followed by the id in decimal.
  static std::u16string GenChannelName(const char16_t* szPrefix, uint32_t nPid);

  // Connects at once (client mode); IsServerGood tells whether a server of our own user took
  // the connection. The listener is not owned and must outlive the thread.
  CIPCChannelThread(const char* szChannelName, int nMode, Channel::Listener* pListener, int nFlags);
  ~CIPCChannelThread();
  CIPCChannelThread(const CIPCChannelThread&) = delete;
  CIPCChannelThread& operator=(const CIPCChannelThread&) = delete;

  // True while the connection to the server is up.
  bool IsServerGood() const;
  // Starts the channel thread; false when the server is not good or the thread runs already.
  bool Start();
  // Closes the channel and joins the thread; no listener call follows. Not from the listener.
  void Stop();
  // Sends the message and takes it over (it is freed in every case). Non-zero when sent whole.
  int SendMessageW(Jvx::JvxMQ_Msg* pMsg);

  const std::string& GetChannelName() const { return m_strName; }
  // The server's process id (from the socket's credentials), 0 when not connected.
  int32_t GetPeerPid() const { return m_nPeerPid; }

 private:
  void Run();

  std::string m_strName;
  Channel::Listener* m_pListener;
  int m_nFlags;
  int m_fd = -1;
  int32_t m_nPeerPid = 0;
  std::atomic<bool> m_bGood{false};
  std::atomic<bool> m_bStopping{false};
  std::mutex m_sendLock;
  std::thread m_thread;
};

}  // namespace wqt_ipc
