/*
 * Runs threads on top of pthreads and hands out thread-local slots. A CThread and the thread it
 * starts share one reference-counted ThreadState, whose mutex and condition variable carry the
 * start, the end and the suspend count between them. Start waits until the new thread has recorded
 * its id; afterwards Join, Detach, Kill or the destructor gives the owner's reference back.
 * CRefThread adds a count on the object itself, so that it lives as long as its running thread.
 * PlatformThread is separate: it runs a delegate and keeps no such shared state.
 */
#include "jvxkit/JvxThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "jvxkit/JvxLogging.h"

namespace Jvx {

void IThread::OnThreadFreezeDetected(const CStringT<char16_t>&) {}

uint32_t GetCurrentThreadIdentifier() {
  return static_cast<uint32_t>(::syscall(SYS_gettid));
}

namespace {

// What a CThread handle points at: shared by the owner and the running thread, freed by whichever
// lets go last.
struct ThreadState {
  pthread_t thread{};
  // One reference for the CThread and one for the running thread; Start creates the state for both
  // at once.
  std::atomic<int> refs{2};
  JvxThreadFunction pfn = nullptr;
  void* pArg = nullptr;

  std::mutex mutex;
  // Signalled for start, end and resume alike, so waiters test their own predicate and the signals
  // use notify_all.
  std::condition_variable cond;
  bool bStarted = false;
  bool bEnded = false;
  uint32_t dwThreadId = 0;
  int32_t lSuspendCount = 0;
};

thread_local ThreadState* t_pCurrentThread = nullptr;

void Unref(ThreadState* pState) {
  if (pState->refs.fetch_sub(1) == 1) {
    delete pState;
  }
}

void* ThreadStart(void* pArg) {
  auto* pState = static_cast<ThreadState*>(pArg);
  t_pCurrentThread = pState;
  {
    std::lock_guard<std::mutex> lock(pState->mutex);
    pState->dwThreadId = GetCurrentThreadIdentifier();
    pState->bStarted = true;
    pState->cond.notify_all();
  }
  pState->pfn(pState->pArg);
  {
    std::lock_guard<std::mutex> lock(pState->mutex);
    // Set before the thread drops its reference, so a WaitForEnd that sees it may return ahead of
    // the thread's last steps; Join waits for the real exit.
    pState->bEnded = true;
    pState->cond.notify_all();
  }
  t_pCurrentThread = nullptr;
  Unref(pState);
  return nullptr;
}

uint32_t RunBody(void* pArg) {
  return static_cast<IThread*>(pArg)->ThreadProc();
}

}  // namespace

CThread::~CThread() {
  if (m_dwThreadId != 0 && m_hThread) {
    CloseHandle();
  }
}

void CThread::Create(IThread* pThread, JvxThread_Priority) {
  Start(&RunBody, pThread);
}

void CThread::CreateBy(JvxThreadFunction pfnThread, void* pArg, JvxThread_Priority) {
  Start(pfnThread, pArg);
}

void CThread::Start(JvxThreadFunction pfnThread, void* pArg) {
  auto* pState = new ThreadState;
  pState->pfn = pfnThread;
  pState->pArg = pArg;
  if (pthread_create(&pState->thread, nullptr, &ThreadStart, pState) != 0) {
    delete pState;
    return;  // callers test IsRunning or the handle
  }
  uint32_t dwThreadId;
  {
    // Without this wait the id could still be 0 when Start returns, and the destructor, Detach and
    // Kill take 0 to mean that there is nothing to close.
    std::unique_lock<std::mutex> lock(pState->mutex);
    pState->cond.wait(lock, [pState] { return pState->bStarted; });
    dwThreadId = pState->dwThreadId;
  }
  m_hThread = pState;
  m_dwThreadId = dwThreadId;
}

void CThread::CloseHandle() {
  auto* pState = static_cast<ThreadState*>(m_hThread);
  // Detaching comes first: once the reference is dropped, the running thread may free the state
  // that holds the pthread_t.
  pthread_detach(pState->thread);
  Unref(pState);
  m_hThread = nullptr;
}

void CThread::Join() {
  if (!m_hThread) {
    return;
  }
  auto* pState = static_cast<ThreadState*>(m_hThread);
  pthread_join(pState->thread, nullptr);
  // The joined thread has already dropped its own reference, so this one frees the state.
  Unref(pState);
  m_hThread = nullptr;
  m_dwThreadId = 0;
}

void CThread::Detach() {
  if (m_dwThreadId != 0 && m_hThread) {
    CloseHandle();
  }
}

// Does not stop the thread. It gives up the handle and clears the id, and the thread's function
// runs on until it returns by itself.
int CThread::Kill() {
  if (m_dwThreadId == 0) {
    return 0;
  }
  if (m_hThread) {
    CloseHandle();
  }
  m_dwThreadId = 0;
  return 0;
}

// Suspension is cooperative: this raises a count, and the thread blocks when it next reaches
// PausePoint. Calls nest, so two Suspends need two Resumes.
void CThread::Suspend() {
  if (!m_hThread) {
    return;
  }
  auto* pState = static_cast<ThreadState*>(m_hThread);
  std::lock_guard<std::mutex> lock(pState->mutex);
  ++pState->lSuspendCount;
}

void CThread::Resume() {
  if (!m_hThread) {
    return;
  }
  auto* pState = static_cast<ThreadState*>(m_hThread);
  std::lock_guard<std::mutex> lock(pState->mutex);
  if (pState->lSuspendCount > 0 && --pState->lSuspendCount == 0) {
    pState->cond.notify_all();
  }
}

void CThread::PausePoint() {
  ThreadState* pState = t_pCurrentThread;
  if (!pState) {
    return;  // not a thread of ours
  }
  std::unique_lock<std::mutex> lock(pState->mutex);
  pState->cond.wait(lock, [pState] { return pState->lSuspendCount == 0; });
}

int CThread::IsRunning() const {
  if (!m_hThread) {
    return 0;
  }
  auto* pState = static_cast<ThreadState*>(m_hThread);
  std::lock_guard<std::mutex> lock(pState->mutex);
  return pState->bEnded ? 0 : 1;
}

// Without a handle, as before Create or after Detach, this reports SYNC_RET_OK at once; that says
// nothing of a detached thread's end.
ESyncRet CThread::WaitForEnd(uint32_t dwMilliseconds) const {
  if (!m_hThread) {
    return SYNC_RET_OK;
  }
  auto* pState = static_cast<ThreadState*>(m_hThread);
  std::unique_lock<std::mutex> lock(pState->mutex);
  auto ended = [pState] { return pState->bEnded; };
  if (dwMilliseconds == kSyncInfinite) {
    pState->cond.wait(lock, ended);
    return SYNC_RET_OK;
  }
  return pState->cond.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), ended)
             ? SYNC_RET_OK
             : SYNC_RET_TIMEOUT;
}

