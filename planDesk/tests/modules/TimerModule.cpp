// A module that runs one CMyTimer owner of its own; the timer tests load two copies of it under
// different names, so that both register "MyTimerModule" in one process.

#include <common/MyTimer.h>

#define TIMER_MODULE_API extern "C" __attribute__((visibility("default")))

namespace {

class CModuleTicker : public CMyTimer<CModuleTicker> {
 public:
  int m_nTicks = 0;
  void OnTimer(UINT, WPARAM, LPARAM, BOOL&) override { ++m_nTicks; }
};

CModuleTicker* g_pTicker = nullptr;

}  // namespace

TIMER_MODULE_API UINT_PTR TimerModuleStart(UINT nElapse) {
  if (!g_pTicker) {
    g_pTicker = new CModuleTicker;
  }
  return g_pTicker->SetTimer(1, nElapse);
}

TIMER_MODULE_API int TimerModuleTicks() {
  return g_pTicker ? g_pTicker->m_nTicks : -1;
}

TIMER_MODULE_API HWND TimerModuleWindow() {
  return g_pTicker ? g_pTicker->GetTimerWindow() : nullptr;
}

TIMER_MODULE_API void TimerModuleStop() {
  delete g_pTicker;
  g_pTicker = nullptr;
}
