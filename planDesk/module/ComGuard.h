#pragma once
// Every COM method of the server answers an HRESULT, whatever its body throws.

#include <win/types.h>

#include <new>

#include "common/WLog.h"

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
