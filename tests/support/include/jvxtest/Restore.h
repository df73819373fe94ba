#pragma once

#include <type_traits>
#include <utility>

namespace jvxtest {

// Takes a process-wide value (a mode, a hook, a clock) as it is when made and sets it back when
// it goes, whatever the test did in between:
//   jvxtest::ScopedRestore clock(&jvxwin::IsVirtualClock, &jvxwin::UseVirtualClock);
template <class Get, class Set>
class ScopedRestore {
 public:
  using Value = std::decay_t<std::invoke_result_t<Get&>>;

  ScopedRestore(Get get, Set set) : m_set(std::move(set)), m_old(get()) {}
  ~ScopedRestore() { m_set(m_old); }
  ScopedRestore(const ScopedRestore&) = delete;
  ScopedRestore& operator=(const ScopedRestore&) = delete;

  const Value& old() const { return m_old; }

 private:
  Set m_set;
  Value m_old;
};

}  // namespace jvxtest
