#pragma once
// Locks, events, counters and semaphores of the base library.
//
// Results of locks and waits carry the values of a Windows wait: 0 done, 258 timed out (or busy
// for a try-lock), 0xFFFFFFFF failed. Every primitive may be used from any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "jvxcore_export.h"

namespace Jvx {

enum ESyncRet : uint32_t {
  SYNC_RET_OK = 0,
  SYNC_RET_TIMEOUT = 258,
  SYNC_RET_FAILED = 0xFFFFFFFFu,
};

// Milliseconds that mean "no time limit".
constexpr uint32_t kSyncInfinite = 0xFFFFFFFFu;

// A 32-bit integer whose read-modify-write operations are sequentially consistent. The compound
// operators return the value before the change, ++ and -- the value after it.
class JVXCORE_API CAtomicInt {
 public:
  CAtomicInt(int32_t value = 0) : m_lValue(value) {}
  CAtomicInt(const CAtomicInt& other) : m_lValue(other.Get()) {}
  CAtomicInt& operator=(const CAtomicInt& other) {
    m_lValue.store(other.Get(), std::memory_order_relaxed);
    return *this;
  }
  int32_t operator=(int32_t value) {
    m_lValue.exchange(value);
    return value;
  }

  operator int32_t() const { return Get(); }
  int32_t Get() const { return m_lValue.load(std::memory_order_relaxed); }

  int32_t operator++() { return Inc(); }
  int32_t operator--() { return Dec(); }
  int32_t Inc() { return m_lValue.fetch_add(1) + 1; }
  int32_t Dec() { return m_lValue.fetch_sub(1) - 1; }
  int32_t operator+=(int32_t v) { return Add(v); }
  int32_t operator-=(int32_t v) { return m_lValue.fetch_sub(v); }
  int32_t Add(int32_t v) { return m_lValue.fetch_add(v); }
  int32_t Set(int32_t v) { return m_lValue.exchange(v); }

 private:
  std::atomic<int32_t> m_lValue;
};

// A critical section: re-entrant for the owning thread.
class JVXCORE_API CCritical {
 public:
  CCritical() = default;
  CCritical(const CCritical&) = delete;
  CCritical& operator=(const CCritical&) = delete;

  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }
  // SYNC_RET_OK when entered, SYNC_RET_TIMEOUT when another thread holds it.
  ESyncRet TryLock() { return m_mutex.try_lock() ? SYNC_RET_OK : SYNC_RET_TIMEOUT; }

 private:
  std::recursive_mutex m_mutex;
};

// Enters a critical section for the scope; a null section is ignored.
class JVXCORE_API CCriticalGuard {
 public:
  explicit CCriticalGuard(CCritical* pCritical) : m_pCritical(pCritical) {
    if (m_pCritical) {
      m_pCritical->Lock();
    }
  }
  explicit CCriticalGuard(CCritical& critical) : CCriticalGuard(&critical) {}
  ~CCriticalGuard() {
    if (m_pCritical) {
      m_pCritical->Unlock();
    }
  }
  CCriticalGuard(const CCriticalGuard&) = delete;
  CCriticalGuard& operator=(const CCriticalGuard&) = delete;

 private:
  CCritical* m_pCritical;
};

// An auto-reset event that is only ever pulsed: Signal releases exactly one of the threads
// waiting at that moment (the longest waiting) and is lost when none waits.
class JVXCORE_API CEvent {
 public:
  CEvent() = default;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void Lock() { Lock(kSyncInfinite); }
  ESyncRet Lock(uint32_t dwMilliseconds);
  void Signal();
  void Unlock() {}
  // Threads inside Lock that no pulse has released yet.
  int32_t WaitingCount();

 private:
  struct Waiter {
    bool bReleased = false;
  };
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::list<Waiter*> m_waiters;
};

// A binary lock made of an auto-reset event that starts signalled: not re-entrant and not owned,
// so any thread may unlock it and a second Lock by the holder waits for somebody's Unlock.
class JVXCORE_API CMutex {
 public:
  CMutex() = default;
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  void Lock();
  ESyncRet TryLock();
  void Unlock();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_bSignaled = true;
};

// A manual-reset event: Signal keeps it signalled (every waiter passes) until Unsignal; Pulse
// releases every thread waiting at that moment and leaves it non-signalled.
class JVXCORE_API CState {
 public:
  explicit CState(bool bInitialState = false) : m_bSignaled(bInitialState) {}
  CState(const CState&) = delete;
  CState& operator=(const CState&) = delete;

