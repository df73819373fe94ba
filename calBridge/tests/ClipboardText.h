#pragma once
// The text the clipboard holds, for the tests that look at what a copy put there.

#include <win/clipboard.h>
#include <win/memory.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace calbridgetest {

inline std::u16string ClipboardText() {
  if (!OpenClipboard(nullptr)) {
    return u"<not opened>";
  }
  std::u16string out = u"<empty>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(h))) {
      out = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

// The clipboard held open by another thread from construction to destruction, as another program
// holds it on Windows: every OpenClipboard of the test's thread fails meanwhile.
class CClipboardHeld {
 public:
  CClipboardHeld()
      : m_thread([this] {
          std::unique_lock<std::mutex> lock(m_mtx);
          m_bHeld = OpenClipboard(nullptr) != FALSE;
          m_bStarted = true;
          m_cv.notify_all();
          m_cv.wait(lock, [this] { return m_bRelease; });
          if (m_bHeld) {
            CloseClipboard();
          }
        }) {
    std::unique_lock<std::mutex> lock(m_mtx);
    m_cv.wait(lock, [this] { return m_bStarted; });
  }
  ~CClipboardHeld() {
    {
      std::lock_guard<std::mutex> lock(m_mtx);
      m_bRelease = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  CClipboardHeld(const CClipboardHeld&) = delete;
  CClipboardHeld& operator=(const CClipboardHeld&) = delete;
  bool Held() const { return m_bHeld; }

 private:
  std::mutex m_mtx;
  std::condition_variable m_cv;
  bool m_bStarted = false;
  bool m_bRelease = false;
  bool m_bHeld = false;
  std::thread m_thread;  // last: it starts once the members above are made
};

}  // namespace calbridgetest
