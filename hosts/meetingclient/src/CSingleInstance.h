#pragma once
// One meeting client per desktop (prefix). A start takes the client lock in the prefix's run/
// folder before it makes its host window and holds it for as long as it runs, so of two starts
// racing each other exactly one becomes the client. Any other start waits for that client's host
// window, hands it its launch URL over WM_COPYDATA and exits. The running client takes a
// handed-over URL only from a process whose image is its own program.

#include <windows.h>

#include <chrono>
#include <string>

namespace toviclient {

inline constexpr char16_t kHostWindowClass[] = u"ToviRXApp_HostWindow";

// dwData of the WM_COPYDATA that carries a launch URL from another start of the program; lpData
// holds the URL and a final NUL.
inline constexpr ULONG_PTR kHandOverLaunch = 0x544C4155;
// The running client's answers to it. A send that never reached a window procedure gives
// neither.
inline constexpr LRESULT kHandOverTaken = 0x4F4B;
inline constexpr LRESULT kHandOverRefused = 1;

// Exit codes of Tovi.exe.
enum : int {
  kExitClosed = 0,        // ran as the client until its window was closed
  kExitNoWindow = 1,      // the host window or the channel could not be made
  kExitBadArguments = 2,  // a helper run (--forge-answer) with arguments it cannot read
  kExitHandedOver = 3,    // another client runs and took the launch URL (or there was none)
  kExitRefused = 4,       // another client runs and refused the launch URL
  kExitNoClient = 5,      // another start holds the lock but no client window came up in time
  kExitCrash = 70,        // the scenario's crash fault
};

// The desktop's client lock ("ToviRXApp_HostWindow.lock" in its memory), held until the object goes
// or the process ends, however it ends.
class CInstanceLock {
 public:
  enum class Result { Taken, Busy, Unavailable };

  CInstanceLock() = default;
  ~CInstanceLock();
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

  // Takes the lock without waiting; Unavailable when the lock file cannot be opened.
  Result TryTake();
  bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// True when the process nPid runs the same program image as this process.
bool IsOwnProgram(DWORD nPid);

struct CStartDecision {
  enum class Kind {
    Client,      // the lock is ours: run as the client
    HandedOver,  // another client runs and took the URL (or there was none to give)
    Refused,     // another client runs and refused the URL
    NoClient,    // the lock stayed busy but no client window came up in time
    NoLock,      // the lock file cannot be opened: run as the client, uncoordinated
  };
  Kind kind = Kind::Client;
  HWND hClient = nullptr;  // the running client's window when one was found
};

// Takes the lock, or hands strLaunchUrl to the client that holds it. A client that is ending
// (its window gone, its lock not yet) is waited for, up to wait.
CStartDecision TakeOrHandOver(CInstanceLock& lock,
                              const std::string& strLaunchUrl,
                              std::chrono::milliseconds wait);

}  // namespace toviclient