void CThread::Sleep(uint32_t dwMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

void CThread::Yield() {
  sched_yield();
}

// ---- CRefThread ---------------------------------------------------------------------------

CRefThread::~CRefThread() = default;

// The caller needs a reference of its own until this returns: Start still writes the handle after
// the thread has begun, and a short ThreadProc may by then have dropped the running reference.
void CRefThread::Create(JvxThread_Priority ePriority) {
  m_lRefCount.fetch_add(1);  // the running thread's reference
  CreateBy(&CRefThread::_ThreadProc, this, ePriority);
  if (!GetHandle()) {
    // No thread runs to drop that reference.
    Release();
  }
}

uint32_t CRefThread::_ThreadProc(void* pArg) {
  auto* pSelf = static_cast<CRefThread*>(pArg);
  const uint32_t dwResult = pSelf->ThreadProc();
  if (pSelf->m_lRefCount.fetch_sub(1) <= 1) {
    // Runs on the very thread the object stands for; ThreadStart holds its own reference, so the
    // ThreadState outlives the object.
    delete pSelf;
  }
  return dwResult;
}

int32_t CRefThread::AddRef() {
  return m_lRefCount.fetch_add(1) + 1;
}

int32_t CRefThread::Release() {
  const int32_t lBefore = m_lRefCount.fetch_sub(1);
  if (lBefore <= 1) {
    delete this;
  }
  // Worked out from the local copy, since the object may be gone.
  return lBefore - 1;
}

// ---- thread-local slots -------------------------------------------------------------------

namespace internal {

namespace {
constexpr uint32_t kOutOfSlots = 0xFFFFFFFFu;
}

void ThreadLocalPlatform::AllocateSlot(SlotType& slot) {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) == 0) {
    slot = static_cast<SlotType>(key);
    return;
  }
  slot = kOutOfSlots;
  // A failed check is reported whatever the log settings; the caller goes on with the slot.
  std::unique_ptr<std::string> text(
      logging::MakeCheckOpString(slot, kOutOfSlots, "slot != ((DWORD)0xFFFFFFFF)"));
  logging::LogMessage(__FILE__, __LINE__, logging::CheckOpString(text.get())).stream();
}

