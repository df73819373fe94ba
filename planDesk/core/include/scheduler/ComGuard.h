#pragma once
// What the server's COM objects share: every method answers an HRESULT, whatever its body
// throws, and the advised sink is kept only so that the caller can advise and unadvise.

#include <win/types.h>

#include <new>

#include "common/WLog.h"
#include "planDesk/planDesk.h"

template <class F>
HRESULT GuardComCall(const char16_t* szMethod, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    CONSOLE_LOG(0) << szMethod << u" out of memory";
    return E_OUTOFMEMORY;
  } catch (...) {
    CONSOLE_LOG(0) << szMethod << u" failed with an exception";
    return E_FAIL;
  }
}

// The advised sink; it is never called.
class CSinkHolder {
 public:
  CSinkHolder() = default;
  CSinkHolder(const CSinkHolder&) = delete;
  CSinkHolder& operator=(const CSinkHolder&) = delete;
  ~CSinkHolder() { UnAdvise(); }
  // A sink other than the kept one replaces it (null when it is not a scheduler sink).
  HRESULT Advise(IUnknown* pSink) noexcept;
  HRESULT UnAdvise() noexcept;
  IToviSchedulerSink* Sink() const { return m_pSink; }

 private:
  IToviSchedulerSink* m_pSink = nullptr;
};
