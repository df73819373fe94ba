/*
 * Turns a path into a Unix socket address; a path too long for sun_path is reached through a
 * descriptor held open on its directory, as /proc/self/fd/N/name.
 */
#include <win/unixaddr.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace jvxwin {

namespace {

bool Fill(sockaddr_un* pAddr, const std::string& strPath) {
  // The terminating null has to fit too, so a path of exactly sizeof sun_path bytes is refused.
  if (strPath.empty() || strPath.size() >= sizeof pAddr->sun_path) {
    return false;
  }
  std::memcpy(pAddr->sun_path, strPath.c_str(), strPath.size() + 1);
  return true;
}

}  // namespace

CUnixAddress::CUnixAddress(const std::string& strPath) {
  m_addr.sun_family = AF_UNIX;
  if (Fill(&m_addr, strPath)) {
    m_bValid = true;
    return;
  }
  const size_t nSlash = strPath.rfind('/');
  if (strPath.empty() || nSlash == std::string::npos || nSlash + 1 == strPath.size()) {
    return;
  }
  const std::string dir = nSlash == 0 ? "/" : strPath.substr(0, nSlash);
  m_dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_dirFd < 0) {
    return;
  }
  m_bValid =
      Fill(&m_addr, "/proc/self/fd/" + std::to_string(m_dirFd) + "/" + strPath.substr(nSlash + 1));
}

CUnixAddress::~CUnixAddress() {
  // The address may name this descriptor, so it stays open until here.
  if (m_dirFd >= 0) {
    close(m_dirFd);
  }
}

}  // namespace jvxwin
