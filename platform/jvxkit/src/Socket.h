#pragma once
// Local-socket plumbing shared by both ends of a channel.

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "wqt_ipc/Channel.h"

namespace wqt_ipc::detail {

// Writes all bytes, waiting up to nTimeoutMs whenever the socket is full. False on failure.
bool WriteAll(int fd, const std::string& strBytes, int nTimeoutMs);

// True when the peer of the socket runs as our own user; its credentials in *pCred.
bool PeerIsSameUser(int fd, PeerCredentials* pCred);

// The hello frame announcing this process.
std::string HelloFrame();

constexpr int kSendTimeoutMs = 5000;

}  // namespace wqt_ipc::detail
