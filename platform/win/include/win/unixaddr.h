#pragma once
// Unix socket addresses for socket files under the prefix, whatever the prefix's length.

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "jvxwin_export.h"

namespace jvxwin {

// The address of the socket file at strPath. sun_path holds 108 bytes; a longer path is reached
// through a descriptor of its folder ("/proc/self/fd/<n>/<name>"), held open as long as the
// address lives, so the socket file still lies at strPath with its folder's access rights.
// Not valid when the file name alone does not fit or the folder cannot be opened.
class JVXWIN_API CUnixAddress {
 public:
  explicit CUnixAddress(const std::string& strPath);
  ~CUnixAddress();
  CUnixAddress(const CUnixAddress&) = delete;
  CUnixAddress& operator=(const CUnixAddress&) = delete;

  bool Valid() const { return m_bValid; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_addr); }
  socklen_t Size() const { return sizeof m_addr; }

 private:
  sockaddr_un m_addr{};
  int m_dirFd = -1;
  bool m_bValid = false;
};

}  // namespace jvxwin
