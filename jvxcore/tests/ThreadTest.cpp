/*
 * Drives CThread, CRefThread, PlatformThread, the thread-local slots and CObject through their
 * life cycles. Thread bodies block on a CState gate until the test signals it, so a running thread
 * can be inspected without relying on timing. Results come back through atomics. Where a test
 * gives up its handle or reference, it polls such a flag instead of joining.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "jvxkit/JvxSync.h"
#include "jvxkit/JvxThread.h"
#include "jvxtest/Wait.h"

using namespace Jvx;

namespace {

// A body that reports its thread and waits for a go-ahead.
class CGatedBody : public IThread {
 public:
  // Publishes the id before blocking, so a test can tell that the thread has started while the
  // gate still holds it. The pause point comes after the gate and before m_bDone, so a suspended
  // thread leaves the flag false even once the gate is open.
  uint32_t ThreadProc() override {
    m_dwSeenId = PlatformThread::CurrentId();
    m_gate.Lock();
    CThread::PausePoint();
    m_bDone = true;
    return 7;
  }
  CState m_gate;
  std::atomic<uint32_t> m_dwSeenId{0};
  std::atomic<bool> m_bDone{false};
};

}  // namespace

TEST(ThreadTest, JoinDetachAndKillWithoutThreadDoNothing) {
  CThread thread;
  thread.Join();
  thread.Detach();
  EXPECT_EQ(thread.Kill(), 0);
  EXPECT_EQ(thread.IsValid(), 0u);
  EXPECT_EQ(thread.IsRunning(), 0);
  EXPECT_EQ(thread.GetHandle(), nullptr);
}

TEST(ThreadTest, RunsTheBodyAndJoins) {
  CGatedBody body;
  CThread thread;
  thread.Create(&body);
  ASSERT_NE(thread.IsValid(), 0u);
  // This can't race with the end of the thread, because the body waits for a signal that is only
  // given further down.
  EXPECT_EQ(thread.IsRunning(), 1);
  ASSERT_TRUE(jvxtest::WaitUntil([&] { return body.m_dwSeenId.load() != 0; }));
  // IsValid hands back the thread's identifier rather than a plain flag; 0 stands for no thread.
  EXPECT_EQ(body.m_dwSeenId.load(), thread.IsValid());
  EXPECT_NE(body.m_dwSeenId.load(), PlatformThread::CurrentId());

  body.m_gate.Signal();
  EXPECT_EQ(thread.WaitForEnd(kSyncInfinite), SYNC_RET_OK);
  EXPECT_EQ(thread.IsRunning(), 0);
  thread.Join();
  EXPECT_TRUE(body.m_bDone.load());
  EXPECT_EQ(thread.IsValid(), 0u);
  EXPECT_EQ(thread.GetHandle(), nullptr);
}

TEST(ThreadTest, CreateByPassesTheArgument) {
  std::atomic<int> value{0};
  CThread thread;
  // The lambda captures nothing so that it converts to a plain function pointer; its state has to
  // travel through pArg. value must outlive the thread, which the Join below ensures.
  thread.CreateBy(
      [](void* pArg) -> uint32_t {
        static_cast<std::atomic<int>*>(pArg)->store(42);
        return 0;
      },
      &value);
  thread.Join();
  EXPECT_EQ(value.load(), 42);
}

TEST(ThreadTest, DetachKeepsTheIdentifier) {
  CGatedBody body;
  CThread thread;
  thread.Create(&body);
  const uint32_t dwId = thread.IsValid();
  thread.Detach();
  EXPECT_EQ(thread.IsValid(), dwId);
  EXPECT_EQ(thread.GetHandle(), nullptr);
  EXPECT_EQ(thread.IsRunning(), 0);  // no handle to ask
  body.m_gate.Signal();
  // With the handle gone there is nothing to join, and body lives on this stack, so the flag is
  // what the test waits for before returning.
  ASSERT_TRUE(jvxtest::WaitUntil([&] { return body.m_bDone.load(); }));
}

TEST(ThreadTest, KillRefusesToEndTheThread) {
  CGatedBody body;
  CThread thread;
  thread.Create(&body);
  // The result 0 means the thread was not ended, yet the object lets go of its identifier and
  // handle all the same. The body is still blocked on the gate at this point.
  EXPECT_EQ(thread.Kill(), 0);
  EXPECT_EQ(thread.IsValid(), 0u);
  EXPECT_EQ(thread.GetHandle(), nullptr);
  // The thread runs on to its own end.
  body.m_gate.Signal();
  ASSERT_TRUE(jvxtest::WaitUntil([&] { return body.m_bDone.load(); }));
}

TEST(ThreadTest, SuspendHoldsTheThreadAtItsPausePoint) {
  CGatedBody body;
  CThread thread;
  thread.Create(&body);
  // Suspensions are counted: two calls followed by one Resume leave one outstanding, so the thread
  // stays at its pause point although the gate is open. The second Resume brings the count to zero
  // and lets it finish.
  thread.Suspend();
  thread.Suspend();
  body.m_gate.Signal();
  thread.Resume();
  EXPECT_EQ(thread.WaitForEnd(20), SYNC_RET_TIMEOUT);  // still suspended once
  EXPECT_FALSE(body.m_bDone.load());
  thread.Resume();
  thread.Join();
  EXPECT_TRUE(body.m_bDone.load());
}

namespace {

class CCountedRefThread : public CRefThread {
 public:
  explicit CCountedRefThread(std::atomic<bool>* pDeleted) : m_pDeleted(pDeleted) {}
  // The object may delete itself on its own thread, so the flag lives outside it and is reached by
  // pointer.
  ~CCountedRefThread() override { m_pDeleted->store(true); }
  uint32_t ThreadProc() override {
    m_gate.Lock();
    return 0;
  }
  CState m_gate;

 private:
  std::atomic<bool>* m_pDeleted;
};

}  // namespace

TEST(ThreadRefThreadTest, ReleasedWhileRunningIsDeletedWhenTheBodyReturns) {
  std::atomic<bool> bDeleted{false};
  auto* pThread = new CCountedRefThread(&bDeleted);
  pThread->Create();
  ASSERT_NE(pThread->IsValid(), 0u);
  // Taken before Release, since the test owns no reference afterwards. The gate stays usable
  // because the blocked body keeps the object alive until it is signalled.
  CState& gate = pThread->m_gate;
  EXPECT_EQ(pThread->Release(), 1);  // the running thread still holds it
  EXPECT_FALSE(bDeleted.load());
  gate.Signal();
  ASSERT_TRUE(jvxtest::WaitUntil([&] { return bDeleted.load(); }));
}

TEST(ThreadRefThreadTest, ThreadEndedFirstIsDeletedByTheLastRelease) {
  std::atomic<bool> bDeleted{false};
  auto* pThread = new CCountedRefThread(&bDeleted);
  // The test now holds two references. The later results 1 and 0 show that the reference held for
  // the run is already gone when WaitForEnd returns.
  EXPECT_EQ(pThread->AddRef(), 2);
  pThread->Create();
  pThread->m_gate.Signal();
  ASSERT_EQ(pThread->WaitForEnd(kSyncInfinite), SYNC_RET_OK);
  EXPECT_FALSE(bDeleted.load());
  EXPECT_EQ(pThread->Release(), 1);
  EXPECT_FALSE(bDeleted.load());
  EXPECT_EQ(pThread->Release(), 0);
  EXPECT_TRUE(bDeleted.load());
}

namespace {

class CFlagDelegate : public PlatformThread::Delegate {
 public:
  // The id is stored before the signal, so whoever gets past m_done can read it.
  void RunThread() override {
    m_dwId = PlatformThread::CurrentId();
    m_done.Signal();
  }
  std::atomic<uint32_t> m_dwId{0};
  CState m_done;
};

}  // namespace

TEST(ThreadPlatformTest, JoinableAndNonJoinableThreadsRunTheDelegate) {
  CFlagDelegate joined;
  PlatformThreadHandle hThread = nullptr;
  ASSERT_TRUE(PlatformThread::Create(0, &joined, &hThread));
  ASSERT_NE(hThread, nullptr);
  PlatformThread::Join(hThread);
  EXPECT_EQ(joined.m_done.IsSignaled(), 1);
  EXPECT_NE(joined.m_dwId.load(), PlatformThread::CurrentId());

  CFlagDelegate unowned;
  // No handle is asked for, so m_done is the only way to learn that the delegate has run.
  ASSERT_TRUE(PlatformThread::Create(256 * 1024, &unowned, nullptr));
  unowned.m_done.Lock();
  CFlagDelegate detached;
  ASSERT_TRUE(PlatformThread::CreateNonJoinable(0, &detached));
  detached.m_done.Lock();
  EXPECT_FALSE(PlatformThread::Create(0, nullptr, &hThread));
}

TEST(ThreadLocalTest, EachThreadSeesItsOwnValue) {
  internal::ThreadLocalPlatform::SlotType slot = 0;
  internal::ThreadLocalPlatform::AllocateSlot(slot);
  ASSERT_NE(slot, 0xFFFFFFFFu);
  int mine = 1;
  int theirs = 2;
  internal::ThreadLocalPlatform::SetValueInSlot(slot, &mine);
  std::thread([&] {
    // The slot index is shared but its value is not: a new thread reads null although the creating
    // thread has already stored a pointer.
    EXPECT_EQ(internal::ThreadLocalPlatform::GetValueFromSlot(slot), nullptr);
    internal::ThreadLocalPlatform::SetValueInSlot(slot, &theirs);
    EXPECT_EQ(internal::ThreadLocalPlatform::GetValueFromSlot(slot), &theirs);
  }).join();
  EXPECT_EQ(internal::ThreadLocalPlatform::GetValueFromSlot(slot), &mine);
  internal::ThreadLocalPlatform::FreeSlot(slot);
}

TEST(ThreadObjectTest, HeapObjectsUseTheRunTimeHeap) {
  struct CThing : CObject {
    int value = 3;
  };
  CThing* pThing = new CThing;
  EXPECT_EQ(pThing->value, 3);
  delete pThing;
  // Deleting null must be accepted, as with the standard operator delete.
  CObject::operator delete(nullptr);
}
