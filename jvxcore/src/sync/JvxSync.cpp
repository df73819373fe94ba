/*
 * Builds blocking primitives on std::mutex and std::condition_variable, with time-outs in
 * milliseconds and Jvx::kSyncInfinite for no limit. Apart from two atomics in JvxNativeSemaphore,
 * state changes under the object's mutex and waiters test it again on waking, so a spurious
 * wake-up does no harm. The multi-object wait registers a private collector semaphore as a watcher
 * of its inputs, sleeps on it, then polls the inputs to take their counts. Locks are taken from
 * the watched semaphore to its watcher, so watchers must not form a circle.
 */
#include "jvxkit/JvxSync.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Waits on cond until pred holds or the time-out passes; true when pred holds.
template <class Lock, class Pred>
bool WaitUntil(std::condition_variable& cond, Lock& lock, uint32_t dwMilliseconds, Pred pred) {
  if (dwMilliseconds == Jvx::kSyncInfinite) {
    cond.wait(lock, pred);
    return true;
  }
  return cond.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), pred);
}

}  // namespace

namespace Jvx {

// ---- CEvent -------------------------------------------------------------------------------

ESyncRet CEvent::Lock(uint32_t dwMilliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  Waiter self;
  // The entry lives on this stack frame, so it must be off the list before Lock returns: Signal
  // pops it on release, and the time-out path removes it.
  m_waiters.push_back(&self);
  if (WaitUntil(m_cond, lock, dwMilliseconds, [&self] { return self.bReleased; })) {
    return SYNC_RET_OK;
  }
  m_waiters.remove(&self);
  return SYNC_RET_TIMEOUT;
}

void CEvent::Signal() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_waiters.empty()) {
    return;  // a pulse nobody waits for is lost
  }
  // Waiters are released in arrival order. The flag picks the one to go, and notify_all is needed
  // because notify_one might wake a different thread, which would find its own flag unset and
  // sleep on.
  m_waiters.front()->bReleased = true;
  m_waiters.pop_front();
  m_cond.notify_all();
}

int32_t CEvent::WaitingCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<int32_t>(m_waiters.size());
}

// ---- CMutex -------------------------------------------------------------------------------

void CMutex::Lock() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // m_bSignaled means the lock is free. No owner is recorded, so a thread that locks twice blocks
  // until another thread unlocks.
  m_cond.wait(lock, [this] { return m_bSignaled; });
  m_bSignaled = false;
}

ESyncRet CMutex::TryLock() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_bSignaled) {
    return SYNC_RET_TIMEOUT;
  }
  m_bSignaled = false;
  return SYNC_RET_OK;
}

void CMutex::Unlock() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bSignaled = true;
  m_cond.notify_one();
}

// ---- CState -------------------------------------------------------------------------------

ESyncRet CState::Lock(uint32_t dwMilliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A pulse leaves m_bSignaled false, so waiters notice it by the counter: one that saw 4 on entry
  // leaves when Pulse makes it 5, while a thread arriving afterwards starts from 5 and keeps
  // waiting.
  const uint64_t uPulses = m_uPulses;
  const bool bDone = WaitUntil(m_cond, lock, dwMilliseconds,
                               [this, uPulses] { return m_bSignaled || m_uPulses != uPulses; });
  return bDone ? SYNC_RET_OK : SYNC_RET_TIMEOUT;
}

void CState::Signal() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bSignaled = true;
  m_cond.notify_all();
}

void CState::Unsignal() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bSignaled = false;
}

void CState::Pulse() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_uPulses;
  m_bSignaled = false;
  m_cond.notify_all();
}

int CState::IsSignaled() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bSignaled ? 1 : 0;
}

}  // namespace Jvx

// ---- JvxNativeSemaphore -------------------------------------------------------------------

namespace {
constexpr int32_t kNativeSemaphoreMax = 0x7FFFFFFF;
}

JvxNativeSemaphore::JvxNativeSemaphore(int32_t lInitialCount) {
  // Only a count of zero or more sets m_bValid, which Wait, Signal and SignalAll test first.
  if (lInitialCount >= 0) {
    m_lCount = lInitialCount;
    m_bValid = true;
  }
}