  void Lock() { Lock(kSyncInfinite); }
  ESyncRet Lock(uint32_t dwMilliseconds);
  void Signal();
  void Unsignal();
  void Pulse();
  int IsSignaled();
  void Unlock() {}

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_bSignaled;
  uint64_t m_uPulses = 0;
};

}  // namespace Jvx

enum SemaWaitResult : int32_t {
  SEMA_WAIT_SIGNALED = 0,
  SEMA_WAIT_FAILED = 1,
  SEMA_WAIT_INVALID_ARG = 2,
  SEMA_WAIT_TIMEOUT = 3,
};

// A counting semaphore with an open state in which every wait passes at once. The log writer
// thread uses one to let a caller wait until its queued task has run.
class JVXCORE_API JvxNativeSemaphore {
 public:
  explicit JvxNativeSemaphore(int32_t lInitialCount = 0);
  ~JvxNativeSemaphore() = default;
  JvxNativeSemaphore(const JvxNativeSemaphore&) = delete;
  JvxNativeSemaphore& operator=(const JvxNativeSemaphore&) = delete;

  SemaWaitResult Wait(uint32_t dwMilliseconds);
  bool Signal();
  bool SignalAll();
  void SetOpen(bool bOpen);

 private:
  bool Release(int32_t lCount);
  bool ConsumeSignal();

  bool m_bValid = false;
  std::atomic<bool> m_bOpen{false};
  std::mutex m_mutex;
  std::condition_variable m_cond;
  int32_t m_lCount = 0;
  std::atomic<int32_t> m_lWaiting{0};
};

// A semaphore on a lock and a condition variable that can notify other semaphores (watchers)
// whenever it gains a count; JvxWaitForMultiObjects is built on it. Watcher links must not form
// a cycle: a semaphore signals its watchers while it holds its own lock.
class JVXCORE_API JvxSemaphore {
 public:
  JvxSemaphore(uint32_t uMaxCount, uint32_t uInitialCount = 0);
  JvxSemaphore(const JvxSemaphore&) = delete;
  JvxSemaphore& operator=(const JvxSemaphore&) = delete;

  SemaWaitResult Wait(uint32_t dwMilliseconds);
  void Signal();
  void SignalAll();
  // Returns the count before the change.
  uint32_t SetOpen(bool bOpen);
  bool AddWatcher(const std::shared_ptr<JvxSemaphore>& watcher);
  void RemoveWatcher(const JvxSemaphore* pWatcher);
  bool HasSignal();

 private:
  void NotifyWatchersLocked();

  const uint32_t m_uMaxCount;
  uint32_t m_uCount;
  int32_t m_lWaiting = 0;
  bool m_bOpen = false;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<std::shared_ptr<JvxSemaphore>> m_watchers;
  // Tested under m_mutex by Wait; bound to this object's own count.
  std::function<bool()> m_fnPredicate;
};

// Waits for one (bWaitAll false) or all of the semaphores, consuming a count of each one it marks
// in pbResults. SEMA_WAIT_INVALID_ARG for an empty list or a null entry.
JVXCORE_API SemaWaitResult JvxWaitForMultiObjects(const std::vector<JvxSemaphore*>& semaphores,
                                                  bool bWaitAll,
                                                  uint32_t dwMilliseconds,
                                                  std::vector<bool>& pbResults);

namespace Jvx::internal {

// Counts the users of a shared object and tells exactly one caller to do the final clean-up once
// the gate is closed and the last user has left.
class CloseGate {
 public:
  // True when the gate is still open; the caller counts as a user either way.
  bool Enter() {
    m_llUsers.fetch_add(1);
    return !m_bClosed.load();
  }
  // True for the one caller that ends the last use after the gate was closed.
  bool Leave() {
    if (m_llUsers.fetch_sub(1) == 1 && m_bClosed.load()) {
      return Claim();
    }
    return false;
  }
  // True when nobody uses the object any more and the clean-up falls to the caller.
  bool Close() {
    m_bClosed.store(true);
    return m_llUsers.load() == 0 && Claim();
  }
  bool Claim() { return !m_bClaimed.exchange(true); }
  bool Reset() {
    m_llUsers.store(0);
    m_bClaimed.store(false);
    return m_bClosed.exchange(false);
  }

 private:
  std::atomic<int64_t> m_llUsers{0};
  std::atomic<bool> m_bClosed{false};
  std::atomic<bool> m_bClaimed{false};
};

}  // namespace Jvx::internal
