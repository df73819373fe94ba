#include "CSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <win/prefix.h>

#include <cerrno>
#include <thread>

namespace toviclient {

namespace {

constexpr UINT kHandOverTimeoutMs = 5000;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::u16string ImageOf(HANDLE hProcess) {
  char16_t buffer[4096];
  DWORD n = sizeof buffer / sizeof buffer[0];
  if (!QueryFullProcessImageNameW(hProcess, 0, buffer, &n)) {
    return std::u16string();
  }
  return std::u16string(buffer, n);
}

}  // namespace

CInstanceLock::~CInstanceLock() {
  if (m_fd >= 0) {
    close(m_fd);  // releases the lock
  }
}

CInstanceLock::Result CInstanceLock::TryTake() {
  if (m_fd >= 0) {
    return Result::Taken;
  }
  const std::string strDir = jvxwin::DesktopPath("", true);
  if (strDir.empty()) {
    return Result::Unavailable;
  }
  const std::string strPath = strDir + "/ToviRXApp_HostWindow.lock";
  // Close-on-exec: a helper this client starts must not keep the lock after the client is gone.
  const int fd = open(strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Result::Unavailable;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool bBusy = errno == EWOULDBLOCK;
    close(fd);
    return bBusy ? Result::Busy : Result::Unavailable;
  }
  m_fd = fd;
  return Result::Taken;
}

bool IsOwnProgram(DWORD nPid) {
  if (nPid == 0) {
    return false;
  }
  const std::u16string strOwn = ImageOf(GetCurrentProcess());
  HANDLE hPeer = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, nPid);
  if (hPeer == nullptr) {
    return false;
  }
  const std::u16string strPeer = ImageOf(hPeer);
  CloseHandle(hPeer);
  return !strOwn.empty() && strOwn == strPeer;
}

CStartDecision TakeOrHandOver(CInstanceLock& lock,
                              const std::string& strLaunchUrl,
                              std::chrono::milliseconds wait) {
  using Kind = CStartDecision::Kind;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    switch (lock.TryTake()) {
      case CInstanceLock::Result::Taken:
        return {Kind::Client, nullptr};
      case CInstanceLock::Result::Unavailable:
        return {Kind::NoLock, nullptr};
      case CInstanceLock::Result::Busy:
        break;
    }
    // The lock holder makes its window only after taking the lock: until then there is nothing
    // to hand over to.
    HWND hClient = FindWindowW(kHostWindowClass, nullptr);
    DWORD nOwner = 0;
    if (hClient != nullptr) {
      GetWindowThreadProcessId(hClient, &nOwner);
    }
    // The URL can carry tokens: it goes only to a window of this same program.
    if (hClient != nullptr && !IsOwnProgram(nOwner)) {
      hClient = nullptr;
    }
    if (hClient != nullptr) {
      if (strLaunchUrl.empty()) {
        return {Kind::HandedOver, hClient};
      }
      std::string strBytes = strLaunchUrl;
      strBytes.push_back('\0');
      COPYDATASTRUCT cds{kHandOverLaunch, static_cast<DWORD>(strBytes.size()), strBytes.data()};
      DWORD_PTR nResult = 0;
      if (SendMessageTimeoutW(hClient, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                              SMTO_ABORTIFHUNG, kHandOverTimeoutMs, &nResult)) {
        return {static_cast<LRESULT>(nResult) == kHandOverTaken ? Kind::HandedOver : Kind::Refused,
                hClient};
      }
      // Not delivered: the window went with its client, whose lock goes next.
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return {Kind::NoClient, hClient};
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace toviclient