SemaWaitResult JvxNativeSemaphore::Wait(uint32_t dwMilliseconds) {
  if (!m_bValid) {
    return SEMA_WAIT_FAILED;
  }
  // The waiter is counted before m_bOpen is read, while SetOpen stores the flag before it reads
  // m_lWaiting. So either the waiter sees the flag or SetOpen sees the waiter and releases a
  // permit for it.
  m_lWaiting.fetch_add(1);
  if (m_bOpen.load()) {
    m_lWaiting.fetch_sub(1);
    return SEMA_WAIT_SIGNALED;
  }
  bool bSignaled;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    bSignaled = WaitUntil(m_cond, lock, dwMilliseconds, [this] { return m_lCount > 0; });
    if (bSignaled) {
      --m_lCount;
    }
  }
  m_lWaiting.fetch_sub(1);
  return bSignaled ? SEMA_WAIT_SIGNALED : SEMA_WAIT_TIMEOUT;
}

bool JvxNativeSemaphore::Release(int32_t lCount) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Subtracting from the maximum avoids signed overflow: with m_lCount at 0x7FFFFFFF and lCount 1
  // the sum is never formed.
  if (lCount <= 0 || m_lCount > kNativeSemaphoreMax - lCount) {
    return false;  // as a Windows semaphore refuses to pass its maximum
  }
  m_lCount += lCount;
  m_cond.notify_all();
  return true;
}

bool JvxNativeSemaphore::Signal() {
  return m_bValid && Release(1);
}

bool JvxNativeSemaphore::SignalAll() {
  if (!m_bValid) {
    return false;
  }
  // With nobody waiting no permit is stored, so this call does not let a later Wait through.
  const int32_t lWaiting = m_lWaiting.load();
  return lWaiting > 0 ? Release(lWaiting) : true;
}

void JvxNativeSemaphore::SetOpen(bool bOpen) {
  m_bOpen.store(bOpen);
  if (bOpen) {
    const int32_t lWaiting = m_lWaiting.load();
    if (m_bValid && lWaiting > 0) {
      Release(lWaiting);
    }
  } else {
    // Closing drains leftover permits, so that later waiters block again.
    while (ConsumeSignal()) {
    }
  }
}

bool JvxNativeSemaphore::ConsumeSignal() {
  if (!m_bValid) {
    return false;
  }
  m_lWaiting.fetch_add(1);
  bool bTaken = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lCount > 0) {
      --m_lCount;
      bTaken = true;
    }
  }
  m_lWaiting.fetch_sub(1);
  return bTaken;
}

// ---- JvxSemaphore -------------------------------------------------------------------------

JvxSemaphore::JvxSemaphore(uint32_t uMaxCount, uint32_t uInitialCount)
    : m_uMaxCount(uMaxCount),
      m_uCount(std::min(uInitialCount, uMaxCount)),
      m_fnPredicate([this] { return m_uCount != 0; }) {}

SemaWaitResult JvxSemaphore::Wait(uint32_t dwMilliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // An open semaphore lets callers through without using up m_uCount.
  if (m_bOpen) {
    return SEMA_WAIT_SIGNALED;
  }
  if (!m_fnPredicate) {
    return SEMA_WAIT_TIMEOUT;
  }
  ++m_lWaiting;
  const auto start = Clock::now();
  bool bSignaled = false;
  // A limit of 0 makes this a poll: the predicate is tested once before the elapsed time ends the
  // loop.
  for (;;) {
    if (m_fnPredicate()) {
      bSignaled = true;
      break;
    }
    if (dwMilliseconds == Jvx::kSyncInfinite) {
      m_cond.wait(lock);
      continue;
    }
    const auto elapsed = Clock::now() - start;
    const auto limit = std::chrono::milliseconds(dwMilliseconds);
    if (elapsed >= limit) {
      break;
    }
    // Only the rest of the limit is waited for, so early wake-ups do not stretch it.
    m_cond.wait_for(lock, limit - elapsed);
  }
  --m_lWaiting;
  if (!bSignaled) {
    return SEMA_WAIT_TIMEOUT;
  }
  --m_uCount;
  return SEMA_WAIT_SIGNALED;
}

void JvxSemaphore::Signal() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // At the maximum the signal is dropped and the watchers are not told.
  if (m_uCount >= m_uMaxCount) {
    return;
  }
  ++m_uCount;
  m_cond.notify_one();
  NotifyWatchersLocked();
}

