/*
 * Exercises the synchronization classes: the atomic integer, locks, events, states, semaphores,
 * the wait on several semaphores and the close gate. Many checks use a wait of 0, which turns Wait
 * or Lock into a probe: it reports whether a signal was there and, for semaphores, uses up one
 * count. Threads are joined before their results are checked, except where a test waits for a
 * condition first. The main difference between the classes is whether a signal sent with nobody
 * waiting is kept.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "jvxkit/JvxSync.h"
#include "jvxtest/Wait.h"

using namespace Jvx;

// Add, Set, += and -= return the value from before the change, while ++, -- and = return the new
// one. The value runs through 5, 8, 9, 0, 4, 3, 2 and 7.
TEST(SyncAtomicIntTest, CompoundOperatorsReturnTheOldValue) {
  CAtomicInt value(5);
  EXPECT_EQ(value.Add(3), 5);
  EXPECT_EQ(value.Get(), 8);
  EXPECT_EQ(++value, 9);
  EXPECT_EQ(value.Set(0), 9);
  EXPECT_EQ(value += 4, 0);
  EXPECT_EQ(value -= 1, 4);
  EXPECT_EQ(--value, 2);
  EXPECT_EQ(value = 7, 7);
  EXPECT_EQ(static_cast<int32_t>(value), 7);
}

// Four threads add 10000 each, so a single lost update would leave the total under 40000.
TEST(SyncAtomicIntTest, ConcurrentIncrementsAreNotLost) {
  CAtomicInt value;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&value] {
      for (int i = 0; i < 10000; ++i) {
        value.Inc();
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(value.Get(), 40000);
}

TEST(SyncCriticalTest, ReentrantForOwnerBusyForOthers) {
  CCritical critical;
  {
    CCriticalGuard outer(critical);
    CCriticalGuard inner(&critical);  // the owner enters again
    ESyncRet fromOther = SYNC_RET_FAILED;
    // The probe has to run on another thread, because the owner would simply enter again. Joining
    // at once makes the result readable here.
    std::thread([&] { fromOther = critical.TryLock(); }).join();
    EXPECT_EQ(fromOther, SYNC_RET_TIMEOUT);
  }
  ESyncRet afterGuards = SYNC_RET_FAILED;
  // Both guards are gone, so another thread can take the lock; it also gives it back, since
  // ownership belongs to the thread that entered.
  std::thread([&] {
    afterGuards = critical.TryLock();
    critical.Unlock();
  }).join();
  EXPECT_EQ(afterGuards, SYNC_RET_OK);
  // A guard built on a null pointer must construct and destruct without touching a lock.
  CCriticalGuard nullGuard(nullptr);
}

TEST(SyncEventTest, PulseWithNobodyWaitingIsLost) {
  CEvent event;
  event.Signal();
  EXPECT_EQ(event.Lock(10), SYNC_RET_TIMEOUT);
}

TEST(SyncEventTest, PulseReleasesExactlyTheLongestWaiter) {
  CEvent event;
  std::atomic<int> released{0};
  std::atomic<int> firstReleased{0};
  auto waiter = [&](int id) {
    event.Lock();
    int expected = 0;
    // The exchange succeeds only while the value is still 0, so the first released id stays
    // recorded.
    firstReleased.compare_exchange_strong(expected, id);
    ++released;
  };
  std::thread a(waiter, 1);
  // Waiting for the count before starting the next thread fixes the order of arrival, so waiter 1
  // is known to be the longest waiting one.
  ASSERT_TRUE(jvxtest::WaitUntil([&] { return event.WaitingCount() == 1; }));
  std::thread b(waiter, 2);
  ASSERT_TRUE(jvxtest::WaitUntil([&] { return event.WaitingCount() == 2; }));

  event.Signal();
  ASSERT_TRUE(jvxtest::WaitUntil([&] { return released.load() == 1; }));
  EXPECT_EQ(firstReleased.load(), 1);
  EXPECT_EQ(event.WaitingCount(), 1);  // the other one still waits

  event.Signal();
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  // Nothing is left over for a later waiter.
  EXPECT_EQ(event.Lock(0), SYNC_RET_TIMEOUT);
}

TEST(SyncMutexTest, NotReentrantAndUnlockedByAnyThread) {
  CMutex mutex;
  // The same thread is refused a second entry, unlike with CCritical. The Unlock comes from
  // another thread, and the Lock() after it would block if that had not released the mutex.
  EXPECT_EQ(mutex.TryLock(), SYNC_RET_OK);
  EXPECT_EQ(mutex.TryLock(), SYNC_RET_TIMEOUT);
  std::thread([&] { mutex.Unlock(); }).join();
  mutex.Lock();
  EXPECT_EQ(mutex.TryLock(), SYNC_RET_TIMEOUT);
  mutex.Unlock();
}

TEST(SyncStateTest, SignalReleasesEveryWaiterUntilUnsignal) {
  CState state;
  EXPECT_EQ(state.IsSignaled(), 0);
  EXPECT_EQ(state.Lock(0), SYNC_RET_TIMEOUT);
  std::atomic<int> passed{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      state.Lock();
      ++passed;
    });
  }
  // The state stays signalled, so a thread that reaches Lock() after this call passes too. Passing
  // does not reset it; Unsignal does.
  state.Signal();
  for (auto& th : waiters) {
    th.join();
  }
  EXPECT_EQ(passed.load(), 3);
  EXPECT_EQ(state.IsSignaled(), 1);
  EXPECT_EQ(state.Lock(0), SYNC_RET_OK);
  EXPECT_EQ(state.IsSignaled(), 1);
  state.Unsignal();
  EXPECT_EQ(state.IsSignaled(), 0);
  EXPECT_EQ(CState(true).IsSignaled(), 1);
}

TEST(SyncStateTest, PulseReleasesWaitersAndLeavesItReset) {
  CState state;
  // A CState keeps its signal, so it does not matter whether the waiter signals before or after
  // the main thread starts to wait.
  CState entered;
  std::atomic<bool> passed{false};
  std::thread waiter([&] {
    entered.Signal();
    state.Lock();
    passed = true;
  });
  entered.Lock();
  // The waiter may not be inside Lock yet: pulse until it has passed.
  while (!passed.load()) {
    state.Pulse();
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_EQ(state.IsSignaled(), 0);
  EXPECT_EQ(state.Lock(0), SYNC_RET_TIMEOUT);
}

TEST(SyncNativeSemaphoreTest, CountsAndTimesOut) {
  // One initial count lets one wait through. SignalAll with nobody waiting leaves no count behind,
  // whereas the Signal further down is kept, so that waiter passes whichever side comes first.
  JvxNativeSemaphore sema(1);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_TIMEOUT);
  EXPECT_TRUE(sema.SignalAll());  // nobody waits
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_TIMEOUT);

  std::thread waiter([&] { EXPECT_EQ(sema.Wait(kSyncInfinite), SEMA_WAIT_SIGNALED); });
  EXPECT_TRUE(sema.Signal());
  waiter.join();
  EXPECT_EQ(JvxNativeSemaphore(-1).Wait(0), SEMA_WAIT_FAILED);
  EXPECT_FALSE(JvxNativeSemaphore(-1).Signal());
}

TEST(SyncNativeSemaphoreTest, OpenPassesEveryWaitAndClosingDiscardsCounts) {
  JvxNativeSemaphore sema(0);
  // While open, waits pass without any count. The two signals sent in that time must not survive
  // closing.
  sema.SetOpen(true);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_SIGNALED);
  sema.Signal();
  sema.Signal();
  sema.SetOpen(false);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_TIMEOUT);
}

TEST(SyncNativeSemaphoreTest, OpeningReleasesBlockedWaiters) {
  JvxNativeSemaphore sema(0);
  std::vector<std::thread> waiters;
  std::atomic<int> passed{0};
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (sema.Wait(kSyncInfinite) == SEMA_WAIT_SIGNALED) {
        ++passed;
      }
    });
  }
  // Opening hands one count to each thread inside Wait; one arriving later passes by the flag.
  sema.SetOpen(true);
  for (auto& th : waiters) {
    th.join();
  }
  EXPECT_EQ(passed.load(), 2);
}

TEST(SyncSemaphoreTest, SignalStopsAtTheMaximum) {
  // The maximum is 2 and the start count 0, so the third signal is dropped. Unlike the native
  // semaphore, SignalAll leaves units here even with nobody waiting, and SetOpen(true) returns 2.
  // Closing returns 0 and the next wait times out.
  JvxSemaphore sema(2, 0);
  sema.Signal();
  sema.Signal();
  sema.Signal();
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_TIMEOUT);
  sema.SignalAll();
  EXPECT_TRUE(sema.HasSignal());
  EXPECT_EQ(sema.SetOpen(true), 2u);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(sema.SetOpen(false), 0u);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_TIMEOUT);
}

TEST(SyncSemaphoreTest, WatchersAreSignalledOnceAndAtOnceWhenCounted) {
  JvxSemaphore sema(5, 1);
  // The watcher's maximum of 10 leaves room for a duplicate signal, which the second wait would
  // then reveal. The semaphore already holds a count, so adding the watcher signals it at once;
  // adding it again succeeds without another signal.
  auto watcher = std::make_shared<JvxSemaphore>(10, 0);
  EXPECT_FALSE(sema.AddWatcher(nullptr));
  EXPECT_TRUE(sema.AddWatcher(watcher));
  EXPECT_TRUE(sema.AddWatcher(watcher));  // not listed twice
  EXPECT_EQ(watcher->Wait(0), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(watcher->Wait(0), SEMA_WAIT_TIMEOUT);
  sema.Signal();
  EXPECT_EQ(watcher->Wait(0), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(watcher->Wait(0), SEMA_WAIT_TIMEOUT);
  sema.RemoveWatcher(watcher.get());
  sema.Signal();
  EXPECT_EQ(watcher->Wait(0), SEMA_WAIT_TIMEOUT);
}

TEST(SyncWaitMultiTest, RejectsEmptyListAndNullEntries) {
  std::vector<bool> results;
  EXPECT_EQ(JvxWaitForMultiObjects({}, false, 0, results), SEMA_WAIT_INVALID_ARG);
  JvxSemaphore sema(1, 1);
  EXPECT_EQ(JvxWaitForMultiObjects({&sema, nullptr}, false, 0, results), SEMA_WAIT_INVALID_ARG);
  EXPECT_EQ(sema.Wait(0), SEMA_WAIT_SIGNALED);  // untouched
}

TEST(SyncWaitMultiTest, WaitAnyMarksTheSignalledOne) {
  JvxSemaphore a(1, 0);
  JvxSemaphore b(1, 1);
  std::vector<bool> results;
  EXPECT_EQ(JvxWaitForMultiObjects({&a, &b}, false, 1000, results), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
  EXPECT_EQ(b.Wait(0), SEMA_WAIT_TIMEOUT);  // its count was consumed
}

TEST(SyncWaitMultiTest, WaitAllTimesOutWithThePartialResultConsumed) {
  JvxSemaphore a(1, 1);
  JvxSemaphore b(1, 0);
  std::vector<bool> results;
  // Only a has a count, so the wait takes it and then times out on b. The count taken is not given
  // back, as the next probe of a shows.
  EXPECT_EQ(JvxWaitForMultiObjects({&a, &b}, true, 20, results), SEMA_WAIT_TIMEOUT);
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
  EXPECT_EQ(a.Wait(0), SEMA_WAIT_TIMEOUT);
  // The waiter left no watcher behind.
  auto probe = std::make_shared<JvxSemaphore>(10, 0);
  // b holds no count, so adding the probe signals nothing yet; the one signal it receives comes
  // from b.Signal().
  b.AddWatcher(probe);
  b.Signal();
  EXPECT_EQ(probe->Wait(0), SEMA_WAIT_SIGNALED);
  EXPECT_EQ(probe->Wait(0), SEMA_WAIT_TIMEOUT);
}

TEST(SyncWaitMultiTest, WaitAllCompletesAsSignalsArriveFromAnotherThread) {
  JvxSemaphore a(1, 0);
  JvxSemaphore b(1, 0);
  std::vector<bool> results;
  SemaWaitResult result = SEMA_WAIT_FAILED;
  std::thread waiter([&] {
    // Counts are kept, so the signals may arrive before or during this wait. The result and the
    // vector are read only after the join.
    result = JvxWaitForMultiObjects({&a, &b}, true, kSyncInfinite, results);
  });
  a.Signal();
  b.Signal();
  waiter.join();
  EXPECT_EQ(result, SEMA_WAIT_SIGNALED);
  EXPECT_EQ(results, (std::vector<bool>{true, true}));
}

TEST(SyncCloseGateTest, ExactlyOneCallerCleansUp) {
  // A refused Enter still needs its Leave: two accepted users plus the refused one make three, and
  // the third Leave returns true. Reset then makes the gate usable again.
  internal::CloseGate gate;
  EXPECT_TRUE(gate.Enter());
  EXPECT_TRUE(gate.Enter());
  EXPECT_FALSE(gate.Close());  // users are still inside
  EXPECT_FALSE(gate.Enter());  // closed, but counted as a user
  EXPECT_FALSE(gate.Leave());
  EXPECT_FALSE(gate.Leave());
  EXPECT_TRUE(gate.Leave());   // the last one out
  EXPECT_FALSE(gate.Claim());  // already claimed
  EXPECT_TRUE(gate.Reset());
  EXPECT_TRUE(gate.Close());  // nobody inside: the closer cleans up
}

TEST(SyncCloseGateTest, ConcurrentLeaversClaimOnce) {
  internal::CloseGate gate;
  constexpr int kUsers = 8;
  // Users enter before any thread starts, so Close() races only with the leavers. Either the last
  // Leave() or Close() returns true, whichever finds the gate closed and empty, and the total must
  // be 1.
  for (int i = 0; i < kUsers; ++i) {
    gate.Enter();
  }
  std::atomic<int> cleanups{0};
  std::vector<std::thread> users;
  for (int i = 0; i < kUsers; ++i) {
    users.emplace_back([&] {
      if (gate.Leave()) {
        ++cleanups;
      }
    });
  }
  if (gate.Close()) {
    ++cleanups;
  }
  for (auto& th : users) {
    th.join();
  }
  EXPECT_EQ(cleanups.load(), 1);
}