void ThreadLocalPlatform::FreeSlot(SlotType& slot) {
  if (slot != kOutOfSlots) {
    pthread_key_delete(static_cast<pthread_key_t>(slot));
  }
}

void* ThreadLocalPlatform::GetValueFromSlot(SlotType& slot) {
  return slot == kOutOfSlots ? nullptr : pthread_getspecific(static_cast<pthread_key_t>(slot));
}

void ThreadLocalPlatform::SetValueInSlot(SlotType& slot, void* value) {
  if (slot != kOutOfSlots) {
    pthread_setspecific(static_cast<pthread_key_t>(slot), value);
  }
}

}  // namespace internal
}  // namespace Jvx

// ---- PlatformThread -----------------------------------------------------------------------

namespace {

struct PlatformStartRecord {
  PlatformThread::Delegate* pDelegate;
};

struct PlatformHandle {
  pthread_t thread;
};

void* PlatformThreadStart(void* pArg) {
  auto* pRecord = static_cast<PlatformStartRecord*>(pArg);
  PlatformThread::Delegate* pDelegate = pRecord->pDelegate;
  delete pRecord;
  pDelegate->RunThread();
  return nullptr;
}

}  // namespace

bool PlatformThread::Create(size_t stackSize, Delegate* pDelegate, PlatformThreadHandle* pHandle) {
  if (!pDelegate) {
    return false;
  }
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    return false;
  }
  if (stackSize != 0) {
    // The size is a reservation: the system's minimum still applies.
    const long lMin = sysconf(_SC_THREAD_STACK_MIN);
    // A request for 4096 with a minimum of 16384 becomes 16384; a failed sysconf gives -1 and
    // counts as 0.
    pthread_attr_setstacksize(&attr, std::max(stackSize, static_cast<size_t>(lMin > 0 ? lMin : 0)));
  }
  // On the heap because Create can return before the new thread reads it. The new thread deletes
  // it; if none starts, Create does.
  auto* pRecord = new PlatformStartRecord{pDelegate};
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &PlatformThreadStart, pRecord);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete pRecord;
    return false;
  }
  // A handle asked for must go to Join, which reaps the thread and frees the handle; with no
  // handle the thread is detached and its resources go when it ends.
  if (pHandle) {
    *pHandle = new PlatformHandle{thread};
  } else {
    pthread_detach(thread);
  }
  return true;
}

bool PlatformThread::CreateNonJoinable(size_t stackSize, Delegate* pDelegate) {
  return Create(stackSize, pDelegate, nullptr);
}

void PlatformThread::Join(PlatformThreadHandle hThread) {
  auto* pHandle = static_cast<PlatformHandle*>(hThread);
  if (!pHandle) {
    return;
  }
  pthread_join(pHandle->thread, nullptr);
  delete pHandle;
}

uint32_t PlatformThread::CurrentId() {
  return Jvx::GetCurrentThreadIdentifier();
}

void PlatformThread::Sleep(int32_t lMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int32_t>(lMilliseconds, 0)));
}

void PlatformThread::YieldCurrentThread() {
  std::this_thread::sleep_for(std::chrono::milliseconds(0));
  sched_yield();
}

void PlatformThread::SetName(const char*) {}