void JvxSemaphore::SignalAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_uCount = m_uMaxCount;
  m_cond.notify_all();
  NotifyWatchersLocked();
}

uint32_t JvxSemaphore::SetOpen(bool bOpen) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const uint32_t uPrevious = m_uCount;
  m_bOpen = bOpen;
  // Threads already inside the loop of Wait test the count and not m_bOpen, so opening grants one
  // permit per waiter: three waiters make the count 3. Closing discards the count.
  m_uCount = bOpen ? static_cast<uint32_t>(m_lWaiting) : 0;
  if (bOpen) {
    m_cond.notify_all();
    NotifyWatchersLocked();
  }
  return uPrevious;
}

bool JvxSemaphore::AddWatcher(const std::shared_ptr<JvxSemaphore>& watcher) {
  if (!watcher) {
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& existing : m_watchers) {
    if (existing == watcher) {
      return true;
    }
  }
  // Without this the watcher would miss a signal given before it was registered.
  if (m_uCount != 0) {
    watcher->Signal();
  }
  m_watchers.push_back(watcher);
  return true;
}

void JvxSemaphore::RemoveWatcher(const JvxSemaphore* pWatcher) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = std::find_if(m_watchers.begin(), m_watchers.end(),
                         [pWatcher](const auto& w) { return w.get() == pWatcher; });
  if (it != m_watchers.end()) {
    m_watchers.erase(it);
  }
}

bool JvxSemaphore::HasSignal() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_uCount != 0;
}

void JvxSemaphore::NotifyWatchersLocked() {
  for (const auto& watcher : m_watchers) {
    // A watcher held only by this list has lost its waiter.
    if (watcher.use_count() > 1) {
      watcher->Signal();
    }
  }
}

SemaWaitResult JvxWaitForMultiObjects(const std::vector<JvxSemaphore*>& semaphores,
                                      bool bWaitAll,
                                      uint32_t dwMilliseconds,
                                      std::vector<bool>& pbResults) {
  if (semaphores.empty() ||
      std::find(semaphores.begin(), semaphores.end(), nullptr) != semaphores.end()) {
    return SEMA_WAIT_INVALID_ARG;
  }
  pbResults.assign(semaphores.size(), false);

  auto collector = std::make_shared<JvxSemaphore>(0xFFFFFFFFu, 0);
  for (JvxSemaphore* sema : semaphores) {
    sema->AddWatcher(collector);
  }
  // Declared after collector and so destroyed before it, which keeps pCollector valid here. It
  // covers each return below, and removing a watcher that is already gone does nothing.
  struct Unwatch {
    const std::vector<JvxSemaphore*>& list;
    const JvxSemaphore* pCollector;
    ~Unwatch() {
      for (JvxSemaphore* sema : list) {
        sema->RemoveWatcher(pCollector);
      }
    }
  } unwatch{semaphores, collector.get()};

  const auto start = Clock::now();
  size_t nMarked = 0;
  for (;;) {
    // The time left is worked out anew each round: with a limit of 100 ms and 30 ms gone, the
    // collector waits for 70.
    uint32_t dwRemaining = Jvx::kSyncInfinite;
    if (dwMilliseconds != Jvx::kSyncInfinite) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (elapsed >= dwMilliseconds) {
        return SEMA_WAIT_TIMEOUT;
      }
      dwRemaining = dwMilliseconds - static_cast<uint32_t>(elapsed);
    }
    if (collector->Wait(dwRemaining) != SEMA_WAIT_SIGNALED) {
      return SEMA_WAIT_TIMEOUT;
    }
    // The collector only hints that some input was signalled; Wait(0) takes the count, and another
    // thread may have been quicker. The sweep covers the whole list, so even without bWaitAll
    // several entries can be marked.
    for (size_t i = 0; i < semaphores.size(); ++i) {
      if (!pbResults[i] && semaphores[i]->Wait(0) == SEMA_WAIT_SIGNALED) {
        pbResults[i] = true;
        ++nMarked;
        // Further signals of a marked semaphore need not wake the collector.
        semaphores[i]->RemoveWatcher(collector.get());
      }
    }
    if (nMarked == 0 || (bWaitAll && nMarked < semaphores.size())) {
      continue;
    }
    return SEMA_WAIT_SIGNALED;
  }
}
