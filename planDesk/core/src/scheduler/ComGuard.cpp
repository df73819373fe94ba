#include "scheduler/ComGuard.h"

HRESULT CSinkHolder::Advise(IUnknown* pSink) noexcept {
  if (static_cast<IUnknown*>(m_pSink) == pSink) {
    return S_OK;
  }
  IToviSchedulerSink* pNew = nullptr;
  if (pSink &&
      FAILED(pSink->QueryInterface(IID_IToviSchedulerSink, reinterpret_cast<void**>(&pNew)))) {
    pNew = nullptr;
  }
  // The sink queried may be the kept one reached through another of its interfaces.
  if (pNew && pNew == m_pSink) {
    pNew->Release();
    return S_OK;
  }
  UnAdvise();
  m_pSink = pNew;
  return S_OK;
}

HRESULT CSinkHolder::UnAdvise() noexcept {
  if (m_pSink) {
    IToviSchedulerSink* p = m_pSink;
    m_pSink = nullptr;
    p->Release();
  }
  return S_OK;
}
