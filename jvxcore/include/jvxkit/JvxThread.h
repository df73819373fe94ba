#pragma once
// Threads of the base library: the thread-body interface, the thread-handle owner and its
// reference-counted variant, static thread helpers and thread-local slots.
//
// Threads are POSIX threads. A thread cannot be stopped or frozen from outside safely, so
// Suspend/Resume pause a thread only at its own pause points (CThread::PausePoint), and Kill
// refuses to end a thread: it lets go of it and reports 0.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"
#include "jvxkit/JvxSync.h"

namespace Jvx {

// The body of a thread.
class JVXCORE_API IThread {
 public:
  IThread() = default;
  IThread(const IThread&) {}
  IThread(IThread&&) {}
  IThread& operator=(const IThread&) { return *this; }
  IThread& operator=(IThread&&) { return *this; }

  virtual uint32_t ThreadProc() = 0;
  // A watchdog's report that the thread stopped answering; the library never calls it.
  virtual void OnThreadFreezeDetected(const CStringT<char16_t>& strDescription);

 protected:
  // Bodies are never deleted through this interface; classes that are add a virtual destructor.
  ~IThread() = default;
};

// Every thread runs at the normal priority whatever is asked.
enum JvxThread_Priority : int32_t {
  JvxThread_Priority_Lowest = -2,
  JvxThread_Priority_BelowNormal = -1,
  JvxThread_Priority_Normal = 0,
  JvxThread_Priority_AboveNormal = 1,
  JvxThread_Priority_Highest = 2,
};

typedef uint32_t (*JvxThreadFunction)(void* pArg);

// Owns the handle of one thread. Not polymorphic; one controlling thread uses an object at a time.
class JVXCORE_API CThread {
 public:
  CThread() = default;
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  void Create(IThread* pThread, JvxThread_Priority ePriority = JvxThread_Priority_Normal);
  void CreateBy(JvxThreadFunction pfnThread,
                void* pArg,
                JvxThread_Priority ePriority = JvxThread_Priority_Normal);

  // Waits for the thread to end and lets go of it; nothing when no thread is held.
  void Join();
  // Lets the thread run on unowned; the identifier is kept.
  void Detach();
  // Refuses to end the thread (that would leave its locks and memory torn): lets go of it as
  // Detach does, clears the identifier too and returns 0.
  int Kill();
  // Asks the thread to pause at its next PausePoint; counted like a suspend count.
  void Suspend();
  void Resume();
  // Called by a thread body where pausing is safe; waits while the thread is suspended.
  static void PausePoint();

  // 1 while the held thread has not ended.
  int IsRunning() const;
  // Waits up to dwMilliseconds for the held thread to end: SYNC_RET_OK when it has (or when no
  // thread is held), SYNC_RET_TIMEOUT otherwise.
  ESyncRet WaitForEnd(uint32_t dwMilliseconds) const;
  uint32_t IsValid() const { return m_dwThreadId; }
  operator int() const { return static_cast<int>(m_dwThreadId); }
  void* GetHandle() const { return m_hThread; }

  static void Sleep(uint32_t dwMilliseconds);
  static void Yield();

 private:
  void Start(JvxThreadFunction pfnThread, void* pArg);
  void CloseHandle();

  void* m_hThread = nullptr;
  uint32_t m_dwThreadId = 0;
};

// A thread object that deletes itself when the last of its references is dropped: the creator's
// (1 at construction) and the running thread's (taken by Create, dropped when ThreadProc returns).
class JVXCORE_API CRefThread : public CThread, public IThread {
 public:
  CRefThread() = default;
  virtual ~CRefThread();

  void Create(JvxThread_Priority ePriority = JvxThread_Priority_Normal);
  int32_t AddRef();
  int32_t Release();

  static void* operator new(size_t size) {
    void* p = std::malloc(size);
    if (!p) {
      throw std::bad_alloc();
    }
    return p;
  }
  static void operator delete(void* p) { std::free(p); }

 private:
  static uint32_t _ThreadProc(void* pArg);

  std::atomic<int32_t> m_lRefCount{1};
};

// A base whose instances live on the run-time heap.
class JVXCORE_API CObject {
 public:
  CObject() = default;
  CObject(const CObject&) {}
  CObject& operator=(const CObject&) { return *this; }
  CObject& operator=(CObject&&) { return *this; }

  static void* operator new(size_t size) {
    void* p = std::malloc(size);
    if (!p) {
      throw std::bad_alloc();
    }
    return p;
  }
  static void operator delete(void* p) {
    if (p) {
      std::free(p);
    }
  }
};

namespace internal {

// Thread-local slots; a slot number that could not be allocated is 0xFFFFFFFF.
struct JVXCORE_API ThreadLocalPlatform {
  typedef uint32_t SlotType;
  ThreadLocalPlatform& operator=(const ThreadLocalPlatform&) { return *this; }

  static void AllocateSlot(SlotType& slot);
  static void FreeSlot(SlotType& slot);
  static void* GetValueFromSlot(SlotType& slot);
  static void SetValueInSlot(SlotType& slot, void* value);
};

}  // namespace internal

// The identifier of the calling thread (the system's thread id).
JVXCORE_API uint32_t GetCurrentThreadIdentifier();

}  // namespace Jvx

typedef void* PlatformThreadHandle;

// Static thread helpers with their own body interface.
class JVXCORE_API PlatformThread {
 public:
  class JVXCORE_API Delegate {
   public:
    Delegate() = default;
    Delegate(const Delegate&) {}
    Delegate& operator=(const Delegate&) { return *this; }
    virtual ~Delegate() = default;
    virtual void RunThread() = 0;
  };

  // Starts a thread running pDelegate->RunThread(); the delegate is not owned. The handle is
  // stored through pHandle (join it with Join) or, when pHandle is null, let go of at once.
  static bool Create(size_t stackSize, Delegate* pDelegate, PlatformThreadHandle* pHandle);
  static bool CreateNonJoinable(size_t stackSize, Delegate* pDelegate);
  static void Join(PlatformThreadHandle hThread);
  static uint32_t CurrentId();
  static void Sleep(int32_t lMilliseconds);
  static void YieldCurrentThread();
  // Threads keep their system names.
  static void SetName(const char* pszName);
};
